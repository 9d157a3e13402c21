// Block copy and move kernels. Stores are aligned wherever a loop runs: the
// kernels align the destination (32 bytes, 64 for streaming) and let the
// source be unaligned.
#include "copy.h"

#include "copy_kernels.h"
#include "simd.h"
#include "zorcore.h"

namespace zorch {
namespace {

using namespace simd;

// One piece of Step bytes. All loads of a piece come before its stores, so a
// piece may overlap its own destination in either direction.
template <size_t Step>
inline void MovePiece(const uint8_t* s, uint8_t* d) {
    if constexpr (Step == 128) {
        __m256i a = Load32(s), b = Load32(s + 32), c = Load32(s + 64), e = Load32(s + 96);
        Store32(d, a);
        Store32(d + 32, b);
        Store32(d + 64, c);
        Store32(d + 96, e);
    } else if constexpr (Step == 64) {
        __m256i a = Load32(s), b = Load32(s + 32);
        Store32(d, a);
        Store32(d + 32, b);
    } else if constexpr (Step == 32) {
        Store32(d, Load32(s));
    } else if constexpr (Step == 16) {
        Store16(d, Load16(s));
    } else if constexpr (Step == 8) {
        Store8Bytes(d, Load8Bytes(s));
    } else if constexpr (Step == 4) {
        Store4Bytes(d, Load4Bytes(s));
    } else if constexpr (Step == 2) {
        Store2Bytes(d, Load2Bytes(s));
    } else {
        static_assert(Step == 1);
        *d = *s;
    }
}

// The ladder: n < 2 * Step bytes as one piece per set bit of n, largest first,
// going up from s/d (LadderUp) or down from the ends sEnd/dEnd (LadderDown).
template <size_t Step>
inline void LadderUp(const uint8_t* s, uint8_t* d, size_t n) {
    if (n & Step) {
        MovePiece<Step>(s, d);
        s += Step;
        d += Step;
        n -= Step;
    }
    if constexpr (Step > 1) {
        if (n != 0) LadderUp<Step / 2>(s, d, n);
    }
}

template <size_t Step>
inline void LadderDown(const uint8_t* sEnd, uint8_t* dEnd, size_t n) {
    if (n & Step) {
        sEnd -= Step;
        dEnd -= Step;
        MovePiece<Step>(sEnd, dEnd);
        n -= Step;
    }
    if constexpr (Step > 1) {
        if (n != 0) LadderDown<Step / 2>(sEnd, dEnd, n);
    }
}

template <bool AlignedSource>
inline __m256i Source32(const uint8_t* p) {
    if constexpr (AlignedSource) return Load32Aligned(p);
    else return Load32(p);
}
// The destination 1 to kPageAliasDistance - 1 bytes above the source's offset
// in a 4096-byte page: forward loads then wait on earlier stores to the same
// page offset, and the string instruction slows down most.
inline bool NearAbove(const uint8_t* src, const uint8_t* dst) {
    const uint32_t distance = uint32_t(reinterpret_cast<uintptr_t>(dst) & 4095) -
                              uint32_t(reinterpret_cast<uintptr_t>(src) & 4095);
    return distance - 1 < kPageAliasDistance - 1;
}

// 256-byte blocks into a 32-aligned destination, each taken from its highest
// 32-byte piece down to its lowest. Leaves fewer than 256 bytes in n.
template <bool AlignedSource>
inline void Blocks256(const uint8_t*& s, uint8_t*& d, size_t& n) {
    for (; n >= 256; s += 256, d += 256, n -= 256) {
        for (int piece = 7; piece >= 0; --piece)
            Store32Aligned(d + 32 * piece, Source32<AlignedSource>(s + 32 * piece));
    }
}

// Moves one 64-byte block with both loads before either store, so that it
// may overlap its own destination.
inline void MoveBlock64(const uint8_t* s, uint8_t* d) {
    __m256i low = Load32(s), high = Load32(s + 32);
    Store32Aligned(d, low);
    Store32Aligned(d + 32, high);
}

}  // namespace

uint8_t* CopyShort(const uint8_t* src, uint8_t* dst, int32_t len) {
    uint8_t* const result = dst;
    size_t n = size_t(len);
    if (n <= size_t(kShortPiecesLimit)) {
        CopyFew(src, dst, n);
        return result;
    }
    // From a few KiB on, the string instruction moves whole lines faster than
    // any loop, unless the destination lies just above the source's page
    // offset, where it slows down more than the loop does.
    if (len >= kStringOpShortLimit && !NearAbove(src, dst)) {
        CopyStringOp(src, dst, len);
        return result;
    }
    // Align the destination: the first 32 bytes go unaligned, and the part of
    // them past the aligned position is written again later with the same bytes.
    if (size_t head = Misalignment(dst, 32); head != 0) {
        Store32(dst, Load32(src));
        size_t step = 32 - head;
        src += step;
        dst += step;
        n -= step;
    }
    if (Misalignment(src, 32) == 0) Blocks256<true>(src, dst, n);
    else Blocks256<false>(src, dst, n);
    CopyFew(src, dst, n);
    return result;
}

uint8_t* CopyLarge(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (len < kLargeCopyLimit) return CopyShort(src, dst, len);
    uint8_t* const result = dst;
    if (len > kCacheQueryLimit) {
        int32_t cacheSize = 0;
        if (zorGetMaxCacheSizeB(&cacheSize) == StatusOk && len >= (cacheSize >> 1)) {
            // Bigger than half the largest cache: bypass the caches so the copy
            // does not evict everything else on its way.
            if (size_t misalign = Misalignment(dst, 64); misalign != 0) {
                int32_t head = int32_t(64 - misalign);
                CopyShort(src, dst, head);
                src += head;
                dst += head;
                len -= head;
            }
            int32_t body = len & ~int32_t(63);
            CopyStreaming(src, dst, body);
            if (len > body) CopyShort(src + body, dst + body, len - body);
            _mm_sfence();
            return result;
        }
    }
    // A destination a little above the source within a page: copied backward.
    if (!NearAbove(src, dst)) {
        CopyStringOp(src, dst, len);
        return result;
    }
    if (int32_t top = int32_t(reinterpret_cast<uintptr_t>(dst + len) & 63); top != 0) {
        len -= top;
        CopyShort(src + len, dst + len, top);
    }
    int32_t head = len & 63;
    CopyBackward(src + head, dst + head, len - head);
    if (head != 0) CopyShort(src, dst, head);
    return result;
}

// The string instruction on bytes: from a few KiB on it moves whole lines
// whatever the alignment, and the wider units measured no faster. The flags are saved around cld, and the red zone is stepped over
// first because pushfq writes below the stack pointer, where the compiler may
// keep values.
void CopyStringOp(const uint8_t* src, uint8_t* dst, int32_t len) {
    const void* s = src;
    void* d = dst;
    size_t count = size_t(len);
    asm volatile("lea -128(%%rsp), %%rsp\n\t"
                 "pushfq\n\t"
                 "cld\n\t"
                 "rep movsb\n\t"
                 "popfq\n\t"
                 "lea 128(%%rsp), %%rsp"
                 : "+S"(s), "+D"(d), "+c"(count)
                 :
                 : "memory", "cc");
}

void CopyStreaming(const uint8_t* src, uint8_t* dst, int32_t len) {
    for (size_t off = 0; off < size_t(len); off += 64) {
        __m256i low = Load32(src + off), high = Load32(src + off + 32);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + off), low);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + off + 32), high);
    }
}

