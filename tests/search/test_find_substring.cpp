// Substring search: argument tests, worked values, and both directions against
// the model for every count of start positions up to 132 (through the 31, 63
// and 128 thresholds) at every address offset, for pattern lengths on both sides of
// the verification switches, on buffers next to an inaccessible page.
#include <gtest/gtest.h>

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

using FindSubstring = StatusCode (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);
using ModelSubstring = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t);

constexpr int32_t kUntouched = 12345;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

int32_t Search(FindSubstring find, const std::string& text, const std::string& pattern) {
    int32_t index = kUntouched;
    EXPECT_EQ(find(Bytes(text), int32_t(text.size()), Bytes(pattern), int32_t(pattern.size()), &index), StatusOk);
    return index;
}

TEST(FindSubstring, ArgumentTestsComeInOrderAndWriteNothing) {
    const uint8_t text[] = "abc";
    struct Case {
        const uint8_t* src;
        int32_t len;
        const uint8_t* pattern;
        int32_t patternLen;
        bool nullIndex;
        StatusCode expected;
    } cases[] = {
        {nullptr, -1, text, -1, false, StatusNullPointer},  // null before length
        {text, -1, nullptr, 1, false, StatusNullPointer},
        {text, 3, text, -1, true, StatusNullPointer},
        {text, -1, text, 1, false, StatusBadLength},
        {text, 3, text, -1, false, StatusBadLength},
        {text, 0, text, INT32_MIN, false, StatusBadLength},
    };
    for (FindSubstring find : {zorsFind_8u, zorsFindRev_8u}) {
        for (const Case& c : cases) {
            int32_t index = kUntouched;
            EXPECT_EQ(find(c.src, c.len, c.pattern, c.patternLen, c.nullIndex ? nullptr : &index), c.expected);
            EXPECT_EQ(index, kUntouched);
        }
    }
    int32_t index = kUntouched;
    EXPECT_EQ(zorsFind_Z_8u(nullptr, text, &index), StatusNullPointer);
    EXPECT_EQ(zorsFind_Z_8u(text, nullptr, &index), StatusNullPointer);
    EXPECT_EQ(zorsFind_Z_8u(text, text, nullptr), StatusNullPointer);
    EXPECT_EQ(index, kUntouched);
}

TEST(FindSubstring, WorkedValues) {
    struct Case {
        std::string text, pattern;
        int32_t first, last;
    } cases[] = {
        {"abc", "", -1, -1},
        {"", "", -1, -1},
        {"", "a", -1, -1},
        {"ab", "abc", -1, -1},
        {"abc", "abc", 0, 0},
        {"aaaa", "aa", 0, 2},
        {"xabcabcx", "abc", 1, 4},
        {"abcab", "b", 1, 4},
        {std::string("a\0b\0b", 5), std::string("\0b", 2), 1, 3},
        {"\x80\xff\x80\xff", "\xff\x80", 1, 1},
        {"abd abc", "abc", 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Search(zorsFind_8u, c.text, c.pattern), c.first) << c.text << " / " << c.pattern;
        EXPECT_EQ(Search(zorsFindRev_8u, c.text, c.pattern), c.last) << c.text << " / " << c.pattern;
    }
}

TEST(FindSubstring, ZeroTerminated) {
    struct Case {
        const char* text;
        const char* pattern;
        int32_t expected;
    } cases[] = {
        {"abc", "", -1}, {"", "", -1}, {"", "a", -1}, {"abcbc", "bc", 1}, {"abc", "abcd", -1}, {"abc", "abc", 0},
        {"hello world", "o w", 4},
    };
    for (const Case& c : cases) {
        GuardedBuffer text = zorch::test::Guarded(c.text, std::strlen(c.text) + 1);
        GuardedBuffer pattern = zorch::test::Guarded(c.pattern, std::strlen(c.pattern) + 1);
        int32_t index = kUntouched;
        ASSERT_EQ(zorsFind_Z_8u(text.data(), pattern.data(), &index), StatusOk);
        EXPECT_EQ(index, c.expected) << c.text << " / " << c.pattern;
    }
}

