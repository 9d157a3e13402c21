// Joining two strings and lists of strings, with and without a separator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "zorch.h"

namespace {

using zorch::test::GuardedBuffer;

// Tests joining two byte strings, and joining lists with or without a separator byte. Expected
// results are std::string values, and most successful joins write to a destination of exactly the
// result's size. The error tests fix which argument is tested first and what the destination holds
// after a failure. The two helpers only convert between C strings, byte pointers and std::string.
const uint8_t* U(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
// The explicit length means that the bytes at p need no terminating zero.
std::string S(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(Concat, TwoStrings) {
    struct Case {
        const char* a;
        const char* b;
    } cases[] = {{"", ""}, {"abc", ""}, {"", "xyz"}, {"hello, ", "world"}};
    for (const Case& c : cases) {
        const size_t n1 = std::strlen(c.a), n2 = std::strlen(c.b);
        GuardedBuffer dst(n1 + n2);  // exactly the result's room
        ASSERT_EQ(StatusOk, zorsConcat_8u(U(c.a), int32_t(n1), U(c.b), int32_t(n2), dst.data()));
        EXPECT_EQ(std::string(c.a) + c.b, S(dst.data(), n1 + n2));
    }
    // Long strings cross the copy kernels' size classes.
    std::string a(40000, 'a'), b(33000, 'b');
    // Marks the last byte of the first string, so a copy that loses its tail is noticed at the
    // seam: index 39999 must hold 'A' and index 40000 the first 'b'.
    a[39999] = 'A';
    std::vector<uint8_t> dst(a.size() + b.size());
    ASSERT_EQ(StatusOk, zorsConcat_8u(U(a.data()), int32_t(a.size()), U(b.data()), int32_t(b.size()), dst.data()));
    EXPECT_EQ(a + b, S(dst.data(), dst.size()));
}

// Short strings are copied in pieces chosen by each length, the last piece
// ending at the string's end. Every pair of lengths around the piece sizes,
// with sources and result in buffers that touch an inaccessible page on one
// side, then the other; and the same pairs appended in place.
TEST(Concat, TwoShortStringsAtEveryPieceBoundary) {
    using Guard = GuardedBuffer::Guard;
    const size_t lengths[] = {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257};
    std::string text(600, 0);
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 37 + 11);
    for (Guard guard : {Guard::AtEnd, Guard::AtStart})
        for (size_t n1 : lengths)
            for (size_t n2 : lengths) {
                const std::string a = text.substr(0, n1), b = text.substr(300, n2);
                GuardedBuffer src1 = zorch::test::Guarded(a.data(), n1, guard);
                GuardedBuffer src2 = zorch::test::Guarded(b.data(), n2, guard);
                GuardedBuffer dst(n1 + n2, guard);
                ASSERT_EQ(StatusOk, zorsConcat_8u(src1.data(), int32_t(n1), src2.data(), int32_t(n2), dst.data()));
                ASSERT_EQ(a + b, S(dst.data(), n1 + n2)) << n1 << " + " << n2;

                GuardedBuffer inPlace(n1 + n2, guard);
                inPlace.Fill(a.data(), n1);
                ASSERT_EQ(StatusOk, zorsConcat_8u(inPlace.data(), int32_t(n1), src2.data(), int32_t(n2), inPlace.data()));
                ASSERT_EQ(a + b, S(inPlace.data(), n1 + n2)) << n1 << " + " << n2 << " in place";
            }
}

TEST(Concat, DestinationEqualToFirstSourceAppends) {
    // The array must have room for the appended bytes, as the call is given no capacity: 3 bytes
    // stay and 4 follow, 7 of 16.
    uint8_t buf[16] = "abc";
    ASSERT_EQ(StatusOk, zorsConcat_8u(buf, 3, U("defg"), 4, buf));
    EXPECT_EQ("abcdefg", S(buf, 7));
}

TEST(Concat, ArgumentTests) {
    // No source here contains '#', so the memcmp at the end shows that none of the rejected calls
    // wrote to dst.
    uint8_t dst[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(StatusNullPointer, zorsConcat_8u(nullptr, 1, U("b"), 1, dst));
    EXPECT_EQ(StatusNullPointer, zorsConcat_8u(U("a"), -1, nullptr, 1, dst));  // null before length
    EXPECT_EQ(StatusNullPointer, zorsConcat_8u(U("a"), 1, U("b"), 1, nullptr));
    EXPECT_EQ(StatusBadLength, zorsConcat_8u(U("a"), -1, U("b"), 1, dst));
    EXPECT_EQ(StatusBadLength, zorsConcat_8u(U("a"), 1, U("b"), -1, dst));

    const uint8_t* strs[2] = {U("a"), U("b")};
    const int32_t lens[2] = {1, 1};
    for (bool withDelim : {false, true}) {
        // Gives both list functions one signature, so the same error checks run with and without a
        // separator.
        auto join = [&](const uint8_t* const* s, const int32_t* l, int32_t count, uint8_t* d) {
            return withDelim ? zorsConcatC_8u_D2L(s, l, count, ',', d) : zorsConcat_8u_D2L(s, l, count, d);
        };
        EXPECT_EQ(StatusNullPointer, join(nullptr, lens, 2, dst));
        EXPECT_EQ(StatusNullPointer, join(strs, nullptr, 2, dst));
        EXPECT_EQ(StatusNullPointer, join(strs, lens, -1, nullptr));  // null before count
        // An empty list is an error, not an empty result.
        EXPECT_EQ(StatusBadSize, join(strs, lens, 0, dst));
        EXPECT_EQ(StatusBadSize, join(strs, lens, -3, dst));
    }
    EXPECT_EQ(0, std::memcmp(dst, "####", 4));
}

TEST(Concat, Lists) {
    // A list of n entries gets n - 1 separators, and empty entries count: three empty strings join
    // to ",,", a single entry gets none.
    struct Case {
        std::vector<std::string> strs;
        std::string joined, joinedWithComma;
    } cases[] = {
        {{"ab", "", "c"}, "abc", "ab,,c"},
        {{"", "", ""}, "", ",,"},
        {{"single"}, "single", "single"},
        {{"x", "yz", "", "w", "long piece of text"}, "xyzwlong piece of text", "x,yz,,w,long piece of text"},
    };
    for (const Case& c : cases) {
        std::vector<const uint8_t*> strs;
        std::vector<int32_t> lens;
        for (const std::string& s : c.strs) {
            // The pointers refer to strings owned by c, which outlives both calls.
            strs.push_back(U(s.c_str()));
            lens.push_back(int32_t(s.size()));
        }
        const int32_t count = int32_t(strs.size());
        // Exact sizes, 3 and 5 bytes for the first case, leave no room for a separator after the
        // last entry.
        GuardedBuffer plain(c.joined.size()), comma(c.joinedWithComma.size());
        ASSERT_EQ(StatusOk, zorsConcat_8u_D2L(strs.data(), lens.data(), count, plain.data()));
        ASSERT_EQ(StatusOk, zorsConcatC_8u_D2L(strs.data(), lens.data(), count, ',', comma.data()));
        EXPECT_EQ(c.joined, S(plain.data(), plain.size()));
        EXPECT_EQ(c.joinedWithComma, S(comma.data(), comma.size()));
    }
}

// A bad entry ends the join there: the entries before it (and the separators
// between them) are written, nothing for the bad entry or after it.
TEST(Concat, BadListEntryLeavesEarlierEntriesWritten) {
    const uint8_t* strs[4] = {U("ab"), U("cd"), U("ef"), U("gh")};
    struct Case {
        // Index of the entry to spoil; nullEntry picks a null pointer instead of a length of -1.
        int bad;
        bool nullEntry;
        StatusCode status;
    } cases[] = {{2, false, StatusBadLength}, {2, true, StatusNullPointer}, {0, true, StatusNullPointer}};
    for (const Case& c : cases)
        for (bool withDelim : {false, true}) {
            SCOPED_TRACE(testing::Message() << "bad " << c.bad << " null " << c.nullEntry << " delim " << withDelim);
            // Built anew in each round, because one entry is spoiled below.
            const uint8_t* list[4] = {strs[0], strs[1], strs[2], strs[3]};
            int32_t lens[4] = {2, 2, 2, 2};
            if (c.nullEntry) {
                list[c.bad] = nullptr;
                lens[c.bad] = 0;  // a null entry is an error even when empty
            } else {
                lens[c.bad] = -1;
            }
            uint8_t dst[16];
            std::memset(dst, '#', sizeof dst);
            const StatusCode status = withDelim ? zorsConcatC_8u_D2L(list, lens, 4, ';', dst)
                                                : zorsConcat_8u_D2L(list, lens, 4, dst);
            EXPECT_EQ(c.status, status);
            // With entry 2 bad, the result is "ab;cd" and not "ab;cd;": a separator is written
            // only once the entry after it has passed its tests. The padding to 16 checks that the
            // rest of dst is still '#'.
            std::string expected = c.bad == 0 ? "" : (withDelim ? "ab;cd" : "abcd");
            expected.resize(16, '#');
            EXPECT_EQ(expected, S(dst, 16));
        }
}

}  // namespace
