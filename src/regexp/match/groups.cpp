// Groups with alternatives (plain, capturing, with options, conditional): the
// opening, which tries the alternatives in order, and the group-end step at
// the end of an alternative, which counts the iteration, records the capture
// and either goes on after the group or tries another iteration. Unlike
// sub-programs these groups stay open for backtracking: an alternative runs on
// through the group end into the rest of the program.
#include "atoms.h"
#include "match.h"

namespace zorch::regexp {

namespace {

struct GroupShape {
    int32_t opening;
    int32_t groupEnd;  // index of the OpGroupEnd
    int32_t after;     // the rest of the program, past a quantifier record
    Quantifier quantifier;
};

GroupShape ShapeOf(const MatchContext& ctx, int32_t opening) {
    const int32_t groupEnd = GroupEndIndex(ctx.program, opening);
    const Quantifier q = QuantifierAt(ctx, groupEnd + 1);
    return {opening, groupEnd, groupEnd + 1 + (q.present ? 1 : 0), q};
}

// The index after the next separator of group `group` from `from` on, before
// `limit`, or -1.
int32_t NextAlternative(const MatchContext& ctx, int32_t from, int32_t limit, int32_t group) {
    for (int32_t i = from; i < limit; i = NextInstruction(ctx.program, i)) {
        const RegExpInstruction& ins = ctx.program[i];
        if (ins.opcode == OpAltEnd && ins.a == group) return i;
    }
    return -1;
}

// The first branch a conditional group runs, or -1 when the condition fails
// and there is no second branch. Sets the flags for a second branch.
int32_t ChooseBranch(const uint8_t* text, int32_t remaining, MatchContext& ctx, const GroupShape& shape) {
    const RegExpInstruction& condition = ctx.program[shape.opening + 1];
    const int32_t group = ctx.program[shape.opening].a;
    bool holds;
    int32_t branch;
    if (condition.opcode == OpBackref) {
        holds = condition.a < ctx.groupCount && ctx.captures[condition.a].length != -1;
        branch = shape.opening + 2;
    } else {
        // The lookaround runs as a program of its own that ends right after it.
        const int32_t savedEnd = ctx.end;
        const uint32_t savedFlags = ctx.flags;
        branch = AfterGroup(ctx.program, shape.opening + 1);
        ctx.end = branch;
        ctx.pc = shape.opening + 1;
        holds = MatchHere(text, remaining, ctx) == kMatched;
        ctx.end = savedEnd;
        ctx.flags = savedFlags;
    }
    if (holds) return branch;
    const int32_t separator = NextAlternative(ctx, branch, shape.groupEnd, group);
    if (separator < 0) return -1;
    ctx.flags = uint32_t(ctx.program[separator].b);
    return separator + 1;
}

// Tries the alternatives of the group opened at shape.opening from
// `alternative` on, in order, at `text` (a conditional group only its chosen
// branch). A kDepthExhausted from an alternative is returned when
// `passOverflow`, else it counts as a failure. Inlined into both callers: a
// repeated group nests the group-end step and this loop once per iteration,
// and one frame for the two takes less stack than two.
[[gnu::always_inline]] inline MatchResult RunAlternatives(const uint8_t* text, int32_t remaining, MatchContext& ctx,
                                                          const GroupShape& shape, int32_t alternative,
                                                          bool passOverflow) {
    const RegExpInstruction& opening = ctx.program[shape.opening];
    const int32_t group = opening.a;
    GroupLoopState& loop = ctx.groupStates[group];
    int32_t& matched = ctx.captures[0].length;
    --ctx.depthBudget;
    MatchResult result = kFailed;
    for (;;) {
        loop.active = 1;
        loop.pendingUndo = 0;
        ctx.pc = alternative;
        result = MatchHere(text, remaining, ctx);
        if (result == kMatched || (result == kDepthExhausted && passOverflow)) break;
        result = kFailed;
        loop.active = 0;
        const int32_t separator = opening.opcode == OpCondGroup
                                      ? -1  // only the chosen branch is tried
                                      : NextAlternative(ctx, alternative, shape.groupEnd, group);
        if (loop.pendingUndo != 0) {
            ++loop.minLeft;
            ++loop.maxLeft;
            --loop.pendingUndo;
        }
        matched = int32_t(text - ctx.captures[0].start);
        loop.remainingAtIteration = remaining;
        if (separator < 0 || ctx.aborted) break;
        ctx.flags = uint32_t(ctx.program[separator].b);
        alternative = separator + 1;
    }
    ++ctx.depthBudget;
    return result;
}

// A conditional group: the condition, then its chosen branch; the captures a
// lookaround condition set are put back when the branch fails. Out of line,
// with the room it takes for those captures.
[[gnu::noinline]] MatchResult TryConditionalBranch(const uint8_t* text, int32_t remaining, MatchContext& ctx,
                                                   const GroupShape& shape, bool passOverflow) {
    CaptureRange conditionCaptures{0, 0};
    CaptureSlot* savedCondition = nullptr;
    if (ctx.program[shape.opening + 1].opcode != OpBackref) {
        const int32_t condition = shape.opening + 1;
        conditionCaptures = CapturesInside(ctx.program, condition, AfterGroup(ctx.program, condition));
        savedCondition = ZORCH_CAPTURE_ROOM(conditionCaptures);
        SaveCaptures(ctx, conditionCaptures, savedCondition);
    }
    int32_t alternative = ChooseBranch(text, remaining, ctx, shape);
    // No branch to run: the group matches the empty string.
    if (alternative < 0) alternative = shape.groupEnd;
    const MatchResult result = RunAlternatives(text, remaining, ctx, shape, alternative, passOverflow);
    if (result != kMatched && savedCondition != nullptr) RestoreCaptures(ctx, conditionCaptures, savedCondition);
    return result;
}

// Tries the alternatives of the group opened at shape.opening at `text`, as
// the opening does and as another iteration does.
[[gnu::always_inline]] inline MatchResult TryAlternatives(const uint8_t* text, int32_t remaining, MatchContext& ctx,
                                                          const GroupShape& shape, bool passOverflow) {
    if (ctx.program[shape.opening].opcode == OpCondGroup)
        return TryConditionalBranch(text, remaining, ctx, shape, passOverflow);
    return RunAlternatives(text, remaining, ctx, shape, shape.opening + 1, passOverflow);
}

}  // namespace

MatchResult OpenGroupWithAlternatives(const uint8_t* text, int32_t remaining, MatchContext& ctx) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    const GroupShape shape = ShapeOf(ctx, ctx.pc);
    const RegExpInstruction& opening = ctx.program[shape.opening];
    const RegExpInstruction& groupEnd = ctx.program[shape.groupEnd];
    const int32_t min = shape.quantifier.min;
    const int32_t max = shape.quantifier.max;
    const bool lazy = shape.quantifier.lazy;
    const uint32_t entryFlags = ctx.flags;
    if (min == 0 && max == 0) {
        ctx.pc = shape.after;
        return MatchHere(text, remaining, ctx);
    }
    const uint32_t groupFlags = opening.opcode == OpFlagGroup ? uint32_t(opening.c) : entryFlags;
    GroupLoopState& loop = ctx.groupStates[opening.a];
    // An enclosing iteration may still need the record this opening overwrites.
    const GroupLoopState outer = loop;
    loop.minLeft = min;
    loop.maxLeft = max;
    loop.startPc = shape.opening;
    loop.remainingAtIteration = remaining;
    loop.iterationLength = 0;
    const bool capturing = opening.opcode == OpCaptureGroup;
    const int32_t slot = capturing ? opening.c : 0;
    const CaptureSlot savedSlot = ctx.captures[slot];
    if (capturing) {
        loop.slot = slot;
        ctx.captures[slot] = {text, 0};
    }
    MatchResult result = kFailed;
    if (lazy && min < 1) {
        if (capturing) ctx.captures[slot] = savedSlot;
        ctx.flags = uint32_t(groupEnd.b);
        ctx.pc = shape.after;
        if (MatchHere(text, remaining, ctx) == kMatched) return kMatched;
        if (capturing) ctx.captures[slot] = {text, 0};
    }
    if (!ctx.aborted) {
        ctx.flags = groupFlags;
        if (max > 0) result = TryAlternatives(text, remaining, ctx, shape, true);
        if (result == kMatched) return kMatched;
        if (capturing) ctx.captures[slot] = savedSlot;
        if (result != kDepthExhausted && !lazy && min < 1) {
            if (groupEnd.c == RepeatMarkQuantifiedGroup) loop.maxLeft = 1;
            ctx.flags = uint32_t(groupEnd.b);
            ctx.pc = shape.after;
            result = MatchHere(text, remaining, ctx);
            if (result == kMatched) return kMatched;
        }
    }
    if (capturing) ctx.captures[slot] = savedSlot;
    loop = outer;
    ctx.flags = entryFlags;
    return result == kDepthExhausted ? kDepthExhausted : kFailed;
}

