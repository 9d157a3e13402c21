// Comparison, case-insensitive comparison and equality: argument tests, the
// worked values, and the kernels against the model for lengths up to 200 with
// both strings at every offset modulo 16 and a difference at every position,
// on buffers that end at an inaccessible page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "placed_buffer.h"
#include "random_bytes.h"
#include "scalar_search.h"
#include "zorch.h"

namespace {

using zorch::test::GuardedBuffer;
using zorch::test::PlacedBuffer;
using zorch::test::RandomBytes;
using Guard = GuardedBuffer::Guard;

using CompareFunction = StatusCode (*)(const uint8_t*, const uint8_t*, int32_t, int32_t*);

// Loaded into a result before each call, so a test can tell whether the function wrote to it. Byte
// differences stay within -255 to 255 and equality gives 0 or 1, so no real answer can equal it.
constexpr int32_t kUntouched = 12345;

// Reuses the comparison model and collapses a difference of either sign to 0, so "abc" against
// "abd" goes from -1 to 0 and identical strings from 0 to 1.
int32_t ModelEqual(const uint8_t* a, const uint8_t* b, int32_t len) {
    return zorch::test::ModelCompare(a, b, len) == 0 ? 1 : 0;
}

// The shared signature lets one loop drive all the functions; the model must return exactly what
// the call stores, not just the same sign.
struct Function {
    const char* name;
    CompareFunction call;
    int32_t (*model)(const uint8_t*, const uint8_t*, int32_t);
};

// A row added here joins the argument, every-length and large-string tests, but not the worked
// values, which name their functions directly.
const Function kFunctions[] = {
    {"Compare", zorsCompare_8u, zorch::test::ModelCompare},
    {"CompareIgnoreCase", zorsCompareIgnoreCaseLatin_8u, zorch::test::ModelCompareIgnoreCase},
    {"Equal", zorsEqual_8u, ModelEqual},
};

// Only the size of a is passed on, so both strings must have the same length. The checks are
// EXPECT because googletest's ASSERT macros need a function returning void; after a failed check
// the function still returns a result.
int32_t Call(CompareFunction f, const std::string& a, const std::string& b) {
    EXPECT_EQ(a.size(), b.size());
    int32_t result = kUntouched;
    EXPECT_EQ(f(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()),
                int32_t(a.size()), &result),
              StatusOk);
    return result;
}

// Rows with both a null pointer and a negative length fix the order of the tests: the null pointer
// has to be reported first.
TEST(Compare, ArgumentTestsComeInOrderAndWriteNothing) {
    const uint8_t s[] = "abc";
    struct Case {
        const uint8_t* a;
        const uint8_t* b;
        int32_t len;
        bool nullResult;
        StatusCode expected;
    } cases[] = {
        {nullptr, s, -1, false, StatusNullPointer},  // null before length
        {s, nullptr, -1, false, StatusNullPointer},
        {s, s, -1, true, StatusNullPointer},
        {s, s, -1, false, StatusBadLength},
        {s, s, INT32_MIN, false, StatusBadLength},
    };
    for (const Function& f : kFunctions) {
        for (const Case& c : cases) {
            int32_t result = kUntouched;
            EXPECT_EQ(f.call(c.a, c.b, c.len, c.nullResult ? nullptr : &result), c.expected) << f.name;
            EXPECT_EQ(result, kUntouched) << f.name;
        }
    }
}

