// The search driver: literal prefilters that narrow the subject with the
// vector search kernels, SearchFrom (the interpreter at successive start
// positions, once per top-level alternative, passing over the starts that the
// search plan rules out), and the single and global searches with their match
// records.
#include "search_driver.h"

#include <cstdio>

#include "atoms.h"
#include "match.h"
#include "search_plan.h"
#include "search/search.h"

namespace zorch::regexp {

namespace {

struct Literal {
    const uint8_t* bytes;
    int32_t length;
    bool ignoreCase;
    bool foldCharacters;  // it holds a multi-byte character that matches by folding
    ByteSet leads;        // with foldCharacters: the bytes an occurrence can begin with
};

// The literal of an OpByte or OpString instruction, compared as the matcher
// compares it in `format`.
// Does a literal hold a multi-byte character that matches by folding.
bool FoldsCharactersOf(const RegExpInstruction& ins, bool ignoreCase, int32_t format) {
    if (ins.opcode == OpByte || !ignoreCase || format != kFormatUtf8) return false;
    const auto* bytes = static_cast<const uint8_t*>(ins.p);
    for (int32_t k = 0; k < ins.b;) {
        const int32_t step = LiteralCharacterAt(bytes + k, ins.b - k).length;
        if (step > 1) return true;
        k += step;
    }
    return false;
}

Literal LiteralOf(const RegExpInstruction& ins, bool ignoreCase, int32_t format) {
    // One object for every way out, built in place.
    Literal literal{ins.opcode == OpByte ? reinterpret_cast<const uint8_t*>(&ins.a) : static_cast<const uint8_t*>(ins.p),
                    ins.opcode == OpByte ? 1 : ins.b, ignoreCase, FoldsCharactersOf(ins, ignoreCase, format), {}};
    if (!literal.foldCharacters) return literal;
    literal.leads.Add(literal.bytes[0]);
    if (IsAsciiLetter(literal.bytes[0])) literal.leads.Add(literal.bytes[0] ^ 0x20);
    const LiteralCharacter first = LiteralCharacterAt(literal.bytes, literal.length);
    int32_t members[kLargestFolding];
    const int32_t count = first.length > 1 ? CodePointsOfFolding(first.value, members) : 0;
    for (int32_t k = 0; k < count; ++k) literal.leads.Add(Utf8LeadByte(members[k]));
    return literal;
}

// Bytes the occurrence of the literal at p takes (the literal's own length
// unless a character matched by folding has another), or kNoMatch.
int32_t TakenAt(const uint8_t* p, int32_t remaining, const Literal& literal) {
    if (remaining < 1 || (literal.foldCharacters && !literal.leads.Has(p[0]))) return kNoMatch;
    return LiteralLength(p, remaining, literal.bytes, literal.length, literal.ignoreCase, literal.foldCharacters);
}

// A folded occurrence takes at most twice the literal's bytes: a character of
// two or more bytes matches one of at most four.
int32_t LongestOccurrence(const Literal& literal) { return literal.foldCharacters ? 2 * literal.length : literal.length; }

// The byte comparison of the matcher's literals, ignoring case.
bool EqualsIgnoringCase(const uint8_t* text, const Literal& literal) {
    return CaptureMatches(text, literal.bytes, literal.length, true);
}

// An ASCII literal ignoring case goes to the case-folded vector search; the
// bytes of 0x80 and more keep the byte loop, whose folding other formats may
// widen.
bool AsciiOnly(const Literal& literal) {
    uint8_t any = 0;
    for (int32_t k = 0; k < literal.length; ++k) any |= literal.bytes[k];
    return any < 0x80;
}

// First / last start of the literal in text[0..length), or -1.
int32_t FindFirst(const uint8_t* text, int32_t length, const Literal& literal) {
    if (literal.foldCharacters) {
        for (int32_t i = 0; i < length; ++i)
            if (TakenAt(text + i, length - i, literal) != kNoMatch) return i;
        return -1;
    }
    if (literal.length > length) return -1;
    if (literal.ignoreCase && AsciiOnly(literal))
        return search::FindSubstringForwardIgnoringCase(text, length, literal.bytes, literal.length);
    if (literal.ignoreCase) {
        for (int32_t i = 0; i + literal.length <= length; ++i)
            if (EqualsIgnoringCase(text + i, literal)) return i;
        return -1;
    }
    if (literal.length == 1) return search::FindByteForward(text, length, literal.bytes[0]);
    return search::FindSubstringForward(text, length, literal.bytes, literal.length);
}

int32_t FindLast(const uint8_t* text, int32_t length, const Literal& literal) {
    if (literal.length > length) return -1;
    if (literal.ignoreCase && AsciiOnly(literal))
        return search::FindSubstringBackwardIgnoringCase(text, length, literal.bytes, literal.length);
    if (literal.ignoreCase) {
        for (int32_t i = length - literal.length; i >= 0; --i)
            if (EqualsIgnoringCase(text + i, literal)) return i;
        return -1;
    }
    if (literal.length == 1) return search::FindByteBackward(text, length, literal.bytes[0]);
    return search::FindSubstringBackward(text, length, literal.bytes, literal.length);
}

// The end of the occurrence that ends last in text[0..length), or -1. Folded
// occurrences differ in length, so the last to start need not end last.
int32_t EndOfLast(const uint8_t* text, int32_t length, const Literal& literal) {
    if (!literal.foldCharacters) {
        const int32_t last = FindLast(text, length, literal);
        return last < 0 ? -1 : last + literal.length;
    }
    int32_t end = -1;
    for (int32_t i = length - 1; i >= 0 && (end < 0 || i + LongestOccurrence(literal) > end); --i) {
        const int32_t taken = TakenAt(text + i, length - i, literal);
        if (taken != kNoMatch && i + taken > end) end = i + taken;
    }
    return end;
}

// The first occurrence in text[0..length) where a search of `format` can
// start: in UTF-8 format never inside a character of the searched part,
// which ends at `end`.
int32_t FindFirstStart(const uint8_t* text, int32_t length, const uint8_t* end, const Literal& literal,
                       int32_t format) {
    for (int32_t from = 0;;) {
        const int32_t at = FindFirst(text + from, length - from, literal);
        if (at < 0) return -1;
        if (format != kFormatUtf8 || IsCharacterStart(text, text + from + at, end)) return from + at;
        from += at + 1;
    }
}

// Every match ends with the required literal, so nothing after its last
// occurrence need be searched. A quantifier after a string repeats only the
// string's last character, which is then what every match ends with; a
// character of several bytes repeated that way compares as a code point (by
// folding with ignore-case, and with the value of a lone byte), which no byte
// search finds, so it cuts nothing. A lookahead may look past the end of a
// match, and a once-group keeps a first match that may run past it: then only
// a missing literal cuts.
int32_t RequiredLiteralCut(const RegExpState* state, const uint8_t* src, int32_t len) {
    const int32_t index = state->requiredLiteral;
    if (index < 0) return len;
    const RegExpInstruction* program = state->program;
    const RegExpInstruction& ins = program[index];
    const bool ignoreCase = (ins.c & OptionIgnoreCase) != 0;
    const bool repeatedTail =
        ins.opcode == OpString && index + 1 < state->instructionCount && IsQuantifierOp(program[index + 1].opcode);
    int32_t end;
    if (!ignoreCase && !repeatedTail) {
        // The common case, as FindLast would search it, without building the
        // literal: this search is all that most short subjects cost.
        const auto* bytes = ins.opcode == OpByte ? reinterpret_cast<const uint8_t*>(&ins.a)
                                                 : static_cast<const uint8_t*>(ins.p);
        const int32_t length = ins.opcode == OpByte ? 1 : ins.b;
        const int32_t last = length > len    ? -1
                             : length == 1 ? search::FindByteBackward(src, len, bytes[0])
                                           : search::FindSubstringBackward(src, len, bytes, length);
        end = last < 0 ? -1 : last + length;
    } else {
        Literal literal = LiteralOf(ins, ignoreCase, state->format);
        if (repeatedTail) {
            const int32_t tail = CharacterLengthBefore(literal.bytes, literal.bytes + literal.length);
            if (tail > 1) return len;
            literal = {literal.bytes + literal.length - tail, tail, literal.ignoreCase, false, {}};
        }
        end = EndOfLast(src, len, literal);
    }
    if (end < 0) return 0;
    for (int32_t i = 0; i < state->instructionCount; i = NextInstruction(program, i))
        if (program[i].opcode == OpLookahead || program[i].opcode == OpNegLookahead ||
            program[i].opcode == OpOnceGroup)
            return len;
    return end;
}

// The ASCII bytes that the leading repeat's atom takes under the compiled
// options.
ByteSet LeadingAtomAsciiBytes(MatchContext& ctx, const SearchPlan& plan) {
    const RegExpInstruction& atom = ctx.program[plan.leadingRepeat];
    ByteSet bytes;
    switch (atom.opcode) {
        case OpCharSet: {
            const uint32_t flags = ctx.flags;
            ctx.flags = plan.options;
            bytes = ClassAsciiSet(ctx, plan.leadingRepeat);
            ctx.flags = flags;
            break;
        }
        case OpClassEscape: bytes = EscapeBytes(atom.a, plan.options); break;
        case OpByte:
            bytes.Add(uint8_t(atom.a));
            if ((plan.options & OptionIgnoreCase) != 0 && IsAsciiLetter(uint8_t(atom.a))) bytes.Add(uint8_t(atom.a) ^ 0x20);
            break;
        default: break;
    }
    bytes.bits[2] = bytes.bits[3] = 0;
    return bytes;
}

// How far from `from` towards `to` the starts lie in runs of the set's ASCII
// bytes of at most `longest` bytes each: up to the first longer run, and
// never into a run that reaches a byte of 0x80 or more (which may continue it
// as a character the set's repeat takes). A run longer than `longest` holds
// one of the probes every longest + 1 bytes.
const uint8_t* PassShortRuns(const kernels::AsciiRows& rows, const ByteSet& set, const uint8_t* from,
                             const uint8_t* to, int32_t longest) {
    static constexpr kernels::AsciiRows kNone{};
    const uint8_t* high = from + kernels::FindInAsciiSetOrHigh(kNone, from, int32_t(to - from));
    if (high < to) {
        while (high > from && set.Has(high[-1])) --high;
        to = high;
    }
    if (to - from <= longest) return to;
    for (const uint8_t* probe = from; probe < to; probe += int64_t(longest) + 1) {
        if (!set.Has(*probe)) continue;
        const uint8_t* runStart = probe;
        while (runStart > from && set.Has(runStart[-1])) --runStart;
        const uint8_t* runEnd = probe + kernels::SpanOfAsciiSet(rows, probe, int32_t(to - probe));
        if (runEnd - runStart > longest) return runStart;
    }
    return to;
}

// Does the start window rule out the start p (start_window.h), with the
// attempt there unable to meet a budget. The window is built after a few
// failed attempts that come close together, and only with a long text ahead;
// it is given up when it lets most of the starts it tests through (the other
// skips already leave mostly starts that match), as its test then only adds
// to each attempt.
constexpr int32_t kAttemptsBeforeWindow = 8;

// Whether the window is worth asking about at all: the test in the driver's
// loop, where a call would cost every attempt of the searches without one.
inline bool WindowMayRuleOut(const SearchPlan& plan) {
    return plan.windowState == SearchPlan::WindowBuilt ||
           (plan.windowState == SearchPlan::WindowUnknown &&
            (plan.failedAttempts >= kAttemptsBeforeWindow || plan.windowAtOnce));
}

[[gnu::noinline]] bool WindowRulesOut(MatchContext& ctx, SearchPlan& plan, const uint8_t* p, int32_t left) {
    constexpr int32_t kTextForWindow = 512;
    constexpr int32_t kTestsToJudge = 16;
    if (plan.windowState == SearchPlan::WindowUnknown) {
        // Built only where failed attempts come often (one per KiB of the
        // subject so far at least) and much text is left: elsewhere the
        // attempts cost less than the build.
        if (!plan.windowAtOnce &&
            (left < kTextForWindow || p - ctx.subjectStart > int64_t(plan.failedAttempts) * 1024))
            return false;
        plan.windowState = BuildStartWindow(ctx, plan.options, &plan.window) ? SearchPlan::WindowBuilt
                                                                            : SearchPlan::WindowNone;
    }
    if (plan.windowState != SearchPlan::WindowBuilt) return false;
    const int64_t needed = int64_t(plan.window.deepest) + 16;
    if (ctx.depthBudget <= needed || ctx.limitBudget <= needed) return false;
    const bool out = !plan.window.Fits(p, left);
    if (plan.windowTests < kTestsToJudge) {
        plan.windowRuledOut += out;
        if (++plan.windowTests == kTestsToJudge && 2 * plan.windowRuledOut < kTestsToJudge)
            plan.windowState = SearchPlan::WindowNone;
    }
    return out;
}

void ResetGroups(MatchContext& ctx) {
    for (int32_t k = 1; k < ctx.groupCount; ++k) ctx.captures[k] = {nullptr, -1};
}

int32_t SearchFrom(const uint8_t* text, int32_t length, MatchContext& ctx, SearchPlan& plan, int32_t anchorMode) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    --ctx.depthBudget;
    ctx.searchStart = text;
    const uint8_t* p = text;
    int32_t left = length;
    int32_t result = kFailed;
    // Skipping a start that cannot match leaves out an attempt that fails at
    // once; that holds while the attempt has every budget it could need.
    const bool skip = plan.fastPaths && anchorMode == AnchorNone;
    const int32_t skipBudget = 3 * ctx.programEnd + 16;
    // Where a match needs a byte that the rest of the text lacks, no attempt
    // from here on can match. Leaving them out is exact while no attempt could
    // run out of depth: without repeated groups an attempt nests at most a
    // frame per instruction and one per character of a class repeat.
    const uint8_t* requiredAt = nullptr;  // the next required byte at or after p
    // The literal after a leading run, compared as the matcher compares it.
    const bool runSkip = plan.runLiteral >= 0 && anchorMode == AnchorNone && !plan.nestsPerIteration;
    const Literal runLiteral = runSkip ? LiteralOf(ctx.program[plan.runLiteral], (plan.options & OptionIgnoreCase) != 0,
                                                   ctx.format)
                                       : Literal{nullptr, 0, false, false, {}};
    const uint8_t* runLiteralAt = nullptr;  // its next occurrence at or after p
    for (;;) {
        if (runSkip && !runLiteral.foldCharacters && runLiteralAt < p && ctx.depthBudget > skipBudget &&
            ctx.limitBudget > skipBudget) {
            const int32_t at = FindFirst(p, left, runLiteral);
            runLiteralAt = p + (at < 0 ? left : at);
            // A greedy class repeat holds a level per character: the starts
            // passed over must lie in runs short enough not to overflow.
            const int32_t longestRun = plan.runNestsPerCharacter ? ctx.depthBudget - skipBudget - 1 : INT32_MAX;
            if (at < 0 && left <= longestRun) {
                SpendSteps(ctx, left);  // no start from here on can match, and none overflows
                break;
            }
            if (!plan.runBytesKnown) {
                plan.runBytes = LeadingAtomAsciiBytes(ctx, plan);
                plan.runRows = kernels::AsciiRowsOf(plan.runBytes.bits);
                plan.runBytesKnown = true;
            }
            // Back over the ASCII characters the repeat takes, to the start of
            // the run that ends at the occurrence (none without one). A byte
            // of 0x80 or more may end a character the repeat takes: then
            // nothing is passed over.
            const uint8_t* runStart = runLiteralAt;
            if (at >= 0) {
                while (runStart > p && runStart[-1] < 0x80 && plan.runBytes.Has(runStart[-1])) --runStart;
                if (runStart > p && runStart[-1] >= 0x80) runStart = p;
            }
            const uint8_t* passed = PassShortRuns(plan.runRows, plan.runBytes, p, runStart, longestRun);
            if (!SpendSteps(ctx, int32_t(runLiteralAt - p))) break;
            if (at < 0 && passed == p + left) break;  // no start from here on can match
            left -= int32_t(passed - p);
            p = passed;
        }
        if (plan.requiredByte >= 0 && anchorMode == AnchorNone && !plan.nestsPerIteration && requiredAt < p &&
            int64_t(ctx.depthBudget) > skipBudget + int64_t(left) && int64_t(ctx.limitBudget) > skipBudget + int64_t(left)) {
            const int32_t at = search::FindByteForward(p, left, uint8_t(plan.requiredByte));
            if (at < 0) {
                SpendSteps(ctx, left);  // the starts left out
                break;
            }
            requiredAt = p + at;
        }
        // At the end of the text the one attempt left costs less than
        // learning whether it could match. A byte that the leading repeat
        // takes is in the first-byte set too (which holds every byte the
        // program's first atom can take), so it needs no learning either.
        const bool takenByRun = plan.runBytesKnown && left > 0 && plan.runBytes.Has(p[0]);
        if (skip && !takenByRun && (left > 0 || plan.firstBytesKnown) && ctx.depthBudget > skipBudget &&
            ctx.limitBudget > skipBudget && (plan.firstBytesKnown || (plan.LearnFirstBytes(), true)) &&
            plan.skipByFirstByte && (left == 0 || !plan.firstBytes.Has(p[0]))) {
            if (left == 0) break;
            if (ctx.format != RegExpFormatUtf8 || plan.firstBytesAligned) {
                // Every byte found is a start the driver would reach. The scan
                // lets through bytes of 0x80 and more that are not in the set:
                // those are passed over here.
                int32_t next = 0;
                for (;;) {
                    // The vector tables pay off from 32 bytes on.
                    if (left - next >= 32) next += plan.Scanner().Next(p + next, left - next, plan.firstBytes);
                    else while (next < left && !plan.firstBytes.Has(p[next])) ++next;
                    if (next >= left || plan.firstBytes.Has(p[next])) break;
                    ++next;
                }
                p += next;
                left -= next;
                if (!SpendSteps(ctx, next)) break;
            } else {
                const int32_t step = Utf8Length(p, left);
                p += step;
                left -= step;
                if (!SpendSteps(ctx, 1)) break;
            }
            continue;
        }
        if (skip && WindowMayRuleOut(plan) && WindowRulesOut(ctx, plan, p, left)) {
            if (left == 0) break;
            const int32_t step = ctx.format == RegExpFormatUtf8 ? Utf8Length(p, left) : 1;
            p += step;
            left -= step;
            if (!SpendSteps(ctx, 1)) break;
            continue;
        }
        ctx.flags = plan.options;
        ResetGroups(ctx);
        const int64_t overflowsBefore = ctx.overflows;
        ctx.runFrom = nullptr;
        int32_t alternative = 0;
        for (;;) {
            ctx.captures[0] = {p, 0};
            ctx.pc = alternative;
            result = MatchHere(p, left, ctx);
            if (result != kFailed || ctx.aborted || !plan.alternatives) break;
            // The failed run left pc inside its own alternative, so the next
            // separator after the alternative's start is the one after pc.
            int32_t separator = -1;
            const int32_t from = alternative > plan.firstSeparator ? alternative : plan.firstSeparator;
            for (int32_t i = from; i < ctx.programEnd; i = NextInstruction(ctx.program, i)) {
                if (ctx.program[i].opcode == OpAltEnd && ctx.program[i].a == 0) {
                    separator = i;
                    break;
                }
            }
            if (separator < 0) break;
            ctx.flags = uint32_t(ctx.program[separator].b);
            alternative = separator + 1;
        }
        if (result != kFailed || ctx.aborted) break;
        ++plan.failedAttempts;
        // The position at the end of the searched part was the last to try.
        if (left == 0 || anchorMode == AnchorStart) break;
        if (ctx.runFrom == p && ctx.runAscii && ctx.runTo - p > 1 && anchorMode == AnchorNone &&
            ctx.overflows == overflowsBefore) {
            // Only runs of ASCII bytes are taken, which every start cuts alike.
            left -= int32_t(ctx.runTo - p);
            p = ctx.runTo;
            continue;
        }
        if (anchorMode == AnchorLineStart &&
            (!plan.lineStartByLeadingAny || (ctx.depthBudget >= 0 && ctx.limitBudget >= 1))) {
            // A line feed is never part of a longer character: the next start
            // is right after the next one.
            const int32_t lineFeed = search::FindByteForward(p, left, '\n');
            if (lineFeed < 0) break;
            p += lineFeed + 1;
            left -= lineFeed + 1;
            if (!SpendSteps(ctx, lineFeed)) break;
        } else {
            const int32_t step = ctx.format == RegExpFormatUtf8 ? Utf8Length(p, left) : 1;
            p += step;
            left -= step;
        }
    }
    ++ctx.depthBudget;
    return result;
}

void InitContext(MatchContext& ctx, RegExpState* state, const uint8_t* src, int32_t len, bool fastPaths) {
    ctx.pc = 0;
    ctx.end = state->instructionCount;
    ctx.flags = uint32_t(state->options);
    ctx.nonEmpty = 0;
    ctx.groupCount = state->captureSlotCount;
    ctx.limitBudget = state->matchLimit;
    ctx.format = state->format;
    ctx.subjectStart = src;
    ctx.program = state->program;
    ctx.captures = state->captures;
    ctx.groupStates = state->groupStates;
    ctx.depthBudget = state->matchLimit / 4;
    ctx.programEnd = state->instructionCount;
    ctx.fastPaths = fastPaths;
    ctx.aborted = false;
    ctx.overflows = 0;
    ctx.leadingRepeat = -1;
    ctx.runFrom = nullptr;
    ctx.lookbehindMarker = -1;
    ctx.lookbehindAt = nullptr;
    // Far more interpreter steps than any ordinary search takes (they stay
    // below one step per subject byte); a search that needs more is
    // backtracking without end. A limit above the default buys depth for long
    // subjects, not more of that work.
    const int64_t limit = state->matchLimit < kDefaultMatchLimit ? state->matchLimit : kDefaultMatchLimit;
    ctx.stepBudget = 1000 * limit + 100 * int64_t(len);
    for (MatchContext::ClassBits& entry : ctx.classBits) entry.set = -1;
    ctx.nextClassBits = 0;
    StartStackGuard(ctx);
}

// The least limit at which a match of one literal has the depth it needs: the
// driver holds a unit, the literal's frame another, and the frame that finds
// the end of the program must still find one left, so L / 4 >= 2. Below it
// the match overflows and the search reports the limit.
constexpr int32_t kLeastLimitForLiteral = 8;

// A pattern that begins with a literal: the search may skip ahead to the
// literal, unless that could land where the driver never starts. In UTF-8
// format a start lies at a character boundary, so a literal whose first byte
// can lie inside a character is not skipped to.
bool PrefixSkipAllowed(const RegExpState* state) {
    if (state->literalPrefixKind != LiteralPrefixMandatory) return false;
    const RegExpInstruction& first = state->program[0];
    const uint8_t lead = first.opcode == OpByte ? uint8_t(first.a) : static_cast<const uint8_t*>(first.p)[0];
    return state->format != RegExpFormatUtf8 || (lead & 0xC0) != 0x80;
}

void CopyRecords(const MatchContext& ctx, int32_t firstSlot, int32_t count, RegExpMatch* into) {
    for (int32_t k = 0; k < count; ++k) {
        const CaptureSlot& slot = ctx.captures[firstSlot + k];
        into[k] = {slot.start, slot.length};
    }
}

}  // namespace

