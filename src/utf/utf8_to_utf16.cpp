// UTF-8 to UTF-16. The character-by-character decoder is the shared one; in
// front of it, blocks of ASCII bytes are widened 16 or 32 at a time, runs of
// three-byte characters (most of East Asian text) converted 48 bytes at a
// time and the ASCII and three-byte characters after such a run 32 bytes at a
// time, and blocks of one- to four-byte characters 32 bytes at a time, while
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

// Units that a block produced and the bytes it consumed; zero consumed when
// the block needs the character path.
struct BlockCounts {
    uint32_t consumed;
    uint32_t written;
};

// Shuffles that pack the 16-bit lanes picked by an 8-bit mask to the front.
struct PackTable {
    alignas(16) uint8_t shuffle[256][16];
};
constexpr PackTable MakePackTable() {
    PackTable table{};
    for (int mask = 0; mask < 256; ++mask) {
        int to = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if ((mask >> lane) & 1) {
                table.shuffle[mask][to++] = uint8_t(2 * lane);
                table.shuffle[mask][to++] = uint8_t(2 * lane + 1);
            }
        }
        while (to < 16) table.shuffle[mask][to++] = 0x80;
    }
    return table;
}
constexpr PackTable kPackUnits = MakePackTable();

// The 32 bytes of v moved up by `shift` bytes across the two halves, zeros
// coming in at the bottom: byte i then holds byte i - shift.
template <int shift>
inline __m256i BytesBefore(__m256i v) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 16 - shift);
}

// The 16 units of the characters ending at bytes 0..15 of one half, from the
// byte itself (b0) and the one (b1) and two (b2) before it, the masks telling
// where byte i - 1 belongs to the character (cont), where i - 2 leads three
// bytes (lead3At2) or four (lead4At2) and where i - 3 leads four (lead4At3).
// A four-byte character yields its high unit at its third byte and its low
// unit at its fourth.
inline __m256i UnitsOfHalf(__m128i b0, __m128i b1, __m128i b2, __m128i cont, __m128i lead3At2, __m128i lead4At2,
                           __m128i lead4At3) {
    __m256i w0 = _mm256_cvtepu8_epi16(b0);
    __m256i w1 = _mm256_cvtepu8_epi16(b1);
    __m256i w2 = _mm256_cvtepu8_epi16(b2);
    // A two-byte lead 110xxxxx masked with 0x3F keeps just its payload.
    __m256i low12 = _mm256_or_si256(
        _mm256_and_si256(w0, _mm256_set1_epi16(0x7F)),
        _mm256_and_si256(_mm256_cvtepi8_epi16(cont),
                         _mm256_slli_epi16(_mm256_and_si256(w1, _mm256_set1_epi16(0x3F)), 6)));
    __m256i units = _mm256_or_si256(low12, _mm256_and_si256(_mm256_cvtepi8_epi16(lead3At2), _mm256_slli_epi16(w2, 12)));
    // High unit: bits 10..20 of the code less 0x40, kept to 10 bits (bits 0..19
    // of code - 0x10000). Low unit: 0xDC00 covers the two bits of byte i - 1
    // that belong to the high unit.
    __m256i codeHigh = _mm256_add_epi16(_mm256_slli_epi16(_mm256_and_si256(w2, _mm256_set1_epi16(0x07)), 8),
                                        _mm256_srli_epi16(low12, 4));
    __m256i high = _mm256_or_si256(
        _mm256_and_si256(_mm256_sub_epi16(codeHigh, _mm256_set1_epi16(0x40)), _mm256_set1_epi16(0x3FF)),
        _mm256_set1_epi16(int16_t(0xD800)));
    units = _mm256_blendv_epi8(units, high, _mm256_cvtepi8_epi16(lead4At2));
    return _mm256_or_si256(units,
                           _mm256_and_si256(_mm256_cvtepi8_epi16(lead4At3), _mm256_set1_epi16(int16_t(0xDC00))));
}

// Writes the lanes of `units` picked by the 8-bit mask at dst, returns how many.
// The store is 16 bytes whatever the count.
inline uint32_t PackUnits(__m128i units, uint32_t mask, uint16_t* dst) {
    __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kPackUnits.shuffle[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(units, shuffle));
    return uint32_t(__builtin_popcount(mask));
}

