// UTF-16 to UTF-8, character by character, with blocks of ASCII units packed
// 16 or 32 at a time and blocks of other units encoded 16 at a time (a lighter
// kind when every unit is below 0x800), while the source and the room both
// allow a whole block. The blocks pack their bytes with byte shuffles from
// small tables.
#include <immintrin.h>

#include <bit>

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

// Shuffle masks that gather the bytes in use from the lanes of a 16-byte row
// into one run, indexed by the lanes' lengths; the mask bytes past the run
// select zero. Narrow rows hold eight 16-bit lanes of one or two bytes (bit k
// of the index set when lane k takes two); wide rows hold four 32-bit lanes of
// one to three bytes (bits 2k and 2k + 1 of the index are 00 for one byte, 01
// for two, 11 for three). Either way each set bit stands for one byte beyond a
// lane's first, so a row's length is its lane count plus the popcount of its
// index.
struct ShuffleTable {
    alignas(16) uint8_t mask[256][16];
};

constexpr ShuffleTable MakeShuffleTable(int laneBytes) {
    ShuffleTable table{};
    int bitsPerLane = laneBytes / 2;
    for (int index = 0; index < 256; ++index) {
        int k = 0;
        for (int lane = 0; lane < 16 / laneBytes; ++lane) {
            int extra = std::popcount(unsigned(index >> (bitsPerLane * lane)) & ((1u << bitsPerLane) - 1));
            for (int b = 0; b <= extra; ++b) table.mask[index][k++] = uint8_t(laneBytes * lane + b);
        }
        while (k < 16) table.mask[index][k++] = 0x80;
    }
    return table;
}

constexpr ShuffleTable kNarrowShuffles = MakeShuffleTable(2);
constexpr ShuffleTable kWideShuffles = MakeShuffleTable(4);

// Packs one row by its index and stores all 16 bytes, giving the bytes in use.
inline uint32_t PackRow(__m128i row, const ShuffleTable& table, uint32_t index, uint32_t lanes, uint8_t* dst) {
    __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(table.mask[index]));
    simd::Store16(dst, _mm_shuffle_epi8(row, mask));
    return lanes + uint32_t(__builtin_popcount(index));
}

// 16-bit lanes all ones where (unit AND mask) equals value.
inline __m256i UnitsMatch(__m256i u, int mask, int value) {
    return _mm256_cmpeq_epi16(_mm256_and_si256(u, _mm256_set1_epi16(int16_t(mask))), _mm256_set1_epi16(int16_t(value)));
}

// Converts 16 units when all of them are below 0x800 (ASCII and two-byte
// characters, as Latin, Greek or Cyrillic text has them), giving the bytes
// written, or 0 when some unit is larger. Every unit is encoded into its own
// 16-bit lane and each half of the block is packed by one byte shuffle.
// The second half's store may scribble on up to eight bytes past the ones
// written; the caller runs this only with 64 bytes of room and 16 units of
// source beyond the block, whose characters always write over them.
inline uint32_t ConvertNarrowBlock16(__m256i u, uint8_t* dst) {
    if (!_mm256_testz_si256(u, _mm256_set1_epi16(int16_t(0xF800)))) return 0;
    __m256i ascii = UnitsMatch(u, 0xFF80, 0);
    __m256i twoBytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(u, 6), _mm256_set1_epi16(int16_t(0x80C0))),
        _mm256_and_si256(_mm256_slli_epi16(u, 8), _mm256_set1_epi16(0x3F00)));
    __m256i bytes = _mm256_blendv_epi8(twoBytes, u, ascii);
    // One bit per unit: the pack turns each lane's mask into a byte.
    uint32_t wide = ~uint32_t(_mm256_movemask_epi8(_mm256_packs_epi16(ascii, _mm256_setzero_si256())));
    uint32_t out = PackRow(_mm256_castsi256_si128(bytes), kNarrowShuffles, wide & 0xFF, 8, dst);
    out += PackRow(_mm256_extracti128_si256(bytes, 1), kNarrowShuffles, (wide >> 16) & 0xFF, 8, dst + out);
    return out;
}

struct BlockCounts {
    uint32_t consumed;
    uint32_t written;
    bool allBelow800;  // every unit of the block was below 0x800
};

