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

// A set of ASCII bytes as the membership table holds it (row[lo] has bit hi
// set when the byte hi * 16 + lo is a member), made once by a caller that
// scans for the same set many times. Bytes of 0x80 and more are never members.
struct AsciiRows {
    uint8_t row[16];
};
// The rows of the set whose members are the set bits of bits[0] (bytes 0-63)
// and bits[1] (64-127).
constexpr AsciiRows AsciiRowsOf(const uint64_t bits[2]) {
    AsciiRows rows{};
    for (uint32_t half = 0; half < 2; ++half)
        for (uint64_t left = bits[half]; left != 0; left &= left - 1) {
            const uint32_t b = half * 64 + uint32_t(__builtin_ctzll(left));
            rows.row[b & 15] = uint8_t(rows.row[b & 15] | (1u << (b >> 4)));
        }
    return rows;
}

// Lowest i < len whose byte is not in the set, or len; len >= 0. Nothing
// outside src[0..len-1] is read.
int32_t SpanOfAsciiSet(const AsciiRows& rows, const uint8_t* src, int32_t len);
// Lowest i < len whose byte is in the set or is 0x80 or more, or len.
int32_t FindInAsciiSetOrHigh(const AsciiRows& rows, const uint8_t* src, int32_t len);

}  // namespace zorch::kernels
