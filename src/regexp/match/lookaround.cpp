// Constructs whose body runs as a sub-program that keeps its first match:
// lookahead, lookbehind and once-groups. Their bodies are never revisited, so
// the capture slots set inside a body are put back when the construct, or the
// rest of the program after it, fails.
#include "atoms.h"
#include "match.h"

namespace zorch::regexp {

// Takes the slots between the first and the last capturing opening found in [from, to), so slots
// must be numbered upwards in program order. Openings with slots 2, 3 and 4 give {2, 3}: start at
// 2, three slots. Without an opening the range is empty.
CaptureRange CapturesInside(const RegExpInstruction* program, int32_t from, int32_t to) {
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = from; i < to; i = NextInstruction(program, i)) {
        if (program[i].opcode != OpCaptureGroup) continue;
        if (first < 0) first = program[i].c;
        last = program[i].c;
    }
    return first < 0 ? CaptureRange{0, 0} : CaptureRange{first, last - first + 1};
}

// Runs one alternative after another until one matches. Since `ctx.end` is the body's marker,
// MatchHere returns there instead of running on into the rest of the program, which is why a
// finished body cannot be backtracked into. On success captures[0].length stays grown by the bytes
// taken; callers measure or reset it. A depth overflow counts as a plain failure here.
bool RunSubprogram(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t opening) {
    const RegExpInstruction& ins = ctx.program[opening];
    const int32_t marker = GroupEndIndex(ctx.program, opening);
    const int32_t savedEnd = ctx.end;
    const uint32_t savedFlags = ctx.flags;
    ctx.end = marker;
    --ctx.depthBudget;
    bool matched = false;
    int32_t alternative = opening + 1;
    for (;;) {
        ctx.pc = alternative;
        if (MatchHere(text, remaining, ctx) == kMatched) {
            matched = true;
            break;
        }
        if (ctx.aborted) break;
        int32_t separator = -1;
        for (int32_t i = alternative; i < marker; i = NextInstruction(ctx.program, i)) {
            // Groups nested in the body have separators too, so the group number must agree.
            if (ctx.program[i].opcode == OpAltEnd && ctx.program[i].a == ins.a) {
                separator = i;
                break;
            }
        }
        if (separator < 0) break;
        // The separator holds the options its following alternative starts with, replacing
        // whatever the failed one left.
        ctx.flags = uint32_t(ctx.program[separator].b);
        alternative = separator + 1;
    }
    ++ctx.depthBudget;
    ctx.end = savedEnd;
    // Options set inside the body end with it.
    ctx.flags = savedFlags;
    return matched;
}

namespace {

// Where a lookbehind body of `characters` characters starts before `text`,
// or null when fewer characters lie before it.
const uint8_t* LookbehindStart(const MatchContext& ctx, const uint8_t* text, int32_t characters) {
    const uint8_t* start = text;
    for (int32_t k = 0; k < characters; ++k) {
        if (start == ctx.subjectStart) return nullptr;
        start -= CharacterLengthBefore(ctx.subjectStart, start);
    }
    return start;
}

// A lookbehind's body, run from `start`, matches only where it ends at
// `text`, so that it never takes in what follows the lookbehind.
bool RunLookbehindBody(const uint8_t* start, const uint8_t* text, int32_t remaining, MatchContext& ctx,
                       int32_t opening) {
    const int32_t outerMarker = ctx.lookbehindMarker;
    const uint8_t* outerAt = ctx.lookbehindAt;
    ctx.lookbehindMarker = GroupEndIndex(ctx.program, opening);
    ctx.lookbehindAt = text;
    const bool matched = RunSubprogram(start, remaining + int32_t(text - start), ctx, opening);
    ctx.lookbehindMarker = outerMarker;
    ctx.lookbehindAt = outerAt;
    return matched;
}

}  // namespace

MatchResult MatchLookaround(const uint8_t* text, int32_t remaining, MatchContext& ctx) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    const int32_t opening = ctx.pc;
    const RegExpInstruction& ins = ctx.program[opening];
    const int32_t marker = GroupEndIndex(ctx.program, opening);
    const bool positive = ins.opcode == OpLookahead || ins.opcode == OpLookbehind;
    const CaptureRange range = CapturesInside(ctx.program, opening + 1, marker);
    CaptureSlot* saved = ZORCH_CAPTURE_ROOM(range);
    SaveCaptures(ctx, range, saved);

    int32_t& matched = ctx.captures[0].length;
    const int32_t matchedBefore = matched;
    bool bodyMatched = false;
    if (!IsLookbehind(ins.opcode)) {
        bodyMatched = RunSubprogram(text, remaining, ctx, opening);
    } else if (text - ctx.subjectStart >= ins.c) {
        const uint8_t* start = LookbehindStart(ctx, text, ins.c);
        if (start != nullptr) bodyMatched = RunLookbehindBody(start, text, remaining, ctx, opening);
    }
    matched = matchedBefore;  // a lookaround takes no room in the match
    MatchResult result = kFailed;
    if (bodyMatched == positive && !ctx.aborted) {
        ctx.pc = marker + 1;
        result = MatchHere(text, remaining, ctx);
    }
    if (result != kMatched) RestoreCaptures(ctx, range, saved);
    return result;
}

