// The C++ layer: its answers against the standard library's own string
// operations and against the C functions it wraps, its handling of empty and
// oversized views, and the ownership of a compiled pattern.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "zorch.hpp"

namespace {

using namespace std::string_view_literals;

// Translates the standard library's npos into an empty zorch::position, so both answers can go
// straight into EXPECT_EQ. In "abcabc", a search for "bc" gives 1 and becomes position{1}; a
// search for "zz" gives npos and becomes position{}.
zorch::position FromStd(std::size_t at) { return at == std::string_view::npos ? zorch::position{} : zorch::position{at}; }

// A view that claims more than a signed 32-bit length can say. The layer must
// refuse it before the library reads a byte.
std::string_view Oversized() {
    // Static, so that the pointer in the returned view still refers to a live object after the
    // function returns.
    static const char byte = 'x';
    // 0x80000000 is 2147483648, one more than the largest std::int32_t, so this is the smallest
    // length that does not fit. Just one byte really exists behind the view, so code that trusted
    // the length would read out of bounds.
    return std::string_view(&byte, std::size_t(0x80000000u));
}

TEST(CppSearch, AgreesWithStringView) {
    // The sv suffix keeps the zero byte inside the text: the view has three bytes, where a plain
    // literal would end after the first. The default view at the end adds a null data pointer to
    // the empty literal at the front.
    const std::string_view texts[] = {"", "a", "abcabc", "the quick brown fox jumps over the lazy dog",
                                      "\xff\x00\xff"sv, std::string_view{}};
    // No pattern here may be empty, because the loop reads pattern[0] and because the library and
    // the standard disagree on empty patterns, which the next test covers. "\x00"sv has length 1;
    // without the suffix it would be empty.
    const std::string_view patterns[] = {"a", "bc", "abc", "the", "dog", "\xff"sv, "\x00"sv, "zz"};
    for (std::string_view text : texts) {
        for (std::string_view pattern : patterns) {
            SCOPED_TRACE(testing::Message() << "text \"" << text << "\" pattern \"" << pattern << "\"");
            EXPECT_EQ(zorch::find(text, pattern).value(), FromStd(text.find(pattern)));
            EXPECT_EQ(zorch::rfind(text, pattern).value(), FromStd(text.rfind(pattern)));
            EXPECT_EQ(zorch::find(text, pattern[0]).value(), FromStd(text.find(pattern[0])));
            EXPECT_EQ(zorch::rfind(text, pattern[0]).value(), FromStd(text.rfind(pattern[0])));
            // The pattern now acts as a set of bytes. For "abcabc" and "bc" the last hit is 5, the
            // final c, while rfind above gives 4, the start of the last whole "bc".
            EXPECT_EQ(zorch::find_any(text, pattern).value(), FromStd(text.find_first_of(pattern)));
            EXPECT_EQ(zorch::rfind_any(text, pattern).value(), FromStd(text.find_last_of(pattern)));

            const std::span<const std::uint8_t> textBytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                          text.size());
            const std::span<const std::uint8_t> patternBytes(reinterpret_cast<const std::uint8_t*>(pattern.data()),
                                                             pattern.size());
            // The span overloads are held against the view overloads, which the checks above have
            // just compared with the standard library, so agreement here ties them to the same
            // reference.
            EXPECT_EQ(zorch::find(textBytes, patternBytes).value(), zorch::find(text, pattern).value());
            EXPECT_EQ(zorch::rfind(textBytes, patternBytes).value(), zorch::rfind(text, pattern).value());
            EXPECT_EQ(zorch::find(textBytes, patternBytes[0]).value(), zorch::find(text, pattern[0]).value());
            EXPECT_EQ(zorch::rfind_any(textBytes, patternBytes).value(), zorch::rfind_any(text, pattern).value());
        }
    }
}

TEST(CppSearch, EmptyPatternIsNeverFound) {
    // Unlike std::string_view::find, which finds the empty string at 0.
    EXPECT_EQ(zorch::find("abc", "").value(), zorch::position{});
    // A default view has a null pointer as well as no length, and it too must give a successful
    // empty answer rather than an error. std::string_view::rfind would answer 3 for an empty
    // pattern.
    EXPECT_EQ(zorch::rfind("abc", std::string_view{}).value(), zorch::position{});
    EXPECT_EQ(zorch::find_any("abc", "").value(), zorch::position{});
}

