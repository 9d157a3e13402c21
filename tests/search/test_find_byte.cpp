// Byte search: argument tests, worked values, and the vector scans against the
// byte-at-a-time model at every length up to 300, every address offset and a
// hit at every position, on buffers next to an inaccessible page.
#include <gtest/gtest.h>

#include <cstring>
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

using FindByte = StatusCode (*)(const uint8_t*, int32_t, uint8_t, int32_t*);
using ModelByte = int32_t (*)(const uint8_t*, int32_t, uint8_t);

// Shows whether a call wrote its index: it is neither -1, the answer for no hit, nor a position in
// the short texts of the argument and worked-value tests.
constexpr int32_t kUntouched = 12345;

// The rows with a null pointer and length -1 require the pointer to be tested before the length,
// in both scan directions.
TEST(FindByte, ArgumentTestsComeInOrderAndWriteNothing) {
    const uint8_t text[] = "abc";
    struct Case {
        const uint8_t* src;
        int32_t len;
        bool nullIndex;
        StatusCode expected;
    } cases[] = {
        {nullptr, -1, false, StatusNullPointer},  // null before length
        {nullptr, 3, false, StatusNullPointer},
        {text, -1, true, StatusNullPointer},
        {text, -1, false, StatusBadLength},
        {text, INT32_MIN, false, StatusBadLength},
    };
    for (FindByte find : {zorsFindC_8u, zorsFindRevC_8u}) {
        for (const Case& c : cases) {
            int32_t index = kUntouched;
            EXPECT_EQ(find(c.src, c.len, 'a', c.nullIndex ? nullptr : &index), c.expected) << c.len;
            EXPECT_EQ(index, kUntouched);
        }
    }
    // The zero-terminated search takes no length, so only its two pointers can be wrong and it is
    // tested apart from the table.
    int32_t index = kUntouched;
    EXPECT_EQ(zorsFindC_Z_8u(nullptr, 'a', &index), StatusNullPointer);
    EXPECT_EQ(zorsFindC_Z_8u(text, 'a', nullptr), StatusNullPointer);
    EXPECT_EQ(index, kUntouched);
}

// The text holds 'a' at 2 and 4 and zero at 1 and 6, so the two directions must disagree on them.
// With an explicit length, zero is an ordinary byte and does not end the search. 0xFF and 0x80
// check that bytes are compared correctly when their top bit is set.
TEST(FindByte, WorkedValues) {
    const uint8_t text[] = {'x', 0, 'a', 0xFF, 'a', 0x80, 0, 'y'};
    struct Case {
        uint8_t ch;
        int32_t first, last;
    } cases[] = {{'a', 2, 4}, {0, 1, 6}, {0xFF, 3, 3}, {0x80, 5, 5}, {'x', 0, 0}, {'y', 7, 7}, {'z', -1, -1}};
    for (const Case& c : cases) {
        int32_t first = kUntouched, last = kUntouched;
        ASSERT_EQ(zorsFindC_8u(text, 8, c.ch, &first), StatusOk);
        ASSERT_EQ(zorsFindRevC_8u(text, 8, c.ch, &last), StatusOk);
        EXPECT_EQ(first, c.first) << int(c.ch);
        EXPECT_EQ(last, c.last) << int(c.ch);
    }
    // 'x' is at index 0, so a scan that looked at even one byte would report 0; an empty text has
    // to succeed with -1.
    int32_t index = kUntouched;
    EXPECT_EQ(zorsFindC_8u(text, 0, 'x', &index), StatusOk);
    EXPECT_EQ(index, -1);
    index = kUntouched;
    EXPECT_EQ(zorsFindRevC_8u(text, 0, 'x', &index), StatusOk);
    EXPECT_EQ(index, -1);
}

