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

// How a search runs: with its fast paths (the entries always), or without
// them, trying every start and every continuation the plain way (tests compare
// the two).
struct SearchControls {
    bool fastPaths = true;
};

// Why a search ended, beyond its status: the two guards of this library that
// end a search with the match limit reported as exceeded.
struct SearchReport {
    bool stepBudgetSpent = false;  // the budget of interpreter steps ran out
    bool stackSpent = false;       // the machine stack came close to its end
};

// Searches src[0..len) with a compiled state (magic already checked) and fills
// matches[0 .. *numMatches) as the find entry reports them; *numMatches is the
// capacity on entry (at least 1).
StatusCode RunSearch(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches, int32_t* numMatches,
                     GlobalRecords records, const SearchControls& controls = {}, SearchReport* report = nullptr);

}  // namespace zorch::regexp
