// The search driver that the find and replace entries share: prefilters,
// anchoring, the single and the global search, and the match records.
#pragma once

#include <cstdint>

#include "zorch.h"

namespace zorch::regexp {

// What a global search records per match: its groups (the find entry; the
// whole match when there are none), or every capture slot, the whole match
// first (the replacement).
enum class GlobalRecords { Groups, AllSlots };

// Searches src[0..len) with a compiled state (magic already checked) and fills
// matches[0 .. *numMatches) as the find entry reports them; *numMatches is the
// capacity on entry (at least 1).
StatusCode RunSearch(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches, int32_t* numMatches,
                     GlobalRecords records);

}  // namespace zorch::regexp