// The terminator can itself be found: searching for 0 gives the string's length, 3 for "abc" and 0
// for "". Any other byte missing before it gives -1.
TEST(FindByte, ZeroTerminated) {
    struct Case {
        const char* text;
        uint8_t ch;
        int32_t expected;
    } cases[] = {
        {"abc", 0, 3}, {"", 0, 0}, {"", 'a', -1}, {"abc", 'c', 2}, {"abcabc", 'b', 1}, {"abc", 'd', -1},
        {"\xff\x80", 0x80, 1},
    };
    for (const Case& c : cases) {
        // The terminator is the last readable byte.
        GuardedBuffer text = zorch::test::Guarded(c.text, std::strlen(c.text) + 1);
        int32_t index = kUntouched;
        ASSERT_EQ(zorsFindC_Z_8u(text.data(), c.ch, &index), StatusOk);
        EXPECT_EQ(index, c.expected) << c.text << " " << int(c.ch);
    }
}

TEST(FindByte, ZeroTerminatedMatchesModelOnLongStrings) {
    RandomBytes random(7);
    for (int32_t n : {0, 1, 31, 158, 159, 160, 300, 4096}) {
        GuardedBuffer text(size_t(n) + 1);
        // Adding 1 keeps the values in 1 to 255, so no zero ends the string early. The byte at
        // index n is not written here; the test relies on the buffer supplying it as zero.
        for (int32_t i = 0; i < n; ++i) text[i] = uint8_t(1 + random.Below(255));
        for (uint8_t ch : {uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0xFF)}) {
            int32_t index = kUntouched;
            ASSERT_EQ(zorsFindC_Z_8u(text.data(), ch, &index), StatusOk);
            // The model sees only the n bytes before the terminator and could not find a zero
            // there, so for 0 the expected index is n itself.
            EXPECT_EQ(index, ch == 0 ? n : zorch::test::ModelFindByte(text.data(), n, ch)) << n;
        }
    }
}

// One scan direction over a buffer: no hit, then one planted hit at each of
// `positions` with a decoy on the far side, so the first (last) occurrence
// has to win.
void CheckPositions(FindByte find, ModelByte model, bool forward, uint8_t* text, int32_t len, uint8_t ch,
                    const std::vector<int32_t>& positions, RandomBytes& random) {
    // XOR with 1 always yields a different byte, so no occurrence of ch is left and each later hit
    // is one planted here.
    for (int32_t i = 0; i < len; ++i)
        if (text[i] == ch) text[i] = uint8_t(ch ^ 1);
    int32_t index = kUntouched;
    ASSERT_EQ(find(text, len, ch, &index), StatusOk);
    ASSERT_EQ(index, -1) << "len " << len;
    for (int32_t position : positions) {
        const uint8_t saved = text[position];
        text[position] = ch;
        int32_t decoy = -1;
        // Counts the bytes on the side that must lose: those after the position going forward,
        // those before it going backward. With len 10 and position 3, forward has 6 and the decoy
        // lands in 4 to 9; backward has 3 and it lands in 0 to 2.
        const int32_t far = forward ? len - 1 - position : position;
        // At the last position going forward, or the first going backward, there is no room for a
        // decoy and the hit stands alone.
        if (far > 0) {
            decoy = forward ? position + 1 + int32_t(random.Below(size_t(far))) : int32_t(random.Below(size_t(far)));
        }
        uint8_t decoySaved = 0;
        if (decoy >= 0) decoySaved = text[decoy], text[decoy] = ch;
        ASSERT_EQ(find(text, len, ch, &index), StatusOk);
        ASSERT_EQ(index, model(text, len, ch)) << "len " << len << " position " << position;
        // Comparing with the planted position as well as the model also checks the model itself.
        ASSERT_EQ(index, position);
        // Both bytes are restored so that the next position again starts from a text without hits;
        // the decoy never shares the position, so neither restore undoes the other.
        if (decoy >= 0) text[decoy] = decoySaved;
        text[position] = saved;
    }
}

