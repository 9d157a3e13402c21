// CopyBytes, MoveBytes and the kernels behind them. Every copy is checked byte
// for byte, and the bytes around the destination (canaries) or the pages around
// the buffers (guards) catch any access outside src[0..len-1] and dst[0..len-1].
// The binary also runs with a stand-in core library (failing cache query; 1 MiB
// cache), so the ordinary and the streaming paths above 4 MiB both run.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_buffer.h"
#include "kernels/copy.h"
#include "kernels/copy_kernels.h"
#include "random_bytes.h"

using zorch::test::GuardedBuffer;
using Guard = zorch::test::GuardedBuffer::Guard;

namespace {

constexpr uint8_t kCanary = 0xFF;

// Source bytes never equal the canary, so a store left out always shows.
std::vector<uint8_t> SourceBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes = zorch::test::RandomBytes(seed).Draw(count);
    for (uint8_t& b : bytes)
        if (b == kCanary) b = 0x5A;
    return bytes;
}

bool AllCanary(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != kCanary) return false;
    return true;
}

// A page-aligned arena for destinations at chosen offsets, with canaries on both sides.
struct DestinationArena {
    explicit DestinationArena(size_t size) : buffer(size, Guard::AtStart) {}
    uint8_t* Prepare(size_t offset, size_t len) {
        std::memset(buffer.data(), kCanary, offset + len + kMargin);
        return buffer.data() + offset;
    }
    // The copy is exact and nothing around it changed.
    ::testing::AssertionResult Check(size_t offset, const uint8_t* expected, size_t len) {
        const uint8_t* dst = buffer.data() + offset;
        if (std::memcmp(dst, expected, len) != 0) return ::testing::AssertionFailure() << "wrong bytes";
        if (!AllCanary(buffer.data(), offset)) return ::testing::AssertionFailure() << "wrote below dst";
        if (!AllCanary(dst + len, kMargin)) return ::testing::AssertionFailure() << "wrote above dst";
        return ::testing::AssertionSuccess();
    }
    static constexpr size_t kMargin = 64;
    GuardedBuffer buffer;
};

TEST(CopyBytes, RejectsBadArgumentsAndTouchesNothing) {
    uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[4] = {9, 9, 9, 9};
    struct Case {
        const uint8_t* src;
        uint8_t* dst;
        int32_t len;
        StatusCode expected;
    } cases[] = {
        {src, dst, 0, StatusBadSize},          {src, dst, -1, StatusBadSize},
        {src, dst, INT32_MIN, StatusBadSize},  {nullptr, dst, 4, StatusNullPointer},
        {src, nullptr, 4, StatusNullPointer},  {nullptr, dst, -1, StatusNullPointer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zorch::CopyBytes(c.src, c.dst, c.len), c.expected) << c.len;
        EXPECT_EQ(zorch::MoveBytes(c.src, c.dst, c.len), c.expected) << c.len;
        EXPECT_EQ(0, std::memcmp(dst, "\x09\x09\x09\x09", 4));
    }
    EXPECT_EQ(zorch::CopyBytes(src, dst, 4), StatusOk);
    EXPECT_EQ(0, std::memcmp(dst, src, 4));
}

// The ladder and the first block loops: every length to 300 at every pair of
// source and destination offsets modulo 64.
TEST(CopyBytes, EveryShortLengthAtEveryOffsetPair) {
    const std::vector<uint8_t> pool = SourceBytes(64 + 300, 1);
    GuardedBuffer source(64 + 300, Guard::AtStart);
    source.Fill(pool.data(), pool.size());
    DestinationArena arena(64 + 300 + DestinationArena::kMargin);
    for (size_t len = 1; len <= 300; ++len) {
        for (size_t so = 0; so < 64; ++so) {
            for (size_t dOff = 0; dOff < 64; ++dOff) {
                uint8_t* dst = arena.Prepare(dOff, len);
                ASSERT_EQ(zorch::CopyBytes(source.data() + so, dst, int32_t(len)), StatusOk);
                ASSERT_TRUE(arena.Check(dOff, source.data() + so, len))
                    << "len " << len << " src offset " << so << " dst offset " << dOff;
            }
        }
    }
}

