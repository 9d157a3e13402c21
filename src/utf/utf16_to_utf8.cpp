// UTF-16 to UTF-8, character by character, with blocks of ASCII units packed
// 16 or 32 at a time, blocks of units below 0x800 encoded 16 at a time and
// blocks of any other units 8 at a time, while the source and the room both
// allow a whole block.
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

struct BlockCounts {
    uint32_t consumed;
    uint32_t written;
    bool allBelow800;  // every unit of the block was below 0x800
};

// Converts a block of eight units. Every unit is encoded into its own 32-bit
// lane: one to three bytes, the three-byte form also for a surrogate that is
// not part of a pair; a high surrogate followed by a low one puts the pair's
// four bytes into its lane and none into the low one's. A high surrogate in
// the last lane waits for the next block, since its partner lies beyond. The
// bytes in use are then packed together two lanes at a time.
//
// The packing stores whole 8-byte groups, so the last group may scribble on
// up to eight bytes past the ones written. The caller runs this only with 64
// bytes of room and 24 units of source beyond the block, so the following
// characters always write over them: every unit yields at least one byte.
inline BlockCounts ConvertBlock8(const uint16_t* src, uint8_t* dst, bool bigEndian) {
    __m128i units = simd::Load16(reinterpret_cast<const uint8_t*>(src));
    if (bigEndian) units = _mm_shuffle_epi8(units, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
    __m256i u = _mm256_cvtepu16_epi32(units);
    __m256i next = _mm256_cvtepu16_epi32(_mm_srli_si128(units, 2));  // lane 7 sees 0, never a low surrogate
    __m256i tenBits = _mm256_set1_epi32(0xFC00);
    __m256i isHigh = _mm256_cmpeq_epi32(_mm256_and_si256(u, tenBits), _mm256_set1_epi32(0xD800));
    __m256i nextIsLow = _mm256_cmpeq_epi32(_mm256_and_si256(next, tenBits), _mm256_set1_epi32(0xDC00));
    __m256i pairHigh = _mm256_and_si256(isHigh, nextIsLow);
    // The low lane of a pair: the lane above a pair's high lane.
    __m256i pairLow = _mm256_permutevar8x32_epi32(pairHigh, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    pairLow = _mm256_blend_epi32(pairLow, _mm256_setzero_si256(), 0x01);

    __m256i one = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x80), u);
    __m256i two = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x800), u);
    __m256i six = _mm256_set1_epi32(0x3F);
    __m256i mark = _mm256_set1_epi32(0x80);
    __m256i last = _mm256_or_si256(_mm256_and_si256(u, six), mark);
    __m256i middle = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(u, 6), six), mark);
    __m256i threeBytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(u, 12), _mm256_set1_epi32(0xE0)),
        _mm256_or_si256(_mm256_slli_epi32(middle, 8), _mm256_slli_epi32(last, 16)));
    __m256i twoBytes = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(u, 6), _mm256_set1_epi32(0xC0)),
                                       _mm256_slli_epi32(last, 8));
    __m256i code = _mm256_add_epi32(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(u, _mm256_set1_epi32(0x3FF)), 10),
                        _mm256_and_si256(next, _mm256_set1_epi32(0x3FF))),
        _mm256_set1_epi32(0x10000));
    __m256i fourBytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(code, 18), _mm256_set1_epi32(0xF0)),
                        _mm256_slli_epi32(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(code, 12), six), mark), 8)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(code, 6), six), mark), 16),
                        _mm256_slli_epi32(_mm256_or_si256(_mm256_and_si256(code, six), mark), 24)));
    __m256i bytes = _mm256_blendv_epi8(_mm256_blendv_epi8(threeBytes, twoBytes, two), u, one);
    bytes = _mm256_blendv_epi8(bytes, fourBytes, pairHigh);
    __m256i used = _mm256_blendv_epi8(
        _mm256_blendv_epi8(_mm256_set1_epi32(0xFFFFFF), _mm256_set1_epi32(0xFFFF), two), _mm256_set1_epi32(0xFF), one);
    used = _mm256_or_si256(used, pairHigh);
    used = _mm256_andnot_si256(pairLow, used);
    uint32_t keep = uint32_t(_mm256_movemask_epi8(used));
    uint32_t consumed = 8;
    if (uint32_t(_mm256_movemask_epi8(isHigh)) >> 28) {
        keep &= 0x0FFFFFFF;
        consumed = 7;
    }

    alignas(32) uint64_t groups[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(groups), bytes);
    uint8_t* out = dst;
    for (int g = 0; g < 4; ++g) {
        uint32_t k = (keep >> (8 * g)) & 0xFF;
        uint64_t select = _pdep_u64(k, 0x0101010101010101ull) * 0xFF;
        simd::Store8Bytes(out, _pext_u64(groups[g], select));
        out += __builtin_popcount(k);
    }
    return {consumed, uint32_t(out - dst), _mm256_movemask_epi8(two) == -1};
}

