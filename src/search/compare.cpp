// Placeholder comparison.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsCompare_8u(const uint8_t*, const uint8_t*, int32_t, int32_t*) { return StatusNullPointer; }
StatusCode impl::zorsCompareIgnoreCaseLatin_8u(const uint8_t*, const uint8_t*, int32_t, int32_t*) {
    return StatusNullPointer;
}
StatusCode impl::zorsEqual_8u(const uint8_t*, const uint8_t*, int32_t, int32_t*) { return StatusNullPointer; }

}  // namespace zorch
