// Placeholder search and replacement: the matcher is not built yet.
#include "impl.h"

namespace zorch {

StatusCode impl::zorsRegExpFind_8u(const uint8_t*, int32_t, RegExpState*, RegExpMatch*, int32_t*) {
    return StatusBadRegExpState;
}
StatusCode impl::zorsRegExpReplaceGetSize(const char*, int32_t*) { return StatusBadRegExpState; }
StatusCode impl::zorsRegExpReplaceInit(const char*, RegExpReplaceState*) { return StatusBadRegExpState; }
StatusCode impl::zorsRegExpReplace_8u(const uint8_t*, int32_t*, uint8_t*, int32_t*, RegExpMatch*, int32_t*,
                                      RegExpState*, const RegExpReplaceState*) {
    return StatusBadRegExpState;
}

}  // namespace zorch
