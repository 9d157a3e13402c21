// The search driver: literal prefilters that narrow the subject with the
// vector search kernels, the anchor mode, SearchFrom (the interpreter at
// successive start positions, once per top-level alternative), and the single
// and global searches with their match records.
#include "search.h"

#include <immintrin.h>

#include <initializer_list>

#include "atoms.h"
#include "match.h"
#include "search/search.h"

namespace zorch::regexp {

namespace {

enum AnchorMode : int32_t {
    AnchorNone = 0,       // every position
    AnchorLineStart = 1,  // the first position and the positions after line feeds
    AnchorStart = 2,      // the first position only
};

inline uint8_t UpperAscii(uint8_t b) { return uint8_t(b - 'a') < 26 ? uint8_t(b - 0x20) : b; }

struct Literal {
    const uint8_t* bytes;
    int32_t length;
    bool ignoreCase;
};

// The literal of an OpByte or OpString instruction.
Literal LiteralOf(const RegExpInstruction& ins, bool ignoreCase) {
    if (ins.opcode == OpByte) return {reinterpret_cast<const uint8_t*>(&ins.a), 1, ignoreCase};  // its low byte
    return {static_cast<const uint8_t*>(ins.p), ins.b, ignoreCase};
}

bool EqualsIgnoringCase(const uint8_t* text, const Literal& literal) {
    for (int32_t k = 0; k < literal.length; ++k)
        if (UpperAscii(text[k]) != UpperAscii(literal.bytes[k])) return false;
    return true;
}

// First / last start of the literal in text[0..length), or -1.
int32_t FindFirst(const uint8_t* text, int32_t length, const Literal& literal) {
    if (literal.length > length) return -1;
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
    if (literal.ignoreCase) {
        for (int32_t i = length - literal.length; i >= 0; --i)
            if (EqualsIgnoringCase(text + i, literal)) return i;
        return -1;
    }
    if (literal.length == 1) return search::FindByteBackward(text, length, literal.bytes[0]);
    return search::FindSubstringBackward(text, length, literal.bytes, literal.length);
}

// Every match ends with the required literal, so nothing after its last
// occurrence need be searched. A quantifier after a string repeats only the
// string's last character, which is then what every match ends with. A
// lookahead may look past the end of a match, and a once-group keeps a first
// match that may run past it: then only a missing literal cuts.
int32_t RequiredLiteralCut(const RegExpState* state, const uint8_t* src, int32_t len) {
    const int32_t index = state->requiredLiteral;
    if (index < 0) return len;
    const RegExpInstruction* program = state->program;
    const RegExpInstruction& ins = program[index];
    Literal literal = LiteralOf(ins, (ins.c & OptionIgnoreCase) != 0);
    if (ins.opcode == OpString && index + 1 < state->instructionCount && IsQuantifierOp(program[index + 1].opcode)) {
        const int32_t tail = CharacterLengthBefore(literal.bytes, literal.bytes + literal.length);
        literal.bytes += literal.length - tail;
        literal.length = tail;
    }
    const int32_t last = FindLast(src, len, literal);
    if (last < 0) return 0;
    for (int32_t i = 0; i < state->instructionCount; i = NextInstruction(program, i))
        if (program[i].opcode == OpLookahead || program[i].opcode == OpNegLookahead ||
            program[i].opcode == OpOnceGroup)
            return len;
    return last + literal.length;
}

struct Anchoring {
    int32_t mode;
    int32_t firstSeparator;
};

Anchoring AnchoringOf(const RegExpState* state) {
    const int32_t n = state->instructionCount;
    const RegExpInstruction* program = state->program;
    if (n == 0 || program[0].opcode != OpAssert) return {AnchorNone, 0};
    for (int32_t i = 0; i < n; i = NextInstruction(program, i))
        if (program[i].opcode == OpAltEnd && program[i].a == 0) return {AnchorNone, i};
    int32_t mode = AnchorNone;
    switch (program[0].a) {
        case AssertSubjectStart: case AssertSearchStart: mode = AnchorStart; break;
        case AssertLineStart: mode = (state->options & OptionMultiline) ? AnchorLineStart : AnchorStart; break;
        // Holds only at the start and after line feeds: no other position can match.
        case AssertLineStartAnchor: mode = AnchorLineStart; break;
        default: break;
    }
    // An optional assertion anchors nothing.
    if (n > 1 && IsQuantifierOp(program[1].opcode) && program[1].a == 0) mode = AnchorNone;
    return {mode, n};
}

void ResetGroups(MatchContext& ctx) {
    for (int32_t k = 1; k < ctx.groupCount; ++k) ctx.captures[k] = {nullptr, -1};
}

// A set of byte values.
struct ByteSet {
    uint64_t bits[4] = {0, 0, 0, 0};
    void Add(uint32_t b) { bits[b >> 6] |= uint64_t(1) << (b & 63); }
    void AddRange(uint32_t low, uint32_t high) {
        for (uint32_t b = low; b <= high && b < 256; ++b) Add(b);
    }
    void AddAll() { bits[0] = bits[1] = bits[2] = bits[3] = ~uint64_t(0); }
    void Merge(const ByteSet& other) {
        for (int k = 0; k < 4; ++k) bits[k] |= other.bits[k];
    }
    bool Has(uint8_t b) const { return ((bits[b >> 6] >> (b & 63)) & 1) != 0; }
    bool Full() const { return (bits[0] & bits[1] & bits[2] & bits[3]) == ~uint64_t(0); }
};

// The bytes that can begin a match, found by walking the start of the
// program: a byte outside them, or the end of the subject, cannot start one.
// Each step keeps to a superset; where a construct is not looked into, every
// byte is allowed.
class FirstBytes {
public:
    explicit FirstBytes(const RegExpState* state) : program_(state->program), n_(state->instructionCount) {
        foldCase_ = (state->options & OptionIgnoreCase) != 0;
        for (int32_t i = 0; i < n_ && !foldCase_; i = NextInstruction(program_, i)) {
            const RegExpInstruction& ins = program_[i];
            foldCase_ = (ins.opcode == OpSetFlags && (ins.a & OptionIgnoreCase)) ||
                        (ins.opcode == OpFlagGroup && (ins.c & OptionIgnoreCase));
        }
    }