struct Direction {
    FindSubstring find;
    ModelSubstring model;
    bool forward;
    size_t alignment;
    std::vector<Guard> guards;
};

const Direction kDirections[] = {
    {zorsFind_8u, zorch::test::ModelFind, true, 32, {Guard::AtEnd}},
    {zorsFindRev_8u, zorch::test::ModelFindRev, false, 16, {Guard::AtEnd, Guard::AtStart}},
};

// Around the switches between the short and the block verification (64
// forward, 79 backward) and the group widths inside them.
const int32_t kPatternLengths[] = {1, 2, 3, 8, 9, 17, 31, 32, 33, 63, 64, 65, 78, 79, 80, 143, 200};

// Random text of 256 values, so the planted copy is the only occurrence
// unless a second copy is planted on purpose. For every start position near
// either end and some in between: plant the pattern there and a decoy copy on
// the far side, and expect the planted one. The text's first and last bytes
// are also set to the pattern's first and last bytes, to feed the filters.
TEST(FindSubstring, EveryCountOffsetAndPosition) {
    RandomBytes random(3);
    for (const Direction& direction : kDirections) {
        for (int32_t m : kPatternLengths) {
            const std::vector<uint8_t> pattern = random.Draw(size_t(m));
            GuardedBuffer guardedPattern = zorch::test::Guarded(pattern.data(), pattern.size());
            for (int32_t n = 1; n <= 132; ++n) {
                const int32_t len = n + m - 1;
                for (size_t offset = 0; offset < direction.alignment; ++offset) {
                    for (Guard guard : direction.guards) {
                        PlacedBuffer text(size_t(len), offset, direction.alignment, guard);
                        const std::vector<uint8_t> bytes = random.Draw(size_t(len));
                        std::memcpy(text.data(), bytes.data(), bytes.size());
                        int32_t index = kUntouched;
                        const uint8_t* p = guardedPattern.data();
                        ASSERT_EQ(direction.find(text.data(), len, p, m, &index), StatusOk);
                        ASSERT_EQ(index, direction.model(text.data(), len, p, m));
                        for (int32_t position = 0; position < n; ++position) {
                            if (position >= 40 && position < n - 40 && position % 7 != 0) continue;
                            std::memcpy(text.data() + position, p, size_t(m));
                            const int32_t far = direction.forward ? n - 1 - position : position;
                            int32_t decoy = -1;
                            if (far > 0 && random.Below(2) == 0) {
                                decoy = direction.forward ? position + 1 + int32_t(random.Below(size_t(far)))
                                                          : int32_t(random.Below(size_t(far)));
                                std::memcpy(text.data() + decoy, p, size_t(m));
                            }
                            ASSERT_EQ(direction.find(text.data(), len, p, m, &index), StatusOk);
                            ASSERT_EQ(index, direction.model(text.data(), len, p, m))
                                << "m " << m << " n " << n << " offset " << offset << " position " << position;
                            std::memcpy(text.data() + position, bytes.data() + position, size_t(m));
                            if (decoy >= 0) std::memcpy(text.data() + decoy, bytes.data() + decoy, size_t(m));
                        }
                    }
                }
            }
        }
    }
}

// Text and pattern over a two-letter alphabet: many candidates, partial
// matches and overlapping occurrences, all judged against the model.
TEST(FindSubstring, TwoLetterAlphabet) {
    RandomBytes random(4);
    for (const Direction& direction : kDirections) {
        for (int round = 0; round < 3000; ++round) {
            const int32_t m = 1 + int32_t(random.Below(12));
            const int32_t len = int32_t(random.Below(300));
            const size_t offset = random.Below(direction.alignment);
            const std::vector<uint8_t> pattern = random.Draw(size_t(m), "ab");
            PlacedBuffer text(size_t(len), offset, direction.alignment, direction.guards.back());
            const std::vector<uint8_t> bytes = random.Draw(size_t(len), random.Below(2) ? "ab" : "aab");
            if (len > 0) std::memcpy(text.data(), bytes.data(), bytes.size());
            int32_t index = kUntouched;
            ASSERT_EQ(direction.find(text.data(), len, pattern.data(), m, &index), StatusOk);
            ASSERT_EQ(index, direction.model(text.data(), len, pattern.data(), m)) << "round " << round;
        }
    }
}

