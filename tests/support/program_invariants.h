// Structural checks of a compiled program, shared by the compiler's randomized
// test and the fuzz targets: every index in range, group bodies nested and
// closed by their own end marker, capture numbers below captureSlotCount, the
// required literal and literal-prefix kind consistent with the program. A
// program that passes can be run by the matcher without walking off its end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zorch.h"

namespace zorch::test {

// The first broken invariant of the program in `state` (an object of
// `objectSize` bytes compiled from a pattern of `patternLength` bytes), or an
// empty string when there is none.
inline std::string ProgramFault(const RegExpState* state, size_t objectSize, size_t patternLength) {
    const int32_t n = state->instructionCount;
    if (n < 0 || int64_t(n) > int64_t(patternLength) + 1) return "instruction count out of range";
    const RegExpInstruction* program = state->program;
    const int32_t slots = state->captureSlotCount;
    if (slots < 1 || slots > ZORCH_REGEXP_MAX_GROUPS + 1) return "capture slot count out of range";
    const auto* pool = reinterpret_cast<const uint8_t*>(program + n);
    const auto* objectEnd = reinterpret_cast<const uint8_t*>(state) + objectSize;

    struct Open {
        int32_t group;
        int32_t endIndex;
    };
    std::vector<Open> open;
    std::vector<int32_t> groupNumbers;
    std::vector<int32_t> captureNumbers;
    bool anyAlternation = false;
    for (int32_t i = 0; i < n; ++i) {
        const RegExpInstruction& ins = program[i];
        const uint32_t op = ins.opcode;
        const std::string at = " at " + std::to_string(i);
        if (opcode_info(op) == nullptr) return "bad opcode" + at;
        if (!open.empty() && i > open.back().endIndex) return "group body not closed" + at;
        switch (op) {
            case OpAltEnd:
                anyAlternation = true;
                if (ins.a != (open.empty() ? 0 : open.back().group)) return "alternative of another group" + at;
                break;
            case OpGroupEnd:
                if (open.empty() || open.back().endIndex != i || open.back().group != ins.a)
                    return "group end without its opening" + at;
                open.pop_back();
                break;
            case OpBackref:
                if (ins.a < 1 || ins.a >= slots) return "reference to no group" + at;
                break;
            case OpGreedyQuant: case OpLazyQuant:
                if (i == 0 || ins.a < 0 || ins.a > ins.b || ins.b > ZORCH_REGEXP_UNBOUNDED) return "bad quantifier" + at;
                break;
            case OpString: {
                const auto* bytes = static_cast<const uint8_t*>(ins.p);
                if (ins.b < 2 || bytes < pool || bytes + ins.b > objectEnd) return "string outside the pool" + at;
                break;
            }
            case OpCharSet:
                if (ins.b < 1 || int64_t(i) + ins.b >= n) return "class items out of range" + at;
                for (int32_t k = i + 1; k <= i + ins.b; ++k) {
                    if (!opcode_has(program[k].opcode, OpTraitClassItem)) return "bad class item" + at;
                }
                i += ins.b;
                break;
            default: break;
        }
        if (opcode_has(op, OpTraitOpensGroup)) {
            const bool positive = !opcode_has(op, OpTraitSubprogram);
            if (ins.b < 0 || int64_t(i) + ins.b + 1 >= n) return "group end out of range" + at;
            if ((ins.a > 0) != positive || ins.a == 0) return "group number of the wrong sign" + at;
            if (!open.empty() && i + ins.b + 1 > open.back().endIndex) return "groups not nested" + at;
            if (program[i + ins.b + 1].opcode != OpGroupEnd) return "group body not ended by its end marker" + at;
            if (op == OpCondGroup) {
                const uint32_t condition = ins.b > 0 ? program[i + 1].opcode : 0;
                if (condition != OpBackref && !opcode_has(condition, OpTraitLookaround))
                    return "condition neither a reference nor a lookaround" + at;
            }
            if (opcode_has(op, OpTraitLookbehind) && ins.c < 0) return "negative lookbehind length" + at;
            open.push_back({ins.a, i + ins.b + 1});
            groupNumbers.push_back(ins.a < 0 ? -ins.a : ins.a);
            if (op == OpCaptureGroup) captureNumbers.push_back(ins.c);
        }
    }
    if (!open.empty()) return "group left open";

    std::sort(groupNumbers.begin(), groupNumbers.end());
    for (size_t k = 0; k < groupNumbers.size(); ++k) {
        if (groupNumbers[k] < 1 || groupNumbers[k] >= ZORCH_REGEXP_MAX_GROUPS) return "group number out of range";
        if (k > 0 && groupNumbers[k - 1] == groupNumbers[k]) return "group number used twice";
    }
    for (size_t k = 0; k < captureNumbers.size(); ++k) {
        if (captureNumbers[k] < 1 || captureNumbers[k] >= slots) return "capture number without a slot";
        if (k > 0 && captureNumbers[k - 1] >= captureNumbers[k]) return "capture numbers out of order";
    }

    const int32_t required = state->requiredLiteral;
    if (required >= n || required < ZORCH_REGEXP_REQUIRED_LITERAL_DISABLED) return "required literal out of range";
    if (required >= 0) {
        if (!opcode_has(program[required].opcode, OpTraitLiteral)) return "required literal is no literal";
        for (int32_t i = required + 1; i < n; ++i)
            if (!opcode_has(program[i].opcode, OpTraitQuantifier))
                return "required literal is not the last item";
    }
    const auto isLiteral = [&](int32_t i) { return opcode_has(program[i].opcode, OpTraitLiteral); };
    switch (state->literalPrefixKind) {
        case RegExpPrefixNone: break;
        case RegExpPrefixLiteral:
            if (n < 1 || !isLiteral(0) || anyAlternation) return "literal prefix without a leading literal";
            break;
        case RegExpPrefixAlternation:
            if (n < 3 || n % 2 == 0) return "alternation of literals of even length";
            for (int32_t i = 0; i < n; ++i)
                if ((i % 2 == 1) ? program[i].opcode != OpAltEnd : !isLiteral(i))
                    return "alternation of literals holds something else";
            break;
        default: return "bad literal-prefix kind";
    }
    return {};
}

}  // namespace zorch::test
