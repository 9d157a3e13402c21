// The start window: for each of the first bytes every match takes, the bytes
// that can stand there, and the program's atoms as positions that follow one
// another. A start whose next bytes fall outside the window, or where every
// path of positions ends within the first bytes without ending the program,
// cannot begin a match.
//
// Both are built from the program by taking every path an attempt can take,
// not only the paths that match: offset i holds every byte that any atom can
// consume as the i-th byte of an attempt, and the positions let through at
// least every sequence of atoms an attempt can consume. An attempt at a start
// that the window rules out at byte f therefore consumes at most f bytes on
// any path. The walk also bounds the depth such a path can hold (`deepest`:
// a frame per instruction it visits, one per handler that holds a unit, one
// per character a repeat takes), so a caller may pass the start over,
// charging it one step, while the depth and limit left exceed that bound: the
// attempt it leaves out would have failed without an overflow or a refusal,
// and so without touching either budget.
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
    static constexpr int32_t kMostPositions = 64;
    // Left unset: a plan holds a window on every call, and only a search that
    // builds it fills it.
    int32_t length;   // bytes of the window; below 2 it says no more than the first-byte set
    int32_t deepest;  // the most depth an attempt that leaves the window holds
    uint64_t bits[kMostBytes][4];  // the bytes at each offset, as a ByteSet holds them
    // The same paths followed atom by atom, where the program has at most
    // kMostPositions of them (0 positions: not followed). Each position is
    // one byte of an atom (a character of several bytes takes a lead position
    // and up to three continuation positions); a path goes from a position to
    // one of those it may be followed by, and may end the program after one
    // of the last positions. Counted repeats are followed as loops, which
    // only lets more paths through.
    int32_t positions;
    uint64_t firstPositions;
    uint64_t lastPositions;
    uint64_t follow[kMostPositions];
    uint64_t positionBits[kMostPositions][4];

    bool Has(int32_t offset, uint8_t b) const { return ((bits[offset][b >> 6] >> (b & 63)) & 1) != 0; }
    void Merge(int32_t offset, const ByteSet& set) {
        for (int32_t k = 0; k < 4; ++k) bits[offset][k] |= set.bits[k];
    }
    // Can an attempt at p, with `left` bytes to the end of the searched part,
    // match: false when its next bytes fall outside the window, or when every
    // path of positions ends within the first kMostBytes bytes without having
    // ended the program (so that no attempt there consumes more).
    bool Fits(const uint8_t* p, int32_t left) const {
        if (left < length) return false;
        for (int32_t i = 0; i < length; ++i)
            if (!Has(i, p[i])) return false;
        return positions == 0 || PathGoesOn(p, left);
    }

private:
    bool PathGoesOn(const uint8_t* p, int32_t left) const {
        const int32_t reach = left < kMostBytes ? left : kMostBytes;
        uint64_t next = firstPositions;
        for (int32_t i = 0; i < reach; ++i) {
            uint64_t taken = 0;
            for (uint64_t m = next; m != 0; m &= m - 1) {
                const int32_t q = __builtin_ctzll(m);
                taken |= ((positionBits[q][p[i] >> 6] >> (p[i] & 63)) & 1) << q;
            }
            if (taken == 0) return false;                 // no path takes byte i
            if ((taken & lastPositions) != 0) return true;  // a match may end after it
            next = 0;
            for (uint64_t m = taken; m != 0; m &= m - 1) next |= follow[__builtin_ctzll(m)];
        }
        // Past the window's bytes a path may still go on; at the end of the
        // searched part none ended the program.
        return reach == kMostBytes;
    }
};

// Fills *window from the program that ctx runs (its options `options`), and
// returns whether the window is of use (two bytes or more). ctx lends its
// program and its flags (put back) to the class verdicts.
bool BuildStartWindow(MatchContext& ctx, uint32_t options, StartWindow* window);

}  // namespace zorch::regexp