// Every position costs at least one scan, so the work grows with the square of the length; this is
// used only for texts up to 300 bytes. Length 0 gives an empty list, leaving just the no-hit
// check.
std::vector<int32_t> AllPositions(int32_t len) {
    std::vector<int32_t> positions(static_cast<size_t>(len));
    for (int32_t i = 0; i < len; ++i) positions[size_t(i)] = i;
    return positions;
}

// Positions near both ends (the unaligned group, the ladder) and a few inside.
std::vector<int32_t> EdgePositions(int32_t len, int32_t span, RandomBytes& random) {
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < span && i < len; ++i) positions.push_back(i);
    // The tail starts at the larger of len - span and span, so it never repeats the head. With len
    // 5 and span 3 the head is 0, 1, 2 and the tail 3, 4.
    for (int32_t i = len - span > span ? len - span : span; i < len; ++i) positions.push_back(i);
    // The random positions may repeat earlier ones, which costs only time. The test on len avoids
    // drawing from an empty range.
    for (int k = 0; k < 16 && len > 0; ++k) positions.push_back(int32_t(random.Below(size_t(len))));
    return positions;
}

// Ties a search to its model and to the placements it is tested with. The forward flag must match
// the function, as it decides on which side CheckPositions puts the decoy.
struct Direction {
    FindByte find;
    ModelByte model;
    bool forward;
    // Offsets are tried from 0 up to one less than this, covering each start within a group once.
    size_t alignment;  // of the scan's vector groups
    std::vector<Guard> guards;
};

const Direction kDirections[] = {
    {zorsFindC_8u, zorch::test::ModelFindByte, true, 32, {Guard::AtEnd}},
    {zorsFindRevC_8u, zorch::test::ModelFindByteRev, false, 16, {Guard::AtEnd, Guard::AtStart}},
};

TEST(FindByte, EveryLengthOffsetAndPosition) {
    RandomBytes random(1);
    const uint8_t values[] = {'e', 0, 0xFF, 0x80};
    for (const Direction& direction : kDirections) {
        for (int32_t len = 0; len <= 300; ++len) {
            // The searched byte changes with the length, 'e' for 0, zero for 1, 0xFF for 2, 0x80
            // for 3 and so on, so a given length is tested with only one of them.
            const uint8_t ch = values[len % 4];
            for (size_t offset = 0; offset < direction.alignment; ++offset) {
                for (Guard guard : direction.guards) {
                    PlacedBuffer text(size_t(len), offset, direction.alignment, guard);
                    const std::vector<uint8_t> bytes = random.Draw(size_t(len));
                    // An empty vector may return a null data pointer, which memcpy must not be
                    // given even for zero bytes.
                    if (len > 0) std::memcpy(text.data(), bytes.data(), bytes.size());
                    CheckPositions(direction.find, direction.model, direction.forward, text.data(), len, ch,
                                   AllPositions(len), random);
                    // An ASSERT failing in CheckPositions leaves only that function; without this
                    // the loops would carry on.
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

TEST(FindByte, LargeBuffers) {
    RandomBytes random(2);
    for (const Direction& direction : kDirections) {
        for (int32_t len : {4096, 65536, 1 << 20}) {
            for (size_t offset : {0, 1, 15, 31}) {
                for (Guard guard : direction.guards) {
                    // The remainder keeps the offset inside the group size: 31 stays 31 for the
                    // forward scan and becomes 15 for the backward one.
                    PlacedBuffer text(size_t(len), offset % direction.alignment, direction.alignment, guard);
                    const std::vector<uint8_t> bytes = random.Draw(size_t(len));
                    std::memcpy(text.data(), bytes.data(), bytes.size());
                    // The searched byte also occurs in the random data, so CheckPositions has to
                    // clear it out first.
                    CheckPositions(direction.find, direction.model, direction.forward, text.data(), len, 'q',
                                   EdgePositions(len, len > 65536 ? 48 : 200, random), random);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

}  // namespace
