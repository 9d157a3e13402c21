// Byte replacement against a model at every length and alignment, and
// splitting into slots: pieces, warnings and what stays written after a bad
// slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "edit_models.h"
#include "guarded_buffer.h"
#include "random_bytes.h"
#include "zorch.h"

namespace {

using zorch::test::Bytes;
using zorch::test::GuardedBuffer;
using zorch::test::RandomBytes;

// Tests replacing one byte value by another and splitting a text at a separator into slots
// supplied by the caller. Replacement is compared with a model at many lengths and alignments, out
// of place and in place. For splitting, the array of lengths carries capacities in and piece
// lengths out, and the count carries the number of slots in and the number of pieces out. The
// tests therefore check both after successes, warnings and errors.
TEST(ReplaceC, ArgumentTests) {
    uint8_t buf[2] = {'a', 'b'};
    EXPECT_EQ(StatusNullPointer, zorsReplaceC_8u(nullptr, buf, 1, 'a', 'x'));
    EXPECT_EQ(StatusNullPointer, zorsReplaceC_8u(buf, nullptr, 1, 'a', 'x'));
    EXPECT_EQ(StatusNullPointer, zorsReplaceC_8u(nullptr, buf, -1, 'a', 'x'));
    EXPECT_EQ(StatusBadLength, zorsReplaceC_8u(buf, buf + 1, -1, 'a', 'x'));
    // Length 0 succeeds without writing; a one-byte replacement would have put 'x' into buf[1],
    // since buf[0] is 'a'.
    EXPECT_EQ(StatusOk, zorsReplaceC_8u(buf, buf + 1, 0, 'a', 'x'));
    EXPECT_EQ('b', buf[1]);
}

// Every length 0 to 64 and the lengths around the four-group steps, the
// aligned destination (from 256 bytes) and the change from blending to
// flipping (at 1024 bytes), at every destination offset modulo 16, the source
// at another offset, out of place on guarded buffers and in place.
TEST(ReplaceC, EveryLengthAndOffsetMatchesTheModel) {
    RandomBytes random(3);
    const uint8_t pairs[][2] = {{'a', 'b'}, {0xFF, 0x00}, {0x00, 0x80}, {'a', 'a'}};
    std::vector<size_t> lengths;
    for (size_t len = 0; len <= 64; ++len) lengths.push_back(len);
    for (size_t len : {95, 127, 128, 129, 160, 255, 256, 257, 300, 511, 1023, 1024, 1025, 1100, 4103})
        lengths.push_back(len);
    for (const auto& pair : pairs)
        for (size_t len : lengths)
            for (size_t offset = 0; offset < 16; ++offset) {
                SCOPED_TRACE(testing::Message() << "old " << int(pair[0]) << " len " << len << " offset " << offset);
                Bytes text = random.Draw(len, std::string("ab\xFF\x00\x80\x7F", 6));
                const Bytes expected = zorch::test::ReplaceModel(text, pair[0], pair[1]);

                const size_t srcOffset = (offset + 5) % 16;
                GuardedBuffer src(srcOffset + len), dst(offset + len);
                std::copy(text.begin(), text.end(), src.data() + srcOffset);
                ASSERT_EQ(StatusOk,
                          zorsReplaceC_8u(src.data() + srcOffset, dst.data() + offset, int32_t(len), pair[0], pair[1]));
                EXPECT_EQ(expected, Bytes(dst.data() + offset, dst.data() + offset + len));
                EXPECT_EQ(text, Bytes(src.data() + srcOffset, src.data() + srcOffset + len));

                GuardedBuffer buf(offset + len);
                uint8_t* p = buf.data() + offset;
                std::copy(text.begin(), text.end(), p);
                ASSERT_EQ(StatusOk, zorsReplaceC_8u(p, p, int32_t(len), pair[0], pair[1]));
                EXPECT_EQ(expected, Bytes(p, p + len));
            }
}

TEST(ReplaceC, LongTextWithEveryByteReplaced) {
    Bytes text(1000, 'q');
    text[0] = text[999] = 'z';
    // Writing starts at index 1, so dst[0] is a marker in front of the result and text[i] lands in
    // dst[i + 1]. The last 'z' is therefore expected at index 1000.
    Bytes dst(1001, '#');
    ASSERT_EQ(StatusOk, zorsReplaceC_8u(text.data(), dst.data() + 1, 1000, 'q', 'r'));
    EXPECT_EQ('#', dst[0]);
    EXPECT_EQ('z', dst[1]);
    EXPECT_EQ('z', dst[1000]);
    // Indices 2 to 999, the 998 bytes between the two 'z'.
    EXPECT_EQ(Bytes(998, 'r'), Bytes(dst.begin() + 2, dst.end() - 1));
}

// ---------------------------------------------------------------------------

struct SplitRun {
    StatusCode status;
    // Number of slots before the call, number of pieces after a success or a warning.
    int32_t count;
    std::vector<std::string> pieces;  // the written part of each slot
    // Capacities before the call; afterwards the piece lengths, with the capacity left standing in
    // slots that got no piece.
    std::vector<int32_t> lens;
};

// Splits `text` at ',' into `capacities.size()` slots of the given room.
SplitRun Split(const std::string& text, const std::vector<int32_t>& capacities) {
    std::vector<Bytes> storage;
    std::vector<uint8_t*> slots;
    // The spare byte keeps a '#' behind a full slot, so a write beyond the capacity shows up in
    // the piece read back. A negative capacity gets no room apart from that byte.
    for (int32_t capacity : capacities) storage.emplace_back(size_t(capacity > 0 ? capacity : 0) + 1, '#');
    for (Bytes& s : storage) slots.push_back(s.data());
    SplitRun run;
    run.lens = capacities;
    run.count = int32_t(capacities.size());
    run.status = zorsSplitC_8u_D2L(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), ',',
                                   slots.data(), run.lens.data(), &run.count);
    // The first '#' ends the written part, so texts given to this helper must not contain that
    // byte.
    for (Bytes& s : storage) run.pieces.emplace_back(s.begin(), std::find(s.begin(), s.end(), '#'));
    return run;
}

