// UTF-8 to UTF-16. The character-by-character decoder is the shared one; in
// front of it, blocks of ASCII bytes are widened 16 or 32 at a time while the
// source and the room both allow a whole block.
#include <immintrin.h>

#include "kernels/simd.h"
#include "utf/transcode.h"
#include "utf/utf.h"

namespace zorch {
namespace {

inline uint16_t ToUnit(uint32_t code, bool bigEndian) {
    return bigEndian ? __builtin_bswap16(uint16_t(code)) : uint16_t(code);
}

// The 16 ASCII bytes at src as 16 units. A big-endian unit of an ASCII value
// is the byte in the high half, so the swap is a shift.
inline void WidenAscii16(const uint8_t* src, uint16_t* dst, bool bigEndian) {
    __m256i units = _mm256_cvtepu8_epi16(simd::Load16(src));
    if (bigEndian) units = _mm256_slli_epi16(units, 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), units);
}

}  // namespace

TranscodeCounts Utf8ToUtf16(const uint8_t* src, uint32_t srcLen, uint16_t* dst, uint32_t room, bool bigEndian) {
    uint32_t pos = 0;
    uint32_t out = 0;
    while (pos < srcLen && out < room) {
        if (srcLen - pos >= 32 && room - out >= 32) {
            uint32_t nonAscii = uint32_t(_mm256_movemask_epi8(simd::Load32(src + pos)));
            if (nonAscii == 0) {
                WidenAscii16(src + pos, dst + out, bigEndian);
                WidenAscii16(src + pos + 16, dst + out + 16, bigEndian);
                pos += 32;
                out += 32;
                continue;
            }
            uint32_t run = uint32_t(simd::LowestBit(nonAscii));
            if (run >= 16) {
                WidenAscii16(src + pos, dst + out, bigEndian);
                pos += 16;
                out += 16;
                run -= 16;
            }
            for (; run > 0; --run) dst[out++] = ToUnit(src[pos++], bigEndian);
            // src[pos] now leads a sequence or is malformed; the room left is
            // still more than one pair.
        }
        uint32_t code = src[pos];
        uint32_t used = 1;
        if (code >= 0x80) {
            int32_t value;
            int32_t length = Utf8Decode(src + pos, int64_t(srcLen - pos), &value);
            // A malformed sequence yields its lead byte and resumes after it.
            if (length > 0) {
                code = uint32_t(value);
                used = uint32_t(length);
            }
        }
        if (code <= 0xFFFF) {
            dst[out++] = ToUnit(code, bigEndian);
        } else {
            // A pair that does not fit stops the conversion before the
            // character. Codes above 0x10FFFF keep bits 0..19 of c.
            if (room - out < 2) break;
            uint32_t c = code - 0x10000;
            dst[out] = ToUnit(0xD800 + ((c >> 10) & 0x3FF), bigEndian);
            dst[out + 1] = ToUnit(0xDC00 + (c & 0x3FF), bigEndian);
            out += 2;
        }
        pos += used;
    }
    return {pos, out};
}

}  // namespace zorch
