// The internal block copy and move routines that the editing functions and the
// regular-expression replacement share. Source first, destination second.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"
#include "zorch.h"

namespace zorch {

// Copies n bytes, Width <= n <= 2 * Width, as the first and the last Width
// bytes, which overlap in the middle; every load comes before the first store,
// so the regions may overlap in any way.
template <size_t Width>
[[gnu::always_inline]] inline void CopyEnds(const uint8_t* src, uint8_t* dst, size_t n) {
    using namespace simd;
    if constexpr (Width == 128) {
        const __m256i a = Load32(src), b = Load32(src + 32), c = Load32(src + 64), d = Load32(src + 96);
        const __m256i e = Load32(src + n - 128), f = Load32(src + n - 96), g = Load32(src + n - 64),
                      h = Load32(src + n - 32);
        Store32(dst, a), Store32(dst + 32, b), Store32(dst + 64, c), Store32(dst + 96, d);
        Store32(dst + n - 128, e), Store32(dst + n - 96, f), Store32(dst + n - 64, g), Store32(dst + n - 32, h);
    } else if constexpr (Width == 64) {
        const __m256i a = Load32(src), b = Load32(src + 32), c = Load32(src + n - 64), d = Load32(src + n - 32);
        Store32(dst, a), Store32(dst + 32, b), Store32(dst + n - 64, c), Store32(dst + n - 32, d);
    } else if constexpr (Width == 32) {
        const __m256i a = Load32(src), b = Load32(src + n - 32);
        Store32(dst, a), Store32(dst + n - 32, b);
    } else if constexpr (Width == 16) {
        const __m128i a = Load16(src), b = Load16(src + n - 16);
        Store16(dst, a), Store16(dst + n - 16, b);
    } else if constexpr (Width == 8) {
        const uint64_t a = Load8Bytes(src), b = Load8Bytes(src + n - 8);
        Store8Bytes(dst, a), Store8Bytes(dst + n - 8, b);
    } else if constexpr (Width == 4) {
        const uint32_t a = Load4Bytes(src), b = Load4Bytes(src + n - 4);
        Store4Bytes(dst, a), Store4Bytes(dst + n - 4, b);
    } else {
        static_assert(Width == 2);
        const uint16_t a = Load2Bytes(src), b = Load2Bytes(src + n - 2);
        Store2Bytes(dst, a), Store2Bytes(dst + n - 2, b);
    }
}

// Copies 0 to 256 bytes as two pieces of one width (CopyEnds), the regions
// overlapping in any way.
[[gnu::always_inline]] inline void CopyFew(const uint8_t* src, uint8_t* dst, size_t n) {
    if (n >= 32) {
        if (n > 128) CopyEnds<128>(src, dst, n);
        else if (n > 64) CopyEnds<64>(src, dst, n);
        else CopyEnds<32>(src, dst, n);
    } else if (n >= 16) {
        CopyEnds<16>(src, dst, n);
    } else if (n >= 8) {
        CopyEnds<8>(src, dst, n);
    } else if (n >= 4) {
        CopyEnds<4>(src, dst, n);
    } else if (n >= 2) {
        CopyEnds<2>(src, dst, n);
    } else if (n == 1) {
        *dst = *src;
    }
}

// The copy kernels for 257 bytes and more (CopyShort and CopyLarge).
void CopyMany(const uint8_t* src, uint8_t* dst, int32_t len);

// Copies len bytes between regions that do not overlap. len <= 0 does nothing
// and returns StatusBadSize; callers pass empty lengths freely and ignore it.
// Short copies are inlined into the caller: a call would cost more than they.
[[gnu::always_inline]] inline StatusCode CopyBytes(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    if (len <= 256) CopyFew(src, dst, size_t(len));
    else CopyMany(src, dst, len);
    return StatusOk;
}

// Copies len bytes between regions that may overlap in any way.
StatusCode MoveBytes(const uint8_t* src, uint8_t* dst, int32_t len);

}  // namespace zorch