// Converts the characters of one 32-byte block of ASCII and valid two-,
// three- and four-byte sequences (surrogate codes and four-byte codes above
// 0x10FFFF included), up to the last lead byte of the block, which is left
// for the next block so that no character is cut. Any other byte (C0, C1, F8
// to FF), a continuation byte where none belongs, a missing one, or an
// over-long E0 or F0 sequence sends the block to the character path.
//
// The packing stores whole groups of eight units, so the last group may
// scribble on up to eight units past the ones written. The caller runs this
// only with 64 units of room and 64 source bytes beyond the block, so the
// following characters always write over them: a character of n bytes yields
// at least n / 3 units.
inline BlockCounts ConvertBlock32(const uint8_t* src, uint16_t* dst, bool bigEndian) {
    __m256i bytes = simd::Load32(src);
    // Signed compares: 80..BF < C0 < C2..DF < E0..EF < F0..F7 < F8..FF < 00..7F.
    auto between = [&](int low, int high) {  // low <= byte <= high, both in 80..FF
        return _mm256_and_si256(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(char(low - 1))),
                                _mm256_cmpgt_epi8(_mm256_set1_epi8(char(high + 1)), bytes));
    };
    auto maskOf = [](__m256i v) { return uint64_t(uint32_t(_mm256_movemask_epi8(v))); };
    __m256i contBytes = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(0xC0)), bytes);
    __m256i lead3Bytes = between(0xE0, 0xEF);
    __m256i lead4Bytes = between(0xF0, 0xF7);
    uint64_t nonAscii = maskOf(bytes);
    uint64_t cont = maskOf(contBytes);
    uint64_t lead2 = maskOf(between(0xC2, 0xDF));
    uint64_t lead3 = maskOf(lead3Bytes);
    uint64_t lead4 = maskOf(lead4Bytes);
    if ((cont | lead2 | lead3 | lead4) != nonAscii) return {0, 0};
    uint64_t expected = (lead2 | lead3 | lead4) << 1 | (lead3 | lead4) << 2 | lead4 << 3;
    if ((expected & 0xFFFFFFFF) != cont) return {0, 0};
    // E0 must be followed by A0..BF and F0 by 90..BF, else the form is over-long.
    uint64_t e0 = maskOf(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(char(0xE0))));
    uint64_t f0 = maskOf(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(char(0xF0))));
    uint64_t below90 = maskOf(_mm256_cmpgt_epi8(_mm256_set1_epi8(char(0x90)), bytes));
    uint64_t belowA0 = maskOf(_mm256_cmpgt_epi8(_mm256_set1_epi8(char(0xA0)), bytes));
    if (((e0 << 1) & belowA0) | ((f0 << 1) & below90)) return {0, 0};

    uint32_t leads = uint32_t(~cont);  // a valid block has a lead every four bytes
    uint32_t consumed = uint32_t(simd::HighestBit(leads));
    uint32_t keep = uint32_t((~(cont >> 1) | lead4 << 2) & ((1ull << consumed) - 1));

    __m256i before1 = BytesBefore<1>(bytes);
    __m256i before2 = BytesBefore<2>(bytes);
    __m256i lead3At2 = BytesBefore<2>(lead3Bytes);
    __m256i lead4At2 = BytesBefore<2>(lead4Bytes);
    __m256i lead4At3 = BytesBefore<3>(lead4Bytes);
    auto low = [](__m256i v) { return _mm256_castsi256_si128(v); };
    auto high = [](__m256i v) { return _mm256_extracti128_si256(v, 1); };
    __m256i first = UnitsOfHalf(low(bytes), low(before1), low(before2), low(contBytes), low(lead3At2), low(lead4At2),
                                low(lead4At3));
    __m256i second = UnitsOfHalf(high(bytes), high(before1), high(before2), high(contBytes), high(lead3At2),
                                 high(lead4At2), high(lead4At3));
    if (bigEndian) {
        const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                              1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        first = _mm256_shuffle_epi8(first, swap);
        second = _mm256_shuffle_epi8(second, swap);
    }
    uint16_t* out = dst;
    out += PackUnits(low(first), keep & 0xFF, out);
    out += PackUnits(high(first), (keep >> 8) & 0xFF, out);
    out += PackUnits(low(second), (keep >> 16) & 0xFF, out);
    out += PackUnits(high(second), keep >> 24, out);
    return {consumed, uint32_t(out - dst)};
}

