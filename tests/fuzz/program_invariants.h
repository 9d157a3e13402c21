// The structure a successful compilation promises every search: operands that
// name instructions stay inside the program, group bodies nest and end in
// their own OpGroupEnd, numbers stay inside their tables, the pool holds the
// strings in program order, and the header's summaries agree with the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zorch.h"

namespace zorch::fuzz {

// Judges a compiled regular expression without running it: ProgramFault compares the header and
// instructions of a RegExpState with each other, with the pattern text and with the option bits,
// and returns a message for the first rule that fails. It bounds the instruction count before
// reading an instruction, then walks the program once with a stack of open groups. The small
// predicates sort opcodes for that walk, while WantsLineStartAnchor and ExpectedPrefixKind work
// out separately what the header and first instruction should say. The state is only read.
inline constexpr int32_t kUnbounded = ZORCH_REGEXP_UNBOUNDED;

inline bool IsQuantifier(uint32_t op) { return op == OpGreedyQuant || op == OpLazyQuant; }
inline bool IsLiteral(uint32_t op) { return op == OpByte || op == OpString; }
inline bool IsLookaround(uint32_t op) { return op >= OpLookbehind && op <= OpNegLookahead; }
// OpLookbehind to OpOnceGroup, OpSetFlags excluded: the instructions that open a body.
inline bool OpensGroup(uint32_t op) { return op >= OpLookbehind && op <= OpOnceGroup && op != OpGroupEnd; }
// The opcodes that may stand among the items counted by an OpCharSet.
inline bool IsClassItem(uint32_t op) {
    return op == OpByte || op == OpCodePoint || op == OpByteRange || op == OpClassEscape || op == OpProperty ||
           op == OpCodeRange || op == OpCodeRanges;
}

// strchr also finds the terminating zero and narrows its argument to char, so both bounds matter:
// without the upper one, 0x15E would be taken for '^' (0x5E).
inline bool IsOneOf(int32_t value, const char* letters) {
    return value > 0 && value < 0x80 && std::strchr(letters, value) != nullptr;
}

// The line-start anchor goes in front of a pattern that opens with a greedy
// `.*` or `.+`, bare or as the whole of a first non-capturing group.
inline bool WantsLineStartAnchor(const char* pattern) {
    const size_t length = std::strlen(pattern);
    // With exactly two characters, pattern[2] is the terminating zero, so the read stays inside
    // the string. `.*a` wants the anchor, the lazy `.*?a` does not.
    if (length >= 2 && pattern[0] == '.' && (pattern[1] == '*' || pattern[1] == '+') && pattern[2] != '?') return true;
    // The closing parenthesis is part of the comparison, so `(?:.*)b` matches but `(?:.*b)` and
    // `(?:.*?)` do not.
    return length >= 6 && (std::memcmp(pattern, "(?:.*)", 6) == 0 || std::memcmp(pattern, "(?:.+)", 6) == 0);
}

// The literal-prefix kind that the finished program calls for.
inline int32_t ExpectedPrefixKind(const RegExpState* state) {
    const int32_t n = state->instructionCount;
    const RegExpInstruction* program = state->program;
    bool anyAlternative = false;
    // Counts alternatives at every depth, whereas a requiredLiteral of -2 speaks only of top-level
    // ones.
    for (int32_t i = 0; i < n; ++i) anyAlternative |= program[i].opcode == OpAltEnd;
    // Kind 1 needs a leading literal that must occur: a quantifier behind it with a minimum of 0
    // rules it out, a minimum of 1 does not.
    if (n > 0 && state->requiredLiteral != -2 && IsLiteral(program[0].opcode) && !anyAlternative &&
        !(n > 1 && IsQuantifier(program[1].opcode) && program[1].a == 0))
        return 1;
    // Literals sit at even indices and OpAltEnd at odd ones, so three literals make five
    // instructions. An even count would end in OpAltEnd, which is an empty last branch.
    if (n >= 3 && n % 2 == 1) {
        bool alternationOfLiterals = true;
        for (int32_t i = 0; i < n; ++i)
            alternationOfLiterals &= i % 2 == 1 ? program[i].opcode == OpAltEnd : IsLiteral(program[i].opcode);
        if (alternationOfLiterals) return 2;
    }
    return 0;
}

// The first broken rule of the program compiled from `pattern` with the option
// bits `options` into an object of `objectSize` bytes, or an empty string.
inline std::string ProgramFault(const RegExpState* state, size_t objectSize, const char* pattern, int32_t options) {
    auto at = [](int32_t i, const char* rule) { return "instruction " + std::to_string(i) + ": " + rule; };
    const int32_t length = int32_t(std::strlen(pattern));
    const int32_t n = state->instructionCount;
    if (state->magic != ZORCH_REGEXP_MAGIC) return "magic not set";
    if (state->options != options) return "options differ from the options string";
    if (state->format != RegExpFormatUtf8 || state->matchLimit != ZORCH_REGEXP_DEFAULT_MATCH_LIMIT)
        return "format or match limit not reset";
    // Allows one instruction per pattern byte plus one for the line-start anchor, which has no
    // byte of its own. The cast to size_t in the next check relies on n not being negative.
    if (n < 0 || n > length + 1) return "instruction count out of range";
    if (offsetof(RegExpState, program) + size_t(n) * sizeof(RegExpInstruction) > objectSize)
        return "program beyond the object";
    if (state->captureSlotCount < 1 || state->captureSlotCount > ZORCH_REGEXP_MAX_GROUPS + 1)
        return "capture slot count out of range";

    const RegExpInstruction* program = state->program;
    // One entry per group whose body the walk is inside; alternatives counts only the OpAltEnd
    // directly in that group, not those of nested groups.
    struct Open {
        int32_t opener;
        int32_t end;
        int32_t alternatives;
    };
    std::vector<Open> open;
    std::vector<bool> groupNumberUsed(ZORCH_REGEXP_MAX_GROUPS, false);
    // The string pool begins right behind the last instruction.
    const uint8_t* poolNext = reinterpret_cast<const uint8_t*>(program + n);
    const uint8_t* objectEnd = reinterpret_cast<const uint8_t*>(state) + objectSize;
    int32_t lastCapture = 0;
    bool topLevelAlternative = false;

    for (int32_t i = 0; i < n; ++i) {
        const RegExpInstruction& ins = program[i];
        const uint32_t op = ins.opcode;
        if (op < OpByte || op > OpGrapheme) return at(i, "unknown opcode");
        // After a class this is its last item, because the walk jumps over items; a quantifier
        // there is therefore accepted.
        const uint32_t before = i > 0 ? program[i - 1].opcode : 0;
        if (IsQuantifier(op)) {
            if (i == 0 || IsQuantifier(before) || before == OpAltEnd || OpensGroup(before) || before == OpSetFlags)
                return at(i, "quantifier with nothing to repeat");
            if (ins.a < 0 || ins.a > ins.b || ins.b > kUnbounded) return at(i, "quantifier bounds");
        } else if (OpensGroup(op)) {
            // Lookarounds and once-groups carry their number negated. Removing the sign puts all
            // groups in one number space, so -3 on a once-group clashes with 3 on a plain group.
            const bool negative = IsLookaround(op) || op == OpOnceGroup;
            const int32_t number = negative ? -ins.a : ins.a;
            if (number < 1 || number >= ZORCH_REGEXP_MAX_GROUPS) return at(i, "group number out of range");
            if (groupNumberUsed[size_t(number)]) return at(i, "group number used twice");
            groupNumberUsed[size_t(number)] = true;
            // b counts the body's instructions: an opener at 2 with b = 3 has its body at 3 to 5
            // and its OpGroupEnd at 6. The 64-bit sum cannot overflow.
            const int64_t end = int64_t(i) + ins.b + 1;
            if (ins.b < 0 || end >= n) return at(i, "group body beyond the program");
            if (!open.empty() && end >= open.back().end) return at(i, "group body not nested in its parent");
            if (program[end].opcode != OpGroupEnd || program[end].a != ins.a)
                return at(i, "group body not closed by its own OpGroupEnd");
            if (op == OpCaptureGroup) {
                // Capture numbers must rise in program order, though gaps pass.
                if (ins.c <= lastCapture || ins.c >= state->captureSlotCount) return at(i, "capture number");
                lastCapture = ins.c;
            }
            // The condition is the first body instruction, so a body of at least one makes
            // program[i + 1] part of the group.
            if (op == OpCondGroup &&
                (ins.b < 1 || !(program[i + 1].opcode == OpBackref || IsLookaround(program[i + 1].opcode))))
                return at(i, "conditional group without its condition");
            if ((op == OpLookbehind || op == OpNegLookbehind) && ins.c < 0) return at(i, "lookbehind width");
            open.push_back({i, int32_t(end), 0});
        } else if (op == OpGroupEnd) {
            if (open.empty() || open.back().end != i) return at(i, "OpGroupEnd of no open group");
            const RegExpInstruction& opener = program[open.back().opener];
            open.pop_back();
            const bool quantified = i + 1 < n && IsQuantifier(program[i + 1].opcode);
            if (quantified && IsLookaround(opener.opcode)) return at(i, "quantified lookaround");
            if (ins.c != 0 && ins.c != 1 && ins.c != -1) return at(i, "repeat mark");
            // A zero mark always passes. A nonzero one needs a body ending in a quantifier, and is
            // -1 exactly when the group itself is quantified, otherwise 1.
            if (ins.c != 0) {
                if (opener.opcode != OpCaptureGroup && opener.opcode != OpGroup)
                    return at(i, "repeat mark on this group kind");
                if (!IsQuantifier(before)) return at(i, "repeat mark on a body without a final quantifier");
                if ((ins.c == -1) != quantified) return at(i, "repeat mark disagrees with the group's quantifier");
            }
        } else if (op == OpAltEnd) {
            // Top-level alternatives carry 0, others the signed number of the innermost open
            // group.
            const int32_t owner = open.empty() ? 0 : program[open.back().opener].a;
            if (ins.a != owner) return at(i, "alternative carries another group's number");
            if (open.empty())
                topLevelAlternative = true;
            else if (++open.back().alternatives > 1 && program[open.back().opener].opcode == OpCondGroup)
                return at(i, "conditional group with more than two branches");
        } else if (op == OpBackref) {
            if (ins.a < 1 || ins.a >= state->captureSlotCount) return at(i, "back-reference to no capture");
        } else if (op == OpCharSet) {
            // A class at 4 with b = 3 occupies 5 to 7, so n must be at least 8.
            if ((ins.a != 0 && ins.a != -1) || ins.b < 1 || int64_t(i) + ins.b >= n) return at(i, "class shape");
            for (int32_t k = i + 1; k <= i + ins.b; ++k) {
                if (!IsClassItem(program[k].opcode)) return at(k, "not a class item");
                if (program[k].opcode == OpCodeRanges && program[k].p == nullptr) return at(k, "script without table");
            }
            // Keeps the items from being judged as standalone instructions; the loop's own
            // increment then moves past the last one.
            i += ins.b;
        } else if (op == OpString) {
            if (ins.b < 2) return at(i, "string shorter than two bytes");
            // Strings lie back to back: after a first string of 3 bytes, the next must start 3
            // bytes into the pool.
            if (ins.p != poolNext) return at(i, "string not next in the pool");
            poolNext += ins.b;
            if (poolNext > objectEnd) return at(i, "pool beyond the object");
        } else if (op == OpAssert) {
            // 0x80 marks the line-start anchor, allowed only as the first instruction.
            if (ins.a == 0x80 ? i != 0 : !IsOneOf(ins.a, "^$ABGZbz")) return at(i, "assertion letter");
        } else if (op == OpClassEscape) {
            if (!IsOneOf(ins.a, ".dDsSwW")) return at(i, "class escape letter");
        } else if (op == OpCodeRanges) {
            if (ins.p == nullptr) return at(i, "script without table");
        }
    }
    if (!open.empty()) return "group left open";

    const bool anchored = n > 0 && program[0].opcode == OpAssert && program[0].a == 0x80;
    if (anchored != WantsLineStartAnchor(pattern)) return "line-start anchor disagrees with the pattern";

    // Either an instruction index, -1, or -2 when a top-level alternative rules a required literal
    // out.
    const int32_t r = state->requiredLiteral;
    if (r == -2) {
        if (!topLevelAlternative) return "required literal disabled without a top-level alternative";
    } else if (topLevelAlternative) {
        return "required literal kept beside a top-level alternative";
    } else if (r >= 0) {
        if (r >= n || !IsLiteral(program[r].opcode)) return "required literal is no literal instruction";
        // Only the literal's own quantifier, one that keeps it mandatory, may follow it.
        if (n - r > 2) return "required literal is not the last item";
        // With n = 5, a literal at 4 stands last, and one at 3 needs a quantifier at 4 with a
        // minimum of 1 or more.
        if (n - r == 2 && !(IsQuantifier(program[r + 1].opcode) && program[r + 1].a >= 1))
            return "required literal followed by more than a mandatory quantifier";
    } else if (r != -1) {
        return "required literal value";
    }
    // Comes last because the expected kind depends on requiredLiteral, which has been checked by
    // now.
    if (state->literalPrefixKind != ExpectedPrefixKind(state)) return "literal-prefix kind disagrees with the program";
    return {};
}

}  // namespace zorch::fuzz
