// MatchHere: the entry checks with the two budgets and the two guards, and the
// dispatch on the opcode. Plain atoms, assertions and option changes are
// matched here; constructs with a body or a count go to their handlers.
#include <cstdint>

#include "atoms.h"
#include "match.h"
#include "stack_guard.h"

namespace zorch::regexp {

namespace {

// Zero-width assertions at p, with `remaining` bytes to the end of the searched part.
bool AssertionHolds(int32_t kind, const uint8_t* p, int32_t remaining, const MatchContext& ctx) {
    const bool atStart = p == ctx.subjectStart;
    const bool multiline = (ctx.flags & OptionMultiline) != 0;
    switch (kind) {
        case AssertSubjectStart: case AssertSearchStart: return atStart;
        case AssertSubjectEnd: return remaining == 0;
        case AssertSubjectEndOrNewline: return remaining == 0 || (remaining == 1 && p[0] == '\n');
        case AssertLineStart: return atStart || (multiline && remaining > 0 && p[-1] == '\n');
        case AssertLineEnd:
            if (multiline) return remaining == 0 || p[0] == '\n';
            return remaining == 0 || (remaining == 1 && p[0] == '\n');
        case AssertWordBoundary: case AssertNotWordBoundary: {
            const bool before = !atStart && IsWordByte(p[-1]);
            const bool at = remaining > 0 && IsWordByte(p[0]);
            return (before != at) == (kind == AssertWordBoundary);
        }
        // A leading .* that could match from here would have matched from the
        // start of the line, or of the search when it began within a line.
        case AssertLineStartAnchor: return atStart || p == ctx.searchStart || p[-1] == '\n';
        default: return false;
    }
}

// The comparisons of a string and of a back-reference, out of line: their
// case-folded paths need more registers than the recursive path keeps, and
// the spills would widen every level of MatchHere's frame.
[[gnu::noinline]] int32_t StringLengthAt(const RegExpInstruction& ins, const uint8_t* text, int32_t remaining,
                                         const MatchContext& ctx) {
    return LiteralLength(text, remaining, static_cast<const uint8_t*>(ins.p), ins.b, IgnoresCase(ctx),
                         FoldsCharacters(ctx));
}

[[gnu::noinline]] bool CaptureMatchesAt(const uint8_t* text, const CaptureSlot& slot, const MatchContext& ctx) {
    return CaptureMatches(text, slot.start, slot.length, IgnoresCase(ctx));
}

// A handler's result, with the units of the frame that dispatched to it given
// back, as MatchHere gives them back after its switch. MatchHere jumps here
// instead of calling the handler, so that its own frame, the larger one, is
// off the stack while the handler's recursion runs: a repeated group nests
// once per iteration, and every byte a level saves is stack that a deep
// search does not have to touch.
template <MatchResult (*Handler)(const uint8_t*, int32_t, MatchContext&)>
[[gnu::noinline]] MatchResult GiveBackAfter(const uint8_t* text, int32_t remaining, MatchContext& ctx) {
    const MatchResult result = Handler(text, remaining, ctx);
    ++ctx.depthBudget;
    ++ctx.limitBudget;
    return result;
}

[[gnu::noinline]] MatchResult GiveBackAfterGroupEnd(const uint8_t* text, int32_t remaining, MatchContext& ctx,
                                                    int32_t group) {
    const MatchResult result = GroupEndStep(text, remaining, ctx, group);
    ++ctx.depthBudget;
    ++ctx.limitBudget;
    return result;
}

}  // namespace

// The match limit of an aborted search: far below anything the frames still
// open could give back, and far enough above INT32_MIN that counting down from
// it never wraps.
constexpr int32_t kAbortedLimit = INT32_MIN / 2;

void AbortSearch(MatchContext& ctx) {
    ctx.aborted = true;
    ctx.limitBudget = kAbortedLimit;
}

MatchResult MatchHere(const uint8_t* text, int32_t remaining, MatchContext& ctx) {
    if (ctx.depthBudget < 0) {
        if (ctx.limitBudget > kAbortedLimit) --ctx.limitBudget;  // an overflow costs a unit for good
        return Overflow(ctx);
    }
    if (ctx.limitBudget - 1 < 0) {
        // Refused for lack of budget: the branch fails, and the search learns
        // that the limit was met, as after an overflow.
        if (ctx.limitBudget > kAbortedLimit) --ctx.limitBudget;
        ++ctx.overflows;
        return kFailed;
    }
    const int32_t pc = ctx.pc;
    if (pc == ctx.end) {
        if (pc == ctx.lookbehindMarker) return text == ctx.lookbehindAt ? kMatched : kFailed;
        return ctx.nonEmpty != 0 && pc == ctx.programEnd && ctx.captures[0].length == 0 ? kFailed : kMatched;
    }
    if (remaining < 0) return kFailed;
    const RegExpInstruction& ins = ctx.program[pc];
    if (opcode_info(ins.opcode) == nullptr) return kFailed;
    if (--ctx.stepBudget < 0 || StackPointer() < ctx.stackCheckAt) {
        if (ctx.stepBudget < 0 || !StackRoomLeft(ctx)) {
            AbortSearch(ctx);
            return kFailed;
        }
    }

    --ctx.depthBudget;
    --ctx.limitBudget;
    MatchResult result = kFailed;
    int32_t& matched = ctx.captures[0].length;
    // An atom that took `length` bytes: the rest of the program after it, and
    // the bytes off the match again when the rest fails.
    auto TakeAndGoOn = [&](int32_t length) {
        matched += length;
        ctx.pc = pc + 1;
        const int32_t rest = MatchHere(text + length, remaining - length, ctx);
        if (rest == kMatched) return kMatched;
        matched -= length;
        return kFailed;
    };
    switch (ins.opcode) {
        case OpByte:
        case OpAnyByte:
        case OpClassEscape:
        case OpCodePoint:
        case OpProperty:
        case OpCodeRange:
        case OpCodeRanges:
        case OpGrapheme: {
            if (pc + 1 < ctx.end && IsQuantifierOp(ctx.program[pc + 1].opcode)) {
                // Repeats of atoms that always consume fail at the end of the subject.
                if (remaining == 0 && ctx.program[pc + 1].a > 0) break;
                return GiveBackAfter<RepeatAtom>(text, remaining, ctx);
            }
            if (remaining == 0) break;
            const int32_t length = AtomLength(ins, text, remaining, ctx);
            if (length == kNoMatch) break;
            matched += length;
            ctx.pc = pc + 1;
            result = MatchHere(text + length, remaining - length, ctx);
            if (result == kDepthExhausted && ins.opcode == OpByte) {
                // A byte literal passes the overflow on and keeps its unit of
                // the limit; its byte comes off the match, as on a failure, so
                // that a construct which takes the kDepthExhausted for a failure goes on
                // with the right length.
                matched -= length;
                ++ctx.depthBudget;
                return kDepthExhausted;
            }
            if (result != kMatched) {
                matched -= length;
                result = kFailed;
            }
            break;
        }
        case OpString: {
            if (pc + 1 < ctx.end && IsQuantifierOp(ctx.program[pc + 1].opcode)) {
                // A quantifier after a string repeats its last character.
                return GiveBackAfter<RepeatAtom>(text, remaining, ctx);
            }
            const int32_t length = StringLengthAt(ins, text, remaining, ctx);
            if (length == kNoMatch) break;
            result = TakeAndGoOn(length);
            break;
        }
        case OpBackref: {
            if (pc + 1 < ctx.end && IsQuantifierOp(ctx.program[pc + 1].opcode))
                return GiveBackAfter<RepeatAtom>(text, remaining, ctx);
            const CaptureSlot& slot = ctx.captures[ins.a];
            const int32_t length = slot.length;
            if (length < 0 || length > remaining) break;
            // An empty capture matches anywhere, also at the end of the subject.
            if (length > 0 && !CaptureMatchesAt(text, slot, ctx)) break;
            result = TakeAndGoOn(length);
            break;
        }
        case OpCharSet: {
            const int32_t after = pc + ins.b + 1;
            if (after < ctx.end && IsQuantifierOp(ctx.program[after].opcode) && remaining == 0 &&
                ctx.program[after].a > 0)
                break;
            return GiveBackAfter<MatchClass>(text, remaining, ctx);
        }
        case OpAssert: {
            const bool quantified = pc + 1 < ctx.end && IsQuantifierOp(ctx.program[pc + 1].opcode);
            // An optional assertion is passed over; a repeated one is tested once.
            if (!(quantified && ctx.program[pc + 1].a == 0) && !AssertionHolds(ins.a, text, remaining, ctx)) break;
            ctx.pc = quantified ? pc + 2 : pc + 1;
            result = MatchHere(text, remaining, ctx);
            break;
        }
        case OpAltEnd:
            if (ins.a == 0) {
                result = ctx.nonEmpty != 0 && matched == 0 ? kFailed : kMatched;
            } else if (ins.a < 0) {
                // The end of an alternative of a sub-program's body; a
                // lookbehind's body must end where the lookbehind stands.
                const bool lookbehindBody = ctx.lookbehindMarker >= 0 && ins.a == ctx.program[ctx.lookbehindMarker].a;
                result = !lookbehindBody || text == ctx.lookbehindAt ? kMatched : kFailed;
            } else {
                ctx.pc = ctx.groupStates[ins.a].startPc + ctx.program[ctx.groupStates[ins.a].startPc].b + 1;
                return GiveBackAfterGroupEnd(text, remaining, ctx, ins.a);
            }
            break;
        case OpGroupEnd:
            if (ins.a > 0) return GiveBackAfterGroupEnd(text, remaining, ctx, ins.a);
            break;
        case OpSetFlags: {
            const uint32_t old = ctx.flags;
            ctx.flags = uint32_t(ins.a);
            ctx.pc = pc + 1;
            result = MatchHere(text, remaining, ctx);
            if (result != kMatched) ctx.flags = old;
            break;
        }
        case OpLookbehind: case OpNegLookbehind: case OpLookahead: case OpNegLookahead:
            return GiveBackAfter<MatchLookaround>(text, remaining, ctx);
        case OpFlagGroup: case OpCondGroup: case OpCaptureGroup: case OpGroup:
            return GiveBackAfter<OpenGroupWithAlternatives>(text, remaining, ctx);
        case OpOnceGroup:
            return GiveBackAfter<MatchOnceGroup>(text, remaining, ctx);
        default:  // quantifier records and byte ranges reached as instructions
            break;
    }
    ++ctx.depthBudget;
    ++ctx.limitBudget;
    return result;
}

}  // namespace zorch::regexp
