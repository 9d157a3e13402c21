// Tests of single atoms: how many bytes one atom takes at a position, shared
// by the plain atoms of the dispatch and the repeat handlers.
#pragma once

#include <climits>
#include <cstdint>

#include "match.h"
#include "regexp/unicode/unicode.h"
#include "utf/utf.h"

namespace zorch::regexp {

inline constexpr int32_t kNoMatch = -1;

inline constexpr bool IsAsciiLetter(uint8_t b) { return uint8_t((b | 0x20) - 'a') < 26; }
inline constexpr bool IsWordByte(uint8_t b) { return IsAsciiLetter(b) || uint8_t(b - '0') < 10 || b == '_'; }
inline constexpr bool IsDigitByte(uint8_t b) { return uint8_t(b - '0') < 10; }
inline constexpr bool IsSpaceByte(uint8_t b) { return b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }
inline bool IgnoresCase(const MatchContext& ctx) { return (ctx.flags & OptionIgnoreCase) != 0; }

// A subject byte against a pattern byte: with ignore-case an ASCII letter also
// matches the pattern byte that differs from it in bit 5 only.
inline bool ByteMatches(uint8_t subject, uint8_t pattern, bool ignoreCase) {
    return subject == pattern || (ignoreCase && (subject ^ pattern) == 0x20 && IsAsciiLetter(subject));
}

// Does the character with lead byte `lead` belong to the class escape `letter`.
inline constexpr bool EscapeBelongs(int32_t letter, uint8_t lead, uint32_t flags) {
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

// A set of byte values: the bytes a match can begin with, a class's verdicts
// on the ASCII bytes, the lead bytes of a folded literal.
struct ByteSet {
    uint64_t bits[4] = {0, 0, 0, 0};
    constexpr void Add(uint32_t b) { bits[b >> 6] |= uint64_t(1) << (b & 63); }
    // A word at a time: a class range is filled on every search that asks.
    constexpr void AddRange(uint32_t low, uint32_t high) {
        if (high > 255) high = 255;
        for (uint32_t word = low >> 6; low <= high && word <= high >> 6; ++word) {
            const uint32_t from = word == low >> 6 ? low & 63 : 0;
            const uint32_t to = word == high >> 6 ? high & 63 : 63;
            bits[word] |= (~uint64_t(0) >> (63 - to)) & (~uint64_t(0) << from);
        }
    }
    constexpr void AddAll() { bits[0] = bits[1] = bits[2] = bits[3] = ~uint64_t(0); }
    constexpr void Merge(const ByteSet& other) {
        for (int k = 0; k < 4; ++k) bits[k] |= other.bits[k];
    }
    // The complement among the ASCII bytes; bytes of 0x80 and more stay out.
    constexpr void InvertAscii() {
        bits[0] = ~bits[0];
        bits[1] = ~bits[1];
        bits[2] = bits[3] = 0;
    }
    constexpr bool Has(uint8_t b) const { return ((bits[b >> 6] >> (b & 63)) & 1) != 0; }
    bool Full() const { return (bits[0] & bits[1] & bits[2] & bits[3]) == ~uint64_t(0); }
};

// The class escapes as sets of bytes (the bytes whose character, the one
// they lead, belongs to the escape), made at compile time from EscapeBelongs:
// the one definition of \d, \w, \s, their negations and the dot as sets.
// Also as membership rows of the byte-set kernel (their ASCII part), for
// repeats that find their runs 32 bytes at a time.
struct EscapeSets {
    static constexpr int32_t kLetters[] = {EscapeDigit, EscapeNotDigit, EscapeSpace, EscapeNotSpace,
                                           EscapeWord,  EscapeNotWord,  EscapeAny};
    ByteSet bytes[2][8];  // [dot-all][letter index]; the last entry: no escape, no bytes
    kernels::AsciiRows rows[2][8];

    static constexpr EscapeSets Make() {
        EscapeSets sets{};
        for (int dotAll = 0; dotAll < 2; ++dotAll)
            for (int k = 0; k < 7; ++k) {
                ByteSet& set = sets.bytes[dotAll][k];
                for (uint32_t b = 0; b < 256; ++b)
                    if (EscapeBelongs(kLetters[k], uint8_t(b), dotAll ? OptionDotAll : 0)) set.Add(b);
                sets.rows[dotAll][k] = kernels::AsciiRowsOf(set.bits);
            }
        return sets;
    }
    static int Index(int32_t letter) {
        int k = 0;
        while (k < 7 && kLetters[k] != letter) ++k;
        return k;
    }
};
inline constexpr EscapeSets kEscapeSets = EscapeSets::Make();

inline const ByteSet& EscapeBytes(int32_t letter, uint32_t flags) {
    return kEscapeSets.bytes[(flags & OptionDotAll) != 0][EscapeSets::Index(letter)];
}
inline const kernels::AsciiRows& EscapeAsciiRows(int32_t letter, uint32_t flags) {
    return kEscapeSets.rows[(flags & OptionDotAll) != 0][EscapeSets::Index(letter)];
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

// In UTF-8 format with ignore-case a literal's multi-byte characters match by
// case folding, as code points do; its ASCII bytes keep the byte rule.
inline bool FoldsCharacters(const MatchContext& ctx) { return IgnoresCase(ctx) && ctx.format == kFormatUtf8; }

// A character of a literal: a well-formed multi-byte UTF-8 sequence within
// the literal's own `left` bytes, or else one byte.
struct LiteralCharacter {
    int32_t length;
    int32_t value;
};
inline LiteralCharacter LiteralCharacterAt(const uint8_t* bytes, int32_t left) {
    int32_t value = 0;
    const int32_t length = bytes[0] >= 0xC0 ? Utf8Decode(bytes, left, &value) : 0;
    return length > 1 ? LiteralCharacter{length, value} : LiteralCharacter{1, bytes[0]};
}

// The literal walked character by character: each multi-byte character takes
// one valid subject character of the same folding, whatever its length.
inline int32_t FoldedLiteralLength(const uint8_t* p, int32_t remaining, const uint8_t* bytes, int32_t length) {
    int32_t taken = 0;
    for (int32_t k = 0; k < length;) {
        if (taken >= remaining) return kNoMatch;
        const LiteralCharacter c = LiteralCharacterAt(bytes + k, length - k);
        if (c.length == 1) {
            if (!ByteMatches(p[taken], bytes[k], true)) return kNoMatch;
            ++taken;
        } else {
            const Character ch = CharacterAt(p + taken, remaining - taken);
            if (!ch.valid || !CodePointMatches(ch.value, c.value, true)) return kNoMatch;
            taken += ch.length;
        }
        k += c.length;
    }
    return taken;
}

// Bytes that the literal of `length` bytes takes at p, or kNoMatch. Bytes
// compare as ByteMatches has them; with `foldCharacters` (FoldsCharacters) a
// multi-byte character may instead match a character of another spelling,
// and the literal then takes what that character takes.
inline int32_t LiteralLength(const uint8_t* p, int32_t remaining, const uint8_t* bytes, int32_t length,
                             bool ignoreCase, bool foldCharacters) {
    const int32_t common = remaining < length ? remaining : length;
    int32_t k = 0;
    while (k < common && ByteMatches(p[k], bytes[k], ignoreCase)) ++k;
    if (k == length) return length;
    // Up to k both rules agree; an ASCII byte at k fails under either.
    if (!foldCharacters || bytes[k] < 0x80) return kNoMatch;
    return FoldedLiteralLength(p, remaining, bytes, length);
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

// Characters a greedy repeat tests one by one before it looks for the end of
// its run 32 bytes at a time: short runs are the common case, and a lookup per
// character costs less than setting up the vector scan.
inline constexpr int32_t kScalarSteps = 8;

// How many of the n bytes at p are `byte`, or under ignore-case either case of
// it, found by the byte-set kernel. Every one of them is a whole character of
// the repeat.
inline int32_t ByteRun(uint8_t byte, bool ignoreCase, const uint8_t* p, int32_t n) {
    const uint8_t set[2] = {byte, uint8_t(byte ^ 0x20)};
    const int32_t size = ignoreCase && IsAsciiLetter(byte) ? 2 : 1;
    const int32_t other = kernels::FindInSet<true, false>(kernels::SetMethod::WithoutSse42, p, n, set, size);
    return other < 0 ? n : other;
}

// Whether any of the n bytes at p is 0x80 or more, as bit 7 of the result.
inline uint8_t HighBitOf(const uint8_t* p, int32_t n) {
    return kernels::FindInAsciiSetOrHigh(kernels::AsciiRows{}, p, n) < n ? 0x80 : 0;
}

// A repeat that holds one depth level whatever its length, for TakeRun.
inline constexpr int32_t kOneLevelForAll = INT32_MAX;

// How far the forward steps of a greedy repeat went.
struct RepeatRun {
    const uint8_t* end;  // the run is [start, end)
    int32_t left;        // subject bytes from end on
    int32_t count;       // characters taken
    uint8_t taken;       // the bytes taken, or-ed: below 0x80 when every character was ASCII (as far
                         // as the atom keeps count: a run of any byte only for a run that is recorded)
    bool overflow;       // the next level found no depth left
};

// The forward steps of a greedy repeat from p: characters as long as the atom
// takes them, up to `max`. `depthLeft` is kOneLevelForAll for a repeat that
// holds one level whatever its length; a repeat that nests a level per
// character passes the depth it has, and its run stops at the level that
// finds none (`overflow`), where its per-character steps would have stopped.
// The first kScalarSteps characters are tested one by one: by
// atom.ByteVerdict(byte) where the atom has it (1 when it takes the byte as a
// character of its own, 0 when it does not take it, -1 to ask atom.Length),
// else by atom.Length(p, left) (bytes taken, or kNoMatch). The rest of a run is
// found by atom.VectorRun(p, n, taken): the number of one-byte characters it
// takes among the n bytes at p, 0 for none or unknown, with bit 7 of `taken`
// set when any was 0x80 or more where that matters; where it finds none,
// atom.Length steps on (a byte of 0x80 or more on the UTF-8 path).
template <class Atom>
[[gnu::always_inline]] inline RepeatRun TakeRun(const Atom& atom, const uint8_t* p, int32_t left, int32_t max,
                                                int32_t depthLeft) {
    const int32_t most = depthLeft < max ? depthLeft + 1 : max;
    int32_t count = 0;
    uint8_t taken = 0;
    // Short runs are the common case: the first characters one by one.
    const int32_t scalar = most < kScalarSteps ? most : kScalarSteps;
    for (; count < scalar && left > 0; ++count) {
        // A verdict on the byte alone lets the loop branch on it rather than
        // wait for the length.
        if constexpr (requires { atom.ByteVerdict(p[0]); }) {
            const int32_t verdict = atom.ByteVerdict(p[0]);
            if (verdict == 0) return {p, left, count, taken, false};
            if (verdict > 0) {
                taken |= p[0];
                ++p;
                --left;
                continue;
            }
        }
        const int32_t length = atom.Length(p, left);
        if (length == kNoMatch) return {p, left, count, taken, false};
        taken |= p[0] | p[length - 1];
        p += length;
        left -= length;
    }
    while (count < most && left > 0) {
        const int32_t room = most - count;
        const int32_t n = atom.VectorRun(p, room < left ? room : left, taken);
        if (n > 0) {
            p += n;
            left -= n;
            count += n;
            continue;
        }
        const int32_t length = atom.Length(p, left);
        if (length == kNoMatch) break;
        taken |= p[0] | p[length - 1];
        p += length;
        left -= length;
        ++count;
    }
    return {p, left, count, taken, count > depthLeft};
}

// Does a walk by Utf8Length from `start` step on p (start <= p < end): p is
// no continuation byte of a valid sequence that begins before it.
inline bool IsCharacterStart(const uint8_t* start, const uint8_t* p, const uint8_t* end) {
    if ((*p & 0xC0) != 0x80) return true;
    const int64_t reach = p - start < 5 ? p - start : 5;
    for (int64_t back = 1; back <= reach; ++back) {
        const uint8_t b = p[-back];
        if ((b & 0xC0) == 0x80) continue;
        int32_t value;
        return b < 0xC0 || Utf8Decode(p - back, end - (p - back), &value) <= back;
    }
    return true;
}

}  // namespace zorch::regexp
