// Placeholder hashes.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsHash_8u32u(const uint8_t*, int32_t, uint32_t*) { return StatusNullPointer; }
StatusCode impl::zorsHash_16u32u(const uint16_t*, int32_t, uint32_t*) { return StatusNullPointer; }
StatusCode impl::zorsHashSJ2_8u32u(const uint8_t*, int32_t, uint32_t*) { return StatusNullPointer; }
StatusCode impl::zorsHashSJ2_16u32u(const uint16_t*, int32_t, uint32_t*) { return StatusNullPointer; }
StatusCode impl::zorsHashMSCS_8u32u(const uint8_t*, int32_t, uint32_t*) { return StatusNullPointer; }
StatusCode impl::zorsHashMSCS_16u32u(const uint16_t*, int32_t, uint32_t*) { return StatusNullPointer; }

}  // namespace zorch
