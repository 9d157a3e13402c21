// UTF-16 to UTF-8, character by character, with blocks of ASCII units packed
// 16 or 32 at a time while the source and the room both allow a whole block.
#include <immintrin.h>

#include "kernels/simd.h"
#include "utf/transcode.h"

namespace zorch {
namespace {

inline uint32_t FromUnit(uint16_t unit, bool bigEndian) { return bigEndian ? __builtin_bswap16(unit) : unit; }

inline __m256i LoadUnits16(const uint16_t* src, bool bigEndian) {
    __m256i units = simd::Load32(reinterpret_cast<const uint8_t*>(src));
    if (!bigEndian) return units;
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                          1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    return _mm256_shuffle_epi8(units, swap);
}

// Bit 2k and 2k + 1 set when unit k of the 16 is 0x80 or above.
inline uint32_t NonAsciiMask(__m256i units) {
    __m256i high = _mm256_and_si256(units, _mm256_set1_epi16(int16_t(0xFF80)));
    return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(high, _mm256_setzero_si256())));
}

// 16 ASCII units as 16 bytes.
inline void NarrowAscii16(__m256i units, uint8_t* dst) {
    simd::Store16(dst, _mm_packus_epi16(_mm256_castsi256_si128(units), _mm256_extracti128_si256(units, 1)));
}

}  // namespace

TranscodeCounts Utf16ToUtf8(const uint16_t* src, uint32_t srcLen, uint8_t* dst, uint32_t room, bool bigEndian) {
    uint32_t pos = 0;
    uint32_t out = 0;
    while (pos < srcLen && out < room) {
        if (srcLen - pos >= 32 && room - out >= 32) {
            __m256i first = LoadUnits16(src + pos, bigEndian);
            __m256i second = LoadUnits16(src + pos + 16, bigEndian);
            uint32_t firstMask = NonAsciiMask(first);
            uint32_t secondMask = NonAsciiMask(second);
            if ((firstMask | secondMask) == 0) {
                // packus works per 128-bit lane; the permute restores the order.
                __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
                simd::Store32(dst + out, bytes);
                pos += 32;
                out += 32;
                continue;
            }
            uint32_t run;
            if (firstMask == 0) {
                NarrowAscii16(first, dst + out);
                pos += 16;
                out += 16;
                run = uint32_t(simd::LowestBit(secondMask)) / 2;
            } else {
                run = uint32_t(simd::LowestBit(firstMask)) / 2;
            }
            for (; run > 0; --run) dst[out++] = uint8_t(FromUnit(src[pos++], bigEndian));
        }
        uint32_t code = FromUnit(src[pos], bigEndian);
        if (code < 0x80) {
            dst[out++] = uint8_t(code);
            ++pos;
            continue;
        }
        uint32_t left = room - out;
        if (code < 0x800) {
            if (left < 2) break;
            dst[out] = uint8_t(0xC0 | (code >> 6));
            dst[out + 1] = uint8_t(0x80 | (code & 0x3F));
            out += 2;
            ++pos;
            continue;
        }
        // A high surrogate followed by a low one is a pair; any other
        // surrogate stands for itself and takes three bytes like the rest of
        // the basic plane. The unit after the last one is never read.
        if (code >= 0xD800 && code <= 0xDBFF && srcLen - pos >= 2) {
            uint32_t next = FromUnit(src[pos + 1], bigEndian);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                if (left < 4) break;
                uint32_t pair = (((code & 0x3FF) << 10) | (next & 0x3FF)) + 0x10000;
                dst[out] = uint8_t(0xF0 | (pair >> 18));
                dst[out + 1] = uint8_t(0x80 | ((pair >> 12) & 0x3F));
                dst[out + 2] = uint8_t(0x80 | ((pair >> 6) & 0x3F));
                dst[out + 3] = uint8_t(0x80 | (pair & 0x3F));
                out += 4;
                pos += 2;
                continue;
            }
        }
        if (left < 3) break;
        dst[out] = uint8_t(0xE0 | (code >> 12));
        dst[out + 1] = uint8_t(0x80 | ((code >> 6) & 0x3F));
        dst[out + 2] = uint8_t(0x80 | (code & 0x3F));
        out += 3;
        ++pos;
    }
    return {pos, out};
}

}  // namespace zorch
