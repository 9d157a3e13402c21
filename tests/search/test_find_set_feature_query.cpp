// The set searches ask the core library's feature test on every call, after the
// argument tests, and only for sets the string-compare kernels can hold. This
// binary defines the core library's feature test itself (the executable's
// definition comes before the library's), counting the calls and giving
// scripted answers.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "zorch.h"

namespace {
int featureCalls = 0;
uint64_t lastMask = 0;
int32_t answer = 0;
}  // namespace

extern "C" int32_t ownGetFeature(uint64_t mask) {
    ++featureCalls;
    lastMask = mask;
    return answer;
}

namespace {

using Search = StatusCode (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);

TEST(FindSetFeatureQuery, AskedOnEveryCallOnlyForSetsUpTo80Bytes) {
    // The only member in the text is the 'z' at 60; a set of one byte is "y".
    std::vector<uint8_t> text(100, 'a'), set(120, 'z');
    text[60] = 'z';
    set[0] = 'y';
    int32_t index = 0;
    struct Case {
        const uint8_t* src;
        int32_t setLen;
        int32_t expectedCalls;
        StatusCode status;
        int32_t result;
    } cases[] = {
        {text.data(), 1, 1, StatusOk, -1},
        {text.data(), 2, 1, StatusOk, 60},
        {text.data(), 80, 1, StatusOk, 60},
        {text.data(), 0, 1, StatusOk, -1},
        {text.data(), 81, 0, StatusOk, 60},
        {text.data(), 120, 0, StatusOk, 60},
        {nullptr, 10, 0, StatusNullPointer, 0},
        {text.data(), -1, 0, StatusBadLength, 0},
    };
    for (Search search : {Search(zorsFindCAny_8u), Search(zorsFindRevCAny_8u)}) {
        for (const Case& c : cases) {
            for (int32_t scripted : {1, 0, 1}) {  // the answer changes between calls: nothing is kept
                answer = scripted;
                featureCalls = 0;
                lastMask = 0;
                index = 0;
                EXPECT_EQ(search(c.src, 100, set.data(), c.setLen, &index), c.status) << c.setLen;
                EXPECT_EQ(featureCalls, c.expectedCalls) << "set " << c.setLen;
                if (c.expectedCalls != 0) {
                    EXPECT_EQ(lastMask, 0x80u);
                }
                EXPECT_EQ(index, c.result) << "set " << c.setLen << " answer " << scripted;
            }
        }
    }
}

}  // namespace