    // False when the program can match the empty string or starts with
    // something not looked into.
    bool Find(ByteSet* out) {
        bool empty = false;
        Alternatives(0, n_, 0, 0, out, &empty);
        return !empty && !out->Full();
    }

private:
    // Letters in both cases where any part of the pattern ignores case.
    void AddByte(ByteSet* set, uint32_t b) const {
        set->Add(b & 0xFF);
        if (foldCase_ && IsAsciiLetter(uint8_t(b))) set->Add((b & 0xFF) ^ 0x20);
    }
    static void AddEscape(ByteSet* set, int32_t letter) {
        switch (letter) {
            case EscapeDigit: set->AddRange('0', '9'); break;
            case EscapeWord:
                set->AddRange('0', '9');
                set->AddRange('A', 'Z');
                set->AddRange('a', 'z');
                set->Add('_');
                break;
            case EscapeSpace:
                for (uint32_t b : {9u, 10u, 12u, 13u, 32u}) set->Add(b);
                break;
            default: set->AddAll(); break;
        }
    }
    // The bytes a class item or atom can begin with.
    void AddAtom(const RegExpInstruction* program, int32_t i, ByteSet* set) const {
        const RegExpInstruction& ins = program[i];
        switch (ins.opcode) {
            case OpByte: AddByte(set, uint32_t(ins.a)); break;
            case OpString: AddByte(set, static_cast<const uint8_t*>(ins.p)[0]); break;
            case OpClassEscape: AddEscape(set, ins.a); break;
            case OpCharSet: {
                // Only a plain class of plain items is looked into.
                if (ins.a != 0) {
                    set->AddAll();
                    break;
                }
                for (int32_t k = i + 1; k <= i + ins.b; ++k) {
                    const RegExpInstruction& item = program[k];
                    if (item.c != 0) {
                        set->AddAll();
                    } else if (item.opcode == OpByte) {
                        AddByte(set, uint32_t(item.a));
                    } else if (item.opcode == OpClassEscape) {
                        AddEscape(set, item.a);
                    } else if (item.opcode == OpByteRange && item.b < 0x80) {
                        for (int32_t b = item.a; b <= item.b; ++b) AddByte(set, uint32_t(b));
                    } else {
                        set->AddAll();
                    }
                }
                break;
            }
            default: set->AddAll(); break;
        }
    }

