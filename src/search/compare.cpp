// Comparison, case-insensitive comparison and equality of two byte strings of
// one length. All walk the strings in 16-byte groups with the src2 side
// aligned, so that every src2 load after the first group is aligned.
#include <utility>

#include "impl.h"
#include "kernels/simd.h"

namespace zorch {

using namespace simd;

namespace {

constexpr uint32_t kAllSame = 0xFFFF;

inline uint32_t SameMask16(const uint8_t* a, const uint8_t* alignedB) {
    return SameMask(Load16(a), Load16Aligned(alignedB));
}

// Offset of the first unequal byte of a and b, or -1 when all len bytes are
// equal. With kEqualityOnly the walk may exchange a and b and returns 0 for
// any difference, since only "equal or not" is asked.
template <bool kEqualityOnly>
int32_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t len) {
    size_t i = 0;
    if (len >= 16) {
        size_t misalignment = Misalignment(b, 16);
        if (kEqualityOnly && misalignment != 0 && Misalignment(a, 16) == 0) {
            std::swap(a, b);  // equality is symmetric: the aligned side goes second
            misalignment = 0;
        }
        if (misalignment != 0) {
            const uint32_t same = SameMask(Load16(a), Load16(b));
            if (same != kAllSame) return LowestBit(~same);
            i = 16 - misalignment;
        }
    }

    bool blocksRan = false;
    for (; len - i >= 64; i += 64) {
        blocksRan = true;
        if constexpr (kEqualityOnly) {
            const __m128i e0 = _mm_cmpeq_epi8(Load16(a + i), Load16Aligned(b + i));
            const __m128i e1 = _mm_cmpeq_epi8(Load16(a + i + 16), Load16Aligned(b + i + 16));
            const __m128i e2 = _mm_cmpeq_epi8(Load16(a + i + 32), Load16Aligned(b + i + 32));
            const __m128i e3 = _mm_cmpeq_epi8(Load16(a + i + 48), Load16Aligned(b + i + 48));
            if (uint32_t(_mm_movemask_epi8(_mm_and_si128(e0, e1))) != kAllSame) return 0;
            if (uint32_t(_mm_movemask_epi8(_mm_and_si128(e2, e3))) != kAllSame) return 0;
        } else {
            for (size_t group = 0; group < 64; group += 16) {
                const uint32_t same = SameMask16(a + i + group, b + i + group);
                if (same != kAllSame) return int32_t(i + group) + LowestBit(~same);
            }
        }
    }
    if (blocksRan && len - i >= 32) {
        for (size_t group = 0; group < 32; group += 16) {
            const uint32_t same = SameMask16(a + i + group, b + i + group);
            if (same != kAllSame) return int32_t(i + group) + LowestBit(~same);
        }
        i += 32;
    }
    for (; len - i >= 16; i += 16) {
        const uint32_t same = SameMask16(a + i, b + i);
        if (same != kAllSame) return int32_t(i) + LowestBit(~same);
    }
    if (len - i >= 8) {
        const uint32_t same = SameMask(Load8Vector(a + i), Load8Vector(b + i)) | 0xFF00;
        if (same != kAllSame) return int32_t(i) + LowestBit(~same);
        i += 8;
    }
    for (; i < len; ++i)
        if (a[i] != b[i]) return int32_t(i);
    return -1;
}

struct LatinFold {
    LatinFold(uint8_t lower, uint8_t upper, int8_t offset)
        : lower(lower), upper(upper), offset(offset), vector(lower, upper, offset) {}
    uint8_t operator()(uint8_t x) const { return x >= lower && x <= upper ? uint8_t(x + offset) : x; }
    __m128i operator()(__m128i v) const { return vector(v); }

    uint8_t lower, upper;
    int8_t offset;
    RangeShift vector;
};

// fold(a[i]) - fold(b[i]) at the first i where the folded bytes differ, or 0.
// Groups are compared unfolded first and folded only when they differ, so
// equal text costs one compare per group.
int32_t CompareFolded(const uint8_t* a, const uint8_t* b, size_t len, const LatinFold& fold) {
    auto differenceAt = [&](size_t i) { return int32_t(fold(a[i])) - int32_t(fold(b[i])); };
    size_t i = 0;
    if (len > 16) {
        if (const size_t misalignment = Misalignment(b, 16); misalignment != 0) {
            const uint32_t same = SameMask(fold(Load16(a)), fold(Load16(b)));
            if (same != kAllSame) return differenceAt(LowestBit(~same));
            i = 16 - misalignment;
        }
        for (; len - i >= 16; i += 16) {
            const __m128i groupA = Load16(a + i);
            const __m128i groupB = Load16Aligned(b + i);
            if (SameMask(groupA, groupB) == kAllSame) continue;
            const uint32_t same = SameMask(fold(groupA), fold(groupB));
            if (same != kAllSame) return differenceAt(i + LowestBit(~same));
        }
    }
    // At most 16 bytes left: lanes past the end are zero in both, so they agree.
    const size_t rest = len - i;
    const uint32_t same = SameMask(fold(LoadPartial16(a + i, rest)), fold(LoadPartial16(b + i, rest)));
    if (same != kAllSame) return differenceAt(i + LowestBit(~same));
    return 0;
}

}  // namespace

StatusCode impl::zorsCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result) {
    if (src1 == nullptr || src2 == nullptr || result == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    const int32_t i = FirstDifference<false>(src1, src2, size_t(len));
    *result = i < 0 ? 0 : int32_t(src1[i]) - int32_t(src2[i]);
    return StatusOk;
}

StatusCode impl::zorsCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                               int32_t* result) {
    if (src1 == nullptr || src2 == nullptr || result == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *result = len == 0 ? 0 : CompareFolded(src1, src2, size_t(len), LatinFold{0x41, 0x5A, 0x20});
    return StatusOk;
}

StatusCode impl::zorsEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result) {
    if (src1 == nullptr || src2 == nullptr || result == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    *result = FirstDifference<true>(src1, src2, size_t(len)) < 0 ? 1 : 0;
    return StatusOk;
}

}  // namespace zorch
