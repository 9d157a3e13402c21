// Matches and captures of single searches, in byte and UTF-8 format, on
// subjects that touch an inaccessible page at either end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regexp_search.h"

namespace zorch::test {
namespace {

struct MatchCase {
    const char* pattern;
    const char* options;
    std::string subject;
    const char* expected;  // the records, "" for no match
    int32_t format = RegExpFormatUtf8;
};

void CheckCases(const std::vector<MatchCase>& cases) {
    for (const MatchCase& t : cases) {
        CompiledRegExp re(t.pattern, t.options);
        ASSERT_EQ(re.status(), StatusOk) << t.pattern;
        ASSERT_EQ(zorsRegExpSetFormat(t.format, re.state()), StatusOk);
        for (auto guard : {GuardedBuffer::Guard::AtEnd, GuardedBuffer::Guard::AtStart}) {
            const SearchOutcome out = Search(re.state(), t.subject, 16, guard);
            EXPECT_GE(out.status, 0) << t.pattern << " on \"" << t.subject << "\"";
            EXPECT_EQ(out.records, t.expected) << t.pattern << " on \"" << t.subject << "\" format " << t.format;
        }
    }
}

TEST(Match, AtomsAndRepeats) {
    CheckCases({
        {"abc", nullptr, "xxabcx", "{2,3}"},
        {"a.c", nullptr, "a\nc abc", "{4,3}"},
        {"a.c", "s", "a\nc", "{0,3}"},
        {"\\d+", nullptr, "ab 123 4", "{3,3}"},
        {"\\d{2,3}", nullptr, "1 12345", "{2,3}"},
        {"\\w+?x", nullptr, "abx", "{0,3}"},
        {"a*?b", nullptr, "aaab", "{0,4}"},
        {"a{2}", nullptr, "a aa", "{2,2}"},
        {"a??b", nullptr, "ab", "{0,2}"},
        {"\\s", nullptr, "a\x0b\tb", "{2,1}"},  // not the vertical tab
        {"\\C\\C", nullptr, "\xC3\xA9", "{0,2}"},
        {"[^a]+", nullptr, "aab\xC3\xA9" "a", "{2,3}"},
        {"colou?r", nullptr, "color colour", "{0,5}"},
        {"", nullptr, "abc", "{0,0}"},
        {"x*", nullptr, "", "{0,0}"},
        {"[a-c]+", "i", "xABCa", "{1,4}"},
        {"K", "i", "k", "{0,1}"},
        {"\\[", "i", "{[", "{1,1}"},  // [ and { differ in bit 5 only, but are no letters
        {"ab", "i", "xAB", "{1,2}"},
        {"<.*?/?>", nullptr, "<br>", "{0,4}"},  // the lazy peek does not insist on an optional /
        {"\\Qab\\E*", nullptr, "abbb", "{0,4}"},  // a quantifier after a string repeats its last character
        {"\\Qab\\E{2}", nullptr, "xabb", "{1,3}"},
        {"\\Qa\xC3\xA9\\E+", nullptr, "a\xC3\xA9\xC3\xA9", "{0,5}"},
        {"ab *c", "x", "abbbc", "{0,5}"},
        {"(?:ab){1,2}?c", nullptr, "abababc", "{2,5}"},
    });
}

TEST(Match, ClassesAndProperties) {
    CheckCases({
        {"[[:^alpha:]]", nullptr, "aZ1", "{2,1}"},
        {"[[:^space:]]+", nullptr, " \tab ", "{2,2}"},
        {"[[:^alpha:][:^digit:]]", nullptr, "a", "{0,1}"},  // two negated names still combine as two
        {"[[:^digit:]x]", nullptr, "12a", "{2,1}"},
        {"[\\P{InBasicLatin}]", nullptr, "a\xC3\xA9", "{1,2}"},
        {"\\P{InBasicLatin}", nullptr, "a\xC3\xA9", "{1,2}"},
        {"[\xC3\xA9]", nullptr, "e\xC3\xA9", "{1,2}"},
        {"[\xC3\xA9]", nullptr, "e\xC3\xA9", "{1,2}", RegExpFormatBytes},
        {"\\p{Lu}+", nullptr, "ab\xC3\x89" "Cd", "{2,3}"},
        {"\\p{Greek}", nullptr, "a\xCE\xB1", "{1,2}"},
        {"\\P{Cn}", nullptr, "\xF0\x9F\x98\x80" "a", "{4,1}"},  // U+1F600 is unassigned in Unicode 5.1
        {"\\p{Cn}", nullptr, "a\xF0\x9F\x98\x80", "{1,4}"},
        {"\\P{L}", nullptr, "a\xF0\x9F\x98\x80", "{1,4}"},
        {"\\p{L&}", nullptr, "1\xC7\x85", "{1,2}"},  // a title-case letter
        {"\\p{Lo}", nullptr, "a\xE4\xB8\x80", "{1,3}"},  // in the CJK range
        {"(?i)[a-z\xC3\x80-\xC3\xBF]+", nullptr, "Stra\xC3\x9F" "e", "{0,7}"},
        {"(?i)\\x{100}", nullptr, "\xC4\x81", "{0,2}"},
        {"\\X", nullptr, "e\xCC\x81x", "{0,3}"},
        {"\\w", nullptr, "\xC3\xA9z", "{2,1}"},
        {"\\W", nullptr, "\xC3\xA9z", "{0,2}", RegExpFormatBytes},
        {"\\w+\\b", nullptr, "abc def", "{0,3}"},
        {"[.]", nullptr, "a.", "{1,1}"},
        // Eight hexadecimal digits give any 32-bit value, negative ones too, and
        // \cX below 0x40 a negative value: a range may start below zero.
        {"[\\x{ffffffff}-a]+", nullptr, "{ab", "{1,1}"},
        {"[\\x{ffffffff}-a]+x", nullptr, "abababababax", "{10,2}"},
        {"[\\x{80000000}-b]+x", nullptr, "zabx", "{1,3}"},
        {"[\\c\x04-:]+y", nullptr, "5z5z5z5z5z5z5y", "{12,2}"},
    });
}

TEST(Match, Assertions) {
    CheckCases({
        {"^a", nullptr, "ba", ""},
        {"^a", "m", "b\na", "{2,1}"},
        {"^$", "m", "a\n", ""},  // no line start after a line feed that ends the subject
        {"a$", nullptr, "a\n", "{0,1}"},
        {"a$", nullptr, "a\nb", ""},
        {"a$", "m", "a\nb", "{0,1}"},
        {"a\\Z", nullptr, "a\n", "{0,1}"},
        {"a\\z", nullptr, "a\n", ""},
        {"\\bb", nullptr, "ab b", "{3,1}"},
        {"\\Bb", nullptr, "ab b", "{1,1}"},
        {"\\Aa", "m", "b\na", ""},
        {"^?a", "m", "ba", "{1,1}"},  // an optional line start anchors nothing
        {"x\\b+", nullptr, "x", "{0,1}"},
        {".*b", nullptr, "aa\nab", "{3,2}"},
        {"a(?=bc)b", nullptr, "abc", "{0,2}"},  // the required-literal cut leaves the lookahead its text
        {"a(?!bc)b", nullptr, "abc", ""},
        {"(?<=\xC3\xA9)x", nullptr, "\xC3\xA9x", "{2,1}"},
        {"(?<!a)b", nullptr, "ab b", "{3,1}"},
        {"(?<=ab)c", nullptr, "bc", ""},
    });
}

TEST(Match, GroupsAndCaptures) {
    CheckCases({
        {"a(b|cd)*e", nullptr, "xabcdbe", "{1,6}{5,1}"},
        {"(\\d)+\\d", nullptr, "123", "{0,3}{1,1}"},
        {"(a|b)*b", nullptr, "ab", "{0,2}{0,1}"},
        {"^((a|b)+)*ax", nullptr, "aax", "{0,3}{0,1}{0,1}"},
        {"(a)|b", nullptr, "b", "{0,1}{-1,-1}"},
        {"(a*)*b", nullptr, "aab", "{0,3}{2,0}"},
        {"(a+|b)+", nullptr, "aab", "{0,3}{2,1}"},
        {"(?:(a)|(b))+", nullptr, "ab", "{0,2}{0,1}{1,1}"},
        {"(?i:a)B", nullptr, "AB aB", "{0,2}"},
        {"a(?i)b|c", nullptr, "aB", "{0,2}"},
        {"(a)(?(1)b|c)", nullptr, "ab", "{0,2}{0,1}"},
        {"(a)?(?(1)b|c)", nullptr, "c", "{0,1}{-1,-1}"},
        {"(?(?=a)ab|cd)", nullptr, "cd ab", "{0,2}"},
        {"(?>a+)b", nullptr, "aab", "{0,3}"},
        {"(?>a|ab)c", nullptr, "abc", ""},  // the once-group keeps its first match
        {"(?>bc|)b", nullptr, "bc", ""},     // also when it runs past the last b
        {"(?=(a))x|\\w", nullptr, "ab", "{0,1}{-1,-1}"},  // a failed lookahead leaves no capture behind
        {"(?>(a))x|\\w", nullptr, "ab", "{0,1}{-1,-1}"},
        {"(a)\\1", "i", "aA", "{0,2}{0,1}"},
        {"([\"']?)\\w+\\1", nullptr, "abc", "{0,3}{0,0}"},  // an empty capture matches at the end too
        {"(a*)b\\1", nullptr, "b", "{0,1}{0,0}"},
        {"x(?>y?)+", nullptr, "x", "{0,1}"},
        {"(a?)\\1*b", nullptr, "c", ""},
        {"(a)?\\1", nullptr, "b", ""},
        {"(a|ab)(c|bcd)(d*)", nullptr, "abcd", "{0,4}{0,1}{1,3}{4,0}"},
        {"(?:a|(b))*c", nullptr, "bac", "{0,3}{0,1}"},
        // A repeated back-reference gives back whole captures until the rest
        // matches, also where the capture is longer than the byte the rest
        // begins with.
        {"(aa)\\1*a", nullptr, "aaaa", "{0,3}{0,2}"},
        {"(aa)\\1{0,3}a", "g", "aaaa", "{0,2}"},
        {"(.*.)\\1+A", nullptr, "AAAAAA", "{0,5}{0,2}"},
        {"(ab)\\1*a", "i", "abABa", "{0,5}{0,2}"},
    });
}

TEST(Match, BytesAgainstUtf8) {
    // In byte format a start position may fall inside a character; in UTF-8 it never does.
    CheckCases({
        {"\\xA9", nullptr, "\xC3\xA9", "{1,1}", RegExpFormatBytes},
        {"\\xA9", nullptr, "\xC3\xA9", ""},
        {"\\xA9+", nullptr, "\xC3\xA9\xA9", "{1,2}", RegExpFormatBytes},
        {"\\xA9+", nullptr, "\xC3\xA9\xA9", "{2,1}"},
        {"\\W+", nullptr, "\xC3\xA9\xC3\xA9!", "{0,5}"},
        {"\\W", nullptr, "\xA9", "{0,1}"},
    });
}

// Text beyond ASCII, searched in both formats: the records in UTF-8 format,
// then in byte format ("=" for the same).
struct TextCase {
    const char* pattern;
    const char* options;
    std::string subject;
    const char* utf8;
    const char* bytes;
};

void CheckTextCases(const std::vector<TextCase>& cases) {
    for (const TextCase& t : cases) {
        const char* bytes = std::string(t.bytes) == "=" ? t.utf8 : t.bytes;
        CheckCases({{t.pattern, t.options, t.subject, t.utf8, RegExpFormatUtf8},
                    {t.pattern, t.options, t.subject, bytes, RegExpFormatBytes}});
    }
}

TEST(Match, IgnoreCaseBeyondAscii) {
    // In UTF-8 format a literal's multi-byte characters match any character of
    // the same folding, of whatever length; its ASCII letters keep the byte
    // rule, and in byte format literals compare bytes.
    CheckTextCases({
        {"(?i)\xC3\xA9mile", nullptr, "\xC3\x89mile", "{0,6}", ""},
        {"\xC3\xA9mile", "i", "x \xC3\x89MILE", "{2,6}", ""},  // a literal prefix, moved to by the folded search
        {"(?i)\xC3\x9C" "ber", nullptr, "\xC3\xBC" "BER", "{0,5}", ""},
        {"(?i)\xD0\xB6\xD1\x83\xD0\xBA", nullptr, "\xD0\x96\xD0\xA3\xD0\x9A", "{0,6}", ""},  // Cyrillic
        {"(?i)\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", nullptr, "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", "{0,10}",
         ""},
        {"(?i)\xCF\x82", nullptr, "\xCE\xA3\xCF\x83", "", "="},  // final sigma has no lower-case mapping: its own folding
        {"(?i)\xC8\xBA", nullptr, "a\xE2\xB1\xA5", "{1,3}", ""},  // U+023A folds to U+2C65, a byte longer
        {"(?i)a\xE2\xB1\xA5" "b", nullptr, "A\xC8\xBA" "B", "{0,4}", ""},
        {"(?i)\xE2\x84\xAA" "x", nullptr, "aKX", "{1,2}", ""},  // U+212A folds to k, which is then a first byte
        {"(?i)k", nullptr, "\xE2\x84\xAA", "", "="},  // an ASCII letter keeps the byte rule
        {"(?i)\xC4\xB0", nullptr, "I", "{0,1}", ""},  // U+0130 maps to i
        {"(?i)\xC5\xBF", nullptr, "s", "", "="},      // U+017F has no lower-case mapping
        {"(?i)\\Q\xC3\x89.\\E", nullptr, "\xC3\xA9.", "{0,3}", ""},
        {"(?i)\xC3\xA9+", nullptr, "\xC3\x89\xC3\xA9!", "{0,4}", "="},  // a repeated character compares code points
        {"(?i)\\Q\xC3\xA9" "a\\E+", nullptr, "\xC3\x89" "Aa", "{0,4}", ""},
        // A string's last character, repeated, compares as a code point in both
        // formats: no byte of it is needed, nor its spelling.
        {"(?i)\\Qa\xC8\xBA\\E+", nullptr, "a\xE2\xB1\xA5\xC8\xBA", "{0,6}", "="},
        {"\\Qa\xC3\xA9\\E+", nullptr, "a\xE9", "{0,2}", "="},
        {"\\d(?i)\xC3\x89" "COLE", nullptr, "1\xC3\xA9" "cole 2", "{0,7}", ""},  // the required literal
        {"x(?i)\xC3\xA9", nullptr, "x\xC3\x89", "{0,3}", ""},
        {"(?i:\xC3\xA9)\xC3\x89", nullptr, "\xC3\x89\xC3\xA9 \xC3\x89\xC3\x89", "{5,4}", ""},
        {"\xC3\xA9mile|zo\xC3\xA9", "i", "ZO\xC3\x89 \xC3\x89mile", "{0,4}", ""},  // a literal alternation
        {"\xC3\xA9mile|zo\xC3\xA9", "gi", "ZO\xC3\x89 \xC3\x89mile", "{0,4}{5,6}", ""},
        {"a\xC8\xBA|q", "i", "xA\xE2\xB1\xA5", "{1,4}", ""},  // answered with the length it took
        {"\xC3\xA9", nullptr, "\xC3\x89", "", "="},
    });
}

TEST(Match, IgnoreCaseRanges) {
    // With ignore-case a character is in a range when a character of its
    // folding is: the folded bounds would take in characters of no case.
    CheckTextCases({
        {"(?i)[\xC3\x80-\xC3\x9E]", nullptr, "\xC3\xB7", "", "="},  // U+00F7 lies between U+00E0 and U+00FE
        {"(?i)[\xC3\x80-\xC3\x9E]", nullptr, "\xC3\xB7\xC3\xA9", "{2,2}", "="},
        {"(?i)[\\x{c0}-\\x{de}]+", nullptr, "x\xC3\xB7\xC3\xA9\xC3\xBE", "{3,4}", "="},
        {"(?i)[\\x{212A}-\\x{212B}]", nullptr, "zk", "{1,1}", "="},
        {"(?i)[\\x{1C4}-\\x{1C4}]", nullptr, "\xC7\x85", "{0,2}", "="},  // three of one folding
        {"(?i)[a-z]", nullptr, "\xE2\x84\xAA", "{0,3}", "="},  // U+212A begins with no letter
        {"(?i)[a-z]", nullptr, "\xC3\xB7", "", "="},
        // The byte item \xc3 takes a character by its first byte, so the
        // division sign belongs.
        {"(?i)[A-Z\\xc3\\x80-\\xc3\\x9e]+", nullptr, "x\xC3\xB7y", "{0,4}", "="},
    });
}

TEST(Match, LookbehindEndsWhereItStands) {
    // The body ends exactly where the lookbehind stands; with fewer characters
    // before it than its length the positive form fails and the negative holds.
    CheckTextCases({
        {"(?<=..)x", nullptr, "\xC3\xA9x", "", "="},
        {"(?<!..)x", nullptr, "\xC3\xA9x", "{2,1}", "="},
        {"(?<=...)x", nullptr, "\xC3\xA9" "ax", "", "="},
        {"(?<=..)x", nullptr, "a\xC3\xA9x", "{3,1}", "="},
        {"(?<=.)x", nullptr, "x", "", "="},
        {"(?<!.)x", nullptr, "xx", "{0,1}", "="},
        {"(?<=\xC3\xA9)x", nullptr, "a\xC3\xA9x", "{3,1}", "="},  // its length counts characters
        {"(?<=a\xC3\xA9)x", nullptr, "a\xC3\xA9x", "{3,1}", "="},
        {"(?<!\xC3\xA9)x", nullptr, "\xC3\xA9x" "ax", "{4,1}", "="},
        {"(?<=\\C)x", nullptr, "\xC3\xA9x" "ax", "{4,1}", "="},  // \C takes a byte and ends inside the character
        {"(?<=\\xA9|\xC3\xA9)x", nullptr, "\xC3\xA9x", "{2,1}", "="},
        {"(?<=a(?=x))x", nullptr, "ax", "{1,1}", "="},  // a lookahead inside still looks past
        {"(?<=\\xC3\\xA9)x", nullptr, "\xC3\xA9x", "", "="},  // two characters, and one before the x
    });
}

TEST(Match, LiteralAlternationStartsOnCharacters) {
    CheckTextCases({
        {"\\xA9|z", nullptr, "\xC3\xA9", "", "{1,1}"},
        {"\\xA9|z", "g", "\xC3\xA9", "", "{1,1}"},
        {"\\xA9|z", nullptr, "\xC3\xA9\xA9", "{2,1}", "{1,1}"},
        {"\\xA9|z", nullptr, "\xC3\xA9\xC2\xA9z", "{4,1}", "{1,1}"},
        {"\\xA9|z", nullptr, "\xE2\xA9z", "{1,1}", "="},  // a sequence cut short: its bytes are starts
    });
}

}  // namespace
}  // namespace zorch::test
