// Set search on the SSE4.2 explicit-length string compare (equal-any, unsigned
// bytes). The set sits in one to five 16-byte parts; each text group of 16
// bytes costs one compare per part. Partial groups are gathered or shuffled
// into place so that nothing is read outside the text or the set.
#include <immintrin.h>

#include "find_set.h"
#include "kernels/simd.h"

namespace zorch {
namespace {

using namespace simd;

// Read as a 16-byte shuffle mask from an offset: entries below 16 pick that
// source byte, 0x80 gives a zero byte. From offset 16 - r the last r bytes of a
// group come down to lanes 0..r-1; from offset 24 - k an 8-byte piece moves up
// to lanes k..k+7.
alignas(64) constexpr uint8_t kMaskTable[40] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
};

inline __m128i ShuffleFrom(__m128i bytes, int offset) {
    return _mm_shuffle_epi8(bytes, Load16(kMaskTable + offset));
}

// Gathers m < 16 bytes from p into lanes 0..m-1 without reading p[m]: a 1-, 2-,
// 4- and 8-byte piece as the bits of m say, each just above the ones before.
inline __m128i LoadPartial(const uint8_t* p, int m) {
    uint64_t low = 0;
    int k = 0;
    if (m & 1) {
        low = p[0];
        k = 1;
    }
    if (m & 2) {
        low |= uint64_t(Load2Bytes(p + k)) << (8 * k);
        k += 2;
    }
    if (m & 4) {
        low |= uint64_t(Load4Bytes(p + k)) << (8 * k);
        k += 4;
    }
    __m128i bytes = _mm_cvtsi64_si128(int64_t(low));
    if (m & 8) {
        __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
        if (k != 0) eight = ShuffleFrom(eight, 24 - k);
        bytes = _mm_or_si128(bytes, eight);
    }
    return bytes;
}

constexpr int kFirstMode = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_LEAST_SIGNIFICANT;
constexpr int kLastMode = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_MOST_SIGNIFICANT;

// Every part but the last holds 16 set bytes; the last holds the rest (1 to 16).
template <int Parts>
struct SetParts {
    SetParts(const uint8_t* set, int32_t setLen) : lastLen(int(setLen) - 16 * (Parts - 1)) {
        for (int i = 0; i < Parts - 1; ++i) part[i] = Load16(set + 16 * i);
        const uint8_t* last = set + 16 * (Parts - 1);
        part[Parts - 1] = lastLen == 16 ? Load16(last) : LoadPartial(last, lastLen);
    }
    int Length(int i) const { return i == Parts - 1 ? lastLen : 16; }

    // Lowest lane of the first textLen lanes that holds a member, or 16.
    int First(__m128i text, int textLen) const {
        int best = 16;
        for (int i = 0; i < Parts; ++i) {
            int lane = _mm_cmpestri(part[i], Length(i), text, textLen, kFirstMode);
            best = lane < best ? lane : best;
        }
        return best;
    }
    // Highest lane of the first textLen lanes that holds a member, or -1.
    int Last(__m128i text, int textLen) const {
        int best = -1;
        for (int i = 0; i < Parts; ++i) {
            int lane = _mm_cmpestri(part[i], Length(i), text, textLen, kLastMode);
            if (lane != 16 && lane > best) best = lane;
        }
        return best;
    }

    __m128i part[Parts];
    int lastLen;
};

template <int Parts>
int32_t FindFirst(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    const SetParts<Parts> parts(set, setLen);
    const int32_t rest = len % 16;
    const int32_t whole = len - rest;
    for (int32_t off = 0; off < whole; off += 16) {
        int lane = parts.First(Load16(src + off), 16);
        if (lane < 16) return off + lane;
    }
    if (rest == 0) return -1;
    // The last 16 bytes, shuffled so the unsearched ones come to the bottom;
    // a text shorter than one group is gathered instead.
    __m128i tail = whole > 0 ? ShuffleFrom(Load16(src + len - 16), 16 - rest) : LoadPartial(src, rest);
    int lane = parts.First(tail, rest);
    return lane < 16 ? whole + lane : -1;
}

template <int Parts>
int32_t FindLast(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    const SetParts<Parts> parts(set, setLen);
    for (int32_t off = len - 16; off >= 0; off -= 16) {
        int lane = parts.Last(Load16(src + off), 16);
        if (lane >= 0) return off + lane;
    }
    const int32_t rest = len % 16;
    if (rest == 0) return -1;
    // The bytes below the first whole group: the first 16 bytes with only the
    // lowest `rest` lanes counted, or gathered when the text is shorter.
    __m128i head = len >= 16 ? Load16(src) : LoadPartial(src, rest);
    return parts.Last(head, rest);
}

}  // namespace

int32_t FindAnySse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (len == 0 || setLen == 0) return -1;
    switch ((setLen + 15) / 16) {
        case 1: return FindFirst<1>(src, len, set, setLen);
        case 2: return FindFirst<2>(src, len, set, setLen);
        case 3: return FindFirst<3>(src, len, set, setLen);
        case 4: return FindFirst<4>(src, len, set, setLen);
        default: return FindFirst<5>(src, len, set, setLen);
    }
}

int32_t FindRevAnySse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (len == 0 || setLen == 0) return -1;
    switch ((setLen + 15) / 16) {
        case 1: return FindLast<1>(src, len, set, setLen);
        case 2: return FindLast<2>(src, len, set, setLen);
        case 3: return FindLast<3>(src, len, set, setLen);
        case 4: return FindLast<4>(src, len, set, setLen);
        default: return FindLast<5>(src, len, set, setLen);
    }
}

}  // namespace zorch
