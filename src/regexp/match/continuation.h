// A shortcut for the handlers that try the rest of the program at many
// positions: when the rest begins with a literal that the text there does not
// start with, that try would fail at once, so it is not made. The try is left
// out only when it could not have touched a budget either (it would have had
// the depth and limit units it needs), so every result stays as it was.
#pragma once

#include "atoms.h"
#include "match.h"

namespace zorch::regexp {

inline bool ContinuationCannotStart(const MatchContext& ctx, int32_t next, const uint8_t* p, int32_t remaining) {
    if (next >= ctx.end || ctx.depthBudget < 0 || ctx.limitBudget < 1) return false;
    const RegExpInstruction& ins = ctx.program[next];
    if (ins.opcode != OpByte && ins.opcode != OpString) return false;
    if (next + 1 < ctx.end && IsQuantifierOp(ctx.program[next + 1].opcode)) {
        // A repeated literal needs its first character only when the repeat
        // does, and its handler needs a depth unit of its own.
        if (ctx.program[next + 1].a == 0 || ins.opcode == OpString || ctx.depthBudget < 1) return false;
    }
    if (remaining == 0) return true;
    const uint8_t first = ins.opcode == OpByte ? uint8_t(ins.a) : static_cast<const uint8_t*>(ins.p)[0];
    return !ByteMatches(p[0], first, IgnoresCase(ctx));
}

}  // namespace zorch::regexp
