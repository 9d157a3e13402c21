// Every compile error with the offset it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_pattern.h"

namespace zorch::test {
namespace {

// Compiles patterns that must fail and checks the status together with the exact place reported.
// The tests hand tables of ErrorCase rows to CheckErrors, which compiles each row into its own
// CompiledPattern and compares the results. Offsets count bytes from the start of the pattern and
// can equal its length when the end was reached too early: "(a" gives 2. The limits test also
// compiles patterns just inside each limit, so that a bound moved in either direction shows up.
struct ErrorCase {
    std::string pattern;
    StatusCode status;
    int32_t offset;
    // A row without options passes a null pointer to the compiler, not an empty string.
    const char* options = nullptr;
};

std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// The checks are EXPECTs, so one wrong row does not hide the rows after it.
void CheckErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& t : cases) {
        CompiledPattern compiled(t.pattern, t.options);
        // The nesting patterns run to thousands of bytes, so a failure message shows the first 40
        // bytes and three dots. A pattern of exactly 40 bytes is printed whole.
        const std::string shown = t.pattern.size() > 40 ? t.pattern.substr(0, 40) + "..." : t.pattern;
        EXPECT_EQ(compiled.status(), t.status) << "pattern \"" << shown << "\"";
        // CompiledPattern presets the offset to -12345, so a compiler that fails without writing
        // an offset misses even the rows that expect 0.
        EXPECT_EQ(compiled.errOffset(), t.offset) << "pattern \"" << shown << "\"";
        // The buffer is filled with 0xAB before compiling, so a magic found here was written by
        // the compiler. A failed compile must not leave a state that looks finished.
        EXPECT_NE(compiled.state()->magic, ZORCH_REGEXP_MAGIC) << "pattern \"" << shown << "\"";
    }
}

TEST(CompileErrors, OptionsAndFirstPass) {
    // Option errors report 0 wherever the bad letter stands, as "imq" shows. In "(?x:a)#(" the x
    // ends with its group, so # is plain text and the last parenthesis is left open, reported at
    // the length, 8.
    CheckErrors({
        {"a", StatusBadRegExpOption, 0, "q"},
        {"a", StatusBadRegExpOption, 0, "imq"},
        {"(a", StatusBadRegExpSyntax, 2},
        {"a)", StatusBadRegExpSyntax, 1},
        {"(a))(", StatusBadRegExpSyntax, 3},
        {"(?#abc", StatusBadRegExpSyntax, 6},
        {"(?i", StatusBadRegExpSyntax, 3},
        {"(?x:a)#(", StatusBadRegExpSyntax, 8},
        {"[\\Qa", StatusBadCharClass, 4},
        // The first pass checks the whole pattern before the second starts.
        {"*(", StatusBadRegExpSyntax, 2},
        // A lone backslash, or \c with nothing after it, is rejected at the backslash.
        {"\\", StatusBadRegExpSyntax, 0},
        {"ab\\", StatusBadRegExpSyntax, 2},
        {"[a\\", StatusBadRegExpSyntax, 2},
        {"\\c", StatusBadRegExpSyntax, 0},
        {"[\\c", StatusBadRegExpSyntax, 1},
        {"[a\\c", StatusBadRegExpSyntax, 2},
    });
}

TEST(CompileErrors, NestingAndGroupLimits) {
    // The 1000th level or group is the one rejected: nested parentheses fail at index 999, "()"
    // pairs at 2 * 999 = 1998 and lookaheads at 4 * 999 = 3996. With 1001 pairs the offset becomes
    // 2000, where the 1001st pair opens.
    CheckErrors({
        {Repeat("(", 1000) + Repeat(")", 1000), StatusBadRegExpSyntax, 999},
        // The parenthesis of a condition is a level of its own, under the same limit.
        {Repeat("(", 998) + "(?(?=a)b)" + Repeat(")", 998), StatusBadRegExpSyntax, 1000},
        {Repeat("()", 1000), StatusBadRegExpSyntax, 1998},
        {Repeat("()", 1001), StatusBadRegExpSyntax, 2000},
        {Repeat("(?=)", 1000), StatusBadRegExpSyntax, 3996},
    });
    CompiledPattern deepest(Repeat("(", 999) + Repeat(")", 999));
    EXPECT_EQ(deepest.status(), StatusOk);
    // 997 outer groups, the conditional group and its condition make 999 levels, the deepest
    // nesting accepted.
    CompiledPattern deepCondition(Repeat("(", 997) + "(?(?=a)b)" + Repeat(")", 997));
    EXPECT_EQ(deepCondition.status(), StatusOk);
    CompiledPattern mostGroups(Repeat("()", 999));
    ASSERT_EQ(mostGroups.status(), StatusOk);
    // 999 groups need 1000 slots, one more than there are groups.
    EXPECT_EQ(mostGroups.state()->captureSlotCount, 1000);
    // Folded groups give their numbers back.
    CompiledPattern folded(Repeat("(?:ab)", 2000));
    EXPECT_EQ(folded.status(), StatusOk);
}

