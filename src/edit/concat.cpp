// Joining two strings or a list of strings into the caller's buffer. No
// terminator is written and no result length reported: the caller knows it
// from the lengths it passed.
#include "impl.h"
#include "kernels/copy.h"

namespace zorch {

namespace {

// One string of 0 to 256 bytes into the result: CopyFew's pieces, with the
// tests in another order. Two of these copies run back to back, and with
// 65 to 256 bytes tested first and 16 to 32 bytes placed straight after
// their test, the pair reaches the end with fewer taken branches at 64 and
// 256 bytes (it measured level at 16). Below 8 bytes it is CopyFew.
[[gnu::always_inline]] inline void CopyPiece(const uint8_t* src, uint8_t* dst, size_t n) {
    if (n > 64) {
        if (n <= 128) CopyEnds<64>(src, dst, n);
        else CopyEnds<128>(src, dst, n);
    } else if (__builtin_expect(n >= 16, 1)) {
        if (__builtin_expect(n <= 32, 1)) CopyEnds<16>(src, dst, n);
        else CopyEnds<32>(src, dst, n);
    } else if (__builtin_expect(n >= 8, 1)) {
        CopyEnds<8>(src, dst, n);
    } else {
        CopyFew(src, dst, n);
    }
}

[[gnu::noinline]] void CopyTwo(const uint8_t* src1, int32_t len1, const uint8_t* src2, int32_t len2, uint8_t* dst) {
    CopyBytes(src1, dst, len1);
    CopyBytes(src2, dst + len1, len2);
}

}  // namespace

StatusCode impl::zorsConcat_8u(const uint8_t* src1, int32_t len1, const uint8_t* src2, int32_t len2,
                               uint8_t* dst) {
    if (src1 == nullptr || src2 == nullptr || dst == nullptr) return StatusNullPointer;
    if (len1 < 0 || len2 < 0) return StatusBadLength;
    // With dst == src1 the first copy rewrites the bytes in place, so the call
    // appends src2. Two short strings are copied without any call, so that
    // the call needs no frame.
    if (len1 <= 256 && len2 <= 256) {
        CopyPiece(src1, dst, size_t(len1));
        CopyPiece(src2, dst + len1, size_t(len2));
    } else {
        CopyTwo(src1, len1, src2, len2, dst);
    }
    return StatusOk;
}

namespace {

// Joins the list with `delim` between neighbours when `withDelim` is set. Each
// element is tested when the join reaches it, so a bad element k leaves
// elements 0 to k-1 (and their separators) written.
StatusCode JoinList(const uint8_t* const* strs, const int32_t* lens, int32_t count, bool withDelim, uint8_t delim,
                    uint8_t* dst) {
    uint8_t* p = dst;
    for (int32_t i = 0; i < count; ++i) {
        if (strs[i] == nullptr) return StatusNullPointer;
        if (lens[i] < 0) return StatusBadLength;
        if (withDelim && i > 0) *p++ = delim;
        CopyBytes(strs[i], p, lens[i]);
        p += lens[i];
    }
    return StatusOk;
}

}  // namespace

StatusCode impl::zorsConcat_8u_D2L(const uint8_t* const* strs, const int32_t* lens, int32_t count, uint8_t* dst) {
    if (strs == nullptr || lens == nullptr || dst == nullptr) return StatusNullPointer;
    if (count < 1) return StatusBadSize;
    return JoinList(strs, lens, count, false, 0, dst);
}

StatusCode impl::zorsConcatC_8u_D2L(const uint8_t* const* strs, const int32_t* lens, int32_t count, uint8_t delim,
                                    uint8_t* dst) {
    if (strs == nullptr || lens == nullptr || dst == nullptr) return StatusNullPointer;
    if (count < 1) return StatusBadSize;
    return JoinList(strs, lens, count, true, delim, dst);
}

}  // namespace zorch