// Per-byte masks and values of 48 bytes of sixteen three-byte characters,
// as two 32-byte vectors: a lead 1110xxxx at every third byte, the
// continuations 10xxxxxx between; the last 16 bytes of the second vector
// take no part.
struct ThreeBytePattern {
    alignas(32) uint8_t mask[64];
    alignas(32) uint8_t value[64];
};
constexpr ThreeBytePattern MakeThreeBytePattern() {
    ThreeBytePattern pattern{};
    for (int i = 0; i < 48; ++i) {
        pattern.mask[i] = i % 3 == 0 ? 0xF0 : 0xC0;
        pattern.value[i] = i % 3 == 0 ? 0xE0 : 0x80;
    }
    return pattern;
}
constexpr ThreeBytePattern kThreeBytes = MakeThreeBytePattern();

// Converts the run of three-byte characters (leads E1 to EF) at the start of
// 48 bytes, at most sixteen, and returns how many there were; E0 leads, whose
// over-long forms the general block and the character path judge, end the
// run. Reads src[0..63]. All sixteen units are stored, so up to 16 units past
// the run are scribbled on; the caller has the room, and the following
// characters write over them.
inline uint32_t ConvertThreeByteRun(const uint8_t* src, uint16_t* dst, bool bigEndian) {
    const __m256i low = simd::Load32(src), high = simd::Load32(src + 32);
    auto fits = [](__m256i bytes, const uint8_t* mask, const uint8_t* value) {
        const __m256i masked = _mm256_and_si256(bytes, simd::Load32Aligned(mask));
        return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(masked, simd::Load32Aligned(value))));
    };
    const __m256i e0 = _mm256_set1_epi8(char(0xE0));
    const uint64_t fitting = fits(low, kThreeBytes.mask, kThreeBytes.value) |
                             uint64_t(fits(high, kThreeBytes.mask + 32, kThreeBytes.value + 32)) << 32;
    const uint64_t leadE0 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, e0))) |
                            uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, e0)))) << 32;
    // The first byte that breaks the pattern (48 when none does) ends the run.
    const uint64_t breaks = (~fitting | leadE0) | uint64_t(1) << 48;
    const uint32_t characters = uint32_t(simd::LowestBit64(breaks)) / 3;
    if (characters == 0) return 0;

    // Each 128-bit lane takes four characters (12 bytes) into 32-bit lanes as
    // b2 | b1 << 8 | b0 << 16.
    const __m256i gather = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,
                                            2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    auto units = [&](const uint8_t* p) {
        const __m256i bytes = _mm256_shuffle_epi8(
            _mm256_inserti128_si256(_mm256_castsi128_si256(simd::Load16(p)), simd::Load16(p + 12), 1), gather);
        const __m256i b2 = _mm256_and_si256(bytes, _mm256_set1_epi32(0x3F));
        const __m256i b1 = _mm256_and_si256(_mm256_srli_epi32(bytes, 2), _mm256_set1_epi32(0xFC0));
        const __m256i b0 = _mm256_and_si256(_mm256_srli_epi32(bytes, 4), _mm256_set1_epi32(0xF000));
        return _mm256_or_si256(_mm256_or_si256(b2, b1), b0);
    };
    // Characters 0-3 | 4-7 and 8-11 | 12-15, packed lane by lane, then the
    // middle quarters exchanged.
    __m256i packed = _mm256_packus_epi32(units(src), units(src + 24));
    packed = _mm256_permute4x64_epi64(packed, 0xD8);
    if (bigEndian) {
        const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                              1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        packed = _mm256_shuffle_epi8(packed, swap);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
    return characters;
}

