// Placeholder substring search until the vector searches land.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsFind_8u(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen,
                             int32_t* index) {
    if (src == nullptr || pattern == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || patternLen < 0) return StatusBadLength;
    *index = -1;
    if (patternLen == 0) return StatusOk;
    for (int32_t i = 0; i + patternLen <= len; ++i) {
        int32_t k = 0;
        while (k < patternLen && src[i + k] == pattern[k]) ++k;
        if (k == patternLen) return *index = i, StatusOk;
    }
    return StatusOk;
}

StatusCode impl::zorsFindRev_8u(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen,
                                int32_t* index) {
    if (src == nullptr || pattern == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || patternLen < 0) return StatusBadLength;
    *index = -1;
    if (patternLen == 0) return StatusOk;
    for (int32_t i = len - patternLen; i >= 0; --i) {
        int32_t k = 0;
        while (k < patternLen && src[i + k] == pattern[k]) ++k;
        if (k == patternLen) return *index = i, StatusOk;
    }
    return StatusOk;
}

StatusCode impl::zorsFind_Z_8u(const uint8_t*, const uint8_t*, int32_t*) { return StatusNullPointer; }

}  // namespace zorch
