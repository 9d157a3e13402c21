// Byte-set membership for the set searches and the set trimming.
//
// The membership table holds all 256 answers in two 16-byte rows indexed by
// a byte's low four bits: row[lo] has bit hi & 7 set when the byte hi * 16 + lo
// is a member, the low row for hi < 8 and the high row for hi >= 8. Two byte
// shuffles look up 32 bytes at once, whatever the set size. The string
// compares need no table and answer short texts sooner.
#include "kernels/byte_set.h"

#include <immintrin.h>

#include <cstddef>

#include "kernels/simd.h"

namespace zorch::kernels {
namespace {

using namespace simd;

class MembershipTable {
public:
    MembershipTable(const uint8_t* set, int32_t setLen) {
        alignas(16) uint8_t low[16] = {}, high[16] = {};
        for (int32_t k = 0; k < setLen; ++k) {
            const uint8_t byte = set[k];
            (byte < 0x80 ? low : high)[byte & 15] |= uint8_t(1u << ((byte >> 4) & 7));
        }
        lowRows_ = _mm256_broadcastsi128_si256(Load16Aligned(low));
        highRows_ = _mm256_broadcastsi128_si256(Load16Aligned(high));
    }
    // With highMembers, every byte of 0x80 or more is a member too.
    explicit MembershipTable(const AsciiRows& rows, bool highMembers = false)
        : lowRows_(_mm256_broadcastsi128_si256(Load16(rows.row))),
          highRows_(highMembers ? _mm256_set1_epi8(-1) : _mm256_setzero_si256()) {}