    // One alternative, the instructions from `from` up to `to`; *empty when
    // all of them can match the empty string.
    void Sequence(int32_t from, int32_t to, int32_t depth, ByteSet* set, bool* empty) {
        for (int32_t i = from; i < to;) {
            if (set->Full()) return;
            const RegExpInstruction& ins = program_[i];
            int32_t next = NextInstruction(program_, i);
            bool optional = false;
            switch (ins.opcode) {
                case OpByte: case OpString: case OpClassEscape: case OpCharSet:
                case OpAnyByte: case OpCodePoint: case OpProperty: case OpCodeRange: case OpCodeRanges:
                case OpGrapheme:
                    AddAtom(program_, i, set);
                    if (next < to && IsQuantifierOp(program_[next].opcode)) {
                        optional = program_[next].a == 0;
                        ++next;
                    }
                    if (!optional) return;
                    break;
                case OpAssert: case OpSetFlags:
                    if (next < to && IsQuantifierOp(program_[next].opcode)) ++next;
                    break;
                case OpGroup: case OpCaptureGroup: case OpFlagGroup: case OpOnceGroup: {
                    if (depth > 8) {
                        set->AddAll();
                        return;
                    }
                    const int32_t end = GroupEndIndex(program_, i);
                    next = end + 1;
                    if (next < to && IsQuantifierOp(program_[next].opcode)) {
                        optional = program_[next].a == 0;
                        ++next;
                    }
                    bool bodyEmpty = false;
                    Alternatives(i + 1, end, ins.a, depth + 1, set, &bodyEmpty);
                    if (!optional && !bodyEmpty) return;
                    break;
                }
                default:
                    set->AddAll();
                    return;
            }
            i = next;
        }
        *empty = true;
    }

    // The alternatives of group `group` in [from, to).
    void Alternatives(int32_t from, int32_t to, int32_t group, int32_t depth, ByteSet* set, bool* empty) {
        int32_t start = from;
        for (int32_t i = from; i <= to; i = i < to ? NextInstruction(program_, i) : to + 1) {
            if (i == to || (program_[i].opcode == OpAltEnd && program_[i].a == group)) {
                bool alternativeEmpty = false;
                Sequence(start, i, depth, set, &alternativeEmpty);
                if (alternativeEmpty) *empty = true;
                start = i + 1;
            }
        }
    }

