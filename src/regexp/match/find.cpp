// The search and replace entries. Their argument tests are in place; the
// matcher behind them is not built yet, so a call that passes every test
// reports StatusBadRegExpState: the object cannot be run.
#include "impl.h"

namespace zorch {

namespace {

bool IsCompiled(const RegExpState* state) { return state->magic == ZORCH_REGEXP_MAGIC; }

}  // namespace

StatusCode impl::zorsRegExpFind_8u(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches,
                                   int32_t* numMatches) {
    if (src == nullptr || state == nullptr || matches == nullptr || numMatches == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    if (*numMatches < 1) return StatusBadSize;
    if (!IsCompiled(state)) return StatusBadRegExpState;
    return StatusBadRegExpState;  // no matcher yet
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
    if (!IsCompiled(state)) return StatusBadRegExpState;
    return StatusBadRegExpState;  // no matcher yet
}

}  // namespace zorch
