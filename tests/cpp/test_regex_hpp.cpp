// The C++ pattern type's searches and replacements: records turned into
// matches and groups, every match of a subject with the subject's real start
// in view, growth of the records and of the destination, and the cases the
// library leaves to its caller (an empty subject, a zero byte in a format).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "zorch.hpp"

namespace {

using namespace std::string_view_literals;

std::vector<std::size_t> Positions(const std::vector<zorch::match>& matches) {
    std::vector<std::size_t> at;
    for (const zorch::match& m : matches) at.push_back(m.position());
    return at;
}

TEST(CppRegexFind, FirstMatchWithItsGroups) {
    zorch::regex re("(\\w+)@(\\w+)(!)?");
    const std::string subject = "mail bob@example now";
    const auto found = re.find(subject).value();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->position(), 5u);
    EXPECT_EQ(found->str(), "bob@example");
    ASSERT_EQ(found->size(), 4u);
    EXPECT_EQ(found->str().data(), subject.data() + 5) << "a view into the subject, not a copy";
    EXPECT_EQ((*found)[1], "bob");
    EXPECT_EQ((*found)[2], "example");
    EXPECT_EQ(found->group_position(2), zorch::position{9});
    EXPECT_FALSE((*found)[3]) << "a group that did not take part";
    EXPECT_EQ(found->group_position(3), zorch::position{});

    EXPECT_FALSE(re.find("no address here").value());
    EXPECT_FALSE(re.find(std::string_view{}).value());
}

TEST(CppRegexFind, EmptyMatchesOfEmptySubjects) {
    zorch::regex start("^(x)?");
    const std::string empty;
    for (std::string_view subject : {std::string_view{}, std::string_view(empty), "abc"sv.substr(3)}) {
        const auto found = start.find(subject).value();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->position(), 0u);
        EXPECT_EQ(found->length(), 0u);
        EXPECT_FALSE((*found)[1]);
    }
}

TEST(CppRegexFind, TheGlobalOptionDoesNotChangeFind) {
    // The C search of a g pattern reports only the groups of every match; the
    // C++ find still gives the first match whole.
    zorch::regex global("(\\d+)-(\\d+)", "g");
    const auto found = global.find("x 12-34 56-78").value();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->str(), "12-34");
    EXPECT_EQ((*found)[2], "34");
    EXPECT_EQ(global.options() & OptionGlobal, OptionGlobal) << "the compiled options are put back";
}

TEST(CppRegexFindAll, EveryMatchWithItsGroups) {
    zorch::regex re("(\\d+)-(\\d+)");
    const auto all = re.find_all("1-2 33-44 x 5-6").value();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(Positions(all), (std::vector<std::size_t>{0, 4, 12}));
    EXPECT_EQ(all[1].str(), "33-44");
    EXPECT_EQ(all[1][1], "33");
    EXPECT_EQ(all[2][2], "6");

    EXPECT_TRUE(re.find_all("none").value().empty());
    EXPECT_TRUE(re.find_all("").value().empty());
}

TEST(CppRegexFindAll, LaterMatchesSeeTheWholeSubject) {
    // Searching the rest of the subject after each match would make its
    // start the start of the subject: ^ would match again, and lookbehind
    // could not see the byte before it.
    EXPECT_EQ(Positions(zorch::regex("^\\w").find_all("ab").value()), (std::vector<std::size_t>{0}));
    EXPECT_EQ(Positions(zorch::regex("(?<=a)b").find_all("abab").value()), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(Positions(zorch::regex("\\Bb").find_all("bbb").value()), (std::vector<std::size_t>{1, 2}));
}

TEST(CppRegexFindAll, MoreMatchesThanTheFirstRecordArrayHolds) {
    const std::string subject(1000, 'a');
    zorch::regex re("(a)");
    const auto all = re.find_all(subject).value();
    ASSERT_EQ(all.size(), subject.size());
    for (std::size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k].position(), k);
}