namespace {

// Stays the same through all iterations of a repeat; the counts still to go travel separately as
// `min` and `max`.
struct OnceShape {
    int32_t opening;
    int32_t marker;  // the body's end marker
    Quantifier quantifier;
};

// Greedy once-group repeat: one body match per nested step, as many as allowed.
MatchResult GreedyOnce(const uint8_t* text, int32_t remaining, MatchContext& ctx, const OnceShape& shape, int32_t min,
                   int32_t max) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    const CaptureRange range = CapturesInside(ctx.program, shape.opening + 1, shape.marker);
    CaptureSlot* saved = ZORCH_CAPTURE_ROOM(range);
    SaveCaptures(ctx, range, saved);
    int32_t& matched = ctx.captures[0].length;
    const int32_t matchedBefore = matched;
    if (max >= 1) {
        const bool bodyMatched = RunSubprogram(text, remaining, ctx, shape.opening);
        const int32_t taken = matched - matchedBefore;
        if (bodyMatched && taken > 0) {
            const MatchResult result = GreedyOnce(text + taken, remaining - taken, ctx, shape, min - 1, max - 1);
            if (result == kMatched) return kMatched;
            matched = matchedBefore;
            if (min >= 1 || ctx.aborted) {
                RestoreCaptures(ctx, range, saved);
                return result;
            }
            RestoreCaptures(ctx, range, saved);
        } else if (!bodyMatched && min >= 1) {
            return kFailed;
        }
    }
    const int32_t after = shape.marker + 1 + (shape.quantifier.present ? 1 : 0);
    ctx.pc = after;
    const MatchResult result = MatchHere(text, remaining, ctx);
    if (result != kMatched) {
        matched = matchedBefore;
        RestoreCaptures(ctx, range, saved);
    }
    return result;
}

MatchResult LazyOnce(const uint8_t* text, int32_t remaining, MatchContext& ctx, const OnceShape& shape, int32_t min,
                 int32_t max) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    const CaptureRange range = CapturesInside(ctx.program, shape.opening + 1, shape.marker);
    CaptureSlot* saved = ZORCH_CAPTURE_ROOM(range);
    SaveCaptures(ctx, range, saved);
    int32_t& matched = ctx.captures[0].length;
    const int32_t matchedBefore = matched;
    const int32_t after = shape.marker + 2;
    --ctx.depthBudget;
    const uint8_t* p = text;
    int32_t left = remaining;
    MatchResult result = kFailed;
    for (;;) {
        if (min < 1) {
            const uint32_t flags = ctx.flags;
            ctx.pc = after;
            if (MatchHere(p, left, ctx) == kMatched) {
                result = kMatched;
                break;
            }
            ctx.flags = flags;
        }
        if (max < 1 || ctx.aborted) break;
        const int32_t before = matched;
        if (!RunSubprogram(p, left, ctx, shape.opening)) break;
        --min;
        --max;
        const int32_t taken = matched - before;
        if (taken == 0) {
            ctx.pc = after;
            result = MatchHere(p, left, ctx);
            break;
        }
        p += taken;
        left -= taken;
    }
    ++ctx.depthBudget;
    if (result != kMatched) {
        matched = matchedBefore;
        RestoreCaptures(ctx, range, saved);
    }
    return result;
}

}  // namespace

MatchResult MatchOnceGroup(const uint8_t* text, int32_t remaining, MatchContext& ctx) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    const int32_t opening = ctx.pc;
    const int32_t marker = GroupEndIndex(ctx.program, opening);
    const OnceShape shape{opening, marker, QuantifierAt(ctx, marker + 1)};
    if (shape.quantifier.present && shape.quantifier.lazy)
        return LazyOnce(text, remaining, ctx, shape, shape.quantifier.min, shape.quantifier.max);
    return GreedyOnce(text, remaining, ctx, shape, shape.quantifier.min, shape.quantifier.max);
}

}  // namespace zorch::regexp
