// Placeholder byte search until the vector scans land.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    for (int32_t i = 0; i < len; ++i)
        if (src[i] == ch) return *index = i, StatusOk;
    *index = -1;
    return StatusOk;
}

StatusCode impl::zorsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    for (int32_t i = len - 1; i >= 0; --i)
        if (src[i] == ch) return *index = i, StatusOk;
    *index = -1;
    return StatusOk;
}

StatusCode impl::zorsFindC_Z_8u(const uint8_t*, uint8_t, int32_t*) { return StatusNullPointer; }

}  // namespace zorch
