// Shortcuts for the handlers that try the rest of the program at many
// positions. When the rest begins with a literal that the text there does not
// start with, that try would fail at once, so it is not made; and when a
// repeat cannot take that literal's byte, no position it gives back can start
// the rest either, so giving back stops. A try is left out only when it could
// not have touched a budget (it would have had the depth and limit units it
// needs), so every result and budget stays as it was.
#pragma once

#include "atoms.h"
#include "match.h"

namespace zorch::regexp {

// The first byte of the literal that the rest of the program at `next` begins
// with and needs at once, or -1. *handlerDepth: a repeated literal goes through
// its repeat handler, which needs a depth unit of its own.
inline int32_t LiteralFirstByte(const MatchContext& ctx, int32_t next, bool* handlerDepth) {
    *handlerDepth = false;
    if (next >= ctx.end) return -1;
    const RegExpInstruction& ins = ctx.program[next];
    if (ins.opcode != OpByte && ins.opcode != OpString) return -1;
    if (next + 1 < ctx.end && IsQuantifierOp(ctx.program[next + 1].opcode)) {
        // A repeated literal needs its first character only when the repeat does.
        if (ctx.program[next + 1].a == 0 || ins.opcode == OpString) return -1;
        *handlerDepth = true;
    }
    return ins.opcode == OpByte ? uint8_t(ins.a) : static_cast<const uint8_t*>(ins.p)[0];
}

// Would a try at this depth leave every budget as it found it, when it fails at once.
inline bool TryIsFree(const MatchContext& ctx, int32_t depth, bool handlerDepth) {
    return ctx.limitBudget >= 1 && depth >= (handlerDepth ? 1 : 0);
}

inline bool ContinuationCannotStart(const MatchContext& ctx, int32_t next, const uint8_t* p, int32_t remaining) {
    bool handlerDepth;
    const int32_t first = LiteralFirstByte(ctx, next, &handlerDepth);
    if (first < 0 || !TryIsFree(ctx, ctx.depthBudget, handlerDepth)) return false;
    return remaining == 0 || !ByteMatches(p[0], uint8_t(first), IgnoresCase(ctx));
}

// The ASCII byte the rest must begin with, for a repeat that may stop giving
// back when it cannot take that byte (in either case, with ignore-case); -1
// when there is none.
inline int32_t StopByteForRepeat(const MatchContext& ctx, int32_t next, bool* handlerDepth) {
    const int32_t first = LiteralFirstByte(ctx, next, handlerDepth);
    return first >= 0x80 ? -1 : first;
}

}  // namespace zorch::regexp