// Converts 32-byte blocks of ASCII and three-byte characters (leads E1 to
// EF, as in the run above) while they come and the source and the room
// allow; nothing when the first block holds anything else. The blocks go at
// a fixed stride, so that a block's loads need not wait for the last block's
// counts: a character may straddle two blocks, and its unit comes with the
// block of its last byte. When the blocks stop, the bytes of a straddling
// character are left unconsumed.
//
// The packing stores whole groups of eight units, so up to eight units past
// the ones written are scribbled on. Every block starts with 96 source bytes
// and 96 units of room left, so the 64 bytes after the last block are all
// converted (into at most 64 units) and write over them (n bytes yield at
// least n / 3 units).
inline BlockCounts ConvertAsciiAndThreeByteBlocks(const uint8_t* src, uint32_t srcLen, uint16_t* dst, uint32_t room,
                                                  bool bigEndian) {
    auto maskOf = [](__m256i v) { return uint32_t(_mm256_movemask_epi8(v)); };
    auto bytesOf = [](int byte) { return _mm256_set1_epi8(char(byte)); };
    __m256i previous = _mm256_setzero_si256();
    uint32_t previousLeads = 0;
    uint32_t at = 0, written = 0;
    while (srcLen - at >= 96 && room - written >= 96) {
        const __m256i bytes = simd::Load32(src + at);
        // Signed compares: 80..BF < C0..E0 < E1..EF < F0..FF < 00..7F.
        const __m256i asciiBytes = _mm256_cmpgt_epi8(bytes, bytesOf(-1));
        const uint32_t ascii = maskOf(asciiBytes);
        const uint32_t cont = maskOf(_mm256_cmpgt_epi8(bytesOf(0xC0), bytes));
        const uint32_t leads = maskOf(
            _mm256_and_si256(_mm256_cmpgt_epi8(bytes, bytesOf(0xE0)), _mm256_cmpgt_epi8(bytesOf(0xF0), bytes)));
        // The leads of the last block and of this one side by side: the
        // continuations and the ends of characters that fall into this one.
        const uint64_t span = uint64_t(leads) << 32 | previousLeads;
        if ((ascii | cont | leads) != 0xFFFFFFFF || uint32_t((span << 1 | span << 2) >> 32) != cont) break;
        const uint32_t ends = ascii | uint32_t(span << 2 >> 32);

        // At the last byte b0 of a three-byte character, with b1 and b2 the
        // two before it, the unit's low byte is b1 << 6 | b0 & 0x3F and its
        // high byte b2 << 4 | (b1 & 0x3F) >> 2. The 16-bit shifts are masked
        // back to the bits of each byte.
        const __m256i straddle = _mm256_permute2x128_si256(previous, bytes, 0x21);
        const __m256i b1 = _mm256_alignr_epi8(bytes, straddle, 15);
        const __m256i b2 = _mm256_alignr_epi8(bytes, straddle, 14);
        const __m256i lowOfThree = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(b1, 6), bytesOf(0xC0)),
                                                   _mm256_and_si256(bytes, bytesOf(0x3F)));
        const __m256i highOfThree = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(b2, 4), bytesOf(0xF0)),
                                                    _mm256_and_si256(_mm256_srli_epi16(b1, 2), bytesOf(0x0F)));
        const __m256i lowBytes = _mm256_blendv_epi8(lowOfThree, bytes, asciiBytes);
        const __m256i highBytes = _mm256_andnot_si256(asciiBytes, highOfThree);
        // The units of bytes 0-7 | 16-23 and of bytes 8-15 | 24-31, in the
        // byte order asked for.
        const __m256i first = bigEndian ? _mm256_unpacklo_epi8(highBytes, lowBytes)
                                        : _mm256_unpacklo_epi8(lowBytes, highBytes);
        const __m256i second = bigEndian ? _mm256_unpackhi_epi8(highBytes, lowBytes)
                                         : _mm256_unpackhi_epi8(lowBytes, highBytes);
        written += PackUnits(_mm256_castsi256_si128(first), ends & 0xFF, dst + written);
        written += PackUnits(_mm256_castsi256_si128(second), (ends >> 8) & 0xFF, dst + written);
        written += PackUnits(_mm256_extracti128_si256(first, 1), (ends >> 16) & 0xFF, dst + written);
        written += PackUnits(_mm256_extracti128_si256(second, 1), ends >> 24, dst + written);
        previous = bytes;
        previousLeads = leads;
        at += 32;
    }
    // A lead in the last byte leaves one byte pending, a lead in the one
    // before it two.
    return {at - (previousLeads >> 31) - 2 * ((previousLeads >> 30) & 1), written};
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
            if (srcLen - pos >= 96 && room - out >= 96) {
                if (const uint32_t characters = ConvertThreeByteRun(src + pos, dst + out, bigEndian)) {
                    pos += 3 * characters;
                    out += characters;
                    // Text with such runs is likely to go on in them, with
                    // ASCII between; other text does not pay for the test.
                    BlockCounts blocks =
                        ConvertAsciiAndThreeByteBlocks(src + pos, srcLen - pos, dst + out, room - out, bigEndian);
                    pos += blocks.consumed;
                    out += blocks.written;
                    continue;
                }
                BlockCounts block = ConvertBlock32(src + pos, dst + out, bigEndian);
                if (block.consumed != 0) {
                    pos += block.consumed;
                    out += block.written;
                    continue;
                }
                // The block holds something only the character path takes: go
                // past 16 of its bytes that way before trying again. Their at
                // most 16 characters need at most 32 of the 96 units.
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
