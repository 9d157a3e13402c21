// The search kernels that other subsystems call directly (the splitting
// function, the regular-expression prefilters). They take lengths that the
// caller has already tested and return a position, or -1 when nothing is found.
#pragma once

#include <cstdint>

namespace zorch::search {

// First / last i in 0..len-1 with src[i] == ch, or -1; len >= 0.
int32_t FindByteForward(const uint8_t* src, int32_t len, uint8_t ch);
int32_t FindByteBackward(const uint8_t* src, int32_t len, uint8_t ch);

// First / last start of pattern in src, or -1; 1 <= patternLen <= len.
int32_t FindSubstringForward(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen);
int32_t FindSubstringBackward(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen);

// The same, where an ASCII letter of the pattern also matches its other case
// (and nothing else does: every other byte must be equal); 1 <= patternLen <= len.
int32_t FindSubstringForwardIgnoringCase(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen);
int32_t FindSubstringBackwardIgnoringCase(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen);

// Number of bytes before the terminator, reading nothing past it.
int32_t ZeroTerminatedLength(const uint8_t* text);

}  // namespace zorch::search