Strategy ChooseStrategy(const RegExpState* state, const SearchControls& controls) {
    const uint32_t options = uint32_t(state->options);
    if (state->literalPrefixKind == LiteralPrefixAlternation && (options & OptionGlobal) == 0)
        return Strategy::LiteralAlternation;
    if (!controls.fastPaths) return Strategy::Plain;
    if (state->instructionCount == 1 && PrefixSkipAllowed(state) && state->matchLimit >= kLeastLimitForLiteral &&
        !FoldsCharactersOf(state->program[0], (options & OptionIgnoreCase) != 0, state->format))
        return Strategy::Literal;
    return Strategy::StartSkips;
}

const char* StrategyName(Strategy strategy) {
    switch (strategy) {
        case Strategy::Literal: return "literal";
        case Strategy::LiteralAlternation: return "literal alternation";
        case Strategy::StartSkips: return "start skips";
        case Strategy::Plain: return "plain";
    }
    return "?";
}

int32_t DescribeSearch(const RegExpState* state, char* out, int32_t capacity) {
    const Strategy strategy = ChooseStrategy(state, SearchControls{});
    SearchPlan plan = MakeSearchPlan(state, strategy == Strategy::StartSkips);
    plan.LearnFirstBytes();
    static const char* const kAnchors[] = {"none", "line starts", "start"};
    // The first bytes as ranges of printable ASCII and hexadecimal values.
    char bytes[400];
    int32_t used = 0;
    if (plan.skipByFirstByte) {
        for (uint32_t b = 0; b < 256 && used < int32_t(sizeof bytes) - 16; ++b) {
            if (!plan.firstBytes.Has(uint8_t(b)) || (b > 0 && plan.firstBytes.Has(uint8_t(b - 1)))) continue;
            uint32_t last = b;
            while (last + 1 < 256 && plan.firstBytes.Has(uint8_t(last + 1))) ++last;
            auto show = [&](uint32_t v) {
                used += snprintf(bytes + used, sizeof bytes - size_t(used), v > 0x20 && v < 0x7F ? "%c" : "\\x%02X", int(v));
            };
            show(b);
            if (last > b) {
                bytes[used++] = '-';
                show(last);
            }
            b = last;
        }
    }
    bytes[used] = 0;
    // The start window as a long search would build it.
    char window[48] = "no";
    if (strategy == Strategy::StartSkips && plan.anchorMode == AnchorNone) {
        MatchContext ctx;
        ctx.program = state->program;
        ctx.programEnd = state->instructionCount;
        ctx.format = state->format;
        ctx.flags = plan.options;
        if (BuildStartWindow(ctx, plan.options, &plan.window))
            snprintf(window, sizeof window, "%d bytes (depth %d, %d positions)", plan.window.length,
                     plan.window.deepest, plan.window.positions);
    }
    // The literal of an instruction, quoted, its bytes shown as above.
    auto quote = [&](int32_t index, char* into, size_t size) {
        if (index < 0) {
            snprintf(into, size, "none");
            return;
        }
        const RegExpInstruction& ins = state->program[index];
        const uint8_t* literal = ins.opcode == OpByte ? reinterpret_cast<const uint8_t*>(&ins.a)
                                                      : static_cast<const uint8_t*>(ins.p);
        const int32_t length = ins.opcode == OpByte ? 1 : ins.b;
        size_t at = size_t(snprintf(into, size, "\""));
        for (int32_t k = 0; k < length && at + 8 < size; ++k) {
            const uint32_t v = literal[k];
            at += size_t(snprintf(into + at, size - at, v >= 0x20 && v < 0x7F && v != '"' ? "%c" : "\\x%02X", int(v)));
        }
        snprintf(into + at, size - at, "\"");
    };
    char runLiteral[64];
    char requiredLiteral[64];
    quote(plan.runLiteral, runLiteral, sizeof runLiteral);
    quote(state->requiredLiteral, requiredLiteral, sizeof requiredLiteral);
    const int32_t written = snprintf(
        out, size_t(capacity > 0 ? capacity : 0),
        "strategy %s; anchor %s%s; first bytes %s%s%s; required byte %d; leading run %s; literal after the run %s; "
        "required literal %s; start window %s",
        StrategyName(strategy), kAnchors[plan.anchorMode], plan.lineStartByLeadingAny ? " (leading .*)" : "",
        plan.skipByFirstByte ? "[" : "any", plan.skipByFirstByte ? bytes : "", plan.skipByFirstByte ? "]" : "",
        plan.requiredByte, plan.leadingRepeat >= 0 ? "yes" : "no", runLiteral, requiredLiteral, window);
    return written;
}