TEST(CppRegexFindAll, EmptyMatches) {
    zorch::regex re("x*");
    const auto all = re.find_all("axxb").value();
    // An empty match at 0, the run xx, then empty matches where nothing else fits.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].position(), 0u);
    EXPECT_EQ(all[0].length(), 0u);
    EXPECT_EQ(all[1].str(), "xx");
    EXPECT_EQ(all[1].position(), 1u);
    const auto onEmpty = re.find_all("").value();
    ASSERT_EQ(onEmpty.size(), 1u);
    EXPECT_EQ(onEmpty[0].length(), 0u);
}

TEST(CppRegexReplace, FirstOrEveryMatch) {
    zorch::regex re("(\\w+)@(\\w+)");
    EXPECT_EQ(re.replace("to bob@example, ann@test", "$2 for $1").value(), "to example for bob, ann@test");
    EXPECT_EQ(re.replace_all("to bob@example, ann@test", "$2 for $1").value(), "to example for bob, test for ann");
    EXPECT_EQ(re.replace_all("to bob@example", "<$&>").value(), "to <bob@example>");
    EXPECT_EQ(re.replace_all("nothing", "$1").value(), "nothing");
    EXPECT_EQ(re.replace_all("a@b", "").value(), "");
    EXPECT_EQ(re.replace_all("a@b", "\\$1").value(), "a") << "the backslash is dropped; $1 stays a reference";
}

TEST(CppRegexReplace, OutputMuchLongerThanTheSubject) {
    zorch::regex re("o");
    const std::string wide(200, 'W');
    const std::string out = re.replace_all("foo boo", wide).value();
    EXPECT_EQ(out, "f" + wide + wide + " b" + wide + wide);
    const std::string many(3000, 'o');
    EXPECT_EQ(re.replace_all(many, "<$&>").value().size(), 3 * many.size());
}

TEST(CppRegexReplace, EmptySubject) {
    EXPECT_EQ(zorch::regex("^").replace("", "start").value(), "start");
    EXPECT_EQ(zorch::regex("^(x)?").replace_all("", "[$&$1]").value(), "[]");
    EXPECT_EQ(zorch::regex("a").replace("", "b").value(), "");
}

TEST(CppRegexReplace, BadFormats) {
    zorch::regex re("a");
    EXPECT_EQ(re.replace("abc", "$x").status().code(), StatusBadReference);
    EXPECT_EQ(re.replace("abc", "$0").status().code(), StatusBadReference);
    EXPECT_EQ(re.replace_all("abc", "a\0b"sv).status().code(), StatusBadReference);
    EXPECT_EQ(re.replace("", "$").status().code(), StatusBadReference);
}

TEST(CppRegexFind, AConstRegexSearches) {
    const zorch::regex re("(\\d+)", "g");
    const std::string subject = "a 1 b 22";
    EXPECT_EQ(re.find(subject).value()->str(), "1");
    EXPECT_EQ(re.find_all(subject).value().size(), 2u);
    EXPECT_EQ(re.replace_all(subject, "<$1>").value(), "a <1> b <22>");
    EXPECT_EQ(re.full_match("123").value()->str(), "123");
}

// A loop over the matches of a temporary result: the vector must outlive the
// result, which dies before the body runs (AddressSanitizer sees it).
TEST(CppRegexFindAll, LoopsOverTheMatchesOfATemporary) {
    const zorch::regex re("\\w+");
    const std::string subject = "one two three";
    std::vector<std::string_view> words;
    for (auto& m : re.find_all(subject).value()) words.push_back(m.str());
    EXPECT_EQ(words, (std::vector<std::string_view>{"one", "two", "three"}));
    std::size_t total = 0;
    for (const auto& m : *re.find_all(subject)) total += m.length();
    EXPECT_EQ(total, 11u);
}