TEST(CppSearch, OversizedViewsAreRefused) {
    const zorch::status tooLong(StatusBadLength);
    EXPECT_EQ(zorch::find(Oversized(), "x").status(), tooLong);
    // The long view is also tried as the second argument, since a check of the text's length alone
    // would let it through.
    EXPECT_EQ(zorch::find("x", Oversized()).status(), tooLong);
    EXPECT_EQ(zorch::rfind(Oversized(), 'x').status(), tooLong);
    EXPECT_EQ(zorch::find_any(Oversized(), "x").status(), tooLong);
    // Both views have the same pointer and length, so a shortcut that calls identical views equal
    // before checking lengths would fail here.
    EXPECT_EQ(zorch::compare(Oversized(), Oversized()).status(), tooLong);
    EXPECT_EQ(zorch::equal(Oversized(), Oversized()).status(), tooLong);
    EXPECT_EQ(zorch::trim(Oversized(), ' ').status(), tooLong);
    EXPECT_EQ(zorch::hash(Oversized()).status(), tooLong);
    EXPECT_FALSE(zorch::hash_mscs(Oversized()).has_value());
}

// Reduces a comparison result to -1, 0 or 1. The standard promises just the sign of
// string_view::compare, so the raw numbers cannot be compared with the library's.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CppCompare, OrdersLikeStringViewAndReportsTheByteDifference) {
    // "\x7f" and "\x80" lie on either side of the signed char boundary, which exposes a comparison
    // made on signed bytes. The empty literal and the default view must compare equal although one
    // has a null pointer.
    const std::string_view words[] = {"", "a", "ab", "abc", "abd", "b", "\x7f", "\x80", "ABC", std::string_view{}};
    for (std::string_view a : words) {
        for (std::string_view b : words) {
            SCOPED_TRACE(testing::Message() << '"' << a << "\" vs \"" << b << '"');
            EXPECT_EQ(Sign(zorch::compare(a, b).value()), Sign(a.compare(b)));
            EXPECT_EQ(zorch::equal(a, b).value(), a == b);
        }
    }
    EXPECT_EQ(zorch::compare("abc", "abd").value(), 'c' - 'd');
    // 128 - 127 is 1; read as signed chars the same bytes would give -128 - 127, which is -255.
    EXPECT_EQ(zorch::compare("\x80", "\x7f").value(), 1);  // unsigned bytes
    EXPECT_EQ(zorch::compare("ab", "abc").value(), -1);    // a prefix sorts first
}

TEST(CppCompare, IgnoresOnlyLatinCase) {
    EXPECT_EQ(zorch::compare_ignore_case_latin("HeLLo", "hello").value(), 0);
    EXPECT_EQ(zorch::compare_ignore_case_latin("HELLO", "hello!").value(), -1);
    // '[' is 0x5B, directly after 'Z', so the expected value is 91 - 97 = -6. A folding range one
    // too wide would turn it into '{' and give 123 - 97 = 26.
    EXPECT_EQ(zorch::compare_ignore_case_latin("[", "a").value(), '[' - 'a');  // '[' is not folded
    // These two bytes differ by 0x20, just as ASCII upper and lower case do, so folding by that
    // bit alone would wrongly make them equal.
    EXPECT_NE(zorch::compare_ignore_case_latin("\xc0", "\xe0").value(), 0);
}

TEST(CppTrim, KeepsTheMiddle) {
    const std::string_view text = "  x\ty ";
    EXPECT_EQ(zorch::trim(text, " \t").value(), "x\ty");
    EXPECT_EQ(zorch::trim_start(text, " \t").value(), "x\ty ");
    EXPECT_EQ(zorch::trim_end(text, " \t").value(), "  x\ty");
    // The tab between x and y survives because trimming stops at the first byte outside the set,
    // from either end.
    EXPECT_EQ(zorch::trim(text, ' ').value(), "x\ty");
    EXPECT_EQ(zorch::trim("    ", ' ').value(), "");
    EXPECT_EQ(zorch::trim(std::string_view{}, " ").value(), "");
    // An empty set matches no byte, so nothing is removed and the call still succeeds.
    EXPECT_EQ(zorch::trim("abc", "").value(), "abc");
}