// Converts 16 units when all of them are below 0x800 (ASCII and two-byte
// characters, as Latin, Greek or Cyrillic text has them), giving the bytes
// written, or 0 when some unit is larger. Every unit is encoded into its own
// 16-bit lane and the bytes in use are packed together four lanes at a time.
// The last group may scribble on up to four bytes past the ones written; the
// caller runs this only with 64 bytes of room and 16 units of source beyond
// the block, whose characters always write over them.
inline uint32_t ConvertNarrowBlock16(__m256i u, uint8_t* dst) {
    if (!_mm256_testz_si256(u, _mm256_set1_epi16(int16_t(0xF800)))) return 0;
    __m256i one = _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), u);
    __m256i twoBytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(u, 6), _mm256_set1_epi16(0xC0)),
        _mm256_slli_epi16(_mm256_or_si256(_mm256_and_si256(u, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80)), 8));
    __m256i bytes = _mm256_blendv_epi8(twoBytes, u, one);
    __m256i used = _mm256_blendv_epi8(_mm256_set1_epi16(-1), _mm256_set1_epi16(0xFF), one);
    uint32_t keep = uint32_t(_mm256_movemask_epi8(used));

    alignas(32) uint64_t groups[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(groups), bytes);
    uint8_t* out = dst;
    for (int g = 0; g < 4; ++g) {
        uint32_t k = (keep >> (8 * g)) & 0xFF;
        uint64_t select = _pdep_u64(k, 0x0101010101010101ull) * 0xFF;
        simd::Store8Bytes(out, _pext_u64(groups[g], select));
        out += __builtin_popcount(k);
    }
    return uint32_t(out - dst);
}

// Converts the character at src[pos] (one unit, or a surrogate pair) and
// advances both positions; false when its bytes do not fit into the room left.
inline bool ConvertCharacter(const uint16_t* src, uint32_t srcLen, uint32_t& pos, uint8_t* dst, uint32_t room,
                             uint32_t& out, bool bigEndian) {
    uint32_t code = FromUnit(src[pos], bigEndian);
    uint32_t left = room - out;
    if (code < 0x80) {
        dst[out++] = uint8_t(code);
        ++pos;
        return true;
    }
    if (code < 0x800) {
        if (left < 2) return false;
        dst[out] = uint8_t(0xC0 | (code >> 6));
        dst[out + 1] = uint8_t(0x80 | (code & 0x3F));
        out += 2;
        ++pos;
        return true;
    }
    // A high surrogate followed by a low one is a pair; any other surrogate
    // stands for itself and takes three bytes like the rest of the basic
    // plane. The unit after the last one is never read.
    if (code >= 0xD800 && code <= 0xDBFF && srcLen - pos >= 2) {
        uint32_t next = FromUnit(src[pos + 1], bigEndian);
        if (next >= 0xDC00 && next <= 0xDFFF) {
            if (left < 4) return false;
            uint32_t pair = (((code & 0x3FF) << 10) | (next & 0x3FF)) + 0x10000;
            dst[out] = uint8_t(0xF0 | (pair >> 18));
            dst[out + 1] = uint8_t(0x80 | ((pair >> 12) & 0x3F));
            dst[out + 2] = uint8_t(0x80 | ((pair >> 6) & 0x3F));
            dst[out + 3] = uint8_t(0x80 | (pair & 0x3F));
            out += 4;
            pos += 2;
            return true;
        }
    }
    if (left < 3) return false;
    dst[out] = uint8_t(0xE0 | (code >> 12));
    dst[out + 1] = uint8_t(0x80 | ((code >> 6) & 0x3F));
    dst[out + 2] = uint8_t(0x80 | (code & 0x3F));
    out += 3;
    ++pos;
    return true;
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
            if (firstMask == 0) {
                NarrowAscii16(first, dst + out);
                pos += 16;
                out += 16;
                continue;
            }
            if (room - out >= 64) {
                // Blocks follow blocks until one is all ASCII, when the wider
                // ASCII path is worth a look again.
                // Text of units below 0x800 goes 16 units a block, other text
                // eight; each run of blocks ends where the text changes kind
                // (or turns ASCII), and the tests above choose again.
                if (_mm256_testz_si256(first, _mm256_set1_epi16(int16_t(0xF800)))) {
                    uint32_t written;
                    do {
                        written = ConvertNarrowBlock16(LoadUnits16(src + pos, bigEndian), dst + out);
                        if (written == 0) break;
                        pos += 16;
                        out += written;
                    } while (written != 16 && srcLen - pos >= 32 && room - out >= 64);
                    if (written != 0) continue;
                }
                BlockCounts block;
                do {
                    block = ConvertBlock8(src + pos, dst + out, bigEndian);
                    pos += block.consumed;
                    out += block.written;
                } while (!block.allBelow800 && srcLen - pos >= 32 && room - out >= 64);
                continue;
            }
            uint32_t run = uint32_t(simd::LowestBit(firstMask)) / 2;
            for (; run > 0; --run) dst[out++] = uint8_t(FromUnit(src[pos++], bigEndian));
        }
        if (!ConvertCharacter(src, srcLen, pos, dst, room, out, bigEndian)) break;
    }
    return {pos, out};
}

}  // namespace zorch