TEST(CppRegexFullMatch, TheWholeSubjectOnly) {
    const struct {
        std::string_view pattern, options, subject;
        std::optional<std::string_view> group1;  // nullopt: no full match; "-": the group is unset
    } cases[] = {
        {"^\\d+$", "", "123\n", std::nullopt},  // $ before a final line feed is not the end
        {"\\d+", "", "123", ""},
        {"\\d+", "", "x123", std::nullopt},
        {"a|ab", "", "ab", ""},          // the second alternative spans the subject
        {"(a+)(a*)", "", "aaa", "aaa"},
        {"(a)|b", "", "b", "-"},
        {"a*", "", "", ""},
        {"a", "m", "a\na", std::nullopt},
        {"(x) # a comment", "x", "x", "x"},  // the end of the pattern inside a comment
        {"\\Q(a)", "", "(a)", ""},            // the end of the pattern inside a quotation
        {"(?i)ABC", "", "abc", ""},
        {"ab", "g", "ab", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern \"" << c.pattern << "\" subject \"" << c.subject << '"');
        const zorch::regex re(c.pattern, c.options);
        const auto whole = re.full_match(c.subject).value();
        ASSERT_EQ(whole.has_value(), c.group1.has_value());
        if (!whole) continue;
        EXPECT_EQ(whole->position(), 0u);
        EXPECT_EQ(whole->length(), c.subject.size());
        ASSERT_EQ(whole->size(), re.group_count() + 1) << "the wrapping adds no group";
        if (*c.group1 == "-") {
            EXPECT_FALSE((*whole)[1]);
        } else if (!c.group1->empty()) {
            EXPECT_EQ((*whole)[1], *c.group1);
        }
    }
}

TEST(CppRegexFullMatch, FollowsTheSettings) {
    zorch::regex re("[a-z]+!");
    EXPECT_TRUE(re.full_match("abc!").value());
    ASSERT_TRUE(re.set_match_limit(3).ok());
    EXPECT_EQ(re.full_match("abc!").status().code(), StatusMatchLimitExceeded);
    zorch::regex later("[a-z]+!");
    ASSERT_TRUE(later.set_match_limit(3).ok());  // before the whole-subject form is compiled
    EXPECT_EQ(later.full_match("abc!").status().code(), StatusMatchLimitExceeded);

}

TEST(CppRegexReplace, EveryMatchThroughACallback) {
    const zorch::regex re("(\\w+)=(\\d+)");
    const std::string out = re.replace_all("a=1, bb=22, c", [](const zorch::match& m) {
                                  std::string swapped(*m[2]);
                                  swapped += ':';
                                  swapped += *m[1];
                                  return swapped;
                              }).value();
    EXPECT_EQ(out, "1:a, 22:bb, c");
    int calls = 0;
    EXPECT_EQ(re.replace_all("none", [&](const zorch::match&) { return ++calls, "x"; }).value(), "none");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(zorch::regex("x*").replace_all("ab", [](const zorch::match& m) { return m.str().empty() ? "-" : "X"; })
                  .value(),
              "-a-b-");
}

// A global replacement with too few records replaces the first matches only;
// the layer grows the records until every match of a long subject is done.
TEST(CppRegexReplace, EveryMatchOfManyWithGroups) {
    std::string subject, expected;
    for (int k = 0; k < 500; ++k) {
        const std::string key = std::to_string(k);
        subject.append("k").append(key).append("=v ");
        expected.append("v:k").append(key).append(" ");
    }
    const zorch::regex re("(\\w+)=(\\w)");
    EXPECT_EQ(re.replace_all(subject, "$2:$1").value(), expected);
}

TEST(CppRegexEscape, AnyTextBecomesALiteralPattern) {
    std::string every;
    for (int b = 1; b < 256; ++b) every += char(b);
    every += std::string_view("\0tail", 5);
    std::string framed = "<<";
    framed += every;
    framed += ">>";
    for (std::string_view options : {"", "x", "m", "s", "i"}) {
        for (zorch::format f : {zorch::format::bytes, zorch::format::utf8}) {
            SCOPED_TRACE(testing::Message() << "options \"" << options << "\" format " << int(f));
            zorch::regex re(zorch::escape(every), options);
            ASSERT_TRUE(re.set_format(f).ok());
            EXPECT_EQ(re.group_count(), 0u);
            const auto whole = re.full_match(every).value();
            ASSERT_TRUE(whole);
            const auto inside = re.find(framed).value();
            ASSERT_TRUE(inside);
            EXPECT_EQ(inside->position(), 2u);
        }
    }
    EXPECT_EQ(zorch::escape("a.b*c"), "a\\.b\\*c");
    EXPECT_EQ(zorch::escape(u8"ü+"), "\xC3\xBC\\+");
    EXPECT_FALSE(zorch::regex(zorch::escape("a.c")).find("abc").value());
}

