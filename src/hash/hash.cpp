// The three string hashes, each over bytes and over 16-bit units. Every
// function tests its pointers, then its length, then calls one kernel; the
// kernels fix the values bit for bit and differ only in how many units one
// step takes.
#include <immintrin.h>

#include "impl.h"
#include "kernels/simd.h"

namespace zorch {
namespace {

// XOR of b[i] << (7 - i) over the eight bytes at p: neighbouring bytes are
// paired, the pairs paired, the quads paired, each level shifting its first
// half by the width of the second.
inline uint32_t ShiftXorFold8(const uint8_t* p) {
    uint64_t x = simd::Load8Bytes(p);  // byte i in bits 8i..8i+7
    uint64_t pairs = ((x & 0x00FF00FF00FF00FFull) << 1) ^ ((x >> 8) & 0x00FF00FF00FF00FFull);
    uint64_t quads = ((pairs & 0x0000FFFF0000FFFFull) << 2) ^ ((pairs >> 16) & 0x0000FFFF0000FFFFull);
    return uint32_t(((quads & 0xFFFFFFFFull) << 4) ^ (quads >> 32));
}

inline uint32_t ShiftXorFold4(const uint8_t* p) {
    uint32_t x = simd::Load4Bytes(p);
    uint32_t pairs = ((x & 0x00FF00FFu) << 1) ^ ((x >> 8) & 0x00FF00FFu);
    return ((pairs & 0xFFFFu) << 2) ^ (pairs >> 16);
}

// Below 32 bytes: runs of 1, 2, 4, 8 and 16 bytes as the bits of the length
// say, from the start of the string, each folded and shifted in whole.
uint32_t ShiftXorShortBytes(const uint8_t* p, uint32_t len) {
    uint32_t h = 0;
    if (len & 1) h = *p++;
    if (len & 2) {
        h = (h << 2) ^ (uint32_t(p[0]) << 1) ^ p[1];
        p += 2;
    }
    if (len & 4) {
        h = (h << 4) ^ ShiftXorFold4(p);
        p += 4;
    }
    if (len & 8) {
        h = (h << 8) ^ ShiftXorFold8(p);
        p += 8;
    }
    if (len & 16) h = (h << 16) ^ (ShiftXorFold8(p) << 8) ^ ShiftXorFold8(p + 8);
    return h;
}

// From 32 bytes up only the last 32 bytes b0..b31 survive the shifts. Lane k
// of eight 32-bit lanes holds b[k], b[k+8], b[k+16], b[k+24] from its top byte
// down; three folds (by 4, 2 and 1 bits) then leave b[j] shifted by 31 - j.
uint32_t ShiftXorLast32Bytes(const uint8_t* last32) {
    __m256i bytes = simd::Load32(last32);
    // Dwords 0, 2, 4, 6 (bytes 0..3, 8..11, 16..19, 24..27) to the low half,
    // 1, 3, 5, 7 to the high half; then in each half byte k of every dword
    // goes to dword k, the first dword's byte on top.
    __m256i grouped = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m256i transpose = _mm256_setr_epi8(12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3,
                                               12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3);
    __m256i lanes = _mm256_shuffle_epi8(grouped, transpose);
    __m128i low = _mm256_castsi256_si128(lanes);        // lanes 0..3
    __m128i high = _mm256_extracti128_si256(lanes, 1);  // lanes 4..7
    __m128i four = _mm_xor_si128(_mm_slli_epi32(low, 4), high);
    __m128i two = _mm_xor_si128(_mm_slli_epi32(four, 2), _mm_srli_si128(four, 8));
    uint32_t lane0 = uint32_t(_mm_cvtsi128_si32(two));
    uint32_t lane1 = uint32_t(_mm_extract_epi32(two, 1));
    return (lane0 << 1) ^ lane1;
}

uint32_t ShiftXorBytes(const uint8_t* src, uint32_t len) {
    if (len < 32) return ShiftXorShortBytes(src, len);
    return ShiftXorLast32Bytes(src + len - 32);
}

// Nine units per step, then one by one.
uint32_t ShiftXorUnits(const uint16_t* src, uint32_t len) {
    uint32_t h = 0;
    uint32_t i = 0;
    for (; i + 9 <= len; i += 9) {
        const uint16_t* u = src + i;
        h = (h << 9) ^ (uint32_t(u[0]) << 8) ^ (uint32_t(u[1]) << 7) ^ (uint32_t(u[2]) << 6) ^
            (uint32_t(u[3]) << 5) ^ (uint32_t(u[4]) << 4) ^ (uint32_t(u[5]) << 3) ^ (uint32_t(u[6]) << 2) ^
            (uint32_t(u[7]) << 1) ^ uint32_t(u[8]);
    }
    for (; i < len; ++i) h = (h << 1) ^ src[i];
    return h;
}

// Two units per step: h * 31 * 31 + u0 * 31 + u1 halves the multiply chain.
template <typename Unit>
uint32_t Multiply31(const Unit* src, uint32_t len) {
    uint32_t h = 0;
    uint32_t i = 0;
    for (; i + 2 <= len; i += 2) h = h * 961u + uint32_t(src[i]) * 31u + uint32_t(src[i + 1]);
    if (i < len) h = h * 31u + src[i];
    return h;
}

template <typename Unit>
uint32_t Multiply33Xor(const Unit* src, uint32_t len) {
    uint32_t h = 5381;
    for (uint32_t i = 0; i < len; ++i) {
        uint32_t u = src[i];
        if (u == 0) break;
        h = ((h << 5) + h) ^ u;
    }
    return h;
}

}  // namespace

StatusCode impl::zorsHash_8u32u(const uint8_t* src, int32_t len, uint32_t* hash) {
    if (src == nullptr || hash == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *hash = ShiftXorBytes(src, uint32_t(len));
    return StatusOk;
}

StatusCode impl::zorsHash_16u32u(const uint16_t* src, int32_t len, uint32_t* hash) {
    if (src == nullptr || hash == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *hash = ShiftXorUnits(src, uint32_t(len));
    return StatusOk;
}

StatusCode impl::zorsHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* hash) {
    if (src == nullptr || hash == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *hash = Multiply31(src, uint32_t(len));
    return StatusOk;
}

StatusCode impl::zorsHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* hash) {
    if (src == nullptr || hash == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *hash = Multiply31(src, uint32_t(len));
    return StatusOk;
}

StatusCode impl::zorsHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* hash) {
    if (src == nullptr || hash == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *hash = Multiply33Xor(src, uint32_t(len));
    return StatusOk;
}

StatusCode impl::zorsHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* hash) {
    if (src == nullptr || hash == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *hash = Multiply33Xor(src, uint32_t(len));
    return StatusOk;
}

}  // namespace zorch
