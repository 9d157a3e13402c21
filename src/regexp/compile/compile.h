// What the matcher may use of the compiled pattern object: the layout constants,
// the program's special operand values and the opcode families.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorch.h"

namespace zorch::regexp {

// Quantifier maximum that stands for "no limit".
inline constexpr int32_t kUnbounded = ZORCH_REGEXP_UNBOUNDED;
// OpAssert's a for the line-start anchor put before a pattern that begins with .* or .+.
inline constexpr int32_t kLineStartAnchor = 0x80;
inline constexpr int32_t kDefaultMatchLimit = ZORCH_REGEXP_DEFAULT_MATCH_LIMIT;
inline constexpr int32_t kFormatUtf8 = RegExpFormatUtf8;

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
// OpLookbehind to OpOnceGroup: every instruction that opens a group.
inline constexpr bool IsGroupOpening(uint32_t op) { return op >= OpLookbehind && op <= OpOnceGroup; }
inline constexpr bool IsLookaround(uint32_t op) { return op >= OpLookbehind && op <= OpNegLookahead; }

}  // namespace zorch::regexp
