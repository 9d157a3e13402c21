// The exported search entry: its argument tests, then the search driver.
#include "impl.h"
#include "search.h"

namespace zorch {

StatusCode impl::zorsRegExpFind_8u(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches,
                                   int32_t* numMatches) {
    if (src == nullptr || state == nullptr || matches == nullptr || numMatches == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    if (*numMatches < 1) return StatusBadSize;
    if (state->magic != ZORCH_REGEXP_MAGIC) return StatusBadRegExpState;
    return regexp::RunSearch(src, len, state, matches, numMatches, regexp::GlobalRecords::Groups);
}

StatusCode impl::zorsRegExpReplaceGetSize(const char*, int32_t* size) {
    if (size == nullptr) return StatusNullPointer;
    return StatusBadRegExpState;  // replacement formats are not built yet
}

StatusCode impl::zorsRegExpReplaceInit(const char*, RegExpReplaceState* replaceState) {
    if (replaceState == nullptr) return StatusNullPointer;
    return StatusBadRegExpState;  // replacement formats are not built yet
}

StatusCode impl::zorsRegExpReplace_8u(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen,
                                      RegExpMatch* matches, int32_t* numMatches, RegExpState* state,
                                      const RegExpReplaceState* replaceState) {
    if (src == nullptr || srcLen == nullptr || state == nullptr || dst == nullptr || replaceState == nullptr ||
        dstLen == nullptr || numMatches == nullptr || matches == nullptr)
        return StatusNullPointer;
    if (*srcLen < 1 || *dstLen < 1) return StatusBadSize;
    if (*numMatches < 1) return StatusBadSize;
    if (state->magic != ZORCH_REGEXP_MAGIC) return StatusBadRegExpState;
    return StatusBadRegExpState;  // replacement is not built yet
}

}  // namespace zorch