TEST(CppHash, EachOverloadReachesItsFunction) {
    const std::string_view text = "a string of more than thirty-two bytes, \xff included";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(text.size());
    // Both arrays use the same slots: 0 for the plain hash, 1 for SJ2 and 2 for MSCS. The C
    // functions fill them, and the wrappers are compared with them below.
    std::uint32_t h8[3], h16[3];
    zorsHash_8u32u(bytes, length, &h8[0]);
    zorsHashSJ2_8u32u(bytes, length, &h8[1]);
    zorsHashMSCS_8u32u(bytes, length, &h8[2]);
    // If two of the functions gave the same value for this text, an overload calling the wrong one
    // would still pass, so the test stops here unless the three values differ.
    ASSERT_EQ(std::set<std::uint32_t>(h8, h8 + 3).size(), 3u) << "the fixture must tell the hashes apart";
    EXPECT_EQ(zorch::hash(text).value(), h8[0]);
    EXPECT_EQ(zorch::hash_sj2(text).value(), h8[1]);
    EXPECT_EQ(zorch::hash_mscs(text).value(), h8[2]);
    const std::span<const std::uint8_t> span(bytes, text.size());
    EXPECT_EQ(zorch::hash(span).value(), h8[0]);
    EXPECT_EQ(zorch::hash_sj2(span).value(), h8[1]);
    EXPECT_EQ(zorch::hash_mscs(span).value(), h8[2]);

    // The length passed on counts 16-bit units, not characters: U+1F600 is a surrogate pair and
    // takes two of them.
    const std::u16string units = u"\u00e9t\u00e9 \U0001F600 wide units";
    const auto* u = reinterpret_cast<const std::uint16_t*>(units.data());
    zorsHash_16u32u(u, std::int32_t(units.size()), &h16[0]);
    zorsHashSJ2_16u32u(u, std::int32_t(units.size()), &h16[1]);
    zorsHashMSCS_16u32u(u, std::int32_t(units.size()), &h16[2]);
    EXPECT_EQ(zorch::hash(std::u16string_view(units)).value(), h16[0]);
    EXPECT_EQ(zorch::hash_sj2(std::u16string_view(units)).value(), h16[1]);
    EXPECT_EQ(zorch::hash_mscs(std::u16string_view(units)).value(), h16[2]);
    const std::span<const std::uint16_t> unitSpan(u, units.size());
    EXPECT_EQ(zorch::hash(unitSpan).value(), h16[0]);
    EXPECT_EQ(zorch::hash_mscs(unitSpan).value(), h16[2]);

    // Hashing nothing is a success with a fixed value, not an error, even when the view's pointer
    // is null.
    EXPECT_EQ(zorch::hash_mscs(std::string_view{}).value(), 5381u);
    EXPECT_EQ(zorch::hash(std::u16string_view{}).value(), 0u);
}

TEST(CppUtf, RoundTripsEveryWidth) {
    // Holds characters of one, two, three and four UTF-8 bytes: 1 + 2 + 3 + 4 + 1 makes 11 bytes,
    // against 6 UTF-16 units, where the emoji needs two.
    const std::string utf8 = "a\u00e9\u20ac\U0001F600z";
    const std::u16string utf16 = u"a\u00e9\u20ac\U0001F600z";
    EXPECT_EQ(zorch::utf8_to_utf16(utf8).value(), utf16);
    EXPECT_EQ(zorch::utf16_to_utf8(utf16).value(), utf8);
    EXPECT_EQ(zorch::utf8_to_utf16("").value(), u"");
    EXPECT_EQ(zorch::utf16_to_utf8(std::u16string_view{}).value(), "");
    // The largest growth: three bytes from one unit.
    const std::u16string euros(100, u'\u20ac');
    // 100 units of three bytes each make 300. A surrogate pair grows less, with four bytes from
    // two units.
    EXPECT_EQ(zorch::utf16_to_utf8(euros)->size(), 300u);
}