namespace {

// One literal: every attempt before its next occurrence fails at its first
// instruction, with the depth and limit units it needs, and the attempt there
// matches. The forward search is the whole search, single or global: no
// context, no plan and no cut, which would only read the subject once more.
StatusCode FindLiteralOnly(const uint8_t* src, int32_t len, const RegExpState* state, RegExpMatch* matches,
                           int32_t* numMatches) {
    const RegExpInstruction& ins = state->program[0];
    const uint32_t options = uint32_t(state->options);
    // The strategy leaves out literals with characters that match by folding.
    const Literal literal{
        ins.opcode == OpByte ? reinterpret_cast<const uint8_t*>(&ins.a) : static_cast<const uint8_t*>(ins.p),
        ins.opcode == OpByte ? 1 : ins.b, (options & OptionIgnoreCase) != 0, false, {}};
    const int32_t capacity = (options & OptionGlobal) != 0 ? *numMatches : 1;
    const uint8_t* at = src;
    int32_t left = len;
    int32_t filled = 0;
    while (filled < capacity) {
        // The kernel straight away for the common case, as FindFirst would call it.
        const int32_t found = literal.ignoreCase || literal.length > left
                                  ? FindFirst(at, left, literal)
                                  : search::FindSubstringForward(at, left, literal.bytes, literal.length);
        if (found < 0) break;
        matches[filled++] = {at + found, literal.length};
        at += found + literal.length;
        left -= found + literal.length;
    }
    *numMatches = filled;
    return StatusOk;
}

// Without the required literal in the subject the searched part is empty, and
// the one attempt left (at its end) fails. Leaving it out is exact while that
// attempt has every budget it could need: with nothing to consume it nests at
// most a few frames per instruction, unless a repeated group nests per
// iteration. The same bound as for the starts the required byte passes over.
bool EmptyAttemptNeedsNoTry(const RegExpState* state) {
    const int64_t attemptBudget = 3 * int64_t(state->instructionCount) + 16;
    return state->matchLimit / 4 - 1 > attemptBudget && state->matchLimit > attemptBudget && !NestsPerIteration(state);
}

// Searches src[0..searched), the part that RequiredLiteralCut leaves of
// src[0..len).
StatusCode SearchWith(const uint8_t* src, int32_t len, int32_t searched, RegExpState* state, RegExpMatch* matches,
                      int32_t* numMatches, GlobalRecords records, const SearchControls& controls, Strategy strategy,
                      MatchContext& ctx) {
    const int32_t slots = state->captureSlotCount;
    const uint32_t options = uint32_t(state->options);
    const bool ignoreCase = (options & OptionIgnoreCase) != 0;
    const bool global = (options & OptionGlobal) != 0;
    const uint8_t* text = src;
    int32_t length = searched;

    if (strategy == Strategy::LiteralAlternation) {
        // literal | literal | ...: the earliest occurrence where a match can
        // start, the first literal on a tie.
        int32_t best = -1;
        int32_t bestLength = 0;
        const int32_t n = state->instructionCount;
        for (int32_t i = 0; i < n; i += kAlternationStep) {
            if (!IsLiteralOp(state->program[i].opcode)) continue;
            const Literal literal = LiteralOf(state->program[i], ignoreCase, state->format);
            // Only an occurrence that starts no later than the best so far can win.
            const int32_t reach = LongestOccurrence(literal);
            const int32_t within = best < 0 || best + reach > length ? length : best + reach;
            const int32_t at = FindFirstStart(text, within, text + length, literal, state->format);
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                bestLength = literal.foldCharacters ? TakenAt(text + at, length - at, literal) : literal.length;
            }
        }
        if (best < 0) {
            *numMatches = 0;
        } else {
            *numMatches = 1;
            matches[0] = {text + best, bestLength};
        }
        return StatusOk;
    }
    const bool prefixSkip = PrefixSkipAllowed(state);
    const Literal prefix = state->literalPrefixKind == LiteralPrefixMandatory
                               ? LiteralOf(state->program[0], ignoreCase, state->format)
                               : Literal{nullptr, 0, false, false, {}};
    if (prefixSkip) {
        const int32_t at = FindFirst(text, length, prefix);
        if (at >= 0) {
            text += at;
            length -= at;
        }
    }
    SearchPlan plan = MakeSearchPlan(state, controls.fastPaths);
    plan.windowAtOnce = controls.windowAtOnce;
    InitContext(ctx, state, src, len, controls.fastPaths);
    ctx.leadingRepeat = plan.leadingRepeat;

