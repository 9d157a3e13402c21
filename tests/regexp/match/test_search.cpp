// The search driver: global searches and their empty matches, the record
// counts and statuses, the argument tests, the match limit and the stack guard.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <string>
#include <vector>

#include "random_bytes.h"
#include "random_text.h"
#include "regexp_search.h"
#include "scalar_utf.h"

namespace zorch::test {
namespace {

struct SearchCase {
    const char* pattern;
    const char* options;
    std::string subject;
    int32_t capacity;
    StatusCode status;
    int32_t count;
    const char* records;
    int32_t format = RegExpFormatUtf8;
};

void CheckSearches(const std::vector<SearchCase>& cases) {
    for (const SearchCase& t : cases) {
        CompiledRegExp re(t.pattern, t.options);
        ASSERT_EQ(re.status(), StatusOk) << t.pattern;
        zorsRegExpSetFormat(t.format, re.state());
        const SearchOutcome out = Search(re.state(), t.subject, t.capacity);
        const std::string what = std::string(t.pattern) + " on \"" + t.subject + "\"";
        EXPECT_EQ(out.status, t.status) << what;
        EXPECT_EQ(out.count, t.count) << what;
        if (out.status >= 0) {
            EXPECT_EQ(out.records, t.records) << what;
        }
    }
}

TEST(Search, Global) {
    CheckSearches({
        {"x*", "g", "ab", 16, StatusOk, 3, "{0,0}{1,0}{2,0}"},
        // An empty match, then the longer one at the same place, then on.
        {"x*|ab", "g", "ab", 16, StatusOk, 3, "{0,0}{0,2}{2,0}"},
        // The retry sees the true rest of the subject, so \b is no false end.
        {"a*\\b", "g", "ab", 16, StatusOk, 2, "{0,0}{2,0}"},
        // An empty match steps over a whole character.
        {"x*", "g", "\xC3\xA9", 16, StatusOk, 2, "{0,0}{2,0}"},
        {"x*", "g", "\xC3\xA9", 16, StatusOk, 3, "{0,0}{1,0}{2,0}", RegExpFormatBytes},
        {".*", "g", "ab\ncd", 16, StatusOk, 4, "{0,2}{2,0}{3,2}{5,0}"},
        {"\\d", "g", "1a2b3", 16, StatusOk, 3, "{0,1}{2,1}{4,1}"},
        {"\\d", "g", "1a2b3", 2, StatusOk, 2, "{0,1}{2,1}"},
        // With groups, each match gives its groups, not the whole match.
        {"(\\d)", "g", "1a2b3", 16, StatusOk, 3, "{0,1}{2,1}{4,1}"},
        {"(a)|b", "g", "ab", 16, StatusOk, 2, "{0,1}{-1,-1}"},
        {"(a)(b)", "g", "abab", 3, StatusOk, 3, "{0,1}{1,1}{2,1}"},
        {"(a)(b)(c)", "g", "abc", 2, StatusGroupsTruncated, 2, "{0,1}{1,1}"},
        {"^a", "gm", "a\na\nba", 16, StatusOk, 2, "{0,1}{2,1}"},
        {"^a", "g", "aa", 16, StatusOk, 1, "{0,1}"},
        {"cat|dog", "g", "dog cat", 16, StatusOk, 2, "{0,3}{4,3}"},
        {"ab", "gi", "AB ab aB", 16, StatusOk, 3, "{0,2}{3,2}{6,2}"},
        {"", "g", "", 4, StatusOk, 1, "{0,0}"},
    });
}

// Starts the driver passes over (by the bytes a match can begin with, a byte
// every match needs, the run of a leading repeat) must never hide a match.
TEST(Search, SkippedStarts) {
    CheckSearches({
        {"(?:ab|cd)e", "g", "xxcde abe", 16, StatusOk, 2, "{2,3}{6,3}"},
        {"Watson|holmes", "gi", "HOLMES watson", 16, StatusOk, 2, "{0,6}{7,6}"},
        // (?i) holds to the end of the pattern, through the next alternatives.
        {"a(?i)b|(?i:c)d", "g", "aB Cd cD", 16, StatusOk, 3, "{0,2}{3,2}{6,2}"},
        {"a(?i:b)|c", "g", "aB C c", 16, StatusOk, 2, "{0,2}{5,1}"},
        {"[a-z]+@[a-z]+", "g", "no at here", 16, StatusOk, 0, ""},
        {"[a-z]+@[a-z]+", "g", "x aa@bb c@", 16, StatusOk, 1, "{2,5}"},
        {"[a-z]+@", "g", "abc abd@ e@", 16, StatusOk, 2, "{4,4}{9,2}"},
        {"[a-z]+@", nullptr, "ab\xC3\xA9" "cd@", 16, StatusOk, 1, "{4,3}"},
        {"[a-z]+@", nullptr, "ab\xC3\xA9" "cd@", 16, StatusOk, 1, "{4,3}", RegExpFormatBytes},
        {"\\w+:", nullptr, "a.bc:d", 16, StatusOk, 1, "{2,3}"},
        {"\\d+x", "g", "12 3x 45x", 16, StatusOk, 2, "{3,2}{6,3}"},
        {"[^ ]+!", nullptr, "ab \xC3\xA9!", 16, StatusOk, 1, "{3,3}"},
    });
}

// The scan for the bytes a match can begin with lets bytes of 0x80 and more
// through; a run of such bytes that are not in the set must still be passed.
TEST(Search, HighBytesOutsideTheFirstBytes) {
    struct Case {
        std::string subject;
        int32_t format;
        int32_t limit;
    };
    std::string u;
    for (int k = 0; k < 1500; ++k) u += "\xC3\xBC";
    const Case cases[] = {
        {u, RegExpFormatBytes, 10000},
        {std::string(3000, '\xA0').insert(0, 1, 'x'), RegExpFormatUtf8, 10000},
        {std::string(40, '\xF5'), RegExpFormatBytes, 100},
        {u + "\xC3\xA9", RegExpFormatUtf8, 10000},
    };
    CompiledRegExp re("\xC3\xA9");
    for (const Case& t : cases) {
        zorsRegExpSetFormat(t.format, re.state());
        zorsRegExpSetMatchLimit(t.limit, re.state());
        const SearchOutcome out = Search(re.state(), t.subject, 4);
        EXPECT_EQ(out.status, StatusOk);
        const size_t at = t.subject.find("\xC3\xA9");
        EXPECT_EQ(out.records, at == std::string::npos ? "" : RecordText(long(at), 2));
    }
}

TEST(Search, SingleRecords) {
    CheckSearches({
        {"(a)(b)", nullptr, "ab", 1, StatusGroupsTruncated, 1, "{0,2}"},
        {"(a)(b)", nullptr, "ab", 2, StatusGroupsTruncated, 2, "{0,2}{0,1}"},
        {"(a)(b)", nullptr, "ab", 9, StatusOk, 3, "{0,2}{0,1}{1,1}"},
        {"(a)(b)", nullptr, "xy", 9, StatusOk, 0, ""},
        // The earliest of an alternation of literals wins, the first written on a tie.
        {"cd|abc|ab", nullptr, "xabcd", 4, StatusOk, 1, "{1,3}"},
        {"b|ab", "i", "xAB", 4, StatusOk, 1, "{1,2}"},
        {"ab|cd", nullptr, "xyz", 4, StatusOk, 0, ""},
        // A required literal that does not occur leaves only the empty subject.
        {"a*b", nullptr, "aaa", 4, StatusOk, 0, ""},
        {"", nullptr, "", 4, StatusOk, 1, "{0,0}"},
    });
}

TEST(Search, ArgumentTests) {
    CompiledRegExp re("a");
    const uint8_t text[] = "a";
    RegExpMatch records[2];
    int32_t count = 2;
    EXPECT_EQ(zorsRegExpFind_8u(nullptr, 1, re.state(), records, &count), StatusNullPointer);
    EXPECT_EQ(zorsRegExpFind_8u(text, 1, nullptr, records, &count), StatusNullPointer);
    EXPECT_EQ(zorsRegExpFind_8u(text, 1, re.state(), nullptr, &count), StatusNullPointer);
    EXPECT_EQ(zorsRegExpFind_8u(text, 1, re.state(), records, nullptr), StatusNullPointer);
    EXPECT_EQ(zorsRegExpFind_8u(text, -1, re.state(), records, &count), StatusBadLength);
    EXPECT_EQ(count, 2);
    count = 0;
    EXPECT_EQ(zorsRegExpFind_8u(text, 1, re.state(), records, &count), StatusBadSize);
    EXPECT_EQ(count, 0);
    count = 2;
    re.state()->magic ^= 1;
    EXPECT_EQ(zorsRegExpFind_8u(text, 1, re.state(), records, &count), StatusBadRegExpState);
    EXPECT_EQ(count, 2);
}

TEST(Search, MatchLimit) {
    // Below 4 there is no depth at all: every search overflows at once, except
    // an alternation of literals, which needs no interpreter.
    for (int32_t limit = 0; limit < 4; ++limit) {
        for (const char* pattern : {"a", "", "(a)|b", "x*"}) {
            CompiledRegExp re(pattern);
            ASSERT_EQ(zorsRegExpSetMatchLimit(limit, re.state()), StatusOk);
            const SearchOutcome out = Search(re.state(), "ab", 4);
            EXPECT_EQ(out.status, StatusMatchLimitExceeded) << pattern << " limit " << limit;
            EXPECT_EQ(out.count, 0) << pattern;
        }
        CompiledRegExp words("ab|cd");
        zorsRegExpSetMatchLimit(limit, words.state());
        EXPECT_EQ(Search(words.state(), "xcd", 4).status, StatusOk);
    }
    // A bracket-class repeat nests a level per character, a byte repeat does not.
    const std::string run(4000, 'a');
    CompiledRegExp set("[a-z]*$");
    EXPECT_EQ(Search(set.state(), run, 4).status, StatusMatchLimitExceeded);
    ASSERT_EQ(zorsRegExpSetMatchLimit(20000, set.state()), StatusOk);
    EXPECT_EQ(Search(set.state(), run, 4).records, "{0,4000}");
    CompiledRegExp bytes("a*$");
    EXPECT_EQ(Search(bytes.state(), run, 4).records, "{0,4000}");
    // At the edge: of the depth (a quarter of the limit) the driver's unit and
    // the class's frame take two and each letter one, and the end of the match
    // needs none of its own; runs around that length, long enough for the
    // vector scan.
    for (int32_t limit : {40, 100, 404, 1000}) {
        const int32_t depth = limit / 4;
        for (int32_t letters = depth - 4; letters <= depth + 1; ++letters) {
            const std::string subject(size_t(letters), 'a');
            CompiledRegExp nests("[a-z]+");
            ASSERT_EQ(zorsRegExpSetMatchLimit(limit, nests.state()), StatusOk);
            const SearchOutcome out = Search(nests.state(), subject, 4);
            if (letters <= depth - 2) {
                EXPECT_EQ(out.records, "{0," + std::to_string(letters) + "}") << "limit " << limit;
            } else {
                EXPECT_EQ(out.status, StatusMatchLimitExceeded) << letters << " letters, limit " << limit;
            }
            for (const char* oneLevel : {"a+", "(?i)A+", "\\C+", "\\w+"}) {
                CompiledRegExp holds(oneLevel);
                ASSERT_EQ(zorsRegExpSetMatchLimit(limit, holds.state()), StatusOk);
                EXPECT_EQ(Search(holds.state(), subject, 4).records, "{0," + std::to_string(letters) + "}")
                    << oneLevel << " limit " << limit;
            }
        }
    }
    // An overflow in the rest after a lazy repeat fails only that choice; the
    // match found later is as long as the text it covers.
    for (int32_t limit = 8; limit <= 40; ++limit) {
        CompiledRegExp lazy("a*?[ab]?a");
        zorsRegExpSetMatchLimit(limit, lazy.state());
        for (const std::string subject : {"a", "aa", "aaa", "aaaa"}) {
            GuardedBuffer text = Guarded(subject.data(), subject.size());
            RegExpMatch record{nullptr, -7};
            int32_t count = 1;
            const StatusCode status = zorsRegExpFind_8u(text.data(), text.length(), lazy.state(), &record, &count);
            if (status >= 0 && count == 1) {
                EXPECT_LE(record.start - text.data() + record.length, text.length()) << "limit " << limit;
            }
        }
    }
    // A branch refused because the limit is used up fails, and the search then
    // says the limit was met, rather than report a match found on another
    // path as if nothing had been cut off.
    CompiledRegExp refused(".\\w(?!\\w?|(b|[^\\d]b[a-c]))a|$");
    ASSERT_EQ(zorsRegExpSetMatchLimit(16, refused.state()), StatusOk);
    EXPECT_EQ(Search(refused.state(), " \nbbbxbba", 4).status, StatusMatchLimitExceeded);
    ASSERT_EQ(zorsRegExpSetMatchLimit(10000, refused.state()), StatusOk);
    EXPECT_EQ(Search(refused.state(), " \nbbbxbba", 4).records, "{9,0}{-1,-1}");
    // Small limits where a start left out would have been refused for want of
    // budget, and a group whose opening overflowed: it did not take part, and
    // says so rather than keep the empty capture it began with.
    struct LimitCase {
        const char* pattern;
        const char* options;
        const char* subject;
        int32_t limit;
        StatusCode status;
        const char* records;
    };
    const LimitCase limited[] = {
        {".*\\d", "s", "b ab\nb a", 13, StatusMatchLimitExceeded, ""},
        {".*\\d", "s", "b ab\nb a", 10000, StatusOk, ""},
        {".*\\d", "s", "b ab\nb 1", 10000, StatusOk, "{0,8}"},
        {".?(.)|c", nullptr, "c", 16, StatusOk, "{0,1}{-1,-1}"},
    };
    for (const LimitCase& t : limited) {
        CompiledRegExp re(t.pattern, t.options);
        ASSERT_EQ(zorsRegExpSetMatchLimit(t.limit, re.state()), StatusOk);
        const SearchOutcome out = Search(re.state(), t.subject, 4);
        EXPECT_EQ(out.status, t.status) << t.pattern << " limit " << t.limit;
        if (out.status >= 0) {
            EXPECT_EQ(out.records, t.records) << t.pattern << " limit " << t.limit;
        }
    }
    // A global search that meets the limit says so.
    CompiledRegExp global("[a-z]*x|b", "g");
    EXPECT_EQ(Search(global.state(), "b" + run, 4).status, StatusMatchLimitExceeded);
}

// Catastrophic backtracking ends with the limit reported, in bounded time.
TEST(Search, BoundedWork) {
    const std::string as(28, 'a');
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"(a|a)*b", as + "cb"},   {"(a*)*b", as + "cb"},       {"(a+)+b", as + "cb"},
        {"(a|aa)+b", as + "cb"}, {"(.*a){12}b", as + "cb"},   {"^(a?){25}a{25}$", std::string(25, 'a')},
        {"^(\\w+\\s?)*$", std::string(30, 'a') + "!"},
    };
    // Also with a limit far above the default, as a caller with a big stack sets it.
    for (int32_t limit : {10000, 4000000})
    for (const auto& [pattern, subject] : cases) {
        CompiledRegExp re(pattern);
        ASSERT_EQ(re.status(), StatusOk) << pattern;
        ASSERT_EQ(zorsRegExpSetMatchLimit(limit, re.state()), StatusOk);
        const auto start = std::chrono::steady_clock::now();
        const SearchOutcome out = Search(re.state(), subject, 4);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(out.status == StatusMatchLimitExceeded || out.status == StatusOk) << pattern;
        EXPECT_LT(seconds, 5.0) << pattern;  // generous: the machine is shared
    }
}

