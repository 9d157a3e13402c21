// The exported search entry: its argument tests, then the search driver.
#include "impl.h"
#include "search_driver.h"

namespace zorch {

StatusCode impl::zorsRegExpFind_8u(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches,
                                   int32_t* numMatches) {
    if (src == nullptr || state == nullptr || matches == nullptr || numMatches == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    if (*numMatches < 1) return StatusBadSize;
    if (state->magic != ZORCH_REGEXP_MAGIC) return StatusBadRegExpState;
    return regexp::RunSearch(src, len, state, matches, numMatches, regexp::GlobalRecords::Groups);
}

}  // namespace zorch
