// Placeholder trimming.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsTrimC_8u(const uint8_t*, int32_t, uint8_t, uint8_t*, int32_t*) { return StatusNullPointer; }
StatusCode impl::zorsTrimC_8u_I(uint8_t*, int32_t*, uint8_t) { return StatusNullPointer; }
StatusCode impl::zorsTrimCAny_8u(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*) {
    return StatusNullPointer;
}
StatusCode impl::zorsTrimStartCAny_8u(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*) {
    return StatusNullPointer;
}
StatusCode impl::zorsTrimEndCAny_8u(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*) {
    return StatusNullPointer;
}

}  // namespace zorch
