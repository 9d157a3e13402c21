// Substring search forwards, backwards and in zero-terminated strings, and the
// same ignoring the case of ASCII letters (for the pattern prefilters).
//
// Both directions filter start positions with vector compares against three
// bytes of the pattern and verify each surviving candidate against the whole
// pattern with the shared equality kernel. No tables, no preprocessing. The
// case-folded filter sets bit 5 of the text bytes it compares with a letter
// of the pattern (lower-cased): of all byte values only the letter's two cases
// then equal it.
#include <algorithm>
#include <array>

#include "impl.h"
#include "kernels/equal.h"
#include "kernels/simd.h"
#include "search/search.h"

namespace zorch {

using namespace simd;

namespace {

// How common a byte value is in ordinary text, coarsely: the blank and the
// frequent small letters rank highest, every value not listed ranks 0.
constexpr std::array<uint8_t, 256> kTextCommonness = [] {
    std::array<uint8_t, 256> rank{};
    const char common[] = " etaoinshrdlcumwfgypbvk.,";
    for (size_t i = 0; common[i] != 0; ++i) rank[uint8_t(common[i])] = uint8_t(sizeof common - i);
    return rank;
}();

// Searches with this many start positions choose their filter bytes among the
// pattern's first bytes, one for every 32 start positions and at most 256:
// the choice then costs a small part of the scan. Shorter searches would
// spend more on the choice than they save.
constexpr size_t kRareFilterPositions = 1024;
constexpr size_t kRareFilterWindowMax = 256;

// Searches of more than one block of 64 and at most this many start
// positions first run the whole filter over every block with no branch per
// block: most short texts hold no candidate at all, and the search then ends
// after one test. (Up to 64 positions the blocks cost no more than that test.)
constexpr size_t kShortPositions = 128;

// A long search whose least common filter byte is none of kTextCommonness's
// tests that byte alone, one load per 32 positions instead of two, and gives
// the whole filter only to the blocks where it occurs. Text in which the byte
// is common after all goes back to the pair test: after this many blocks with
// the byte but no occurrence, plus one for every kRareByteMissSpan positions
// scanned. A block with the byte costs about what the single load saves over
// a hundred blocks (it mispredicts), so few are allowed: in random bytes,
// where any value turns up every 256, the search goes back after the third.
constexpr size_t kRareByteMisses = 2;
constexpr size_t kRareByteMissSpan = 8192;

// A start position is a candidate when the text holds three chosen bytes of
// the pattern at their places. By default they are its first, middle and last
// byte; in long searches the three least common bytes (by kTextCommonness)
// of the pattern's first ones are taken instead, since in prose
// the first and last byte of a pattern are often frequent ones.
// Every filter load of start positions p..p+w-1 reads text[p + k .. p + k + w - 1]
// with k <= patternLen - 1, inside the text whenever all w positions are valid
// start positions.
inline bool IsAsciiLetter(uint8_t b) { return uint8_t((b | 0x20) - 'a') < 26; }

template <bool kFold>
struct Filter {
    size_t offset[3];
    bool rareLead = false;  // offset[0] holds a byte uncommon in text (long searches only)
    __m256i byte32[3];
    __m128i byte16[3];
    __m256i fold32[3];  // bit 5 for a letter, else 0 (kFold only)
    __m128i fold16[3];