// A result is the difference of the first unequal bytes. For "a" and "B" that is 0x61 - 0x42 = 31
// unfolded and 0x61 - 0x62 = -1 folded. The row with 0x5B and "a" shows that folding goes to small
// letters: -6 stays -6. Bytes above 0x7F are not folded, so 0xC0 against 0xE0 stays -32.
TEST(Compare, WorkedValues) {
    // The strings carry their own size, which a zero byte needs: a plain "\0" literal would
    // convert to an empty string, hence std::string(1, '\0') in the table.
    struct Case {
        std::string a, b;
        int32_t compare, ignoreCase, equal;
    } cases[] = {
        {"", "", 0, 0, 1},
        {std::string(1, '\0'), "\xff", -255, -255, 0},
        {"\x80", "\x7f", 1, 1, 0},
        {"abc", "abd", -1, -1, 0},
        {"abd", "abc", 1, 1, 0},
        {"ABC", "abc", -32, 0, 0},
        {"a", "B", 31, -1, 0},
        {"\x5b", "a", -6, -6, 0},
        {"Z", "\x5f", -5, 27, 0},
        {"\xc0", "\xe0", -32, -32, 0},
        {"\x40", "\x60", -32, -32, 0},  // just below A: not folded
        {"\x5b", "\x7b", -32, -32, 0},  // just above Z: not folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(zorsCompare_8u, c.a, c.b), c.compare) << c.a << " / " << c.b;
        EXPECT_EQ(Call(zorsCompareIgnoreCaseLatin_8u, c.a, c.b), c.ignoreCase) << c.a << " / " << c.b;
        EXPECT_EQ(Call(zorsEqual_8u, c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

// Values where folding decides the outcome: the letters' ends, their
// neighbours, the small letters and bytes above 0x7F.
const uint8_t kEdgeValues[] = {0x00, 0x40, 0x41, 0x42, 0x5A, 0x5B, 0x60, 0x61, 0x7A, 0x7B, 0x7F, 0x80, 0xC1, 0xE1, 0xFF};

// The two strings start equal, apart from letters whose case is flipped in
// the second one (so they differ unfolded but not folded); then a pair of
// edge values is placed at each position in turn.
void CheckAllPositions(const Function& f, uint8_t* a, uint8_t* b, int32_t len, RandomBytes& random) {
    // The alphabet puts '@', '[', '`' and '{', the direct neighbours of the letter ranges, among
    // real letters.
    const std::vector<uint8_t> text = random.Draw(size_t(len), "abcXYZ0@[`{~");
    std::copy(text.begin(), text.end(), a);
    for (int32_t i = 0; i < len; ++i) {
        const uint8_t x = text[size_t(i)];
        // OR with 0x20 brings both cases into one range test, and XOR flips the case: 'X' (0x58)
        // becomes 'x' (0x78). '@' maps to 0x60, just below 'a', so it is copied unchanged.
        b[i] = (x | 0x20) >= 'a' && (x | 0x20) <= 'z' && random.Below(2) ? uint8_t(x ^ 0x20) : x;
    }
    int32_t result = kUntouched;
    ASSERT_EQ(f.call(a, b, len, &result), StatusOk);
    ASSERT_EQ(result, f.model(a, b, len)) << f.name << " len " << len;
    // For the case-insensitive function everything outside position i folds to equal bytes, so the
    // planted pair alone decides its result.
    for (int32_t i = 0; i < len; ++i) {
        const uint8_t savedA = a[i], savedB = b[i];
        // The two draws are independent, so the pair may be equal, differ only in case or change
        // order when folded: 0x5A against 0x60 gives -6 unfolded but 0x7A - 0x60 = 26 folded.
        a[i] = kEdgeValues[random.Below(sizeof kEdgeValues)];
        b[i] = kEdgeValues[random.Below(sizeof kEdgeValues)];
        ASSERT_EQ(f.call(a, b, len, &result), StatusOk);
        ASSERT_EQ(result, f.model(a, b, len)) << f.name << " len " << len << " position " << i;
        // Both bytes go back before the next position; otherwise an earlier pair would decide the
        // later results.
        a[i] = savedA, b[i] = savedB;
    }
    // Identical strings.
    std::memcpy(b, a, size_t(len));
    // With the flipped letters gone, the unfolded functions also have to run through the whole
    // length without meeting a difference.
    ASSERT_EQ(f.call(a, b, len, &result), StatusOk);
    ASSERT_EQ(result, f.model(a, b, len));
}

TEST(Compare, EveryLengthOffsetPairAndPosition) {
    RandomBytes random(6);
    for (const Function& f : kFunctions) {
        for (int32_t len = 0; len <= 260; ++len) {  // past 256, where the block loop starts
            for (size_t offset2 = 0; offset2 < 16; ++offset2) {
                for (size_t offset1 : {size_t(0), size_t(1), size_t(8), size_t(15), offset2}) {
                    PlacedBuffer a(size_t(len), offset1, 16, Guard::AtEnd);
                    PlacedBuffer b(size_t(len), offset2, 16, Guard::AtEnd);
                    CheckAllPositions(f, a.data(), b.data(), len, random);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// Swapping the arguments swaps which string sits at offset 0 and which at 5, and the answer must
// not change.
TEST(Compare, EqualIsSymmetricInItsAlignment) {
    RandomBytes random(8);
    for (int32_t len : {16, 17, 63, 64, 65, 200}) {
        PlacedBuffer a(size_t(len), 0, 16, Guard::AtEnd);
        PlacedBuffer b(size_t(len), 5, 16, Guard::AtEnd);
        const std::vector<uint8_t> bytes = random.Draw(size_t(len));
        std::memcpy(a.data(), bytes.data(), bytes.size());
        std::memcpy(b.data(), bytes.data(), bytes.size());
        // The pass with -1 leaves the strings identical and expects 1; every later pass has
        // exactly one differing byte and expects 0.
        for (int32_t i = -1; i < len; ++i) {
            // XOR with a nonzero value always changes the byte, and repeating it after the calls
            // restores it.
            if (i >= 0) b[size_t(i)] ^= 0x10;
            int32_t forward = kUntouched, swapped = kUntouched;
            ASSERT_EQ(zorsEqual_8u(a.data(), b.data(), len, &forward), StatusOk);
            ASSERT_EQ(zorsEqual_8u(b.data(), a.data(), len, &swapped), StatusOk);
            EXPECT_EQ(forward, i < 0 ? 1 : 0);
            EXPECT_EQ(swapped, forward);
            if (i >= 0) b[size_t(i)] ^= 0x10;
        }
    }
}

TEST(Compare, LargeStrings) {
    RandomBytes random(9);
    for (const Function& f : kFunctions) {
        for (int32_t len : {4096, 65536, 1 << 20}) {
            PlacedBuffer a(size_t(len), 3, 16, Guard::AtEnd);
            PlacedBuffer b(size_t(len), 9, 16, Guard::AtEnd);
            const std::vector<uint8_t> bytes = random.Draw(size_t(len), "abcdXYZ");
            std::memcpy(a.data(), bytes.data(), bytes.size());
            // Lowering the second string makes it equal to the first only when case is ignored, so
            // that function has to scan up to the planted byte. The bytes are unsigned, as
            // std::tolower needs a non-negative argument.
            for (int32_t i = 0; i < len; ++i) b[size_t(i)] = uint8_t(std::tolower(bytes[size_t(i)]));
            // -1 plants nothing. The shortest length is 4096, so every other position is inside
            // the string.
            for (int32_t position : {-1, 0, 100, len / 2, len - 70, len - 20, len - 9, len - 1}) {
                // '!' is not in the alphabet and is no letter, so it differs from every byte of
                // the first string, folded or not: 'a' - '!' is 64.
                if (position >= 0) b[size_t(position)] = '!';
                int32_t result = kUntouched;
                ASSERT_EQ(f.call(a.data(), b.data(), len, &result), StatusOk);
                EXPECT_EQ(result, f.model(a.data(), b.data(), len)) << f.name << " " << len << " " << position;
                if (position >= 0) b[size_t(position)] = uint8_t(std::tolower(bytes[size_t(position)]));
            }
        }
    }
}

}  // namespace
