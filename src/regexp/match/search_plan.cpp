// Building the search plan from a compiled program.
#include "search_plan.h"

#include <initializer_list>

#include "atoms.h"
#include "regexp/program.h"

namespace zorch::regexp {

namespace {

struct Anchoring {
    int32_t mode;
    int32_t firstSeparator;
    bool lineStartByLeadingAny = false;
};

Anchoring AnchoringOf(const RegExpState* state) {
    const int32_t n = state->instructionCount;
    const RegExpInstruction* program = state->program;
    if (n == 0 || program[0].opcode != OpAssert) return {AnchorNone, 0};
    for (int32_t i = 0; i < n; i = NextInstruction(program, i))
        if (program[i].opcode == OpAltEnd && program[i].a == 0) return {AnchorNone, i};
    int32_t mode = AnchorNone;
    bool byLeadingAny = false;
    switch (program[0].a) {
        case AssertSubjectStart: case AssertSearchStart: mode = AnchorStart; break;
        case AssertLineStart: mode = (state->options & OptionMultiline) ? AnchorLineStart : AnchorStart; break;
        // Holds only at the start and after line feeds: no other position can match.
        case AssertLineStartAnchor:
            mode = AnchorLineStart;
            byLeadingAny = true;
            break;
        default: break;
    }
    // An optional assertion anchors nothing.
    if (n > 1 && IsQuantifierOp(program[1].opcode) && program[1].a == 0) mode = AnchorNone;
    return {mode, n, byLeadingAny && mode == AnchorLineStart};
}

// Does any part of the program ignore case: its options, or an option change
// inside it.
bool AnyPartIgnoresCase(const RegExpState* state) {
    if ((state->options & OptionIgnoreCase) != 0) return true;
    for (int32_t i = 0; i < state->instructionCount; i = NextInstruction(state->program, i)) {
        const RegExpInstruction& ins = state->program[i];
        if ((ins.opcode == OpSetFlags && (ins.a & OptionIgnoreCase)) ||
            (ins.opcode == OpFlagGroup && (ins.c & OptionIgnoreCase)))
            return true;
    }
    return false;
}

// The bytes that can begin a match, found by walking the start of the
// program: a byte outside them, or the end of the subject, cannot start one.
// Each step keeps to a superset; where a construct is not looked into, every
// byte is allowed.
class FirstBytes {
public:
    explicit FirstBytes(const RegExpState* state)
        : program_(state->program), n_(state->instructionCount), foldCase_(AnyPartIgnoresCase(state)),
          utf8_(state->format == kFormatUtf8) {}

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
    // The first bytes of the characters of the same folding as `codePoint`
    // (U+212A for k), where any part of the pattern ignores case.
    void AddFolding(ByteSet* set, int32_t codePoint) const {
        if (!foldCase_) return;
        int32_t members[kLargestFolding];
        const int32_t count = CodePointsOfFolding(codePoint, members);
        for (int32_t k = 0; k < count; ++k) set->Add(Utf8LeadByte(members[k]));
    }
    // A literal begins with its first byte, or in UTF-8 format with ignore-case
    // with any character of the folding of the character it begins with.
    void AddLiteral(ByteSet* set, const uint8_t* bytes, int32_t length) const {
        AddByte(set, bytes[0]);
        const LiteralCharacter first = LiteralCharacterAt(bytes, length);
        if (utf8_ && first.length > 1) AddFolding(set, first.value);
    }
    // The dot may match a line feed, depending on options the walk does
    // not follow: it counts as matching everything.
    static void AddEscape(ByteSet* set, int32_t letter) { set->Merge(EscapeBytes(letter, OptionDotAll)); }
    // The bytes a class item or atom can begin with.
    void AddAtom(const RegExpInstruction* program, int32_t i, ByteSet* set) const {
        const RegExpInstruction& ins = program[i];
        switch (ins.opcode) {
            case OpByte: AddByte(set, uint32_t(ins.a)); break;
            case OpString: AddLiteral(set, static_cast<const uint8_t*>(ins.p), ins.b); break;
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
                        // A multi-byte character is tested by its code point,
                        // which may share a letter's folding.
                        for (int32_t b = item.a < 0 ? 0 : item.a; b <= item.b; ++b) {
                            AddByte(set, uint32_t(b));
                            if (IsAsciiLetter(uint8_t(b))) AddFolding(set, b);
                        }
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
    bool utf8_;
};

// A pattern that begins with an unbounded repeat, greedy or lazy, of a class,
// class escape or byte (alone, or as the whole body of a group that is not
// repeated, when no back-reference can read that group). An attempt at p that
// fails has tried the rest at every place from p plus the minimum up to the
// end E of the run (the greedy one from E down, the lazy one from the minimum
// up). An attempt from a later start inside the run tries the rest at a part
// of those same places, in the same state but for more depth left; so when
// the attempt at p failed without meeting a budget, every start up to E fails
// too. The minimum does not matter: a minimum of 0 only adds the place p.
int32_t LeadingRepeatOf(const RegExpState* state) {
    const RegExpInstruction* program = state->program;
    const int32_t n = state->instructionCount;
    int32_t atom = 0;
    if (n > 0 && (program[0].opcode == OpCaptureGroup || program[0].opcode == OpGroup)) {
        atom = 1;
        const int32_t after = AfterGroup(program, 0);
        if (after < n && IsQuantifierOp(program[after].opcode)) return -1;
        for (int32_t i = 0; i < n; i = NextInstruction(program, i))
            if (program[i].opcode == OpBackref) return -1;
    }
    if (atom >= n || (program[atom].opcode != OpCharSet && program[atom].opcode != OpClassEscape &&
                      program[atom].opcode != OpByte))
        return -1;
    const int32_t record = NextInstruction(program, atom);
    if (record >= n || !IsQuantifierOp(program[record].opcode) || program[record].b != kUnbounded) return -1;
    if (atom == 1 && record + 1 != GroupEndIndex(program, 0)) return -1;  // the repeat is the whole body
    return atom;
}

// The literal that follows the leading repeat directly (or the group that is
// all of it), and is not repeated itself: every match has it right after the
// repeat's run.
int32_t LiteralAfterLeadingRun(const RegExpState* state, int32_t leading) {
    if (leading < 0) return -1;
    const RegExpInstruction* program = state->program;
    const int32_t n = state->instructionCount;
    const int32_t literal = leading == 0 ? NextInstruction(program, 0) + 1  // past the quantifier record
                                         : AfterGroup(program, 0);
    if (literal >= n || !IsLiteralOp(program[literal].opcode)) return -1;
    if (literal + 1 < n && IsQuantifierOp(program[literal + 1].opcode)) return -1;
    return literal;
}

// A byte that every match contains: a top-level literal that is not optional,
// of a byte that matches only itself (no letter, which ignore-case would
// widen, and in UTF-8 format with ignore-case no byte of a character, which
// matches any character of its folding). None when there are top-level
// alternatives.
int32_t RequiredByte(const RegExpState* state) {
    const RegExpInstruction* program = state->program;
    const int32_t n = state->instructionCount;
    const bool foldsCharacters = state->format == kFormatUtf8 && AnyPartIgnoresCase(state);
    for (int32_t i = 0; i < n;) {
        const RegExpInstruction& ins = program[i];
        if (ins.opcode == OpAltEnd) return -1;
        int32_t next = IsGroupOpening(ins.opcode) ? AfterGroup(program, i) : NextInstruction(program, i);
        const bool optional = next < n && IsQuantifierOp(program[next].opcode) && program[next].a == 0;
        if (!optional && IsLiteralOp(ins.opcode)) {
            const uint8_t* bytes = ins.opcode == OpByte ? reinterpret_cast<const uint8_t*>(&ins.a)
                                                        : static_cast<const uint8_t*>(ins.p);
            int32_t length = ins.opcode == OpByte ? 1 : ins.b;
            // A repeated string's last character of several bytes compares as a
            // code point (the value of a lone byte too): its bytes are not needed.
            if (ins.opcode == OpString && next < n && IsQuantifierOp(program[next].opcode)) {
                const int32_t tail = CharacterLengthBefore(bytes, bytes + length);
                if (tail > 1) length -= tail;
            }
            for (int32_t k = 0; k < length; ++k)
                if (!IsAsciiLetter(bytes[k]) && !(foldsCharacters && bytes[k] >= 0x80)) {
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

}  // namespace

bool NestsPerIteration(const RegExpState* state) {
    const RegExpInstruction* program = state->program;
    for (int32_t i = 0; i + 1 < state->instructionCount; ++i)
        if (program[i].opcode == OpGroupEnd && IsQuantifierOp(program[i + 1].opcode) && program[i + 1].b > 1)
            return true;
    return false;
}

void SearchPlan::LearnFirstBytes() {
    firstBytesKnown = true;
    if (!fastPaths) return;
    skipByFirstByte = FirstBytes(state).Find(&firstBytes);
    firstBytesAligned = firstBytes.bits[2] == 0;  // none of 0x80-0xBF
}

SearchPlan MakeSearchPlan(const RegExpState* state, bool fastPaths) {
    const uint32_t options = uint32_t(state->options);
    const Anchoring anchoring = AnchoringOf(state);
    // Field by field: the parts learned later keep their own initial values,
    // and the scanner's tables stay unset until a scan needs them.
    SearchPlan plan;
    plan.state = state;
    plan.anchorMode = anchoring.mode;
    plan.lineStartByLeadingAny = anchoring.lineStartByLeadingAny;
    plan.firstSeparator = anchoring.firstSeparator;
    plan.options = options;
    plan.alternatives = false;
    plan.fastPaths = fastPaths;
    plan.requiredByte = -1;
    plan.nestsPerIteration = false;
    plan.leadingRepeat = -1;
    plan.runLiteral = -1;
    plan.runNestsPerCharacter = false;
    for (int32_t i = 0; i < state->instructionCount && !plan.alternatives; i = NextInstruction(state->program, i))
        plan.alternatives = state->program[i].opcode == OpAltEnd && state->program[i].a == 0;
    plan.requiredByte = RequiredByte(state);
    plan.leadingRepeat = plan.alternatives ? -1 : LeadingRepeatOf(state);
    plan.runLiteral = LiteralAfterLeadingRun(state, plan.leadingRepeat);
    plan.runNestsPerCharacter =
        plan.runLiteral >= 0 && state->program[plan.leadingRepeat].opcode == OpCharSet &&
        state->program[NextInstruction(state->program, plan.leadingRepeat)].opcode == OpGreedyQuant;
    plan.nestsPerIteration = NestsPerIteration(state);
    if (!fastPaths) {
        plan.requiredByte = -1;
        plan.leadingRepeat = -1;
        plan.runLiteral = -1;
        if (plan.lineStartByLeadingAny) plan.anchorMode = AnchorNone;
        plan.lineStartByLeadingAny = false;
    }
    return plan;
}

}  // namespace zorch::regexp
