// The one kernel for byte-by-byte mappings (case mapping, byte replacement):
// each output byte depends only on the source byte at its position. Long runs
// go in 32-byte groups, four per step, with the destination aligned by one
// overlapping first group, and end with one group that ends at the end;
// shorter runs take two overlapping pieces of one width. Overlapped bytes are
// mapped again, which gives the same byte because the mappings are idempotent
// (mapping a mapped byte changes nothing), also when dst == src.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"

namespace zorch::kernels {

// `map` takes and returns __m256i and __m128i vectors; the 8- and 4-byte pieces
// travel in the low lanes of a 16-byte vector.
template <typename Map>
[[gnu::always_inline]] inline void MapBytes(const uint8_t* src, uint8_t* dst, size_t n, const Map& map) {
    using namespace simd;
    if (n >= 32) {
        size_t i = 0;
        if (n >= 256) {
            if (const size_t misalignment = Misalignment(dst, 32)) {
                Store32(dst, map(Load32(src)));
                i = 32 - misalignment;
            }
        }
        for (; i + 128 <= n; i += 128) {
            const __m256i g0 = map(Load32(src + i)), g1 = map(Load32(src + i + 32));
            const __m256i g2 = map(Load32(src + i + 64)), g3 = map(Load32(src + i + 96));
            Store32(dst + i, g0);
            Store32(dst + i + 32, g1);
            Store32(dst + i + 64, g2);
            Store32(dst + i + 96, g3);
        }
        for (; i + 32 <= n; i += 32) Store32(dst + i, map(Load32(src + i)));
        if (i != n) Store32(dst + n - 32, map(Load32(src + n - 32)));
        return;
    }
    if (n >= 16) {
        const __m128i low = map(Load16(src)), high = map(Load16(src + n - 16));
        Store16(dst, low);
        Store16(dst + n - 16, high);
    } else if (n >= 8) {
        const __m128i low = map(Load8Vector(src)), high = map(Load8Vector(src + n - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n - 8), high);
    } else if (n >= 4) {
        const __m128i low = map(Load4Vector(src)), high = map(Load4Vector(src + n - 4));
        Store4Bytes(dst, uint32_t(_mm_cvtsi128_si32(low)));
        Store4Bytes(dst + n - 4, uint32_t(_mm_cvtsi128_si32(high)));
    } else if (n > 0) {
        // 1 to 3 bytes gathered into one word, mapped together, stored one by one.
        const uint32_t word = uint32_t(_mm_cvtsi128_si32(map(_mm_cvtsi32_si128(int(uint32_t(LoadPartial8(src, n)))))));
        for (size_t k = 0; k < n; ++k) dst[k] = uint8_t(word >> (8 * k));
    }
}

}  // namespace zorch::kernels