// Long runs that every start inside them would scan again: the search passes
// over the run of a leading repeat once a start in it has failed (for a
// minimum of 0 too), and every character a repeat tests counts toward the
// step budget, so these end in time linear in the subject, with the match
// where it is or with the limit reported.
TEST(Search, LongRunsEndInLinearTime) {
    const std::string run = std::string(1 << 20, 'a') + "!0";
    const std::string at = RecordText(long(run.size() - 1), 1);
    struct Case {
        const char* pattern;
        const char* options;
        const std::string& subject;
        int32_t limit;
        StatusCode status;
        std::string records;
    };
    const std::string as(3000, 'a');
    const Case cases[] = {
        {"\\w*0", nullptr, run, 10000, StatusOk, at},
        {"\\w*0", nullptr, run, 10000000, StatusOk, at},
        {"[a-z]*0", nullptr, run, 10000, StatusMatchLimitExceeded, ""},  // a level per character: it overflows
        {"[a-z]*0", nullptr, run, 10000000, StatusOk, at},
        {"[a-z]*?0", nullptr, run, 10000, StatusOk, at},
        {"[a-z]*?0", nullptr, run, 10000000, StatusOk, at},
        {"\\w*\\d", nullptr, run, 10000, StatusOk, at},
        {"\\w*\\d", nullptr, run, 10000000, StatusOk, at},
        {"(?:a|b)*0", nullptr, run, 10000, StatusMatchLimitExceeded, ""},
        // Every give-back of the outer repeat rescans the rest: the budget ends it.
        {"a(?:.*)(?:.*xy)|\\d", "s", as, 10000, StatusMatchLimitExceeded, ""},
        {"a(?:.*)(?:.*xy)|\\d", "s", as, 10000000, StatusMatchLimitExceeded, ""},
    };
    for (const Case& t : cases) {
        CompiledRegExp re(t.pattern, t.options);
        ASSERT_EQ(zorsRegExpSetMatchLimit(t.limit, re.state()), StatusOk);
        const auto start = std::chrono::steady_clock::now();
        const SearchOutcome out = Search(re.state(), t.subject, 1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(out.status, t.status) << t.pattern << " limit " << t.limit;
        if (out.status >= 0) {
            EXPECT_EQ(out.records, t.records) << t.pattern << " limit " << t.limit;
        }
        EXPECT_LT(seconds, 5.0) << t.pattern;  // generous: the machine is shared
    }
}

struct DeepSearch {
    StatusCode status;
    double seconds;
};

void* RunDeepSearch(void* argument) {
    auto* result = static_cast<DeepSearch*>(argument);
    // Every iteration of the group nests frames: a megabyte of them goes far
    // deeper than 256 KiB of stack. No required literal cuts the subject short.
    CompiledRegExp re("(?:a|b)*\\d");
    zorsRegExpSetMatchLimit(10000000, re.state());
    const std::string subject(1 << 20, 'a');
    const auto start = std::chrono::steady_clock::now();
    RegExpMatch records[2];
    int32_t count = 2;
    result->status = zorsRegExpFind_8u(reinterpret_cast<const uint8_t*>(subject.data()), int32_t(subject.size()),
                                       re.state(), records, &count);
    result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return nullptr;
}

TEST(Search, SmallStackEndsTheSearch) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    DeepSearch result{StatusOk, 0};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, RunDeepSearch, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(result.status, StatusMatchLimitExceeded);
    EXPECT_LT(result.seconds, 5.0);
}


