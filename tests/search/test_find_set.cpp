// zorsFindCAny_8u and zorsFindRevCAny_8u. Every answer is checked through the
// exported functions and through both kernels called directly (the string-
// compare kernels only for sets they take and where the processor has them).
// The binary also runs with a stand-in core library that says the feature is
// absent, so the exported functions then take the kernels without SSE4.2.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_buffer.h"
#include "random_bytes.h"
#include "kernels/byte_set.h"
#include "search/find_set.h"
#include "set_search_model.h"
#include "zorch.h"

using zorch::test::GuardedBuffer;
using Guard = zorch::test::GuardedBuffer::Guard;

namespace {

constexpr size_t kArena = 1024;

bool CpuHasSse42() { return __builtin_cpu_supports("sse4.2"); }

// Every way of searching gives `first` forward and `last` backward.
::testing::AssertionResult AllFind(const uint8_t* text, int32_t len, const uint8_t* set, int32_t setLen,
                                   int32_t first, int32_t last) {
    int32_t index = -7;
    StatusCode status = zorsFindCAny_8u(text, len, set, setLen, &index);
    if (status != StatusOk || index != first)
        return ::testing::AssertionFailure() << "zorsFindCAny_8u gave " << index << " (status " << status
                                             << "), expected " << first;
    index = -7;
    status = zorsFindRevCAny_8u(text, len, set, setLen, &index);
    if (status != StatusOk || index != last)
        return ::testing::AssertionFailure() << "zorsFindRevCAny_8u gave " << index << " (status " << status
                                             << "), expected " << last;
    if (int32_t got = zorch::FindAnyWithoutSse42(text, len, set, setLen); got != first)
        return ::testing::AssertionFailure() << "without SSE4.2, forward gave " << got << ", expected " << first;
    if (int32_t got = zorch::FindRevAnyWithoutSse42(text, len, set, setLen); got != last)
        return ::testing::AssertionFailure() << "without SSE4.2, backward gave " << got << ", expected " << last;
    if (setLen <= zorch::kSse42SetLimit && CpuHasSse42()) {
        if (int32_t got = zorch::FindAnySse42(text, len, set, setLen); got != first)
            return ::testing::AssertionFailure() << "string-compare forward gave " << got << ", expected " << first;
        if (int32_t got = zorch::FindRevAnySse42(text, len, set, setLen); got != last)
            return ::testing::AssertionFailure() << "string-compare backward gave " << got << ", expected " << last;
    }
    return ::testing::AssertionSuccess();
}

// Texts and sets placed against a guard page at their end (AtEnd) or start.
struct Arenas {
    GuardedBuffer textAtEnd{kArena, Guard::AtEnd};
    GuardedBuffer textAtStart{kArena, Guard::AtStart};
    GuardedBuffer setAtEnd{256, Guard::AtEnd};