// Buffers that start or end at an inaccessible page: a read before or past the
// source, or a write before or past the destination, faults.
TEST(CopyBytes, ShortCopiesStayInsideGuardedBuffers) {
    const std::vector<uint8_t> pool = SourceBytes(300 + 64, 2);
    GuardedBuffer free(300 + 64, Guard::AtStart);
    for (size_t len = 1; len <= 300; ++len) {
        for (Guard guard : {Guard::AtEnd, Guard::AtStart}) {
            GuardedBuffer edge(len, guard);
            for (size_t off = 0; off < 64; ++off) {
                // Source at the guard, destination at every offset.
                edge.Fill(pool.data(), len);
                ASSERT_EQ(zorch::CopyBytes(edge.data(), free.data() + off, int32_t(len)), StatusOk);
                ASSERT_EQ(0, std::memcmp(free.data() + off, pool.data(), len)) << len << " " << off;
                // Destination at the guard, source at every offset.
                free.Fill(pool.data(), pool.size());
                ASSERT_EQ(zorch::CopyBytes(free.data() + off, edge.data(), int32_t(len)), StatusOk);
                ASSERT_EQ(0, std::memcmp(edge.data(), pool.data() + off, len)) << len << " " << off;
            }
        }
    }
}

// Block loops over many blocks, with the source 32-aligned, 16-aligned or
// neither relative to the destination, and the string instruction from 8192
// bytes, which the copies whose destination lies just above the source's page
// offset (offsets 1 to 63 apart) leave to the loop.
TEST(CopyBytes, MidSizesAtMixedAlignments) {
    constexpr size_t kMax = 20000;
    constexpr size_t kOffsetRoom = 256;
    const std::vector<uint8_t> pool = SourceBytes(kMax + kOffsetRoom, 3);
    GuardedBuffer source(kMax + kOffsetRoom, Guard::AtStart);
    source.Fill(pool.data(), pool.size());
    DestinationArena arena(kMax + kOffsetRoom + DestinationArena::kMargin);
    const size_t offsets[] = {0, 1, 15, 16, 17, 31, 32, 33, 48, 63, 200};
    for (size_t len : {size_t(511), size_t(1000), size_t(4097), size_t(8191), size_t(8192), size_t(16384),
                       size_t(20000)}) {
        for (size_t so : offsets) {
            for (size_t dOff : offsets) {
                uint8_t* dst = arena.Prepare(dOff, len);
                ASSERT_EQ(zorch::CopyBytes(source.data() + so, dst, int32_t(len)), StatusOk);
                ASSERT_TRUE(arena.Check(dOff, source.data() + so, len))
                    << "len " << len << " src offset " << so << " dst offset " << dOff;
            }
        }
    }
}

// Large copies at the page-offset distances at both ends of the backward copy.
// Which path runs above 4 MiB depends on the core library in front (ordinary
// with a failing query, streaming with a 1 MiB cache).
TEST(CopyBytes, LargeSizesAtPageOffsetDistances) {
    constexpr size_t kMax = 4194305;
    const std::vector<uint8_t> pool = SourceBytes(kMax, 4);
    DestinationArena arena(kMax + 8192 + DestinationArena::kMargin);
    for (size_t len : {16383, 16384, 32767, 32768, 4194304, 4194305}) {
        for (Guard guard : {Guard::AtEnd, Guard::AtStart}) {
            GuardedBuffer source(len, guard);
            source.Fill(pool.data(), len);
            const size_t srcPageOffset = reinterpret_cast<uintptr_t>(source.data()) & 4095;
            for (size_t distance : {0, 1, 63, 64, 160, 4095}) {
                const size_t dOff = 4096 + ((srcPageOffset + distance) & 4095);
                uint8_t* dst = arena.Prepare(dOff, len);
                ASSERT_EQ(zorch::CopyBytes(source.data(), dst, int32_t(len)), StatusOk);
                ASSERT_TRUE(arena.Check(dOff, pool.data(), len)) << "len " << len << " distance " << distance;
            }
        }
    }
}