    Filter(const uint8_t* pattern, size_t m, size_t positions) : offset{0, m / 2, m - 1} {
        if (positions >= kRareFilterPositions && m >= 3) {
            // Keys rank << 8 | offset, kept sorted in lowest[]: the three
            // least common bytes of the window, the earliest on ties.
            uint32_t lowest[3] = {~0u, ~0u, ~0u};
            const size_t window = std::min({m, positions / 32, kRareFilterWindowMax});
            for (size_t k = 0; k < window; ++k) {
                const uint8_t byte = kFold && IsAsciiLetter(pattern[k]) ? uint8_t(pattern[k] | 0x20) : pattern[k];
                const uint32_t key = uint32_t(kTextCommonness[byte]) << 8 | uint32_t(k);
                lowest[2] = std::min(lowest[2], std::max(lowest[1], key));
                lowest[1] = std::min(lowest[1], std::max(lowest[0], key));
                lowest[0] = std::min(lowest[0], key);
            }
            for (int i = 0; i < 3; ++i) offset[i] = lowest[i] & 0xFF;
            rareLead = (lowest[0] >> 8) == 0;
        }
        for (int i = 0; i < 3; ++i) {
            const uint8_t byte = pattern[offset[i]];
            const uint8_t fold = kFold && IsAsciiLetter(byte) ? 0x20 : 0;
            byte32[i] = Splat32(byte | fold);
            byte16[i] = Splat16(byte | fold);
            fold32[i] = Splat32(fold);
            fold16[i] = Splat16(fold);
        }
    }
    __m256i At32(const uint8_t* p, int i) const {
        const __m256i bytes = Load32(p + offset[i]);
        return _mm256_cmpeq_epi8(kFold ? _mm256_or_si256(bytes, fold32[i]) : bytes, byte32[i]);
    }
    uint32_t Mask16(__m128i bytes, int i) const {
        return EqualMask(kFold ? _mm_or_si128(bytes, fold16[i]) : bytes, byte16[i]);
    }

    // Candidates among the 32 / 16 start positions from p.
    __m256i CandidateLanes(const uint8_t* p) const {
        return _mm256_and_si256(_mm256_and_si256(At32(p, 0), At32(p, 1)), At32(p, 2));
    }
    uint32_t Candidates32(const uint8_t* p) const { return uint32_t(_mm256_movemask_epi8(CandidateLanes(p))); }
    // Two blocks of 32 tested with one branch on the first two filter bytes;
    // the third is compared only when that finds something. Bit k for
    // position p + k.
    bool Candidates64(const uint8_t* p, uint64_t& candidates) const {
        auto two = [&](const uint8_t* q) { return _mm256_and_si256(At32(q, 0), At32(q, 1)); };
        __m256i low = two(p), high = two(p + 32);
        if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0) return false;
        low = _mm256_and_si256(low, At32(p, 2));
        high = _mm256_and_si256(high, At32(p + 32, 2));
        candidates = uint32_t(_mm256_movemask_epi8(low)) | uint64_t(uint32_t(_mm256_movemask_epi8(high))) << 32;
        return candidates != 0;
    }
    // Positions p..p+63 whose first filter byte matches, when any does.
    bool Lead64(const uint8_t* p, uint64_t& lead) const {
        const __m256i low = At32(p, 0), high = At32(p + 32, 0);
        if (_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high))) return false;
        lead = uint32_t(_mm256_movemask_epi8(low)) | uint64_t(uint32_t(_mm256_movemask_epi8(high))) << 32;
        return true;
    }
    // Candidates among positions p..p+63 that Lead64 found (bits of `lead`).
    uint64_t Rest64(const uint8_t* p, uint64_t lead) const {
        auto rest = [&](const uint8_t* q) { return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(At32(q, 1), At32(q, 2)))); };
        return lead & (rest(p) | uint64_t(rest(p + 32)) << 32);
    }
    // Whether any of the 64 < n <= kShortPositions positions from p is a
    // candidate; blocks overlap at the end.
    bool AnyCandidate(const uint8_t* p, size_t n) const {
        __m256i any = CandidateLanes(p + n - 32);
        for (size_t k = 0; k + 32 < n; k += 32) any = _mm256_or_si256(any, CandidateLanes(p + k));
        return !_mm256_testz_si256(any, any);
    }
    uint32_t Candidates16(const uint8_t* p) const {
        return Mask16(Load16(p + offset[0]), 0) & Mask16(Load16(p + offset[1]), 1) & Mask16(Load16(p + offset[2]), 2);
    }
    // Candidates among the n < 16 start positions from p, each load exact.
    uint32_t CandidatesShort(const uint8_t* p, size_t n) const {
        const uint32_t mask = Mask16(LoadPartial16(p + offset[0], n), 0) & Mask16(LoadPartial16(p + offset[1], n), 1) &
                              Mask16(LoadPartial16(p + offset[2], n), 2);
        return mask & ((1u << n) - 1);
    }
};

