// The search with its fast paths against the same search without them, on
// random patterns and subjects, in both formats and at limits from none to far
// above the default: records, counts and statuses must be the same. The one
// difference allowed is the library's own step budget (or the stack guard)
// ending the plain search where the fast one, which leaves tries out, finished.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "long_runs.h"
#include "random_patterns.h"
#include "regexp/match/search_driver.h"
#include "regexp_search.h"

namespace zorch::test {
namespace {

struct SearchRun {
    StatusCode status;
    int32_t count;
    std::string records;
    regexp::SearchReport report;
};

SearchRun SearchOnce(RegExpState* state, const GuardedBuffer& text, bool fastPaths, bool windowAtOnce = false) {
    std::vector<RegExpMatch> records(64, RegExpMatch{nullptr, -7});
    int32_t count = int32_t(records.size());
    regexp::SearchControls controls;
    controls.fastPaths = fastPaths;
    controls.windowAtOnce = windowAtOnce;
    SearchRun run{};
    run.status = regexp::RunSearch(text.data(), text.length(), state, records.data(), &count,
                                   regexp::GlobalRecords::Groups, controls, &run.report);
    run.count = count;
    // Records a failed global search already wrote stay written: all of them count.
    const int32_t shown = count >= 0 && count <= int32_t(records.size()) ? count : 0;
    run.records = RecordsText(records.data(), run.status < 0 ? int32_t(records.size()) : shown, text.data());
    return run;
}

// A fast search agrees with the plain one when both give the same answer, or
// when only the plain one was ended by one of the library's own guards (the
// step budget, the stack): the fast answer within them is the better one.
enum class Agreement { Same, PlainGuarded, Differs };

Agreement Compare(const SearchRun& fast, const SearchRun& plain) {
    if (fast.status == plain.status && fast.count == plain.count && fast.records == plain.records)
        return Agreement::Same;
    const bool plainGuarded = plain.report.stepBudgetSpent || plain.report.stackSpent;
    const bool fastGuarded = fast.report.stepBudgetSpent || fast.report.stackSpent;
    return plainGuarded && !fastGuarded ? Agreement::PlainGuarded : Agreement::Differs;
}

std::string BothAnswers(const SearchRun& fast, const SearchRun& plain) {
    return "\n  fast  " + std::to_string(fast.status) + " " + std::to_string(fast.count) + " " + fast.records +
           "\n  plain " + std::to_string(plain.status) + " " + std::to_string(plain.count) + " " + plain.records;
}

// Subjects over the patterns' alphabet, short and across several 32-byte
// blocks, some with UTF-8 characters and stray bytes of 0x80 and more.
std::string MakeSubject(RandomBytes& random, int round) {
    std::string subject = RandomSubject(random, round % 3 == 0 ? 120 : 24);
    if (round % 4 == 1) {
        static const char* const pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xFF", "\x80", "A", "B"};
        for (size_t k = random.Below(4); k > 0; --k)
            subject.insert(random.Below(subject.size() + 1), pieces[random.Below(6)]);
    }
    return subject;
}

// Patterns that the fast paths handle apart: leading runs, repeats that give
// back, literals under ignore-case, the anchor before a leading .*.
const char* const kShapedPatterns[] = {
    "\\w*0",     "[a-z]*0",  "[a-z]*?0",   "(?:a|b)*0",  "\\w*\\d",    "\\w+@\\w+", "[a-z]+ing",  ".*\\d",
    "(aa)\\1*a", "(a+)\\1b", "a(?:.*)(?:.*xy)|\\d",     "[^ ]+!",    "x*ab",      "(\\w+)\\s", "ab|cd",
    "(?i)abc",   "\\d+x",    "(?:ab|cd)e", "\\W*b",     "[ab]*?c",   "a.*?b",     "^\\w+$",    "\\s*\\w",
    // A leading repeat followed by a literal: the starts before the run that
    // ends at the literal's next occurrence are passed over.
    "[a-c]*?ab", "\\w+\\.x",  "a+b",        "[^a]+a",    "[a-c]+AB",  "\\S+ba",   "x*?1",       "[ab]{2,}c",
    "(\\w+)@(\\w+)", "(?:[a-c]+)b", "([ab]*?)c", "(\\W*)x",
    // Characters beyond ASCII that match by folding under ignore-case.
    "(?i)\xC3\x89" "a*b", "(?i)[a-z\xC3\x80-\xC3\x9E]+1", "x*(?i)\xC3\x89",
    // Starts ruled out by the bytes a match takes after its first.
    "(?:(?:1[0-2]|[ab]?[0-9])\\.){2}b", "\\d\\d\\.\\w", "(?:ab|c){2,}[^a]", "(?i)[k-s]{3}", "\\W\\w\\W\\d",
    "(?:\xC3\xA9|a)\\S{2}b", ".{2}\\d", "a(?i:b)c", "(?:x?){3}ab", "\\bab\\B\\w",
    // The same followed atom by atom: counted repeats unrolled, repeated
    // string tails, optional rounds.
    "(?:ab|c){2,3}x", "a{2}b{0,2}c", "(?:x?b){2}a", "(?:\\w\\.){2,}1", "[^a]{1,3}\\W", "abc{2,3}\\s",
    "\xC3\xA9{2}x", "(?:a|bc){1,20}\\.", "(?:(?:1[0-2]|[ab]?[0-9])\\.){3}(?:[a1]{2}|b)",
    "(?:[ab]c?\\.?){0,12}(?:a|1b){2,10}x",  // too many positions unrolled: followed as loops
};

std::string Describe(RegExpState* state) {
    char text[600];
    regexp::DescribeSearch(state, text, int32_t(sizeof text));
    return text;
}

// The strategy and the skips that a pattern gets, as the dump names them.
TEST(FastPaths, StrategyChosenAsDocumented) {
    struct Case {
        const char* pattern;
        const char* options;
        int32_t limit;
        const char* described;  // a part of the description
    };
    const Case cases[] = {
        {"Holmes", "g", 10000, "strategy literal;"},
        {"holmes", "i", 10000, "strategy literal;"},
        {"Holmes", nullptr, 7, "strategy start skips;"},  // no depth for a match
        {"Holmes", nullptr, 8, "strategy literal;"},
        {"\\xA9", nullptr, 10000, "strategy start skips;"},  // may begin inside a character
        {"cat|dog", nullptr, 10000, "strategy literal alternation;"},
        {"cat|dog", "g", 10000, "strategy start skips; anchor none; first bytes [c-d]"},
        {"[a-z]+ing", nullptr, 10000,
         "first bytes [a-z]; required byte -1; leading run yes; literal after the run \"ing\"; required literal "
         "\"ing\""},
        {"x*", nullptr, 10000, "literal after the run none; required literal none"},
        {"[\\w.+-]+@\\w+", nullptr, 10000, "required byte 64; leading run yes"},
        {"\\w*0", nullptr, 10000, "leading run yes"},
        {"[a-z]*?0", nullptr, 10000, "leading run yes"},
        {"(?:a|b)*0", nullptr, 10000, "leading run no"},
        {".*x", nullptr, 10000, "anchor line starts (leading .*)"},
        {"^a", "m", 10000, "anchor line starts;"},
        {"x*", nullptr, 10000, "first bytes any"},  // it can match the empty string
        {"(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9])\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9])", nullptr, 10000,
         "start window 11 bytes (depth 71, 39 positions)"},
        {"a\\w{3,}\\.", nullptr, 10000, "start window 5 bytes"},
        {"(a)\\1x", nullptr, 10000, "start window no"},  // a back-reference
        {"^ab", nullptr, 10000, "start window no"},       // anchored: one start
    };
    for (const Case& t : cases) {
        CompiledRegExp re(t.pattern, t.options);
        ASSERT_EQ(re.status(), StatusOk) << t.pattern;
        ASSERT_EQ(zorsRegExpSetMatchLimit(t.limit, re.state()), StatusOk);
        EXPECT_NE(Describe(re.state()).find(t.described), std::string::npos)
            << t.pattern << ": " << Describe(re.state());
    }
}

// The starts before the run that ends at the literal after a leading class
// repeat are passed over only while every run among them is shorter than the
// depth left (the repeat holds a level per character): runs of the letters
// around that length, at limits where it is small, against the plain search.
TEST(FastPaths, LiteralAfterARunAtTheDepthEdge) {
    CompiledRegExp re("[a-z]+0");
    ASSERT_EQ(re.status(), StatusOk);
    int compared = 0;
    for (int32_t limit = 120; limit <= 400; limit += 8) {
        ASSERT_EQ(zorsRegExpSetMatchLimit(limit, re.state()), StatusOk);
        const int32_t depth = limit / 4;
        for (int32_t run = 1; run <= depth + 4; ++run) {
            if (run < 1) continue;
            for (const std::string tail : {" b0", " 0", "0", " bb"}) {
                const std::string subject = "x " + std::string(size_t(run), 'a') + tail;
                const GuardedBuffer text = Guarded(subject.data(), subject.size());
                const SearchRun fast = SearchOnce(re.state(), text, true);
                const SearchRun plain = SearchOnce(re.state(), text, false);
                ++compared;
                EXPECT_EQ(fast.status, plain.status) << "limit " << limit << " run " << run << " tail " << tail;
                EXPECT_EQ(fast.records, plain.records) << "limit " << limit << " run " << run << " tail " << tail;
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

// A subject without the required literal leaves an empty part and one attempt
// at its end, left out while that attempt has every budget it could need:
// patterns with and without repeated groups at every limit up to past that
// bound, against the plain search.
TEST(FastPaths, MissingRequiredLiteralAtTheBudgetEdge) {
    const char* const patterns[] = {"[a-z]+ing", "(?:ab)+ing", "(a|b)*x\\d", "(?:(x)|y)?z+q", "a?b?(?=c)cd"};
    const char* const subjects[] = {"", "in", "running", "ab ab x ab", "yz zzz", "ccc"};
    int compared = 0;
    for (const char* pattern : patterns) {
        for (const char* options : {static_cast<const char*>(nullptr), "g"}) {
            CompiledRegExp re(pattern, options);
            ASSERT_EQ(re.status(), StatusOk) << pattern;
            for (int32_t limit = 0; limit <= 260; ++limit) {
                ASSERT_EQ(zorsRegExpSetMatchLimit(limit, re.state()), StatusOk);
                for (const char* subject : subjects) {
                    const GuardedBuffer text = Guarded(subject, strlen(subject));
                    const SearchRun fast = SearchOnce(re.state(), text, true);
                    const SearchRun plain = SearchOnce(re.state(), text, false);
                    ++compared;
                    EXPECT_EQ(fast.status, plain.status) << pattern << " limit " << limit << " on '" << subject << "'";
                    EXPECT_EQ(fast.records, plain.records) << pattern << " limit " << limit << " on '" << subject << "'";
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

// Repeats of a byte, a case-folded byte, any byte and the dot over long runs
// (found 32 bytes at a time with the fast paths, one character at a time
// without), greedy and lazy, giving back to a literal, at small limits and
// large, in both formats, next to an inaccessible page at either end.
TEST(FastPaths, LongRunsOfOneByte) {
    const char* const patterns[] = {
        "a*b",       "a+b",        "a*?b",        "a+?y",       "a{2,40}b",   "a{0,33}?b",  "xa*",
        "a*",        "(?i)x+y",    "(?i)x*?y",    "(?i)x{9,}",  "(?i)fx+y",   "(?i)k+\\d",  "(?i)fook*",
        "\\C*x",     "\\C+?y",     "\\C{5,50}b",  "\\C*",       "a*\\C",      ".*foo",      "(?s).*foo",
        ".*?foo",    "(?s).*?y",   "\\xC3*\\xA9", "(a*)(b)",    "(?:a*|b)c",  "[ax]*b",     "[a-z]+y",
        "[a-z]*?y",  "\\w*b",      "(?m)^a*$",    "(?i)[x]+y",  "(aa)\\1*b",  "x*(?i)k+",   "x+y",
        "x*?X",      "k{3,}K",
    };
    const int32_t limits[] = {0, 1, 2, 3, 4, 7, 8, 13, 16, 40, 100, 1000, 10000, 10000000};
    RandomBytes random(20270103);
    int compared = 0;
    int mismatches = 0;
    for (const char* pattern : patterns) {
        for (const char* options : {"", "g"}) {
            for (const int32_t format : {RegExpFormatUtf8, RegExpFormatBytes}) {
                CompiledRegExp re(pattern, options);
                ASSERT_EQ(re.status(), StatusOk) << pattern;
                ASSERT_EQ(zorsRegExpSetFormat(format, re.state()), StatusOk);
                for (int s = 0; s < 12 && mismatches < 20; ++s) {
                    const std::string subject = LongRunSubject(random, RunBytes::Any);
                    // Every other subject begins at an inaccessible page, for the scans back.
                    const GuardedBuffer text = Guarded(subject.data(), subject.size(),
                                                       s % 2 == 0 ? GuardedBuffer::Guard::AtEnd : GuardedBuffer::Guard::AtStart);
                    for (const int32_t limit : limits) {
                        ASSERT_EQ(zorsRegExpSetMatchLimit(limit, re.state()), StatusOk);
                        const SearchRun fast = SearchOnce(re.state(), text, true);
                        const SearchRun plain = SearchOnce(re.state(), text, false);
                        ++compared;
                        if (Compare(fast, plain) != Agreement::Differs) continue;
                        ++mismatches;
                        ADD_FAILURE() << "/" << pattern << "/" << options << " format " << format << " limit "
                                      << limit << " on \"" << subject << "\"" << BothAnswers(fast, plain);
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, 20000);
}

// The start window passes over a start only where no match begins: matches
// whose characters take several bytes, lone bytes of 0x80 and more, letters
// under ignore-case and option changes inside the pattern, each in both
// formats, with the window from the first start on.
TEST(FastPaths, StartWindowKeepsEveryMatch) {
    struct Case {
        const char* pattern;
        const char* subject;
    };
    const Case cases[] = {
        {"[^a]{2}b", "aab x\xC3\xA9" "b \xE2\x82\xAC" "b"},
        {"\\W\\Wz", "az \xC3\xA9\xC3\xA9z"},
        {".{2}\\d", "1 \xE2\x82\xAC\xE2\x82\xAC" "1"},
        {"[\\x80-\\xFF]x", "ax \xFFx \xC3\xA9x"},
        {"(?:\xC3\xA9|a)\\S{2}b", "a b \xC3\xA9\xC3\xA9" "cb"},
        {"(?i)ab\\d", "ab AB1 aB2"},
        {"(?i)[k-s]{3}", "kj \xE2\x84\xAAmm"},
        {"a(?i:b)c", "abd aBc"},
        {"(?:ab|c){2,}[^a]", "ca cabx"},
        // Letters whose other case is a character of several bytes: K and the
        // kelvin sign, S and the long s, as atoms and inside strings.
        {"(?i)(?:ks){2}", "ksKs \xE2\x84\xAA\xC5\xBF" "ks"},
        {"x(?i:k)\\d", "xK1 x\xE2\x84\xAA" "2"},
        // Code points that fold to ASCII letters, as atoms and class items.
        {"(?i)[\\x{212A}]{2}\\d", "zzkK1 k"},
        {"(?i)\\x{212A}{2,3}\\d", "ab kkK1"},
        {"(?i)[\\x{2100}-\\x{2130}]x1", "aakx1"},
    };
    int matched = 0;
    for (const Case& t : cases) {
        CompiledRegExp re(t.pattern, "g");
        ASSERT_EQ(re.status(), StatusOk) << t.pattern;
        ASSERT_NE(Describe(re.state()).find("start window "), std::string::npos) << t.pattern;
        ASSERT_EQ(Describe(re.state()).find("start window no"), std::string::npos) << t.pattern;
        const GuardedBuffer text = Guarded(t.subject, strlen(t.subject));
        for (const int32_t format : {RegExpFormatBytes, RegExpFormatUtf8}) {
            ASSERT_EQ(zorsRegExpSetFormat(format, re.state()), StatusOk);
            const SearchRun fast = SearchOnce(re.state(), text, true, true);
            const SearchRun plain = SearchOnce(re.state(), text, false);
            EXPECT_EQ(fast.status, plain.status) << t.pattern << " format " << format;
            EXPECT_EQ(fast.records, plain.records) << t.pattern << " format " << format;
            if (plain.count > 0) ++matched;
            else ADD_FAILURE() << t.pattern << " format " << format << ": no match to keep";
        }
    }
    EXPECT_EQ(matched, 2 * int(sizeof(cases) / sizeof(cases[0])));  // every case has a match to keep
}

// A start is passed over only while the depth and limit left exceed what an
// attempt that leaves the window could hold: near misses that fail at the
// window's last bytes, at every limit from none to past that bound, in a
// short text with the window from the first start and in one long enough,
// and dense enough in failed attempts, for the search to build it itself.
TEST(FastPaths, StartWindowAtTheDepthEdge) {
    struct Case {
        const char* pattern;
        std::string miss;  // fails late in the window
        const char* hit;
    };
    const Case cases[] = {
        {"(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9])\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9])",
         "25.250.199.2x 1.1 ", "10.20.30.40"},
        {"(?:(?:ab|a)(?:c|cd)){3}e", "abcdacabcdf ", "acacace"},
        {"[a-c]{2,6}\\d[^\\d]{1,5}x", "abc1\xC3\xA9\xC3\xA9\xC3\xA9y ", "ab1\xE2\x82\xACx"},
        // Optional rounds inside repeated groups, captures, and a repeated
        // alternation whose choices differ in length.
        {"(?:a(?:b|cd)?){2,5}e\\d", "acdabacdaex ", "abacde1"},
        {"(\\w)(\\w)?\\.(?:x|yz)+q", "ab.xyzxyzx! ", "a.yzq"},
        {"[a-c]{3}(?:\\.|-){1,2}\\d{2}", "abc.-1x ", "cab--42"},
    };
    int compared = 0;
    for (const Case& t : cases) {
        for (const size_t size : {300, 2000}) {
            const bool windowAtOnce = size < 512;
            std::string subject;
            while (subject.size() < size) subject += t.miss;
            subject += t.hit;
            const GuardedBuffer text = Guarded(subject.data(), subject.size());
            for (const char* options : {static_cast<const char*>(nullptr), "g"}) {
                CompiledRegExp re(t.pattern, options);
                ASSERT_EQ(re.status(), StatusOk) << t.pattern;
                ASSERT_EQ(Describe(re.state()).find("start window no"), std::string::npos) << t.pattern;
                for (const int32_t format : {RegExpFormatBytes, RegExpFormatUtf8}) {
                    ASSERT_EQ(zorsRegExpSetFormat(format, re.state()), StatusOk);
                    // The depth is a quarter of the limit: the long text takes
                    // every depth, the short one every limit.
                    for (int32_t limit = 0; limit <= 640; limit += windowAtOnce ? 1 : 4) {
                        ASSERT_EQ(zorsRegExpSetMatchLimit(limit, re.state()), StatusOk);
                        const SearchRun fast = SearchOnce(re.state(), text, true, windowAtOnce);
                        const SearchRun plain = SearchOnce(re.state(), text, false);
                        ++compared;
                        EXPECT_EQ(fast.status, plain.status)
                            << t.pattern << " size " << size << " format " << format << " limit " << limit;
                        EXPECT_EQ(fast.records, plain.records)
                            << t.pattern << " size " << size << " format " << format << " limit " << limit;
                        if (fast.status != plain.status) break;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 9000);
}

// Assertions, anchors and lookaround next to starts the fast paths pass
// over, and lazy and greedy class repeats over letters whose other case is
// a character of several bytes (K and the kelvin sign, S and the long s),
// on subjects of those letters, UTF-8 characters and stray bytes, in both
// formats, at small limits and large, with the start window from the first
// start on or not, and next to an inaccessible page at either end.
TEST(FastPaths, AssertionsAndFoldedLettersNearSkippedStarts) {
    const char* const patterns[] = {
        "\\bks\\d",       "\\Bk\\w\\d",     "(?m)^s\\w{2}$", "k\\w{2}\\b",    "(?<=a)ks\\d",   "ks(?=\\d\\d)",
        "(?i)[a-z]+?k1",  "(?i)[^a]*?s1",   "(?i)[k-s]+1",   "(?i)\\w*s\\d",  "(?i)s[ks]{2}1", "(?i)(?:k|s)+?\\d",
        "(?i)k.s\\d",     "(?is).{2}k1",    "\\W+?k1",       "[\\x80-\\xFF]+s", "(?i)(k)\\1s1",  "(?i)(?>x*)k1",
        "(?i)(?:[ks]{2}){2}\\d", "(?i)\\S{2,5}?s1", "^(?i)[k-s]{2}", "(?i)[^\\d\\s]{3}\\d$",
        // An atomic group ends its lazy repeat at the group's end, not at the rest.
        "(?>[a-z]*?)k", "(?i)(?>s*?)k1", "(?>\\w*?)\\d",
    };
    static const char* const pieces[] = {"k",  "s",  "K",  "S",  "1", "22", " ", "a",   "\n",
                                         "\xE2\x84\xAA", "\xC5\xBF", "\xC3\xA9", "\x80", "\xFF", "ks"};
    const int32_t limits[] = {0, 1, 2, 3, 16, 100, 10000, 10000000};
    RandomBytes random(20270104);
    int matched = 0;
    int mismatches = 0;
    for (const char* pattern : patterns) {
        for (const char* options : {"", "g"}) {
            CompiledRegExp re(pattern, options);
            ASSERT_EQ(re.status(), StatusOk) << pattern;
            for (const int32_t format : {RegExpFormatUtf8, RegExpFormatBytes}) {
                ASSERT_EQ(zorsRegExpSetFormat(format, re.state()), StatusOk);
                for (int s = 0; s < 60 && mismatches < 20; ++s) {
                    std::string subject;
                    for (size_t k = 4 + random.Below(s % 3 == 0 ? 60 : 14); k > 0; --k)
                        subject += pieces[random.Below(sizeof pieces / sizeof pieces[0])];
                    const GuardedBuffer text = Guarded(subject.data(), subject.size(),
                                                       s % 4 < 2 ? GuardedBuffer::Guard::AtEnd : GuardedBuffer::Guard::AtStart);
                    for (const int32_t limit : limits) {
                        ASSERT_EQ(zorsRegExpSetMatchLimit(limit, re.state()), StatusOk);
                        const SearchRun fast = SearchOnce(re.state(), text, true, s % 2 == 0);
                        const SearchRun plain = SearchOnce(re.state(), text, false);
                        if (plain.status == StatusOk && plain.count > 0) ++matched;
                        if (Compare(fast, plain) != Agreement::Differs) continue;
                        ++mismatches;
                        ADD_FAILURE() << "/" << pattern << "/" << options << " format " << format << " limit "
                                      << limit << " on \"" << subject << "\"" << BothAnswers(fast, plain);
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(matched, 1000);  // the subjects hold matches for the fast paths to keep
}

TEST(FastPaths, SameResultsAsThePlainSearch) {
    RandomBytes random(20270102);
    RandomPattern patterns(random);
    const int32_t limits[] = {0, 1, 2, 3, 4, 7, 8, 13, 16, 100, 10000, 10000000};
    const char* const optionSets[] = {"", "i", "m", "s", "g", "gi", "gm", "gs"};
    const int shaped = int(sizeof(kShapedPatterns) / sizeof(kShapedPatterns[0]));
    int compared = 0;
    int guarded = 0;
    int mismatches = 0;
    for (int round = 0; round < 2400 && mismatches < 40; ++round) {
        const bool isShaped = round < 8 * shaped;
        const std::string pattern = isShaped ? kShapedPatterns[round % shaped] : patterns.Make(round % 4);
        const std::string options = optionSets[(round / (isShaped ? shaped : 1)) % 8];
        CompiledRegExp re(pattern, options.c_str());
        if (re.status() != StatusOk) continue;
        const int32_t format = round % 2 == 0 ? RegExpFormatUtf8 : RegExpFormatBytes;
        ASSERT_EQ(zorsRegExpSetFormat(format, re.state()), StatusOk);
        for (int s = 0; s < (isShaped ? 24 : 2); ++s) {
            const std::string subject = MakeSubject(random, round + s);
            const GuardedBuffer text = Guarded(subject.data(), subject.size());
            // Every other subject with the start window, which a short subject
            // would not get otherwise.
            const bool windowAtOnce = (round + s) % 2 == 0;
            for (const int32_t limit : limits) {
                ASSERT_EQ(zorsRegExpSetMatchLimit(limit, re.state()), StatusOk);
                const SearchRun fast = SearchOnce(re.state(), text, true, windowAtOnce);
                const SearchRun plain = SearchOnce(re.state(), text, false);
                ++compared;
                const Agreement agreement = Compare(fast, plain);
                if (agreement == Agreement::Same) continue;
                if (agreement == Agreement::PlainGuarded) {
                    ++guarded;
                    continue;
                }
                ++mismatches;
                ADD_FAILURE() << "/" << pattern << "/" << options << " format " << format << " limit " << limit
                              << " (" << Describe(re.state()) << ") on \"" << subject << "\""
                              << BothAnswers(fast, plain);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, 30000);
    // The guards end a plain search only now and then on such short subjects.
    EXPECT_LT(guarded, compared / 100);
}

}  // namespace
}  // namespace zorch::test
