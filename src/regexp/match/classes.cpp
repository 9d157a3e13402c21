// Bracket classes: the test of one character against the items, and the
// greedy and lazy class repeats.
#include "atoms.h"
#include "continuation.h"
#include "match.h"

namespace zorch::regexp {

namespace {

// A range of byte values or code points; with ignore-case a character also
// belongs when its folded form lies between the folded bounds.
bool RangeBelongs(const RegExpInstruction& item, const Character& ch, bool ignoreCase) {
    if (item.a < 0x100 && item.b < 0x100 && ch.length == 1) {
        const uint8_t byte = uint8_t(ch.value);
        if (byte >= item.a && byte <= item.b) return true;
        if (ignoreCase && IsAsciiLetter(byte)) {
            const uint8_t other = byte ^ 0x20;
            return other >= item.a && other <= item.b;
        }
        return false;
    }
    if (!ch.valid) return false;
    if (ch.value >= item.a && ch.value <= item.b) return true;
    if (!ignoreCase) return false;
    const int32_t folded = FoldCase(ch.value);
    return folded >= FoldCase(item.a) && folded <= FoldCase(item.b);
}

// One item's own verdict, before its c inverts it.
bool ItemBelongs(const RegExpInstruction& item, const uint8_t* p, const Character& ch, const MatchContext& ctx) {
    switch (item.opcode) {
        case OpByte: return ByteMatches(p[0], uint8_t(item.a), IgnoresCase(ctx));
        case OpClassEscape: return EscapeBelongs(item.a, p[0], ctx.flags);
        case OpByteRange: return RangeBelongs(item, ch, IgnoresCase(ctx));
        case OpCodePoint: return CodePointMatches(ch.value, item.a, IgnoresCase(ctx));
        case OpProperty: case OpCodeRanges: return UnicodeItemBelongs(item, ch.value);
        case OpCodeRange: return ch.value >= item.a && ch.value <= item.b;  // its c inverts it, once
        default: return false;
    }
}

}  // namespace

int32_t ClassCharacterLength(const MatchContext& ctx, int32_t set, const uint8_t* p, int32_t remaining) {
    const RegExpInstruction* items = ctx.program + set + 1;
    const int32_t count = ctx.program[set].b;
    const Character ch = CharacterAt(p, remaining);
    bool accepted = false;
    for (int32_t k = 0; k < count && !accepted; ++k) {
        const RegExpInstruction& item = items[k];
        if (item.c == kItemNegated && (item.opcode == OpByte || item.opcode == OpByteRange) &&
            NegatedPosixPlace(item) == 0) {
            // A negated POSIX name: outside every one of its items.
            bool inside = ItemBelongs(item, p, ch, ctx);
            while (k + 1 < count && items[k + 1].c == kItemNegated && NegatedPosixPlace(items[k + 1]) > 0) {
                ++k;
                inside = inside || ItemBelongs(items[k], p, ch, ctx);
            }
            accepted = !inside;
            continue;
        }
        accepted = ItemBelongs(item, p, ch, ctx) != (item.c == kItemNegated);
    }
    if (ctx.program[set].a == kSetNegated) accepted = !accepted;
    return accepted ? ch.length : 0;
}

namespace {

// The greedy class repeat nests one step per character, each holding a depth
// unit while the step after it runs. It is carried out as a loop with the same
// outcome: the steps forward as far as the class and the bounds allow, then
// back, one character at a time, trying the rest of the program where a step
// was optional.
int32_t GreedyClassRepeat(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t set, int32_t min,
                          int32_t max, int32_t after) {
    const int32_t depth = ctx.depthBudget;
    int32_t& matched = ctx.captures[0].length;
    const uint8_t* p = text;
    int32_t left = remaining;
    int32_t level = 0;  // characters taken; step `level` is the one running
    int32_t result = kFailed;
    bool goOn = false;
    for (;;) {
        if (depth - level < 0) {
            result = kDepthExhausted;  // the step could not be entered: it passes 2 up through all
            break;
        }
        const int32_t need = min - level;
        const int32_t allow = max - level;
        if (need > 0 && left == 0) break;
        if (allow > 0 && left > 0) {
            const int32_t length = ClassCharacterLength(ctx, set, p, left);
            if (length > 0) {
                p += length;
                left -= length;
                ++level;
                continue;
            }
            if (need > 0) break;
        }
        goOn = true;
        break;
    }
    if (result == kDepthExhausted) return kDepthExhausted;
    // `level` characters are taken; the step at `level` either failed or goes on.
    matched += int32_t(p - text);
    for (;;) {
        if (goOn) {
            ctx.depthBudget = depth - level;  // the steps still open hold their units
            if (!ContinuationCannotStart(ctx, after, p, left)) {
                ctx.pc = after;
                result = MatchHere(p, left, ctx);
            }
            ctx.depthBudget = depth;
            if (result != kFailed) break;
            if (ctx.aborted) break;
        }
        if (level == 0) {
            result = kFailed;
            break;
        }
        // Back to the step before: its character comes off, and it goes on
        // only if it was optional.
        const int32_t length = CharacterLengthBefore(text, p);
        p -= length;
        left += length;
        matched -= length;
        --level;
        goOn = min - level - 1 < 0;
        if (!goOn) {
            result = kFailed;
            break;
        }
    }
    if (result != kMatched) matched -= int32_t(p - text);
    return result;
}

int32_t LazyClassRepeat(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t set, int32_t min,
                        int32_t max, int32_t after) {
    if (ctx.depthBudget < 0) return kDepthExhausted;
    --ctx.depthBudget;
    int32_t& matched = ctx.captures[0].length;
    const uint8_t* p = text;
    int32_t left = remaining;
    int32_t result = kFailed;
    for (;;) {
        if (left == 0) {
            if (min < 1) {
                ctx.pc = after;
                result = MatchHere(p, left, ctx);
            }
            break;
        }
        if (min < 1 && !ContinuationCannotStart(ctx, after, p, left)) {
            ctx.pc = after;
            if (MatchHere(p, left, ctx) == kMatched) {
                result = kMatched;
                break;
            }
            if (ctx.aborted) break;
        }
        if (max < 1) break;
        const int32_t length = ClassCharacterLength(ctx, set, p, left);
        if (length == 0) break;
        matched += length;
        p += length;
        left -= length;
        --min;
        --max;
    }
    ++ctx.depthBudget;
    if (result != kMatched) {
        matched -= int32_t(p - text);
        result = result == kDepthExhausted ? kDepthExhausted : kFailed;
    }
    return result;
}

}  // namespace

int32_t MatchClass(const uint8_t* text, int32_t remaining, MatchContext& ctx) {
    if (ctx.depthBudget < 0) return kDepthExhausted;
    const int32_t set = ctx.pc;
    const int32_t recordIndex = set + ctx.program[set].b + 1;
    const Quantifier q = QuantifierAt(ctx, recordIndex);
    if (q.present && q.lazy) return LazyClassRepeat(text, remaining, ctx, set, q.min, q.max, recordIndex + 1);
    return GreedyClassRepeat(text, remaining, ctx, set, q.min, q.max, q.present ? recordIndex + 1 : recordIndex);
}

}  // namespace zorch::regexp
