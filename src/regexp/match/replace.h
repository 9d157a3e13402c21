// The replacement behind the replace entry, with the search controls that
// tests use to compare it with and without its fast paths.
#pragma once

#include <cstdint>

#include "search_driver.h"
#include "zorch.h"

namespace zorch::regexp {

// zorsRegExpReplace_8u after its argument checks (the state's magic checked).
StatusCode ReplaceWith(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen, RegExpMatch* matches,
                       int32_t* numMatches, RegExpState* state, const RegExpReplaceState* replaceState,
                       const SearchControls& controls = {});

}  // namespace zorch::regexp
