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

#include "random_patterns.h"
#include "regexp_search.h"

namespace zorch::test {
namespace {

// PCRE2's records in the same text form: a global search retries an empty
// match's position for a non-empty match, then moves on by one character.
std::string PcreRecords(pcre2_code* code, const std::string& subject, bool global, int* status) {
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

TEST(MatchDifferential, AgreesWithPcre2) {
    RandomBytes random(20261224);
    RandomPattern patterns(random);
    int compared = 0;
    int mismatches = 0;
    for (int round = 0; round < 6000 && mismatches < 60; ++round) {
        const std::string pattern = patterns.Make(round % 4);
        const bool global = round % 2 == 1;
        const char* optionSets[] = {"", "i", "m", "s"};
        std::string options = optionSets[round % 4 == 3 ? 3 : (round / 2) % 3];
        uint32_t pcreOptions = 0;
        if (options == "i") pcreOptions |= PCRE2_CASELESS;
        if (options == "m") pcreOptions |= PCRE2_MULTILINE;
        if (options == "s") pcreOptions |= PCRE2_DOTALL;
        if (global) options += "g";

        CompiledRegExp ours(pattern, options.c_str());
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), PCRE2_ZERO_TERMINATED,
                                         pcreOptions | PCRE2_NO_START_OPTIMIZE | PCRE2_NO_AUTO_POSSESS, &error,
                                         &errorOffset, nullptr);
        if (ours.status() != StatusOk || code == nullptr) {
            if (code != nullptr) pcre2_code_free(code);
            continue;
        }
        ASSERT_EQ(zorsRegExpSetFormat(round % 3 == 0 ? RegExpFormatBytes : RegExpFormatUtf8, ours.state()), StatusOk);
        for (int s = 0; s < 4; ++s) {
            const std::string subject = RandomSubject(random, 24);
            const SearchOutcome out = Search(ours.state(), subject, 1024);
            if (out.status == StatusMatchLimitExceeded) continue;
            int pcreStatus = 0;
            const std::string expected = PcreRecords(code, subject, global, &pcreStatus);
            if (pcreStatus != 0) continue;
            ++compared;
            // A single search reports every slot; unset trailing groups show as {-1,-1} on both sides.
            if (out.records != expected) {
                ++mismatches;
                ADD_FAILURE() << "pattern /" << pattern << "/" << options << " on \"" << subject << "\"\n  ours  "
                              << out.records << " (status " << out.status << ")\n  pcre2 " << expected;
            }
        }
        pcre2_code_free(code);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, 12000);
}

}  // namespace
}  // namespace zorch::test