MatchResult GroupEndStep(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t group) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    GroupLoopState& loop = ctx.groupStates[group];
    const GroupShape shape = ShapeOf(ctx, loop.startPc);
    const RegExpInstruction& opening = ctx.program[shape.opening];
    const RegExpInstruction& groupEnd = ctx.program[shape.groupEnd];
    const bool lazy = shape.quantifier.lazy;
    const uint32_t entryFlags = ctx.flags;

    const int32_t length = loop.remainingAtIteration - remaining;
    loop.remainingAtIteration = remaining;
    if (loop.active != 0) {
        --loop.minLeft;
        --loop.maxLeft;
        loop.active = 0;
        loop.iterationLength = length;
    } else {
        loop.iterationLength += length;
    }
    const int32_t iterationLength = loop.iterationLength;
    const bool capturing = opening.opcode == OpCaptureGroup;
    const int32_t slot = capturing ? opening.c : 0;
    const CaptureSlot savedSlot = ctx.captures[slot];
    if (capturing) ctx.captures[slot] = {text - iterationLength, iterationLength};

    auto goOnAfter = [&]() {
        ctx.flags = uint32_t(groupEnd.b);
        ctx.pc = shape.after;
        return MatchHere(text, remaining, ctx) == kMatched;
    };
    bool matchedRest = false;
    if (loop.maxLeft < 1 || iterationLength == 0) {
        // No further iteration: neither one allowed, nor one that could differ.
        matchedRest = goOnAfter();
    } else {
        if (lazy && loop.minLeft < 1) matchedRest = goOnAfter();
        // Without a depth unit for another iteration the group end fails.
        if (!matchedRest && !ctx.aborted && ctx.depthBudget >= 0) {
            ctx.flags = opening.opcode == OpFlagGroup ? uint32_t(opening.c) : uint32_t(groupEnd.b);
            matchedRest = TryAlternatives(text, remaining, ctx, shape, false) == kMatched;
            if (!matchedRest && !ctx.aborted && !lazy && loop.minLeft < 1) matchedRest = goOnAfter();
        }
    }
    if (matchedRest) return kMatched;
    loop.iterationLength = iterationLength;
    loop.pendingUndo = 1;
    ctx.flags = entryFlags;
    if (capturing) ctx.captures[slot] = savedSlot;
    return kFailed;
}

}  // namespace zorch::regexp
