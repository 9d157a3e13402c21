// Random patterns and subjects searched here and by PCRE2's interpreter, single
// and global, with every capture compared. The grammar (tests/support/
// random_patterns.h) keeps to constructs whose meaning the two share; a
// pattern one side rejects, or a search that meets this side's match limit, is
// passed over, and there must be enough of the rest. PCRE2's start-of-match
// optimizations and its automatic possessive repeats are off: with them,
// version 10.42 misses the match of a lookahead followed by a lazy repeat, as
// in (?=a)\d*?a on "a", and of \d?(?>(?:x)??)\d on "1b", where it makes the
// \d? possessive although the once-group can match the empty string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "long_runs.h"
#include "random_patterns.h"
#include "regexp_search.h"
#include "zorch.hpp"

namespace zorch::test {
namespace {

// PCRE2's records in the same text form: a global search retries an empty
// match's position for a non-empty match, then moves on by one character.
std::string PcreRecords(pcre2_code* code, const std::string& subject, bool global, int* status, bool utf = false) {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::string out;
    PCRE2_SIZE at = 0;
    uint32_t flags = 0;
    *status = 0;
    for (;;) {
        const int rc = pcre2_match(code, text, subject.size(), at, flags, data, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (flags == 0 || at >= subject.size()) break;
            flags = 0;
            ++at;
            while (utf && at < subject.size() && (uint8_t(subject[at]) & 0xC0) == 0x80) ++at;
            continue;
        }
        if (rc < 0) {
            *status = rc;
            break;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        const uint32_t first = global && groups > 0 ? 1 : 0;
        for (uint32_t g = first; g <= groups; ++g) {
            if (ovector[2 * g] == PCRE2_UNSET) {
                out += "{-1,-1}";
            } else {
                out += '{';
                out += std::to_string(ovector[2 * g]);
                out += ',';
                out += std::to_string(ovector[2 * g + 1] - ovector[2 * g]);
                out += '}';
            }
        }
        if (!global) break;
        flags = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        at = ovector[1];
        if (flags != 0 && at >= subject.size()) break;
    }
    pcre2_match_data_free(data);
    return out;
}

struct Tally {
    int compared = 0;
    int mismatches = 0;
};

// One pattern on both sides, on four subjects that `nextSubject` draws: counts
// the searches compared and reports each disagreement. A pattern one side
// rejects, or a search that meets either side's match limit, is passed over.
template <class NextSubject>
void CompareOnSubjects(const std::string& pattern, const std::string& options, uint32_t pcreOptions,
                       int32_t format, NextSubject nextSubject, Tally& tally) {
    const bool global = options.find('g') != std::string::npos;
    CompiledRegExp ours(pattern, options.c_str());
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), PCRE2_ZERO_TERMINATED,
                                     pcreOptions | PCRE2_NO_START_OPTIMIZE | PCRE2_NO_AUTO_POSSESS, &error,
                                     &errorOffset, nullptr);
    if (ours.status() != StatusOk || code == nullptr) {
        if (code != nullptr) pcre2_code_free(code);
        return;
    }
    EXPECT_EQ(zorsRegExpSetFormat(format, ours.state()), StatusOk);
    for (int s = 0; s < 4; ++s) {
        const std::string subject = nextSubject();
        const SearchOutcome out = Search(ours.state(), subject, 1024);
        if (out.status == StatusMatchLimitExceeded) continue;
        int pcreStatus = 0;
        const std::string expected = PcreRecords(code, subject, global, &pcreStatus, (pcreOptions & PCRE2_UTF) != 0);
        if (pcreStatus != 0) continue;
        ++tally.compared;
        // A single search reports every slot; unset trailing groups show as {-1,-1} on both sides.
        if (out.records != expected) {
            ++tally.mismatches;
            ADD_FAILURE() << "pattern /" << pattern << "/" << options << " on \"" << subject << "\"\n  ours  "
                          << out.records << " (status " << out.status << ")\n  pcre2 " << expected << '\n'
                          << zorch::dump_program(*ours.state());
        }
    }
    pcre2_code_free(code);
}

TEST(MatchDifferential, AgreesWithPcre2) {
    RandomBytes random(20261224);
    RandomPattern patterns(random);
    Tally tally;
    for (int round = 0; round < 6000 && tally.mismatches < 60; ++round) {
        const std::string pattern = patterns.Make(round % 4);
        const bool global = round % 2 == 1;
        const char* optionSets[] = {"", "i", "m", "s"};
        std::string options = optionSets[round % 4 == 3 ? 3 : (round / 2) % 3];
        uint32_t pcreOptions = 0;
        if (options == "i") pcreOptions |= PCRE2_CASELESS;
        if (options == "m") pcreOptions |= PCRE2_MULTILINE;
        if (options == "s") pcreOptions |= PCRE2_DOTALL;
        if (global) options += "g";
        const int32_t format = round % 3 == 0 ? RegExpFormatBytes : RegExpFormatUtf8;
        CompareOnSubjects(pattern, options, pcreOptions, format, [&] { return RandomSubject(random, 24); }, tally);
    }
    EXPECT_EQ(tally.mismatches, 0);
    EXPECT_GT(tally.compared, 12000);
}

// Repeats of a byte, a case-folded byte, any byte and the dot over runs long
// enough for the vector scan, next to UTF-8 characters, and runs that end at
// the subject's end: in byte format against PCRE2's byte mode on ASCII text,
// in UTF-8 format against its UTF mode (leaving out \C, which may end a match
// inside a character, and bytes written as \x, which mean code points there).
TEST(MatchDifferential, AgreesWithPcre2OnLongRuns) {
    struct Case {
        const char* pattern;
        bool inUtf8;
    };
    const Case cases[] = {
        {"a*b", true},       {"a+?y", true},     {"a{2,40}b", true},  {"xa*", true},        {"(?i)x+y", true},
        {"(?i)x*?y", true},  {"(?i)fx+y", true}, {"x+y", true},       {"x*?X", true},       {".*foo", true},
        {"(?s).*foo", true}, {".*?foo", true},   {"(?s).*?y", true},  {"(a*)(b)", true},    {"[a-z]*?y", true},
        {"\\w*b", true},     {"(aa)\\1*b", true}, {"(?i)k{3,}\\d", true}, {"\\C*x", false}, {"\\C+?y", false},
        {"\\C{5,50}b", false}, {"a*\\C", false},
        // Class repeats: the run of ASCII members at vector speed, then the
        // characters beyond ASCII one at a time.
        {"(?i)[a-z]+y", true}, {"[a-z]+?0", true}, {"[^x]*b", true}, {"(?i)[k-x]*?y", true}, {"\\w+?\\d", true},
        {"[ax]{3,70}?b", true},
    };
    RandomBytes random(20270104);
    Tally tally;
    for (const Case& t : cases) {
        for (const char* options : {"", "g", "", "g"}) {
            CompareOnSubjects(t.pattern, options, 0, RegExpFormatBytes,
                              [&] { return LongRunSubject(random, RunBytes::Ascii); }, tally);
            if (t.inUtf8)
                CompareOnSubjects(t.pattern, options, PCRE2_UTF, RegExpFormatUtf8,
                                  [&] { return LongRunSubject(random, RunBytes::Utf8); }, tally);
        }
    }
    EXPECT_EQ(tally.mismatches, 0);
    EXPECT_GT(tally.compared, 500);
}

// Patterns and subjects of letters beyond ASCII, for the UTF-8 format against
// PCRE2's UTF mode: literals, ranges and lookbehind over characters of two
// and three bytes, with and without ignore-case.
//
// Left out, because the case folding differs where this library follows the
// Unicode 5.1 lower-case mapping (KnownDifferencesInUtf8 pins each):
// - characters that share a folding with an ASCII letter (U+212A with k,
//   U+0130 with i): here an ASCII letter keeps the byte rule;
// - characters whose lower-case mapping is not the folding PCRE2 uses: final
//   sigma U+03C2, long s U+017F, the micro sign U+00B5, U+0130 (which here
//   maps to i);
// - back-references under ignore-case, which compare bytes here.
class RandomTextPattern {
public:
    explicit RandomTextPattern(RandomBytes& random) : random_(random) {}

