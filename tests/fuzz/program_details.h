// Rules of a compiled program that go beyond the shared structural checks of
// program_invariants.h, and that only the fuzzer's odd patterns tend to
// break: the header summaries keep their promises (a required literal or a
// literal prefix every match holds, a line-start anchor where the pattern
// opens with .* or .+) and are found for plain literal patterns, the pool holds
// the strings in program order, quantifiers follow something repeatable,
// repeat marks agree with the group's quantifier, operand letters are known.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zorch.h"

namespace zorch::fuzz {

inline bool IsQuantifier(uint32_t op) { return opcode_has(op, OpTraitQuantifier); }
inline bool IsLiteral(uint32_t op) { return opcode_has(op, OpTraitLiteral); }
inline bool IsLookaround(uint32_t op) { return opcode_has(op, OpTraitLookaround); }
inline bool OpensGroup(uint32_t op) { return opcode_has(op, OpTraitOpensGroup); }
inline bool IsOneOf(int32_t value, const char* letters) {
    return value > 0 && value < 0x80 && std::strchr(letters, value) != nullptr;
}

// The line-start anchor goes in front of a pattern that opens with a greedy
// `.*` or `.+`, bare or as the whole of a first non-capturing group.
inline bool WantsLineStartAnchor(const char* pattern) {
    const size_t length = std::strlen(pattern);
    if (length >= 2 && pattern[0] == '.' && (pattern[1] == '*' || pattern[1] == '+') && pattern[2] != '?') return true;
    return length >= 6 && (std::memcmp(pattern, "(?:.*)", 6) == 0 || std::memcmp(pattern, "(?:.+)", 6) == 0);
}

// Read from the pattern alone: a pattern of letters and digits, or of such
// runs joined by |, is one literal (kind RegExpPrefixLiteral) or an
// alternation of literals (RegExpPrefixAlternation); -1 for any other pattern,
// whose kind this does not predict.
inline int32_t PlainLiteralKind(const char* pattern) {
    bool alternation = false;
    bool runEmpty = true;
    for (const char* p = pattern; *p != 0; ++p) {
        if (*p == '|') {
            if (runEmpty) return -1;
            alternation = true;
            runEmpty = true;
        } else if (std::isalnum(static_cast<unsigned char>(*p))) {
            runEmpty = false;
        } else {
            return -1;
        }
    }
    if (runEmpty) return -1;
    return alternation ? RegExpPrefixAlternation : RegExpPrefixLiteral;
}

// The first broken rule of a program that passed the shared checks, compiled
// from `pattern` with the option bits `options`, or an empty string.
inline std::string DetailFault(const RegExpState* state, const char* pattern, int32_t options) {
    auto at = [](int32_t i, const char* rule) { return "instruction " + std::to_string(i) + ": " + rule; };
    if (state->magic != ZORCH_REGEXP_MAGIC) return "magic not set";
    if (state->options != options) return "options differ from the options string";
    if (state->format != RegExpFormatUtf8 || state->matchLimit != ZORCH_REGEXP_DEFAULT_MATCH_LIMIT)
        return "format or match limit not reset";

    const int32_t n = state->instructionCount;
    const RegExpInstruction* program = state->program;
    struct Open {
        int32_t opener;
        int32_t alternatives;
    };
    std::vector<Open> open;
    const uint8_t* poolNext = reinterpret_cast<const uint8_t*>(program + n);
    bool topLevelAlternative = false;
    for (int32_t i = 0; i < n; ++i) {
        const RegExpInstruction& ins = program[i];
        const uint32_t op = ins.opcode;
        const uint32_t before = i > 0 ? program[i - 1].opcode : 0;
        if (IsQuantifier(op)) {
            if (IsQuantifier(before) || before == OpAltEnd || OpensGroup(before) || before == OpSetFlags)
                return at(i, "quantifier with nothing to repeat");
        } else if (OpensGroup(op)) {
            open.push_back({i, 0});
        } else if (op == OpGroupEnd) {
            const RegExpInstruction& opener = program[open.back().opener];
            open.pop_back();
            const bool quantified = i + 1 < n && IsQuantifier(program[i + 1].opcode);
            if (quantified && IsLookaround(opener.opcode)) return at(i, "quantified lookaround");
            if (ins.c != 0 && ins.c != 1 && ins.c != -1) return at(i, "repeat mark");
            if (ins.c != 0) {
                if (opener.opcode != OpCaptureGroup && opener.opcode != OpGroup)
                    return at(i, "repeat mark on this group kind");
                if (!IsQuantifier(before)) return at(i, "repeat mark on a body without a final quantifier");
                if ((ins.c == -1) != quantified) return at(i, "repeat mark disagrees with the group's quantifier");
            }
        } else if (op == OpAltEnd) {
            if (open.empty())
                topLevelAlternative = true;
            else if (++open.back().alternatives > 1 && program[open.back().opener].opcode == OpCondGroup)
                return at(i, "conditional group with more than two branches");
        } else if (op == OpCharSet) {
            if (ins.a != 0 && ins.a != -1) return at(i, "class negation flag");
            i += ins.b;  // the shared checks have judged the items
        } else if (op == OpString) {
            if (ins.p != poolNext) return at(i, "string not next in the pool");
            poolNext += ins.b;
        } else if (op == OpAssert) {
            if (ins.a == 0x80 ? i != 0 : !IsOneOf(ins.a, "^$ABGZbz")) return at(i, "assertion letter");
        } else if (op == OpClassEscape) {
            if (!IsOneOf(ins.a, ".dDsSwW")) return at(i, "class escape letter");
        } else if (op == OpCodeRanges) {
            if (ins.p == nullptr) return at(i, "script without table");
        }
    }

    const bool anchored = n > 0 && program[0].opcode == OpAssert && program[0].a == 0x80;
    if (anchored != WantsLineStartAnchor(pattern)) return "line-start anchor disagrees with the pattern";

    // A top-level alternative disables the required literal for good; a kept
    // one may be followed only by its own quantifier, which keeps it mandatory.
    const int32_t r = state->requiredLiteral;
    if ((r == ZORCH_REGEXP_REQUIRED_LITERAL_DISABLED) != topLevelAlternative)
        return "required literal disagrees with the top-level alternatives";
    if (r >= 0 && r + 1 < n && program[r + 1].a < 1) return "required literal made optional by its quantifier";
    // A literal prefix must be one that every match begins with.
    if (state->literalPrefixKind == RegExpPrefixLiteral && n > 1 && IsQuantifier(program[1].opcode) &&
        program[1].a < 1)
        return "literal prefix made optional by its quantifier";
    const int32_t plain = PlainLiteralKind(pattern);
    if (plain >= 0 && state->literalPrefixKind != plain)
        return "literal-prefix kind missed for a plain literal pattern";
    if (plain == RegExpPrefixLiteral && r != n - 1) return "required literal missed for a plain literal pattern";
    return {};
}

}  // namespace zorch::fuzz