// The repetitive worst case: text and pattern of one letter except for one
// byte inside the pattern, so every start position passes both the first- and
// the last-byte filter and fails late in verification; the one true match
// sits near the far end of the search. Also long patterns that differ from
// the text only in their last byte.
TEST(FindSubstring, RepetitiveWorstCase) {
    for (int32_t m : {2, 3, 31, 32, 63, 64, 65, 78, 79, 80, 200}) {
        for (int32_t len : {m, m + 62, m + 63, 1000, 4096}) {
            std::string pattern(size_t(m), 'a');
            pattern[size_t(m) - 1 - size_t(m) / 3] = 'b';
            std::string text(size_t(len), 'a');
            const int32_t n = len - m + 1;
            const int32_t nearEnd = n - 1 - (n > 5 ? 3 : 0);
            const int32_t nearStart = n > 5 ? 3 : 0;
            for (bool forward : {true, false}) {
                std::string t = text;
                const int32_t where = forward ? nearEnd : nearStart;
                t.replace(size_t(where), size_t(m), pattern);
                GuardedBuffer guarded = zorch::test::Guarded(t.data(), t.size(), forward ? Guard::AtEnd : Guard::AtStart);
                int32_t index = kUntouched;
                const FindSubstring find = forward ? zorsFind_8u : zorsFindRev_8u;
                ASSERT_EQ(find(guarded.data(), len, Bytes(pattern), m, &index), StatusOk);
                EXPECT_EQ(index, where) << "m " << m << " len " << len << (forward ? " forward" : " backward");
            }
            std::string lastDiffers(size_t(m), 'a');
            lastDiffers.back() = 'c';
            if (m >= 2) {
                EXPECT_EQ(Search(zorsFind_8u, text, lastDiffers), -1) << m;
                EXPECT_EQ(Search(zorsFindRev_8u, text, lastDiffers), -1) << m;
            }
        }
    }
}

TEST(FindSubstring, LargeTexts) {
    RandomBytes random(5);
    for (const Direction& direction : kDirections) {
        for (int32_t len : {4096, 65536, 1 << 20}) {
            for (int32_t m : {2, 8, 64, 100}) {
                const std::vector<uint8_t> pattern = random.Draw(size_t(m));
                PlacedBuffer text(size_t(len), 7, direction.alignment, direction.guards.back());
                const std::vector<uint8_t> bytes = random.Draw(size_t(len));
                std::memcpy(text.data(), bytes.data(), bytes.size());
                const int32_t n = len - m + 1;
                for (int32_t position : {0, 1, 33, n / 2, n - 40, n - 17, n - 5, n - 1}) {
                    std::vector<uint8_t> saved(text.data() + position, text.data() + position + m);
                    std::memcpy(text.data() + position, pattern.data(), size_t(m));
                    int32_t index = kUntouched;
                    ASSERT_EQ(direction.find(text.data(), len, pattern.data(), m, &index), StatusOk);
                    EXPECT_EQ(index, direction.model(text.data(), len, pattern.data(), m)) << len << " " << m;
                    std::memcpy(text.data() + position, saved.data(), saved.size());
                }
            }
        }
    }
}

