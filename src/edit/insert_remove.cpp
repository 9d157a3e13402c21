// Inserting a string at a position and removing a run of bytes, into a separate
// destination or in place. Byte values are never looked at; all bytes travel
// through CopyBytes (disjoint regions) and MoveBytes (overlapping ones).
#include "impl.h"
#include "kernels/copy.h"

namespace zorch {

StatusCode impl::zorsInsert_8u(const uint8_t* src, int32_t srcLen, const uint8_t* insert, int32_t insertLen,
                               uint8_t* dst, int32_t pos) {
    if (src == nullptr || insert == nullptr || dst == nullptr) return StatusNullPointer;
    if (srcLen < 0 || insertLen < 0 || pos < 0 || pos > srcLen) return StatusBadLength;
    if (pos > 0) CopyBytes(src, dst, pos);
    // The tail moves with the overlap-safe routine and before the inserted
    // bytes land, so dst may be src itself.
    if (srcLen > pos) MoveBytes(src + pos, dst + pos + insertLen, srcLen - pos);
    CopyBytes(insert, dst + pos, insertLen);
    return StatusOk;
}

StatusCode impl::zorsInsert_8u_I(const uint8_t* insert, int32_t insertLen, uint8_t* srcDst, int32_t* srcDstLen,
                                 int32_t pos) {
    if (insert == nullptr || srcDst == nullptr || srcDstLen == nullptr) return StatusNullPointer;
    const int32_t n = *srcDstLen;
    if (insertLen < 0 || n < 0 || pos < 0 || pos > n) return StatusBadLength;
    if (insertLen == 0) return StatusOk;
    if (n > pos) MoveBytes(srcDst + pos, srcDst + pos + insertLen, n - pos);
    CopyBytes(insert, srcDst + pos, insertLen);
    *srcDstLen = int32_t(int64_t(n) + insertLen);  // wraps rather than overflows
    return StatusOk;
}

StatusCode impl::zorsRemove_8u(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t pos, int32_t removeLen) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    // The removed length is tested before the position; a negative srcLen
    // fails the range test. The end is formed in 64 bits so it cannot wrap.
    const int64_t end = int64_t(pos) + removeLen;
    if (removeLen < 0 || pos < 0 || end > srcLen) return StatusBadLength;
    if (pos > 0) CopyBytes(src, dst, pos);
    if (srcLen > end) CopyBytes(src + end, dst + pos, int32_t(srcLen - end));
    return StatusOk;
}

StatusCode impl::zorsRemove_8u_I(uint8_t* srcDst, int32_t* srcDstLen, int32_t pos, int32_t removeLen) {
    if (srcDst == nullptr || srcDstLen == nullptr) return StatusNullPointer;
    const int32_t n = *srcDstLen;
    const int64_t end = int64_t(pos) + removeLen;
    if (removeLen < 0 || n < 0 || pos < 0 || end > n) return StatusBadLength;
    if (n > end) MoveBytes(srcDst + end, srcDst + pos, int32_t(n - end));
    *srcDstLen = n - removeLen;
    return StatusOk;
}

}  // namespace zorch
