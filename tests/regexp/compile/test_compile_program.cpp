// Compiled programs of typical and tricky patterns, instruction by instruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_pattern.h"
#include "regexp/unicode/unicode_tables.h"

namespace zorch::test {
namespace {

// Compiles patterns and compares the programs with expected instruction lists, along with some
// header fields and the placement of string data. Short helper functions build the Expected
// entries, the tests collect them in ProgramCase tables, and Check compiles each row and passes
// its list to ExpectProgram. Operands a helper or row leaves out stay kAny and are not compared,
// and an empty entry {} accepts any instruction but still counts towards the program length. Tests
// that look at pointers or the header build a CompiledPattern themselves.
constexpr int32_t U = kUnbounded;

// Shorthands for the expected instructions.
Expected Byte(int32_t v) { return {OpByte, v}; }
// The b operand is the length in bytes, so a two-byte UTF-8 character counts as 2. It comes from
// strlen, so the expected text cannot contain a zero byte.
Expected Str(const char* text) { return {OpString, kAny, int32_t(std::strlen(text)), kAny, text}; }
Expected Esc(char letter) { return {OpClassEscape, letter}; }
// An exact count is written with equal bounds: {3} is Greedy(3, 3).
Expected Greedy(int32_t min, int32_t max) { return {OpGreedyQuant, min, max}; }
Expected Lazy(int32_t min, int32_t max) { return {OpLazyQuant, min, max}; }
// Group 0 stands for alternatives at the top level of the pattern; lookarounds use negative
// numbers. The options recorded in b are not compared here, so rows that care spell the entry out.
Expected Alt(int32_t group) { return {OpAltEnd, group}; }
// The mark is the c operand, which tells whether the group's body is a single greedy repeat. The
// options in b are skipped.
Expected End(int32_t group, int32_t mark = kAny) { return {OpGroupEnd, group, kAny, mark}; }
Expected Assert(int32_t kind) { return {OpAssert, kind}; }
// Negation is written as -1, not 1. The items operand is the number of item instructions that
// follow the set, so "[a-c-e]" has 3: a range, a dash and an e.
Expected Set(int32_t negated, int32_t items) { return {OpCharSet, negated, items}; }
Expected Range(int32_t lo, int32_t hi, int32_t negated = 0) { return {OpByteRange, lo, hi, negated}; }
// A byte inside a set is checked more strictly than one from Byte: b must be 0 and c holds the
// item's own negation, whereas for a literal outside a set c holds the options in force.
Expected Item(int32_t v, int32_t negated = 0) { return {OpByte, v, 0, negated}; }
Expected Code(int32_t v) { return {OpCodePoint, v}; }

struct ProgramCase {
    std::string pattern;
    const char* options;
    std::vector<Expected> program;
    // Index of an instruction, or a negative value when none is recorded. The rows use -1 and -2
    // as real expectations, -2 for patterns with top-level alternatives; leaving the field out is
    // what skips the check.
    int32_t requiredLiteral = kAny;
    int32_t literalPrefixKind = kAny;
};

// A fatal failure in ExpectProgram leaves just that function, so the two header checks still run
// afterwards.
void Check(const ProgramCase& t) {
    // The header checks print no pattern themselves, so this trace is what identifies the failing
    // row.
    SCOPED_TRACE("pattern \"" + t.pattern + "\"");
    CompiledPattern compiled(t.pattern, t.options);
    compiled.ExpectProgram(t.program);
    if (t.requiredLiteral != kAny) {
        EXPECT_EQ(compiled.state()->requiredLiteral, t.requiredLiteral);
    }
    if (t.literalPrefixKind != kAny) {
        EXPECT_EQ(compiled.state()->literalPrefixKind, t.literalPrefixKind);
    }
}

TEST(CompileProgram, WorkedExampleAndHeader) {
    CompiledPattern compiled("a(b|cd)*e");
    // The group's b operand counts the instructions of its body: b, the separator and "cd" make 3,
    // so its end stands at 1 + 3 + 1 = 5. The quantifier follows that end at 6, and the final e is
    // instruction 7.
    compiled.ExpectProgram({{OpByte, 'a', kAny, 0}, {OpCaptureGroup, 1, 3, 1}, Byte('b'), {OpAltEnd, 1, 0},
                            Str("cd"), {OpGroupEnd, 1, 0, 0}, Greedy(0, U), {OpByte, 'e', kAny, 0}});
    RegExpState* s = compiled.state();
    EXPECT_EQ(s->magic, ZORCH_REGEXP_MAGIC);
    EXPECT_EQ(s->options, 0);
    EXPECT_EQ(s->captureSlotCount, 2);
    // Index of the final e. The a at index 0 must match too, but it is not the one recorded.
    EXPECT_EQ(s->requiredLiteral, 7);
    // Zero even though the pattern begins with a literal a, while "a(b)" in the next test gets 1.
    // The field therefore does not simply say that the first instruction is a literal.
    EXPECT_EQ(s->literalPrefixKind, 0);
    // The buffer held 0xAB bytes before, so this default was written by the compiler and needs no
    // setup by the caller.
    EXPECT_EQ(s->matchLimit, 10000);
    EXPECT_EQ(s->format, 1);
    // The literal pool starts right after the last instruction.
    EXPECT_EQ(static_cast<const void*>(s->program[4].p), static_cast<const void*>(&s->program[8]));
}

TEST(CompileProgram, LiteralsAndRequiredLiteral) {
    // A quantifier takes the last character off a run of text: "abc*" becomes "ab", c and the
    // repeat. With option x, "ab *" is different, as the space ends the run first and the whole
    // "ab" is repeated. "ab+" records b as its required literal because at least one must appear,
    // while in "abc*" the c may be missing and the row expects -1. Braces that form no valid count
    // stay text, yet "a{}" is a count of exactly zero and "a{,}" is unbounded.
    const std::vector<ProgramCase> cases = {
        {"", nullptr, {}, -1, 0},
        {"abc", nullptr, {Str("abc")}, 0, 1},
        {"a?bc", nullptr, {Byte('a'), Greedy(0, 1), Str("bc")}, 2, 0},
        {"a??bc", nullptr, {Byte('a'), Lazy(0, 1), Str("bc")}, 2, 0},
        {"ab+", nullptr, {Byte('a'), {OpByte, 'b', kAny, 0}, Greedy(1, U)}, 1, 1},
        {"abc*", nullptr, {Str("ab"), Byte('c'), Greedy(0, U)}, -1, 1},
        {"abc|de|f", nullptr, {Str("abc"), Alt(0), Str("de"), Alt(0), Byte('f')}, -2, 2},
        {"a|b+c", nullptr, {Byte('a'), Alt(0), Byte('b'), Greedy(1, U), Byte('c')}, -2, 0},
        {"a(b)", nullptr, {Byte('a'), {OpCaptureGroup, 1, 1, 1}, Byte('b'), End(1)}, -1, 1},
        {"x\\n*", nullptr, {Byte('x'), Byte('\n'), Greedy(0, U)}, -1, 1},
        {"ab", "i", {{OpString, kAny, 2, 4, "ab"}}, 0, 1},
        // A quantifier after \Q...\E applies to the whole string.
        {"\\Qab\\E?", nullptr, {Str("ab"), Greedy(0, 1)}, -1, 0},
        {"\\Q(a\\E", nullptr, {Str("(a")}, 0, 1},
        {"a{", nullptr, {Str("a{")}},
        {"a{x}", nullptr, {Str("a{x}")}},
        {"a{1,2", nullptr, {Str("a{1,2")}},
        {"a{,3}", nullptr, {Byte('a'), Greedy(0, 3)}},
        {"a{}", nullptr, {Byte('a'), Greedy(0, 0)}},
        {"a{,}", nullptr, {Byte('a'), Greedy(0, U)}},
        {"a{2,}?", nullptr, {Byte('a'), Lazy(2, U)}},
        {"a{3}", nullptr, {Byte('a'), Greedy(3, 3)}},
        {"a*?", nullptr, {Byte('a'), Lazy(0, U)}},
        {"a b", "x", {Byte('a'), Byte('b')}},
        {"ab *", "x", {Str("ab"), Greedy(0, U)}},
        {"a#x\nb", "x", {Byte('a'), Byte('b')}},
        {"\\ ", "x", {Byte(' ')}},
        {"a#x\nb", nullptr, {Str("a#x\nb")}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

TEST(CompileProgram, Escapes) {
    // Octal escapes take at most three digits, so \0123 is byte 10 followed by the character 3.
    // \12 is octal 10 here because the pattern has a single group; with twelve groups it is a
    // backreference. \cA and \ca agree since the letter's case is ignored, and \c? is 0x3F ^ 0x40
    // = 0x7F. \x without digits gives byte 0. A backreference may stand before the group it names.
    const std::vector<ProgramCase> cases = {
        {"\\a\\e\\f\\n\\r\\t\\v", nullptr, {Byte(7), Byte(0x1B), Byte(0x0C), Byte(0x0A), Byte(0x0D), Byte(9), Byte(0x0B)}},
        {"\\cA\\ca\\c?\\c\x80", nullptr, {Byte(1), Byte(1), Byte(0x7F), Byte(0x40)}},
        {"\\x41", nullptr, {Byte(0x41)}},
        {"\\xZ", nullptr, {Byte(0), Byte('Z')}},
        {"\\x{100}", nullptr, {Code(0x100)}, -1},
        {"\\0\\012\\0123", nullptr, {Byte(0), Byte(10), Byte(10), Byte('3')}},
        {"\\101", nullptr, {Byte(65)}},
        {"(a)\\12", nullptr, {{OpCaptureGroup, 1, 1, 1}, Byte('a'), End(1), Byte(10)}},
        {"\\81", nullptr, {Byte(0), Str("81")}},
        {"\\1(a)", nullptr, {{OpBackref, 1, 0}, {OpCaptureGroup, 1, 1, 1}, Byte('a'), End(1)}},
        {"^\\b\\B\\A\\G\\Z\\z$", nullptr,
         {Assert('^'), Assert('b'), Assert('B'), Assert('A'), Assert('G'), Assert('Z'), Assert('z'), Assert('$')}},
        {"\\C\\X", nullptr, {{OpAnyByte}, {OpGrapheme}}},
        {"\\*a\\E\\Eb", nullptr, {Str("*a"), Byte('b')}},
        {"a\\Q\\Eb", nullptr, {Byte('a'), Byte('b')}},
        {"\\Qab", nullptr, {Str("ab")}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

// Neighbouring repeats of the same class escape become one quantifier whose bounds are the sums of
// the two. An unquantified escape counts as {1,1}, so "\\d\\d+" gives a minimum of 2, and an
// unbounded side keeps the sum unbounded. The limit of 65535 applies to written counts, not to
// sums: two of them merge into 131070.
TEST(CompileProgram, DotsAndClassEscapesMerge) {
    // In "[a\\d]\\d" the first \d is the last item of the set, not an instruction of its own.
    // Merging it with the next one would change the set, so both must remain. "[\\d]\\d" does
    // merge, because a class of one escape is reduced to that escape beforehand. When both sides
    // are ranges, a lazy one followed by an unbounded greedy one, as in "\\d+?\\d+", gives a
    // greedy result.
    const std::vector<ProgramCase> cases = {
        {"\\d\\d\\d", nullptr, {Esc('d'), Greedy(3, 3)}},
        {"...", nullptr, {Esc('.'), Greedy(3, 3)}},
        {"\\d\\d+", nullptr, {Esc('d'), Greedy(2, U)}},
        {"\\d+\\d", nullptr, {Esc('d'), Greedy(2, U)}},
        {"\\d\\w", nullptr, {Esc('d'), Esc('w')}},
        {"[a\\d]\\d", nullptr, {Set(0, 2), Item('a'), Esc('d'), Esc('d')}},
        {"[a\\d]+\\d", nullptr, {Set(0, 2), Item('a'), Esc('d'), Greedy(1, U), Esc('d')}},
        {"[\\d]\\d", nullptr, {Esc('d'), Greedy(2, 2)}},
        // A lazy repeat merged into a fixed count stays lazy.
        {"\\d\\d*?", nullptr, {Esc('d'), Lazy(1, U)}},
        {"\\d{2}\\d+?", nullptr, {Esc('d'), Lazy(3, U)}},
        // A greedy range and a lazy repeat are no single quantifier.
        {"\\d+\\d*?", nullptr, {Esc('d'), Greedy(1, U), Esc('d'), Lazy(0, U)}},
        {"\\d+?\\d*?", nullptr, {Esc('d'), Lazy(1, U)}},
        {"\\d+?\\d", nullptr, {Esc('d'), Lazy(2, U)}},
        // Nor are a lazy range and a greedy one; a fixed count keeps the range's laziness.
        {"\\d{0,2}?\\d{1,3}", nullptr, {Esc('d'), Lazy(0, 2), Esc('d'), Greedy(1, 3)}},
        {"\\d{2,}?\\d{2}", nullptr, {Esc('d'), Lazy(4, U)}},
        {"\\d+?\\d+", nullptr, {Esc('d'), Greedy(2, U)}},
        {"\\d{65535}\\d{65535}", nullptr, {Esc('d'), Greedy(131070, 131070)}},
        {"\\d*\\d*\\d*", nullptr, {Esc('d'), Greedy(0, U)}},
        // With the extended option a quantifier may stand after white space.
        {"\\d\\d *", "x", {Esc('d'), Greedy(1, U)}},
        {"\\d\\d #note\n +", "x", {Esc('d'), Greedy(2, U)}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

TEST(CompileProgram, LineStartAnchor) {
    // A program that begins with a greedy repeat of the dot gets an extra OpAssert with operand
    // 0x80 in front, even when the repeat is inside a group. The lazy form and a repeat further on
    // get none. The extra instruction shifts the indices by one, which is why the required literal
    // of ".*abc" is 3 and not 2.
    const std::vector<ProgramCase> cases = {
        {".*abc", nullptr, {Assert(0x80), Esc('.'), Greedy(0, U), Str("abc")}, 3},
        {".+", nullptr, {Assert(0x80), Esc('.'), Greedy(1, U)}},
        {".*?x", nullptr, {Esc('.'), Lazy(0, U), Byte('x')}},
        {"x.*", nullptr, {Byte('x'), Esc('.'), Greedy(0, U)}},
        {"(?:.*)a", nullptr, {Assert(0x80), {OpGroup, 1, 2}, Esc('.'), Greedy(0, U), End(1, 1), Byte('a')}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

// A quantifier after a multi-byte UTF-8 character repeats the whole character.
TEST(CompileProgram, QuantifiedUtf8Character) {
    // The bytes C3 A9 decode to 0xE9, so the repeat applies to one code point instruction instead
    // of to the byte A9 alone. Without a quantifier the same character stays a two-byte string. In
    // "\xC3\xC3\xA9?" the first C3 has no valid continuation and stays a byte, and in the cut-off
    // "\xE2\x82+" just the last byte is repeated. A code point instruction is not recorded as the
    // required literal, hence the -1 rows.
    const std::vector<ProgramCase> cases = {
        {"\xC3\xA9+", nullptr, {Code(0xE9), Greedy(1, U)}, -1},
        {"a\xC3\xA9+", nullptr, {Byte('a'), Code(0xE9), Greedy(1, U)}, -1},
        {"ab\xE2\x82\xAC*", nullptr, {Str("ab"), Code(0x20AC), Greedy(0, U)}},
        {"\xF0\x9F\x98\x80{2}", nullptr, {Code(0x1F600), Greedy(2, 2)}},
        {"\xC3\xA9", nullptr, {Str("\xC3\xA9")}, 0},
        // A byte that is not valid UTF-8 stays a byte.
        {"\xE9+", nullptr, {Byte(0xE9), Greedy(1, U)}, 0},
        {"a\x80+", nullptr, {Byte('a'), Byte(0x80), Greedy(1, U)}},
        {"\xC3\xC3\xA9?", nullptr, {Byte(0xC3), Code(0xE9), Greedy(0, 1)}},
        {"\xE2\x82+", nullptr, {Byte(0xE2), Byte(0x82), Greedy(1, U)}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

// A class with one plain byte or one class escape is reduced to that instruction, so "[a]" is the
// byte a. A negated class, a code point, a property or a range keeps its set, even as the single
// item. The byte from "[a]+" is not recorded as a required literal, unlike the b in "ab+".
TEST(CompileProgram, BracketClasses) {
    // A dash forms a range only between two single characters. After a finished range it is a
    // member, so "[a-c-e]" holds a-c, the dash and e; next to a class escape, a property or a
    // named class it is a member too. Quoting matters as well: in "[a-\\Qz-\\E]" the dash before
    // the quote makes the range a-z and the quoted one is a member. \c takes whatever follows,
    // even a bracket: \c] is 0x5D ^ 0x40 = 0x1D, and the class stays open.
    const std::vector<ProgramCase> cases = {
        {"[]a]", nullptr, {Set(0, 2), Item(']'), Item('a')}},
        {"[^]a]", nullptr, {Set(-1, 2), Item(']'), Item('a')}},
        {"[^-]", nullptr, {Set(-1, 1), Item('-')}},
        {"[-a]", nullptr, {Set(0, 2), Item('-'), Item('a')}},
        {"[a-]", nullptr, {Set(0, 2), Item('a'), Item('-')}},
        {"[a]", nullptr, {Byte('a')}},
        {"[.]", nullptr, {Byte('.')}},
        {"[\\d]", nullptr, {Esc('d')}},
        {"[^a]", nullptr, {Set(-1, 1), Item('a')}},
        {"[a-c-e]", nullptr, {Set(0, 3), Range('a', 'c'), Item('-'), Item('e')}},
        {"[!--]", nullptr, {Set(0, 1), Range('!', '-')}},
        {"[]-a]", nullptr, {Set(0, 1), Range(']', 'a')}},
        {"[a-\\d]", nullptr, {Set(0, 3), Item('a'), Item('-'), Esc('d')}},
        // A - after a set-like item is a character, as after a class escape.
        {"[[:space:]-z]", nullptr, {Set(0, 4), Range(9, 0x0D), Item(0x20), Item('-'), Item('z')}},
        {"[\\d-z]", nullptr, {Set(0, 3), Esc('d'), Item('-'), Item('z')}},
        {"[\\P{Any}x]", nullptr, {Set(0, 2), {OpCodeRange, 0, 0x10FFFF, -1}, Item('x')}},
        {"[a-\\Q\\E]", nullptr, {Set(0, 2), Item('a'), Item('-')}},
        {"[a-\\Qz-\\E]", nullptr, {Set(0, 2), Range('a', 'z'), Item('-')}},
        {"[[:digit:]x]", nullptr, {Set(0, 2), Range('0', '9'), Item('x')}},
        {"[[:^digit:]]", nullptr, {Set(0, 1), Range('0', '9', -1)}},
        {"[[:alnum:]]", nullptr, {Set(0, 3), Range('a', 'z'), Range('A', 'Z'), Range('0', '9')}},
        {"[[:^space:]]", nullptr, {Set(0, 2), Range(9, 0x0D, -1), Item(0x20, -1)}},
        {"[[:blank:][:punct:]]", nullptr,
         {Set(0, 6), Item(0x20), Item(9), Range(0x20, 0x2F), Range(0x3A, 0x40), Range(0x5B, 0x60), Range(0x7B, 0xFF)}},
        {"[[.xdigit.]]", nullptr, {Set(0, 3), Range('a', 'f'), Range('A', 'F'), Range('0', '9')}},
        {"[[:a]", nullptr, {Set(0, 3), Item('['), Item(':'), Item('a')}},
        {"[[:word:]]", nullptr, {Esc('w')}},
        {"[[:^word:]]", nullptr, {Esc('W')}},
        {"[[:^word:]x]", nullptr, {Set(0, 2), {OpClassEscape, 'W', 0, 0}, Item('x')}},
        {"[a-[:digit:]]", nullptr, {Set(0, 3), Item('a'), Item('-'), Range('0', '9')}},
        {"[\\x{100}]", nullptr, {Set(0, 1), Code(0x100)}},
        {"[\\x41]", nullptr, {Byte(0x41)}},
        {"[\\b]", nullptr, {Byte(8)}},
        {"[\\]\\n\\cA\\101\\0]", nullptr, {Set(0, 5), Item(']'), Item('\n'), Item(1), Item(65), Item(0)}},
        {"[\\8]", nullptr, {Set(0, 2), Item(0), Item('8')}},
        // \cX is one item: what follows it is a class member, not a group.
        {"[\\c\\](a)", nullptr, {Byte(0x1C), {OpCaptureGroup, 1, 1, 1}, Byte('a'), {OpGroupEnd, 1}}},
        {"[\\c](a)]", nullptr, {Set(0, 4), Item(0x1D), Item('('), Item('a'), Item(')')}},
        {"[\\Q]^\\E]", nullptr, {Set(0, 2), Item(']'), Item('^')}},
        {"[\\p{L}\\d]", nullptr, {Set(0, 2), {OpProperty, 0x80, 0, 0}, {OpClassEscape, 'd', kAny, 0}}},
        {"[a-\\p{L}]", nullptr, {Set(0, 3), Item('a'), Item('-'), {OpProperty, 0x80, 0}}},
        {"[\\P{Lu}]", nullptr, {Set(0, 1), {OpProperty, 0x82, -1, 0}}},
        // A UTF-8 character is a code point item, even below 0x100.
        {"[\xC3\xA9]", nullptr, {Set(0, 1), Code(0xE9)}},
        {"[\xC3\xA9-\xC3\xBC]", nullptr, {Set(0, 1), Range(0xE9, 0xFC)}},
        {"[a\xE2\x82\xAC]", nullptr, {Set(0, 2), Item('a'), Code(0x20AC)}},
        {"[\xE9]", nullptr, {Byte(0xE9)}},
        {"[\\xE9]", nullptr, {Byte(0xE9)}},
        {"[(]", nullptr, {Byte('(')}},
        {"[a]+", nullptr, {Byte('a'), Greedy(1, U)}, -1},
        {"[ab]*", nullptr, {Set(0, 2), Item('a'), Item('b'), Greedy(0, U)}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

TEST(CompileProgram, Properties) {
    // \P and the ^ inside the braces set the same operand, so "\\P{Lu}" and "\\p{^Lu}" compile
    // alike, with b = -1. Without braces the name is a single letter, so in "\\pL+" the plus is a
    // quantifier. Any needs no property lookup and becomes the whole code point range. Rows that
    // give just the first operand leave the negation unchecked.
    const std::vector<ProgramCase> cases = {
        {"\\pL", nullptr, {{OpProperty, 0x80, 0}}},
        {"\\PN", nullptr, {{OpProperty, 0x800, -1}}},
        {"\\p{Lu}", nullptr, {{OpProperty, 0x82, 0}}},
        {"\\P{Lu}", nullptr, {{OpProperty, 0x82, -1}}},
        {"\\p{^Lu}", nullptr, {{OpProperty, 0x82, -1}}},
        {"\\p{L&}", nullptr, {{OpProperty, 0x87, 0}}},
        {"\\p{Co}", nullptr, {{OpProperty, 0x2004, 0}}},
        {"\\p{Zs}\\p{Po}\\p{Sm}\\p{Nd}\\p{Mn}\\p{Cn}", nullptr,
         {{OpProperty, 0x201}, {OpProperty, 0x1040}, {OpProperty, 0x401}, {OpProperty, 0x801},
          {OpProperty, 0x101}, {OpProperty, 0x2010}}},
        {"\\p{P}", nullptr, {{OpProperty, 0x1000, 0}}},
        {"\\p{Any}", nullptr, {{OpCodeRange, 0, 0x10FFFF, 0}}},
        {"\\P{Any}", nullptr, {{OpCodeRange, 0, 0x10FFFF, -1}}},
        {"\\pL+", nullptr, {{OpProperty, 0x80, 0}, Greedy(1, U)}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

// Scripts compile to OpCodeRanges, which points to a table of pairs, while blocks, written with
// the prefix In, are a single OpCodeRange with both ends in the instruction. The shortened names
// "InBasic" and "In" give the same block as "InBasicLatin".
TEST(CompileProgram, ScriptsAndBlocks) {
    // Several names can be mistaken for something shorter. Inherited starts with In but is a
    // script, not a block, and Common and Coptic start with Co, which is a category of its own. A
    // change to the order in which names are tried has to keep these rows passing.
    const std::vector<ProgramCase> cases = {
        {"\\p{Common}", nullptr, {{OpCodeRanges, 1, 0, 530}}},
        {"\\p{Latin}", nullptr, {{OpCodeRanges, 1, 0, 42}}},
        {"\\P{Greek}", nullptr, {{OpCodeRanges, 1, -1, 51}}},
        {"\\p{^Vai}", nullptr, {{OpCodeRanges, 1, -1, 6}}},
        {"\\p{Cherokee}", nullptr, {{OpCodeRanges, 1, 0, 1}}},
        {"\\p{InBasicLatin}", nullptr, {{OpCodeRange, 0, 0x7F, 0}}},
        {"\\p{InBasic}", nullptr, {{OpCodeRange, 0, 0x7F, 0}}},
        {"\\p{In}", nullptr, {{OpCodeRange, 0, 0x7F, 0}}},
        {"\\P{InCherokee}", nullptr, {{OpCodeRange, 0x13A0, 0x13FF, -1}}},
        {"\\p{InSupplementaryPrivateUseAreaB}", nullptr, {{OpCodeRange, 0x100000, 0x10FFFF, 0}}},
        {"\\p{Inherited}", nullptr, {{OpCodeRanges, 1, 0}}},
        {"\\p{Coptic}", nullptr, {{OpCodeRanges, 1, 0}}},
        {"\\p{Arabic}", nullptr, {{OpCodeRanges, 1, 0}}},
        {"[\\p{Han}a]", nullptr, {Set(0, 2), {OpCodeRanges, 1, 0}, Item('a')}},
    };
    for (const ProgramCase& t : cases) Check(t);
    CompiledPattern cherokee("\\p{Cherokee}");
    // The program is read directly below, so a failed compile must stop the test here.
    ASSERT_EQ(cherokee.status(), StatusOk);
    // The pairs include both ends. The script ends at 0x13F4, whereas the block of the same name
    // in the table above runs to 0x13FF, so the two must not share their data.
    const auto* pairs = static_cast<const regexp::CodePointPair*>(cherokee.at(0).p);
    EXPECT_EQ(pairs[0].lowest, 0x13A0);
    EXPECT_EQ(pairs[0].highest, 0x13F4);
}

// Two numbers identify a capture group: a is its place among all groups and c its capture number.
// In "a(?!x)?(b)" they are 2 and 1, because the lookahead used up a number although its code was
// dropped. A plain group that is folded away returns its number, so the c in "(a)(?:b)(c)" is
// group 2 in both. Lookarounds and once-only groups take the negative of the same running number.
TEST(CompileProgram, Groups) {
    // Option i changes matching and emits OpSetFlags, while x affects just the reading of the
    // pattern and emits nothing. An option group stores the options for its body at the start and
    // those to restore at its end: "(?i-s:a)" under s has 4 and then 1. The repeat mark is 1 when
    // the body is one greedy repeat, -1 when such a group is itself repeated, and 0 otherwise. A
    // lookaround with minimum 0 is dropped; with minimum 1 it runs once, without a quantifier.
    const std::vector<ProgramCase> cases = {
        {"(?x)", nullptr, {}},
        {"(?-x)a", nullptr, {Byte('a')}},
        {"(?i)", nullptr, {{OpSetFlags, 4}}},
        {"(?i)a", "s", {{OpSetFlags, 5}, {OpByte, 'a', kAny, 5}}, 1},
        {"(?i:a)", nullptr, {{OpFlagGroup, 1, 1, 4}, Byte('a'), {OpGroupEnd, 1, 0}}},
        {"(?i-s:a)", "s", {{OpFlagGroup, 1, 1, 4}, Byte('a'), {OpGroupEnd, 1, 1}}},
        {"(?:abc)", nullptr, {Str("abc")}},
        {"(?:abc)?", nullptr, {{OpGroup, 1, 1}, Str("abc"), End(1, 0), Greedy(0, 1)}},
        {"(?:a)*", nullptr, {Byte('a'), Greedy(0, U)}},
        {"(?:a|b)", nullptr, {{OpGroup, 1, 3}, Byte('a'), Alt(1), Byte('b'), End(1)}},
        {"(?:[ab])", nullptr, {{OpGroup, 1, 3}, Set(0, 2), Item('a'), Item('b'), End(1)}},
        {"(?:x[a\\d])\\d", nullptr, {Byte('x'), Set(0, 2), Item('a'), Esc('d'), Esc('d')}},
        {"(?:(?x)a b) c", nullptr, {Byte('a'), Byte('b'), Str(" c")}},
        // A quantifier after white space still keeps the group it repeats.
        {"(?:a\\d) *", "x", {{OpGroup, 1, 2}, Byte('a'), Esc('d'), End(1, 0), Greedy(0, U)}},
        {"(?:a\\d) b", "x", {Byte('a'), Esc('d'), Byte('b')}},
        {"(a)(?:b)(c)", nullptr,
         {{OpCaptureGroup, 1, 1, 1}, Byte('a'), End(1), Byte('b'), {OpCaptureGroup, 2, 1, 2}, Byte('c'), End(2)}},
        {"((a)|b)", nullptr,
         {{OpCaptureGroup, 1, 5, 1}, {OpCaptureGroup, 2, 1, 2}, Byte('a'), End(2), Alt(1), Byte('b'), End(1)}},
        {"(?=a|b)", nullptr, {{OpLookahead, -1, 3}, Byte('a'), Alt(-1), Byte('b'), End(-1)}},
        {"(?!a)(?>b)", nullptr, {{OpNegLookahead, -1, 1}, Byte('a'), End(-1), {OpOnceGroup, -2, 1}, Byte('b'), End(-2)}},
        {"(?#note)a(?)b", nullptr, {Byte('a'), Byte('b')}},
        {"(?x)a#(\nb", nullptr, {Byte('a'), Byte('b')}},
        // An alternative separator records the options in force where it stands.
        {"a(?i)b|c", nullptr, {Byte('a'), {OpSetFlags, 4}, Byte('b'), {OpAltEnd, 0, 4}, Byte('c')}},
        {"(?i)(a)", nullptr, {{OpSetFlags, 4}, {OpCaptureGroup, 1, 1, 1}, Byte('a'), {OpGroupEnd, 1, 4}}},
        {"(a(?i)b)c", nullptr,
         {{OpCaptureGroup, 1, 3, 1}, Byte('a'), {OpSetFlags, 4}, Byte('b'), {OpGroupEnd, 1, 0}, {OpByte, 'c', kAny, 0}}},
        // Repeat marks.
        {"(a*)", nullptr, {{OpCaptureGroup, 1, 2, 1}, Byte('a'), Greedy(0, U), End(1, 1)}},
        {"(\\d+)+", nullptr, {{OpCaptureGroup, 1, 2, 1}, Esc('d'), Greedy(1, U), End(1, -1), Greedy(1, U)}},
        {"([a-z]+)", nullptr, {{OpCaptureGroup, 1, 3, 1}, Set(0, 1), Range('a', 'z'), Greedy(1, U), End(1, 1)}},
        {"(ab*)", nullptr, {{OpCaptureGroup, 1, 3, 1}, Byte('a'), Byte('b'), Greedy(0, U), End(1, 0)}},
        {"(a*?)", nullptr, {{OpCaptureGroup, 1, 2, 1}, Byte('a'), Lazy(0, U), End(1, 0)}},
        // Quantified lookaround.
        {"(?=x)*y", nullptr, {Byte('y')}},
        {"(?=x)+y", nullptr, {{OpLookahead, -1, 1}, Byte('x'), End(-1), Byte('y')}},
        {"a(?!x)?(b)", nullptr, {Byte('a'), {OpCaptureGroup, 2, 1, 1}, Byte('b'), End(2)}},
        // Conditionals.
        {"(x)(?(1)a|b)", nullptr,
         {{OpCaptureGroup, 1, 1, 1}, Byte('x'), End(1), {OpCondGroup, 2, 4}, {OpBackref, 1, 0}, Byte('a'), Alt(2),
          Byte('b'), End(2)}},
        {"(?(?=a)b|c)", nullptr,
         {{OpCondGroup, 1, 6}, {OpLookahead, -2, 1}, Byte('a'), End(-2), Byte('b'), Alt(1), Byte('c'), End(1)}},
        {"(?(?<!a)b)", nullptr, {{OpCondGroup, 1, 4}, {OpNegLookbehind, -2, 1, 1}, Byte('a'), End(-2), Byte('b'), End(1)}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

TEST(CompileProgram, TwelveGroupCondition) {
    std::string pattern;
    for (int i = 0; i < 12; ++i) pattern += "(a)";
    // With twelve groups open to reference, \12 means group 12 and not the octal byte 10.
    CompiledPattern reference(pattern + "\\12");
    ASSERT_EQ(reference.status(), StatusOk) << reference.Dump();
    // Each "(a)" compiles to three instructions, its start, the byte and its end, so twelve of
    // them fill 0 to 35 and the next instruction is 36.
    EXPECT_EQ(reference.at(36).opcode, OpBackref);
    EXPECT_EQ(reference.at(36).a, 12);
    CompiledPattern compiled(pattern + "(?(12)a|b)");
    ASSERT_EQ(compiled.status(), StatusOk) << compiled.Dump();
    EXPECT_EQ(compiled.at(36).opcode, OpCondGroup);
    // The first instruction of a conditional group's body is its condition, here a backreference
    // to a group number of two digits.
    EXPECT_EQ(compiled.at(37).opcode, OpBackref);
    EXPECT_EQ(compiled.at(37).a, 12);
}

TEST(CompileProgram, LookbehindLengths) {
    // The c operand of a lookbehind is its length in characters: "a\\d{2}" is 1 + 2 = 3, and the
    // three-byte euro sign is 1. A quantifier multiplies the length of what it repeats, so
    // "(?:ab){0}c" is 2 * 0 + 1 = 1. Assertions and nested lookaheads add nothing. The items of a
    // set are not counted one by one; the whole set is one character. The empty entries keep the
    // number of instructions fixed while leaving their content open.
    const std::vector<ProgramCase> cases = {
        {"(?<=a\\d{2})x", nullptr,
         {{OpLookbehind, -1, 3, 3}, Byte('a'), Esc('d'), Greedy(2, 2), End(-1), Byte('x')}},
        {"(?<=(ab|cd))x", nullptr,
         {{OpLookbehind, -1, 5, 2}, {OpCaptureGroup, 2, 3, 1}, Str("ab"), Alt(2), Str("cd"), End(2), End(-1), Byte('x')}},
        {"(?<!ab|cd)", nullptr, {{OpNegLookbehind, -1, 3, 2}, Str("ab"), Alt(-1), Str("cd"), End(-1)}},
        {"(?<=[a-z]\\p{L}\\x{100}.)", nullptr, {{OpLookbehind, -1, kAny, 4}, {}, {}, {}, {}, {}, End(-1)}},
        {"(?<=^a(?=bc))", nullptr, {{OpLookbehind, -1, kAny, 1}, {}, {}, {}, {}, {}, End(-1)}},
        {"(?<=)", nullptr, {{OpLookbehind, -1, 0, 0}, End(-1)}},
        // Literals count characters, since the matcher steps back by characters.
        {"(?<=\xE2\x82\xAC)\\d", nullptr, {{OpLookbehind, -1, 1, 1}, Str("\xE2\x82\xAC"), End(-1), Esc('d')}},
        {"(?<=a\xC3\xA9{2})", nullptr, {{OpLookbehind, -1, kAny, 3}, {}, {}, {}, End(-1)}},
        {"(?<=\\C)", nullptr, {{OpLookbehind, -1, 1, 1}, {OpAnyByte}, End(-1)}},
        {"(?<=ab{0}c)", nullptr, {{OpLookbehind, -1, kAny, 2}, {}, {}, {}, {}, End(-1)}},
        {"(?<=(?:ab){0}c)", nullptr, {{OpLookbehind, -1, kAny, 1}, {}, {}, {}, {}, {}, End(-1)}},
        // A repeated assertion takes no room either.
        {"(?<=a\\b{2})", nullptr, {{OpLookbehind, -1, kAny, 1}, {}, {}, {}, End(-1)}},
        {"(?<=a^{0})", nullptr, {{OpLookbehind, -1, kAny, 1}, {}, {}, {}, End(-1)}},
        // Alternatives inside an option group are measured as that group's own.
        {"(?<=(?i:a|b)c)", nullptr, {{OpLookbehind, -1, kAny, 2}, {}, {}, {}, {}, {}, {}, End(-1)}},
    };
    for (const ProgramCase& t : cases) Check(t);
}

TEST(CompileProgram, OptionsAndStringPool) {
    struct OptionCase {
        const char* options;
        int32_t bits;
    };
    // Null and an empty string both mean no options. The order of the letters does not matter and
    // repeating one has no effect, so "ss" is 1 like a single s. The bits are combined: s is 1, i
    // is 4, and x with g is 24, which leaves 2 for m out of the total of 31.
    for (const OptionCase& t : {OptionCase{nullptr, 0}, {"", 0}, {"gimsx", 31}, {"ss", 1}, {"xg", 24}}) {
        CompiledPattern compiled("a", t.options);
        ASSERT_EQ(compiled.status(), StatusOk);
        EXPECT_EQ(compiled.state()->options, t.bits) << (t.options ? t.options : "null");
    }
    // Every string is copied into the pool, one after another in program order.
    CompiledPattern compiled("ab(cde)fg|\\Qhi\\E");
    ASSERT_EQ(compiled.status(), StatusOk) << compiled.Dump();
    // The program has seven instructions, so the pool begins where an eighth would stand.
    const uint8_t* pool = reinterpret_cast<const uint8_t*>(&compiled.state()->program[compiled.count()]);
    // The strings have no terminator between them, so the nine bytes are read by length: 2 + 3 + 2
    // + 2.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pool), 9), "abcdefghi");
    EXPECT_EQ(compiled.at(0).p, pool);
    // The strings are instructions 0, 2, 4 and 6, with the group's start and end and the separator
    // between them. Each pointer is the previous one plus the previous length, giving offsets 0,
    // 2, 5 and 7.
    EXPECT_EQ(compiled.at(2).p, pool + 2);
    EXPECT_EQ(compiled.at(4).p, pool + 5);
    EXPECT_EQ(compiled.at(6).p, pool + 7);
}

// The opcode table against the compiler: every opcode it lists is emitted, the
// operands it says are always written do not depend on what the memory held,
// and the ones it gives no role keep that memory untouched.
TEST(CompileProgram, OpcodeTableMatchesTheCompiler) {
    const char* const patterns[] = {
        "a(b|cd)*?e", "\\d[^x-z\\w\\p{Lu}\\p{Greek}\\p{InBasicLatin}]\\x{20AC}", "(?<=ab)(?<!c)(?=d)(?!e)",
        "(?i:x)(?(1)y|z)(?>w)(q)\\1(?:ab|c)+", "^\\b(?m)\\C\\X\\p{L}\\p{Any}\\p{Han}$"};
    std::vector<bool> seen(kOpcodeCount);
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        int32_t size = 0;
        ASSERT_EQ(zorsRegExpGetSize(pattern, &size), StatusOk);
        std::vector<uint64_t> first((size_t(size) + 7) / 8, 0xABABABABABABABABull);
        std::vector<uint64_t> second(first.size(), 0x5A5A5A5A5A5A5A5Aull);
        auto* x = reinterpret_cast<RegExpState*>(first.data());
        auto* y = reinterpret_cast<RegExpState*>(second.data());
        int32_t offset = 0;
        ASSERT_EQ(zorsRegExpInit(pattern, nullptr, x, &offset), StatusOk);
        ASSERT_EQ(zorsRegExpInit(pattern, nullptr, y, &offset), StatusOk);
        const std::string dump = dump_program(*x);
        int32_t itemsLeft = 0;
        for (int32_t i = 0; i < x->instructionCount; ++i) {
            const RegExpInstruction& a = x->program[i];
            const RegExpInstruction& b = y->program[i];
            const OpcodeInfo* info = opcode_info(a.opcode);
            ASSERT_NE(info, nullptr) << "instruction " << i << '\n' << dump;
            seen[a.opcode - kFirstOpcode] = true;
            const bool item = itemsLeft > 0;
            itemsLeft = item ? itemsLeft - 1 : (info->b == OperandItems ? a.b : 0);
            const RegExpOperand roles[] = {info->a, info->b, info->c};
            const int32_t left[] = {a.a, a.b, a.c};
            const int32_t right[] = {b.a, b.b, b.c};
            for (int k = 0; k < 3; ++k) {
                if (operand_always_written(roles[k])) {
                    EXPECT_EQ(left[k], right[k]) << "operand " << "abc"[k] << " of instruction " << i << '\n' << dump;
                }
                if (roles[k] == OperandNone && !item) {
                    EXPECT_EQ(uint32_t(left[k]), 0xABABABABu)
                        << "operand " << "abc"[k] << " of instruction " << i << " written\n" << dump;
                }
            }
        }
    }
    for (uint32_t k = 0; k < kOpcodeCount; ++k) EXPECT_TRUE(seen[k]) << kOpcodeTable[k].name << " never emitted";
}

}  // namespace
}  // namespace zorch::test
