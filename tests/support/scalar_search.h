// Plain byte-at-a-time models of the search and comparison functions, for
// differential tests of the vector kernels.
#pragma once

#include <cstdint>

namespace zorch::test {

// Finds bytes and substrings and compares byte ranges one position at a time. The searches return
// the index of the first or last hit, or -1; the comparisons return the difference of the first
// unequal pair as unsigned bytes, or 0. Both substring searches share ModelOccursAt, which checks
// no bounds, so they offer it only starts where the whole pattern fits.
inline int32_t ModelFindByte(const uint8_t* s, int32_t len, uint8_t ch) {
    for (int32_t i = 0; i < len; ++i)
        if (s[i] == ch) return i;
    return -1;
}

inline int32_t ModelFindByteRev(const uint8_t* s, int32_t len, uint8_t ch) {
    for (int32_t i = len - 1; i >= 0; --i)
        if (s[i] == ch) return i;
    return -1;
}

inline bool ModelOccursAt(const uint8_t* s, const uint8_t* pattern, int32_t patternLen, int32_t i) {
    for (int32_t k = 0; k < patternLen; ++k)
        if (s[i + k] != pattern[k]) return false;
    return true;
}

inline int32_t ModelFind(const uint8_t* s, int32_t len, const uint8_t* pattern, int32_t patternLen) {
    if (patternLen == 0) return -1;
    // With len 5 and patternLen 3 the starts tried are 0, 1 and 2; a pattern longer than the text
    // gets no round, hence -1.
    for (int32_t i = 0; i + patternLen <= len; ++i)
        if (ModelOccursAt(s, pattern, patternLen, i)) return i;
    return -1;
}

inline int32_t ModelFindRev(const uint8_t* s, int32_t len, const uint8_t* pattern, int32_t patternLen) {
    if (patternLen == 0) return -1;
    for (int32_t i = len - patternLen; i >= 0; --i)
        if (ModelOccursAt(s, pattern, patternLen, i)) return i;
    return -1;
}

inline int32_t ModelCompare(const uint8_t* a, const uint8_t* b, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        if (a[i] != b[i]) return int32_t(a[i]) - int32_t(b[i]);
    return 0;
}

inline uint8_t ModelFoldLatin(uint8_t x) { return x >= 'A' && x <= 'Z' ? uint8_t(x + 0x20) : x; }

// The result follows the folded bytes: '_' (0x5F) against 'A' gives 0x5F - 0x61 = -2, though the
// raw bytes would give 30.
inline int32_t ModelCompareIgnoreCase(const uint8_t* a, const uint8_t* b, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        if (ModelFoldLatin(a[i]) != ModelFoldLatin(b[i])) return int32_t(ModelFoldLatin(a[i])) - int32_t(ModelFoldLatin(b[i]));
    return 0;
}

}  // namespace zorch::test
