// The vector paths of both conversions against the character-by-character
// model: mixed scripts, malformed input and random units, every destination
// size near the end of the output, sources cut at every point near their end,
// and a long text converted piece by piece.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "random_bytes.h"
#include "random_text.h"
#include "scalar_utf.h"
#include "utf_test_io.h"

namespace {

using namespace zorch::test;  // the generators of random text
using zorch::test::RandomBytes;
using zorch::test::ScalarCounts;
using zorch::test::ScalarUtf16ToUtf8;
using zorch::test::ScalarUtf8ToUtf16;
using zorch::test::ToUtf16;
using zorch::test::ToUtf8;
using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;

Units SwappedAll(Units units) {
    for (uint16_t& u : units) u = uint16_t((u << 8) | (u >> 8));
    return units;
}

// The library against the model for one source and one room.
void CheckToUtf16(const Bytes& text, uint32_t room, bool bigEndian) {
    Units expected(room);
    ScalarCounts model = ScalarUtf8ToUtf16(text.data(), uint32_t(text.size()), expected.data(), room, bigEndian);
    expected.resize(model.written);
    auto r = ToUtf16(text, room, bigEndian);
    ASSERT_EQ(r.consumed, model.consumed) << "room " << room << " length " << text.size();
    ASSERT_EQ(r.written, model.written) << "room " << room << " length " << text.size();
    ASSERT_EQ(r.out, expected) << "room " << room << " length " << text.size();
    ASSERT_TRUE(r.tailUntouched) << "room " << room;
}

void CheckToUtf8(const Units& text, uint32_t room, bool bigEndian) {
    Bytes expected(room);
    ScalarCounts model = ScalarUtf16ToUtf8(text.data(), uint32_t(text.size()), expected.data(), room, bigEndian);
    expected.resize(model.written);
    auto r = ToUtf8(text, room, bigEndian);
    ASSERT_EQ(r.consumed, model.consumed) << "room " << room << " length " << text.size();
    ASSERT_EQ(r.written, model.written) << "room " << room << " length " << text.size();
    ASSERT_EQ(r.out, expected) << "room " << room << " length " << text.size();
    ASSERT_TRUE(r.tailUntouched) << "room " << room;
}

// Rooms around the full output size, where blocks stop fitting, plus a few
// small ones.
std::vector<uint32_t> RoomsNear(uint32_t needed) {
    std::vector<uint32_t> rooms = {0, 1, 2, 3, 4, 31, 32, 33};
    for (uint32_t r = needed > 40 ? needed - 40 : 0; r <= needed + 2; ++r) rooms.push_back(r);
    return rooms;
}

TEST(ConvertRandom, Utf8ToUtf16MatchesTheModel) {
    RandomBytes random(1601);
    for (int round = 0; round < 120; ++round) {
        Bytes text = DrawUtf8(random, 1 + random.Below(400));
        bool bigEndian = round % 2 == 1;
        Units full(text.size() * 2);
        uint32_t needed =
            ScalarUtf8ToUtf16(text.data(), uint32_t(text.size()), full.data(), uint32_t(full.size()), bigEndian)
                .written;
        for (uint32_t room : RoomsNear(needed)) CheckToUtf16(text, room, bigEndian);
        // Sources cut near their end leave sequences truncated at the guard page.
        for (size_t cut = 1; cut <= std::min<size_t>(text.size(), 40); ++cut)
            CheckToUtf16(Bytes(text.begin(), text.end() - cut), uint32_t(text.size() * 2), bigEndian);
    }
}

TEST(ConvertRandom, Utf16ToUtf8MatchesTheModel) {
    RandomBytes random(1608);
    for (int round = 0; round < 120; ++round) {
        Units text = DrawUtf16(random, 1 + random.Below(300));
        bool bigEndian = round % 2 == 1;
        if (bigEndian) text = SwappedAll(text);
        Bytes full(text.size() * 3);
        uint32_t needed =
            ScalarUtf16ToUtf8(text.data(), uint32_t(text.size()), full.data(), uint32_t(full.size()), bigEndian)
                .written;
        for (uint32_t room : RoomsNear(needed)) CheckToUtf8(text, room, bigEndian);
        for (size_t cut = 1; cut <= std::min<size_t>(text.size(), 40); ++cut)
            CheckToUtf8(Units(text.begin(), text.end() - cut), uint32_t(text.size() * 3), bigEndian);
    }
}

// Long pure runs of each script keep the block paths busy; the model decides.
TEST(ConvertRandom, PureScriptsMatchTheModel) {
    RandomBytes random(77);
    for (Script script : {Ascii, Latin, Cyrillic, Cjk, Emoji, Edges, Near800, Mixed}) {
        Bytes utf8;
        Units utf16;
        for (int k = 0; k < 700; ++k) {
            uint32_t code = DrawCode(random, script);
            AppendUtf8(utf8, code);
            AppendUtf16(utf16, code);
        }
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << "script " << script << " big-endian " << bigEndian);
            CheckToUtf16(utf8, uint32_t(utf16.size()), bigEndian);
            CheckToUtf16(utf8, uint32_t(utf16.size() - 17), bigEndian);
            Units units = bigEndian ? SwappedAll(utf16) : utf16;
            CheckToUtf8(units, uint32_t(utf8.size()), bigEndian);
            CheckToUtf8(units, uint32_t(utf8.size() - 17), bigEndian);
            // Round trip of valid text.
            auto there = ToUtf16(utf8, uint32_t(utf16.size()), bigEndian);
            EXPECT_EQ(there.out, units);
            auto back = ToUtf8(units, uint32_t(utf8.size()), bigEndian);
            EXPECT_EQ(back.out, utf8);
        }
    }
}

