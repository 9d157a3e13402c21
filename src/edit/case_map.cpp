// Placeholder Latin case mapping.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsLowercaseLatin_8u(const uint8_t*, uint8_t*, int32_t) { return StatusNullPointer; }
StatusCode impl::zorsLowercaseLatin_8u_I(uint8_t*, int32_t) { return StatusNullPointer; }
StatusCode impl::zorsUppercaseLatin_8u(const uint8_t*, uint8_t*, int32_t) { return StatusNullPointer; }
StatusCode impl::zorsUppercaseLatin_8u_I(uint8_t*, int32_t) { return StatusNullPointer; }

}  // namespace zorch
