// Vector helpers shared by every kernel: "compare these bytes with that byte,
// give me the mask", with the load widths the kernels use. A 32-byte vector is
// one AVX2 register, a 16-byte one an SSE register. The Aligned forms require
// the pointer to be a multiple of the width.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorch::simd {

inline __m256i Splat32(uint8_t byte) { return _mm256_set1_epi8(char(byte)); }
inline __m128i Splat16(uint8_t byte) { return _mm_set1_epi8(char(byte)); }

inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i Load32Aligned(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16Aligned(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline void Store32Aligned(uint8_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store16Aligned(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// Bit k set when byte k of the vector equals the byte of `splat`.
inline uint32_t EqualMask(__m256i bytes, __m256i splat) {
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, splat)));
}
inline uint32_t EqualMask(__m128i bytes, __m128i splat) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, splat)));
}
inline uint32_t EqualMask32(const uint8_t* p, __m256i splat) { return EqualMask(Load32(p), splat); }
inline uint32_t EqualMask32Aligned(const uint8_t* p, __m256i splat) { return EqualMask(Load32Aligned(p), splat); }
inline uint32_t EqualMask16(const uint8_t* p, __m128i splat) { return EqualMask(Load16(p), splat); }
inline uint32_t EqualMask16Aligned(const uint8_t* p, __m128i splat) { return EqualMask(Load16Aligned(p), splat); }

// 8 or 4 bytes into the low lanes of a 16-byte vector, the other lanes zero;
// reads exactly those bytes. Masks of these vectors count only their low bits.
inline __m128i Load8Vector(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4Vector(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Bit k set when byte k of a equals byte k of b.
inline uint32_t SameMask(__m256i a, __m256i b) { return EqualMask(a, b); }
inline uint32_t SameMask(__m128i a, __m128i b) { return EqualMask(a, b); }

// Adds `amount` to every byte whose unsigned value lies in lowest..highest and
// leaves the others alone, in 32- and 16-byte vectors. Adding 0x80 - lowest
// moves the range to the bottom of the signed bytes, so that one signed
// compare with `limit` finds it. Latin case mapping and the case-insensitive
// comparison share it.
struct RangeShift {
    __m256i bias, limit, amount;
    RangeShift(int32_t lowest, int32_t highest, int32_t amount)
        : bias(Splat32(uint8_t(0x80 - lowest))),
          limit(Splat32(uint8_t(-128 + (highest - lowest + 1)))),
          amount(Splat32(uint8_t(amount))) {}

    __m256i operator()(__m256i bytes) const {
        const __m256i inRange = _mm256_cmpgt_epi8(limit, _mm256_add_epi8(bytes, bias));
        return _mm256_add_epi8(bytes, _mm256_and_si256(inRange, amount));
    }
    __m128i operator()(__m128i bytes) const {
        const __m128i inRange =
            _mm_cmpgt_epi8(_mm256_castsi256_si128(limit), _mm_add_epi8(bytes, _mm256_castsi256_si128(bias)));
        return _mm_add_epi8(bytes, _mm_and_si128(inRange, _mm256_castsi256_si128(amount)));
    }
};

inline int LowestBit(uint32_t mask) { return __builtin_ctz(mask); }
inline int HighestBit(uint32_t mask) { return 31 - __builtin_clz(mask); }
inline int LowestBit64(uint64_t mask) { return __builtin_ctzll(mask); }
inline int HighestBit64(uint64_t mask) { return 63 - __builtin_clzll(mask); }
// The same, and -1 for an empty mask without a branch: lzcnt counts all the
// bits of a zero.
inline int HighestBitOrNone(uint32_t mask) { return 31 - int(_lzcnt_u32(mask)); }
inline int HighestBitOrNone64(uint64_t mask) { return 63 - int(_lzcnt_u64(mask)); }

// Unaligned scalar loads and stores without undefined behaviour.
inline uint64_t Load8Bytes(const uint8_t* p) { uint64_t v; std::memcpy(&v, p, 8); return v; }
inline uint32_t Load4Bytes(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline uint16_t Load2Bytes(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void Store8Bytes(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void Store4Bytes(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store2Bytes(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The first n (0..16) bytes at p in the low lanes, zero above; reads exactly
// n bytes (overlapping scalar loads, whose shared bytes agree), so a short
// piece at the end of a buffer never reads past it.
inline uint64_t LoadPartial8(const uint8_t* p, size_t n) {
    if (n >= 8) return Load8Bytes(p);
    if (n >= 4) return uint64_t(Load4Bytes(p)) | uint64_t(Load4Bytes(p + n - 4)) << (8 * (n - 4));
    if (n == 0) return 0;
    return uint64_t(p[0]) | uint64_t(p[n / 2]) << (8 * (n / 2)) | uint64_t(p[n - 1]) << (8 * (n - 1));
}
inline __m128i LoadPartial16(const uint8_t* p, size_t n) {
    if (n >= 16) return Load16(p);
    if (n <= 8) return _mm_cvtsi64_si128(int64_t(LoadPartial8(p, n)));
    // 9 to 15 bytes: the upper eight end at the end and drop the ones the
    // lower eight already hold.
    return _mm_set_epi64x(int64_t(Load8Bytes(p + n - 8) >> (8 * (16 - n))), int64_t(Load8Bytes(p)));
}

// Distance of p above the last multiple of `width` (a power of two).
inline size_t Misalignment(const void* p, size_t width) { return reinterpret_cast<uintptr_t>(p) & (width - 1); }

}  // namespace zorch::simd
