// The companion core library answers from the processor itself.
#include <gtest/gtest.h>

#include "zorcore.h"

namespace {

TEST(CoreLibrary, FeatureTestAgreesWithTheProcessor) {
    EXPECT_EQ(ownGetFeature(ZORCORE_FEATURE_SSE42) != 0, __builtin_cpu_supports("sse4.2") != 0);
    EXPECT_EQ(ownGetFeature(0), 0);
    EXPECT_EQ(ownGetFeature(uint64_t(1) << 63), 0) << "an unknown feature is never reported present";
    // The mask counts as present only when all its bits are, so one unknown bit makes the answer 0
    // even where SSE4.2 exists.
    EXPECT_EQ(ownGetFeature(ZORCORE_FEATURE_SSE42 | (uint64_t(1) << 63)), 0);
}

TEST(CoreLibrary, CacheQueryReportsAPlausibleSize) {
    int32_t size = -1;
    ASSERT_EQ(zorGetMaxCacheSizeB(&size), 0);
    EXPECT_GE(size, 16 * 1024);
    EXPECT_LE(size, 1 << 30);
    EXPECT_EQ(size % 1024, 0);
    // Reset to -1 so that the second call has to write the size itself for the comparison to hold.
    int32_t again = -1;
    ASSERT_EQ(zorGetMaxCacheSizeB(&again), 0);
    EXPECT_EQ(size, again);
    EXPECT_NE(zorGetMaxCacheSizeB(nullptr), 0);
}

}  // namespace
