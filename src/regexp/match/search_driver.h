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
    // The start window (search_plan.h) from the first start on, whatever the
    // subject's length: tests compare it on short subjects.
    bool windowAtOnce = false;
};

// Why a search ended, beyond its status: the two guards of this library that
// end a search with the match limit reported as exceeded.
struct SearchReport {
    bool stepBudgetSpent = false;  // the budget of interpreter steps ran out
    bool stackSpent = false;       // the machine stack came close to its end
};

// How a call finds its matches, chosen once per call from the compiled state.
enum class Strategy : int32_t {
    // The pattern is one literal (and the limit leaves the first attempt its
    // depth): the literal's forward search is the whole search, single or
    // global. Exact because every attempt before an occurrence fails at its
    // first instruction with the units it needs, and the attempt at one
    // matches; not taken when a folded character makes occurrences differ in
    // length, or when the literal may begin inside a UTF-8 character.
    Literal,
    // An alternation of literals in a single search: the earliest occurrence,
    // without the interpreter at all (as the format of such patterns defines).
    LiteralAlternation,
    // The interpreter at successive starts, with the start skips of the search
    // plan (search_plan.h: the first-byte set, the required byte, the leading
    // run, the line starts of a leading .*), each exact where its comment says.
    StartSkips,
    // The interpreter at every start the anchor mode and the literal
    // prefilters allow, with no shortcut of this library's own.
    Plain,
};
const char* StrategyName(Strategy strategy);
Strategy ChooseStrategy(const RegExpState* state, const SearchControls& controls);

// A line of text that names the strategy and the plan's skips for a compiled
// state, for tests and benchmarks to print: written into out[0..capacity),
// zero-terminated and cut to fit; returns the length it would have.
int32_t DescribeSearch(const RegExpState* state, char* out, int32_t capacity);

// Searches src[0..len) with a compiled state (magic already checked) and fills
// matches[0 .. *numMatches) as the find entry reports them; *numMatches is the
// capacity on entry (at least 1).
StatusCode RunSearch(const uint8_t* src, int32_t len, RegExpState* state, RegExpMatch* matches, int32_t* numMatches,
                     GlobalRecords records, const SearchControls& controls = {}, SearchReport* report = nullptr);

}  // namespace zorch::regexp