// Converts a block of 16 units of any kind. Every unit gets one to three bytes
// in a 32-bit lane: the first two come from one 16-bit vector, the third from
// another, and an interleave makes the lanes. A surrogate pair splits its four
// bytes two and two between its units' lanes (the first two depend only on the
// high unit, the last two on the low unit and the high unit's two lowest
// bits), so no lane ever holds more than three; a surrogate that is not part
// of a pair takes three bytes like the rest of the basic plane. Each run of
// four lanes is then packed by one byte shuffle.
//
// The block reads one unit past its end to see whether a high surrogate in
// its last lane has a partner; when it has, that unit is left to the next
// step, so the block never ends inside a pair, and its first unit is never the
// low half of one. Each row's store writes 16 bytes, so the last may scribble
// on up to 14 bytes past the ones reported. The caller runs this only with 64
// bytes of room and 32 units of source from the block's start, so the
// following characters always write over them: every unit yields at least one
// byte.
inline BlockCounts ConvertBlock16(const uint16_t* src, uint8_t* dst, bool bigEndian) {
    __m256i u = LoadUnits16(src, bigEndian);
    __m256i next = LoadUnits16(src + 1, bigEndian);
    // The units one lane up; lane 0 sees 0, never a high surrogate.
    __m256i prev = _mm256_alignr_epi8(u, _mm256_permute2x128_si256(u, u, 0x08), 14);
    __m256i ascii = UnitsMatch(u, 0xFF80, 0);
    __m256i below800 = UnitsMatch(u, 0xF800, 0);
    __m256i pairHigh = _mm256_and_si256(UnitsMatch(u, 0xFC00, 0xD800), UnitsMatch(next, 0xFC00, 0xDC00));
    __m256i pairLow = _mm256_and_si256(UnitsMatch(u, 0xFC00, 0xDC00), UnitsMatch(prev, 0xFC00, 0xD800));

    __m256i six = _mm256_set1_epi16(0x3F);
    __m256i last = _mm256_or_si256(_mm256_and_si256(u, six), _mm256_set1_epi16(0x80));
    __m256i lastAsSecond = _mm256_and_si256(_mm256_slli_epi16(u, 8), _mm256_set1_epi16(0x3F00));
    __m256i threeBytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(u, 12), _mm256_set1_epi16(int16_t(0x80E0))),
        _mm256_and_si256(_mm256_slli_epi16(u, 2), _mm256_set1_epi16(0x3F00)));
    __m256i twoBytes = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(u, 6), _mm256_set1_epi16(int16_t(0x80C0))),
                                       lastAsSecond);
    // The pair's code shifted right by ten is the high unit's ten bits + 0x40.
    __m256i plane = _mm256_add_epi16(_mm256_and_si256(u, _mm256_set1_epi16(0x3FF)), _mm256_set1_epi16(0x40));
    __m256i pairFirst = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(plane, 8), _mm256_set1_epi16(int16_t(0x80F0))),
        _mm256_and_si256(_mm256_slli_epi16(plane, 6), _mm256_set1_epi16(0x3F00)));
    __m256i pairSecond = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(u, 6), _mm256_set1_epi16(0x0F)),
                        _mm256_and_si256(_mm256_slli_epi16(prev, 4), _mm256_set1_epi16(0x30))),
        _mm256_or_si256(lastAsSecond, _mm256_set1_epi16(int16_t(0x8080))));
    __m256i firstTwo = _mm256_blendv_epi8(_mm256_blendv_epi8(threeBytes, twoBytes, below800), u, ascii);
    firstTwo = _mm256_blendv_epi8(_mm256_blendv_epi8(firstTwo, pairFirst, pairHigh), pairSecond, pairLow);

    // Two bits per unit from the byte masks: the low one set from two bytes
    // up, both set for three bytes.
    uint32_t twoUp = ~uint32_t(_mm256_movemask_epi8(ascii));
    uint32_t upTo2 = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(below800, _mm256_or_si256(pairHigh, pairLow))));
    uint32_t lengths = (twoUp & 0x55555555) | (~upTo2 & 0xAAAAAAAA);

    // Lanes 0-3 and 8-11 from the low interleave, 4-7 and 12-15 from the high.
    __m256i lanesLow = _mm256_unpacklo_epi16(firstTwo, last);
    __m256i lanesHigh = _mm256_unpackhi_epi16(firstTwo, last);
    uint32_t out = PackRow(_mm256_castsi256_si128(lanesLow), kWideShuffles, lengths & 0xFF, 4, dst);
    out += PackRow(_mm256_castsi256_si128(lanesHigh), kWideShuffles, (lengths >> 8) & 0xFF, 4, dst + out);
    out += PackRow(_mm256_extracti128_si256(lanesLow, 1), kWideShuffles, (lengths >> 16) & 0xFF, 4, dst + out);
    out += PackRow(_mm256_extracti128_si256(lanesHigh, 1), kWideShuffles, lengths >> 24, 4, dst + out);
    uint32_t consumed = 16;
    if (uint32_t(_mm256_movemask_epi8(pairHigh)) >> 30) {
        consumed = 15;
        out -= 2;
    }
    return {consumed, out, uint32_t(_mm256_movemask_epi8(below800)) == 0xFFFFFFFF};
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
                // Text of units below 0x800 goes through the narrow blocks,
                // other text through the general ones; each run of blocks ends
                // where the text changes kind (or turns ASCII), and the tests
                // above choose again.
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
                    block = ConvertBlock16(src + pos, dst + out, bigEndian);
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