TEST(CppRegexUtf8, PatternsAndSubjectsOfChar8) {
    const zorch::regex re(u8"(ü+)ß");
    const std::u8string subject = u8"grüüße";
    const auto found = re.find(subject).value();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->position(), 2u);
    EXPECT_EQ((*found)[1], zorch::as_chars(u8"üü"));
    EXPECT_EQ(re.find_all(subject).value().size(), 1u);
    EXPECT_TRUE(zorch::regex(u8"gr.*").full_match(subject).value());
    EXPECT_EQ(zorch::as_chars(re.replace(subject, u8"[$1]").value()), zorch::as_chars(u8"gr[üü]e"));
}

TEST(CppRegexLimits, MatchLimitAndFormat) {
    zorch::regex re("[a-z]+!");
    ASSERT_TRUE(re.set_match_limit(3).ok());
    EXPECT_EQ(re.find("abc!").status().code(), StatusMatchLimitExceeded);
    EXPECT_EQ(re.find_all("abc!").status().code(), StatusMatchLimitExceeded);
    EXPECT_EQ(re.replace("abc!", "x").status().code(), StatusMatchLimitExceeded);
    ASSERT_TRUE(re.set_match_limit(ZORCH_REGEXP_DEFAULT_MATCH_LIMIT).ok());
    EXPECT_EQ(re.find("abc!").value()->str(), "abc!");

    // In UTF-8 format the search steps over whole characters: no match starts
    // inside the two bytes of é (C3 A9). In byte format one may.
    zorch::regex tail("[\\xA9\\xAA]");
    EXPECT_FALSE(tail.find("\u00e9").value());
    ASSERT_TRUE(tail.set_format(zorch::format::bytes).ok());
    const auto inside = tail.find("\u00e9").value();
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->position(), 1u);
}

// The dump shows the header fields and every instruction with the operands the
// opcode table gives it, indented by nesting; a class's items sit under it.
TEST(CppRegexDump, ProgramHeaderAndInstructions) {
    EXPECT_EQ(zorch::regex("a(b|cd)*e").dump(),
              "program: 8 instructions, captures 1, options -\n"
              "required literal: instruction 7\n"
              "literal prefix: none\n"
              "   0 OpByte 'a'\n"
              "   1 OpCaptureGroup group=1 body=3 capture=1\n"
              "   2   OpByte 'b'\n"
              "   3   OpAltEnd group=1 options=-\n"
              "   4   OpString length=2 \"cd\"\n"
              "   5 OpGroupEnd group=1 options=-\n"
              "   6 OpGreedyQuant min=0 max=unbounded\n"
              "   7 OpByte 'e' options=-\n");
    EXPECT_EQ(zorch::regex("ab|\\n", "i").dump(),
              "program: 3 instructions, captures 0, options i\n"
              "required literal: none (a top-level | was seen)\n"
              "literal prefix: an alternation of literals\n"
              "   0 OpString length=2 \"ab\"\n"
              "   1 OpAltEnd group=0 options=i\n"
              "   2 OpByte 0x0A\n");
    EXPECT_EQ(zorch::regex("(?<=x)[^\\d[:^alpha:]]+\\x{20AC}$").dump(),
              "program: 10 instructions, captures 0, options -\n"
              "required literal: none\n"
              "literal prefix: none\n"
              "   0 OpLookbehind group=-1 body=1 chars=1\n"
              "   1   OpByte 'x'\n"
              "   2 OpGroupEnd group=-1 options=-\n"
              "   3 OpCharSet negated items=3\n"
              "   4   OpClassEscape \\d\n"
              "   5   OpByteRange low='a' high='z' negated posix-place=1\n"
              "   6   OpByteRange low='A' high='Z' negated posix-place=2\n"
              "   7 OpGreedyQuant min=1 max=unbounded\n"
              "   8 OpCodePoint U+20AC\n"
              "   9 OpAssert assert=$\n");
}

}  // namespace