TEST(SplitC, PiecesAndWarnings) {
    struct Case {
        const char* text;
        std::vector<int32_t> capacities;
        // Both warnings still deliver what fits: "abcde,f" with two slots of 3 gives "abc" and
        // "f".
        StatusCode status;
        int32_t count;
        std::vector<std::string> pieces;  // all slots, written or not
        // In the second case three pieces go into four slots, so the last length is still its
        // capacity, 4.
        std::vector<int32_t> lens;
    } cases[] = {
        {"a,b", {4, 4}, StatusOk, 2, {"a", "b"}, {1, 1}},
        {",a,,", {4, 4, 4, 4}, StatusOk, 3, {"", "a", "", ""}, {0, 1, 0, 4}},  // no empty piece after the last comma
        {"a,b", {4}, StatusPiecesLeftOver, 1, {"a"}, {1}},
        {"a,", {4}, StatusOk, 1, {"a"}, {1}},
        {"abcde,f", {3, 3}, StatusPieceTruncated, 2, {"abc", "f"}, {3, 1}},
        {"abcde,f", {3}, StatusPiecesLeftOver, 1, {"abc"}, {3}},  // left over replaces truncated
        {"ab", {0, 5}, StatusPieceTruncated, 1, {"", ""}, {0, 5}},
        {",,", {1, 1, 1}, StatusOk, 2, {"", "", ""}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SplitRun run = Split(c.text, c.capacities);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.count, run.count);
        EXPECT_EQ(c.pieces, run.pieces);
        EXPECT_EQ(c.lens, run.lens);
    }
}

