// Placeholder UTF conversion.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsConvertUTF_8u16u(const uint8_t*, uint32_t*, uint16_t*, uint32_t*, int32_t) {
    return StatusNullPointer;
}
StatusCode impl::zorsConvertUTF_16u8u(const uint16_t*, uint32_t*, uint8_t*, uint32_t*, int32_t) {
    return StatusNullPointer;
}

}  // namespace zorch
