// Substring search forwards, backwards and in zero-terminated strings.
//
// Both directions filter start positions with vector compares against the
// pattern's first byte and, in the main loops, its last byte, and verify each
// surviving candidate against the whole pattern. No tables, no preprocessing.
#include "impl.h"
#include "kernels/simd.h"
#include "search/search.h"

namespace zorch {

using namespace simd;

namespace {

inline bool Same16(const uint8_t* text, __m128i pattern) { return SameMask(Load16(text), pattern) == 0xFFFF; }

// The end of every verification: at most one 8-byte group, then single bytes.
[[gnu::always_inline]] inline bool EqualTail(const uint8_t* text, const uint8_t* pattern, size_t n) {
    if (n >= 8) {
        if (Load8Bytes(text) != Load8Bytes(pattern)) return false;
        text += 8, pattern += 8, n -= 8;
    }
    for (size_t k = 0; k < n; ++k)
        if (text[k] != pattern[k]) return false;
    return true;
}

// The verification routines are inlined into the search loops: a call per
// candidate costs more than most failed verifications.

// Verification of short patterns: one 32-byte step as two 16-byte groups, then
// at most one 16-byte and one 8-byte group, then single bytes.
[[gnu::always_inline]] inline bool EqualShort(const uint8_t* text, const uint8_t* pattern, size_t n) {
    if (n >= 32) {
        if (!Same16(text, Load16(pattern))) return false;
        if (!Same16(text + 16, Load16(pattern + 16))) return false;
        text += 32, pattern += 32, n -= 32;
    }
    if (n >= 16) {
        if (!Same16(text, Load16(pattern))) return false;
        text += 16, pattern += 16, n -= 16;
    }
    return EqualTail(text, pattern, n);
}

inline bool Same32(__m256i a, __m256i b) { return SameMask(a, b) == 0xFFFFFFFF; }

// Equality of long runs on 32-byte groups. The pattern side is aligned first
// (one overlapping unaligned group) so that every later pattern load is
// aligned; 128-byte blocks AND four compares into one test.
[[gnu::always_inline]] inline bool BlockEqual32(const uint8_t* text, const uint8_t* pattern, size_t n) {
    if (n >= 32) {
        if (const size_t misalignment = Misalignment(pattern, 32); misalignment != 0) {
            if (!Same32(Load32(text), Load32(pattern))) return false;
            const size_t step = 32 - misalignment;
            text += step, pattern += step, n -= step;
        }
    }
    while (n >= 128) {
        const __m256i e0 = _mm256_cmpeq_epi8(Load32(text), Load32Aligned(pattern));
        const __m256i e1 = _mm256_cmpeq_epi8(Load32(text + 32), Load32Aligned(pattern + 32));
        const __m256i e2 = _mm256_cmpeq_epi8(Load32(text + 64), Load32Aligned(pattern + 64));
        const __m256i e3 = _mm256_cmpeq_epi8(Load32(text + 96), Load32Aligned(pattern + 96));
        const __m256i all = _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
        if (uint32_t(_mm256_movemask_epi8(all)) != 0xFFFFFFFF) return false;
        text += 128, pattern += 128, n -= 128;
    }
    if (n >= 64) {
        const __m256i e0 = _mm256_cmpeq_epi8(Load32(text), Load32Aligned(pattern));
        const __m256i e1 = _mm256_cmpeq_epi8(Load32(text + 32), Load32Aligned(pattern + 32));
        if (uint32_t(_mm256_movemask_epi8(_mm256_and_si256(e0, e1))) != 0xFFFFFFFF) return false;
        text += 64, pattern += 64, n -= 64;
    }
    if (n >= 32) {
        if (!Same32(Load32(text), Load32Aligned(pattern))) return false;
        text += 32, pattern += 32, n -= 32;
    }
    if (n >= 16) {
        if (!Same16(text, Load16Aligned(pattern))) return false;
        text += 16, pattern += 16, n -= 16;
    }
    return EqualTail(text, pattern, n);
}

// The same on 16-byte groups, with 64-byte blocks, for the backward search.
[[gnu::always_inline]] inline bool BlockEqual16(const uint8_t* text, const uint8_t* pattern, size_t n) {
    if (n >= 16) {
        if (const size_t misalignment = Misalignment(pattern, 16); misalignment != 0) {
            if (!Same16(text, Load16(pattern))) return false;
            const size_t step = 16 - misalignment;
            text += step, pattern += step, n -= step;
        }
    }
    while (n >= 64) {
        const __m128i e0 = _mm_cmpeq_epi8(Load16(text), Load16Aligned(pattern));
        const __m128i e1 = _mm_cmpeq_epi8(Load16(text + 16), Load16Aligned(pattern + 16));
        const __m128i e2 = _mm_cmpeq_epi8(Load16(text + 32), Load16Aligned(pattern + 32));
        const __m128i e3 = _mm_cmpeq_epi8(Load16(text + 48), Load16Aligned(pattern + 48));
        const __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
        if (_mm_movemask_epi8(all) != 0xFFFF) return false;
        text += 64, pattern += 64, n -= 64;
    }
    if (n >= 32) {
        const __m128i e0 = _mm_cmpeq_epi8(Load16(text), Load16Aligned(pattern));
        const __m128i e1 = _mm_cmpeq_epi8(Load16(text + 16), Load16Aligned(pattern + 16));
        if (_mm_movemask_epi8(_mm_and_si128(e0, e1)) != 0xFFFF) return false;
        text += 32, pattern += 32, n -= 32;
    }
    if (n >= 16) {
        if (!Same16(text, Load16Aligned(pattern))) return false;
        text += 16, pattern += 16, n -= 16;
    }
    return EqualTail(text, pattern, n);
}

// Candidates of one mask, verified from the lowest (forward) or highest
// (backward) start position; `base` is the position of bit 0.
template <typename Verify>
int32_t FirstVerified(uint32_t candidates, int32_t base, Verify&& verify) {
    for (; candidates != 0; candidates &= candidates - 1) {
        const int32_t position = base + LowestBit(candidates);
        if (verify(position)) return position;
    }
    return -1;
}

template <typename Verify>
int32_t LastVerified(uint32_t candidates, int32_t base, Verify&& verify) {
    while (candidates != 0) {
        const int bit = HighestBit(candidates);
        if (verify(base + bit)) return base + bit;
        candidates &= ~(1u << bit);
    }
    return -1;
}

// Forward: 32 start positions per step. 63 = 32 + 31 start positions are the
// fewest that leave one whole aligned block after the alignment step.
template <bool kLongPattern>
int32_t SearchForward(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen) {
    const size_t m = size_t(patternLen);
    auto verify = [=](int32_t position) {
        return kLongPattern ? BlockEqual32(src + position, pattern, m) : EqualShort(src + position, pattern, m);
    };
    const __m256i first = Splat32(pattern[0]);
    const __m256i last = Splat32(pattern[m - 1]);
    const __m128i first16 = Splat16(pattern[0]);
    const uint8_t* p = src;
    size_t n = size_t(len) - m + 1;  // start positions still to judge, from p on
    int32_t found;

    if (n >= 63) {
        if (const size_t misalignment = Misalignment(src, 32); misalignment != 0) {
            if ((found = FirstVerified(EqualMask32(src, first), 0, verify)) >= 0) return found;
            p += 32 - misalignment;
            n -= 32 - misalignment;
        }
        for (size_t blocks = n / 32; blocks != 0; --blocks, p += 32) {
            uint32_t candidates = EqualMask32Aligned(p, first);
            if (candidates == 0 && blocks > 1) continue;
            // The last-byte compare covers exactly the last bytes of these 32
            // candidates, so it stays inside the text.
            candidates &= EqualMask32(p + m - 1, last);
            if ((found = FirstVerified(candidates, int32_t(p - src), verify)) >= 0) return found;
        }
        n %= 32;
    }

    if (n >= 32) {
        if ((found = FirstVerified(EqualMask32(p, first), int32_t(p - src), verify)) >= 0) return found;
        p += 32, n -= 32;
    }
    if (n >= 16) {
        if ((found = FirstVerified(EqualMask16(p, first16), int32_t(p - src), verify)) >= 0) return found;
        p += 16, n -= 16;
    }
    if (n >= 8) {
        const uint32_t candidates = EqualMask(Load8Vector(p), first16) & 0xFF;
        if ((found = FirstVerified(candidates, int32_t(p - src), verify)) >= 0) return found;
        p += 8, n -= 8;
    }
    if (n >= 4) {
        const uint32_t candidates = EqualMask(Load4Vector(p), first16) & 0xF;
        if ((found = FirstVerified(candidates, int32_t(p - src), verify)) >= 0) return found;
        p += 4, n -= 4;
    }
    for (size_t k = 0; k < n; ++k) {
        const int32_t position = int32_t(p - src + k);
        if (p[k] == pattern[0] && verify(position)) return position;
    }
    return -1;
}

// Backward: 16 start positions per step, working down from e, one past the
// highest start position; 31 = 16 + 15.
template <bool kLongPattern>
int32_t SearchBackward(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen) {
    const size_t m = size_t(patternLen);
    auto verify = [=](int32_t position) {
        return kLongPattern ? BlockEqual16(src + position, pattern, m) : EqualShort(src + position, pattern, m);
    };
    const __m128i first = Splat16(pattern[0]);
    const __m128i last = Splat16(pattern[m - 1]);
    size_t n = size_t(len) - m + 1;
    const uint8_t* e = src + n;
    int32_t found;

    if (n >= 31) {
        if (const size_t misalignment = Misalignment(e, 16); misalignment != 0) {
            if ((found = LastVerified(EqualMask16(e - 16, first), int32_t(n - 16), verify)) >= 0) return found;
            e -= misalignment;
            n -= misalignment;
        }
        for (size_t blocks = n / 16; blocks != 0; --blocks) {
            e -= 16;
            uint32_t candidates = EqualMask16Aligned(e, first);
            if (candidates == 0 && blocks > 1) continue;
            candidates &= EqualMask16(e + m - 1, last);
            if ((found = LastVerified(candidates, int32_t(e - src), verify)) >= 0) return found;
        }
        n %= 16;  // these start positions lie at the start of the text
    }

    if (n == 0) return -1;
    e = src + n;
    if (n >= 16) {
        if ((found = LastVerified(EqualMask16(e - 16, first), int32_t(n - 16), verify)) >= 0) return found;
        e -= 16, n -= 16;
    }
    if (n >= 8) {
        const uint32_t candidates = EqualMask(Load8Vector(e - 8), first) & 0xFF;
        if ((found = LastVerified(candidates, int32_t(n - 8), verify)) >= 0) return found;
        e -= 8, n -= 8;
    }
    if (n >= 4) {
        const uint32_t candidates = EqualMask(Load4Vector(e - 4), first) & 0xF;
        if ((found = LastVerified(candidates, int32_t(n - 4), verify)) >= 0) return found;
        e -= 4, n -= 4;
    }
    while (n != 0) {
        --n;
        if (src[n] == pattern[0] && verify(int32_t(n))) return int32_t(n);
    }
    return -1;
}

}  // namespace

// Patterns of 64 bytes and more (forward) or 79 and more (backward) are
// verified with block equality aligned on the pattern side; one-byte patterns
// need no verification and go to the byte scans.
int32_t search::FindSubstringForward(const uint8_t* src, int32_t len, const uint8_t* pattern,
                                     int32_t patternLen) {
    if (patternLen == 1) return FindByteForward(src, len, pattern[0]);
    return patternLen >= 64 ? SearchForward<true>(src, len, pattern, patternLen)
                            : SearchForward<false>(src, len, pattern, patternLen);
}

int32_t search::FindSubstringBackward(const uint8_t* src, int32_t len, const uint8_t* pattern,
                                      int32_t patternLen) {
    if (patternLen == 1) return FindByteBackward(src, len, pattern[0]);
    return patternLen >= 79 ? SearchBackward<true>(src, len, pattern, patternLen)
                            : SearchBackward<false>(src, len, pattern, patternLen);
}

StatusCode impl::zorsFind_8u(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen,
                             int32_t* index) {
    if (src == nullptr || pattern == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || patternLen < 0) return StatusBadLength;
    const bool searchable = len > 0 && patternLen > 0 && patternLen <= len;
    *index = searchable ? search::FindSubstringForward(src, len, pattern, patternLen) : -1;
    return StatusOk;
}

StatusCode impl::zorsFindRev_8u(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen,
                                int32_t* index) {
    if (src == nullptr || pattern == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || patternLen < 0) return StatusBadLength;
    const bool searchable = len > 0 && patternLen > 0 && patternLen <= len;
    *index = searchable ? search::FindSubstringBackward(src, len, pattern, patternLen) : -1;
    return StatusOk;
}

StatusCode impl::zorsFind_Z_8u(const uint8_t* src, const uint8_t* pattern, int32_t* index) {
    if (src == nullptr || pattern == nullptr || index == nullptr) return StatusNullPointer;
    return impl::zorsFind_8u(src, search::ZeroTerminatedLength(src), pattern,
                             search::ZeroTerminatedLength(pattern), index);
}

}  // namespace zorch
