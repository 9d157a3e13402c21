// Latin case mapping: every byte value, every short length at every
// destination alignment, in place, out of place and with dst == src.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "edit_models.h"
#include "guarded_buffer.h"
#include "random_bytes.h"
#include "zorch.h"

namespace {

using zorch::test::Bytes;
using zorch::test::GuardedBuffer;

// Checks the lowercase and uppercase functions against models that map one byte at a time. A table
// pairs an out-of-place function with its in-place form and its model, and the tests loop over
// that table, so both directions go through the same checks. The tests share no other state; they
// cover byte values, the order of argument errors, and lengths and alignments.
struct CaseFunctions {
    const char* name;
    StatusCode (*out)(const uint8_t*, uint8_t*, int32_t);
    StatusCode (*inPlace)(uint8_t*, int32_t);
    uint8_t (*model)(uint8_t);
};
const CaseFunctions kFunctions[] = {
    {"Lowercase", zorsLowercaseLatin_8u, zorsLowercaseLatin_8u_I, zorch::test::LowerLatinModel},
    {"Uppercase", zorsUppercaseLatin_8u, zorsUppercaseLatin_8u_I, zorch::test::UpperLatinModel},
};

TEST(CaseMap, EveryByteValue) {
    Bytes all(256);
    for (int b = 0; b < 256; ++b) all[size_t(b)] = uint8_t(b);
    for (const CaseFunctions& f : kFunctions) {
        SCOPED_TRACE(f.name);
        Bytes out(256), inPlace = all;
        ASSERT_EQ(StatusOk, f.out(all.data(), out.data(), 256));
        ASSERT_EQ(StatusOk, f.inPlace(inPlace.data(), 256));
        for (int b = 0; b < 256; ++b) {
            EXPECT_EQ(f.model(uint8_t(b)), out[size_t(b)]) << "byte " << b;
            EXPECT_EQ(f.model(uint8_t(b)), inPlace[size_t(b)]) << "byte " << b;
        }
    }
    // The bytes next to the ranges, and high bytes whose low seven bits are
    // letters, stay as they are.
    const uint8_t fixed[] = {0x40, 0x5B, 0x60, 0x7B, 0x80, 0xC1, 0xDA, 0xE1, 0xFA, 0xFF};
    // 0x40, 0x5B, 0x60 and 0x7B lie just outside 0x41 to 0x5A and 0x61 to 0x7A. 0xC1 is 0x41 with
    // the top bit set, so a range test that loses that bit would change it.
    for (uint8_t b : fixed) {
        uint8_t lower = b, upper = b;
        zorsLowercaseLatin_8u_I(&lower, 1);
        zorsUppercaseLatin_8u_I(&upper, 1);
        EXPECT_EQ(b, lower);
        EXPECT_EQ(b, upper);
    }
    uint8_t text[] = "Hello, World! 123 zZ";
    // Length 20 leaves out the terminating zero, which must survive for EXPECT_STREQ to read the
    // array as a C string.
    zorsUppercaseLatin_8u_I(text, 20);
    EXPECT_STREQ("HELLO, WORLD! 123 ZZ", reinterpret_cast<char*>(text));
    zorsLowercaseLatin_8u(text, text, 20);
    EXPECT_STREQ("hello, world! 123 zz", reinterpret_cast<char*>(text));
}

TEST(CaseMap, ArgumentTests) {
    uint8_t buf[2] = {'A', 'a'};
    for (const CaseFunctions& f : kFunctions) {
        EXPECT_EQ(StatusNullPointer, f.out(nullptr, buf, 1));
        EXPECT_EQ(StatusNullPointer, f.out(buf, nullptr, 1));
        // Null pointer and negative length together report the null, so the pointers are tested
        // first.
        EXPECT_EQ(StatusNullPointer, f.out(nullptr, buf, -1));
        EXPECT_EQ(StatusBadLength, f.out(buf, buf + 1, -1));
        EXPECT_EQ(StatusNullPointer, f.inPlace(nullptr, -1));
        EXPECT_EQ(StatusBadLength, f.inPlace(buf, -1));
        // Length 0 succeeds and writes nothing. A stray byte would show: uppercase would turn
        // buf[1] into 'A', and lowercase in place would turn buf[0] into 'a'.
        EXPECT_EQ(StatusOk, f.out(buf, buf + 1, 0));
        EXPECT_EQ(StatusOk, f.inPlace(buf, 0));
        EXPECT_EQ('A', buf[0]);
        EXPECT_EQ('a', buf[1]);
    }
}

// Lengths 1 to 40 and around the group and alignment steps of long runs, at
// every destination offset modulo 16 (with the source at another offset), on
// guarded buffers so that no access strays outside them.
TEST(CaseMap, LengthsAtEveryAlignment) {
    zorch::test::RandomBytes random(99);
    std::vector<size_t> lengths;
    for (size_t len = 1; len <= 40; ++len) lengths.push_back(len);
    for (size_t len : {63, 64, 65, 95, 96, 97, 255, 256, 257, 1000}) lengths.push_back(len);
    for (const CaseFunctions& f : kFunctions)
        for (size_t len : lengths)
            for (size_t offset = 0; offset < 16; ++offset) {
                SCOPED_TRACE(testing::Message() << f.name << " len " << len << " offset " << offset);
                const Bytes text = random.Draw(len, "AZaz@[`{mM\x80\xC1\xE1 09");
                Bytes expected(len);
                for (size_t i = 0; i < len; ++i) expected[i] = f.model(text[i]);

                // The source offset differs from the destination offset in all 16 rounds, because
                // 6 * offset + 3 is odd. Offset 0 gives 3, offset 1 gives 10.
                const size_t srcOffset = (offset * 7 + 3) % 16;
                GuardedBuffer src(srcOffset + len), dst(offset + len);
                std::copy(text.begin(), text.end(), src.data() + srcOffset);
                ASSERT_EQ(StatusOk, f.out(src.data() + srcOffset, dst.data() + offset, int32_t(len)));
                EXPECT_EQ(expected, Bytes(dst.data() + offset, dst.data() + offset + len));

                for (bool sameBuffer : {false, true}) {
                    // A fresh buffer for both rounds, so the second does not start from text that
                    // is already mapped.
                    GuardedBuffer buf(offset + len);
                    uint8_t* p = buf.data() + offset;
                    std::copy(text.begin(), text.end(), p);
                    ASSERT_EQ(StatusOk, sameBuffer ? f.out(p, p, int32_t(len)) : f.inPlace(p, int32_t(len)));
                    EXPECT_EQ(expected, Bytes(p, p + len));
                }
            }
}

}  // namespace
