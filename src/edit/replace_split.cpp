// Replacing one byte value by another while copying, and splitting a string at
// a separator byte into caller-supplied slots.
#include "impl.h"
#include "kernels/copy.h"
#include "kernels/simd.h"

namespace zorch {

namespace {

using namespace simd;

struct ByteSelect {
    __m128i oldBytes, newBytes;
    ByteSelect(uint8_t oldCh, uint8_t newCh) : oldBytes(Splat16(oldCh)), newBytes(Splat16(newCh)) {}
    __m128i Map(__m128i bytes) const { return _mm_blendv_epi8(bytes, newBytes, _mm_cmpeq_epi8(bytes, oldBytes)); }
    void Map8(const uint8_t* src, uint8_t* dst) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), Map(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))));
    }
    void Map4(const uint8_t* src, uint8_t* dst) const {
        Store4Bytes(dst, uint32_t(_mm_cvtsi128_si32(Map(_mm_cvtsi32_si128(int(Load4Bytes(src)))))));
    }
};

// Every output byte depends only on the source byte at its position, so the
// groups may overlap: the overlapped bytes are computed again with the same
// result (also in place, since a replaced byte is no longer oldCh unless
// oldCh == newCh, when nothing changes at all).
void ReplaceBytes(const uint8_t* src, uint8_t* dst, size_t len, uint8_t oldCh, uint8_t newCh) {
    const ByteSelect select(oldCh, newCh);
    if (len >= 16) {
        if (const size_t misaligned = Misalignment(dst, 16)) {
            Store16(dst, select.Map(Load16(src)));
            src += 16 - misaligned;
            dst += 16 - misaligned;
            len -= 16 - misaligned;
        }
        for (; len >= 32; len -= 32, src += 32, dst += 32) {
            const __m128i low = select.Map(Load16(src));
            const __m128i high = select.Map(Load16(src + 16));
            Store16Aligned(dst, low);
            Store16Aligned(dst + 16, high);
        }
        if (len >= 16) {
            Store16Aligned(dst, select.Map(Load16(src)));
            src += 16, dst += 16, len -= 16;
        }
    }
    if (len >= 8) {
        // The first and the last 8 bytes, overlapping below 16.
        select.Map8(src, dst);
        if (len > 8) select.Map8(src + len - 8, dst + len - 8);
    } else if (len >= 4) {
        select.Map4(src, dst);
        if (len > 4) select.Map4(src + len - 4, dst + len - 4);
    } else {
        for (size_t i = 0; i < len; ++i) dst[i] = src[i] == oldCh ? newCh : src[i];
    }
}

}  // namespace

StatusCode impl::zorsReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldCh, uint8_t newCh) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    ReplaceBytes(src, dst, size_t(len), oldCh, newCh);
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