void CopyBackward(const uint8_t* src, uint8_t* dst, int32_t len) {
    for (size_t end = size_t(len); end != 0; end -= 64) {
        __m256i high = Load32(src + end - 32);
        __m256i low = Load32(src + end - 64);
        Store32Aligned(dst + end - 32, high);
        Store32Aligned(dst + end - 64, low);
    }
}

void MoveKernel(const uint8_t* src, uint8_t* dst, int32_t len) {
    size_t n = size_t(len);
    uintptr_t from = reinterpret_cast<uintptr_t>(src), to = reinterpret_cast<uintptr_t>(dst);
    if (from < to) {
        // The destination lies above the source: work from the top down, so
        // that no store lands on source bytes not yet loaded.
        const uint8_t* s = src + n;
        uint8_t* d = dst + n;
        if (n < 128) {
            LadderDown<64>(s, d, n);
            return;
        }
        if (size_t top = Misalignment(d, 32); top != 0) {
            LadderDown<16>(s, d, top);
            s -= top;
            d -= top;
            n -= top;
        }
        size_t blocks = n / 64;
        for (; blocks >= 2; blocks -= 2, s -= 128, d -= 128) {
            MoveBlock64(s - 64, d - 64);
            MoveBlock64(s - 128, d - 128);
        }
        if (blocks != 0) {
            MoveBlock64(s - 64, d - 64);
            s -= 64;
            d -= 64;
        }
        LadderDown<32>(s, d, n % 64);
        return;
    }
    // The destination lies at or below the source: work upward.
    if (len >= kLargeCopyLimit) {
        CopyStringOp(src, dst, len);
        return;
    }
    if (len < kShortMoveLimit && from > to + 256) {
        CopyShort(src, dst, len);
        return;
    }
    if (n < 128) {
        LadderUp<64>(src, dst, n);
        return;
    }
    if (size_t misalign = Misalignment(dst, 32); misalign != 0) {
        size_t head = 32 - misalign;
        LadderUp<16>(src, dst, head);
        src += head;
        dst += head;
        n -= head;
    }
    size_t blockBytes = n & ~size_t(63);
    const uint8_t* const blockEnd = src + blockBytes;
    if (from - to >= blockBytes) {
        // Far enough apart that no store reaches a source byte of the blocks.
        for (; src != blockEnd; src += 64, dst += 64) {
            Store32Aligned(dst, Load32(src));
            Store32Aligned(dst + 32, Load32(src + 32));
        }
    } else {
        for (; src != blockEnd; src += 64, dst += 64) MoveBlock64(src, dst);
    }
    LadderUp<32>(src, dst, n % 64);
}

void CopyMany(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (len < kLargeCopyLimit) CopyShort(src, dst, len);
    else CopyLarge(src, dst, len);
}

StatusCode MoveBytes(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    MoveKernel(src, dst, len);
    return StatusOk;
}

}  // namespace zorch
