// Placeholder byte replacement and splitting.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsReplaceC_8u(const uint8_t*, uint8_t*, int32_t, uint8_t, uint8_t) { return StatusNullPointer; }
StatusCode impl::zorsSplitC_8u_D2L(const uint8_t*, int32_t, uint8_t, uint8_t**, int32_t*, int32_t*) {
    return StatusNullPointer;
}

}  // namespace zorch
