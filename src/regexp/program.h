// The compiled program: the contract between the pattern compiler and the
// matcher. Both halves include this header; the matcher includes nothing else
// of the compiler.
//
// A RegExpState (include/zorch.h) holds a 32-byte header, the group loop
// records (1000 x 32 bytes, at 32), the capture slots (1000 x 16 bytes, at
// 32032) and the program (instructionCount records of 24 bytes, at 48032),
// followed by the literal pool that OpString's p points into. The compiler
// writes only the header, program and pool; searches write only the two work
// areas. An operand an opcode does not define below holds no defined value
// and must not be read.
//
// Opcodes and operands (a, b, c signed 32-bit, p a pointer):
//   OpByte         a = byte value (0-255; an octal escape can give up to 511).
//                  c = the options in force, only when it is the required literal.
//                  As a class item b = 0, c = 0 (or kItemNegated for the items of
//                  the negated POSIX names blank and space).
//   OpString       b = length (>= 2), p = its bytes in the literal pool; c as OpByte.
//   OpBackref      a = capture number (>= 1), b = 0. Also the condition (N) of an
//                  OpCondGroup.
//   OpCharSet      a = 0 plain, kSetNegated negated; b = number of class items that
//                  follow (indexes +1 .. +b). A quantifier record may follow them.
//   OpClassEscape  a = one of the EscapeLetter values; as a class item c = 0.
//   OpAssert       a = one of the AssertKind values.
//   OpAltEnd       a = group number of the enclosing group (0 at top level);
//                  b = the options in force where the | stands (the options the
//                  next alternative starts with).
//   OpByteRange    class item: a = lowest, b = highest value (may exceed 255);
//                  c = kItemNegated for ranges of a negated POSIX name, else 0.
//   OpLazyQuant,   quantifier record right after the atom it repeats (after the
//   OpGreedyQuant  class items of an OpCharSet, after the OpGroupEnd of a group):
//                  a = minimum, b = maximum (kUnbounded = no limit).
//   OpLookbehind,  a = group number (negative), b = body length; c = the body's
//   OpNegLookbehind   length in characters.
//   OpLookahead,   a = group number (negative), b = body length.
//   OpNegLookahead
//   OpFlagGroup    a = group number, b = body length, c = options inside the group.
//   OpCondGroup    a = group number, b = body length. The body begins with its
//                  condition: an OpBackref or a whole lookaround group; then the
//                  yes-branch and, after at most one OpAltEnd of this group, the
//                  no-branch.
//   OpCaptureGroup a = group number, b = body length, c = capture number.
//   OpGroup        a = group number, b = body length.
//   OpOnceGroup    a = group number (negative), b = body length.
//   OpGroupEnd     a = group number of the group it closes; b = the options in
//                  force before that group opened; c = one of the RepeatMark values.
//   OpSetFlags     a = the new options.
//   OpAnyByte      no operands (\C).
//   OpCodePoint    a = code point.
//   OpProperty     a = CategoryMask (regexp/unicode/unicode_tables.h);
//                  b = 0, or kPropertyNegated.
//   OpCodeRange    a = lowest, b = highest code point; c = 0 or kPropertyNegated.
//   OpCodeRanges   a = 1; b = 0 or kPropertyNegated; c = number of pairs;
//                  p = the script's CodePointPair run.
//   OpGrapheme     no operands (\X).
//
// Groups: the opening instruction (a = group number g, b = body length n), the
// n body instructions, the OpGroupEnd at opening + n + 1 (a = g), and
// optionally one quantifier record after it. Group numbers are positive for the
// groups that are not sub-programs (OpFlagGroup, OpCondGroup, OpCaptureGroup,
// OpGroup) and negative for lookaround and once-groups; |g| is the group's
// sequence number, below 1000. The alternatives of a group are separated by
// OpAltEnd instructions whose a is that group's number.
//
// Negation conventions: an OpCharSet's a of kSetNegated inverts the whole
// class; a class item's c of kItemNegated inverts that item's verdict (for
// OpProperty and OpCodeRanges the item's own negated form is its b as listed
// above; an OpCodeRange's c is both, and inverts it once). The items of a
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
inline constexpr int32_t kNoRequiredLiteral = -1;
inline constexpr int32_t kRequiredLiteralDisabled = -2;  // a top-level | was seen

// literalPrefixKind values.
enum LiteralPrefixKind : int32_t {
    LiteralPrefixNone = 0,
    LiteralPrefixMandatory = 1,    // the pattern begins with a mandatory literal
    LiteralPrefixAlternation = 2,  // the pattern is literal | literal | ... | literal
};

// Fixed part of the object: header and the two work areas; the program follows.
inline constexpr int64_t kStateFixedBytes = 48032;
inline constexpr int64_t kInstructionBytes = 24;

// Bytes of a RegExpState for a pattern of `length` bytes: one instruction record
// per pattern byte plus one, after the fixed part.
inline constexpr int64_t StateSize(int64_t length) { return kStateFixedBytes + kInstructionBytes * (length + 1); }

inline constexpr bool IsQuantifierOp(uint32_t op) { return op == OpGreedyQuant || op == OpLazyQuant; }
inline constexpr bool IsLiteralOp(uint32_t op) { return op == OpByte || op == OpString; }
// OpLookbehind to OpOnceGroup: every instruction that opens a group.
inline constexpr bool IsGroupOpening(uint32_t op) { return op >= OpLookbehind && op <= OpOnceGroup; }
inline constexpr bool IsLookaround(uint32_t op) { return op >= OpLookbehind && op <= OpNegLookahead; }
inline constexpr bool IsLookbehind(uint32_t op) { return op == OpLookbehind || op == OpNegLookbehind; }
// Atoms that always match exactly one character (OpCharSet counts too, with
// its items).
inline constexpr bool IsSingleCharacterAtom(uint32_t op) {
    return op == OpByte || op == OpClassEscape || op == OpCodePoint || op == OpProperty || op == OpCodeRange ||
           op == OpCodeRanges || op == OpGrapheme;
}

// p of the k-th item (from 0) of a negated POSIX name, and back.
inline const void* NegatedPosixMark(int32_t k) { return reinterpret_cast<const void*>(uintptr_t(k) + 1); }
inline int32_t NegatedPosixPlace(const RegExpInstruction& item) {
    return int32_t(reinterpret_cast<uintptr_t>(item.p)) - 1;
}

// Walking a program.
// The index after the instruction at i: an OpCharSet is passed over with its items.
inline int32_t NextInstruction(const RegExpInstruction* program, int32_t i) {
    return program[i].opcode == OpCharSet ? i + 1 + program[i].b : i + 1;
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
