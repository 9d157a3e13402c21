// The start window: for each of the first bytes every match takes, the bytes
// that can stand there. A start whose next bytes fall outside the window, or
// whose searched part is shorter than it, cannot begin a match.
//
// It is built from the program by walking every path an attempt can take,
// not only the paths that match: offset i holds every byte that any atom can
// consume as the i-th byte of an attempt. An attempt at a start whose byte at
// offset f is outside the window there therefore consumes at most f bytes on
// any path.
// The walk also bounds the depth such a path can hold (`deepest`: a frame per
// instruction it visits, one per handler that holds a unit, one per character
// a repeat takes), so a caller may pass the start over, charging it one step,
// while the depth and limit left exceed that bound: the attempt it leaves out
// would have failed without an overflow or a refusal, and so without touching
// either budget.
//
// Only programs of atoms, classes, strings, assertions, option changes and
// groups (plain, capturing, with options), repeated or not, get a window; a
// back-reference, lookaround, once-group, condition or grapheme has none.
#pragma once

#include <cstdint>

#include "atoms.h"
#include "match.h"

namespace zorch::regexp {

struct StartWindow {
    static constexpr int32_t kMostBytes = 16;
    // Left unset: a plan holds a window on every call, and only a search that
    // builds it fills it.
    int32_t length;   // bytes of the window; below 2 it says no more than the first-byte set
    int32_t deepest;  // the most depth an attempt that leaves the window holds
    uint64_t bits[kMostBytes][4];  // the bytes at each offset, as a ByteSet holds them

    bool Has(int32_t offset, uint8_t b) const { return ((bits[offset][b >> 6] >> (b & 63)) & 1) != 0; }
    void Merge(int32_t offset, const ByteSet& set) {
        for (int32_t k = 0; k < 4; ++k) bits[offset][k] |= set.bits[k];
    }
    // Does the window fit at p, with `left` bytes to the end of the searched part.
    bool Fits(const uint8_t* p, int32_t left) const {
        if (left < length) return false;
        for (int32_t i = 0; i < length; ++i)
            if (!Has(i, p[i])) return false;
        return true;
    }
};

// Fills *window from the program that ctx runs (its options `options`), and
// returns whether the window is of use (two bytes or more). ctx lends its
// program and its flags (put back) to the class verdicts.
bool BuildStartWindow(MatchContext& ctx, uint32_t options, StartWindow* window);

}  // namespace zorch::regexp