// East Asian text with ASCII between the characters goes block by block once
// a run of three-byte characters has begun; a piece that such a block must
// not take (an over-long E0 form, a two- or four-byte character, a cut or
// stray sequence), or one it must take (E0 in its shortest form, surrogate
// codes, the first and last three-byte codes), at every offset of the first
// blocks, with rooms that end near the piece.
TEST(ConvertRandom, PiecesAmongAsciiAndThreeByteText) {
    const Bytes pieces[] = {
        {0xE0, 0x80, 0x80}, {0xE0, 0x9F, 0xBF}, {0xE0, 0xA0, 0x80}, {0xED, 0xA0, 0x80}, {0xED, 0xBF, 0xBF},
        {0xE1, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}, {0xE2, 0x82, 0x41}, {0xE2, 0x41},       {0x80, 0x41},
        {0xC3, 0xA9},       {0xF0, 0x9F, 0x98, 0x80}, {0xF8, 0x88, 0x80, 0x80, 0x80},
    };
    // Three-byte characters with ". " now and then, `length` bytes of them.
    auto eastAsian = [](size_t length) {
        Bytes text;
        for (size_t k = 0; text.size() + 3 <= length; ++k) {
            AppendUtf8(text, uint32_t(0x4E2D + k));
            if (k % 5 == 4 && text.size() + 2 <= length) text.insert(text.end(), {0x2E, 0x20});
        }
        text.resize(length, 0x2E);
        return text;
    };
    for (const Bytes& piece : pieces) {
        for (size_t offset = 48; offset < 48 + 70; ++offset) {
            Bytes text = eastAsian(offset);
            text.insert(text.end(), piece.begin(), piece.end());
            Bytes rest = eastAsian(140);
            text.insert(text.end(), rest.begin(), rest.end());
            for (bool bigEndian : {false, true}) {
                SCOPED_TRACE(testing::Message() << "piece " << int(piece[0]) << " offset " << offset);
                Units full(text.size());
                uint32_t pieceStart =
                    ScalarUtf8ToUtf16(text.data(), uint32_t(offset), full.data(), uint32_t(full.size()), bigEndian)
                        .written;
                for (uint32_t room = pieceStart; room <= pieceStart + 3; ++room) CheckToUtf16(text, room, bigEndian);
                CheckToUtf16(text, uint32_t(text.size()), bigEndian);
            }
        }
    }
}

