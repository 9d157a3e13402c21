// Replacing one byte value by another while copying, and splitting a string at
// a separator byte into caller-supplied slots.
#include "impl.h"
#include "kernels/copy.h"
#include "kernels/map_bytes.h"
#include "kernels/simd.h"

namespace zorch {

namespace {

using namespace simd;

// Replace oldCh by newCh. Both are idempotent: a replaced byte is no longer
// oldCh unless oldCh == newCh, when nothing changes at all.
// ByteBlend blends newCh into the matching bytes: two operations per group.
struct ByteBlend {
    __m256i oldBytes, newBytes;
    ByteBlend(uint8_t oldCh, uint8_t newCh) : oldBytes(Splat32(oldCh)), newBytes(Splat32(newCh)) {}
    __m256i operator()(__m256i bytes) const {
        return _mm256_blendv_epi8(bytes, newBytes, _mm256_cmpeq_epi8(bytes, oldBytes));
    }
    __m128i operator()(__m128i bytes) const {
        const __m128i newLow = _mm256_castsi256_si128(newBytes);
        return _mm_blendv_epi8(bytes, newLow, _mm_cmpeq_epi8(bytes, _mm256_castsi256_si128(oldBytes)));
    }
};

// ByteFlip flips the matching bytes by oldCh ^ newCh: three operations per
// group, but compare, and and xor issue on every vector pipe, where the blend
// issues on fewer of them and bounds a long loop in the first-level cache.
struct ByteFlip {
    __m256i oldBytes, flip;
    ByteFlip(uint8_t oldCh, uint8_t newCh) : oldBytes(Splat32(oldCh)), flip(Splat32(uint8_t(oldCh ^ newCh))) {}
    __m256i operator()(__m256i bytes) const {
        return _mm256_xor_si256(bytes, _mm256_and_si256(_mm256_cmpeq_epi8(bytes, oldBytes), flip));
    }
    __m128i operator()(__m128i bytes) const {
        const __m128i match = _mm_cmpeq_epi8(bytes, _mm256_castsi256_si128(oldBytes));
        return _mm_xor_si128(bytes, _mm_and_si128(match, _mm256_castsi256_si128(flip)));
    }
};

// The flip from this length on, where it measured level with the blend at
// 1 KiB and faster from 2 KiB; below it the blend measured faster, by a
// quarter at 256 bytes.
constexpr int32_t kFlipFrom = 1024;

}  // namespace

StatusCode impl::zorsReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldCh, uint8_t newCh) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    if (len >= kFlipFrom) kernels::MapBytes(src, dst, size_t(len), ByteFlip(oldCh, newCh));
    else kernels::MapBytes(src, dst, size_t(len), ByteBlend(oldCh, newCh));
    return StatusOk;
}

StatusCode impl::zorsSplitC_8u_D2L(const uint8_t* src, int32_t len, uint8_t delim, uint8_t** dsts, int32_t* dstLens,
                                   int32_t* dstCount) {
    if (src == nullptr || dsts == nullptr || dstLens == nullptr || dstCount == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    if (*dstCount < 1) return StatusBadSize;

    int32_t slot = 0;
    int32_t left = len;
    const uint8_t* p = src;
    StatusCode warning = StatusOk;
    for (;;) {
        if (left <= 0) {
            *dstCount = slot;
            return warning;
        }
        // Each slot is tested only when the split reaches it; the slots before
        // it stay written, and *dstCount keeps its entry value.
        if (dsts[slot] == nullptr) return StatusNullPointer;
        if (dstLens[slot] < 0) return StatusBadLength;

        int32_t pieceLen;
        impl::zorsFindC_8u(p, left, delim, &pieceLen);
        if (pieceLen < 0) pieceLen = left;
        if (pieceLen <= dstLens[slot]) {
            dstLens[slot] = pieceLen;
        } else {
            warning = StatusPieceTruncated;  // cut to the slot's capacity, which stays in dstLens
        }
        CopyBytes(p, dsts[slot], dstLens[slot]);

        ++slot;
        // Past the separator; `left` goes negative when the piece ran to the
        // end of the text without one.
        left = int32_t(int64_t(left) - pieceLen - 1);
        if (left > 0) p += pieceLen + 1;

        if (slot >= *dstCount) {
            if (left > 0) warning = StatusPiecesLeftOver;
            *dstCount = slot;
            return warning;
        }
    }
}

}  // namespace zorch
