// Comparison, case-insensitive comparison and equality of two byte strings of
// one length. The plain comparison and equality are the shared equality
// kernel; the folded comparison walks 16-byte groups with the src2 side
// aligned.
#include "impl.h"
#include "kernels/equal.h"
#include "kernels/simd.h"

namespace zorch {

using namespace simd;

namespace {

constexpr uint32_t kAllSame = 0xFFFF;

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
    const size_t i = kernels::FirstDifference(src1, src2, size_t(len));
    *result = i == size_t(len) ? 0 : int32_t(src1[i]) - int32_t(src2[i]);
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
    *result = kernels::Equal(src1, src2, size_t(len)) ? 1 : 0;
    return StatusOk;
}

}  // namespace zorch
