// The pattern compiler: the options string, the second pass over the pattern
// (literals, escapes, alternation, dots and class escapes, quantifiers) and the
// final steps (required literal, string pool, literal-prefix kind).
#include "compiler.h"

#include <cstring>
#include <initializer_list>

#include "kernels/copy.h"
#include "impl.h"
#include "utf/utf.h"

namespace zorch {
namespace regexp {

namespace {

struct Quantifier {
    int32_t min;
    int32_t max;
    bool lazy;
    int32_t end;  // cursor after the quantifier and its laziness mark
};

inline int32_t AddBounded(int32_t x, int32_t y) {
    const int64_t sum = int64_t(x) + int64_t(y);
    return sum > kUnbounded ? kUnbounded : int32_t(sum);
}

// Decimal number from *i; it stops growing at the unbounded value.
int32_t ReadDecimal(const Compiler& c, int32_t* i) {
    int32_t value = 0;
    while (IsDigit(c.At(*i))) {
        const int64_t next = int64_t(value) * 10 + (c.At(*i) - '0');
        value = next > kUnbounded ? kUnbounded : int32_t(next);
        ++*i;
    }
    return value;
}

// Reads the quantifier at `at` (IsQuantifierAt holds there) without changing
// the program.
StatusCode ReadQuantifier(Compiler& c, int32_t at, Quantifier* q) {
    int32_t i = at;
    const uint8_t b = c.At(i);
    if (b == '*' || b == '+' || b == '?') {
        q->min = b == '+' ? 1 : 0;
        q->max = b == '?' ? 1 : kUnbounded;
        ++i;
    } else {
        const int32_t afterBrace = i + 1;
        i = afterBrace;
        q->min = ReadDecimal(c, &i);
        q->max = q->min;
        int32_t maxDigits = -1;
        bool maxWritten = false;
        if (c.At(i) == ',') {
            ++i;
            maxDigits = i;
            maxWritten = IsDigit(c.At(i));
            q->max = maxWritten ? ReadDecimal(c, &i) : kUnbounded;
        }
        ++i;  // the closing brace
        if (q->min > kMaxQuantifierBound) return c.Fail(StatusBadQuantifier, afterBrace);
        if (maxWritten && q->max > kMaxQuantifierBound) return c.Fail(StatusBadQuantifier, maxDigits);
        if (q->min > q->max) return c.Fail(StatusBadQuantifier, afterBrace);
    }
    q->lazy = c.At(i) == '?';
    if (q->lazy) ++i;
    q->end = i;
    return StatusOk;
}

// Can a count of the escape (the record) and the quantifier at `at` become one
// count without changing what matches first: when either is a fixed count,
// when both are greedy or both lazy, and when a lazy range is followed by an
// unbounded greedy one (together they take as many as they can). A greedy
// range followed by a lazy one, or a lazy one by a bounded greedy one, would
// try the counts in another order: those stay apart.
bool MergesWith(Compiler& c, const RegExpInstruction& record, int32_t at) {
    Quantifier q;
    const int32_t saved = c.errorOffset;
    const bool read = ReadQuantifier(c, at, &q) == StatusOk;
    c.errorOffset = saved;
    if (!read || record.a == record.b || q.min == q.max) return true;
    const bool recordLazy = record.opcode == OpLazyQuant;
    if (q.lazy == recordLazy) return true;
    return recordLazy && q.max == kUnbounded;
}

// A class escape is standalone unless it is the last item of a bracket class.
bool IsStandaloneEscape(const Compiler& c, int32_t index, int32_t letter) {
    return index >= 0 && c.program[index].opcode == OpClassEscape && c.program[index].a == letter &&
           index + 1 != c.lastClassEnd;
}

// `.` and the class escapes; a repeat of the escape just emitted becomes a count.
void EmitClassEscape(Compiler& c, int32_t letter) {
    const int32_t next = SkipIgnored(c, c.pos);
    const bool quantifierFollows = IsQuantifierAt(c, next);
    if (c.n >= 1 && IsStandaloneEscape(c, c.n - 1, letter)) {
        RegExpInstruction& count = c.Emit(OpGreedyQuant);
        count.a = count.b = quantifierFollows ? 1 : 2;
        c.mergePending = quantifierFollows;
        return;
    }
    if (c.n >= 2 && IsQuantifierOp(c.program[c.n - 1].opcode) && IsStandaloneEscape(c, c.n - 2, letter)) {
        RegExpInstruction& record = c.program[c.n - 1];
        if (!quantifierFollows) {
            record.a = AddBounded(record.a, 1);
            record.b = AddBounded(record.b, 1);
            return;
        }
        // A greedy range and a lazy one of the same escape are no single
        // quantifier: the escape is emitted again with its own.
        if (MergesWith(c, record, next)) {
            c.mergePending = true;
            return;
        }
    }
    RegExpInstruction& ins = c.Emit(OpClassEscape);
    ins.a = letter;
}

void EmitTrackedByte(Compiler& c, int32_t value) {
    RegExpInstruction& ins = c.Emit(OpByte);
    ins.a = value;
    if (c.required != kRequiredLiteralDisabled && c.depth == 0) {
        ins.c = c.options;
        c.required = c.n - 1;
    }
}

void EmitAssert(Compiler& c, int32_t kind) {
    RegExpInstruction& ins = c.Emit(OpAssert);
    ins.a = kind;
}

// Before a quantifier the pending run gives up its last character: its last
// byte, or the whole UTF-8 sequence the run ends in.
void SplitRunForQuantifier(Compiler& c) {
    const int32_t end = c.pos;
    const int32_t start = end - c.runLength;
    int32_t lead = end - 1;
    while (lead > start && lead > end - 6 && (c.pattern[lead] & 0xC0) == 0x80) --lead;
    int32_t value = 0;
    int32_t charLength = 1;
    if (lead < end - 1 && Utf8Decode(c.pattern + lead, end - lead, &value) == end - lead) charLength = end - lead;
    if (c.runLength > charLength) EmitLiteral(c, start, c.runLength - charLength, false);
    if (charLength > 1) {
        RegExpInstruction& ins = c.Emit(OpCodePoint);
        ins.a = value;
    } else {
        RegExpInstruction& ins = c.Emit(OpByte);
        ins.a = c.pattern[end - 1];
    }
    c.runLength = 0;
}

StatusCode ApplyQuantifier(Compiler& c) {
    const int32_t at = c.pos;
    Quantifier q;
    if (StatusCode st = ReadQuantifier(c, at, &q); st != StatusOk) return st;
    const bool merge = c.mergePending;
    c.mergePending = false;
    const bool split = c.runLength > 0;
    if (split) SplitRunForQuantifier(c);
    if (c.n == 0) return c.Fail(StatusBadQuantifier, at);
    if (at == c.quantifierEnd) return c.Fail(StatusBadQuantifier, at);  // a quantifier after a quantifier
    c.pos = q.end;
    c.quantifierEnd = q.end;
    RegExpInstruction& last = c.program[c.n - 1];
    if (IsQuantifierOp(last.opcode)) {
        // Only a merged escape count takes a further quantifier; anything else
        // (a quantifier after \E, or after white space in extended mode) would
        // quantify a quantifier.
        if (!merge) return c.Fail(StatusBadQuantifier, at);
        bool lazy;
        if (last.a == last.b) lazy = q.lazy;  // a fixed count: the new quantifier decides
        else if (q.min == q.max) lazy = last.opcode == OpLazyQuant;  // and the other way round
        else lazy = q.lazy;  // both lazy or both greedy
        last.opcode = lazy ? OpLazyQuant : OpGreedyQuant;
        last.a = AddBounded(last.a, q.min);
        last.b = AddBounded(last.b, q.max);
        return StatusOk;
    }
    if (last.opcode == OpAltEnd || IsGroupOpening(last.opcode) || last.opcode == OpSetFlags)
        return c.Fail(StatusBadQuantifier, at);
    if (last.opcode == OpByte || last.opcode == OpCodePoint) {
        if (c.required != kRequiredLiteralDisabled && c.depth == 0 && q.min > 0 && split && last.opcode == OpByte) {
            last.c = c.options;
            c.required = c.n - 1;
        } else if (c.required != kRequiredLiteralDisabled) {
            c.required = kNoRequiredLiteral;
        }
    } else if (last.opcode == OpString && c.n - 1 == c.required && q.min == 0) {
        c.required = kNoRequiredLiteral;
    }
    RegExpInstruction& record = c.Emit(q.lazy ? OpLazyQuant : OpGreedyQuant);
    record.a = q.min;
    record.b = q.max;

    const int32_t endIndex = c.n - 2;
    if (c.program[endIndex].opcode != OpGroupEnd) return StatusOk;
    RegExpInstruction& groupEnd = c.program[endIndex];
    if (groupEnd.c == RepeatMarkRepeatedBody) groupEnd.c = RepeatMarkQuantifiedGroup;
    int32_t opening = endIndex - 1;
    while (opening >= 0 && !(IsGroupOpening(c.program[opening].opcode) && c.program[opening].a == groupEnd.a))
        --opening;
    if (opening >= 0 && IsLookaround(c.program[opening].opcode)) {
        // A lookaround is zero-width: repeating it changes nothing, and allowing
        // no repeat makes it optional, so it goes.
        c.n = q.min > 0 ? c.n - 1 : opening;
        if (c.lastClassEnd > c.n) c.lastClassEnd = -1;
    }
    return StatusOk;
}

StatusCode ParseEscape(Compiler& c) {
    FlushRun(c);
    const int32_t at = c.pos;
    if (at + 1 >= c.length) return c.Fail(StatusBadRegExpSyntax, at);
    const uint8_t e = c.pattern[at + 1];
    c.pos = at + 2;
    switch (e) {
        case 'a': EmitTrackedByte(c, 7); return StatusOk;
        case 'e': EmitTrackedByte(c, 0x1B); return StatusOk;
        case 'f': EmitTrackedByte(c, 0x0C); return StatusOk;
        case 'n': EmitTrackedByte(c, 0x0A); return StatusOk;
        case 'r': EmitTrackedByte(c, 0x0D); return StatusOk;
        case 't': EmitTrackedByte(c, 0x09); return StatusOk;
        case 'v': EmitTrackedByte(c, 0x0B); return StatusOk;
        case 'c':
            if (at + 2 >= c.length) return c.Fail(StatusBadRegExpSyntax, at);
            EmitTrackedByte(c, ControlValue(c.pattern[at + 2]));
            c.pos = at + 3;
            return StatusOk;
        case 'x': {
            int32_t i = at + 2;
            if (c.At(i) == '{') {
                i = at + 3;
                const int32_t value = ReadHex(c, &i, 8);
                if (c.At(i) != '}') return c.Fail(StatusBadEscape, at + 3);
                RegExpInstruction& ins = c.Emit(OpCodePoint);
                ins.a = value;
                c.pos = i + 1;
                return StatusOk;
            }
            const int32_t value = ReadHex(c, &i, 2);
            c.pos = i;
            EmitTrackedByte(c, value);
            return StatusOk;
        }
        case '0': {
            int32_t i = at + 2;
            const int32_t value = ReadOctal(c, &i, 2);
            c.pos = i;
            EmitTrackedByte(c, value);
            return StatusOk;
        }
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
            if (!IsDigit(c.At(at + 2))) {
                const int32_t group = e - '0';
                if (group >= c.captureSlotCount) return c.Fail(StatusBadReference, at + 1);
                RegExpInstruction& ins = c.Emit(OpBackref);
                ins.a = group;
                ins.b = 0;
                return StatusOk;
            }
            int32_t i = at + 1;
            int32_t number = 0;
            while (i < at + 4 && IsDigit(c.At(i))) number = number * 10 + (c.pattern[i++] - '0');
            if (number < c.captureSlotCount) {
                RegExpInstruction& ins = c.Emit(OpBackref);
                ins.a = number;
                ins.b = 0;
                c.pos = i;
                return StatusOk;
            }
            i = at + 1;
            const int32_t value = ReadOctal(c, &i, 3);
            c.pos = i;
            EmitTrackedByte(c, value);
            return StatusOk;
        }
        case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
            EmitClassEscape(c, e);
            return StatusOk;
        case 'b': case 'B': case 'A': case 'G': case 'Z': case 'z':
            EmitAssert(c, e);
            return StatusOk;
        case 'C': c.Emit(OpAnyByte); return StatusOk;
        case 'X': c.Emit(OpGrapheme); return StatusOk;
        case 'p': case 'P':
            c.pos = at + 1;
            if (!ParseProperty(c, e == 'P' ? -1 : 0)) return c.Fail(StatusBadEscape, c.pos);
            return StatusOk;
        case 'Q': {
            int32_t i = at + 2;
            while (i < c.length && !(c.pattern[i] == '\\' && c.At(i + 1) == 'E')) ++i;
            if (i > at + 2) EmitLiteral(c, at + 2, i - (at + 2), true);
            c.pos = i < c.length ? i + 2 : c.length;
            return StatusOk;
        }
        case 'E': return StatusOk;
        default:
            c.runLength = 1;  // the escaped byte starts a new literal run
            return StatusOk;
    }
}

// Bytes that start something other than a plain literal; with the extended
// option white space and # do too.
struct SpecialBytes {
    bool plain[256];
    bool extended[256];
    constexpr SpecialBytes() : plain(), extended() {
        for (uint8_t b : {'\\', '[', '.', '*', '+', '?', '{', '(', ')', '|', '^', '$', '\0'}) plain[b] = extended[b] = true;
        for (uint8_t b : {' ', '\t', '\n', '\f', '\r', '#'}) extended[b] = true;
    }
};
constexpr SpecialBytes kSpecial;

StatusCode SecondPass(Compiler& c) {
    while (c.pos < c.length) {
        // Runs of plain literals make up most patterns: take them whole.
        const bool* special = (c.options & OptionExtended) ? kSpecial.extended : kSpecial.plain;
        int32_t i = c.pos;
        while (!special[c.pattern[i]]) ++i;  // the terminator stops the walk
        c.runLength += i - c.pos;
        c.pos = i;
        if (i >= c.length) break;
        const uint8_t b = c.pattern[c.pos];
        if (c.options & OptionExtended) {
            if (IsPatternSpace(b)) {
                FlushRun(c);
                while (IsPatternSpace(c.At(c.pos))) ++c.pos;
                continue;
            }
            if (b == '#') {
                FlushRun(c);
                while (c.pos < c.length && c.pattern[c.pos] != '\n') ++c.pos;
                if (c.pos < c.length) ++c.pos;
                continue;
            }
        }
        StatusCode st = StatusOk;
        switch (b) {
            case '\\': st = ParseEscape(c); break;
            case '[': FlushRun(c); st = ParseClass(c); break;
            case '.': FlushRun(c); ++c.pos; EmitClassEscape(c, '.'); break;
            case '*': case '+': case '?': case '{':
                if (IsQuantifierAt(c, c.pos)) {
                    st = ApplyQuantifier(c);
                } else {
                    ++c.runLength;
                    ++c.pos;
                }
                break;
            case '(': FlushRun(c); st = OpenGroup(c); break;
            case ')': FlushRun(c); st = CloseGroup(c); break;
            case '|': {
                if (c.depth == 0) c.required = kRequiredLiteralDisabled;
                FlushRun(c);
                RegExpInstruction& ins = c.Emit(OpAltEnd);
                ins.a = c.depth;
                ins.b = c.options;
                ++c.pos;
                break;
            }
            case '^': case '$': FlushRun(c); EmitAssert(c, b); ++c.pos; break;
            default: ++c.runLength; ++c.pos; break;
        }
        if (st != StatusOk) return st;
    }
    FlushRun(c);
    return StatusOk;
}

// Required literal, string pool and literal-prefix kind, then the header.
void Finish(Compiler& c, RegExpState* state) {
    RegExpInstruction* program = c.program;
    const int32_t n = c.n;
    if (c.required >= 0) {
        for (int32_t i = c.required + 1; i < n; ++i) {
            if (!IsQuantifierOp(program[i].opcode)) {
                c.required = kNoRequiredLiteral;
                break;
            }
        }
    }
    uint8_t* pool = reinterpret_cast<uint8_t*>(program + n);
    bool anyAlternation = false;
    for (int32_t i = 0; i < n; ++i) {
        RegExpInstruction& ins = program[i];
        if (ins.opcode == OpAltEnd) anyAlternation = true;
        if (ins.opcode != OpString) continue;
        const uint8_t* text = static_cast<const uint8_t*>(ins.p) - ins.b;
        CopyBytes(text, pool, ins.b);
        ins.p = pool;
        pool += ins.b;
    }
    int32_t kind = LiteralPrefixNone;
    if (n > 0 && c.required != kRequiredLiteralDisabled && IsLiteralOp(program[0].opcode) &&
        !(n > 1 && IsQuantifierOp(program[1].opcode) && program[1].a == 0) && !anyAlternation) {
        kind = LiteralPrefixMandatory;
    } else if (IsLiteralAlternation(program, n)) {
        kind = LiteralPrefixAlternation;
    }
    state->instructionCount = n;
    state->matchLimit = kDefaultMatchLimit;
    state->requiredLiteral = c.required;
    state->literalPrefixKind = kind;
}

bool StartsWith(const uint8_t* p, int32_t length, const char* text) {
    const int32_t count = int32_t(std::strlen(text));
    return length >= count && std::memcmp(p, text, size_t(count)) == 0;
}

}  // namespace

int32_t SkipIgnored(const Compiler& c, int32_t i) {
    if ((c.options & OptionExtended) == 0) return i;
    for (;;) {
        if (IsPatternSpace(c.At(i)) && i < c.length) {
            ++i;
        } else if (c.At(i) == '#' && i < c.length) {
            while (i < c.length && c.pattern[i] != '\n') ++i;
        } else {
            return i;
        }
    }
}

int32_t ReadHex(const Compiler& c, int32_t* i, int32_t maxDigits) {
    uint32_t value = 0;
    for (int32_t k = 0; k < maxDigits; ++k) {
        const int32_t digit = HexValue(c.At(*i));
        if (digit < 0) break;
        value = value * 16 + uint32_t(digit);
        ++*i;
    }
    return int32_t(value);
}

int32_t ReadOctal(const Compiler& c, int32_t* i, int32_t maxDigits) {
    int32_t value = 0;
    for (int32_t k = 0; k < maxDigits && IsOctalDigit(c.At(*i)); ++k) value = value * 8 + (c.pattern[(*i)++] - '0');
    return value;
}

bool IsQuantifierAt(const Compiler& c, int32_t i) {
    const uint8_t b = c.At(i);
    if (b == '*' || b == '+' || b == '?') return true;
    if (b != '{') return false;
    ++i;
    while (IsDigit(c.At(i))) ++i;
    if (c.At(i) == '}') return true;
    if (c.At(i) != ',') return false;
    ++i;
    while (IsDigit(c.At(i))) ++i;
    return c.At(i) == '}';
}

void EmitLiteral(Compiler& c, int32_t start, int32_t count, bool track) {
    RegExpInstruction* ins;
    if (count == 1) {
        ins = &c.Emit(OpByte);
        ins->a = c.pattern[start];
    } else {
        ins = &c.Emit(OpString);
        ins->b = count;
        ins->p = c.pattern + start + count;  // becomes a pool pointer at the end
    }
    if (track && c.required != kRequiredLiteralDisabled && c.depth == 0) {
        ins->c = c.options;
        c.required = c.n - 1;
    }
}

void FlushRun(Compiler& c) {
    if (c.runLength == 0) return;
    EmitLiteral(c, c.pos - c.runLength, c.runLength, true);
    c.runLength = 0;
}

}  // namespace regexp

