// The six hashes against their one-unit-per-step definitions, on buffers that
// end at an inaccessible page so that no kernel reads past the string.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_buffer.h"
#include "random_bytes.h"
#include "zorch.h"

namespace {

using zorch::test::GuardedBuffer;
using zorch::test::RandomBytes;

// The step rules, one unit at a time.
template <typename Unit>
uint32_t ShiftXorModel(const Unit* u, size_t len) {
    uint32_t h = 0;
    for (size_t i = 0; i < len; ++i) h = (h << 1) ^ uint32_t(u[i]);
    return h;
}
template <typename Unit>
uint32_t Multiply31Model(const Unit* u, size_t len) {
    uint32_t h = 0;
    for (size_t i = 0; i < len; ++i) h = h * 31u + uint32_t(u[i]);
    return h;
}
template <typename Unit>
uint32_t Multiply33Model(const Unit* u, size_t len) {
    uint32_t h = 5381;
    for (size_t i = 0; i < len && u[i] != 0; ++i) h = (h * 33u) ^ uint32_t(u[i]);
    return h;
}

using Hash8 = StatusCode (*)(const uint8_t*, int32_t, uint32_t*);
using Hash16 = StatusCode (*)(const uint16_t*, int32_t, uint32_t*);

struct HashPair {
    const char* name;
    Hash8 bytes;
    Hash16 units;
};
const HashPair kHashes[] = {
    {"shift-xor", zorsHash_8u32u, zorsHash_16u32u},
    {"multiply-31", zorsHashSJ2_8u32u, zorsHashSJ2_16u32u},
    {"multiply-33", zorsHashMSCS_8u32u, zorsHashMSCS_16u32u},
};

// A copy of the units in a buffer that ends at a guard page (an empty vector
// has no data pointer to copy from).
template <typename Unit>
GuardedBuffer GuardedCopy(const std::vector<Unit>& units) {
    GuardedBuffer buffer(units.size() * sizeof(Unit));
    if (!units.empty()) buffer.Fill(units.data(), units.size() * sizeof(Unit));
    return buffer;
}
const uint16_t* AsUnits(const GuardedBuffer& b) { return reinterpret_cast<const uint16_t*>(b.data()); }

uint32_t Hash8Of(Hash8 f, const std::vector<uint8_t>& bytes) {
    GuardedBuffer buffer = GuardedCopy(bytes);
    uint32_t h = 0xDEADBEEF;
    EXPECT_EQ(f(buffer.data(), int32_t(bytes.size()), &h), StatusOk);
    return h;
}
uint32_t Hash16Of(Hash16 f, const std::vector<uint16_t>& units) {
    GuardedBuffer buffer = GuardedCopy(units);
    uint32_t h = 0xDEADBEEF;
    EXPECT_EQ(f(AsUnits(buffer), int32_t(units.size()), &h), StatusOk);
    return h;
}

TEST(Hash, WorkedValues) {
    struct Case {
        Hash8 bytes;
        Hash16 units;
        uint32_t abc, abZeroC, empty;
    };
    const Case cases[] = {
        {zorsHash_8u32u, zorsHash_16u32u, 291, 739, 0},
        {zorsHashSJ2_8u32u, zorsHashSJ2_16u32u, 96354, 2984004, 0},
        {zorsHashMSCS_8u32u, zorsHashMSCS_16u32u, 193409669, 5860902, 5381},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hash8Of(c.bytes, {'a', 'b', 'c'}), c.abc);
        EXPECT_EQ(Hash16Of(c.units, {'a', 'b', 'c'}), c.abc);
        EXPECT_EQ(Hash8Of(c.bytes, {'a', 'b', 0, 'c'}), c.abZeroC);
        EXPECT_EQ(Hash16Of(c.units, {'a', 'b', 0, 'c'}), c.abZeroC);
        EXPECT_EQ(Hash8Of(c.bytes, {}), c.empty);
        EXPECT_EQ(Hash16Of(c.units, {}), c.empty);
    }
}

TEST(Hash, SixteenBitUnitsEnterWhole) {
    EXPECT_EQ(Hash16Of(zorsHash_16u32u, {0xFFFF, 0x0001}), 131071u);
    // A zero byte inside a unit does not stop the multiply-by-33 hash.
    EXPECT_EQ(Hash16Of(zorsHashMSCS_16u32u, {0x0100, 0x0061}), (5381u * 33u ^ 0x100u) * 33u ^ 0x61u);
    EXPECT_EQ(Hash16Of(zorsHashMSCS_16u32u, {0x0061, 0x0000, 0x0062}), 5381u * 33u ^ 0x61u);
    // Bytes of 0x80 and above are unsigned.
    EXPECT_EQ(Hash8Of(zorsHashSJ2_8u32u, {0xFF, 0x80}), 0xFFu * 31u + 0x80u);
}

