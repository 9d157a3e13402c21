// Large copies ask the core library for the cache size only above 4194304
// bytes, once per copy, and complete whatever it answers. This binary defines
// the core library's cache query itself (the executable's definition comes
// before the library's), counting the calls and giving scripted answers.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/copy.h"
#include "random_bytes.h"

namespace {
int cacheCalls = 0;
int32_t cacheStatus = 0;
int32_t cacheSize = 0;
}  // namespace

extern "C" int32_t zorGetMaxCacheSizeB(int32_t* size) {
    ++cacheCalls;
    if (cacheStatus == 0) *size = cacheSize;
    return cacheStatus;
}

namespace {

TEST(CopyCacheQuery, AskedOnlyAboveFourMebibytesAndAnyAnswerCompletesTheCopy) {
    constexpr int32_t kLimit = 4194304;
    const std::vector<uint8_t> src = zorch::test::RandomBytes(11).Draw(size_t(kLimit) + 200);
    std::vector<uint8_t> dst(src.size() + 64);
    struct Answer {
        int32_t status;
        int32_t size;
    } answers[] = {
        {0, 1 << 20},      // stream: at least half the cache
        {0, 1 << 30},      // ordinary path: less than half the cache
        {-1, 0},           // failed query: ordinary path
        {0, -(1 << 20)},   // a nonsensical size is still only a choice of path
    };
    for (const Answer& a : answers) {
        for (int32_t len : {kLimit - 1, kLimit, kLimit + 1, kLimit + 131}) {
            for (size_t dOff : {0, 5}) {
                cacheStatus = a.status;
                cacheSize = a.size;
                cacheCalls = 0;
                std::memset(dst.data(), 0, dst.size());
                ASSERT_EQ(zorch::CopyBytes(src.data() + 3, dst.data() + dOff, len), StatusOk);
                EXPECT_EQ(cacheCalls, len > kLimit ? 1 : 0) << len;
                ASSERT_EQ(0, std::memcmp(dst.data() + dOff, src.data() + 3, size_t(len))) << len;
                for (size_t i = 0; i < dOff; ++i) ASSERT_EQ(dst[i], 0);
                ASSERT_EQ(dst[dOff + size_t(len)], 0);

                cacheCalls = 0;
                ASSERT_EQ(zorch::MoveBytes(src.data(), dst.data(), len), StatusOk);
                EXPECT_EQ(cacheCalls, 0) << "moves never ask";
            }
        }
    }
}

}  // namespace
