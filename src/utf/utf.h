// What the rest of the library may use of the UTF subsystem: the one UTF-8
// decoder shared by the transcoder, the pattern compiler, the interpreter and
// the search driver.
#pragma once

#include <cstdint>

namespace zorch {

// Largest value that an encoding of n + 1 bytes can carry (n continuation bytes).
inline constexpr int32_t kUtf8LargestForLength[6] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
// Mask of the payload bits of a lead byte announcing n continuation bytes.
inline constexpr uint8_t kUtf8LeadMask[6] = {0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};

// Decodes the UTF-8 sequence of one to six bytes at p, of which `available`
// bytes may be read (a pattern passes a large count: its terminating zero is
// no continuation byte and ends a sequence). Returns the sequence length and
// stores the value, or returns 0 for an invalid sequence: a stray continuation
// byte, 0xFE or 0xFF, a missing or malformed continuation byte, or an
// over-long form. A byte below 0x80 is a sequence of length 1.
inline int32_t Utf8Decode(const uint8_t* p, int64_t available, int32_t* value) {
    uint32_t lead = p[0];
    if (lead < 0x80) {
        *value = int32_t(lead);
        return 1;
    }
    int ones = __builtin_clz(~(lead << 24) | 0x00FFFFFFu);  // leading one bits, 1 to 8
    if (ones == 1 || ones > 6) return 0;
    int n = ones - 1;
    if (available < n + 1) return 0;
    uint32_t code = lead & kUtf8LeadMask[n];
    for (int k = 1; k <= n; ++k) {
        uint32_t next = p[k];
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code <= uint32_t(kUtf8LargestForLength[n - 1])) return 0;  // over-long
    *value = int32_t(code);
    return n + 1;
}

// Length of the character at p: the sequence length when it is valid, else 1.
inline int32_t Utf8Length(const uint8_t* p, int64_t available) {
    int32_t value;
    int32_t length = Utf8Decode(p, available, &value);
    return length > 0 ? length : 1;
}

// The first byte of the shortest encoding of `value` (0 to 0x7FFFFFFF).
inline uint8_t Utf8LeadByte(int32_t value) {
    int32_t n = 0;
    while (value > kUtf8LargestForLength[n]) ++n;
    return n == 0 ? uint8_t(value) : uint8_t((0xFF << (7 - n)) | (value >> (6 * n)));
}

}  // namespace zorch
