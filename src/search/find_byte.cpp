// Byte search forwards, backwards and in zero-terminated strings.
#include <type_traits>

#include "impl.h"
#include "kernels/simd.h"
#include "search/search.h"

namespace zorch {

using namespace simd;

namespace {

// Bit k for byte k of the 64 bytes at p.
inline uint64_t EqualMask64(const uint8_t* p, __m256i splat) {
    return EqualMask32(p, splat) | uint64_t(EqualMask32(p + 32, splat)) << 32;
}

// Masks of lanes equal to the byte, for texts of 0..15 bytes: the exact-length
// partial load fills the missing lanes with zeros, which must not count.
inline uint32_t ShortMask(const uint8_t* src, size_t len, __m128i splat) {
    return EqualMask(LoadPartial16(src, len), splat) & ((1u << len) - 1);
}

// The four 32-byte groups of a 128-byte block compared with the byte; `any`
// is their OR, so a block without a hit costs one test.
struct Block128 {
    __m256i e0, e1, e2, e3;
    template <bool kAligned>
    Block128(const uint8_t* p, __m256i splat, std::bool_constant<kAligned>) {
        e0 = _mm256_cmpeq_epi8(kAligned ? Load32Aligned(p) : Load32(p), splat);
        e1 = _mm256_cmpeq_epi8(kAligned ? Load32Aligned(p + 32) : Load32(p + 32), splat);
        e2 = _mm256_cmpeq_epi8(kAligned ? Load32Aligned(p + 64) : Load32(p + 64), splat);
        e3 = _mm256_cmpeq_epi8(kAligned ? Load32Aligned(p + 96) : Load32(p + 96), splat);
    }
    bool Any() const {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
        return _mm256_movemask_epi8(any) != 0;
    }
    // Bit k of Low() / High() for byte k / 64 + k of the block.
    uint64_t Low() const {
        return uint32_t(_mm256_movemask_epi8(e0)) | uint64_t(uint32_t(_mm256_movemask_epi8(e1))) << 32;
    }
    uint64_t High() const {
        return uint32_t(_mm256_movemask_epi8(e2)) | uint64_t(uint32_t(_mm256_movemask_epi8(e3))) << 32;
    }
    int First() const {
        const uint64_t low = Low();
        return low != 0 ? LowestBit64(low) : 64 + LowestBit64(High());
    }
    int Last() const {
        const uint64_t high = High();
        return high != 0 ? 64 + HighestBit64(high) : HighestBit64(Low());
    }
};

// The forward scan compares 32 bytes at a time. Texts up to 128 bytes are
// covered by at most four loads, the last ones ending at the end of the text
// and overlapping the first ones: bytes seen twice hold no hit the first time,
// so the lowest bit over all loads is still the first hit. Longer texts
// check their first 128 bytes unaligned, then run aligned 128-byte blocks
// tested with one branch each, and end with one unaligned block that ends at
// the end of the text; up to 256 bytes the first and the last block cover all.
[[gnu::always_inline]] inline int32_t ForwardScan(const uint8_t* src, int32_t len, uint8_t ch) {
    const size_t n = size_t(len);
    if (n < 16) {
        const uint32_t mask = ShortMask(src, n, Splat16(ch));
        return mask != 0 ? LowestBit(mask) : -1;
    }
    if (n <= 32) {
        const __m128i splat = Splat16(ch);
        const uint32_t mask = EqualMask16(src, splat) | EqualMask16(src + n - 16, splat) << (n - 16);
        return mask != 0 ? LowestBit(mask) : -1;
    }
    const __m256i splat = Splat32(ch);
    if (n <= 64) {
        const uint64_t mask = EqualMask32(src, splat) | uint64_t(EqualMask32(src + n - 32, splat)) << (n - 32);
        return mask != 0 ? LowestBit64(mask) : -1;
    }
    if (n <= 128) {
        const uint64_t low = EqualMask32(src, splat) | uint64_t(EqualMask32(src + 32, splat)) << 32;
        if (low != 0) return LowestBit64(low);
        const uint64_t high = EqualMask32(src + n - 64, splat) | uint64_t(EqualMask32(src + n - 32, splat)) << 32;
        return high != 0 ? int32_t(n - 64) + LowestBit64(high) : -1;
    }

    const Block128 head(src, splat, std::false_type{});
    if (head.Any()) return head.First();
    if (n > 256) {
        const uint8_t* p = src + 128 - Misalignment(src, 32);
        const uint8_t* const lastBlock = src + n - 128;
        for (; p <= lastBlock; p += 128) {
            const Block128 block(p, splat, std::true_type{});
            if (block.Any()) return int32_t(p - src) + block.First();
        }
        if (p == src + n) return -1;
    }
    const Block128 tail(src + n - 128, splat, std::false_type{});
    return tail.Any() ? int32_t(n - 128) + tail.First() : -1;
}

// The backward scan mirrors the forward one: overlapping loads up to 128
// bytes, then the last 128 bytes unaligned, aligned 128-byte blocks going
// down, and one unaligned block at the start of the text. Up to 256 bytes it
// walks 64-byte groups down from the end, the last group starting at the
// start: that measured faster than the two 128-byte blocks (going forward,
// it did not).
[[gnu::always_inline]] inline int32_t BackwardScan(const uint8_t* src, int32_t len, uint8_t ch) {
    const size_t n = size_t(len);
    if (n < 16) {
        const uint32_t mask = ShortMask(src, n, Splat16(ch));
        return HighestBitOrNone(mask);
    }
    if (n <= 32) {
        const __m128i splat = Splat16(ch);
        const uint32_t mask = EqualMask16(src, splat) | EqualMask16(src + n - 16, splat) << (n - 16);
        return HighestBitOrNone(mask);
    }
    const __m256i splat = Splat32(ch);
    if (n <= 64) {
        const uint64_t mask = EqualMask32(src, splat) | uint64_t(EqualMask32(src + n - 32, splat)) << (n - 32);
        return HighestBitOrNone64(mask);
    }
    if (n <= 128) {
        const uint64_t high = EqualMask32(src + n - 64, splat) | uint64_t(EqualMask32(src + n - 32, splat)) << 32;
        if (high != 0) return int32_t(n - 64) + HighestBit64(high);
        const uint64_t low = EqualMask32(src, splat) | uint64_t(EqualMask32(src + 32, splat)) << 32;
        return HighestBitOrNone64(low);
    }

    if (n <= 256) {
        for (size_t end = n; end > 64; end -= 64)
            if (const uint64_t mask = EqualMask64(src + end - 64, splat))
                return int32_t(end - 64) + HighestBit64(mask);
        return HighestBitOrNone64(EqualMask64(src, splat));
    }

    const Block128 top(src + n - 128, splat, std::false_type{});
    if (top.Any()) return int32_t(n - 128) + top.Last();
    const uint8_t* e = src + n - 128 + (32 - Misalignment(src + n, 32)) % 32;
    for (const uint8_t* const lowestEnd = src + 128; e >= lowestEnd; e -= 128) {
        const Block128 block(e - 128, splat, std::true_type{});
        if (block.Any()) return int32_t(e - 128 - src) + block.Last();
    }
    if (e == src) return -1;
    const Block128 bottom(src, splat, std::false_type{});
    return bottom.Any() ? bottom.Last() : -1;
}

}  // namespace

// The exported entries inline the scans: a call costs as much as the scan of
// a short text.
int32_t search::FindByteForward(const uint8_t* src, int32_t len, uint8_t ch) { return ForwardScan(src, len, ch); }
int32_t search::FindByteBackward(const uint8_t* src, int32_t len, uint8_t ch) { return BackwardScan(src, len, ch); }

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
    *index = ForwardScan(src, len, ch);
    return StatusOk;
}

StatusCode impl::zorsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *index = BackwardScan(src, len, ch);
    return StatusOk;
}

StatusCode impl::zorsFindC_Z_8u(const uint8_t* src, uint8_t ch, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    const int32_t n = search::ZeroTerminatedLength(src);
    *index = ch == 0 ? n : search::FindByteForward(src, n, ch);
    return StatusOk;
}

}  // namespace zorch