// Texts of a few frequent letters and blanks, long enough for the search to
// choose its filter bytes by how common they are: most start positions pass
// some of the filters, and copies of the pattern that differ in one byte sit
// everywhere, so only the full comparison tells the planted copy from them.
TEST(FindSubstring, ProseLikeTextsWithNearMisses) {
    RandomBytes random(11);
    for (const Direction& direction : kDirections) {
        for (int32_t len : {1100, 5000}) {
            for (int32_t m : {3, 8, 40, 300}) {
                const std::vector<uint8_t> pattern = random.Draw(size_t(m), " etaoinq");
                const int32_t n = len - m + 1;
                for (int32_t position : {0, 7, n / 3, n - 1}) {
                    PlacedBuffer text(size_t(len), 3, direction.alignment, direction.guards.back());
                    const std::vector<uint8_t> bytes = random.Draw(size_t(len), " etaoin");
                    std::memcpy(text.data(), bytes.data(), bytes.size());
                    for (int32_t miss = 0; miss + m <= len; miss += m + 5) {
                        std::memcpy(text.data() + miss, pattern.data(), size_t(m));
                        text.data()[miss + int32_t(random.Below(size_t(m)))] ^= 0x40;
                    }
                    std::memcpy(text.data() + position, pattern.data(), size_t(m));
                    int32_t index = kUntouched;
                    ASSERT_EQ(direction.find(text.data(), len, pattern.data(), m, &index), StatusOk);
                    EXPECT_EQ(index, direction.model(text.data(), len, pattern.data(), m)) << len << " " << m;
                }
            }
        }
    }
}

// A long search tests a pattern byte that ordinary text lacks (a capital
// here) alone, and goes back to the pair test once that byte keeps turning up
// without an occurrence. Decoys that hold that byte but nothing else of the
// pattern, or the whole pattern but one ordinary byte, come every `spacing`
// bytes: sparse enough that the search never goes back, or dense enough that
// it does early on; the occurrence is planted across the text, before and
// after that point, and judged against the model. The uncommon byte stands
// first, last, in the middle or several times, in patterns of 2 to 64 bytes.
TEST(FindSubstring, UncommonByteWithDecoys) {
    const int32_t len = 20000;
    RandomBytes random(12);
    std::vector<std::string> patterns = {"Holmes", "holmeS", "eQtaQoQ", "Qe", "aQe", "tQQ"};
    for (const int32_t m : {31, 32, 33, 64}) {
        for (const int32_t rare : {0, m / 2, m - 1}) {
            const std::vector<uint8_t> common = random.Draw(size_t(m), "etaoinshrdlu");
            std::string pattern(common.begin(), common.end());
            pattern[size_t(rare)] = 'Z';
            patterns.push_back(pattern);
        }
    }
    for (const std::string& pattern : patterns) {
        const int32_t m = int32_t(pattern.size());
        const int32_t n = len - m + 1;
        // The capitals alone at their places, and the pattern with its first
        // ordinary byte changed.
        std::string capitalsOnly = pattern;
        for (char& c : capitalsOnly)
            if (c >= 'a' && c <= 'z') c = 'x';
        std::string oneByteOff = pattern;
        oneByteOff[oneByteOff.find_first_not_of("HQSZ")] = 'x';
        for (const Direction& direction : kDirections) {
            for (const std::string& decoy : {capitalsOnly, oneByteOff}) {
                for (int32_t spacing : {70, 700, 7000}) {
                    PlacedBuffer text(size_t(len), 5, direction.alignment, direction.guards.back());
                    const std::vector<uint8_t> bytes = random.Draw(size_t(len), " etaoinshrdlu");
                    std::memcpy(text.data(), bytes.data(), bytes.size());
                    for (int32_t at = spacing / 2; at + m <= len; at += spacing + m)
                        std::memcpy(text.data() + at, decoy.data(), size_t(m));
                    const auto* p = Bytes(pattern);
                    int32_t index = kUntouched;
                    ASSERT_EQ(direction.find(text.data(), len, p, m, &index), StatusOk);
                    ASSERT_EQ(index, -1) << pattern << " / " << decoy << " " << spacing;
                    for (int32_t position = 0; position < n; position += 97) {
                        for (int32_t planted : {position, n - 1 - position}) {
                            std::vector<uint8_t> saved(text.data() + planted, text.data() + planted + m);
                            std::memcpy(text.data() + planted, p, size_t(m));
                            ASSERT_EQ(direction.find(text.data(), len, p, m, &index), StatusOk);
                            ASSERT_EQ(index, direction.model(text.data(), len, p, m))
                                << pattern << " / " << decoy << " spacing " << spacing << " at " << planted;
                            std::memcpy(text.data() + planted, saved.data(), saved.size());
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
