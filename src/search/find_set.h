// The two implementations behind the set searches. Both give the same answer
// for every input: the lowest (FindAny*) or highest (FindRevAny*) position i
// < len with src[i] among set[0..setLen-1], or -1. len, setLen >= 0.
#pragma once

#include <cstdint>

namespace zorch {

// Sets of up to 80 bytes, on SSE4.2 explicit-length string compares.
inline constexpr int32_t kSse42SetLimit = 80;

int32_t FindAnySse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
int32_t FindRevAnySse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);

// Any set size, no SSE4.2 needed.
int32_t FindAnyPortable(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
int32_t FindRevAnyPortable(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);

}  // namespace zorch
