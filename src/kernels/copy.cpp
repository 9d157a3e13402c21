// Placeholder copy routines until the vector kernels land.
#include "copy.h"

#include <cstring>

namespace zorch {

StatusCode CopyBytes(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    std::memcpy(dst, src, size_t(len));
    return StatusOk;
}

StatusCode MoveBytes(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    std::memmove(dst, src, size_t(len));
    return StatusOk;
}

}  // namespace zorch
