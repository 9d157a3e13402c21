// Latin upper- and lower-casing of the ASCII letters. One kernel, CaseShift,
// adds a fixed amount to every byte inside a closed range; every other byte,
// including all of 0x80 and above, passes unchanged.
#include "impl.h"
#include "kernels/map_bytes.h"
#include "kernels/simd.h"

namespace zorch {

namespace {

using namespace simd;

constexpr int32_t kUpperA = 0x41, kUpperZ = 0x5A, kLowerA = 0x61, kLowerZ = 0x7A;
constexpr int32_t kCaseDistance = 0x20;

// Maps src[0..len-1] into dst (which may equal src). The mapping is
// idempotent: a mapped byte lies outside the range.
StatusCode CaseShift(const uint8_t* src, uint8_t* dst, int32_t len, int32_t lowest, int32_t highest,
                     int32_t amount) {
    kernels::MapBytes(src, dst, size_t(len), RangeShift(lowest, highest, amount));
    return StatusOk;
}

StatusCode CaseShift(uint8_t* srcDst, int32_t len, int32_t lowest, int32_t highest, int32_t amount) {
    return CaseShift(srcDst, srcDst, len, lowest, highest, amount);
}

}  // namespace

StatusCode impl::zorsLowercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    return CaseShift(src, dst, len, kUpperA, kUpperZ, kCaseDistance);
}

StatusCode impl::zorsLowercaseLatin_8u_I(uint8_t* srcDst, int32_t len) {
    if (srcDst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    return CaseShift(srcDst, len, kUpperA, kUpperZ, kCaseDistance);
}

StatusCode impl::zorsUppercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    return CaseShift(src, dst, len, kLowerA, kLowerZ, -kCaseDistance);
}

StatusCode impl::zorsUppercaseLatin_8u_I(uint8_t* srcDst, int32_t len) {
    if (srcDst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    return CaseShift(srcDst, len, kLowerA, kLowerZ, -kCaseDistance);
}

}  // namespace zorch
