// Trimming one byte value, or every byte of a set, from the ends of a string.
#include "trim.h"

#include "impl.h"
#include "kernels/byte_set.h"
#include "kernels/copy.h"
#include "kernels/core_services.h"
#include "kernels/simd.h"

namespace zorch {

namespace {

using namespace simd;

// ---------------------------------------------------------------------------
// Single-byte trim

// Strings below this length are scanned one byte at a time: the word loop
// would not pay for its alignment work.
constexpr int32_t kWordScanMin = 16;

struct Kept {
    int32_t first, length;
};

// Position of the first byte of src[0..len-1] that is not `ch`, or len.
const uint8_t* FirstNotByte(const uint8_t* src, const uint8_t* end, uint8_t ch, uint32_t word) {
    const uint8_t* p = src;
    if (end - src >= kWordScanMin) {
        for (; Misalignment(p, 4) != 0; ++p)
            if (*p != ch) return p;
        while (end - p >= 4 && Load4Bytes(p) == word) p += 4;
    }
    // Bytewise: the whole of a short string, else the word that differs (or
    // the last bytes that fill no word).
    while (p < end && *p == ch) ++p;
    return p;
}

// One past the last byte of [start, end) that is not `ch`; *start is not `ch`,
// so the scan stops there at the latest.
const uint8_t* LastNotByteEnd(const uint8_t* start, const uint8_t* end, uint8_t ch, uint32_t word) {
    const uint8_t* e = end;
    if (end - start >= kWordScanMin) {
        for (; Misalignment(e, 4) != 0; --e)
            if (e[-1] != ch) return e;
        while (e - start >= 4 && Load4Bytes(e - 4) == word) e -= 4;
    }
    while (e[-1] == ch) --e;
    return e;
}

// Finds the kept part of src[0..len-1] when `ch` is trimmed from both ends.
Kept FindKeptByte(const uint8_t* src, int32_t len, uint8_t ch) {
    const uint8_t* const end = src + len;
    const uint32_t word = 0x01010101u * ch;
    const uint8_t* const first = FirstNotByte(src, end, ch, word);
    if (first == end) return Kept{len, 0};
    return Kept{int32_t(first - src), int32_t(LastNotByteEnd(first, end, ch, word) - first)};
}

}  // namespace

StatusCode impl::zorsTrimC_8u_I(uint8_t* srcDst, int32_t* srcDstLen, uint8_t ch) {
    if (srcDst == nullptr || srcDstLen == nullptr) return StatusNullPointer;
    const int32_t n = *srcDstLen;
    if (n < 0) return StatusBadLength;
    const Kept kept = FindKeptByte(srcDst, n, ch);
    *srcDstLen = kept.length;
    // The kept part moves down: the result of a forward byte-by-byte move.
    if (kept.length > 0 && kept.first > 0) MoveBytes(srcDst + kept.first, srcDst, kept.length);
    return StatusOk;
}

StatusCode impl::zorsTrimC_8u(const uint8_t* src, int32_t len, uint8_t ch, uint8_t* dst, int32_t* dstLen) {
    if (src == nullptr || dst == nullptr || dstLen == nullptr) return StatusNullPointer;
    if (len < 0) return StatusBadLength;
    if (dst == src) {
        *dstLen = len;
        return impl::zorsTrimC_8u_I(dst, dstLen, ch);
    }
    const Kept kept = FindKeptByte(src, len, ch);
    CopyBytes(src + kept.first, dst, kept.length);
    *dstLen = kept.length;
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Set trim

namespace {

// Both ends: the start first, then the end of what is left.
void TrimSet(kernels::SetMethod method, const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
             uint8_t* dst, int32_t* dstLen, trim::Ends ends) {
    using kernels::FindInSet;
    int32_t first = 0;
    if (ends != trim::Ends::End) {
        first = FindInSet<true, false>(method, src, len, set, setLen);
        if (first < 0) {
            *dstLen = 0;
            return;
        }
    }
    int32_t last = len - 1;
    if (ends != trim::Ends::Start) {
        last = first + FindInSet<false, false>(method, src + first, len - first, set, setLen);
        if (last < first) {
            *dstLen = 0;
            return;
        }
    }
    CopyBytes(src + first, dst, last - first + 1);
    *dstLen = last - first + 1;
}

}  // namespace

void trim::TrimSetSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                        int32_t* dstLen, Ends ends) {
    TrimSet(kernels::SetMethod::Sse42, src, len, set, setLen, dst, dstLen, ends);
}

void trim::TrimSetWithoutSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                               int32_t* dstLen, Ends ends) {
    TrimSet(kernels::SetMethod::WithoutSse42, src, len, set, setLen, dst, dstLen, ends);
}

namespace {

StatusCode TrimSetChecked(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                          int32_t* dstLen, trim::Ends ends) {
    if (src == nullptr || dst == nullptr || set == nullptr || dstLen == nullptr) return StatusNullPointer;
    if (len < 0 || setLen < 0) return StatusBadLength;
    // Asked on every call: the answer only picks the method, never the result.
    if (HasSse42())
        trim::TrimSetSse42(src, len, set, setLen, dst, dstLen, ends);
    else
        trim::TrimSetWithoutSse42(src, len, set, setLen, dst, dstLen, ends);
    return StatusOk;
}

}  // namespace

StatusCode impl::zorsTrimCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                                 int32_t* dstLen) {
    return TrimSetChecked(src, len, set, setLen, dst, dstLen, trim::Ends::Both);
}

StatusCode impl::zorsTrimStartCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                      uint8_t* dst, int32_t* dstLen) {
    return TrimSetChecked(src, len, set, setLen, dst, dstLen, trim::Ends::Start);
}

StatusCode impl::zorsTrimEndCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                    uint8_t* dst, int32_t* dstLen) {
    return TrimSetChecked(src, len, set, setLen, dst, dstLen, trim::Ends::End);
}

}  // namespace zorch
