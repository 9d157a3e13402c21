// The replacement with its fast paths against the same replacement without
// them. A one-literal pattern is searched a window at a time, with the text
// each window passed written at once; the plain path searches the whole
// subject first. Both must leave the same bytes in the whole destination (past
// the reported length too), the same lengths, records, count and status, at
// every kind of room: too small for the first part, cut in an expansion, cut
// before the rest, and enough.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "random_bytes.h"
#include "regexp/match/replace.h"
#include "regexp_search.h"

namespace zorch::test {
namespace {

struct Replaced {
    StatusCode status;
    int32_t srcLen;
    int32_t dstLen;
    int32_t count;
    std::string records;
    std::vector<uint8_t> dst;
};

Replaced ReplaceOnce(RegExpState* state, const RegExpReplaceState* format, const GuardedBuffer& text, int32_t room,
                     int32_t capacity, bool fastPaths) {
    GuardedBuffer dst{size_t(room)};
    for (int32_t k = 0; k < room; ++k) dst[size_t(k)] = 0xEE;
    std::vector<RegExpMatch> records(size_t(capacity), RegExpMatch{nullptr, -7});
    Replaced out{};
    out.srcLen = text.length();
    out.dstLen = room;
    out.count = capacity;
    regexp::SearchControls controls;
    controls.fastPaths = fastPaths;
    out.status = regexp::ReplaceWith(text.data(), &out.srcLen, dst.data(), &out.dstLen, records.data(), &out.count,
                                     state, format, controls);
    out.records = RecordsText(records.data(), out.count, text.data());
    out.dst.assign(dst.data(), dst.data() + room);
    return out;
}

// A long subject of `filler` with `needle` at random places and across every
// multiple of 4096 bytes, where a window of the search may end.
std::string Planted(RandomBytes& random, size_t length, const std::string& filler, const std::string& needle,
                    size_t every) {
    std::string text;
    text.reserve(length);
    while (text.size() < length) text += char(filler[random.Below(filler.size())]);
    for (size_t at = 4096 - needle.size() / 2; at + needle.size() <= length; at += 4096)
        text.replace(at - random.Below(needle.size()), needle.size(), needle);
    for (size_t k = 0; every != 0 && k < length / every; ++k)
        text.replace(random.Below(length - needle.size()), needle.size(), needle);
    return text;
}

// A subject of `filler` with `needle` at each of `places`.
std::string PlacedAt(size_t length, char filler, const std::string& needle, std::initializer_list<size_t> places) {
    std::string text(length, filler);
    for (const size_t at : places) text.replace(at, needle.size(), needle);
    return text;
}

TEST(ReplaceFastPaths, LiteralWindowsWriteAsThePlainPath) {
    RandomBytes random(20270103);
    struct Case {
        std::string pattern;
        const char* options;
        const char* format;
        std::string subject;
        int32_t textFormat = RegExpFormatBytes;
    };
    const Case cases[] = {
        {"abab", "g", "<$&>", Planted(random, 150000, "ab", "abab", 0)},  // dense, every window end crossed
        {"b", "g", "", Planted(random, 100000, "ab", "b", 0)},            // deletes
        {"needle", "g", "$&$&", Planted(random, 200000, "xyz ", "needle", 20000)},
        {"NeEdLe", "gi", "[$&]", Planted(random, 120000, "xyz ", "nEEdle", 30000)},
        {"needle", nullptr, "N", Planted(random, 90000, "xyz ", "needle", 0)},  // the first match only
        {"absent", "g", "?", Planted(random, 100000, "xyz ", "q", 0)},         // no match at all
        {"\xC3\xA9t\xC3\xA9", "g", "summer", Planted(random, 80000, "a\xC3\xA9t", "\xC3\xA9t\xC3\xA9", 5000),
         RegExpFormatUtf8},
        // Occurrences that overlap one another, so that where one window's
        // search ends decides where the next one's first match begins.
        {"aaa", "g", "<>", std::string(140000, 'a')},
        {"aab", "g", "$&$&", Planted(random, 140000, "a", "aab", 3000)},
        // Literals as long as a block of the substring search and around it.
        {"0123456789abcdefghijklmnopqrstu", "g", "", Planted(random, 140000, "01 ", "0123456789abcdefghijklmnopqrstu", 9000)},
        {"0123456789abcdefghijklmnopqrstuv", "gi", "#", Planted(random, 140000, "01 ", "0123456789ABCDEFGHIJKLMNOPQRSTUV", 9000)},
        {"0123456789abcdefghijklmnopqrstuvw", "g", "$&", Planted(random, 140000, "01 ", "0123456789abcdefghijklmnopqrstuvw", 0)},
        {std::string(63, 'z') + "y", "g", "[]", Planted(random, 140000, "z", std::string(63, 'z') + "y", 7000)},
        // The last start a 64 KiB window holds and the first of the next one,
        // for the first match only too.
        {"needle", "g", "<$&>", PlacedAt(150000, 'x', "needle", {65535, 131072, 149994})},
        {"needle", nullptr, "N", PlacedAt(150000, 'x', "needle", {65536})},
        {"q", "g", "QQ", PlacedAt(150000, 'x', "q", {0, 65535, 65536, 131071, 131072, 149999})},
    };
    int compared = 0;
    for (const Case& t : cases) {
        CompiledRegExp re(t.pattern, t.options);
        ASSERT_EQ(re.status(), StatusOk) << t.pattern;
        ASSERT_EQ(zorsRegExpSetFormat(t.textFormat, re.state()), StatusOk);
        char described[600];
        regexp::DescribeSearch(re.state(), described, int32_t(sizeof described));
        ASSERT_NE(std::string(described).find("strategy literal;"), std::string::npos) << t.pattern << ": " << described;
        int32_t size = 0;
        ASSERT_EQ(zorsRegExpReplaceGetSize(t.format, &size), StatusOk);
        std::vector<uint64_t> formatStorage(size_t(size) / 8 + 1);
        auto* format = reinterpret_cast<RegExpReplaceState*>(formatStorage.data());
        ASSERT_EQ(zorsRegExpReplaceInit(t.format, format), StatusOk);
        const GuardedBuffer text = Guarded(t.subject.data(), t.subject.size());
        const int32_t length = text.length();
        const int32_t full = ReplaceOnce(re.state(), format, text, 4 * length + 16, 1 << 17, false).dstLen;
        // Rooms at the edges of the whole output and of the subject, and between.
        std::vector<int32_t> rooms = {1, 2, 7, full - 1, full, full + 1, full + 2, length - 1, length, length + 1};
        for (int k = 0; k < 12; ++k) rooms.push_back(1 + int32_t(random.Below(size_t(full) + 8)));
        // Just short of the whole output, where the text a window passed is
        // written early or not.
        for (int32_t k = 2; k <= 40; k += 3) rooms.push_back(full - k);
        for (const int32_t capacity : {1, 2, 9, 1 << 17}) {
            for (const int32_t room : rooms) {
                if (room < 1) continue;
                const Replaced fast = ReplaceOnce(re.state(), format, text, room, capacity, true);
                const Replaced plain = ReplaceOnce(re.state(), format, text, room, capacity, false);
                ++compared;
                const std::string where = std::string(t.pattern) + " room " + std::to_string(room) + " records " +
                                          std::to_string(capacity);
                EXPECT_EQ(fast.status, plain.status) << where;
                EXPECT_EQ(fast.srcLen, plain.srcLen) << where;
                EXPECT_EQ(fast.dstLen, plain.dstLen) << where;
                EXPECT_EQ(fast.count, plain.count) << where;
                EXPECT_EQ(fast.records, plain.records) << where;
                EXPECT_TRUE(fast.dst == plain.dst) << where << ": the destinations differ";
            }
        }
    }
    EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace zorch::test