// The searches over n = len - patternLen + 1 start positions. Forward walks
// blocks of 64 positions upward, then at most one of 32, and ends with one
// block of 32 that ends at the last position, its bits of positions already
// judged cleared; backward mirrors it.
// `verify(position)` is the full comparison of a candidate.
template <bool kLed, class Filter, typename Verify>
int32_t SearchForward(const uint8_t* src, size_t n, const Filter& filter, Verify&& verify) {
    auto first = [&](uint64_t candidates, size_t base) -> int32_t {
        for (; candidates != 0; candidates &= candidates - 1) {
            const size_t position = base + size_t(LowestBit64(candidates));
            if (verify(position)) return int32_t(position);
        }
        return -1;
    };
    int32_t found;
    if (n < 16) return first(filter.CandidatesShort(src, n), 0);
    if (n < 32) {
        if ((found = first(filter.Candidates16(src), 0)) >= 0) return found;
        return first(filter.Candidates16(src + n - 16) & (~0u << (32 - n)), n - 16);
    }
    if (n > 64 && n <= kShortPositions && !filter.AnyCandidate(src, n)) return -1;
    size_t p = 0;
    if constexpr (kLed) {
        size_t misses = 0;
        for (uint64_t lead; p + 64 <= n; p += 64) {
            if (!filter.Lead64(src + p, lead)) continue;
            if ((found = first(filter.Rest64(src + p, lead), p)) >= 0) return found;
            if (++misses > kRareByteMisses + p / kRareByteMissSpan) {
                p += 64;
                break;
            }
        }
    }
    for (uint64_t candidates; p + 64 <= n; p += 64)
        if (filter.Candidates64(src + p, candidates) && (found = first(candidates, p)) >= 0) return found;
    if (p + 32 <= n) {
        if ((found = first(filter.Candidates32(src + p), p)) >= 0) return found;
        p += 32;
    }
    if (p == n) return -1;
    return first(filter.Candidates32(src + n - 32) & (~0u << (32 - (n - p))), n - 32);
}

template <bool kLed, class Filter, typename Verify>
int32_t SearchBackward(const uint8_t* src, size_t n, const Filter& filter, Verify&& verify) {
    auto last = [&](uint64_t candidates, size_t base) -> int32_t {
        while (candidates != 0) {
            const int bit = HighestBit64(candidates);
            if (verify(base + size_t(bit))) return int32_t(base + size_t(bit));
            candidates &= ~(uint64_t(1) << bit);
        }
        return -1;
    };
    int32_t found;
    if (n < 16) return last(filter.CandidatesShort(src, n), 0);
    if (n < 32) {
        if ((found = last(filter.Candidates16(src + n - 16), n - 16)) >= 0) return found;
        return last(filter.Candidates16(src) & ((1u << (n - 16)) - 1), 0);
    }
    if (n > 64 && n <= kShortPositions && !filter.AnyCandidate(src, n)) return -1;
    size_t e = n;  // positions from e up are judged
    if constexpr (kLed) {
        size_t misses = 0;
        for (uint64_t lead; e >= 64; e -= 64) {
            if (!filter.Lead64(src + e - 64, lead)) continue;
            const uint64_t candidates = filter.Rest64(src + e - 64, lead);
            if (candidates != 0 && (found = last(candidates, e - 64)) >= 0) return found;
            if (++misses > kRareByteMisses + (n - e) / kRareByteMissSpan) {
                e -= 64;
                break;
            }
        }
    }
    for (uint64_t candidates; e >= 64; e -= 64)
        if (filter.Candidates64(src + e - 64, candidates) && (found = last(candidates, e - 64)) >= 0) return found;
    if (e >= 32) {
        if ((found = last(filter.Candidates32(src + e - 32), e - 32)) >= 0) return found;
        e -= 32;
    }
    if (e == 0) return -1;
    return last(filter.Candidates32(src) & ((1u << e) - 1), 0);
}