    uint8_t* Text(Guard guard, const uint8_t* bytes, size_t len) {
        uint8_t* p = guard == Guard::AtEnd ? textAtEnd.data() + kArena - len : textAtStart.data();
        if (len != 0) std::memcpy(p, bytes, len);
        return p;
    }
    uint8_t* Set(const uint8_t* bytes, size_t len) {
        uint8_t* p = setAtEnd.data() + 256 - len;
        if (len != 0) std::memcpy(p, bytes, len);
        return p;
    }
};

TEST(FindSet, ArgumentTestsComeFirstAndWriteNothing) {
    const uint8_t text[4] = {'a', 'b', 'c', 'd'};
    const uint8_t set[2] = {'c', 'x'};
    int32_t index = 0;
    struct Case {
        const uint8_t* src;
        int32_t len;
        const uint8_t* set;
        int32_t setLen;
        int32_t* index;
        StatusCode expected;
    } cases[] = {
        {nullptr, 4, set, 2, &index, StatusNullPointer},
        {text, 4, nullptr, 2, &index, StatusNullPointer},
        {text, 4, set, 2, nullptr, StatusNullPointer},
        {text, 4, nullptr, -1, &index, StatusNullPointer},
        {nullptr, -1, set, 2, &index, StatusNullPointer},
        {text, -1, set, 2, &index, StatusBadLength},
        {text, 4, set, -1, &index, StatusBadLength},
        {text, INT32_MIN, set, INT32_MIN, &index, StatusBadLength},
    };
    for (const Case& c : cases) {
        index = 12345;
        EXPECT_EQ(zorsFindCAny_8u(c.src, c.len, c.set, c.setLen, c.index), c.expected);
        EXPECT_EQ(index, 12345);
        EXPECT_EQ(zorsFindRevCAny_8u(c.src, c.len, c.set, c.setLen, c.index), c.expected);
        EXPECT_EQ(index, 12345);
    }
}

TEST(FindSet, EmptyTextOrEmptySetFindsNothing) {
    std::vector<uint8_t> text(40, 'a'), set(100, 'a');
    EXPECT_TRUE(AllFind(text.data(), 40, set.data(), 0, -1, -1));
    EXPECT_TRUE(AllFind(text.data(), 0, set.data(), 1, -1, -1));
    EXPECT_TRUE(AllFind(text.data(), 0, set.data(), 100, -1, -1));
}

// The text is the first argument and the set the third: swapping them would
// give other answers here.
TEST(FindSet, TextComesFirstAndSetThird) {
    const std::string text = "aXbXcX", set = "cb";
    auto t = reinterpret_cast<const uint8_t*>(text.data());
    auto s = reinterpret_cast<const uint8_t*>(set.data());
    EXPECT_TRUE(AllFind(t, 6, s, 2, 2, 4));
    EXPECT_TRUE(AllFind(s, 2, t, 6, 0, 1));
}

// One member at each position of the text, for set sizes on both sides of each
// 16-byte set-part boundary, and text lengths on both sides of the 16-, 32- and
// 64-byte steps of the kernels (so the only hit may lie in an overlapping last
// group or in a short text loaded at its exact length). Member bytes come from
// the first, a middle and the last (possibly partial) set part.
TEST(FindSet, OneMemberAtEveryPosition) {
    constexpr uint8_t kFiller = 0x7F;  // never a member: the sets are 0x80, 0x81, ... wrapping round
    Arenas arenas;
    std::vector<uint8_t> setBytes(255);
    for (size_t k = 0; k < setBytes.size(); ++k) setBytes[k] = uint8_t(0x80 + k);
    const int32_t setSizes[] = {1, 2, 9, 10, 15, 16, 17, 32, 33, 48, 49, 64, 65, 79, 80, 81, 200};
    const int32_t textLengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 257};
    for (int32_t setLen : setSizes) {
        const uint8_t* set = arenas.Set(setBytes.data(), size_t(setLen));
        for (int32_t len : textLengths) {
            std::vector<uint8_t> text(size_t(len), kFiller);
            for (Guard guard : {Guard::AtEnd, Guard::AtStart}) {
                uint8_t* t = arenas.Text(guard, text.data(), text.size());
                ASSERT_TRUE(AllFind(t, len, set, setLen, -1, -1)) << "set " << setLen << " text " << len;
                for (int32_t pos = 0; pos < len; ++pos) {
                    for (int32_t member : {0, setLen / 2, setLen - 1}) {
                        t[pos] = set[member];
                        ASSERT_TRUE(AllFind(t, len, set, setLen, pos, pos))
                            << "set " << setLen << " text " << len << " position " << pos << " member " << member;
                    }
                    t[pos] = kFiller;
                }
            }
        }
    }
}

// Two members in one 16-byte group, found by different set parts: forward
// reports the lower position, backward the higher, whichever part holds it.
TEST(FindSet, SeveralMembersInOneGroupFromDifferentParts) {
    std::vector<uint8_t> setBytes(200);
    for (size_t k = 0; k < setBytes.size(); ++k) setBytes[k] = uint8_t(0x80 + k);
    for (int32_t setLen : {17, 33, 49, 65, 80, 81, 200}) {
        for (int32_t len : {16, 40, 48}) {  // 40: the pair may fall in the remainder group
            for (int32_t base : {0, len - 16}) {
                std::vector<uint8_t> text(size_t(len), 'a');
                for (auto [low, high] : {std::pair{setLen - 1, 0}, std::pair{0, setLen - 1}}) {
                    std::fill(text.begin(), text.end(), 'a');
                    text[size_t(base + 3)] = setBytes[size_t(low)];
                    text[size_t(base + 12)] = setBytes[size_t(high)];
                    text[size_t(base + 7)] = setBytes[size_t(setLen / 2)];
                    EXPECT_TRUE(AllFind(text.data(), len, setBytes.data(), setLen, base + 3, base + 12))
                        << "set " << setLen << " text " << len << " base " << base;
                }
            }
        }
    }
}

