// Placeholder concatenation.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsConcat_8u(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*) { return StatusNullPointer; }
StatusCode impl::zorsConcat_8u_D2L(const uint8_t* const*, const int32_t*, int32_t, uint8_t*) { return StatusNullPointer; }
StatusCode impl::zorsConcatC_8u_D2L(const uint8_t* const*, const int32_t*, int32_t, uint8_t, uint8_t*) {
    return StatusNullPointer;
}

}  // namespace zorch