TEST(CppUtf, TheOtherByteOrderSwapsEveryUnit) {
    // Picks whichever order the machine does not use, so the swapped values below hold on
    // little-endian and big-endian hosts alike.
    const std::endian other = std::endian::native == std::endian::little ? std::endian::big : std::endian::little;
    const std::u16string swapped = zorch::utf8_to_utf16("\u00e9\U0001F600", other).value();
    ASSERT_EQ(swapped.size(), 3u);
    EXPECT_EQ(swapped[0], char16_t(0xE900));
    // U+1F600 is the pair D83D DE00. Swapping the bytes inside each unit gives 3DD8 and 00DE; the
    // order of the two units stays as it was.
    EXPECT_EQ(swapped[1], char16_t(0x3DD8));
    EXPECT_EQ(swapped[2], char16_t(0x00DE));
    EXPECT_EQ(zorch::utf16_to_utf8(swapped, other).value(), "\u00e9\U0001F600");
}

// E2 82 is the euro sign without its last byte. The A is a separate literal because "\x82A" would
// be read as one longer hex escape. DE00 splits into the bits 1101, 111000 and 000000, which give
// ED B8 80.
TEST(CppUtf, MalformedInputIsCarriedThrough) {
    // A cut-off sequence: each byte becomes the unit of its value.
    EXPECT_EQ(zorch::utf8_to_utf16("\xe2\x82" "A").value(), u"\u00e2\u0082A");
    // A lone surrogate: a three-byte sequence.
    EXPECT_EQ(zorch::utf16_to_utf8(std::u16string(1, char16_t(0xDE00))).value(), "\xed\xb8\x80");
}

// Every editing call against the standard library's own string operations.
TEST(CppEdit, JoinsInsertsAndRemoves) {
    EXPECT_EQ(zorch::concat("ab", "cd").value(), "abcd");
    EXPECT_EQ(zorch::concat("", std::string_view{}).value(), "");
    EXPECT_EQ(zorch::concat(Oversized(), "x").status().code(), StatusBadLength);

    const std::vector<std::string> words = {"ab", "", "c"};
    EXPECT_EQ(zorch::join(words).value(), "abc");
    EXPECT_EQ(zorch::join(words, ',').value(), "ab,,c") << "empty strings keep their separators";
    EXPECT_EQ(zorch::join({"x"}, ',').value(), "x");
    EXPECT_EQ(zorch::join(std::vector<std::string_view>{}, ',').value(), "") << "joining nothing gives nothing";
    EXPECT_EQ(zorch::join({"a", "b"}).value(), "ab");

    const std::string text = "hello";
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
        SCOPED_TRACE(pos);
        std::string expected = text, inPlace = text;
        if (pos <= text.size()) {
            expected.insert(pos, "XY");
            EXPECT_EQ(zorch::insert(text, pos, "XY").value(), expected);
            EXPECT_TRUE(zorch::insert_in_place(inPlace, pos, "XY").ok());
            EXPECT_EQ(inPlace, expected);
        } else {
            EXPECT_EQ(zorch::insert(text, pos, "XY").status().code(), StatusBadLength);
            EXPECT_EQ(zorch::insert_in_place(inPlace, pos, "XY").code(), StatusBadLength);
            EXPECT_EQ(inPlace, text) << "a refused insertion leaves the string as it was";
        }
        for (std::size_t count = 0; count <= 3; ++count) {
            std::string removed = text;
            if (pos + count <= text.size()) {
                EXPECT_EQ(zorch::remove(text, pos, count).value(), std::string(text).erase(pos, count));
                EXPECT_TRUE(zorch::remove_in_place(removed, pos, count).ok());
                EXPECT_EQ(removed, std::string(text).erase(pos, count));
            } else {
                EXPECT_EQ(zorch::remove(text, pos, count).status().code(), StatusBadLength);
                EXPECT_EQ(zorch::remove_in_place(removed, pos, count).code(), StatusBadLength);
                EXPECT_EQ(removed, text);
            }
        }
    }
    // Inserting a string into itself: its bytes are read before it grows.
    std::string self = "abc";
    EXPECT_TRUE(zorch::insert_in_place(self, 1, self).ok());
    EXPECT_EQ(self, "aabcbc");
}