TEST(CompileErrors, EscapesAndQuantifiers) {
    // A bad reference is reported at its first digit, not at the backslash: 4 in "(a)\\2". Count
    // errors point at the number at fault, so "a{1,65536}" gives 4, but a reversed pair such as
    // "a{3,2}" points at the minimum. In "(?=x)**" the first star is accepted and the second, at
    // 6, is refused.
    CheckErrors({
        {"\\2(a)", StatusBadReference, 1},
        {"(a)\\2", StatusBadReference, 4},
        // Parentheses that are literal text open no group in either pass.
        {"\\Q(\\E\\1", StatusBadReference, 6},
        {"[(]\\1", StatusBadReference, 4},
        {"\\((?#(x)\\1", StatusBadReference, 9},
        {"\\x{100", StatusBadEscape, 3},
        {"\\x{123456789}", StatusBadEscape, 3},
        {"*a", StatusBadQuantifier, 0},
        {"a**", StatusBadQuantifier, 2},
        {"a*+", StatusBadQuantifier, 2},
        {"a{2}{3}", StatusBadQuantifier, 4},
        {"a*?+", StatusBadQuantifier, 3},
        {"(*a)", StatusBadQuantifier, 1},
        {"a|*b", StatusBadQuantifier, 2},
        {"(?:*)", StatusBadQuantifier, 3},
        {"(?i)*", StatusBadQuantifier, 4},
        {"(?=x)**", StatusBadQuantifier, 6},
        {"a{65536}", StatusBadQuantifier, 2},
        {"a{99999999999}", StatusBadQuantifier, 2},
        {"a{1,65536}", StatusBadQuantifier, 4},
        {"a{3,2}", StatusBadQuantifier, 2},
        // A quantifier never quantifies a quantifier, even with \E or white space between.
        {"a{2}\\E{3}", StatusBadQuantifier, 6},
        {"a{2} {3}", StatusBadQuantifier, 5, "x"},
    });
}

TEST(CompileErrors, Classes) {
    // An unclosed class reports the pattern length; "[]" is one, since a ] in first place is a
    // member. For a reversed range the offset depends on how the upper end is written: the last
    // digit for \x41 and \101, the closing brace for \x{41}, the c for \cA, the backslash for \!.
    // The UTF-8 range gives 4, the first byte of its upper character.
    CheckErrors({
        {"[]", StatusBadCharClass, 2},
        {"[a", StatusBadCharClass, 2},
        {"[^", StatusBadCharClass, 2},
        {"[z-a]", StatusBadCharClass, 3},
        {"[a--]", StatusBadCharClass, 3},
        {"[z-\\Qa\\E]", StatusBadCharClass, 5},
        {"[z-\\x41]", StatusBadCharClass, 6},
        {"[z-\\x{41}]", StatusBadCharClass, 8},
        {"[z-\\101]", StatusBadCharClass, 6},
        {"[z-\\n]", StatusBadCharClass, 4},
        {"[z-\\cA]", StatusBadCharClass, 4},
        {"[z-\\!]", StatusBadCharClass, 3},
        {"[z-\\8]", StatusBadCharClass, 3},
        {"[\xC3\xBC-\xC3\xA9]", StatusBadCharClass, 4},
        {"[[:foo:]]", StatusBadCharClass, 1},
        {"[[:foo:", StatusBadCharClass, 1},
        {"[:alpha:]", StatusBadCharClass, 1},
        {"[=a=]", StatusBadCharClass, 1},
        {"[\\^]", StatusBadRegExpSyntax, 3},
        {"[\\Q\\E]", StatusBadRegExpSyntax, 5},
        {"[\\E]", StatusBadRegExpSyntax, 3},
        {"[\\x{41]", StatusBadEscape, 6},
        {"[\\pX]", StatusBadEscape, 3},
    });
}