TEST(Hash, FailedCallsWriteNothing) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    const uint16_t units[4] = {1, 2, 3, 4};
    for (const HashPair& f : kHashes) {
        uint32_t h = 77;
        EXPECT_EQ(f.bytes(nullptr, 4, &h), StatusNullPointer) << f.name;
        EXPECT_EQ(f.bytes(bytes, 4, nullptr), StatusNullPointer) << f.name;
        EXPECT_EQ(f.bytes(nullptr, -1, &h), StatusNullPointer) << f.name;
        EXPECT_EQ(f.bytes(bytes, -1, &h), StatusBadLength) << f.name;
        EXPECT_EQ(f.units(nullptr, 4, &h), StatusNullPointer) << f.name;
        EXPECT_EQ(f.units(units, 4, nullptr), StatusNullPointer) << f.name;
        EXPECT_EQ(f.units(units, INT32_MIN, &h), StatusBadLength) << f.name;
        EXPECT_EQ(h, 77u) << f.name;
    }
}

// Every length from 0 to 100 (the runs below 32 bytes, the last-32-bytes path,
// the nine-unit steps with every remainder) on random data that includes zeros
// at random places, against the step rules; each string ends at a guard page.
TEST(Hash, MatchesStepRulesOnRandomData) {
    RandomBytes random(5150);
    for (int round = 0; round < 8; ++round) {
        for (size_t len = 0; len <= 100; ++len) {
            std::vector<uint8_t> bytes = random.Draw(len);
            // Zeros are rare in random bytes; plant one late in some rounds so
            // the multiply-by-33 hash stops both early and not at all.
            if (round % 2 == 1 && len > 0) bytes[random.Below(len)] = 0;
            std::vector<uint16_t> units(len);
            for (uint16_t& u : units) u = uint16_t(random.engine()());
            if (round % 2 == 1 && len > 0) units[random.Below(len)] = 0;

            SCOPED_TRACE(testing::Message() << "len " << len << " round " << round);
            EXPECT_EQ(Hash8Of(zorsHash_8u32u, bytes), ShiftXorModel(bytes.data(), len));
            EXPECT_EQ(Hash8Of(zorsHashSJ2_8u32u, bytes), Multiply31Model(bytes.data(), len));
            EXPECT_EQ(Hash8Of(zorsHashMSCS_8u32u, bytes), Multiply33Model(bytes.data(), len));
            EXPECT_EQ(Hash16Of(zorsHash_16u32u, units), ShiftXorModel(units.data(), len));
            EXPECT_EQ(Hash16Of(zorsHashSJ2_16u32u, units), Multiply31Model(units.data(), len));
            EXPECT_EQ(Hash16Of(zorsHashMSCS_16u32u, units), Multiply33Model(units.data(), len));
        }
    }
}

// Each byte of the last 32 moves the value by exactly its own shifted bit
// pattern, so a mix-up of lanes or fold stages cannot cancel out.
TEST(Hash, ShiftXorLast32BytesPlaceEveryByte) {
    for (size_t len : {31, 32, 33, 64, 1000}) {
        std::vector<uint8_t> bytes(len, 0);
        for (size_t j = 0; j < len; ++j) {
            bytes.assign(len, 0);
            bytes[j] = 0xA5;
            uint32_t expected = (len - 1 - j) < 32 ? uint32_t(0xA5u << (len - 1 - j)) : 0u;
            ASSERT_EQ(Hash8Of(zorsHash_8u32u, bytes), expected) << "len " << len << " byte " << j;
        }
    }
}

TEST(Hash, ShiftXorBytesDependOnlyOnTheLast32) {
    RandomBytes random(99);
    std::vector<uint8_t> tail = random.Draw(32);
    std::vector<uint8_t> a = random.Draw(17), b = random.Draw(4000);
    a.insert(a.end(), tail.begin(), tail.end());
    b.insert(b.end(), tail.begin(), tail.end());
    EXPECT_EQ(Hash8Of(zorsHash_8u32u, a), Hash8Of(zorsHash_8u32u, b));
    EXPECT_EQ(Hash8Of(zorsHash_8u32u, a), Hash8Of(zorsHash_8u32u, tail));
    EXPECT_EQ(Hash8Of(zorsHash_8u32u, tail), ShiftXorModel(tail.data(), 32));
}

}  // namespace