// A search led by an uncommon byte is an instance of its own, so that the
// loops of the others stay as they are without it.
template <class Filter, typename Verify>
int32_t Forward(const uint8_t* src, size_t n, const Filter& filter, Verify&& verify) {
    return filter.rareLead ? SearchForward<true>(src, n, filter, verify) : SearchForward<false>(src, n, filter, verify);
}

template <class Filter, typename Verify>
int32_t Backward(const uint8_t* src, size_t n, const Filter& filter, Verify&& verify) {
    return filter.rareLead ? SearchBackward<true>(src, n, filter, verify) : SearchBackward<false>(src, n, filter, verify);
}

}  // namespace

// One-byte patterns need no verification and go to the byte scans.
int32_t search::FindSubstringForward(const uint8_t* src, int32_t len, const uint8_t* pattern,
                                     int32_t patternLen) {
    if (patternLen == 1) return FindByteForward(src, len, pattern[0]);
    const size_t m = size_t(patternLen);
    const size_t n = size_t(len) - m + 1;
    return Forward(src, n, Filter<false>(pattern, m, n),
                   [=](size_t position) { return kernels::Equal(src + position, pattern, m); });
}

int32_t search::FindSubstringBackward(const uint8_t* src, int32_t len, const uint8_t* pattern,
                                      int32_t patternLen) {
    if (patternLen == 1) return FindByteBackward(src, len, pattern[0]);
    const size_t m = size_t(patternLen);
    const size_t n = size_t(len) - m + 1;
    return Backward(src, n, Filter<false>(pattern, m, n),
                    [=](size_t position) { return kernels::Equal(src + position, pattern, m); });
}

namespace {

// Are the m bytes at text those of the pattern, a letter of the pattern also
// in its other case.
bool EqualIgnoringAsciiCase(const uint8_t* text, const uint8_t* pattern, size_t m) {
    for (size_t k = 0; k < m; ++k) {
        const uint8_t fold = IsAsciiLetter(pattern[k]) ? 0x20 : 0;
        if (uint8_t(text[k] | fold) != uint8_t(pattern[k] | fold)) return false;
    }
    return true;
}

}  // namespace

int32_t search::FindSubstringForwardIgnoringCase(const uint8_t* src, int32_t len, const uint8_t* pattern,
                                                 int32_t patternLen) {
    const size_t m = size_t(patternLen);
    const size_t n = size_t(len) - m + 1;
    return Forward(src, n, Filter<true>(pattern, m, n),
                   [=](size_t position) { return EqualIgnoringAsciiCase(src + position, pattern, m); });
}

int32_t search::FindSubstringBackwardIgnoringCase(const uint8_t* src, int32_t len, const uint8_t* pattern,
                                                  int32_t patternLen) {
    const size_t m = size_t(patternLen);
    const size_t n = size_t(len) - m + 1;
    return Backward(src, n, Filter<true>(pattern, m, n),
                    [=](size_t position) { return EqualIgnoringAsciiCase(src + position, pattern, m); });
}

StatusCode impl::zorsFind_8u(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen,
                             int32_t* index) {
    if (src == nullptr || pattern == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || patternLen < 0) return StatusBadLength;
    const bool searchable = len > 0 && patternLen > 0 && patternLen <= len;
    *index = searchable ? search::FindSubstringForward(src, len, pattern, patternLen) : -1;
    return StatusOk;
}

StatusCode impl::zorsFindRev_8u(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen,
                                int32_t* index) {
    if (src == nullptr || pattern == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || patternLen < 0) return StatusBadLength;
    const bool searchable = len > 0 && patternLen > 0 && patternLen <= len;
    *index = searchable ? search::FindSubstringBackward(src, len, pattern, patternLen) : -1;
    return StatusOk;
}

StatusCode impl::zorsFind_Z_8u(const uint8_t* src, const uint8_t* pattern, int32_t* index) {
    if (src == nullptr || pattern == nullptr || index == nullptr) return StatusNullPointer;
    return impl::zorsFind_8u(src, search::ZeroTerminatedLength(src), pattern,
                             search::ZeroTerminatedLength(pattern), index);
}

}  // namespace zorch
