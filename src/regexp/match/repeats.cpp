// Repeats of one atom: greedy (take as many as allowed, then give back one at
// a time) and lazy (take as few as needed, then one more at a time), with the
// peek of the lazy repeats at a literal byte that must follow.
#include "atoms.h"
#include "continuation.h"
#include "match.h"

namespace zorch::regexp {

namespace {

// An atom of the instruction set: byte, any byte, class escape, code point,
// the Unicode items, grapheme.
struct ProgramAtom {
    const RegExpInstruction& ins;
    const MatchContext& ctx;
    bool recordsRun;  // the pattern's leading repeat, whose run is recorded with whether it is all ASCII
    int32_t Length(const uint8_t* p, int32_t left) const { return AtomLength(ins, p, left, ctx); }
    // Can an atom begin with this ASCII byte (which is a whole character).
    bool MayBeginWith(uint8_t byte) const { return Length(&byte, 1) != kNoMatch; }
    // An atom that took only ASCII bytes took one byte.
    static constexpr bool kOneByteWhenAscii = true;
    // The verdict on one byte where it alone decides (TakeRun), else -1.
    int32_t ByteVerdict(uint8_t byte) const {
        switch (ins.opcode) {
            case OpByte: return ByteMatches(byte, uint8_t(ins.a), IgnoresCase(ctx)) ? 1 : 0;
            case OpAnyByte: return 1;
            case OpClassEscape: return byte < 0x80 ? (EscapeBelongs(ins.a, byte, ctx.flags) ? 1 : 0) : -1;
            default: return -1;
        }
    }
    // A byte or any byte takes one byte whatever it is.
    bool OneByteEach() const { return ins.opcode == OpByte || ins.opcode == OpAnyByte; }
    // The run of one-byte characters at p among n bytes, found 32 bytes at a
    // time (TakeRun); 0 where that is not known.
    int32_t VectorRun(const uint8_t* p, int32_t n, uint8_t& taken) const {
        if (!ctx.fastPaths) return 0;
        switch (ins.opcode) {
            case OpClassEscape:
                return p[0] < 0x80 ? kernels::SpanOfAsciiSet(EscapeAsciiRows(ins.a, ctx.flags), p, n) : 0;
            case OpByte: {
                const int32_t run = ByteRun(uint8_t(ins.a), IgnoresCase(ctx), p, n);
                if (run > 0) taken |= uint8_t(ins.a);
                return run;
            }
            case OpAnyByte:
                // Only a recorded run needs to know whether its bytes are ASCII.
                if (recordsRun && taken < 0x80) taken |= HighBitOf(p, n);
                return n;
            default: return 0;
        }
    }
    // The last atom taken from a run that starts at `start` and ends at `end`.
    int32_t LastLength(const uint8_t* start, const uint8_t* end) const {
        switch (ins.opcode) {
            case OpByte: case OpAnyByte: return 1;
            case OpGrapheme: {
                // Graphemes are found only from the front: walk the run again.
                const uint8_t* at = start;
                int32_t last = 1;
                while (at < end) {
                    last = GraphemeLength(at, int32_t(end - at));
                    if (last < 1) last = 1;
                    at += last;
                }
                return last;
            }
            default: return CharacterLengthBefore(start, end);
        }
    }
};

// The last character of a string followed by a quantifier: its last byte, or
// the UTF-8 sequence the string ends in, compared as a code point.
struct StringTail {
    const uint8_t* bytes;
    int32_t length;
    int32_t value;
    bool ignoreCase;
    bool fastPaths;
    int32_t Length(const uint8_t* p, int32_t left) const {
        if (length == 1) return ByteMatches(p[0], bytes[0], ignoreCase) ? 1 : kNoMatch;
        const Character ch = CharacterAt(p, left);
        return CodePointMatches(ch.value, value, ignoreCase) ? ch.length : kNoMatch;
    }
    bool MayBeginWith(uint8_t byte) const { return Length(&byte, 1) != kNoMatch; }
    static constexpr bool kOneByteWhenAscii = true;
    bool OneByteEach() const { return length == 1; }
    int32_t VectorRun(const uint8_t* p, int32_t n, uint8_t& taken) const {
        if (length != 1 || !fastPaths) return 0;
        const int32_t run = ByteRun(bytes[0], ignoreCase, p, n);
        if (run > 0) taken |= bytes[0];
        return run;
    }
    int32_t LastLength(const uint8_t* start, const uint8_t* end) const {
        return length == 1 ? 1 : CharacterLengthBefore(start, end);
    }
};

// A back-reference to a capture of `length` > 0 bytes.
struct CapturedText {
    const uint8_t* bytes;
    int32_t length;
    bool ignoreCase;
    int32_t Length(const uint8_t* p, int32_t left) const {
        return left >= length && CaptureMatches(p, bytes, length, ignoreCase) ? length : kNoMatch;
    }
    // A capture of several bytes never fits in one byte: only its first byte tells.
    bool MayBeginWith(uint8_t byte) const { return ByteMatches(byte, bytes[0], ignoreCase); }
    static constexpr bool kOneByteWhenAscii = false;  // a capture of several ASCII bytes
    bool OneByteEach() const { return false; }
    int32_t VectorRun(const uint8_t*, int32_t, uint8_t&) const { return 0; }
    int32_t LastLength(const uint8_t*, const uint8_t*) const { return length; }
};

template <class Atom>
MatchResult Greedy(const uint8_t* text, int32_t remaining, MatchContext& ctx, const Atom& atom, int32_t min,
               int32_t max, int32_t next, bool leading = false) {
    if (remaining < min) return kFailed;
    const RepeatRun run = TakeRun(atom, text, remaining, max, kOneLevelForAll);
    const uint8_t* p = run.end;
    int32_t left = run.left;
    int32_t count = run.count;
    const uint8_t taken = run.taken;
    if (leading) RecordLeadingRun(ctx, text, p, taken < 0x80 && count < max && (left == 0 || p[0] < 0x80));
    // The frame that entered the repeat counted its first character.
    if ((count > 1 && !SpendSteps(ctx, count - 1)) || count < min) return kFailed;
    int32_t& matched = ctx.captures[0].length;
    matched += int32_t(p - text);
    --ctx.depthBudget;
    // Every position given back starts with a byte the atom took: when the
    // atom cannot take the byte the rest must begin with, none of them can.
    const LeadingLiteral stop = StopLiteralForRepeat(ctx, next);
    const bool stopGivingBack = RepeatCannotBeginRest(stop, [&](uint8_t byte) { return atom.MayBeginWith(byte); });
    const LeadingLiteral literal = LiteralAtStartOf(ctx, next);
    // Over a run of single-byte characters, the places where the rest cannot
    // begin are passed over by the backward byte search.
    const bool oneByteEach = atom.OneByteEach() || (Atom::kOneByteWhenAscii && taken < 0x80);
    const bool searchBack = oneByteEach && literal.byte >= 0 && ctx.fastPaths;
    MatchResult result = kFailed;
    for (;;) {
        bool cannotStart = false;
        if (!CannotStart(ctx, literal, p, left)) {
            ctx.pc = next;
            if (MatchHere(p, left, ctx) == kMatched) {
                result = kMatched;
                break;
            }
            if (ctx.aborted) break;
        } else if (!SpendSteps(ctx, 1)) {
            break;
        } else {
            cannotStart = true;
        }
        if (count == min) break;
        if (stopGivingBack && TryIsFree(ctx, ctx.depthBudget, stop)) break;
        if (cannotStart && searchBack && TryIsFree(ctx, ctx.depthBudget, literal)) {
            const uint8_t* place = PreviousLiteralPlace(literal, text + min, p);
            const int32_t back = int32_t(p - place);
            if (back > 1) {
                if (!SpendSteps(ctx, back - 1)) break;  // the places passed over
                p = place;
                left += back;
                matched -= back;
                count -= back;
                continue;
            }
        }
        const int32_t length = atom.LastLength(text, p);
        p -= length;
        left += length;
        matched -= length;
        --count;
    }
    ++ctx.depthBudget;
    if (result != kMatched) matched -= int32_t(p - text);
    return result;
}

// The byte the rest of the program must begin with, for the peek of the lazy
// repeats, or -1 when there is none to look for.
int32_t PeekByte(const MatchContext& ctx, int32_t next) {
    if (next >= ctx.end || (ctx.flags & OptionIgnoreCase) != 0) return -1;
    const RegExpInstruction& ins = ctx.program[next];
    if (ins.opcode != OpByte) return -1;
    // An optional byte need not be there.
    if (next + 1 < ctx.end && IsQuantifierOp(ctx.program[next + 1].opcode) && ctx.program[next + 1].a == 0)
        return -1;
    return uint8_t(ins.a);
}

template <class Atom>
MatchResult Lazy(const uint8_t* text, int32_t remaining, MatchContext& ctx, const Atom& atom, int32_t min, int32_t max,
                 int32_t next, bool peek, bool leading = false) {
    const RepeatRun run = TakeRun(atom, text, remaining, min, kOneLevelForAll);
    const uint8_t* p = run.end;
    int32_t left = run.left;
    int32_t count = run.count;
    uint8_t taken = run.taken;  // the bytes taken, or-ed, where the run is recorded
    if ((count > 1 && !SpendSteps(ctx, count - 1)) || count < min) {
        if (leading) RecordLeadingRun(ctx, text, p, taken < 0x80 && (left == 0 || p[0] < 0x80));
        return kFailed;
    }
    if (min > max || min > remaining) return kFailed;
    int32_t& matched = ctx.captures[0].length;
    matched += int32_t(p - text);
    const int32_t peekByte = peek ? PeekByte(ctx, next) : -1;
    // Without a byte to peek at, a rest that begins with a literal is not
    // tried where it cannot start, when such a try is free (a step each).
    const LeadingLiteral literal = peekByte < 0 ? LiteralAtStartOf(ctx, next) : LeadingLiteral{};
    const int32_t most = max < remaining ? max : remaining;
    --ctx.depthBudget;
    MatchResult result = kFailed;
    for (;;) {
        if (peekByte < 0 || (left > 0 && p[0] == peekByte)) {
            if (CannotStart(ctx, literal, p, left)) {
                if (!SpendSteps(ctx, 1)) break;
            } else {
                ctx.pc = next;
                if (MatchHere(p, left, ctx) == kMatched) {
                    result = kMatched;
                    break;
                }
                if (ctx.aborted) break;
            }
        }
        if (count + 1 > most) break;
        const bool skipByLiteral = peekByte < 0 && MayLeaveOutTries(ctx, literal);
        if ((peekByte >= 0 || skipByLiteral) && count - min >= kScalarSteps) {
            // Along a run of the atom the rest is tried only where its first
            // byte comes: the characters up to there are taken at once, a
            // step each, and each try left out a step. Both scans look at
            // most a window past the place they stop at, so a long run costs
            // its length once.
            constexpr int32_t kWindow = 256;
            const int32_t room = most - count < left ? most - count : left;
            const int32_t window = room < kWindow ? room : kWindow;
            int32_t reach = 1;  // characters up to the next place the rest may begin
            if (window > 1) {
                const LeadingLiteral first = peekByte >= 0 ? LeadingLiteral{peekByte, false, 0, 1} : literal;
                reach = int32_t(NextLiteralPlace(first, p + 1, p + window) - p);
            }
            uint8_t known = 0x80;  // whether the bytes are ASCII is found below, for the part taken
            const int32_t run = reach > 1 ? atom.VectorRun(p, reach, known) : 0;
            if (run > 1) {
                if (!SpendSteps(ctx, skipByLiteral ? 2 * run - 1 : run)) break;
                if (leading && taken < 0x80) taken |= HighBitOf(p, run);
                matched += run;
                p += run;
                left -= run;
                count += run;
                continue;
            }
        }
        const int32_t length = left > 0 ? atom.Length(p, left) : kNoMatch;
        if (length == kNoMatch) {
            // The pattern's leading repeat tried the rest at every place of
            // its run, up to the first character it cannot take.
            if (leading) RecordLeadingRun(ctx, text, p, taken < 0x80 && (left == 0 || p[0] < 0x80));
            break;
        }
        if (!SpendSteps(ctx, 1)) break;
        taken |= p[0] | p[length - 1];
        matched += length;
        p += length;
        left -= length;
        ++count;
    }
    ++ctx.depthBudget;
    if (result != kMatched) matched -= int32_t(p - text);
    return result;
}

// A back-reference repeated: a capture that did not take part matches nothing,
// an empty capture matches once and for all (repeating it would only loop in
// place), a non-empty one as an atom of its length.
MatchResult RepeatBackref(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t group, int32_t min,
                      int32_t max, bool lazy, int32_t next) {
    const CaptureSlot slot = ctx.captures[group];
    if (slot.length > 0) {
        const CapturedText atom{slot.start, slot.length, IgnoresCase(ctx)};
        return lazy ? Lazy(text, remaining, ctx, atom, min, max, next, true)
                    : Greedy(text, remaining, ctx, atom, min, max, next);
    }
    if (slot.length < 0 && min > 0) return kFailed;
    if (min > max) return kFailed;
    --ctx.depthBudget;
    MatchResult result = kFailed;
    const int32_t peekByte = lazy ? PeekByte(ctx, next) : -1;
    if (peekByte < 0 || (remaining > 0 && text[0] == peekByte)) {
        ctx.pc = next;
        result = MatchHere(text, remaining, ctx) == kMatched ? kMatched : kFailed;
    }
    ++ctx.depthBudget;
    return result;
}

}  // namespace

MatchResult RepeatAtom(const uint8_t* text, int32_t remaining, MatchContext& ctx) {
    if (ctx.depthBudget < 0) return Overflow(ctx);
    const int32_t pc = ctx.pc;
    const RegExpInstruction& ins = ctx.program[pc];
    const RegExpInstruction& record = ctx.program[pc + 1];
    const int32_t min = record.a;
    const int32_t max = record.b;
    const bool lazy = record.opcode == OpLazyQuant;
    const int32_t next = pc + 2;
    switch (ins.opcode) {
        case OpBackref: return RepeatBackref(text, remaining, ctx, ins.a, min, max, lazy, next);
        case OpString: {
            // The string but its last character, then the repeat of that character.
            const auto* bytes = static_cast<const uint8_t*>(ins.p);
            const int32_t tail = CharacterLengthBefore(bytes, bytes + ins.b);
            const int32_t head = ins.b - tail;
            const bool ignoreCase = IgnoresCase(ctx);
            const int32_t taken = LiteralLength(text, remaining, bytes, head, ignoreCase, FoldsCharacters(ctx));
            if (taken == kNoMatch) return kFailed;
            int32_t value = bytes[head];
            if (tail > 1) Utf8Decode(bytes + head, tail, &value);
            const StringTail atom{bytes + head, tail, value, ignoreCase, ctx.fastPaths};
            int32_t& matched = ctx.captures[0].length;
            matched += taken;
            const int32_t left = remaining - taken;
            MatchResult result;
            if (left == 0 && min > 0) result = kFailed;
            else if (lazy) result = Lazy(text + taken, left, ctx, atom, min, max, next, tail == 1);
            else result = Greedy(text + taken, left, ctx, atom, min, max, next);
            if (result != kMatched) matched -= taken;
            return result;
        }
        default: {
            const ProgramAtom atom{ins, ctx, pc == ctx.leadingRepeat};
            if (lazy) {
                const bool peek = ins.opcode == OpByte || ins.opcode == OpAnyByte || ins.opcode == OpClassEscape;
                return Lazy(text, remaining, ctx, atom, min, max, next, peek, pc == ctx.leadingRepeat);
            }
            return Greedy(text, remaining, ctx, atom, min, max, next, pc == ctx.leadingRepeat);
        }
    }
}

}  // namespace zorch::regexp
