// UTF-8 to UTF-16. The character-by-character decoder is the shared one; in
// front of it, blocks of ASCII bytes are widened 16 or 32 at a time, and
// blocks of one- to four-byte characters converted 16 bytes at a time, while
// the source and the room both allow a whole block.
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

// Units that a block of one-, two- and three-byte characters produced and the
// bytes it consumed; zero consumed when the block needs the character path.
struct BlockCounts {
    uint32_t consumed;
    uint32_t written;
};

// Converts the characters of one 16-byte block of ASCII and valid two-,
// three- and four-byte sequences (surrogate codes and four-byte codes above
// 0x10FFFF included), up to the last lead byte of the block, which is left
// for the next block so that no character is cut. Any other byte (C0, C1, F8
// to FF), a continuation byte where none belongs, a missing one, or an
// over-long E0 or F0 sequence sends the block to the character path. Byte i
// of the block yields the unit of the character ending at i from bytes i to
// i - 2; a four-byte character yields its high unit at its third byte and
// its low unit at its fourth. The units kept are then packed together four
// lanes at a time.
//
// The packing stores whole groups of four units, so the last group may
// scribble on up to four units past the ones written. The caller runs this
// only with 48 units of room and 48 source bytes beyond the block, so the
// following characters always write over them: a character of n bytes yields
// at least n / 3 units.
inline BlockCounts ConvertBlock16(const uint8_t* src, uint16_t* dst, bool bigEndian) {
    __m128i bytes = simd::Load16(src);
    // Signed compares: 80..BF < C0 < C2..DF < E0..EF < F0..F7 < F8..FF < 00..7F.
    auto between = [&](int low, int high) {  // low <= byte <= high, both in 80..FF
        return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(char(low - 1))),
                             _mm_cmplt_epi8(bytes, _mm_set1_epi8(char(high + 1))));
    };
    __m128i contBytes = _mm_cmplt_epi8(bytes, _mm_set1_epi8(char(0xC0)));
    __m128i lead3Bytes = between(0xE0, 0xEF);
    __m128i lead4Bytes = between(0xF0, 0xF7);
    uint32_t nonAscii = uint32_t(_mm_movemask_epi8(bytes));
    uint32_t cont = uint32_t(_mm_movemask_epi8(contBytes));
    uint32_t lead2 = uint32_t(_mm_movemask_epi8(between(0xC2, 0xDF)));
    uint32_t lead3 = uint32_t(_mm_movemask_epi8(lead3Bytes));
    uint32_t lead4 = uint32_t(_mm_movemask_epi8(lead4Bytes));
    if ((cont | lead2 | lead3 | lead4) != nonAscii) return {0, 0};
    uint32_t expected = (lead2 | lead3 | lead4) << 1 | (lead3 | lead4) << 2 | lead4 << 3;
    if ((expected & 0xFFFF) != cont) return {0, 0};
    // E0 must be followed by A0..BF and F0 by 90..BF, else the form is over-long.
    uint32_t e0 = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(0xE0)))));
    uint32_t f0 = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(0xF0)))));
    uint32_t below90 = uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(char(0x90)))));
    uint32_t belowA0 = uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(char(0xA0)))));
    if (((e0 << 1) & belowA0) | ((f0 << 1) & below90)) return {0, 0};

    uint32_t leads = ~cont & 0xFFFF;  // a valid block has a lead every four bytes
    uint32_t consumed = uint32_t(simd::HighestBit(leads));
    uint32_t keep = (~(cont >> 1) | lead4 << 2) & ((1u << consumed) - 1);

    __m256i b0 = _mm256_cvtepu8_epi16(bytes);
    __m256i b1 = _mm256_cvtepu8_epi16(_mm_slli_si128(bytes, 1));
    __m256i b2 = _mm256_cvtepu8_epi16(_mm_slli_si128(bytes, 2));
    __m256i afterLead = _mm256_cvtepi8_epi16(contBytes);                      // i - 1 is part of the character
    __m256i afterLead3 = _mm256_cvtepi8_epi16(_mm_slli_si128(lead3Bytes, 2));  // i - 2 leads three bytes
    __m256i highOf4 = _mm256_cvtepi8_epi16(_mm_slli_si128(lead4Bytes, 2));     // i - 2 leads four bytes
    __m256i lowOf4 = _mm256_cvtepi8_epi16(_mm_slli_si128(lead4Bytes, 3));      // i - 3 leads four bytes
    // The payloads of bytes i - 1 and i; a two-byte lead 110xxxxx masked
    // with 0x3F keeps just its payload.
    __m256i low12 = _mm256_or_si256(
        _mm256_and_si256(b0, _mm256_set1_epi16(0x7F)),
        _mm256_and_si256(afterLead, _mm256_slli_epi16(_mm256_and_si256(b1, _mm256_set1_epi16(0x3F)), 6)));
    __m256i units = _mm256_or_si256(low12, _mm256_and_si256(afterLead3, _mm256_slli_epi16(b2, 12)));
    // High unit: bits 10..20 of the code less 0x40, kept to 10 bits (bits 0..19
    // of code - 0x10000). Low unit: 0xDC00 covers the two bits of byte i - 1
    // that belong to the high unit.
    __m256i codeHigh = _mm256_add_epi16(_mm256_slli_epi16(_mm256_and_si256(b2, _mm256_set1_epi16(0x07)), 8),
                                        _mm256_srli_epi16(low12, 4));
    __m256i high = _mm256_or_si256(
        _mm256_and_si256(_mm256_sub_epi16(codeHigh, _mm256_set1_epi16(0x40)), _mm256_set1_epi16(0x3FF)),
        _mm256_set1_epi16(int16_t(0xD800)));
    units = _mm256_blendv_epi8(units, high, highOf4);
    units = _mm256_or_si256(units, _mm256_and_si256(lowOf4, _mm256_set1_epi16(int16_t(0xDC00))));
    if (bigEndian) {
        const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                              1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        units = _mm256_shuffle_epi8(units, swap);
    }
    alignas(32) uint64_t groups[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(groups), units);
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    for (int g = 0; g < 4; ++g) {
        uint32_t k = (keep >> (4 * g)) & 0xF;
        uint64_t select = _pdep_u64(k, 0x0001000100010001ull) * 0xFFFF;
        simd::Store8Bytes(out, _pext_u64(groups[g], select));
        out += 2 * __builtin_popcount(k);
    }
    return {consumed, uint32_t(__builtin_popcount(keep))};
}

