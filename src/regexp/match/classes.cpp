// Bracket classes: the test of one character against the items, and the
// greedy and lazy class repeats.
#include "atoms.h"
#include "continuation.h"
#include "match.h"

namespace zorch::regexp {

namespace {

// A range of byte values or code points; with ignore-case a character also
// belongs when a character of the same folding lies in the range. (Folding
// is not monotonic: the folded bounds of [À-Þ] would take in ÷, which folds
// to itself.)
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
    int32_t members[kLargestFolding];
    const int32_t count = CodePointsOfFolding(ch.value, members);
    for (int32_t k = 0; k < count; ++k)
        if (members[k] >= item.a && members[k] <= item.b) return true;
    return false;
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

// One item's own verdicts on the ASCII bytes.
ByteSet ItemMask(const RegExpInstruction& item, const MatchContext& ctx) {
    ByteSet mask;
    const bool ignoreCase = IgnoresCase(ctx);
    auto addFolded = [&](uint32_t b) {
        mask.Add(b);
        if (ignoreCase && IsAsciiLetter(uint8_t(b))) mask.Add(b ^ 0x20);
    };
    switch (item.opcode) {
        case OpByte:
            if (uint8_t(item.a) < 0x80) addFolded(uint8_t(item.a));
            return mask;
        case OpByteRange:
            if (item.a < 0x100 && item.b < 0x100) {
                // A bound from \x{...} may be negative (eight digits give any 32-bit value).
                const int32_t low = item.a < 0 ? 0 : item.a;
                const int32_t high = item.b < 0x7F ? item.b : 0x7F;
                if (low > high) return mask;
                mask.AddRange(uint32_t(low), uint32_t(high));
                if (!ignoreCase) return mask;
                // The other case of the letters in the range.
                auto addOtherCase = [&](int32_t first, int32_t last, int32_t shift) {
                    const int32_t from = low > first ? low : first;
                    const int32_t to = high < last ? high : last;
                    if (from <= to) mask.AddRange(uint32_t(from + shift), uint32_t(to + shift));
                };
                addOtherCase('A', 'Z', 0x20);
                addOtherCase('a', 'z', -0x20);
                return mask;
            }
            break;
        case OpClassEscape: {
            mask = EscapeBytes(item.a, ctx.flags);
            mask.bits[2] = mask.bits[3] = 0;
            return mask;
        }
        default: break;
    }
    // Everything else: each byte as the matcher would test it.
    for (uint8_t b = 0; b < 0x80; ++b) {
        const Character ch{1, b, true};
        if (ItemBelongs(item, &b, ch, ctx)) mask.Add(b);
    }
    return mask;
}

}  // namespace

// The class's verdicts on the ASCII bytes, item by item as ClassCharacterLength
// takes them.
ByteSet ClassAsciiSet(const MatchContext& ctx, int32_t set) {
    const RegExpInstruction* items = ctx.program + set + 1;
    const int32_t count = ctx.program[set].b;
    ByteSet accepted;
    for (int32_t k = 0; k < count; ++k) {
        const RegExpInstruction& item = items[k];
        if (item.c == kItemNegated && (item.opcode == OpByte || item.opcode == OpByteRange) &&
            NegatedPosixPlace(item) == 0) {
            ByteSet inside = ItemMask(item, ctx);
            while (k + 1 < count && items[k + 1].c == kItemNegated && NegatedPosixPlace(items[k + 1]) > 0)
                inside.Merge(ItemMask(items[++k], ctx));
            inside.InvertAscii();
            accepted.Merge(inside);
            continue;
        }
        ByteSet mask = ItemMask(item, ctx);
        if (item.c == kItemNegated) mask.InvertAscii();
        accepted.Merge(mask);
    }
    if (ctx.program[set].a == kSetNegated) accepted.InvertAscii();
    return accepted;
}


// The ASCII verdicts of the class at `set`, or null while the class has not
// been asked often enough in this search to be worth them.
MatchContext::ClassBits* AsciiVerdicts(MatchContext& ctx, int32_t set) {
    constexpr int32_t kUsesBeforeMask = 4;
    if (!ctx.fastPaths) return nullptr;
    const uint32_t key = ctx.flags & (OptionIgnoreCase | OptionDotAll);
    MatchContext::ClassBits* entry = nullptr;
    for (MatchContext::ClassBits& candidate : ctx.classBits) {
        if (candidate.set == set && candidate.flags == key) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        entry = &ctx.classBits[ctx.nextClassBits];
        ctx.nextClassBits = (ctx.nextClassBits + 1) % 4;
        *entry = {set, key, 0, {0, 0}, false, {}};
    }
    if (entry->uses < kUsesBeforeMask) {
        if (++entry->uses < kUsesBeforeMask) return nullptr;
        const ByteSet mask = ClassAsciiSet(ctx, set);
        entry->bits[0] = mask.bits[0];
        entry->bits[1] = mask.bits[1];
    }
    return entry;
}

int32_t ClassLength(MatchContext& ctx, int32_t set, const uint8_t* p, int32_t remaining) {
    const uint8_t byte = p[0];
    const MatchContext::ClassBits* ascii = byte < 0x80 ? AsciiVerdicts(ctx, set) : nullptr;
    if (ascii == nullptr) return ClassCharacterLength(ctx, set, p, remaining);
    return int32_t((ascii->bits[byte >> 6] >> (byte & 63)) & 1);
}

namespace {

// Characters a greedy class repeat steps past the first kScalarSteps before
// it fetches verdicts the search has not made yet: a run of 32 characters.
constexpr int32_t kStepsBeforeVerdicts = 24;

// A bracket class as the atom of the repeats' forward steps: a bit lookup for
// ASCII bytes once the class has its verdicts, the items for the rest, and the
// run of ASCII members through the byte-set kernel.
struct ClassAtom {
    MatchContext& ctx;
    int32_t set;
    mutable MatchContext::ClassBits* ascii;
    mutable int32_t stepsWithout = 0;  // characters stepped past the first ones without the verdicts
    int32_t ByteVerdict(uint8_t byte) const {
        if (byte >= 0x80 || ascii == nullptr) return -1;
        return int32_t((ascii->bits[byte >> 6] >> (byte & 63)) & 1);
    }
    int32_t Length(const uint8_t* p, int32_t left) const {
        const uint8_t byte = p[0];
        if (byte < 0x80 && ascii != nullptr) return ((ascii->bits[byte >> 6] >> (byte & 63)) & 1) != 0 ? 1 : kNoMatch;
        const int32_t length = ClassLength(ctx, set, p, left);
        return length > 0 ? length : kNoMatch;
    }
    int32_t VectorRun(const uint8_t* p, int32_t n, uint8_t&) const {
        if (p[0] >= 0x80) return 0;
        if (ascii == nullptr) {
            // A run that goes on is worth the verdicts and the kernel's rows
            // even in a search that has asked the class only a few times so
            // far; a word of a short line is not.
            if (++stepsWithout < kStepsBeforeVerdicts || (ascii = AsciiVerdicts(ctx, set)) == nullptr) return 0;
        }
        if (!ascii->rowsReady) {
            ascii->rows = kernels::AsciiRowsOf(ascii->bits);
            ascii->rowsReady = true;
        }
        return kernels::SpanOfAsciiSet(ascii->rows, p, n);
    }
};

// The greedy class repeat nests one step per character, each holding a depth
// unit while the step after it runs. It is carried out as a loop with the same
// outcome: the steps forward as far as the class, the bounds and the depth
// allow, then back, one character at a time, trying the rest of the program
// where a step was optional.
MatchResult GreedyClassRepeat(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t set, int32_t min,
                          int32_t max, int32_t after) {
    const int32_t depth = ctx.depthBudget;
    int32_t& matched = ctx.captures[0].length;
    const RepeatRun run = TakeRun(ClassAtom{ctx, set, AsciiVerdicts(ctx, set)}, text, remaining, max, depth);
    // The step at the level with no depth could not be entered: it passes
    // kDepthExhausted up through all.
    if (run.overflow) Overflow(ctx);
    // The frame that entered the class counted its first character.
    if (run.count > 1 && !SpendSteps(ctx, run.count - 1)) return kFailed;
    if (run.overflow) return kDepthExhausted;
    const uint8_t* p = run.end;
    int32_t left = run.left;
    int32_t level = run.count;  // characters taken; step `level` is the one running
    const uint8_t taken = run.taken;
    if (set == ctx.leadingRepeat) RecordLeadingRun(ctx, text, p, taken < 0x80 && (left == 0 || p[0] < 0x80));
    // A step that was needed found no character.
    if (level < min) return kFailed;
    bool goOn = true;
    MatchResult result = kFailed;
    // `level` characters are taken; the step at `level` either failed or goes on.
    matched += int32_t(p - text);
    // Every position given back starts with a character the class took: when
    // the class cannot take the byte the rest must begin with, none of them
    // can start the rest.
    const LeadingLiteral literal = LiteralAtStartOf(ctx, after);
    LeadingLiteral stop;
    int32_t stopGivingBack = -1;  // not yet known
    // Over a run of single-byte characters, the places where the rest cannot
    // begin are passed over by the backward byte search.
    const bool searchBack = taken < 0x80 && literal.byte >= 0 && ctx.fastPaths;
    for (;;) {
        bool cannotStart = false;
        if (goOn) {
            ctx.depthBudget = depth - level;  // the steps still open hold their units
            if (!CannotStart(ctx, literal, p, left)) {
                ctx.pc = after;
                result = MatchHere(p, left, ctx);
            } else if (!SpendSteps(ctx, 1)) {
                result = kFailed;
            } else {
                cannotStart = true;
            }
            ctx.depthBudget = depth;
            if (result != kFailed) break;
            if (ctx.aborted) break;
        }
        if (level == 0) {
            result = kFailed;
            break;
        }
        if (stopGivingBack < 0) {
            stop = StopLiteralForRepeat(ctx, after);
            stopGivingBack = RepeatCannotBeginRest(stop, [&](uint8_t byte) { return ClassLength(ctx, set, &byte, 1) > 0; });
        }
        if (stopGivingBack == 1 && TryIsFree(ctx, depth - level + 1, stop)) {
            result = kFailed;
            break;
        }
        // Every place below this level has more depth left for its try.
        if (cannotStart && searchBack && TryIsFree(ctx, depth - level, literal)) {
            const uint8_t* place = PreviousLiteralPlace(literal, text + min, p);
            const int32_t back = int32_t(p - place);
            if (back > 1) {
                if (!SpendSteps(ctx, back - 1)) {  // the places passed over
                    result = kFailed;
                    break;
                }
                p = place;
                left += back;
                matched -= back;
                level -= back;
                continue;
            }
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

MatchResult LazyClassRepeat(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t set, int32_t min,
                        int32_t max, int32_t after) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    --ctx.depthBudget;
    int32_t& matched = ctx.captures[0].length;
    const uint8_t* p = text;
    int32_t left = remaining;
    MatchResult result = kFailed;
    uint8_t taken = 0;  // the bytes taken, or-ed: below 0x80 when all were ASCII
    // The pattern's leading repeat has tried the rest at every place of its
    // run once it stops at a character it cannot take.
    const bool leading = set == ctx.leadingRepeat;
    const LeadingLiteral literal = LiteralAtStartOf(ctx, after);
    // Its runs are scanned only once they are past the first characters and
    // the rest's literal is not near: the verdicts are worth it then.
    const ClassAtom atom{ctx, set, nullptr, kStepsBeforeVerdicts};
    for (;;) {
        if (left == 0) {
            if (min < 1) {
                ctx.pc = after;
                result = MatchHere(p, left, ctx);
            }
            if (leading) RecordLeadingRun(ctx, text, p, taken < 0x80);
            break;
        }
        if (min < 1 && !CannotStart(ctx, literal, p, left)) {
            ctx.pc = after;
            if (MatchHere(p, left, ctx) == kMatched) {
                result = kMatched;
                break;
            }
            if (ctx.aborted) break;
        }
        if (min < 1 && max > 1 && p - text >= kScalarSteps && MayLeaveOutTries(ctx, literal)) {
            // Along a run of the class, up to the next place whose byte can
            // begin the rest, every try would be left out: the characters up
            // to there are taken at once, a step each. The scans look at most
            // a window past where they stop.
            constexpr int32_t kWindow = 256;
            int32_t window = left < max ? left : max;
            if (window > kWindow) window = kWindow;
            const int32_t reach = int32_t(NextLiteralPlace(literal, p + 1, p + window) - p);
            uint8_t ascii = 0;  // the class's runs are ASCII
            const int32_t run = reach > 1 ? atom.VectorRun(p, reach, ascii) : 0;
            if (run > 1) {
                if (!SpendSteps(ctx, run)) break;
                matched += run;
                p += run;
                left -= run;
                min -= run;
                max -= run;
                continue;
            }
        }
        if (max < 1 || !SpendSteps(ctx, 1)) break;
        const int32_t length = ClassLength(ctx, set, p, left);
        if (length == 0) {
            if (leading) RecordLeadingRun(ctx, text, p, taken < 0x80 && p[0] < 0x80);
            break;
        }
        taken |= p[0];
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

MatchResult MatchClass(const uint8_t* text, int32_t remaining, MatchContext& ctx) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    const int32_t set = ctx.pc;
    const int32_t recordIndex = set + ctx.program[set].b + 1;
    const Quantifier q = QuantifierAt(ctx, recordIndex);
    if (q.present && q.lazy) return LazyClassRepeat(text, remaining, ctx, set, q.min, q.max, recordIndex + 1);
    return GreedyClassRepeat(text, remaining, ctx, set, q.min, q.max, q.present ? recordIndex + 1 : recordIndex);
}

}  // namespace zorch::regexp