StatusCode impl::zorsRegExpInit(const char* pattern, const char* options, RegExpState* state, int32_t* errOffset) {
    if (pattern == nullptr || state == nullptr || errOffset == nullptr) return StatusNullPointer;
    const size_t length = std::strlen(pattern);
    if (regexp::StateSize(int64_t(length)) > INT32_MAX) return StatusBadLength;
    // A failed compilation must not look like a compiled pattern.
    state->magic = 0;

    regexp::Compiler c;
    c.pattern = reinterpret_cast<const uint8_t*>(pattern);
    c.length = int32_t(length);
    c.pos = 0;
    c.runLength = 0;
    c.program = state->program;
    c.n = 0;
    c.options = 0;
    c.depth = 0;
    c.groupSequence = 1;
    c.captureNumber = 1;
    c.required = regexp::kNoRequiredLiteral;
    c.captureSlotCount = 1;
    c.lastClassEnd = -1;
    c.quantifierEnd = -1;
    c.mergePending = false;
    c.errorOffset = 0;

    // A leading .* or .+ can only match from a line start, so the search need
    // try no other position.
    if ((c.length >= 2 && c.pattern[0] == '.' && (c.pattern[1] == '*' || c.pattern[1] == '+') && c.At(2) != '?') ||
        regexp::StartsWith(c.pattern, c.length, "(?:.*)") || regexp::StartsWith(c.pattern, c.length, "(?:.+)")) {
        RegExpInstruction& anchor = c.Emit(OpAssert);
        anchor.a = regexp::kLineStartAnchor;
    }

    if (options != nullptr) {
        for (const char* letter = options; *letter != '\0'; ++letter) {
            switch (*letter) {
                case 's': c.options |= OptionDotAll; break;
                case 'm': c.options |= OptionMultiline; break;
                case 'i': c.options |= OptionIgnoreCase; break;
                case 'x': c.options |= OptionExtended; break;
                case 'g': c.options |= OptionGlobal; break;
                default: *errOffset = 0; return StatusBadRegExpOption;
            }
        }
    }

    StatusCode st = regexp::ScanGroups(c);
    if (st == StatusOk) {
        state->options = c.options;
        state->captureSlotCount = c.captureSlotCount;
        state->format = regexp::kFormatUtf8;
        st = regexp::SecondPass(c);
    }
    if (st != StatusOk) {
        *errOffset = c.errorOffset;
        return st;
    }
    regexp::Finish(c, state);
    state->magic = ZORCH_REGEXP_MAGIC;
    return StatusOk;
}

}  // namespace zorch
