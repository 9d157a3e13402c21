// Trimming one byte value, or every byte of a set, from the ends of a string.
#include "trim.h"

#include "core.h"
#include "impl.h"
#include "kernels/copy.h"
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

// Moves len bytes down by `distance` bytes, from the lowest address upward, with
// the result of a forward byte-by-byte move. A wide move is used only when its
// source and destination cannot overlap.
void MoveDownForward(uint8_t* to, const uint8_t* from, size_t len) {
    const size_t distance = size_t(from - to);
    size_t i = 0;
    if (distance >= 16) {
        for (; len - i >= 16; i += 16) Store16(to + i, Load16(from + i));
    } else if (distance >= 4) {
        for (; len - i >= 4; i += 4) Store4Bytes(to + i, Load4Bytes(from + i));
    }
    for (; i < len; ++i) to[i] = from[i];
}

}  // namespace

StatusCode impl::zorsTrimC_8u_I(uint8_t* srcDst, int32_t* srcDstLen, uint8_t ch) {
    if (srcDst == nullptr || srcDstLen == nullptr) return StatusNullPointer;
    const int32_t n = *srcDstLen;
    if (n < 0) return StatusBadLength;
    const Kept kept = FindKeptByte(srcDst, n, ch);
    *srcDstLen = kept.length;
    if (kept.length > 0 && kept.first > 0) MoveDownForward(srcDst, srcDst + kept.first, size_t(kept.length));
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

// The kept part's own copy: an unaligned first piece, then 16-byte pieces
// aligned on the destination, then single bytes.
inline void CopyForward16(const uint8_t* src, uint8_t* dst, size_t len) {
    if (len >= 16) {
        Store16(dst, Load16(src));
        const size_t step = 16 - Misalignment(dst, 16);
        src += step, dst += step, len -= step;
        for (; len >= 16; len -= 16, src += 16, dst += 16) Store16Aligned(dst, Load16(src));
    }
    for (size_t i = 0; i < len; ++i) dst[i] = src[i];
}

// The shared skeleton of both kernels. `Set` answers FirstKept(src, from, to)
// (lowest position in [from, to) of a byte not in the set, or `to`) and
// LastKept(src, from, to) (highest such position, or from - 1).
template <class Set>
inline void TrimSet(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                    int32_t* dstLen, trim::Ends ends) {
    if (len == 0) {
        *dstLen = 0;
        return;
    }
    if (setLen == 0) {
        CopyForward16(src, dst, size_t(len));
        *dstLen = len;
        return;
    }
    const Set members(set, setLen);
    // Both ends: the start first, then the end of what is left.
    const int32_t first = ends == trim::Ends::End ? 0 : members.FirstKept(src, 0, len);
    const int32_t last = ends == trim::Ends::Start ? len - 1 : members.LastKept(src, first, len);
    const int32_t kept = last - first + 1;
    if (kept <= 0) {
        *dstLen = 0;
        return;
    }
    CopyForward16(src + first, dst, size_t(kept));
    *dstLen = kept;
}

// SSE4.2: the equal-any string compare marks the text bytes that match none of
// up to 16 set bytes (masked negative polarity, so lanes past the text length
// stay clear). Longer sets are taken in 16-byte pieces whose masks are ANDed:
// a byte is kept when no piece matches it. The last piece of a long set is the
// set's last 16 bytes, overlapping the one before; a set byte tested twice
// changes nothing.
class Sse42Set {
public:
    Sse42Set(const uint8_t* set, int32_t setLen)
        : set_(set), setLen_(setLen), small_(setLen <= 16 ? LoadPartial16(set, size_t(setLen)) : __m128i{}) {}

    int32_t FirstKept(const uint8_t* src, int32_t from, int32_t to) const {
        int32_t at = from;
        for (; to - at >= 16; at += 16) {
            const int index = FirstInGroup(Load16(src + at), 16);
            if (index < 16) return at + index;
        }
        if (at < to) {
            const int n = to - at;
            const int index = FirstInGroup(LoadPartial16(src + at, size_t(n)), n);
            if (index < n) return at + index;
        }
        return to;
    }

    int32_t LastKept(const uint8_t* src, int32_t from, int32_t to) const {
        int32_t at = to;
        for (; at - from >= 16; at -= 16) {
            const int index = LastInGroup(Load16(src + at - 16), 16);
            if (index >= 0) return at - 16 + index;
        }
        if (at > from) {
            const int n = at - from;
            const int index = LastInGroup(LoadPartial16(src + from, size_t(n)), n);
            if (index >= 0) return from + index;
        }
        return from - 1;
    }

private:
    static constexpr int kKeptMode = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_MASKED_NEGATIVE_POLARITY;

    // Bits of the first n text bytes that match no set byte.
    uint32_t KeptMask(__m128i text, int n) const {
        uint32_t kept = 0xFFFF;
        int32_t at = 0;
        for (; setLen_ - at >= 16 && kept != 0; at += 16)
            kept &= uint32_t(_mm_cvtsi128_si32(_mm_cmpestrm(Load16(set_ + at), 16, text, n, kKeptMode | _SIDD_BIT_MASK)));
        if (at < setLen_ && kept != 0)
            kept &= uint32_t(_mm_cvtsi128_si32(
                _mm_cmpestrm(Load16(set_ + setLen_ - 16), 16, text, n, kKeptMode | _SIDD_BIT_MASK)));
        return kept;
    }
    // Index of the first / last of the first n text bytes in no set byte; 16 / -1 when none.
    int FirstInGroup(__m128i text, int n) const {
        if (setLen_ <= 16) return _mm_cmpestri(small_, setLen_, text, n, kKeptMode | _SIDD_LEAST_SIGNIFICANT);
        const uint32_t kept = KeptMask(text, n);
        return kept != 0 ? LowestBit(kept) : 16;
    }
    int LastInGroup(__m128i text, int n) const {
        if (setLen_ <= 16) {
            const int index = _mm_cmpestri(small_, setLen_, text, n, kKeptMode | _SIDD_MOST_SIGNIFICANT);
            return index < 16 ? index : -1;
        }
        const uint32_t kept = KeptMask(text, n);
        return kept != 0 ? HighestBit(kept) : -1;
    }

    const uint8_t* set_;
    int32_t setLen_;
    __m128i small_;
};

// Plain 16-byte compares: each text byte is replicated into a vector and
// compared with the set. Sets of up to 16 bytes sit in one register, loaded by
// size class (1, 2, 3 to 4, 5 to 8, 9 to 16 bytes) without reading past the set,
// with a mask that ignores the lanes beyond it. Larger sets are read in 16-byte
// pieces, the rest as the set's last 8 or 16 bytes (overlapping the pieces
// before, which changes nothing).
class Compare16Set {
public:
    Compare16Set(const uint8_t* set, int32_t setLen)
        : set_(set), setLen_(setLen), small_(setLen <= 16 ? LoadSmallSet(set, setLen) : __m128i{}),
          laneMask_(setLen < 16 ? (1u << setLen) - 1 : 0xFFFFu) {}

    int32_t FirstKept(const uint8_t* src, int32_t from, int32_t to) const {
        int32_t at = from;
        while (at < to && Contains(src[at])) ++at;
        return at;
    }
    int32_t LastKept(const uint8_t* src, int32_t from, int32_t to) const {
        int32_t at = to - 1;
        while (at >= from && Contains(src[at])) --at;
        return at;
    }

private:
    static __m128i LoadSmallSet(const uint8_t* set, int32_t n) {
        if (n == 1) return _mm_cvtsi32_si128(set[0]);
        if (n == 2) return _mm_cvtsi32_si128(Load2Bytes(set));
        if (n <= 4) return _mm_cvtsi32_si128(int(n == 4 ? Load4Bytes(set) : Load2Bytes(set) | uint32_t(set[2]) << 16));
        if (n <= 8) {
            // The first and the last four bytes, the overlap ORed onto itself.
            const uint64_t bytes = Load4Bytes(set) | uint64_t(Load4Bytes(set + n - 4)) << (8 * (n - 4));
            return _mm_cvtsi64_si128(int64_t(bytes));
        }
        const uint64_t high = Load8Bytes(set + n - 8) >> (8 * (16 - n));  // set[8..n-1]
        return _mm_set_epi64x(int64_t(high), int64_t(Load8Bytes(set)));
    }

    bool Contains(uint8_t byte) const {
        const __m128i splat = Splat16(byte);
        if (setLen_ <= 16) return (EqualMask(small_, splat) & laneMask_) != 0;
        int32_t at = 0;
        for (; setLen_ - at >= 16; at += 16)
            if (EqualMask16(set_ + at, splat) != 0) return true;
        const int32_t rest = setLen_ - at;
        if (rest == 0) return false;
        if (rest <= 8)
            return (EqualMask(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(set_ + setLen_ - 8)), splat) & 0xFF) != 0;
        return EqualMask16(set_ + setLen_ - 16, splat) != 0;
    }

    const uint8_t* set_;
    int32_t setLen_;
    __m128i small_;
    uint32_t laneMask_;
};

}  // namespace

void trim::TrimSetSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                        int32_t* dstLen, Ends ends) {
    TrimSet<Sse42Set>(src, len, set, setLen, dst, dstLen, ends);
}

void trim::TrimSetCompare16(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                            int32_t* dstLen, Ends ends) {
    TrimSet<Compare16Set>(src, len, set, setLen, dst, dstLen, ends);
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
        trim::TrimSetCompare16(src, len, set, setLen, dst, dstLen, ends);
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
