// Arguments reach the implementations intact through the exported stubs, also
// for the functions with five, six and eight arguments (the last two of
// zorsRegExpReplace_8u travel on the stack). Every call goes through dlsym, so
// it takes the same road as a caller of the installed library.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "loaded_library.h"
#include "zorch.h"

namespace {

using Forwarding = zorch::test::LoadedLibrary;

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

TEST_F(Forwarding, FiveArguments) {
    auto concat = Resolve<decltype(zorsConcat_8u)>("zorsConcat_8u");
    uint8_t joined[8] = {};
    ASSERT_EQ(concat(Bytes("abc"), 3, Bytes("defg"), 4, joined), StatusOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(joined), 7), "abcdefg");

    auto toUtf16 = Resolve<decltype(zorsConvertUTF_8u16u)>("zorsConvertUTF_8u16u");
    uint16_t units[2] = {};
    uint32_t srcLen = 2, dstLen = 2;
    ASSERT_EQ(toUtf16(Bytes("\xC3\xA9"), &srcLen, units, &dstLen, 1), StatusOk);
    EXPECT_EQ(srcLen, 2u);
    EXPECT_EQ(dstLen, 1u);
    EXPECT_EQ(units[0], 0xE900) << "the fifth argument asked for big-endian units";
}

TEST_F(Forwarding, SixArguments) {
    auto insert = Resolve<decltype(zorsInsert_8u)>("zorsInsert_8u");
    uint8_t out[9] = {};
    ASSERT_EQ(insert(Bytes("abcdef"), 6, Bytes("XY"), 2, out, 3), StatusOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "abcXYdef");
    EXPECT_EQ(insert(Bytes("abcdef"), 6, Bytes("XY"), 2, out, 7), StatusBadLength) << "pos is the sixth argument";

    auto trim = Resolve<decltype(zorsTrimCAny_8u)>("zorsTrimCAny_8u");
    uint8_t kept[8] = {};
    int32_t keptLen = -1;
    ASSERT_EQ(trim(Bytes("  x\ty "), 6, Bytes(" \t"), 2, kept, &keptLen), StatusOk);
    EXPECT_EQ(keptLen, 3);
    EXPECT_EQ(std::memcmp(kept, "x\ty", 3), 0);
}

TEST_F(Forwarding, StackArguments) {
    auto replace = Resolve<decltype(zorsRegExpReplace_8u)>("zorsRegExpReplace_8u");
    alignas(8) static uint8_t stateMemory[ZORCH_REGEXP_STATE_SIZE(0)];
    auto* state = reinterpret_cast<RegExpState*>(stateMemory);
    alignas(8) uint8_t formatMemory[ZORCH_REGEXP_REPLACE_STATE_SIZE(0)] = {};
    auto* format = reinterpret_cast<const RegExpReplaceState*>(formatMemory);
    uint8_t dst[4];
    RegExpMatch matches[1];
    int32_t srcLen = 3, dstLen = 4, numMatches = 1;

    // The seventh and eighth arguments are tested for null: only they differ.
    EXPECT_EQ(replace(Bytes("abc"), &srcLen, dst, &dstLen, matches, &numMatches, state, nullptr),
              StatusNullPointer);
    EXPECT_EQ(replace(Bytes("abc"), &srcLen, dst, &dstLen, matches, &numMatches, nullptr, format),
              StatusNullPointer);
    // With both present the call gets past the null tests to the size tests.
    int32_t emptyLen = 0;
    EXPECT_EQ(replace(Bytes("abc"), &emptyLen, dst, &dstLen, matches, &numMatches, state, format), StatusBadSize);
}

}  // namespace
