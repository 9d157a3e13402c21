// Placeholder set search.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsFindCAny_8u(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*) {
    return StatusNullPointer;
}
StatusCode impl::zorsFindRevCAny_8u(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*) {
    return StatusNullPointer;
}

}  // namespace zorch