// Overlapping moves: dst = src + shift for shifts of both signs, on a buffer
// that holds exactly the union of both regions (so it must end up as memmove
// leaves it, and its ends are guard pages or checked padding).
TEST(MoveBytes, OverlapsLeaveTheSourceBytesInTheDestination) {
    const std::vector<uint8_t> pool = SourceBytes(32769 + 8191 + 31, 5);
    std::vector<size_t> lengths;
    for (size_t len = 1; len <= 300; ++len) lengths.push_back(len);
    for (size_t len : {8191, 8192, 8193, 12000, 16383, 16384, 16385, 32767, 32768, 32769}) lengths.push_back(len);
    std::vector<uint8_t> expected;
    // Shifts up to past a page too: those a little short of a page put the
    // destination just above the source's page offset.
    for (size_t k : {0, 1, 31, 32, 63, 64, 255, 256, 257, 1000, 4033, 4095, 4096, 4097, 8191}) {
        for (bool up : {true, false}) {
            for (size_t len : lengths) {
                const size_t unionSize = len + k;
                struct Placement {
                    Guard guard;
                    size_t pad;
                } placements[] = {{Guard::AtEnd, 0}, {Guard::AtStart, 0}, {Guard::AtStart, 1},
                                  {Guard::AtStart, 7}, {Guard::AtStart, 16}, {Guard::AtStart, 31}};
                for (const Placement& p : placements) {
                    GuardedBuffer buffer(p.pad + unionSize, p.guard);
                    buffer.Fill(pool.data(), p.pad + unionSize);
                    uint8_t* low = buffer.data() + p.pad;
                    uint8_t* src = up ? low : low + k;
                    uint8_t* dst = up ? low + k : low;
                    expected.assign(pool.begin(), pool.begin() + ptrdiff_t(p.pad + unionSize));
                    std::memmove(expected.data() + (dst - buffer.data()), expected.data() + (src - buffer.data()), len);
                    ASSERT_EQ(zorch::MoveBytes(src, dst, int32_t(len)), StatusOk);
                    ASSERT_EQ(0, std::memcmp(buffer.data(), expected.data(), expected.size()))
                        << "len " << len << " dst = src " << (up ? "+ " : "- ") << k << " pad " << p.pad;
                }
            }
        }
    }
}

// Calls fn(src, dst, len) with the direction flag set and returns the flags
// register as the call left it (the flag is cleared again before returning).
using CopyFunction = void (*)(const uint8_t*, uint8_t*, int32_t);
extern "C" uint64_t CallWithDirectionFlagSet(CopyFunction fn, const uint8_t* src, uint8_t* dst, int32_t len);
asm(R"(
    .text
    .globl CallWithDirectionFlagSet
    .hidden CallWithDirectionFlagSet
    .type CallWithDirectionFlagSet, @function
CallWithDirectionFlagSet:
    push %rbx
    mov %rdi, %rax
    mov %rsi, %rdi
    mov %rdx, %rsi
    mov %ecx, %edx
    std
    call *%rax
    pushfq
    pop %rax
    cld
    pop %rbx
    ret
    .size CallWithDirectionFlagSet, .-CallWithDirectionFlagSet
)");

constexpr uint64_t kDirectionFlag = 0x400;

// The string-instruction copy clears the direction flag for its own work (or it
// would copy downward) and gives the caller's flag back, at every alignment.
TEST(CopyStringOp, CopiesForwardAndRestoresTheDirectionFlag) {
    const std::vector<uint8_t> pool = SourceBytes(5000 + 8, 6);
    DestinationArena arena(5000 + 8 + DestinationArena::kMargin);
    for (size_t so : {0, 1, 2, 3, 4}) {
        for (size_t len : {1, 2, 3, 4, 5, 7, 8, 9, 15, 100, 4099}) {
            uint8_t* dst = arena.Prepare(8, len);
            uint64_t flags = CallWithDirectionFlagSet(zorch::CopyStringOp, pool.data() + so, dst, int32_t(len));
            EXPECT_NE(flags & kDirectionFlag, 0u) << "direction flag lost, len " << len;
            ASSERT_TRUE(arena.Check(8, pool.data() + so, len)) << "src offset " << so << " len " << len;
        }
    }
}

// The kernels' own contracts, called directly (the streaming kernel otherwise
// runs only when the core library reports a small cache).
TEST(CopyKernels, DirectCallsWithinTheirContracts) {
    constexpr size_t kLen = 64 * 70;
    const std::vector<uint8_t> pool = SourceBytes(kLen + 64, 7);
    GuardedBuffer source(kLen + 64, Guard::AtStart);
    source.Fill(pool.data(), pool.size());
    DestinationArena arena(kLen + 128 + DestinationArena::kMargin);
    for (size_t len : {size_t(64), size_t(128), kLen}) {
        for (size_t so : {0, 1, 33}) {
            uint8_t* dst = arena.Prepare(64, len);  // 64-aligned
            zorch::CopyStreaming(source.data() + so, dst, int32_t(len));
            _mm_sfence();
            ASSERT_TRUE(arena.Check(64, source.data() + so, len)) << "streaming " << len;

            dst = arena.Prepare(32, len);  // dst + len is 32 mod 64
            zorch::CopyBackward(source.data() + so, dst, int32_t(len));
            ASSERT_TRUE(arena.Check(32, source.data() + so, len)) << "backward " << len;
        }
    }
    // CopyLarge hands short copies to CopyShort.
    uint8_t* dst = arena.Prepare(5, 1000);
    EXPECT_EQ(zorch::CopyLarge(source.data() + 3, dst, 1000), dst);
    EXPECT_TRUE(arena.Check(5, source.data() + 3, 1000));
}

}  // namespace