TEST(CppEdit, TrimsMapsAndReplacesBytes) {
    std::string padded = "--a-b--";
    EXPECT_TRUE(zorch::trim_in_place(padded, '-').ok());
    EXPECT_EQ(padded, "a-b");
    std::string allTrimmed = "----";
    EXPECT_TRUE(zorch::trim_in_place(allTrimmed, '-').ok());
    EXPECT_EQ(allTrimmed, "");

    std::string every;
    for (int b = 0; b < 256; ++b) every += char(b);
    std::string lower = every, upper = every;
    for (char& c : lower) if (c >= 'A' && c <= 'Z') c = char(c + 32);
    for (char& c : upper) if (c >= 'a' && c <= 'z') c = char(c - 32);
    EXPECT_EQ(zorch::to_lower_latin(every).value(), lower);
    EXPECT_EQ(zorch::to_upper_latin(every).value(), upper);
    std::string mapped = every;
    EXPECT_TRUE(zorch::to_lower_latin_in_place(mapped).ok());
    EXPECT_EQ(mapped, lower);
    EXPECT_TRUE(zorch::to_upper_latin_in_place(mapped).ok());
    EXPECT_EQ(mapped, upper);
    EXPECT_TRUE(zorch::to_upper_latin_in_place(std::span<char>{}).ok());

    EXPECT_EQ(zorch::replace_byte("a,b,,c", ',', ';').value(), "a;b;;c");
    EXPECT_EQ(zorch::replace_byte("", ',', ';').value(), "");
    std::string commas = "\xff,\xff";
    EXPECT_TRUE(zorch::replace_byte_in_place(commas, '\xff', '!').ok());
    EXPECT_EQ(commas, "!,!");
}