    std::string Make() {
        std::string out = Sequence(2);
        while (random_.Below(5) == 0) {
            out += '|';  // appended apart: a literal + a temporary draws GCC 12's false -Wrestrict
            out += Sequence(2);
        }
        return out;
    }

    // A subject over the same letters, the division sign and a few ASCII bytes.
    std::string Subject() {
        static const char* const pieces[] = {"a", "x", " ", "\xC3\xA9", "\xC3\x89", "\xC3\xBC", "\xC3\x9C",
                                             "\xD0\xB6", "\xD0\x96", "\xE2\xB1\xA5", "\xC8\xBA", "\xCF\x83",
                                             "\xCE\xA3", "\xC3\xB7", "\xC3\xBE", "\xC3\x9E", "\xD1\x8F", "\xD0\xAF"};
        std::string out;
        for (size_t n = random_.Below(14); n > 0; --n) out += pieces[random_.Below(18)];
        return out;
    }

private:
    std::string Letter() {
        static const char* const letters[] = {"a", "x", "\xC3\xA9", "\xC3\x89", "\xC3\xBC", "\xC3\x9C", "\xD0\xB6",
                                              "\xD0\x96", "\xE2\xB1\xA5", "\xC8\xBA", "\xCF\x83", "\xCE\xA3"};
        return letters[random_.Below(12)];
    }
    // Groups take no counted repeats: an iteration that matches the empty
    // string ends a group's loop here even before its minimum.
    std::string Quantifier(bool onGroup = false) {
        static const char* const kinds[] = {"*", "+", "?", "*?", "+?", "{2}", "{1,3}"};
        return random_.Below(3) == 0 ? kinds[random_.Below(onGroup ? 5 : 7)] : "";
    }
    // One character wide, for lookbehind bodies.
    std::string Single() {
        static const char* const classes[] = {"[\xC3\x80-\xC3\x9E]", "[\xC3\xA0-\xC3\xBE]", "[\xD0\xB0-\xD1\x8F]",
                                              "[^\xC3\xA9]", "[\xC3\xA9x]", "[\xCE\x91-\xCE\xA9]", "[a-z\xC3\xA9]",
                                              "."};
        return random_.Below(2) == 0 ? Letter() : classes[random_.Below(8)];
    }
    std::string Sequence(int depth) {
        std::string out;
        for (size_t n = 1 + random_.Below(4); n > 0; --n) {
            switch (random_.Below(depth > 0 ? 8 : 5)) {
                case 0: case 1: {
                    std::string run;
                    for (size_t k = 1 + random_.Below(3); k > 0; --k) run += Letter();
                    out += run + Quantifier();
                    break;
                }
                case 2: out += Single() + Quantifier(); break;
                case 3: {
                    static const char* const others[] = {"\\w", "\\W", "\\b", "^", "$", "(?i)"};
                    out += others[random_.Below(6)];
                    break;
                }
                case 4: {
                    std::string body;
                    for (size_t k = 1 + random_.Below(2); k > 0; --k) body += Single();
                    out += (random_.Below(2) == 0 ? "(?<=" : "(?<!") + body + ")";
                    break;
                }
                case 5: out += "(?i:" + Sequence(depth - 1) + ")"; break;
                case 6: out += "(" + Sequence(depth - 1) + "|" + Sequence(depth - 1) + ")" + Quantifier(true); break;
                default: out += "(?:" + Sequence(depth - 1) + ")" + Quantifier(true); break;
            }
        }
        return out;
    }