// Zero is an ordinary member, and the zero bytes that pad short set parts and
// gathered texts never count as members or text.
TEST(FindSet, ZeroByteIsAnOrdinaryMember) {
    Arenas arenas;
    for (int32_t setLen : {1, 5, 16, 20, 80, 90}) {
        std::vector<uint8_t> withZero(size_t(setLen), 'q'), withoutZero(size_t(setLen), 'q');
        withZero[size_t(setLen) - 1] = 0;
        const uint8_t* set = arenas.Set(withZero.data(), withZero.size());
        for (int32_t len : {1, 5, 16, 21, 40}) {
            std::vector<uint8_t> text(size_t(len), 'A');
            text[size_t(len / 2)] = 0;
            ASSERT_TRUE(AllFind(arenas.Text(Guard::AtEnd, text.data(), text.size()), len, set, setLen, len / 2,
                                len / 2)) << setLen << " " << len;
            const uint8_t* other = arenas.Set(withoutZero.data(), withoutZero.size());
            std::vector<uint8_t> zeros(size_t(len), 0);
            ASSERT_TRUE(AllFind(arenas.Text(Guard::AtStart, zeros.data(), zeros.size()), len, other, setLen, -1, -1))
                << setLen << " " << len;
            set = arenas.Set(withZero.data(), withZero.size());
        }
    }
}

// Random texts and sets (with repeated members, small alphabets so hits land
// anywhere, sets of every size up to 100 and some far larger), on guarded
// buffers, against the scalar model.
TEST(FindSet, RandomInputsAgreeWithTheModel) {
    zorch::test::RandomBytes random(20261222);
    Arenas arenas;
    using namespace std::string_view_literals;
    // All 256 values, letters, a few values with 0x00 among them, and digits.
    const std::string_view alphabets[] = {""sv, "abcdefghijklmnopqrstuvwxyz"sv, "ab\x00\xff"sv, "0123456789ABCDEF"sv};
    for (int iteration = 0; iteration < 40000; ++iteration) {
        const size_t len = random.Below(8) == 0 ? random.Below(kArena + 1) : random.Below(80);
        size_t setLen = random.Below(102);
        if (random.Below(10) == 0) setLen = 100 + random.Below(157);
        std::string_view textAlphabet = alphabets[random.Below(4)];
        std::string_view setAlphabet = alphabets[random.Below(4)];
        const std::vector<uint8_t> text = random.Draw(len, textAlphabet);
        const std::vector<uint8_t> set = random.Draw(setLen, setAlphabet);
        const int32_t first = zorch::test::ModelFindAny(text.data(), len, set.data(), setLen);
        const int32_t last = zorch::test::ModelFindRevAny(text.data(), len, set.data(), setLen);
        const Guard guard = iteration % 2 ? Guard::AtEnd : Guard::AtStart;
        ASSERT_TRUE(AllFind(arenas.Text(guard, text.data(), len), int32_t(len), arenas.Set(set.data(), setLen),
                            int32_t(setLen), first, last))
            << "iteration " << iteration << " text " << len << " set " << setLen;
    }
}

}  // namespace

// The span of a set of ASCII bytes kept as membership rows (the pattern
// matcher's class runs): every length up to 100 on both sides of the
// 16-, 32- and 64-byte steps, with the text next to an inaccessible page at
// either end, against a scalar walk. Bytes of 0x80 and more end every span.
TEST(AsciiSetSpan, AgreesWithAScalarWalk) {
    zorch::test::RandomBytes random(77);
    for (int round = 0; round < 40; ++round) {
        uint64_t bits[2] = {random.engine()() | uint64_t(random.engine()()) << 32,
                            random.engine()() | uint64_t(random.engine()()) << 32};
        if (round % 4 == 0) bits[0] = bits[1] = ~uint64_t(0);  // every ASCII byte: only a high byte ends the span
        const zorch::kernels::AsciiRows rows = zorch::kernels::AsciiRowsOf(bits);
        auto member = [&](uint8_t b) { return b < 0x80 && ((bits[b >> 6] >> (b & 63)) & 1) != 0; };
        for (int32_t len = 0; len <= 100; ++len) {
            std::vector<uint8_t> text(static_cast<size_t>(len), 0);
            for (uint8_t& b : text) {
                // Mostly members, so that spans are long.
                do b = uint8_t(random.Below(random.Below(40) == 0 ? 256 : 128));
                while (!member(b) && random.Below(8) != 0);
            }
            int32_t expected = 0;
            while (expected < len && member(text[size_t(expected)])) ++expected;
            for (auto guard : {zorch::test::GuardedBuffer::Guard::AtEnd, zorch::test::GuardedBuffer::Guard::AtStart}) {
                const zorch::test::GuardedBuffer buffer = zorch::test::Guarded(text.data(), text.size(), guard);
                ASSERT_EQ(zorch::kernels::SpanOfAsciiSet(rows, buffer.data(), len), expected) << "len " << len;
            }
        }
    }
}
