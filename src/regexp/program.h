// The compiled program: the contract between the pattern compiler and the
// matcher. Both halves include this header; the matcher includes nothing else
// of the compiler.
//
// A RegExpState (include/zorch.h) holds a 32-byte header, the group loop
// records (1000 x 32 bytes, at 32), the capture slots (1000 x 16 bytes, at
// 32032) and the program (instructionCount records of 24 bytes, at 48032),
// followed by the literal pool that OpString's p points into. The compiler
// writes only the header, program and pool; searches write only the two work
// areas. An operand whose role in the table is OperandNone holds no defined
// value and must not be read.
//
// The opcodes, what each of their operands holds and their traits are the
// table of include/zorch_opcodes.h; the predicates below read it. What follows
// here is how instructions stand together.
//
// Quantifiers: a quantifier record (a = minimum, b = maximum, kUnbounded for
// no limit) stands right after the atom it repeats: after the class items of
// an OpCharSet, after the OpGroupEnd of a group.
//
// Classes: an OpCharSet (b = number of items) is followed by its b class
// items, instructions with the OpTraitClassItem trait.
//
// Conditional groups: the body of an OpCondGroup begins with its condition,
// an OpBackref or a whole lookaround group; then the yes-branch and, after at
// most one OpAltEnd of this group, the no-branch.
//
// Groups: the opening instruction (a = group number g, b = body length n), the
// n body instructions, the OpGroupEnd at opening + n + 1 (a = g), and
// optionally one quantifier record after it. Group numbers are negative for
// the groups with the OpTraitSubprogram trait and positive for the others;
// |g| is the group's sequence number, below 1000. The alternatives of a group
// are separated by OpAltEnd instructions whose a is that group's number.
//
// Negation conventions: an OpCharSet's a of kSetNegated inverts the whole
// class; a class item's c of kItemNegated inverts that item's verdict (for
// OpProperty and OpCodeRanges the item's own negated form is its b, their
// OperandNegated; an OpCodeRange's c is both, and inverts it once). The items of a
// negated POSIX name ([:^alpha:]) carry kItemNegated and, in p, their place
// among the name's items counted from 1 (NegatedPosixMark): they stand
// together for one verdict, true when none of them accepts the character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorch.h"