    RandomBytes& random_;
};

TEST(MatchDifferential, AgreesWithPcre2OnUtf8Text) {
    RandomBytes random(20270103);
    RandomTextPattern patterns(random);
    Tally tally;
    for (int round = 0; round < 4000 && tally.mismatches < 60; ++round) {
        const std::string pattern = patterns.Make();
        const bool ignoreCase = round % 2 == 0;
        std::string options = ignoreCase ? "i" : "";
        if (round % 3 == 1) options += "g";
        CompareOnSubjects(pattern, options, PCRE2_UTF | (ignoreCase ? PCRE2_CASELESS : 0), RegExpFormatUtf8,
                          [&] { return patterns.Subject(); }, tally);
    }
    EXPECT_EQ(tally.mismatches, 0);
    EXPECT_GT(tally.compared, 10000);
}

// Where the answers differ because this library folds by the Unicode 5.1
// lower-case mapping and keeps the byte rule for ASCII letters: both answers.
TEST(MatchDifferential, KnownDifferencesInUtf8) {
    struct Difference {
        const char* pattern;
        std::string subject;
        const char* ours;
        const char* pcre2;
    };
    const Difference differences[] = {
        {"(?i)\xCF\x82", "\xCF\x83", "", "{0,2}"},            // final sigma has no lower-case mapping
        {"(?i)\xCF\x83", "\xCF\x82", "", "{0,2}"},
        {"(?i)\xC5\xBF", "s", "", "{0,1}"},                   // nor has long s
        {"(?i)s", "\xC5\xBF", "", "{0,2}"},
        {"(?i)k", "\xE2\x84\xAA", "", "{0,3}"},               // an ASCII letter keeps the byte rule
        {"(?i)\xC4\xB0", "i", "{0,1}", ""},                   // U+0130 maps to i; PCRE2 folds it to nothing
        {"(?i)\xC2\xB5", "\xCE\xBC", "", "{0,2}"},            // the micro sign has no lower-case mapping
        {"(?i)(\xC3\xA9)\\1", "\xC3\xA9\xC3\x89", "", "{0,4}{0,2}"},  // back-references compare bytes
    };
    for (const Difference& d : differences) {
        CompiledRegExp ours(d.pattern);
        ASSERT_EQ(ours.status(), StatusOk) << d.pattern;
        EXPECT_EQ(Search(ours.state(), d.subject).records, d.ours) << d.pattern;
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(d.pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF,
                                         &error, &errorOffset, nullptr);
        ASSERT_NE(code, nullptr) << d.pattern;
        int status = 0;
        EXPECT_EQ(PcreRecords(code, d.subject, false, &status, true), d.pcre2) << d.pattern;
        pcre2_code_free(code);
    }
}

}  // namespace
}  // namespace zorch::test