    const RegExpInstruction* program_;
    int32_t n_;
    bool foldCase_;
};

// Finds the first byte of a set fast: a byte's low nibble picks the set's
// high nibbles 0 to 7 that go with it; a byte of 0x80 or more counts as in
// the set when the set has any such byte (the set is a filter: more is fine).
class ByteSetScanner {
public:
    explicit ByteSetScanner(const ByteSet& set) {
        alignas(16) uint8_t low[16] = {};
        for (uint32_t b = 0; b < 0x80; ++b)
            if (set.Has(uint8_t(b))) low[b & 15] |= uint8_t(1 << (b >> 4));
        high_ = (set.bits[2] | set.bits[3]) != 0;
        lowTable_ = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low)));
        bitTable_ = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0,
                                     1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    // Offset of the first byte of text[0..length) in the set, or length.
    int32_t Next(const uint8_t* text, int32_t length, const ByteSet& set) const {
        int32_t i = 0;
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        for (; i + 32 <= length; i += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
            const __m256i low = _mm256_shuffle_epi8(lowTable_, _mm256_and_si256(bytes, nibble));
            const __m256i bit = _mm256_shuffle_epi8(bitTable_, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
            const __m256i hit = _mm256_cmpeq_epi8(_mm256_and_si256(low, bit), _mm256_setzero_si256());
            uint32_t mask = ~uint32_t(_mm256_movemask_epi8(hit));
            if (high_) mask |= uint32_t(_mm256_movemask_epi8(bytes));
            if (mask != 0) return i + __builtin_ctz(mask);
        }
        while (i < length && !set.Has(text[i])) ++i;
        return i;
    }

private:
    __m256i lowTable_;
    __m256i bitTable_;
    bool high_;
};

// What every search of one call shares.
struct SearchPlan {
    int32_t anchorMode;
    int32_t firstSeparator;
    uint32_t options;
    bool alternatives;     // the program has top-level alternatives
    bool skipByFirstByte;  // start only where firstBytes has the byte
    ByteSet firstBytes;
    int32_t requiredByte;  // a byte every match contains, -1 for none
    bool nestsPerIteration;  // a repeated group nests frames per iteration
    bool firstBytesAligned;  // no first byte lies inside a UTF-8 character
    int32_t leadingRunStop;  // see LeadingRunStop; -1 for none
    ByteSetScanner scanner;
};

// A pattern that begins with a greedy unbounded repeat of a class or class
// escape, followed by a literal whose first byte the repeat cannot take: an
// attempt that fails with the repeat running to the end of its run, and the
// literal not there, fails the same way from every later start in that run.
// The literal's first byte, or -1.
int32_t LeadingRunStop(const RegExpState* state, const ByteSet& firstBytes) {
    const RegExpInstruction* program = state->program;
    const int32_t n = state->instructionCount;
    if (n < 3 || (program[0].opcode != OpCharSet && program[0].opcode != OpClassEscape)) return -1;
    const int32_t record = NextInstruction(program, 0);
    if (record + 1 >= n || program[record].opcode != OpGreedyQuant || program[record].a < 1 ||
        program[record].b != kUnbounded)
        return -1;
    const RegExpInstruction& next = program[record + 1];
    if (next.opcode != OpByte && next.opcode != OpString) return -1;
    if (record + 2 < n && IsQuantifierOp(program[record + 2].opcode)) return -1;
    const uint8_t first = next.opcode == OpByte ? uint8_t(next.a) : static_cast<const uint8_t*>(next.p)[0];
    // The first bytes are the repeat's: it must not take the literal in any case.
    if (first >= 0x80 || firstBytes.Has(first) || (IsAsciiLetter(first) && firstBytes.Has(first ^ 0x20))) return -1;
    return first;
}

// A byte that every match contains: a top-level literal that is not optional,
// of a byte that matches only itself (no letter, which ignore-case would
// widen). None when there are top-level alternatives.
int32_t RequiredByte(const RegExpState* state) {
    const RegExpInstruction* program = state->program;
    const int32_t n = state->instructionCount;
    for (int32_t i = 0; i < n;) {
        const RegExpInstruction& ins = program[i];
        if (ins.opcode == OpAltEnd) return -1;
        int32_t next = IsGroupOpening(ins.opcode) ? AfterGroup(program, i) : NextInstruction(program, i);
        const bool optional = next < n && IsQuantifierOp(program[next].opcode) && program[next].a == 0;
        if (!optional && (ins.opcode == OpByte || ins.opcode == OpString)) {
            const uint8_t* bytes = ins.opcode == OpByte ? reinterpret_cast<const uint8_t*>(&ins.a)
                                                        : static_cast<const uint8_t*>(ins.p);
            const int32_t length = ins.opcode == OpByte ? 1 : ins.b;
            for (int32_t k = 0; k < length; ++k)
                if (!IsAsciiLetter(bytes[k])) {
                    // Only a top-level run ahead of any alternation of the whole
                    // pattern gets here; the rest of the program must agree.
                    for (int32_t j = next; j < n; j = NextInstruction(program, j))
                        if (program[j].opcode == OpAltEnd && program[j].a == 0) return -1;
                    return bytes[k];
                }
        }
        i = next;
    }
    return -1;
}

// Does a group repeat more than once, so that an attempt nests frames per
// iteration rather than per instruction.
bool NestsPerIteration(const RegExpState* state) {
    const RegExpInstruction* program = state->program;
    for (int32_t i = 0; i + 1 < state->instructionCount; ++i)
        if (program[i].opcode == OpGroupEnd && IsQuantifierOp(program[i + 1].opcode) && program[i + 1].b > 1)
            return true;
    return false;
}

int32_t SearchFrom(const uint8_t* text, int32_t length, MatchContext& ctx, const SearchPlan& plan, int32_t anchorMode) {
    if (ctx.depthBudget < 0) return kDepthExhausted;
    --ctx.depthBudget;
    ctx.searchStart = text;
    const uint8_t* p = text;
    int32_t left = length;
    int32_t result = kFailed;
    // Skipping a start that cannot match leaves out an attempt that fails at
    // once; that holds while the attempt has every budget it could need.
    const bool skip = plan.skipByFirstByte && anchorMode == AnchorNone;
    const int32_t skipBudget = 3 * ctx.programEnd + 16;
    // Where a match needs a byte that the rest of the text lacks, no attempt
    // from here on can match. Leaving them out is exact while no attempt could
    // run out of depth: without repeated groups an attempt nests at most a
    // frame per instruction and one per character of a class repeat.
    const uint8_t* requiredAt = nullptr;  // the next required byte at or after p
    for (;;) {
        if (plan.requiredByte >= 0 && anchorMode == AnchorNone && !plan.nestsPerIteration && requiredAt < p &&
            int64_t(ctx.depthBudget) > skipBudget + int64_t(left) && int64_t(ctx.limitBudget) > skipBudget + int64_t(left)) {
            const int32_t at = search::FindByteForward(p, left, uint8_t(plan.requiredByte));
            if (at < 0) break;
            requiredAt = p + at;
        }
        if (skip && (left == 0 || !plan.firstBytes.Has(p[0])) && ctx.depthBudget > skipBudget &&
            ctx.limitBudget > skipBudget) {
            if (left == 0) break;
            if (ctx.format != RegExpFormatUtf8 || plan.firstBytesAligned) {
                // Every byte found is a start the driver would reach.
                const int32_t next = plan.scanner.Next(p, left, plan.firstBytes);
                p += next;
                left -= next;
            } else {
                const int32_t step = Utf8Length(p, left);
                p += step;
                left -= step;
            }
            continue;
        }
        ctx.loopReentry = 0;
        ctx.flags = plan.options;
        ResetGroups(ctx);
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
        // The position at the end of the searched part was the last to try.
        if (left == 0 || anchorMode == AnchorStart) break;
        if (plan.leadingRunStop >= 0 && anchorMode == AnchorNone && ctx.limitBudget > skipBudget) {
            // The attempt ran its leading repeat to the end of the run and
            // failed there at once; so would every start inside the run. Only
            // runs of ASCII bytes are taken, which every start cuts alike.
            ctx.flags = plan.options;
            const uint8_t* end = p;
            int32_t rest = left;
            while (rest > 0 && end[0] < 0x80) {
                const int32_t length = ctx.program[0].opcode == OpCharSet ? ClassLength(ctx, 0, end, rest)
                                                                           : AtomLength(ctx.program[0], end, rest, ctx);
                if (length <= 0) break;
                end += length;
                rest -= length;
            }
            const bool runEnds = rest == 0 || (end[0] < 0x80 && !ByteMatches(end[0], uint8_t(plan.leadingRunStop),
                                                                             (plan.options & OptionIgnoreCase) != 0));
            if (end - p > 1 && runEnds) {
                p = end;
                left = rest;
                continue;
            }
        }
        if (anchorMode == AnchorLineStart) {
            // A line feed is never part of a longer character: the next start
            // is right after the next one.
            const int32_t lineFeed = search::FindByteForward(p, left, '\n');
            if (lineFeed < 0) break;
            p += lineFeed + 1;
            left -= lineFeed + 1;
        } else {
            const int32_t step = ctx.format == RegExpFormatUtf8 ? Utf8Length(p, left) : 1;
            p += step;
            left -= step;
        }
    }
    ++ctx.depthBudget;
    return result;
}

void InitContext(MatchContext& ctx, RegExpState* state, const uint8_t* src, int32_t len) {
    ctx.pc = 0;
    ctx.end = state->instructionCount;
    ctx.loopReentry = 0;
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
    ctx.aborted = false;
    // Far more interpreter steps than any ordinary search takes; a search that
    // needs more is backtracking without end.
    ctx.stepBudget = 1000 * int64_t(state->matchLimit) + 100 * int64_t(len);
    for (MatchContext::ClassBits& entry : ctx.classBits) entry.set = -1;
    ctx.nextClassBits = 0;
    StartStackGuard(ctx);
}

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

StatusCode RunSearch(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches, int32_t* numMatches,
                     GlobalRecords records) {
    const int32_t slots = state->captureSlotCount;
    const uint32_t options = uint32_t(state->options);
    const bool ignoreCase = (options & OptionIgnoreCase) != 0;
    const bool global = (options & OptionGlobal) != 0;
    const uint8_t* text = src;
    // A pattern that is one literal is found by the forward search alone; the
    // cut would only read the subject once more.
    const bool lone = state->instructionCount == 1 && state->literalPrefixKind == LiteralPrefixMandatory;
    int32_t length = lone ? len : RequiredLiteralCut(state, src, len);

    if (state->literalPrefixKind == LiteralPrefixAlternation && !global) {
        // literal | literal | ...: the earliest occurrence, the first literal on a tie.
        int32_t best = -1;
        int32_t bestLength = 0;
        const int32_t n = state->instructionCount;
        for (int32_t i = 0; i < (n < 3 ? 1 : n); i += 2) {
            if (!IsLiteralOp(state->program[i].opcode)) continue;
            const Literal literal = LiteralOf(state->program[i], ignoreCase);
            // Only an occurrence that starts no later than the best so far can win.
            const int32_t within = best < 0 || best + literal.length > length ? length : best + literal.length;
            const int32_t at = FindFirst(text, within, literal);
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                bestLength = literal.length;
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
                               ? LiteralOf(state->program[0], ignoreCase)
                               : Literal{nullptr, 0, false};
    if (prefixSkip) {
        const int32_t at = FindFirst(text, length, prefix);
        if (at >= 0) {
            text += at;
            length -= at;
        }
    }
    const Anchoring anchoring = AnchoringOf(state);
    ByteSet firstBytes;
    const bool skipByFirstByte = FirstBytes(state).Find(&firstBytes);
    SearchPlan plan{anchoring.mode, anchoring.firstSeparator, options, false, skipByFirstByte, firstBytes,
                    -1, false, false, -1, ByteSetScanner(firstBytes)};
    for (int32_t i = 0; i < state->instructionCount && !plan.alternatives; i = NextInstruction(state->program, i))
        plan.alternatives = state->program[i].opcode == OpAltEnd && state->program[i].a == 0;
    plan.requiredByte = RequiredByte(state);
    plan.firstBytesAligned = (plan.firstBytes.bits[2] & 0xFFFFFFFFFFFFFFFFull) == 0;  // none of 0x80-0xBF
    plan.leadingRunStop = plan.skipByFirstByte && !plan.alternatives ? LeadingRunStop(state, plan.firstBytes) : -1;
    plan.nestsPerIteration = NestsPerIteration(state);
    MatchContext ctx;
    InitContext(ctx, state, src, len);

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

}  // namespace zorch::regexp