// On random UTF-8 text with malformed pieces, a global search in UTF-8 format
// starts every match where stepping by characters from the subject's start
// lands, and never reaches outside the subject.
TEST(Search, Utf8StartsOnCharacters) {
    RandomBytes random(51);
    const char* patterns[] = {".", "\\w+", "[^a]+", "\\p{L}+", "x*", "(?i)\\x{E9}", "\\X", "\\W", "[\\x{400}-\\x{4FF}]+"};
    for (int round = 0; round < 60; ++round) {
        const std::vector<uint8_t> text = DrawUtf8(random, 200 + random.Below(300));
        std::vector<bool> boundary(text.size() + 1, false);
        for (size_t at = 0; at < text.size();) {
            boundary[at] = true;
            at += ScalarUtf8Length(text.data() + at, uint32_t(text.size() - at));
        }
        boundary[text.size()] = true;
        for (const char* pattern : patterns) {
            CompiledRegExp re(pattern, "g");
            ASSERT_EQ(re.status(), StatusOk) << pattern;
            GuardedBuffer subject = Guarded(text.data(), text.size());
            std::vector<RegExpMatch> records(2048);
            int32_t count = int32_t(records.size());
            ASSERT_GE(zorsRegExpFind_8u(subject.data(), subject.length(), re.state(), records.data(), &count), 0);
            const uint8_t* last = subject.data();
            for (int32_t k = 0; k < count; ++k) {
                const size_t start = size_t(records[k].start - subject.data());
                ASSERT_LE(start + size_t(records[k].length), text.size()) << pattern;
                EXPECT_TRUE(boundary[start]) << pattern << " starts inside a character at " << start;
                EXPECT_GE(records[k].start, last) << pattern;
                last = records[k].start + records[k].length;
            }
        }
    }
}

}  // namespace
}  // namespace zorch::test