TEST(SplitC, ArgumentTestsAndEmptyText) {
    uint8_t room[4];
    uint8_t* slots[1] = {room};
    int32_t lens[1] = {4};
    int32_t count = 1;
    const uint8_t text[] = "a,b";
    EXPECT_EQ(StatusNullPointer, zorsSplitC_8u_D2L(nullptr, 3, ',', slots, lens, &count));
    EXPECT_EQ(StatusNullPointer, zorsSplitC_8u_D2L(text, -1, ',', nullptr, lens, &count));
    EXPECT_EQ(StatusNullPointer, zorsSplitC_8u_D2L(text, 3, ',', slots, nullptr, &count));
    EXPECT_EQ(StatusNullPointer, zorsSplitC_8u_D2L(text, 3, ',', slots, lens, nullptr));
    count = 0;
    EXPECT_EQ(StatusBadLength, zorsSplitC_8u_D2L(text, -1, ',', slots, lens, &count));  // length before count
    // With the length now valid, a count of 0 is an error of its own.
    EXPECT_EQ(StatusBadSize, zorsSplitC_8u_D2L(text, 3, ',', slots, lens, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(4, lens[0]);

    // The empty text has no pieces and touches no slot, not even a null one.
    uint8_t* nullSlots[1] = {nullptr};
    // One slot is offered, so the 0 expected below must come from the call.
    count = 1;
    EXPECT_EQ(StatusOk, zorsSplitC_8u_D2L(text, 0, ',', nullSlots, lens, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(4, lens[0]);
}

TEST(SplitC, BadSlotLeavesEarlierSlotsWrittenAndCountAsItWas) {
    const uint8_t text[] = "ab,c,d";
    for (bool nullSlot : {true, false}) {
        uint8_t a[4] = {}, b[4] = {}, c[4] = {'#'};
        // The third slot is spoiled in one of two ways: a null pointer with a good capacity, or a
        // good pointer with capacity -1.
        uint8_t* slots[3] = {a, b, nullSlot ? nullptr : c};
        int32_t lens[3] = {4, 4, nullSlot ? 4 : -1};
        int32_t count = 3;
        EXPECT_EQ(nullSlot ? StatusNullPointer : StatusBadLength,
                  zorsSplitC_8u_D2L(text, 6, ',', slots, lens, &count));
        // After the error count still says 3, while the first two lengths already hold 2 and 1. A
        // caller cannot learn from count how many slots were filled, and has to set the lengths
        // again before another try.
        EXPECT_EQ(3, count);
        EXPECT_EQ(2, lens[0]);
        EXPECT_EQ(1, lens[1]);
        EXPECT_EQ(0, std::memcmp(a, "ab", 2));
        EXPECT_EQ('c', b[0]);
        EXPECT_EQ('#', c[0]);
    }
}

// Long texts on guarded buffers (the separator search takes its vector paths
// beyond 159 bytes) against a byte-at-a-time split.
TEST(SplitC, LongTextsMatchAByteAtATimeSplit) {
    RandomBytes random(11);
    for (size_t len : {1, 100, 158, 159, 160, 700, 5000})
        for (int density : {2, 40, 1000}) {
            Bytes text(len);
            // Roughly one byte in density is a comma, so 2 gives many very short pieces, and 1000
            // often gives one piece that spans a short text.
            for (uint8_t& b : text) b = random.Below(size_t(density)) == 0 ? ',' : uint8_t('a' + random.Below(3));
            // Starts with one empty piece, because a text that is not empty has at least one: a
            // lone comma gives a single empty piece.
            std::vector<Bytes> expected(1);
            for (size_t i = 0; i < len; ++i) {
                if (text[i] == ',') {
                    // A comma opens a new piece only when a byte follows it, so "a," has one piece
                    // and "a,," has two, "a" and an empty one.
                    if (i + 1 < len) expected.emplace_back();
                } else {
                    expected.back().push_back(text[i]);
                }
            }
            GuardedBuffer src = zorch::test::Guarded(text.data(), len);
            const size_t slotCount = expected.size();
            std::vector<GuardedBuffer> room;
            std::vector<uint8_t*> slots;
            std::vector<int32_t> lens;
            for (const Bytes& piece : expected) {
                room.emplace_back(piece.size());  // exactly the room needed
                // Taken while room is still growing, so the bytes of a GuardedBuffer must keep
                // their address when the vector moves its elements.
                slots.push_back(room.back().data());
                lens.push_back(int32_t(piece.size()));
            }
            int32_t count = int32_t(slotCount);
            ASSERT_EQ(StatusOk, zorsSplitC_8u_D2L(src.data(), int32_t(len), ',', slots.data(), lens.data(), &count));
            ASSERT_EQ(int32_t(slotCount), count);
            for (size_t i = 0; i < slotCount; ++i) {
                // Must stop on a mismatch, because lens[i] sets how far the next line reads.
                ASSERT_EQ(int32_t(expected[i].size()), lens[i]);
                EXPECT_EQ(expected[i], Bytes(slots[i], slots[i] + lens[i])) << "piece " << i;
            }
        }
}

}  // namespace
