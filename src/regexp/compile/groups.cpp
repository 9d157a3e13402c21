// Parentheses: opening instructions of groups, inline options and comments,
// and at ) the closing analysis (folding needless groups, numbering, the checks
// of conditionals and lookbehinds, the labels of the group's alternatives).
#include "compiler.h"
#include "utf/utf.h"

namespace zorch::regexp {

namespace {

// Width of a group body in characters, or -1 when it is not a plain sequence
// of single-width atoms, literals and greedy counts.
int64_t BodyWidth(const RegExpInstruction* program, int32_t from, int32_t to) {
    // OpString adds its byte count here, not its characters, so a single two-byte character gives
    // 2 and is treated as a sequence. A greedy count adds nothing: a* and a{5} both give 1, and
    // CloseGroup relies on that to spot one atom with a quantifier.
    int64_t width = 0;
    for (int32_t i = from; i < to; ++i) {
        const RegExpInstruction& ins = program[i];
        if (IsSingleCharacterAtom(ins.opcode)) {
            width += 1;
            continue;
        }
        switch (ins.opcode) {
            case OpString: width += ins.b; break;
            case OpCharSet:
                width += 1;
                // Passes over the class items, which would otherwise be counted as atoms of their
                // own.
                i += ins.b;
                break;
            case OpGreedyQuant: break;
            default: return -1;
        }
    }
    return width;
}

// While compiling, an OpString's p points just past its text in the pattern, so the text starts b
// bytes earlier. Three bytes holding a two-byte character and an ASCII one count as 2.
int32_t Utf8Characters(const RegExpInstruction& ins) {
    const uint8_t* text = static_cast<const uint8_t*>(ins.p) - ins.b;  // still inside the pattern
    int32_t characters = 0;
    for (int32_t i = 0; i < ins.b; i += Utf8Length(text + i, ins.b - i)) ++characters;
    return characters;
}

// Adds up the current alternative in length and keeps the size of the latest atom or group in
// width, so that a quantifier record after it can multiply it. Nested groups are measured by
// recursion through their own b, so they must be closed already. Any alternative that differs from
// the first gives -1.
int64_t FixedLengthOf(const RegExpInstruction* program, int32_t opening, int32_t count) {
    int64_t length = 0;
    int64_t first = 0;
    bool firstAlternative = true;
    int64_t width = 0;
    const int32_t end = opening + 1 + count;
    for (int32_t i = opening + 1; i < end;) {
        const RegExpInstruction& ins = program[i];
        if (IsSingleCharacterAtom(ins.opcode) || ins.opcode == OpAnyByte) {
            length += 1;
            width = 1;
            ++i;
            if (length > INT32_MAX) return -1;
            continue;
        }
        switch (ins.opcode) {
            case OpString:
                // The matcher steps back by characters, so a literal counts its
                // UTF-8 characters, not its bytes.
                width = Utf8Characters(ins);
                length += width;
                ++i;
                break;
            case OpCharSet:
                length += 1;
                width = 1;
                i += 1 + ins.b;
                break;
            case OpGreedyQuant: case OpLazyQuant:
                // The atom was already counted once, so a{3} adds (3 - 1) * 1 to reach 3. Only the
                // minimum is read; this is exact because CloseGroup first refuses lookbehind
                // bodies with a quantifier whose bounds differ.
                if (ins.a == 0) length -= width;  // {0}: the atom takes no room at all
                else length += int64_t(ins.a - 1) * width;
                width = 0;
                ++i;
                break;
            case OpCaptureGroup: case OpGroup: case OpOnceGroup: case OpFlagGroup: case OpCondGroup: {
                int64_t inner = FixedLengthOf(program, i, ins.b);
                if (inner < 0) return inner;
                length += inner;
                // A quantifier after the group repeats all of it: (ab){3} counts 2, then adds (3 -
                // 1) * 2, giving 6.
                width = inner;
                // Steps over the opening, the b body instructions and the OpGroupEnd, so an
                // OpAltEnd met in this loop belongs to this group and not to an inner one.
                i += ins.b + 2;
                break;
            }
            case OpLookbehind: case OpNegLookbehind: case OpLookahead: case OpNegLookahead:
                width = 0;
                i += ins.b + 2;
                break;
            case OpAltEnd:
                if (firstAlternative) {
                    first = length;
                    firstAlternative = false;
                } else if (length != first) {
                    return -1;
                }
                length = 0;
                width = 0;
                ++i;
                break;
            default:
                width = 0;  // assertions take no room, however often repeated
                ++i;
                break;
        }
        // Testing after each step keeps length within 32 bits before the next one. The product of
        // a 32-bit count and a 32-bit width then fits in 64 bits, and the cast in FixedLength
        // loses nothing.
        if (length > INT32_MAX) return -1;
    }
    // No OpAltEnd follows the last alternative, so it is compared here.
    if (!firstAlternative && length != first) return -1;
    // A conditional without a no-branch matches the empty string when its
    // condition fails.
    if (program[opening].opcode == OpCondGroup && firstAlternative && length != 0) return -1;
    return length;
}

// Applies option text from i up to : or ); returns the offset of that byte, or
// -1 with the error set.
int32_t ReadOptionText(Compiler& c, int32_t i, int32_t* options) {
    // A minus holds for all letters after it: i-sx sets i and clears s and x. A second minus
    // changes nothing.
    bool clear = false;
    for (;; ++i) {
        int32_t bit = 0;
        switch (c.At(i)) {
            case ':': case ')': return i;
            case '-': clear = true; continue;
            case 'i': bit = OptionIgnoreCase; break;
            case 'm': bit = OptionMultiline; break;
            case 's': bit = OptionDotAll; break;
            case 'x': bit = OptionExtended; break;
            // The terminating zero also lands here, so option text that runs to the end of the
            // pattern fails instead of reading on.
            default: c.Fail(StatusBadRegExpSyntax, i); return -1;
        }
        *options = clear ? (*options & ~bit) : (*options | bit);
    }
}

}  // namespace

int32_t FixedLength(const RegExpInstruction* program, int32_t opening, int32_t count) {
    return int32_t(FixedLengthOf(program, opening, count));
}

// Expects the cursor on the (. A sequence number and a depth level are taken before the kind of
// group is known; text that turns out to open no group must hand both back through giveBack.
StatusCode OpenGroup(Compiler& c) {
    const int32_t open = c.pos;
    if (c.groupSequence > kMaxGroupSequence) return c.Fail(StatusBadRegExpSyntax, open);
    // The first pass keeps the nesting within the table; this only guards it.
    if (c.depth >= kSavedOptionsCount) return c.Fail(StatusBadRegExpSyntax, open);
    const int32_t sequence = c.groupSequence++;
    // CloseGroup reads this entry back after lowering depth, which ends any option change made
    // inside the group.
    c.savedOptions[c.depth++] = c.options;
    auto giveBack = [&c]() {
        --c.groupSequence;
        --c.depth;
    };
    auto opening = [&c, sequence, open](uint32_t opcode, int32_t textLength) -> RegExpInstruction& {
        RegExpInstruction& ins = c.Emit(opcode);
        ins.a = c.depth;   // until it closes: the depth it opened at
        ins.b = sequence;  // until it closes: its sequence number
        c.pos = open + textLength;
        return ins;
    };
    if (c.At(open + 1) != '?') {
        // Captures are numbered in the order of their opening parentheses, since the number is
        // taken here and not at the ).
        opening(OpCaptureGroup, 1).c = c.captureNumber++;
        return StatusOk;
    }
    const uint8_t kind = c.At(open + 2);
    switch (kind) {
        case ':': opening(OpGroup, 3); return StatusOk;
        case '=': opening(OpLookahead, 3); return StatusOk;
        case '!': opening(OpNegLookahead, 3); return StatusOk;
        case '>': opening(OpOnceGroup, 3); return StatusOk;
        case '<':
            if (c.At(open + 3) == '=') opening(OpLookbehind, 4);
            else if (c.At(open + 3) == '!') opening(OpNegLookbehind, 4);
            else return c.Fail(StatusBadRegExpSyntax, open + 3);
            return StatusOk;
        case '#': {
            int32_t i = open + 3;
            while (i < c.length && c.pattern[i] != ')') ++i;
            giveBack();
            // The comment ends at the first ), with no way to escape one. Without a ) the cursor
            // stops on the terminator, never past it.
            c.pos = i < c.length ? i + 1 : c.length;
            return StatusOk;
        }
        case ')':
            giveBack();
            c.pos = open + 3;
            return StatusOk;
        case '(': {
            const int32_t condition = open + 3;
            const uint8_t b = c.At(condition);
            if (b == '?') {
                // Only a lookaround can be a condition. Anything else, option
                // text above all, would be read differently by the first pass,
                // which passes over the condition's parenthesis.
                const uint8_t kind = c.At(condition + 1);
                const uint8_t behind = c.At(condition + 2);
                const bool lookaround =
                    kind == '=' || kind == '!' || (kind == '<' && (behind == '=' || behind == '!'));
                if (!lookaround) return c.Fail(StatusBadRegExpSyntax, open + 2);
                // Only the two bytes (? are consumed, so the cursor stands on the condition's own
                // ( and the next OpenGroup call makes the lookaround the first body instruction.
                opening(OpCondGroup, 2);  // the condition group follows as written
                return StatusOk;
            }
            if (!IsDigit(b) && b != ')') return c.Fail(StatusBadRegExpSyntax, condition);
            int32_t i = condition;
            int32_t number = 0;
            while (i < condition + 3 && IsDigit(c.At(i))) number = number * 10 + (c.pattern[i++] - '0');
            // At most three digits are read, so a fourth one is found here in place of the ) and
            // is a syntax error.
            if (c.At(i) != ')') return c.Fail(StatusBadRegExpSyntax, i);
            const int32_t digits = i - condition;
            if (digits == 0 || number == 0 || number >= c.captureSlotCount)
                return c.Fail(StatusBadReference, i + 1 - digits);
            // The condition's ) is consumed too, so it never reaches CloseGroup. For (?(12) at
            // offset 0, i is 5 and the text length 6.
            opening(OpCondGroup, i + 1 - open);
            RegExpInstruction& reference = c.Emit(OpBackref);
            reference.a = number;
            reference.b = 0;
            return StatusOk;
        }
        default: break;
    }
    // Works on a copy, so bad option text leaves the options in force untouched.
    int32_t options = c.options;
    const int32_t stop = ReadOptionText(c, open + 2, &options);
    if (stop < 0) return StatusBadRegExpSyntax;
    if (c.pattern[stop] == ':') {
        opening(OpFlagGroup, stop + 1 - open).c = options;
        c.options = options;
        return StatusOk;
    }
    // Options alone: no group; they hold until the enclosing group closes.
    const int32_t textLength = stop - (open + 2);
    // The extended option alone affects how the pattern is read, so no OpSetFlags is emitted for x
    // or -x. Mixed text such as xi does emit one.
    const bool extendedOnly = (textLength == 1 && c.pattern[open + 2] == 'x') ||
                              (textLength == 2 && c.pattern[open + 2] == '-' && c.pattern[open + 3] == 'x');
    if (!extendedOnly) c.Emit(OpSetFlags).a = options;
    c.options = options;
    giveBack();
    c.pos = stop + 1;
    return StatusOk;
}

StatusCode CloseGroup(Compiler& c) {
    const int32_t close = c.pos;
    c.pos = close + 1;
    --c.depth;
    const int32_t level = c.depth + 1;
    int32_t open = c.n - 1;
    while (open >= 0 && !(IsGroupOpening(c.program[open].opcode) && c.program[open].a == level)) --open;
    if (open < 0) return c.Fail(StatusBadRegExpSyntax, close);  // the first pass balanced them
    RegExpInstruction* program = c.program;
    RegExpInstruction& opening = program[open];
    const int32_t bodyLength = c.n - open - 1;
    const int64_t width = BodyWidth(program, open + 1, c.n);
    const int32_t restored = c.savedOptions[c.depth];
    c.options = restored;

    if (opening.opcode == OpGroup &&
        ((bodyLength == 1 && width == 1) || (width > 1 && !IsQuantifierAt(c, SkipIgnored(c, c.pos))))) {
        // The group adds nothing: its body takes its place.
        for (int32_t i = open; i < c.n - 1; ++i) program[i] = program[i + 1];
        --c.n;
        --c.groupSequence;
        if (c.lastClassEnd > open) --c.lastClassEnd;
        return StatusOk;
    }

    const uint32_t kind = opening.opcode;
    const int32_t sequence = opening.b;
    const bool positive = kind == OpFlagGroup || kind == OpCondGroup || kind == OpCaptureGroup || kind == OpGroup;
    const int32_t group = positive ? sequence : -sequence;

    if (kind == OpCondGroup) {
        bool valid = false;
        if (bodyLength > 0) {
            const RegExpInstruction& condition = program[open + 1];
            if (condition.opcode == OpBackref) {
                valid = !(open + 2 < c.n && IsQuantifierOp(program[open + 2].opcode));
            } else if (IsLookaround(condition.opcode)) {
                const int32_t after = open + 1 + condition.b + 2;
                valid = !(after < c.n && IsQuantifierOp(program[after].opcode));
            }
        }
        if (!valid) return c.Fail(StatusBadRegExpSyntax, close);
    }
    if (IsLookbehind(kind)) {
        for (int32_t i = open + 1; i < c.n; ++i) {
            const RegExpInstruction& ins = program[i];
            if (ins.opcode == OpCharSet) {
                i += ins.b;
                continue;
            }
            if (ins.opcode == OpBackref || (IsQuantifierOp(ins.opcode) && ins.a != ins.b))
                return c.Fail(StatusBadRegExpSyntax, close);
        }
    }
    int32_t alternatives = 0;
    for (int32_t i = open + 1; i < c.n; ++i) {
        if (program[i].opcode == OpCharSet) {
            i += program[i].b;
        } else if (program[i].opcode == OpAltEnd && program[i].a == level) {
            program[i].a = group;
            ++alternatives;
        }
    }
    if (kind == OpCondGroup && alternatives > 1) return c.Fail(StatusBadRegExpSyntax, close);

    opening.a = group;
    opening.b = bodyLength;
    if (IsLookbehind(kind)) {
        const int32_t length = FixedLength(program, open, bodyLength);
        if (length < 0) return c.Fail(StatusBadRegExpSyntax, close);
        opening.c = length;
    }
    RegExpInstruction& end = c.Emit(OpGroupEnd);
    end.a = group;
    end.b = restored;
    end.c = ((kind == OpCaptureGroup || kind == OpGroup) && bodyLength > 0 &&
             IsQuantifierOp(program[c.n - 2].opcode) && width == 1)
                ? RepeatMarkRepeatedBody
                : RepeatMarkNone;
    return StatusOk;
}

}  // namespace zorch::regexp
