// Tests of single atoms: how many bytes one atom takes at a position, shared
// by the plain atoms of the dispatch and the repeat handlers.
#pragma once

#include <cstdint>

#include "match.h"
#include "regexp/unicode/unicode.h"
#include "utf/utf.h"

namespace zorch::regexp {

inline constexpr int32_t kNoMatch = -1;

inline bool IsAsciiLetter(uint8_t b) { return uint8_t((b | 0x20) - 'a') < 26; }
inline bool IsWordByte(uint8_t b) { return IsAsciiLetter(b) || uint8_t(b - '0') < 10 || b == '_'; }
inline bool IsDigitByte(uint8_t b) { return uint8_t(b - '0') < 10; }
inline bool IsSpaceByte(uint8_t b) { return b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }
inline bool IgnoresCase(const MatchContext& ctx) { return (ctx.flags & OptionIgnoreCase) != 0; }

// A subject byte against a pattern byte: with ignore-case an ASCII letter also
// matches the pattern byte that differs from it in bit 5 only.
inline bool ByteMatches(uint8_t subject, uint8_t pattern, bool ignoreCase) {
    return subject == pattern || (ignoreCase && (subject ^ pattern) == 0x20 && IsAsciiLetter(subject));
}

// Does the character with lead byte `lead` belong to the class escape `letter`.
inline bool EscapeBelongs(int32_t letter, uint8_t lead, uint32_t flags) {
    switch (letter) {
        case EscapeDigit: return IsDigitByte(lead);
        case EscapeNotDigit: return !IsDigitByte(lead);
        case EscapeSpace: return IsSpaceByte(lead);
        case EscapeNotSpace: return !IsSpaceByte(lead);
        case EscapeWord: return IsWordByte(lead);
        case EscapeNotWord: return !IsWordByte(lead);
        case EscapeAny: return lead != '\n' || (flags & OptionDotAll) != 0;
        default: return false;
    }
}

// One character at p: a valid UTF-8 sequence, or else its first byte alone.
struct Character {
    int32_t length;
    int32_t value;
    bool valid;
};
inline Character CharacterAt(const uint8_t* p, int32_t remaining) {
    int32_t value;
    const int32_t length = Utf8Decode(p, remaining, &value);
    if (length > 0) return {length, value, true};
    return {1, p[0], false};
}

inline bool CodePointMatches(int32_t subject, int32_t pattern, bool ignoreCase) {
    return subject == pattern || (ignoreCase && FoldCase(subject) == FoldCase(pattern));
}

// OpProperty, OpCodeRange and OpCodeRanges on a code point, each with its own
// negated form.
inline bool UnicodeItemBelongs(const RegExpInstruction& ins, int32_t codePoint) {
    switch (ins.opcode) {
        case OpProperty: return PropertyMatches(ins.a, ins.b != 0, codePoint);
        case OpCodeRange: return (codePoint >= ins.a && codePoint <= ins.b) != (ins.c != 0);
        case OpCodeRanges: {
            const auto* pairs = static_cast<const CodePointPair*>(ins.p);
            bool inside = false;
            for (int32_t k = 0; k < ins.c && !inside; ++k)
                inside = codePoint >= pairs[k].lowest && codePoint <= pairs[k].highest;
            return inside != (ins.b != 0);
        }
        default: return false;
    }
}

// Bytes of the grapheme at p (a non-mark and the marks after it), or kNoMatch.
// An invalid byte counts as a negative value, which passes neither test.
inline int32_t GraphemeLength(const uint8_t* p, int32_t remaining) {
    auto next = [&](int32_t at, int32_t* value) {
        const Character ch = CharacterAt(p + at, remaining - at);
        *value = ch.valid ? ch.value : int32_t(int8_t(p[at]));
        return ch.length;
    };
    int32_t value;
    int32_t length = next(0, &value);
    if (!IsNonMark(value)) return kNoMatch;
    while (length < remaining) {
        const int32_t step = next(length, &value);
        if (!IsMark(value)) break;
        length += step;
    }
    return length;
}

// Bytes that one consuming atom takes at p (remaining >= 1), or kNoMatch.
inline int32_t AtomLength(const RegExpInstruction& ins, const uint8_t* p, int32_t remaining,
                          const MatchContext& ctx) {
    switch (ins.opcode) {
        case OpByte: return ByteMatches(p[0], uint8_t(ins.a), IgnoresCase(ctx)) ? 1 : kNoMatch;
        case OpAnyByte: return 1;
        case OpClassEscape:
            return EscapeBelongs(ins.a, p[0], ctx.flags) ? Utf8Length(p, remaining) : kNoMatch;
        case OpCodePoint: {
            const Character ch = CharacterAt(p, remaining);
            return CodePointMatches(ch.value, ins.a, IgnoresCase(ctx)) ? ch.length : kNoMatch;
        }
        case OpProperty: case OpCodeRange: case OpCodeRanges: {
            const Character ch = CharacterAt(p, remaining);
            return UnicodeItemBelongs(ins, ch.value) ? ch.length : kNoMatch;
        }
        case OpGrapheme: return GraphemeLength(p, remaining);
        default: return kNoMatch;
    }
}

// Atoms that always take at least one byte when they match.
inline bool AlwaysConsumes(uint32_t op) {
    return IsSingleCharacterAtom(op) || op == OpAnyByte || op == OpCharSet;
}

// Do the `length` bytes at p equal the captured bytes (case folded as bytes).
inline bool CaptureMatches(const uint8_t* p, const uint8_t* captured, int32_t length, bool ignoreCase) {
    for (int32_t k = 0; k < length; ++k)
        if (!ByteMatches(p[k], captured[k], ignoreCase)) return false;
    return true;
}

// The length of the character that ends right before `end`, as stepping by
// Utf8Length from `start` would have found it: a valid sequence whose lead
// byte lies within reach, else one byte. Lead bytes and ASCII bytes are never
// inside a valid sequence, so the sequences end where a forward walk puts them.
inline int32_t CharacterLengthBefore(const uint8_t* start, const uint8_t* end) {
    const uint8_t* lead = end - 1;
    while (lead > start && lead > end - 6 && (*lead & 0xC0) == 0x80) --lead;
    if (lead == end - 1 || *lead < 0xC0) return 1;
    int32_t value;
    return Utf8Decode(lead, end - lead, &value) == int32_t(end - lead) ? int32_t(end - lead) : 1;
}

}  // namespace zorch::regexp