    // Lanes of members all ones, the others zero.
    __m256i Members(__m256i bytes) const {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                              1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        const __m256i lo = _mm256_and_si256(bytes, nibble);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
        // The top bit of each byte picks its row.
        const __m256i row =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(lowRows_, lo), _mm256_shuffle_epi8(highRows_, lo), bytes);
        const __m256i bit = _mm256_shuffle_epi8(bits, hi);
        return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
    }
    uint32_t Mask32(const uint8_t* p) const { return uint32_t(_mm256_movemask_epi8(Members(Load32(p)))); }
    // The 16 bytes in the low lanes; bits 0..15.
    uint32_t Mask16(__m128i bytes) const {
        return uint32_t(_mm256_movemask_epi8(Members(_mm256_castsi128_si256(bytes)))) & 0xFFFF;
    }

private:
    __m256i lowRows_, highRows_;
};

// Bits 0..n-1 (n <= 16) of the text lanes that equal some set byte: one
// equal-any string compare per 16 set bytes, the last piece of the set loaded
// at its exact length.
uint32_t StringCompareMembers(__m128i text, int n, const uint8_t* set, int32_t setLen) {
    constexpr int kMode = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_BIT_MASK;
    uint32_t members = 0;
    int32_t at = 0;
    for (; setLen - at >= 16; at += 16)
        members |= uint32_t(_mm_cvtsi128_si32(_mm_cmpestrm(Load16(set + at), 16, text, n, kMode)));
    if (const int rest = int(setLen - at); rest > 0)
        members |= uint32_t(_mm_cvtsi128_si32(_mm_cmpestrm(LoadPartial16(set + at, size_t(rest)), rest, text, n, kMode)));
    return members;
}

template <bool kFirst>
inline int32_t Pick(uint64_t hits, size_t base) {
    if (hits == 0) return -1;
    return int32_t(base) + (kFirst ? LowestBit64(hits) : HighestBit64(hits));
}

// Texts under 64 bytes on the string compares, 16 bytes at a time from the
// chosen end; a last piece under 16 bytes is loaded at its exact length.
template <bool kFirst, bool kIn>
int32_t StringCompareScan(const uint8_t* src, size_t n, const uint8_t* set, int32_t setLen) {
    auto hits = [&](size_t at, size_t count) -> uint32_t {
        const __m128i text = count == 16 ? Load16(src + at) : LoadPartial16(src + at, count);
        const uint32_t members = StringCompareMembers(text, int(count), set, setLen);
        return (kIn ? members : ~members) & ((1u << count) - 1);
    };
    if constexpr (kFirst) {
        for (size_t at = 0; at < n; at += 16)
            if (const int32_t found = Pick<true>(hits(at, n - at < 16 ? n - at : 16), at); found >= 0) return found;
    } else {
        for (size_t end = n; end > 0;) {
            const size_t count = end < 16 ? end : 16;
            end -= count;
            if (const int32_t found = Pick<false>(hits(end, count), end); found >= 0) return found;
        }
    }
    return -1;
}

// Any text on the table. Up to 32 bytes: one exact-length load or two
// overlapping 16-byte ones. Longer: 64 bytes per step from the chosen end,
// at most one step of 32, and one group of 32 that ends at the far end. Bytes
// seen twice showed no hit the first time, so their bits are clear.
template <bool kFirst, bool kIn>
int32_t TableScan(const MembershipTable& table, const uint8_t* src, size_t n) {
    auto hits32 = [&](size_t at) -> uint64_t {
        const uint32_t members = table.Mask32(src + at);
        return kIn ? members : ~members;
    };
    auto hits16 = [&](__m128i bytes) -> uint32_t {
        const uint32_t members = table.Mask16(bytes);
        return (kIn ? members : ~members) & 0xFFFF;
    };
    if (n < 16) return Pick<kFirst>(hits16(LoadPartial16(src, n)) & ((1u << n) - 1), 0);
    if (n <= 32) return Pick<kFirst>(hits16(Load16(src)) | hits16(Load16(src + n - 16)) << (n - 16), 0);

    if constexpr (kFirst) {
        size_t at = 0;
        for (; at + 64 <= n; at += 64)
            if (const uint64_t hits = hits32(at) | hits32(at + 32) << 32) return Pick<true>(hits, at);
        if (at + 32 <= n) {
            if (const uint64_t hits = hits32(at)) return Pick<true>(hits, at);
            at += 32;
        }
        return at == n ? -1 : Pick<true>(hits32(n - 32), n - 32);
    } else {
        size_t end = n;
        for (; end >= 64; end -= 64)
            if (const uint64_t hits = hits32(end - 64) | hits32(end - 32) << 32) return Pick<false>(hits, end - 64);
        if (end >= 32) {
            if (const uint64_t hits = hits32(end - 32)) return Pick<false>(hits, end - 32);
            end -= 32;
        }
        return end == 0 ? -1 : Pick<false>(hits32(0), 0);
    }
}

constexpr size_t kStringCompareTextLimit = 64;

}  // namespace

template <bool kFirst, bool kIn>
int32_t FindInSet(SetMethod method, const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (len == 0) return -1;
    const size_t n = size_t(len);
    if (method == SetMethod::Sse42 && n < kStringCompareTextLimit)
        return StringCompareScan<kFirst, kIn>(src, n, set, setLen);
    return TableScan<kFirst, kIn>(MembershipTable(set, setLen), src, n);
}

int32_t SpanOfAsciiSet(const AsciiRows& rows, const uint8_t* src, int32_t len) {
    if (len == 0) return 0;
    const int32_t outside = TableScan<true, false>(MembershipTable(rows), src, size_t(len));
    return outside < 0 ? len : outside;
}

int32_t FindInAsciiSetOrHigh(const AsciiRows& rows, const uint8_t* src, int32_t len) {
    if (len == 0) return 0;
    const int32_t inside = TableScan<true, true>(MembershipTable(rows, true), src, size_t(len));
    return inside < 0 ? len : inside;
}

template int32_t FindInSet<true, true>(SetMethod, const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindInSet<false, true>(SetMethod, const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindInSet<true, false>(SetMethod, const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindInSet<false, false>(SetMethod, const uint8_t*, int32_t, const uint8_t*, int32_t);

}  // namespace zorch::kernels
