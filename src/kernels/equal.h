// The one equality kernel: "where do these n bytes first differ" and "are
// these n bytes equal". The comparisons and the substring verification share
// it. Short lengths are covered by two overlapping loads of one width (the
// lower one first, so a difference seen in the upper one is the first);
// long runs compare 128-byte blocks, four 32-byte groups ANDed into one test,
// with the second string aligned, and end with one block that ends at the end.
// Every load lies inside a[0..n-1] and b[0..n-1].
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"

namespace zorch::kernels {

namespace detail {

// With kLocate the offset of the first difference, else 0 for any difference;
// n when all bytes agree.
template <bool kLocate>
[[gnu::always_inline]] inline size_t Difference(const uint8_t* a, const uint8_t* b, size_t n) {
    using namespace simd;
    // Byte k of the pair differs when bit k of the returned mask is set.
    auto differ32 = [](const uint8_t* x, const uint8_t* y) { return ~SameMask(Load32(x), Load32(y)); };
    auto differ16 = [](const uint8_t* x, const uint8_t* y) { return ~SameMask(Load16(x), Load16(y)) & 0xFFFF; };
    auto at = [](size_t offset, auto mask) -> size_t {
        if constexpr (!kLocate) return 0;
        if constexpr (sizeof(mask) == 8) return offset + size_t(LowestBit64(mask));
        else return offset + size_t(LowestBit(mask));
    };

    // Below 16 bytes out of line: laid out first, it put a taken branch or
    // two on the way of every longer short call, which at these lengths cost
    // about as much as the compares.
    if (__builtin_expect(n < 16, 0)) {
        if (n >= 8) {
            if (const uint64_t d = Load8Bytes(a) ^ Load8Bytes(b)) return kLocate ? size_t(LowestBit64(d)) / 8 : 0;
            if (const uint64_t d = Load8Bytes(a + n - 8) ^ Load8Bytes(b + n - 8))
                return kLocate ? n - 8 + size_t(LowestBit64(d)) / 8 : 0;
            return n;
        }
        if (n >= 4) {
            if (const uint32_t d = Load4Bytes(a) ^ Load4Bytes(b)) return kLocate ? size_t(LowestBit(d)) / 8 : 0;
            if (const uint32_t d = Load4Bytes(a + n - 4) ^ Load4Bytes(b + n - 4))
                return kLocate ? n - 4 + size_t(LowestBit(d)) / 8 : 0;
            return n;
        }
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return kLocate ? i : 0;
        return n;
    }
    if (n <= 32) {
        if (const uint32_t d = differ16(a, b)) return at(0, d);
        if (const uint32_t d = differ16(a + n - 16, b + n - 16)) return at(n - 16, d);
        return n;
    }
    if (n <= 64) {
        if (const uint32_t d = differ32(a, b)) return at(0, d);
        if (const uint32_t d = differ32(a + n - 32, b + n - 32)) return at(n - 32, d);
        return n;
    }

    // Four groups from `offset` on; true when all 128 bytes agree.
    auto block = [&](size_t offset, auto loadB) {
        const __m256i e0 = _mm256_cmpeq_epi8(Load32(a + offset), loadB(b + offset));
        const __m256i e1 = _mm256_cmpeq_epi8(Load32(a + offset + 32), loadB(b + offset + 32));
        const __m256i e2 = _mm256_cmpeq_epi8(Load32(a + offset + 64), loadB(b + offset + 64));
        const __m256i e3 = _mm256_cmpeq_epi8(Load32(a + offset + 96), loadB(b + offset + 96));
        const __m256i all = _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
        return uint32_t(_mm256_movemask_epi8(all)) == 0xFFFFFFFF;
    };
    // The first difference inside a block known to hold one.
    auto locate = [&](size_t offset) -> size_t {
        if constexpr (!kLocate) return 0;
        for (size_t group = 0;; group += 32)
            if (const uint32_t d = differ32(a + offset + group, b + offset + group)) return at(offset + group, d);
    };

    if (n < 128) {
        if (const uint32_t d = differ32(a, b)) return at(0, d);
        if (const uint32_t d = differ32(a + 32, b + 32)) return at(32, d);
        if (const uint32_t d = differ32(a + n - 64, b + n - 64)) return at(n - 64, d);
        if (const uint32_t d = differ32(a + n - 32, b + n - 32)) return at(n - 32, d);
        return n;
    }
    auto unaligned = [](const uint8_t* p) { return Load32(p); };
    auto aligned = [](const uint8_t* p) { return Load32Aligned(p); };
    if (!block(0, unaligned)) return locate(0);
    // Up to 256 bytes the first block and one ending at the end cover all,
    // without the loop's setup.
    if (n <= 256) return block(n - 128, unaligned) ? n : locate(n - 128);
    size_t i = 128 - Misalignment(b, 32);
    for (; i + 128 <= n; i += 128)
        if (!block(i, aligned)) return locate(i);
    if (i != n && !block(n - 128, unaligned)) return locate(n - 128);
    return n;
}

}  // namespace detail

// Offset of the first byte where a and b differ, or n when all n bytes agree.
[[gnu::always_inline]] inline size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    return detail::Difference<true>(a, b, n);
}

[[gnu::always_inline]] inline bool Equal(const uint8_t* a, const uint8_t* b, size_t n) {
    return detail::Difference<false>(a, b, n) == n;
}

}  // namespace zorch::kernels
