// Character-by-character model of the two UTF conversions, written straight
// from their rules and kept free of any vector path, so that the library's
// kernels can be checked against it unit for unit and count for count.
#pragma once

#include <cstdint>

namespace zorch::test {

struct ScalarCounts {
    uint32_t consumed;
    uint32_t written;
};

inline uint16_t ScalarSwap(uint16_t u) { return uint16_t((u << 8) | (u >> 8)); }

// Bytes of the character at p: a valid sequence of one to six bytes in its
// shortest form, or else the single byte.
inline uint32_t ScalarUtf8Length(const uint8_t* p, uint32_t available) {
    static const uint32_t kLargest[6] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    const uint32_t lead = p[0];
    int ones = 0;
    while (ones < 8 && (lead & (0x80u >> ones)) != 0) ++ones;
    if (ones < 2 || ones > 6) return 1;
    const uint32_t n = uint32_t(ones - 1);
    if (n >= available) return 1;
    uint32_t value = lead & (0x7Fu >> ones);
    for (uint32_t k = 1; k <= n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 1;
        value = (value << 6) | (p[k] & 0x3F);
    }
    return value > kLargest[n - 1] ? n + 1 : 1;
}

// UTF-8 (one to six bytes a character) to UTF-16. Malformed sequences give
// their lead byte as one unit and decoding resumes at the next byte.
inline ScalarCounts ScalarUtf8ToUtf16(const uint8_t* src, uint32_t srcLen, uint16_t* dst, uint32_t room,
                                      bool bigEndian) {
    static const uint32_t kMask[6] = {0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    static const uint32_t kLargest[6] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    uint32_t pos = 0, out = 0;
    while (pos < srcLen) {
        if (out == room) break;
        uint32_t lead = src[pos];
        uint32_t code = lead;
        uint32_t used = 1;
        if (lead >= 0x80) {
            int ones = 0;
            while (ones < 8 && (lead & (0x80u >> ones)) != 0) ++ones;
            if (ones >= 2 && ones <= 6) {
                uint32_t n = uint32_t(ones - 1);
                uint32_t value = (lead & kMask[n]) << (6 * n);
                bool valid = true;
                for (uint32_t k = 1; k <= n; ++k) {
                    if (pos + k >= srcLen || (src[pos + k] & 0xC0) != 0x80) {
                        valid = false;
                        break;
                    }
                    value |= uint32_t(src[pos + k] & 0x3F) << (6 * (n - k));
                }
                uint32_t row = 0;
                while (kLargest[row] < value) ++row;
                if (valid && row == n) {
                    code = value;
                    used = n + 1;
                }
            }
        }
        uint16_t units[2];
        uint32_t count;
        if (code <= 0xFFFF) {
            units[0] = uint16_t(code);
            count = 1;
        } else {
            uint32_t c = code - 0x10000;
            units[0] = uint16_t(0xD800 + ((c >> 10) & 0x3FF));
            units[1] = uint16_t(0xDC00 + (c & 0x3FF));
            count = 2;
        }
        if (room - out < count) break;
        for (uint32_t k = 0; k < count; ++k) dst[out++] = bigEndian ? ScalarSwap(units[k]) : units[k];
        pos += used;
    }
    return {pos, out};
}

// UTF-16 to UTF-8. Surrogates that do not form a pair become three bytes each.
inline ScalarCounts ScalarUtf16ToUtf8(const uint16_t* src, uint32_t srcLen, uint8_t* dst, uint32_t room,
                                      bool bigEndian) {
    static const uint32_t kMark[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    static const uint32_t kLargest[6] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    uint32_t pos = 0, out = 0;
    while (pos < srcLen) {
        if (out == room) break;
        uint32_t u = bigEndian ? ScalarSwap(src[pos]) : src[pos];
        uint32_t code = u;
        uint32_t used = 1;
        if (u >= 0xD800 && u <= 0xDBFF && pos + 1 < srcLen) {
            uint32_t v = bigEndian ? ScalarSwap(src[pos + 1]) : src[pos + 1];
            if (v >= 0xDC00 && v <= 0xDFFF) {
                code = (((u & 0x3FF) << 10) | (v & 0x3FF)) + 0x10000;
                used = 2;
            }
        }
        uint32_t n = 0;
        while (kLargest[n] < code) ++n;
        if (n + 1 > room - out) break;
        uint8_t bytes[6];
        uint32_t rest = code;
        for (uint32_t k = n; k > 0; --k) {
            bytes[k] = uint8_t((rest & 0x3F) | 0x80);
            rest >>= 6;
        }
        bytes[0] = uint8_t(rest | kMark[n]);
        for (uint32_t k = 0; k <= n; ++k) dst[out++] = bytes[k];
        pos += used;
    }
    return {pos, out};
}

}  // namespace zorch::test
