// Placeholder pattern object functions.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsRegExpGetSize(const char*, int32_t*) { return StatusNullPointer; }
StatusCode impl::zorsRegExpSetMatchLimit(int32_t, RegExpState*) { return StatusNullPointer; }
StatusCode impl::zorsRegExpSetFormat(int32_t, RegExpState*) { return StatusNullPointer; }
StatusCode impl::zorsRegExpInit(const char*, const char*, RegExpState*, int32_t*) { return StatusNullPointer; }

}  // namespace zorch