namespace zorch::regexp {

// Quantifier maximum that stands for "no limit".
inline constexpr int32_t kUnbounded = ZORCH_REGEXP_UNBOUNDED;
inline constexpr int32_t kDefaultMatchLimit = ZORCH_REGEXP_DEFAULT_MATCH_LIMIT;
inline constexpr int32_t kFormatUtf8 = RegExpFormatUtf8;
inline constexpr int32_t kMaxGroups = ZORCH_REGEXP_MAX_GROUPS;

inline constexpr int32_t kSetNegated = -1;       // OpCharSet's a
inline constexpr int32_t kItemNegated = -1;      // a class item's c
inline constexpr int32_t kPropertyNegated = -1;  // OpProperty's b, OpCodeRange's c, OpCodeRanges' b

// OpAssert's a.
enum AssertKind : int32_t {
    AssertLineStart = '^',       // subject start; with multi-line also after a line feed
    AssertLineEnd = '$',         // subject end or a final line feed; with multi-line before any
    AssertSubjectStart = 'A',    // \A
    AssertSearchStart = 'G',     // \G: the subject start, as \A
    AssertSubjectEndOrNewline = 'Z',
    AssertSubjectEnd = 'z',
    AssertWordBoundary = 'b',
    AssertNotWordBoundary = 'B',
    // Put before a pattern that begins with .* or .+: the subject start or
    // right after a line feed.
    AssertLineStartAnchor = 0x80,
};
inline constexpr int32_t kLineStartAnchor = AssertLineStartAnchor;

// OpClassEscape's a.
enum EscapeLetter : int32_t {
    EscapeAny = '.',
    EscapeDigit = 'd',
    EscapeNotDigit = 'D',
    EscapeSpace = 's',
    EscapeNotSpace = 'S',
    EscapeWord = 'w',
    EscapeNotWord = 'W',
};

// OpGroupEnd's c: 1 for a capturing or plain group whose body is one
// single-character atom with a quantifier (such as (a*) or ([a-z]+)); it
// becomes -1 when the group itself is then quantified; 0 otherwise.
enum RepeatMark : int32_t {
    RepeatMarkNone = 0,
    RepeatMarkRepeatedBody = 1,
    RepeatMarkQuantifiedGroup = -1,
};

// requiredLiteral values other than an instruction index.
inline constexpr int32_t kNoRequiredLiteral = ZORCH_REGEXP_NO_REQUIRED_LITERAL;
inline constexpr int32_t kRequiredLiteralDisabled = ZORCH_REGEXP_REQUIRED_LITERAL_DISABLED;  // a top-level | was seen

// literalPrefixKind values.
enum LiteralPrefixKind : int32_t {
    LiteralPrefixNone = RegExpPrefixNone,
    LiteralPrefixMandatory = RegExpPrefixLiteral,        // the pattern begins with a mandatory literal
    LiteralPrefixAlternation = RegExpPrefixAlternation,  // the pattern is literal | literal | ... | literal
};

// Fixed part of the object: header and the two work areas; the program follows.
inline constexpr int64_t kStateFixedBytes = 48032;
inline constexpr int64_t kInstructionBytes = 24;

// Bytes of a RegExpState for a pattern of `length` bytes: one instruction record
// per pattern byte plus one, after the fixed part.
inline constexpr int64_t StateSize(int64_t length) { return kStateFixedBytes + kInstructionBytes * (length + 1); }

// The opcodes with a trait as one bit per opcode, made from the table at
// compile time: the matcher asks these on every step, and a test of a
// constant costs no load from the table.
template <uint32_t kTraits>
inline constexpr uint64_t kOpcodesWith = [] {
    static_assert(kOpcodeCount <= 64, "one bit per opcode");
    uint64_t bits = 0;
    for (uint32_t k = 0; k < kOpcodeCount; ++k)
        if ((kOpcodeTable[k].traits & kTraits) == kTraits) bits |= uint64_t(1) << k;
    return bits;
}();
template <uint32_t kTraits>
inline constexpr bool OpcodeHas(uint32_t op) {
    return op - kFirstOpcode < kOpcodeCount && ((kOpcodesWith<kTraits> >> (op - kFirstOpcode)) & 1) != 0;
}

inline constexpr bool IsQuantifierOp(uint32_t op) { return OpcodeHas<OpTraitQuantifier>(op); }
inline constexpr bool IsLiteralOp(uint32_t op) { return OpcodeHas<OpTraitLiteral>(op); }
inline constexpr bool IsGroupOpening(uint32_t op) { return OpcodeHas<OpTraitOpensGroup>(op); }
inline constexpr bool IsLookaround(uint32_t op) { return OpcodeHas<OpTraitLookaround>(op); }
inline constexpr bool IsLookbehind(uint32_t op) { return OpcodeHas<OpTraitLookbehind>(op); }
// Atoms that always match exactly one character (OpCharSet counts too, with
// its items).
inline constexpr bool IsSingleCharacterAtom(uint32_t op) { return OpcodeHas<OpTraitSingleChar>(op); }

// A program of kind LiteralPrefixAlternation is literal, OpAltEnd, literal,
// ..., OpAltEnd, literal: its literals stand kAlternationStep apart from 0.
inline constexpr int32_t kAlternationStep = 2;
inline bool IsLiteralAlternation(const RegExpInstruction* program, int32_t n) {
    if (n < 3 || n % kAlternationStep == 0) return false;
    for (int32_t i = 0; i < n; ++i)
        if (i % kAlternationStep == 0 ? !IsLiteralOp(program[i].opcode) : program[i].opcode != OpAltEnd) return false;
    return true;
}

// p of the k-th item (from 0) of a negated POSIX name, and back.
inline const void* NegatedPosixMark(int32_t k) { return reinterpret_cast<const void*>(uintptr_t(k) + 1); }
inline int32_t NegatedPosixPlace(const RegExpInstruction& item) {
    return int32_t(reinterpret_cast<uintptr_t>(item.p)) - 1;
}

// Walking a program.
// The index after the instruction at i: an OpCharSet is passed over with its items.
inline int32_t NextInstruction(const RegExpInstruction* program, int32_t i) {
    return i + instruction_records(program[i].opcode, program[i].b);
}
// The index of the OpGroupEnd of the group opened at `opening`.
inline int32_t GroupEndIndex(const RegExpInstruction* program, int32_t opening) {
    return opening + program[opening].b + 1;
}
// The index after a whole group (its OpGroupEnd), not counting a quantifier record.
inline int32_t AfterGroup(const RegExpInstruction* program, int32_t opening) {
    return GroupEndIndex(program, opening) + 1;
}

}  // namespace zorch::regexp
