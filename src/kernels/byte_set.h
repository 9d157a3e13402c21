// The one byte-set helper: the first or last byte of a text that is, or is
// not, in a set of byte values. The set searches and the set trimming share
// it. Two methods give the same answers; the caller picks one from the
// processor's answer to the SSE4.2 question.
#pragma once

#include <cstdint>

namespace zorch::kernels {

enum class SetMethod {
    // Texts under 64 bytes on the SSE4.2 explicit-length string compares (no
    // set-up at all), longer ones on the membership table.
    Sse42,
    // Every text on the membership table.
    WithoutSse42,
};

// Lowest (kFirst) or highest (!kFirst) position i < len whose byte is in the
// set (kIn) or not in it (!kIn), or -1. len >= 0, setLen >= 0; nothing outside
// src[0..len-1] and set[0..setLen-1] is read.
template <bool kFirst, bool kIn>
int32_t FindInSet(SetMethod method, const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);

}  // namespace zorch::kernels
