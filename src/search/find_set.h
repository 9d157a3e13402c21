// The two implementations behind the set searches. Both give the same answer
// for every input: the lowest (FindAny*) or highest (FindRevAny*) position i
// < len with src[i] among set[0..setLen-1], or -1. len, setLen >= 0.
#pragma once

#include <cstdint>

namespace zorch {

// The SSE4.2 kernels are asked for, and chosen, only for sets up to this size.
inline constexpr int32_t kSse42SetLimit = 80;

int32_t FindAnySse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
int32_t FindRevAnySse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);

// Any set size.
int32_t FindAnyWithoutSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
int32_t FindRevAnyWithoutSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);

}  // namespace zorch
