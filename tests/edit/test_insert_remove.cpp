// Insertion and removal, into a separate destination and in place: argument
// order, positions at the ends, and long strings around the copy kernels'
// 16384- and 32768-byte thresholds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "random_bytes.h"
#include "zorch.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zorch::test::GuardedBuffer;

// Tests inserting bytes into a string and removing a range from it, into a separate destination
// and in place, where the length goes in and out through a pointer. Rejected calls must leave
// buffers and length as they were. Short cases compare with results written by hand, long random
// ones with the same edit done on a std::vector. Most successful calls use guarded buffers of
// exactly the size needed.
const uint8_t* U(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
std::string S(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(InsertRemove, ArgumentTestsWriteNothing) {
    // Text followed by markers here, and markers alone in dst, so that a write by a rejected call
    // is found by the checks after the table.
    uint8_t buf[8] = {'a', 'b', 'c', 'd', '#', '#', '#', '#'};
    uint8_t dst[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    const uint8_t* ins = U("XY");
    int32_t len = 4;
    // The calls run while the array is initialised, in row order, and share buf, dst and len. The
    // rows with 0x7FFFFFFF are for the end test: in wrapped 32-bit arithmetic 0x7FFFFFFF +
    // 0x7FFFFFFF is -2, which would pass as being within 4 bytes, so the sum must not be formed
    // that way.
    struct Case {
        const char* what;
        StatusCode status;
        StatusCode expected;
    } cases[] = {
        {"insert null src", zorsInsert_8u(nullptr, -1, ins, 2, dst, 0), StatusNullPointer},
        {"insert null insert", zorsInsert_8u(buf, 4, nullptr, 2, dst, 0), StatusNullPointer},
        {"insert null dst", zorsInsert_8u(buf, 4, ins, 2, nullptr, 0), StatusNullPointer},
        {"insert srcLen", zorsInsert_8u(buf, -1, ins, 2, dst, 0), StatusBadLength},
        {"insert insertLen", zorsInsert_8u(buf, 4, ins, -1, dst, 0), StatusBadLength},
        {"insert pos < 0", zorsInsert_8u(buf, 4, ins, 2, dst, -1), StatusBadLength},
        {"insert pos > len", zorsInsert_8u(buf, 4, ins, 2, dst, 5), StatusBadLength},
        {"insert_I null insert", zorsInsert_8u_I(nullptr, -1, buf, &len, 0), StatusNullPointer},
        {"insert_I null buffer", zorsInsert_8u_I(ins, 2, nullptr, &len, 0), StatusNullPointer},
        {"insert_I null length", zorsInsert_8u_I(ins, 2, buf, nullptr, 0), StatusNullPointer},
        {"insert_I insertLen", zorsInsert_8u_I(ins, -1, buf, &len, 0), StatusBadLength},
        {"insert_I pos > n", zorsInsert_8u_I(ins, 2, buf, &len, 5), StatusBadLength},
        {"insert_I pos < 0", zorsInsert_8u_I(ins, 0, buf, &len, -1), StatusBadLength},
        {"remove null src", zorsRemove_8u(nullptr, -1, dst, 0, 1), StatusNullPointer},
        {"remove null dst", zorsRemove_8u(buf, 4, nullptr, 0, 1), StatusNullPointer},
        {"remove removeLen", zorsRemove_8u(buf, 4, dst, -1, -1), StatusBadLength},
        {"remove pos", zorsRemove_8u(buf, 4, dst, -1, 1), StatusBadLength},
        {"remove one past end", zorsRemove_8u(buf, 4, dst, 2, 3), StatusBadLength},
        {"remove negative srcLen", zorsRemove_8u(buf, -1, dst, 0, 0), StatusBadLength},
        {"remove sum beyond 32 bits", zorsRemove_8u(buf, 4, dst, 0x7FFFFFFF, 0x7FFFFFFF), StatusBadLength},
        {"remove_I null buffer", zorsRemove_8u_I(nullptr, &len, 0, 1), StatusNullPointer},
        {"remove_I null length", zorsRemove_8u_I(buf, nullptr, 0, 1), StatusNullPointer},
        {"remove_I removeLen", zorsRemove_8u_I(buf, &len, 0, -1), StatusBadLength},
        {"remove_I pos", zorsRemove_8u_I(buf, &len, -1, 1), StatusBadLength},
        {"remove_I one past end", zorsRemove_8u_I(buf, &len, 4, 1), StatusBadLength},
        {"remove_I sum beyond 32 bits", zorsRemove_8u_I(buf, &len, 2, 0x7FFFFFFF), StatusBadLength},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.status) << c.what;
    // One check of the shared state covers all the rows, since a single call that went through
    // would leave its mark here.
    EXPECT_EQ(4, len);
    EXPECT_EQ("abcd####", S(buf, 8));
    EXPECT_EQ("########", S(dst, 8));

    len = -1;  // a negative in/out length, tested after the other length
    EXPECT_EQ(StatusBadLength, zorsInsert_8u_I(ins, 2, buf, &len, 0));
    // Position and removal length are both 0, so the -1 behind the pointer is what makes the call
    // fail; it is left at -1.
    EXPECT_EQ(StatusBadLength, zorsRemove_8u_I(buf, &len, 0, 0));
    EXPECT_EQ(-1, len);
}

TEST(InsertRemove, SmallCases) {
    struct Case {
        const char* src;
        const char* insert;
        // May equal the source length, which appends: "XY" at 4 in "abcd" gives "abcdXY".
        int32_t pos;
        const char* inserted;
    } inserts[] = {
        {"abcd", "XY", 0, "XYabcd"}, {"abcd", "XY", 2, "abXYcd"}, {"abcd", "XY", 4, "abcdXY"},
        {"", "XY", 0, "XY"},         {"abcd", "", 1, "abcd"},
    };
    for (const Case& c : inserts) {
        const int32_t n = int32_t(std::strlen(c.src)), k = int32_t(std::strlen(c.insert));
        GuardedBuffer dst(size_t(n + k));
        ASSERT_EQ(StatusOk, zorsInsert_8u(U(c.src), n, U(c.insert), k, dst.data(), c.pos));
        EXPECT_EQ(c.inserted, S(dst.data(), size_t(n + k)));

        // The in-place form is told the length but not the capacity, so the caller must provide
        // room for n + k bytes, at most 6 here.
        uint8_t buf[16] = {};
        std::memcpy(buf, c.src, size_t(n));
        // Holds the old length on entry and the new one on return, for instance 4 and then 6.
        int32_t len = n;
        ASSERT_EQ(StatusOk, zorsInsert_8u_I(U(c.insert), k, buf, &len, c.pos));
        EXPECT_EQ(n + k, len);
        EXPECT_EQ(c.inserted, S(buf, size_t(len)));
    }

    struct Removal {
        const char* src;
        // The range may end exactly at the source length, so removing 6 bytes at 0 from "abcdef"
        // is valid and leaves nothing.
        int32_t pos, removeLen;
        const char* removed;
    } removals[] = {
        {"abcdef", 0, 2, "cdef"}, {"abcdef", 2, 2, "abef"}, {"abcdef", 4, 2, "abcd"},
        {"abcdef", 3, 0, "abcdef"}, {"abcdef", 0, 6, ""}, {"", 0, 0, ""},
    };
    for (const Removal& r : removals) {
        const int32_t n = int32_t(std::strlen(r.src));
        GuardedBuffer dst(size_t(n - r.removeLen));
        ASSERT_EQ(StatusOk, zorsRemove_8u(U(r.src), n, dst.data(), r.pos, r.removeLen));
        EXPECT_EQ(r.removed, S(dst.data(), dst.size()));

        uint8_t buf[16] = {};
        std::memcpy(buf, r.src, size_t(n));
        int32_t len = n;
        ASSERT_EQ(StatusOk, zorsRemove_8u_I(buf, &len, r.pos, r.removeLen));
        // Stops the test on a wrong length, because len is used below as a size and as an offset
        // into buf.
        ASSERT_EQ(n - r.removeLen, len);
        EXPECT_EQ(r.removed, S(buf, size_t(len)));
        // Bytes beyond the new length keep what they held.
        EXPECT_EQ(std::string(r.src).substr(size_t(len)), S(buf + len, size_t(n - len)));
    }
}

// Source lengths around 16384 and 32768, short and long insertions and
// removals at the start, inside and at the end, against std::vector edits.
TEST(InsertRemove, LongStringsAroundCopyThresholds) {
    zorch::test::RandomBytes random(8);
    for (int32_t n : {16383, 16384, 16385, 32767, 32768, 32769})
        for (int32_t k : {1, 31, 64, 300, 16384})
            for (int32_t pos : {0, 1, 200, n / 2, n - k, n}) {
                // n - k is negative when the piece is longer than the source, for instance 16383 -
                // 16384 = -1.
                if (pos < 0) continue;
                SCOPED_TRACE(testing::Message() << "n " << n << " k " << k << " pos " << pos);
                const Bytes src = random.Draw(size_t(n));
                const Bytes ins = random.Draw(size_t(k));
                // The vector edit is the reference for the three insertions that follow.
                Bytes inserted = src;
                inserted.insert(inserted.begin() + pos, ins.begin(), ins.end());

                GuardedBuffer dst(size_t(n + k));
                ASSERT_EQ(StatusOk, zorsInsert_8u(src.data(), n, ins.data(), k, dst.data(), pos));
                ASSERT_TRUE(inserted == Bytes(dst.data(), dst.data() + n + k));

                // The source buffer has to be n + k bytes long here, since it also receives the
                // longer result.
                GuardedBuffer same(size_t(n + k));  // dst == src builds the result in place
                std::memcpy(same.data(), src.data(), size_t(n));
                ASSERT_EQ(StatusOk, zorsInsert_8u(same.data(), n, ins.data(), k, same.data(), pos));
                ASSERT_TRUE(inserted == Bytes(same.data(), same.data() + n + k));

                GuardedBuffer grow(size_t(n + k));
                std::memcpy(grow.data(), src.data(), size_t(n));
                int32_t len = n;
                ASSERT_EQ(StatusOk, zorsInsert_8u_I(ins.data(), k, grow.data(), &len, pos));
                ASSERT_EQ(n + k, len);
                ASSERT_TRUE(inserted == Bytes(grow.data(), grow.data() + len));

                // Insertion accepts positions up to n, but a removal of k bytes has to start at n
                // - k or earlier, so the rest is skipped, for example at pos == n.
                if (pos + k > n) continue;
                Bytes removed = src;
                removed.erase(removed.begin() + pos, removed.begin() + pos + k);
                // Not negative, because pos >= 0 and pos + k <= n hold here. With n and k both
                // 16384 the result is empty.
                GuardedBuffer cut(size_t(n - k));
                ASSERT_EQ(StatusOk, zorsRemove_8u(src.data(), n, cut.data(), pos, k));
                ASSERT_TRUE(removed == Bytes(cut.data(), cut.data() + n - k));

                // Removal does not grow the string, so a guarded copy of exactly n bytes is
                // enough.
                GuardedBuffer shrink = zorch::test::Guarded(src.data(), size_t(n));
                // Still holds n + k from the insertion and has to be set back before it serves as
                // input again.
                len = n;
                ASSERT_EQ(StatusOk, zorsRemove_8u_I(shrink.data(), &len, pos, k));
                ASSERT_EQ(n - k, len);
                ASSERT_TRUE(removed == Bytes(shrink.data(), shrink.data() + len));
            }
}

}  // namespace