TEST(CppEdit, SplitsIntoViewsOfTheText) {
    const struct {
        std::string_view text;
        std::vector<std::string_view> pieces;
    } cases[] = {
        {"", {}},
        {"a,b", {"a", "b"}},
        {",a,,", {"", "a", ""}},  // no empty piece after the final comma
        {"a,", {"a"}},
        {",", {""}},
        {"abc", {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto pieces = zorch::split(c.text, ',').value();
        EXPECT_EQ(pieces, c.pieces);
        for (std::string_view piece : pieces)
            EXPECT_TRUE(piece.data() >= c.text.data() && piece.data() + piece.size() <= c.text.data() + c.text.size())
                << "a view into the text";
    }
    // More pieces than one call of the library has slots for.
    std::string many;
    std::vector<std::string> expected;
    for (int k = 0; k < 300; ++k) {
        expected.push_back(std::string(std::size_t(k % 5), char('a' + k % 26)));
        many += expected.back() + ";";
    }
    const auto pieces = zorch::split(many, ';').value();
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) EXPECT_EQ(pieces[k], expected[k]) << k;
    EXPECT_EQ(zorch::split(Oversized(), ',').status().code(), StatusBadLength);
}

TEST(CppSearch, ZeroTerminatedAndUtf8Strings) {
    EXPECT_EQ(zorch::find_z("abcabc", 'c').value(), zorch::position{2});
    EXPECT_EQ(zorch::find_z("abc", '\0').value(), zorch::position{3}) << "the terminator is found";
    EXPECT_EQ(zorch::find_z("abcabc", "ca").value(), zorch::position{2});
    EXPECT_EQ(zorch::find_z("abc", "x").value(), zorch::position{});
    EXPECT_EQ(zorch::find_z(nullptr, 'a').status().code(), StatusNullPointer);

    EXPECT_EQ(zorch::find(u8"grüße", u8"ü").value(), zorch::position{2});
    EXPECT_EQ(zorch::rfind(u8"aüaü", u8"ü").value(), zorch::position{4});
    EXPECT_EQ(zorch::find(u8"abc", u8'c').value(), zorch::position{2});
    EXPECT_EQ(zorch::find_any(u8"xyz", u8"zy").value(), zorch::position{1});
    EXPECT_EQ(zorch::compare(u8"ä", u8"a").value(), 0xC3 - 'a');
    EXPECT_TRUE(zorch::equal(u8"ß", zorch::as_u8("\xC3\x9F")).value());
    EXPECT_EQ(zorch::hash_sj2(u8"grüße").value(), zorch::hash_sj2(zorch::as_chars(u8"grüße")).value());
    EXPECT_EQ(zorch::utf8_to_utf16(u8"grüße").value(), u"grüße");
    // (GoogleTest as built here prints no std::u8string: compared as chars.)
    EXPECT_EQ(zorch::as_chars(zorch::utf16_to_u8string(u"grüße").value()), zorch::as_chars(u8"grüße"));

    const LibVersionInfo& version = zorch::version();
    EXPECT_EQ(&version, zorchGetLibVersion());
}

// A loop over the value of a temporary result: the value must outlive the
// result, which dies before the body runs (AddressSanitizer sees it).
TEST(CppResult, LoopsOverTheValueOfATemporary) {
    std::u16string seen;
    for (auto unit : zorch::utf8_to_utf16("h\xC3\xA9!").value()) seen += unit;
    EXPECT_EQ(seen, u"h\u00e9!");
    std::string joined;
    for (const auto& piece : *zorch::split("a,b,c", ',')) joined += piece;
    EXPECT_EQ(joined, "abc");
    static_assert(std::is_same_v<decltype(zorch::utf8_to_utf16("").value()), std::u16string>,
                  "an rvalue result gives its value itself");
    using constant = const zorch::result<std::string>;
    static_assert(std::is_same_v<decltype(std::declval<constant>().value()), std::string>, "also a const one");
}

TEST(CppStatus, NamesAndMeaningsForEveryCode) {
// Pairs an enumerator with its own spelling, so the expected name cannot drift from the
// identifier. A new status has to be added to the list by hand to be covered.
#define ZORCH_CODE(code) {code, #code}
    const std::pair<StatusCode, const char*> codes[] = {
        ZORCH_CODE(StatusOk),
        ZORCH_CODE(StatusGroupsTruncated),
        ZORCH_CODE(StatusPiecesLeftOver),
        ZORCH_CODE(StatusPieceTruncated),
        ZORCH_CODE(StatusBadSize),
        ZORCH_CODE(StatusBadOption),
        ZORCH_CODE(StatusNullPointer),
        ZORCH_CODE(StatusBadLength),
        ZORCH_CODE(StatusBadEscape),
        ZORCH_CODE(StatusBadCharClass),
        ZORCH_CODE(StatusBadReference),
        ZORCH_CODE(StatusBadRegExpSyntax),
        ZORCH_CODE(StatusBadQuantifier),
        ZORCH_CODE(StatusMatchLimitExceeded),
        ZORCH_CODE(StatusBadRegExpState),
        ZORCH_CODE(StatusBadRegExpOption),
    };
#undef ZORCH_CODE
    std::set<std::string> messages;
    for (const auto& [code, name] : codes) {
        EXPECT_STREQ(zorchStatusName(code), name);
        EXPECT_STRNE(zorchStatusMessage(code), "unknown status") << name;
        messages.insert(zorchStatusMessage(code));
        const zorch::status s(code);
        // The sign carries the meaning: negative codes are errors, and positive ones are warnings,
        // for which ok() and is_warning() both hold.
        EXPECT_EQ(s.ok(), code >= 0);
        EXPECT_EQ(s.is_warning(), code > 0);
        EXPECT_STREQ(s.name(), name);
    }
    // The set drops duplicates, so two codes sharing one message would leave it smaller than the
    // table.
    EXPECT_EQ(messages.size(), std::size(codes)) << "every status has its own meaning";
    // The fallback text needs values that no status uses, so -1 and 1 must stay unassigned for
    // these two checks to hold.
    EXPECT_STREQ(zorchStatusName(StatusCode(-1)), "unknown status");
    EXPECT_STREQ(zorchStatusMessage(StatusCode(1)), "unknown status");
}

TEST(CppStatus, ValueThrowsTheStatus) {
    const auto failed = zorch::find(Oversized(), "x");
    ASSERT_FALSE(failed);
    try {
        (void)failed.value();
        // Reached just when value() returns normally; without it a missing throw would go
        // unnoticed.
        FAIL() << "value() of a failed result must throw";
    } catch (const zorch::error& e) {
        EXPECT_EQ(e.status().code(), StatusBadLength);
        EXPECT_NE(std::string(e.what()).find("StatusBadLength"), std::string::npos) << e.what();
    }
    EXPECT_EQ(failed.value_or(zorch::position{7}), zorch::position{7});
    EXPECT_EQ(zorch::find("abc", "c").value(), zorch::position{2});
}

TEST(CppRegex, CompileErrorsCarryTheirOffset) {
    // The entries with a zero byte need the sv suffix, or the literal would be cut at the zero. In
    // "ab\0c" the zero sits at index 2, which is the offset expected.
    const struct {
        std::string_view pattern, options;
        StatusCode code;
        std::int32_t offset;  // -1: not checked
    } cases[] = {
        {"ab(c", "", StatusBadRegExpSyntax, -1},
        {"a**", "", StatusBadQuantifier, -1},
        {"[z-a]", "", StatusBadCharClass, -1},
        {"abc", "q", StatusBadRegExpOption, -1},
        {"ab\0c"sv, "", StatusBadRegExpSyntax, 2},
        {"abc", "i\0"sv, StatusBadRegExpOption, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern \"" << c.pattern << "\" options \"" << c.options << '"');
        const auto compiled = zorch::regex::compile(c.pattern, c.options);
        ASSERT_FALSE(compiled);
        EXPECT_EQ(compiled.status().code(), c.code);
        if (c.offset >= 0) {
            EXPECT_EQ(compiled.status().offset(), c.offset);
        }
        // The constructor has no result to return, so the same input that makes compile() return a
        // failed status must make it throw.
        EXPECT_THROW(zorch::regex(c.pattern, c.options), zorch::error);
    }
    // The offset is the one the C interface reports.
    const std::string pattern = "(a|b))";
    // The 8 extra bytes leave room for rounding the start address up to a multiple of 8, which
    // skips at most 7 bytes.
    std::vector<std::uint8_t> memory(ZORCH_REGEXP_STATE_SIZE(pattern.size()) + 8);
    // Adding 7 and clearing the low three bits rounds up: an address ending in 0x3 becomes 0xA and
    // then 0x8, while an aligned one stays put.
    auto* state = reinterpret_cast<RegExpState*>((reinterpret_cast<std::uintptr_t>(memory.data()) + 7) & ~std::uintptr_t(7));
    std::int32_t offset = -1;
    ASSERT_EQ(zorsRegExpInit(pattern.c_str(), "", state, &offset), StatusBadRegExpSyntax);
    EXPECT_EQ(zorch::regex::compile(pattern).status().offset(), offset);
}

TEST(CppRegex, OwnsOneStateThatMovesWithIt) {
    zorch::regex first("(\\w+)@(\\w+)", "gi");
    EXPECT_EQ(first.group_count(), 2u);
    EXPECT_EQ(first.options(), OptionGlobal | OptionIgnoreCase);
    EXPECT_EQ(first.state()->magic, ZORCH_REGEXP_MAGIC);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.state()) % alignof(RegExpState), 0u);

    const RegExpState* address = first.state();
    zorch::regex moved(std::move(first));
    EXPECT_EQ(moved.state(), address) << "the compiled state holds pointers into itself and must not move";
    zorch::regex other("x");
    // The target already owns the state compiled from "x", so this covers replacing a state, where
    // the move constructor above starts with none.
    other = std::move(moved);
    EXPECT_EQ(other.state(), address);
}

TEST(CppRegex, SettersCheckTheirArguments) {
    zorch::regex re("a+b");
    EXPECT_EQ(re.match_limit(), ZORCH_REGEXP_DEFAULT_MATCH_LIMIT);
    EXPECT_EQ(re.format(), zorch::format::utf8);
    EXPECT_TRUE(re.set_match_limit(50).ok());
    EXPECT_EQ(re.match_limit(), 50);
    // A refused value must leave the earlier setting in place, which is why the limit is read
    // again and still has to be 50.
    EXPECT_EQ(re.set_match_limit(-1).code(), StatusBadLength);
    EXPECT_EQ(re.match_limit(), 50);
    EXPECT_TRUE(re.set_format(zorch::format::bytes).ok());
    EXPECT_EQ(re.format(), zorch::format::bytes);
    // The cast forces a value that the setter must reject at run time, and the format set just
    // before has to survive.
    EXPECT_EQ(re.set_format(zorch::format(7)).code(), StatusBadOption);
    EXPECT_EQ(re.format(), zorch::format::bytes);
}

}  // namespace
