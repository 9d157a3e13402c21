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
#include "search/search.h"

namespace zorch::regexp {

// How the rest of the program at some index begins with a literal it needs
// at once: the literal's first byte, whether that compares ignoring case, and
// the depth and limit units the frames on the way to it take. The rest may
// first close the group it stands in, when that group is not repeated: its
// group end then goes straight on after the group, and on a failure leaves
// nothing changed that the group's opening does not set again.
struct LeadingLiteral {
    int32_t byte = -1;  // -1: none
    bool ignoreCase = false;
    int32_t depth = 0;  // depth units the try needs
    int32_t limit = 1;  // limit units the try needs
};

inline LeadingLiteral LiteralAtStartOf(const MatchContext& ctx, int32_t next) {
    LeadingLiteral literal;
    literal.ignoreCase = IgnoresCase(ctx);
    if (next >= ctx.end) return literal;
    const RegExpInstruction* at = &ctx.program[next];
    if ((at->opcode == OpGroupEnd || at->opcode == OpAltEnd) && at->a > 0) {
        const int32_t groupEnd = at->opcode == OpGroupEnd ? next : GroupEndIndex(ctx.program, ctx.groupStates[at->a].startPc);
        if (groupEnd + 1 >= ctx.end || IsQuantifierOp(ctx.program[groupEnd + 1].opcode)) return literal;
        literal.ignoreCase = (ctx.program[groupEnd].b & OptionIgnoreCase) != 0;
        literal.depth = 2;  // the group end's frame and its handler
        literal.limit = 2;
        next = groupEnd + 1;
        at = &ctx.program[next];
    }
    if (at->opcode != OpByte && at->opcode != OpString) return literal;
    if (next + 1 < ctx.end && IsQuantifierOp(ctx.program[next + 1].opcode)) {
        // A repeated literal needs its first character only when the repeat
        // does, and its handler needs a depth unit of its own.
        if (ctx.program[next + 1].a == 0 || at->opcode == OpString) return literal;
        literal.depth += 1;
    }
    if (at->opcode == OpString && literal.ignoreCase && ctx.format == kFormatUtf8 &&
        LiteralCharacterAt(static_cast<const uint8_t*>(at->p), at->b).length > 1)
        return literal;  // a character that folds may begin with another byte (k for U+212A)
    literal.byte = at->opcode == OpByte ? uint8_t(at->a) : static_cast<const uint8_t*>(at->p)[0];
    return literal;
}

// Would a try at this depth leave every budget as it found it, when it fails at once.
inline bool TryIsFree(const MatchContext& ctx, int32_t depth, const LeadingLiteral& literal) {
    return ctx.limitBudget >= literal.limit && depth >= literal.depth;
}

// Would the rest, beginning with `literal`, fail at once at p without
// touching a budget.
// May tries of the rest that cannot start be left out at the current depth.
inline bool MayLeaveOutTries(const MatchContext& ctx, const LeadingLiteral& literal) {
    return ctx.fastPaths && literal.byte >= 0 && TryIsFree(ctx, ctx.depthBudget, literal);
}

inline bool CannotStart(const MatchContext& ctx, const LeadingLiteral& literal, const uint8_t* p, int32_t remaining) {
    if (!MayLeaveOutTries(ctx, literal)) return false;
    return remaining == 0 || !ByteMatches(p[0], uint8_t(literal.byte), literal.ignoreCase);
}

// The literal the rest must begin with, for a repeat that may stop giving
// back when it cannot take that literal's first byte; none unless it is ASCII.
inline LeadingLiteral StopLiteralForRepeat(const MatchContext& ctx, int32_t next) {
    LeadingLiteral literal = LiteralAtStartOf(ctx, next);
    if (literal.byte >= 0x80 || !ctx.fastPaths) literal.byte = -1;
    return literal;
}

// Can no place a repeat gives back start the rest that begins with `stop`:
// every such place begins with a character the repeat took, and the repeat
// cannot begin with the literal's byte (in either case where the rest ignores
// case). `mayBeginWith(byte)` answers for the repeat's atom.
template <class MayBeginWith>
inline bool RepeatCannotBeginRest(const LeadingLiteral& stop, MayBeginWith&& mayBeginWith) {
    if (stop.byte < 0) return false;
    const uint8_t byte = uint8_t(stop.byte);
    return !mayBeginWith(byte) && !(stop.ignoreCase && IsAsciiLetter(byte) && mayBeginWith(uint8_t(byte ^ 0x20)));
}

// Giving back over single-byte characters from p towards `lowest`: the next
// place the rest that begins with `literal` can start, found by the backward
// byte search (the highest place in [lowest, p) whose byte is the literal's,
// in either case where it ignores case), or `lowest` when there is none, whose
// try then cannot start either. The places passed over are tries that would
// fail at once, left out where a try is free.
inline const uint8_t* PreviousLiteralPlace(const LeadingLiteral& literal, const uint8_t* lowest, const uint8_t* p) {
    const int32_t span = int32_t(p - lowest);
    if (span <= 0) return p;
    const uint8_t byte = uint8_t(literal.byte);
    int32_t at = search::FindByteBackward(lowest, span, byte);
    if (literal.ignoreCase && IsAsciiLetter(byte)) {
        const int32_t other = search::FindByteBackward(lowest, span, uint8_t(byte ^ 0x20));
        if (other > at) at = other;
    }
    return at < 0 ? lowest : lowest + at;
}

// The same forwards, for repeats that take more one at a time: the lowest
// place in [from, end) whose byte is the literal's (in either case where it
// ignores case), or `end` when there is none.
inline const uint8_t* NextLiteralPlace(const LeadingLiteral& literal, const uint8_t* from, const uint8_t* end) {
    const int32_t span = int32_t(end - from);
    if (span <= 0) return end;
    const uint8_t byte = uint8_t(literal.byte);
    int32_t at = search::FindByteForward(from, span, byte);
    if (literal.ignoreCase && IsAsciiLetter(byte)) {
        const int32_t other = search::FindByteForward(from, at < 0 ? span : at, uint8_t(byte ^ 0x20));
        if (other >= 0) at = other;
    }
    return at < 0 ? end : from + at;
}

}  // namespace zorch::regexp
