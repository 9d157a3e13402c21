// Byte search forwards, backwards and in zero-terminated strings.
#include "impl.h"
#include "kernels/simd.h"
#include "search/search.h"

namespace zorch {

using namespace simd;

// The forward scan compares 32 bytes at a time. Long texts are aligned on 32
// bytes with one overlapping unaligned group, then searched in 128-byte blocks
// whose four compare results are ORed so that a block costs one test and one
// branch; the quarter masks are only taken out on a hit. 159 = 128 + 31 is
// the shortest length that still leaves a whole block after the alignment step.
int32_t search::FindByteForward(const uint8_t* src, int32_t len, uint8_t ch) {
    const __m256i wide = Splat32(ch);
    const __m128i narrow = Splat16(ch);
    const uint8_t* p = src;
    size_t r = size_t(len);

    if (len >= 159) {
        if (const size_t misalignment = Misalignment(src, 32); misalignment != 0) {
            if (const uint32_t mask = EqualMask32(src, wide)) return LowestBit(mask);
            p += 32 - misalignment;
            r -= 32 - misalignment;
        }
        for (size_t blocks = r / 128; blocks != 0; --blocks, p += 128) {
            const __m256i e0 = _mm256_cmpeq_epi8(Load32Aligned(p), wide);
            const __m256i e1 = _mm256_cmpeq_epi8(Load32Aligned(p + 32), wide);
            const __m256i e2 = _mm256_cmpeq_epi8(Load32Aligned(p + 64), wide);
            const __m256i e3 = _mm256_cmpeq_epi8(Load32Aligned(p + 96), wide);
            const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
            if (!_mm256_testz_si256(any, any)) {
                const int32_t block = int32_t(p - src);
                if (const uint32_t m0 = uint32_t(_mm256_movemask_epi8(e0))) return block + LowestBit(m0);
                if (const uint32_t m1 = uint32_t(_mm256_movemask_epi8(e1))) return block + 32 + LowestBit(m1);
                if (const uint32_t m2 = uint32_t(_mm256_movemask_epi8(e2))) return block + 64 + LowestBit(m2);
                return block + 96 + LowestBit(uint32_t(_mm256_movemask_epi8(e3)));
            }
        }
        r %= 128;
    }

    // The remainder: each step at most once, largest first.
    if (r >= 64) {
        const uint32_t low = EqualMask32(p, wide);
        if (low != 0) return int32_t(p - src) + LowestBit(low);
        const uint32_t high = EqualMask32(p + 32, wide);
        if (high != 0) return int32_t(p - src) + 32 + LowestBit(high);
        p += 64;
        r -= 64;
    }
    if (r >= 32) {
        if (const uint32_t mask = EqualMask32(p, wide)) return int32_t(p - src) + LowestBit(mask);
        p += 32;
        r -= 32;
    }
    if (r >= 16) {
        if (const uint32_t mask = EqualMask16(p, narrow)) return int32_t(p - src) + LowestBit(mask);
        p += 16;
        r -= 16;
    }
    if (r >= 8) {
        if (const uint32_t mask = EqualMask(Load8Vector(p), narrow) & 0xFF) return int32_t(p - src) + LowestBit(mask);
        p += 8;
        r -= 8;
    }
    if (r >= 4) {
        if (const uint32_t mask = EqualMask(Load4Vector(p), narrow) & 0xF) return int32_t(p - src) + LowestBit(mask);
        p += 4;
        r -= 4;
    }
    for (size_t k = 0; k < r; ++k)
        if (p[k] == ch) return int32_t(p - src + k);
    return -1;
}

// The backward scan works down from the end in 16-byte groups. Long texts get
// their end pointer aligned on 16 bytes by one overlapping unaligned group at
// the top, then 64-byte blocks tested with one branch; 79 = 64 + 15.
int32_t search::FindByteBackward(const uint8_t* src, int32_t len, uint8_t ch) {
    const __m128i needle = Splat16(ch);
    const uint8_t* e = src + len;
    size_t r = size_t(len);

    if (len >= 79) {
        if (const size_t misalignment = Misalignment(e, 16); misalignment != 0) {
            if (const uint32_t mask = EqualMask16(e - 16, needle)) return len - 16 + HighestBit(mask);
            e -= misalignment;
            r -= misalignment;
        }
        for (size_t blocks = r / 64; blocks != 0; --blocks) {
            e -= 64;
            const __m128i e0 = _mm_cmpeq_epi8(Load16Aligned(e), needle);
            const __m128i e1 = _mm_cmpeq_epi8(Load16Aligned(e + 16), needle);
            const __m128i e2 = _mm_cmpeq_epi8(Load16Aligned(e + 32), needle);
            const __m128i e3 = _mm_cmpeq_epi8(Load16Aligned(e + 48), needle);
            const __m128i any = _mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3));
            if (_mm_movemask_epi8(any) != 0) {
                const int32_t block = int32_t(e - src);
                if (const uint32_t m3 = uint32_t(_mm_movemask_epi8(e3))) return block + 48 + HighestBit(m3);
                if (const uint32_t m2 = uint32_t(_mm_movemask_epi8(e2))) return block + 32 + HighestBit(m2);
                if (const uint32_t m1 = uint32_t(_mm_movemask_epi8(e1))) return block + 16 + HighestBit(m1);
                return block + HighestBit(uint32_t(_mm_movemask_epi8(e0)));
            }
        }
        r %= 64;  // what is left lies at the start of the text
    }

    e = src + r;
    if (r >= 32) {
        if (const uint32_t mask = EqualMask16(e - 16, needle)) return int32_t(e - 16 - src) + HighestBit(mask);
        if (const uint32_t mask = EqualMask16(e - 32, needle)) return int32_t(e - 32 - src) + HighestBit(mask);
        e -= 32;
        r -= 32;
    }
    if (r >= 16) {
        if (const uint32_t mask = EqualMask16(e - 16, needle)) return int32_t(e - 16 - src) + HighestBit(mask);
        e -= 16;
        r -= 16;
    }
    if (r >= 8) {
        if (const uint32_t mask = EqualMask(Load8Vector(e - 8), needle) & 0xFF)
            return int32_t(e - 8 - src) + HighestBit(mask);
        e -= 8;
        r -= 8;
    }
    if (r >= 4) {
        if (const uint32_t mask = EqualMask(Load4Vector(e - 4), needle) & 0xF)
            return int32_t(e - 4 - src) + HighestBit(mask);
        e -= 4;
        r -= 4;
    }
    while (r != 0) {
        --r;
        if (src[r] == ch) return int32_t(r);
    }
    return -1;
}

// A byte at a time: any wider load could reach past the terminator, which is
// the last byte the caller vouches for.
int32_t search::ZeroTerminatedLength(const uint8_t* text) {
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

StatusCode impl::zorsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *index = search::FindByteForward(src, len, ch);
    return StatusOk;
}

StatusCode impl::zorsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *index = search::FindByteBackward(src, len, ch);
    return StatusOk;
}

StatusCode impl::zorsFindC_Z_8u(const uint8_t* src, uint8_t ch, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    const int32_t n = search::ZeroTerminatedLength(src);
    *index = ch == 0 ? n : search::FindByteForward(src, n, ch);
    return StatusOk;
}

}  // namespace zorch
