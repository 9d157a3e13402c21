// The conversion rules on small fixtures: valid and malformed sequences in
// both directions, byte order, a destination that runs out, and the argument
// tests.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_buffer.h"
#include "utf_test_io.h"
#include "zorch.h"

namespace {

using zorch::test::GuardedBuffer;
using zorch::test::ToUtf16;
using zorch::test::ToUtf8;
using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;

// The operands are promoted to int before the shift, so 0xD83D << 8 is 0xD83D00; the cast drops
// the top byte and leaves 0x3D00 | 0xD8 = 0x3DD8. Swapping twice gives back the original.
uint16_t Swapped(uint16_t u) { return uint16_t((u << 8) | (u >> 8)); }
// Takes the units by value, so a case table passed in keeps its native order for the next pass.
Units SwappedAll(Units units) {
    for (uint16_t& u : units) u = Swapped(u);
    return units;
}

TEST(ConvertUtf8ToUtf16, Sequences) {
    struct Case {
        const char* what;
        Bytes in;
        Units out;
    };
    // A byte that starts no accepted sequence comes out as one unit of the same value, and
    // decoding resumes at the next byte. E0 9F BF would decode to 0x7FF, which fits two bytes, so
    // it is over-long and yields three units. ED A0 80 is in its shortest form and passes,
    // although 0xD800 is a surrogate. For 0x200000, subtracting 0x10000 gives 0x1F0000, whose low
    // 20 bits are 0xF0000: the high unit is 0xD800 + 0x3C0 = 0xDBC0 and the low one 0xDC00.
    const Case cases[] = {
        {"two bytes", {0xC3, 0xA9}, {0x00E9}},
        {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC}},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
        {"largest pair", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
        {"over-long two bytes", {0xC0, 0x80}, {0x00C0, 0x0080}},
        {"over-long three bytes", {0xE0, 0x9F, 0xBF}, {0x00E0, 0x009F, 0x00BF}},
        {"over-long four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, {0x00F0, 0x008F, 0x00BF, 0x00BF}},
        {"stray continuation", {0x80}, {0x0080}},
        {"0xFE and 0xFF", {0xFE, 0xFF, 0x41}, {0x00FE, 0x00FF, 0x0041}},
        {"surrogate from three bytes", {0xED, 0xA0, 0x80}, {0xD800}},
        {"broken by ASCII", {0xE2, 0x82, 0x41}, {0x00E2, 0x0082, 0x0041}},
        {"truncated at the end", {0x41, 0xF0, 0x9F, 0x98}, {0x0041, 0x00F0, 0x009F, 0x0098}},
        // Beyond 0x10FFFF the pair keeps bits 0..19 of code - 0x10000.
        {"four bytes above 0x10FFFF", {0xF4, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}},
        {"five bytes", {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xDBC0, 0xDC00}},  // 0x200000
        {"six bytes", {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, {0xDBBF, 0xDFFF}},  // 0x7FFFFFFF
        {"over-long five bytes", {0xF8, 0x87, 0xBF, 0xBF, 0xBF}, {0x00F8, 0x0087, 0x00BF, 0x00BF, 0x00BF}},
        {"zero byte", {0x00, 0x41}, {0x0000, 0x0041}},
    };
    for (const Case& c : cases) {
        for (bool bigEndian : {false, true}) {
            // Room for 64 units exceeds every expected output, so the whole source must be
            // consumed, malformed bytes included.
            auto r = ToUtf16(c.in, 64, bigEndian);
            EXPECT_EQ(r.status, StatusOk) << c.what;
            EXPECT_EQ(r.consumed, c.in.size()) << c.what;
            // The result holds units as they lie in memory, so the big-endian expectation is the
            // same list with each unit's bytes swapped.
            EXPECT_EQ(r.out, bigEndian ? SwappedAll(c.out) : c.out) << c.what << (bigEndian ? " big-endian" : "");
            EXPECT_TRUE(r.tailUntouched) << c.what;
        }
    }
}

TEST(ConvertUtf8ToUtf16, BigEndianPairInMemory) {
    auto r = ToUtf16({0xF0, 0x9F, 0x98, 0x80}, 2, true);
    // Stops the test here on a wrong count, because the code below reads four bytes from the
    // output.
    ASSERT_EQ(r.written, 2u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r.out.data());
    // Byte order applies within a unit only: the high surrogate 0xD83D still comes first, as D8
    // 3D, followed by DE 00.
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{0xD8, 0x3D, 0xDE, 0x00}));
}

TEST(ConvertUtf16ToUtf8, Sequences) {
    struct Case {
        const char* what;
        Units in;
        Bytes out;
    };
    // A surrogate without its partner is encoded like any other three-byte code: 0xDE00 gives E0 |
    // 0xD, 80 | 0x38, 80 | 0, which is ED B8 80. In 0xD800, 0xDBFF, 0xDFFF the first unit
    // therefore stands alone, while the second still pairs with the third.
    const Case cases[] = {
        {"ASCII", {0x0041, 0x007F}, {0x41, 0x7F}},
        {"two bytes", {0x00E9, 0x07FF}, {0xC3, 0xA9, 0xDF, 0xBF}},
        {"three bytes", {0x20AC, 0xFFFF}, {0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBF}},
        {"pair", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        {"lone low surrogate", {0xDE00}, {0xED, 0xB8, 0x80}},
        {"high surrogate last", {0xD83D}, {0xED, 0xA0, 0xBD}},
        {"high surrogate then ASCII", {0xD83D, 0x0041}, {0xED, 0xA0, 0xBD, 0x41}},
        {"two high surrogates then a low", {0xD800, 0xDBFF, 0xDFFF}, {0xED, 0xA0, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}},
        {"low then high", {0xDC00, 0xD800}, {0xED, 0xB0, 0x80, 0xED, 0xA0, 0x80}},
    };
    for (const Case& c : cases) {
        for (bool bigEndian : {false, true}) {
            // Here the flag describes the source, so the input is swapped; UTF-8 has no byte
            // order, and one expected output serves both passes.
            auto r = ToUtf8(bigEndian ? SwappedAll(c.in) : c.in, 64, bigEndian);
            EXPECT_EQ(r.status, StatusOk) << c.what;
            EXPECT_EQ(r.consumed, c.in.size()) << c.what;
            EXPECT_EQ(r.out, c.out) << c.what << (bigEndian ? " big-endian" : "");
            EXPECT_TRUE(r.tailUntouched) << c.what;
        }
    }
}

// The destination runs out: the conversion stops before the character that
// does not fit, which stays unconsumed.
TEST(Convert, StopsAtACharacterBoundary) {
    // The first character takes two of the three bytes, and 0x20AC needs three, so one byte of
    // room stays unused.
    auto threeBytes = ToUtf8({0x00E9, 0x20AC}, 3);
    EXPECT_EQ(threeBytes.consumed, 1u);
    EXPECT_EQ(threeBytes.written, 2u);
    EXPECT_EQ(threeBytes.out, (Bytes{0xC3, 0xA9}));
    EXPECT_TRUE(threeBytes.tailUntouched);

    // After the ASCII byte three bytes remain. A lone surrogate would fit in them, but the pair
    // needs four, so it must not be split and both of its units stay unconsumed.
    auto pairInThree = ToUtf8({0x0041, 0xD83D, 0xDE00}, 4);
    EXPECT_EQ(pairInThree.consumed, 1u);
    EXPECT_EQ(pairInThree.written, 1u);
    EXPECT_TRUE(pairInThree.tailUntouched);

    // One unit of room cannot take a pair.
    auto pairInOne = ToUtf16({0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}, 2);
    // Consumed counts source bytes here. The final 0x42 would fit the remaining unit, yet
    // conversion may not skip over the pair to reach it.
    EXPECT_EQ(pairInOne.consumed, 1u);
    EXPECT_EQ(pairInOne.written, 1u);
    EXPECT_EQ(pairInOne.out, (Units{0x0041}));
    EXPECT_TRUE(pairInOne.tailUntouched);

    auto noRoom8 = ToUtf16({0x41, 0x42}, 0);
    EXPECT_EQ(noRoom8.consumed, 0u);
    EXPECT_EQ(noRoom8.written, 0u);
    auto noRoom16 = ToUtf8({0x41, 0x42}, 0);
    EXPECT_EQ(noRoom16.consumed, 0u);
    EXPECT_EQ(noRoom16.written, 0u);
}

TEST(Convert, EmptySourceTouchesNothing) {
    // Both buffers are zero bytes long: any access lands on the guard page.
    GuardedBuffer src(0), dst(0);
    // The destination count starts at a nonzero value, so reading 0 afterwards proves that the
    // call stored it.
    uint32_t srcLen = 0, dstLen = 100;
    EXPECT_EQ(zorsConvertUTF_8u16u(src.data(), &srcLen, reinterpret_cast<uint16_t*>(dst.data()), &dstLen, 0),
              StatusOk);
    EXPECT_EQ(srcLen, 0u);
    EXPECT_EQ(dstLen, 0u);
    // The first call left the count at 0, so it is set again before the other direction is tried.
    srcLen = 0, dstLen = 100;
    EXPECT_EQ(zorsConvertUTF_16u8u(reinterpret_cast<const uint16_t*>(src.data()), &srcLen, dst.data(), &dstLen, 1),
              StatusOk);
    EXPECT_EQ(srcLen, 0u);
    EXPECT_EQ(dstLen, 0u);
}

TEST(Convert, NullPointersLeaveTheCountsAlone) {
    uint8_t bytes[4] = {0x41, 0x42, 0x43, 0x44};
    uint16_t units[4] = {0x41, 0x42, 0x43, 0x44};
    // The eight calls share these counts, and each call passes exactly one null pointer. The
    // checks after the last call therefore cover every call, and the two arrays serve as source in
    // one direction and destination in the other.
    uint32_t srcLen = 4, dstLen = 4;
    EXPECT_EQ(zorsConvertUTF_8u16u(nullptr, &srcLen, units, &dstLen, 0), StatusNullPointer);
    EXPECT_EQ(zorsConvertUTF_8u16u(bytes, nullptr, units, &dstLen, 0), StatusNullPointer);
    EXPECT_EQ(zorsConvertUTF_8u16u(bytes, &srcLen, nullptr, &dstLen, 0), StatusNullPointer);
    EXPECT_EQ(zorsConvertUTF_8u16u(bytes, &srcLen, units, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(zorsConvertUTF_16u8u(nullptr, &srcLen, bytes, &dstLen, 0), StatusNullPointer);
    EXPECT_EQ(zorsConvertUTF_16u8u(units, nullptr, bytes, &dstLen, 0), StatusNullPointer);
    EXPECT_EQ(zorsConvertUTF_16u8u(units, &srcLen, nullptr, &dstLen, 0), StatusNullPointer);
    EXPECT_EQ(zorsConvertUTF_16u8u(units, &srcLen, bytes, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(srcLen, 4u);
    EXPECT_EQ(dstLen, 4u);
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{0x41, 0x42, 0x43, 0x44}));
    EXPECT_EQ(Units(units, units + 4), (Units{0x41, 0x42, 0x43, 0x44}));
}

}  // namespace