    if (!global) {
        if (*numMatches > slots) *numMatches = slots;
        const int32_t result = SearchFrom(text, length, ctx, plan, plan.anchorMode);
        if (result == kDepthExhausted || ctx.aborted) {
            *numMatches = 0;
            return StatusMatchLimitExceeded;
        }
        if (result == kFailed) {
            if (ctx.limitBudget < 0) return StatusMatchLimitExceeded;
            *numMatches = 0;
            return StatusOk;
        }
        CopyRecords(ctx, 0, *numMatches, matches);
        return *numMatches < slots ? StatusGroupsTruncated : StatusOk;
    }

    // Global: the records of every match, packed one match after the other.
    const int32_t capacity = *numMatches;
    const int32_t firstRecord = records == GlobalRecords::AllSlots || slots == 1 ? 0 : 1;
    const int32_t perMatch = slots - firstRecord;
    const uint8_t* const searchEnd = text + length;
    int32_t filled = 0;
    auto record = [&]() {
        const int32_t count = perMatch < capacity - filled ? perMatch : capacity - filled;
        CopyRecords(ctx, firstRecord, count, matches + filled);
        filled += count;
    };
    const uint8_t* at = text;
    int32_t left = length;
    while (filled < capacity && left >= 0) {
        if (prefixSkip && at != text) {
            // A match begins with the literal: no position before it can match.
            const int32_t skip = FindFirst(at, left, prefix);
            if (skip < 0) break;
            at += skip;
            left -= skip;
        }
        const int32_t result = SearchFrom(at, left, ctx, plan, plan.anchorMode);
        if (result == kDepthExhausted || ctx.aborted) return StatusMatchLimitExceeded;
        if (result == kFailed) {
            if (ctx.limitBudget < 0) return StatusMatchLimitExceeded;
            break;
        }
        record();
        if (ctx.limitBudget < 0) return StatusMatchLimitExceeded;
        const uint8_t* start = ctx.captures[0].start;
        int32_t taken = ctx.captures[0].length;
        const int32_t rest = int32_t(searchEnd - start);
        if (taken == 0 && filled < capacity && rest >= 1) {
            // An empty match: a longer one may start at the same place. Look for
            // a non-empty match there alone, over the true rest of the subject.
            ctx.nonEmpty = 1;
            const int32_t retry = SearchFrom(start, rest, ctx, plan, AnchorStart);
            ctx.nonEmpty = 0;
            if (retry == kDepthExhausted || ctx.aborted) return StatusMatchLimitExceeded;
            if (retry == kMatched) {
                record();
                taken = ctx.captures[0].length;
            }
            if (ctx.limitBudget < 0) return StatusMatchLimitExceeded;
        }
        if (taken == 0) {
            // One character further, never into the middle of one.
            taken = ctx.format == RegExpFormatUtf8 && rest > 0 ? Utf8Length(start, rest) : 1;
        }
        at = start + taken;
        left = rest - taken;
    }
    *numMatches = filled;
    return filled > 0 && filled < perMatch ? StatusGroupsTruncated : StatusOk;
}

}  // namespace