TEST(CompileErrors, Properties) {
    // An unknown name is reported at its first letter, while extra text after a known one is
    // reported where it starts: "\\p{Lux}" gives 5. \P combined with ^ is refused at the ^.
    CheckErrors({
        {"\\pX", StatusBadEscape, 2},
        {"\\p", StatusBadEscape, 2},
        {"\\P{^Lu}", StatusBadEscape, 3},
        {"\\p{Lux}", StatusBadEscape, 5},
        {"\\p{Lu", StatusBadEscape, 5},
        {"\\p{Latn}", StatusBadEscape, 3},
        {"\\p{Anyx}", StatusBadEscape, 6},
        {"\\p{}", StatusBadEscape, 3},
        {"\\p{Greek", StatusBadEscape, 3},
        {"\\p{Inx}", StatusBadEscape, 3},
        {"\\p{Cox}", StatusBadEscape, 3},
    });
}

TEST(CompileErrors, Groups) {
    // Lookbehind length errors are reported at the parenthesis that closes the lookbehind, even if
    // the uneven alternatives are in an inner group: "(?<=(?:a|bc))" gives 12, not 11. Likewise a
    // third alternative in a conditional is reported at the closing parenthesis, 13, not at the
    // second bar.
    CheckErrors({
        {"(?<name>x)", StatusBadRegExpSyntax, 3},
        {"(?P<x>a)", StatusBadRegExpSyntax, 2},
        {"(?R)", StatusBadRegExpSyntax, 2},
        {"(?z)", StatusBadRegExpSyntax, 2},
        {"(?i-z)", StatusBadRegExpSyntax, 4},
        {"(?ig:a)", StatusBadRegExpSyntax, 3},
        {"(a)(?(2)a)", StatusBadReference, 7},
        {"(?()a)", StatusBadReference, 4},
        {"(a)(?(0)a)", StatusBadReference, 7},
        {"(?(1234)a)", StatusBadRegExpSyntax, 6},
        {"(a)(?(1x)a)", StatusBadRegExpSyntax, 7},
        {"(?(x)a)", StatusBadRegExpSyntax, 3},
        {"(a)(?(1)a|b|c)", StatusBadRegExpSyntax, 13},
        // Only a lookaround is a condition; option text there would be read
        // differently by the two passes.
        {"(?(?:a)b)", StatusBadRegExpSyntax, 2},
        {"(?(?x)#)", StatusBadRegExpSyntax, 2},
        {"(?(?x:#))", StatusBadRegExpSyntax, 2},
        {"(?(?<a)b)", StatusBadRegExpSyntax, 2},
        // \cX inside a class is one item in both passes: the ) is a member.
        {"([\\c])]", StatusBadRegExpSyntax, 7},
        {"(a)(?(1)*b)", StatusBadRegExpSyntax, 10},
        {"(?(?=a)*b)", StatusBadRegExpSyntax, 9},
        {"(?<=a|bc)x", StatusBadRegExpSyntax, 8},
        {"(?<=a+)x", StatusBadRegExpSyntax, 6},
        {"(?<=a{1,2})x", StatusBadRegExpSyntax, 10},
        {"(?<=a*?)x", StatusBadRegExpSyntax, 7},
        {"(a)(?<=\\1)", StatusBadRegExpSyntax, 9},
        {"(?<=(?:a|bc))", StatusBadRegExpSyntax, 12},
        // Alternatives of an option group do not count as the lookbehind's own.
        {"(?<=a(?i:b|cd))", StatusBadRegExpSyntax, 14},
        {"(?<=(?(?=x)ab))", StatusBadRegExpSyntax, 14},
    });
}

}  // namespace
}  // namespace zorch::test
