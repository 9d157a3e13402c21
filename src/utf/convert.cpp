// The exported UTF-8 / UTF-16 conversions: pointer tests, the empty source,
// then one call into the kernel of the direction.
#include "impl.h"
#include "utf/transcode.h"

namespace zorch {

// Both lengths are in-out: capacities on entry, units consumed and written on return, srcLen in
// bytes and dstLen in 16-bit units.
StatusCode impl::zorsConvertUTF_8u16u(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                                      int32_t bigEndian) {
    // Tested before the lengths are read, so a null src is refused even with a zero length.
    if (src == nullptr || srcLen == nullptr || dst == nullptr || dstLen == nullptr) return StatusNullPointer;
    if (*srcLen == 0) {
        *dstLen = 0;
        return StatusOk;
    }
    TranscodeCounts counts = Utf8ToUtf16(src, *srcLen, dst, *dstLen, bigEndian != 0);
    *srcLen = counts.consumed;
    *dstLen = counts.written;
    // Also returned when room runs out: a four-byte character with room for one unit gives 0 and
    // 0, so callers must compare *srcLen.
    return StatusOk;
}

StatusCode impl::zorsConvertUTF_16u8u(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                                      int32_t bigEndian) {
    if (src == nullptr || srcLen == nullptr || dst == nullptr || dstLen == nullptr) return StatusNullPointer;
    // *srcLen already holds the right consumed count, zero.
    if (*srcLen == 0) {
        *dstLen = 0;
        return StatusOk;
    }
    TranscodeCounts counts = Utf16ToUtf8(src, *srcLen, dst, *dstLen, bigEndian != 0);
    *srcLen = counts.consumed;
    *dstLen = counts.written;
    return StatusOk;
}

}  // namespace zorch