// Converts the one character at src[pos], malformed or not, and advances
// both positions; false when its units do not fit into the room left.
inline bool ConvertCharacter(const uint8_t* src, uint32_t srcLen, uint32_t& pos, uint16_t* dst, uint32_t room,
                             uint32_t& out, bool bigEndian) {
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
        // A pair that does not fit stops the conversion before the character.
        // Codes above 0x10FFFF keep bits 0..19 of c.
        if (room - out < 2) return false;
        uint32_t c = code - 0x10000;
        dst[out] = ToUnit(0xD800 + ((c >> 10) & 0x3FF), bigEndian);
        dst[out + 1] = ToUnit(0xDC00 + (c & 0x3FF), bigEndian);
        out += 2;
    }
    pos += used;
    return true;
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
            if ((nonAscii & 0xFFFF) == 0) {
                WidenAscii16(src + pos, dst + out, bigEndian);
                pos += 16;
                out += 16;
                continue;
            }
            if (srcLen - pos >= 64 && room - out >= 48) {
                BlockCounts block = ConvertBlock16(src + pos, dst + out, bigEndian);
                if (block.consumed != 0) {
                    pos += block.consumed;
                    out += block.written;
                    continue;
                }
                // The block holds something only the character path takes:
                // go past the whole block that way before trying again. Its
                // at most 16 characters need at most 32 of the 48 units.
                for (uint32_t stop = pos + 16; pos < stop;) ConvertCharacter(src, srcLen, pos, dst, room, out, bigEndian);
                continue;
            }
            uint32_t run = uint32_t(simd::LowestBit(nonAscii));
            for (; run > 0; --run) dst[out++] = ToUnit(src[pos++], bigEndian);
        }
        if (!ConvertCharacter(src, srcLen, pos, dst, room, out, bigEndian)) break;
    }
    return {pos, out};
}

}  // namespace zorch
