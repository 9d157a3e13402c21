// Latin upper- and lower-casing of the ASCII letters. One kernel, CaseShift,
// adds a fixed amount to every byte inside a closed range; every other byte,
// including all of 0x80 and above, passes unchanged.
#include "impl.h"
#include "kernels/simd.h"

namespace zorch {

namespace {

using namespace simd;

constexpr int32_t kUpperA = 0x41, kUpperZ = 0x5A, kLowerA = 0x61, kLowerZ = 0x7A;
constexpr int32_t kCaseDistance = 0x20;

// Maps src[0..len-1] into dst (which may equal src). The mapping is idempotent
// (a mapped byte lies outside the range), so the bytes that the unaligned first
// group and the aligned groups both cover come out the same either way.
StatusCode CaseShift(const uint8_t* src, uint8_t* dst, int32_t len, int32_t lowest, int32_t highest,
                     int32_t amount) {
    const RangeShift shift(lowest, highest, amount);
    size_t left = size_t(len);
    if (left >= 16) {
        if (const size_t misaligned = Misalignment(dst, 16)) {
            Store16(dst, shift(Load16(src)));
            src += 16 - misaligned;
            dst += 16 - misaligned;
            left -= 16 - misaligned;
        }
        if (Misalignment(src, 16) == 0) {
            for (; left >= 16; left -= 16, src += 16, dst += 16) Store16Aligned(dst, shift(Load16Aligned(src)));
        } else {
            for (; left >= 16; left -= 16, src += 16, dst += 16) Store16Aligned(dst, shift(Load16(src)));
        }
    }
    if (left >= 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), shift(Load8Vector(src)));
        src += 8, dst += 8, left -= 8;
    }
    if (left >= 4) {
        Store4Bytes(dst, uint32_t(_mm_cvtsi128_si32(shift(Load4Vector(src)))));
        src += 4, dst += 4, left -= 4;
    }
    if (left > 0) {
        // The last 1 to 3 bytes are gathered into one word, mapped together and
        // stored back one at a time.
        uint32_t word = src[0];
        if (left > 1) word |= uint32_t(src[1]) << 8;
        if (left > 2) word |= uint32_t(src[2]) << 16;
        word = uint32_t(_mm_cvtsi128_si32(shift(_mm_cvtsi32_si128(int(word)))));
        for (size_t i = 0; i < left; ++i) dst[i] = uint8_t(word >> (8 * i));
    }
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