// Surrogate pieces at every offset of the first blocks: pairs straddling a
// block edge, runs of pairs, a lone high surrogate in a block's last unit, a
// lone low one at a block's start; after filler of each width, with rooms that
// end inside a pair's bytes.
TEST(ConvertRandom, SurrogatesAtEveryOffset) {
    const Units pieces[] = {
        {0xD83D, 0xDE00},
        {0xD83D, 0xDE00, 0xDBFF, 0xDFFF, 0xD800, 0xDC00},
        {0xD83D, 0x0041},
        {0xDE00, 0x0041},
        {0xD83D, 0xD83D, 0xDE00},
        {0xDE00, 0xD83D, 0xDE00, 0xDE00},
    };
    for (uint16_t filler : {0x0061, 0x00E9, 0x4E2D, 0xD83D}) {
        for (const Units& piece : pieces) {
            for (size_t offset = 0; offset < 40; ++offset) {
                Units text(offset, filler);
                text.insert(text.end(), piece.begin(), piece.end());
                // ASCII after the piece, so that the blocks go on past it.
                text.resize(text.size() + 40, 0x0062);
                for (bool bigEndian : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "filler " << filler << " offset " << offset);
                    Units units = bigEndian ? SwappedAll(text) : text;
                    Bytes full(text.size() * 3);
                    uint32_t pieceStart =
                        ScalarUtf16ToUtf8(units.data(), uint32_t(offset), full.data(), uint32_t(full.size()), bigEndian)
                            .written;
                    uint32_t needed = ScalarUtf16ToUtf8(units.data(), uint32_t(units.size()), full.data(),
                                                        uint32_t(full.size()), bigEndian)
                                          .written;
                    for (uint32_t room = pieceStart > 2 ? pieceStart - 2 : 0; room <= pieceStart + 16; ++room)
                        CheckToUtf8(units, room, bigEndian);
                    for (uint32_t room = needed - 20; room <= needed + 1; ++room) CheckToUtf8(units, room, bigEndian);
                }
            }
        }
    }
}

// A caller with a small destination converts the whole text piece by piece;
// the pieces joined equal the one-shot conversion. The rooms are at least one
// character's largest output, so every call makes progress.
TEST(ConvertRandom, PieceByPieceEqualsOneShot) {
    RandomBytes random(4242);
    Bytes utf8 = DrawUtf8(random, 3000);
    Units utf16 = DrawUtf16(random, 3000);
    for (bool bigEndian : {false, true}) {
        auto whole16 = ToUtf16(utf8, uint32_t(utf8.size() * 2), bigEndian);
        ASSERT_EQ(whole16.consumed, utf8.size());
        Units joined16;
        for (size_t pos = 0; pos < utf8.size();) {
            uint32_t room = uint32_t(2 + random.Below(40));
            auto piece = ToUtf16(Bytes(utf8.begin() + long(pos), utf8.end()), room, bigEndian);
            ASSERT_GT(piece.consumed, 0u);
            ASSERT_TRUE(piece.tailUntouched);
            joined16.insert(joined16.end(), piece.out.begin(), piece.out.end());
            pos += piece.consumed;
        }
        EXPECT_EQ(joined16, whole16.out);

        auto whole8 = ToUtf8(utf16, uint32_t(utf16.size() * 3), bigEndian);
        ASSERT_EQ(whole8.consumed, utf16.size());
        Bytes joined8;
        for (size_t pos = 0; pos < utf16.size();) {
            uint32_t room = uint32_t(4 + random.Below(70));
            auto piece = ToUtf8(Units(utf16.begin() + long(pos), utf16.end()), room, bigEndian);
            ASSERT_GT(piece.consumed, 0u);
            ASSERT_TRUE(piece.tailUntouched);
            joined8.insert(joined8.end(), piece.out.begin(), piece.out.end());
            pos += piece.consumed;
        }
        EXPECT_EQ(joined8, whole8.out);
    }
}

}  // namespace