namespace {

// Out of line, so that the literal strategy does not pay for the context's
// frame on every call.
[[gnu::noinline]] StatusCode SearchWithContext(const uint8_t* src, int32_t len, int32_t searched, RegExpState* state,
                                               RegExpMatch* matches, int32_t* numMatches, GlobalRecords records,
                                               const SearchControls& controls, Strategy strategy,
                                               SearchReport* report) {
    MatchContext ctx;
    ctx.aborted = false;  // an alternation of literals ends before the context is set up
    ctx.stepBudget = 0;
    const StatusCode status =
        SearchWith(src, len, searched, state, matches, numMatches, records, controls, strategy, ctx);
    if (report != nullptr) {
        report->stepBudgetSpent = ctx.aborted && ctx.stepBudget < 0;
        report->stackSpent = ctx.aborted && ctx.stepBudget >= 0;
    }
    return status;
}

// The subject cut after the required literal's last occurrence, and when
// that leaves nothing, the end of the search without a plan or a context:
// most short subjects of such a pattern end here. Out of line, as the
// context is, so that the literal strategy pays for neither.
[[gnu::noinline]] StatusCode SearchCut(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches,
                                       int32_t* numMatches, GlobalRecords records, const SearchControls& controls,
                                       Strategy strategy, SearchReport* report) {
    const int32_t searched = RequiredLiteralCut(state, src, len);
    if (searched == 0 && state->requiredLiteral >= 0 && strategy == Strategy::StartSkips &&
        EmptyAttemptNeedsNoTry(state)) {
        if (report != nullptr) *report = {};
        *numMatches = 0;
        return StatusOk;
    }
    return SearchWithContext(src, len, searched, state, matches, numMatches, records, controls, strategy, report);
}

}  // namespace

StatusCode RunSearch(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches, int32_t* numMatches,
                     GlobalRecords records, const SearchControls& controls, SearchReport* report) {
    const Strategy strategy = ChooseStrategy(state, controls);
    if (strategy != Strategy::Literal && state->requiredLiteral < 0)
        return SearchWithContext(src, len, len, state, matches, numMatches, records, controls, strategy, report);
    if (strategy != Strategy::Literal)
        return SearchCut(src, len, state, matches, numMatches, records, controls, strategy, report);
    if (report != nullptr) *report = {};
    return FindLiteralOnly(src, len, state, matches, numMatches);
}

}  // namespace zorch::regexp
