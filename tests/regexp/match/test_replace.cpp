// Replacement formats and replacement: the pieces a format parses into, the
// expansion of references, the single and global forms, and destinations of
// every size, on buffers that end at an inaccessible page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "regexp_search.h"

namespace zorch::test {
namespace {

class ParsedFormat {
public:
    explicit ParsedFormat(const char* format) {
        int32_t size = 0;
        EXPECT_EQ(zorsRegExpReplaceGetSize(format, &size), StatusOk);
        storage_.assign(size_t(size) / 8 + 1, 0x5A5A5A5A5A5A5A5Aull);
        status_ = zorsRegExpReplaceInit(format, state());
    }
    RegExpReplaceState* state() { return reinterpret_cast<RegExpReplaceState*>(storage_.data()); }
    StatusCode status() const { return status_; }
    // The pieces as text: literals in quotes, references as $N.
    std::string Pieces() {
        std::string out;
        for (int32_t k = 0; k < state()->pieceCount; ++k) {
            const FormatPiece& piece = state()->pieces[k];
            // Appended piece by piece: a literal + a temporary string draws a
            // false -Wrestrict from GCC 12's inlined char_traits.
            if (piece.kind == OpString) {
                out += '\'';
                out.append(reinterpret_cast<const char*>(piece.bytes), size_t(piece.value));
                out += '\'';
            } else {
                out += '$';
                out += std::to_string(piece.value);
            }
        }
        return out;
    }

private:
    std::vector<uint64_t> storage_;
    StatusCode status_ = StatusOk;
};

TEST(ReplaceFormat, Pieces) {
    struct Case {
        const char* format;
        const char* pieces;
    };
    const Case cases[] = {
        {"a$1", "'a'$1"},          {"$&", "$0"},           {"\\$1", "$1"},          {"a\\b", "'a''b'"},
        {"$1\\2", "$1'2'"},        {"\\\\", ""},           {"x$12y", "'x'$12'y'"},  {"$01", "$1"},
        {"", ""},                  {"$&$&", "$0$0"},
        {"$4294967295", "$1073741823"},  // stops growing, as the compiler's numbers do
    };
    for (const Case& t : cases) {
        ParsedFormat format(t.format);
        ASSERT_EQ(format.status(), StatusOk) << t.format;
        EXPECT_EQ(format.Pieces(), t.pieces) << t.format;
    }
}

TEST(ReplaceFormat, ErrorsAndSizes) {
    for (const char* bad : {"$0", "$", "$x", "a$", "$00", "a$&$"}) {
        int32_t size = 0;
        ASSERT_EQ(zorsRegExpReplaceGetSize(bad, &size), StatusOk);
        std::vector<uint8_t> storage(size_t(size), 0xA5);
        EXPECT_EQ(zorsRegExpReplaceInit(bad, reinterpret_cast<RegExpReplaceState*>(storage.data())),
                  StatusBadReference)
            << bad;
        EXPECT_EQ(storage, std::vector<uint8_t>(size_t(size), 0xA5)) << "a bad format writes nothing: " << bad;
    }
    int32_t size = 0;
    EXPECT_EQ(zorsRegExpReplaceGetSize(nullptr, &size), StatusOk);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(zorsRegExpReplaceGetSize("", &size), StatusOk);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(zorsRegExpReplaceGetSize("a$1", &size), StatusOk);
    EXPECT_EQ(size, 16 + 16 * 3);
    EXPECT_EQ(zorsRegExpReplaceGetSize("a", nullptr), StatusNullPointer);
    EXPECT_EQ(zorsRegExpReplaceInit("a", nullptr), StatusNullPointer);
    ParsedFormat none(nullptr);
    EXPECT_EQ(none.status(), StatusOk);
    EXPECT_EQ(none.state()->pieces, nullptr);
    EXPECT_EQ(none.state()->pieceCount, 0);
    // A format whose state would not fit in the size's 32 bits.
    const std::string huge(134217727, 'a');
    size = -1;
    EXPECT_EQ(zorsRegExpReplaceGetSize(huge.c_str(), &size), StatusBadLength);
    EXPECT_EQ(size, -1);
    RegExpReplaceState small{};
    EXPECT_EQ(zorsRegExpReplaceInit(huge.c_str(), &small), StatusBadLength);
}

struct Replaced {
    StatusCode status;
    std::string output;
    int32_t consumed;
};

// One call with `room` bytes of destination that end at an inaccessible page.
Replaced ReplaceOnce(RegExpState* state, RegExpReplaceState* format, const std::string& subject, int32_t room,
                     int32_t capacity = 64) {
    GuardedBuffer src = Guarded(subject.data(), subject.size());
    GuardedBuffer dst{size_t(room)};
    std::vector<RegExpMatch> records(static_cast<size_t>(capacity));
    int32_t srcLen = src.length();
    int32_t dstLen = room;
    int32_t count = capacity;
    const StatusCode status =
        zorsRegExpReplace_8u(src.data(), &srcLen, dst.data(), &dstLen, records.data(), &count, state, format);
    if (status < 0 && count > 0) return {status, "", -1};
    return {status, std::string(reinterpret_cast<const char*>(dst.data()), size_t(dstLen)), srcLen};
}

struct ReplaceCase {
    const char* pattern;
    const char* options;
    const char* format;
    std::string subject;
    const char* expected;
    int32_t capacity = 64;
    StatusCode status = StatusOk;
};

TEST(Replace, Expansions) {
    const ReplaceCase cases[] = {
        {"b+", nullptr, "<$&>", "abbcb", "a<bb>cb"},
        {"b+", "g", "<$&>", "abbcb", "a<bb>c<b>"},
        {"(\\w+)@(\\w+)", "g", "$2 at $1", "x@y, me@home", "y at x, home at me"},
        {"(a)|b", "g", "[$1]", "ab", "[a][]"},        // a group that did not take part gives nothing
        {"(a)", "g", "[$2$7]", "aa", "[][]"},          // nor does a group the pattern lacks
        {"a", "g", "", "banana", "bnn"},               // an empty format deletes
        {"x*", "g", "-", "ab", "-a-b-"},
        {"\\d", "g", "$4294967295", "1a2", "a"},       // a huge reference names no group
        {"(a)(b)", nullptr, "$2$1", "xaby", "xy", 1, StatusGroupsTruncated},  // one record: only $& could expand
        {"(a)(b)", nullptr, "$&", "xaby", "xaby", 1, StatusGroupsTruncated},
        {"q", "g", "z", "abc", "abc"},
        // A match whose records the array cut short is copied as it stands.
        {"(\\d)", "g", "<$1>", "1a2b3", "<1>a2b3", 3},
        {"(\\d)", "g", "<$1>", "1a2b3", "<1>a<2>b3", 4},
        // Not even one whole match: it is expanded, and the search says so.
        {"(\\d)(\\d)", "g", "<$2>", "12", "<>", 1, StatusGroupsTruncated},
    };
    for (const ReplaceCase& t : cases) {
        CompiledRegExp re(t.pattern, t.options);
        ParsedFormat format(t.format);
        ASSERT_EQ(format.status(), StatusOk) << t.format;
        const Replaced out = ReplaceOnce(re.state(), format.state(), t.subject, 256, t.capacity);
        EXPECT_EQ(out.status, t.status) << t.pattern << " / " << t.format;
        EXPECT_EQ(out.output, t.expected) << t.pattern << " / " << t.format << " on " << t.subject;
        EXPECT_EQ(out.consumed, int32_t(t.subject.size())) << t.pattern;
    }
}

TEST(Replace, ArgumentsAndLimits) {
    CompiledRegExp re("a");
    ParsedFormat format("b");
    uint8_t src[4] = {'a', 'a', 'a', 'a'};
    uint8_t dst[8];
    RegExpMatch records[4];
    int32_t srcLen = 4, dstLen = 8, count = 4;
    auto call = [&]() { return zorsRegExpReplace_8u(src, &srcLen, dst, &dstLen, records, &count, re.state(), format.state()); };
    EXPECT_EQ(zorsRegExpReplace_8u(src, &srcLen, dst, &dstLen, records, &count, re.state(), nullptr), StatusNullPointer);
    EXPECT_EQ(zorsRegExpReplace_8u(src, nullptr, dst, &dstLen, records, &count, re.state(), format.state()),
              StatusNullPointer);
    srcLen = 0;
    EXPECT_EQ(call(), StatusBadSize);
    srcLen = 4;
    dstLen = 0;
    EXPECT_EQ(call(), StatusBadSize);
    dstLen = 8;
    count = 0;
    EXPECT_EQ(call(), StatusBadSize);
    count = 4;
    re.state()->magic = 0;
    EXPECT_EQ(call(), StatusBadRegExpState);
    // A search that meets the limit with no match copies the subject as it stands.
    CompiledRegExp limited("a");
    zorsRegExpSetMatchLimit(0, limited.state());
    const Replaced out = ReplaceOnce(limited.state(), format.state(), "xax", 16);
    EXPECT_EQ(out.status, StatusMatchLimitExceeded);
    EXPECT_EQ(out.output, "xax");
}

// With every room from 1 byte up, a caller that goes on from the reported
// counts (growing the room only when a part cannot fit at all) gets the full
// result; no call fills the last byte of its destination unless nothing matched.
TEST(Replace, EveryDestinationSize) {
    const ReplaceCase cases[] = {
        {"[aeiou]", "g", "<$&>", "the quick brown fox jumps", ""},
        {"(\\d+)-(\\d+)", "g", "$2..$1", "1-22 333-4444 x 5-6", ""},
        {"\\s+", "g", "", "a  b   c d", ""},
        {"q", "g", "z", "no match here", ""},
    };
    for (const ReplaceCase& t : cases) {
        CompiledRegExp re(t.pattern, t.options);
        ParsedFormat format(t.format);
        const std::string full = ReplaceOnce(re.state(), format.state(), t.subject, 1024).output;
        for (int32_t room = 1; room <= int32_t(full.size()) + 1; ++room) {
            std::string assembled;
            std::string rest = t.subject;
            int32_t size = room;
            while (!rest.empty()) {
                const Replaced part = ReplaceOnce(re.state(), format.state(), rest, size);
                ASSERT_GE(part.status, 0);
                if (part.consumed < int32_t(rest.size()) && full != t.subject) {
                    EXPECT_LT(int32_t(part.output.size()), size) << "the last byte stays free";
                }
                assembled += part.output;
                if (part.consumed == 0) {
                    size *= 2;  // not even the first part fits
                    continue;
                }
                rest.erase(0, size_t(part.consumed));
            }
            EXPECT_EQ(assembled, full) << t.pattern << " with room " << room;
        }
    }
}

}  // namespace
}  // namespace zorch::test
