// Placeholder insertion and removal.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsInsert_8u(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t) {
    return StatusNullPointer;
}
StatusCode impl::zorsInsert_8u_I(const uint8_t*, int32_t, uint8_t*, int32_t*, int32_t) { return StatusNullPointer; }
StatusCode impl::zorsRemove_8u(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) { return StatusNullPointer; }
StatusCode impl::zorsRemove_8u_I(uint8_t*, int32_t*, int32_t, int32_t) { return StatusNullPointer; }

}  // namespace zorch
