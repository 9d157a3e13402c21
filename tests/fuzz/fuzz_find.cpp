// A compiled fuzzed pattern run on a fuzzed subject by the find function,
// single and global, in byte and UTF-8 format, with a small match limit. The
// subject, the compiled object and the records each end at an inaccessible
// page. Checked:
// - statuses, counts and every record keep the rules of the search (records
//   inside the subject or {null, -1}; global matches in order, apart);
// - a second run gives the same answer, and so does the other format when the
//   subject is ASCII;
// - the search without its fast paths gives the same answer, unless the step
//   budget or the stack guard ended it where the fast search finished;
// - for patterns of the grammar of random_patterns.h, which both engines read
//   alike, drawn from a fuzzed seed, the match and its groups are PCRE2's.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "found_records.h"
#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "random_patterns.h"
#include "regexp/match/search_driver.h"
#include "zorch.h"

namespace {

using zorch::fuzz::Find;
using zorch::fuzz::Found;
using zorch::fuzz::FuzzInput;
using zorch::test::GuardedBuffer;

constexpr size_t kMaxSubject = 1024;

// The find entry's search, with or without its fast paths (and with the
// start window from the first start on), and why it ended.
Found FindWith(const uint8_t* s, int32_t len, RegExpState* state, int32_t capacity, bool fastPaths,
               zorch::regexp::SearchReport* report, bool windowAtOnce = false) {
    GuardedBuffer area(size_t(capacity) * sizeof(RegExpMatch));
    auto* matches = reinterpret_cast<RegExpMatch*>(area.data());
    int32_t count = capacity;
    zorch::regexp::SearchControls controls;
    controls.fastPaths = fastPaths;
    controls.windowAtOnce = windowAtOnce;
    const StatusCode status = zorch::regexp::RunSearch(s, len, state, matches, &count,
                                                       zorch::regexp::GlobalRecords::Groups, controls, report);
    Found out{status, count, {}};
    if (status >= 0 && count >= 0 && count <= capacity) out.records.assign(matches, matches + count);
    return out;
}

void CheckFound(const Found& found, const uint8_t* s, int32_t len, const RegExpState* state, int32_t capacity) {
    ZORCH_FUZZ_CHECK(found.status == StatusOk || found.status == StatusGroupsTruncated ||
                     found.status == StatusMatchLimitExceeded);
    if (found.status == StatusMatchLimitExceeded) return;
    ZORCH_FUZZ_CHECK(found.count >= 0 && found.count <= capacity);
    for (const RegExpMatch& r : found.records) {
        if (r.start == nullptr) {
            ZORCH_FUZZ_CHECK(r.length == -1);
        } else {
            ZORCH_FUZZ_CHECK(r.start >= s && r.length >= 0 && r.start + r.length <= s + len);
        }
    }
    const int32_t slots = state->captureSlotCount;
    if (!(state->options & OptionGlobal)) {
        if (found.count == 0) return ZORCH_FUZZ_CHECK(found.status == StatusOk);
        ZORCH_FUZZ_CHECK(found.count == std::min(capacity, slots));
        ZORCH_FUZZ_CHECK(found.records[0].start != nullptr);
        ZORCH_FUZZ_CHECK((found.status == StatusGroupsTruncated) == (found.count < slots));
        return;
    }
    const int32_t perMatch = slots > 1 ? slots - 1 : 1;
    ZORCH_FUZZ_CHECK((found.status == StatusGroupsTruncated) == (found.count > 0 && found.count < perMatch));
    if (slots == 1) {
        for (size_t k = 1; k < found.records.size(); ++k)
            ZORCH_FUZZ_CHECK(found.records[k].start >= found.records[k - 1].start + found.records[k - 1].length);
    }
}

// PCRE2's first match and its groups as {start, length} pairs ({-1, -1} for
// an unset group); empty when there is none, nullopt when PCRE2 refused the
// pattern or gave up. Its start-of-match optimizations and automatic
// possessive repeats stay off: they miss matches of some lookaheads before
// lazy repeats, and of an optional atom before a once-group that can match
// the empty string.
std::optional<std::vector<std::pair<int32_t, int32_t>>> Pcre2Find(const std::string& pattern, int32_t options,
                                                                  const uint8_t* s, int32_t len) {
    uint32_t flags = PCRE2_NO_START_OPTIMIZE | PCRE2_NO_AUTO_POSSESS;
    if (options & OptionIgnoreCase) flags |= PCRE2_CASELESS;
    if (options & OptionMultiline) flags |= PCRE2_MULTILINE;
    if (options & OptionDotAll) flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), flags, &error,
                                     &errorOffset, nullptr);
    if (code == nullptr) return std::nullopt;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, s, size_t(len), 0, 0, data, nullptr);
    std::optional<std::vector<std::pair<int32_t, int32_t>>> out;
    if (rc > 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        out.emplace();
        for (uint32_t g = 0; g < pcre2_get_ovector_count(data); ++g) {
            if (ovector[2 * g] == PCRE2_UNSET)
                out->push_back({-1, -1});
            else
                out->push_back({int32_t(ovector[2 * g]), int32_t(ovector[2 * g + 1] - ovector[2 * g])});
        }
    } else if (rc == PCRE2_ERROR_NOMATCH) {
        out.emplace();
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Byte 0: options g (bit 0), i (1), m (2), s (3); UTF-8 format (bit 4);
    // pattern from the shared grammar (bit 5). Byte 1: the match limit (bits
    // 0-5, times 4). Byte 2: the record capacity (1 to 8). Byte 3: the
    // pattern length. Then the pattern and the subject.
    const uint8_t mode = input.Byte();
    const int32_t matchLimit = 4 * (input.Byte() & 63);  // small: the step budget grows with it
    const int32_t capacity = 1 + (input.Byte() & 7);
    const size_t patternLength = input.Byte() % 64;
    const bool grammar = (mode & 0x20) != 0;

    std::string pattern;
    std::vector<uint8_t> subject;
    if (grammar) {
        // Pattern and subject from the shared grammar, drawn from a fuzzed seed.
        const uint32_t seed = input.Word16() | input.Word16() << 16;
        zorch::test::RandomBytes random(seed);
        // Nesting up to 2: deeper patterns can take the step budget of the
        // default limit, which under the sanitizers costs seconds a search.
        pattern = zorch::test::RandomPattern(random).Make(int(patternLength % 3));
        const std::string text = zorch::test::RandomSubject(random, 24);
        subject.assign(text.begin(), text.end());
    } else {
        size_t taken = 0;
        const uint8_t* patternBytes = input.Take(patternLength, &taken);
        pattern.assign(reinterpret_cast<const char*>(patternBytes), taken);
        pattern = pattern.c_str();  // an early zero byte ends the pattern
        if (input.restSize() > kMaxSubject) return 0;
        subject.assign(input.rest(), input.rest() + input.restSize());
    }
    GuardedBuffer text(subject.size());
    text.Fill(subject.data(), subject.size());
    const uint8_t* s = text.data();
    const int32_t len = text.length();

    std::string options;
    for (int bit = 0; bit < 4; ++bit)
        if (mode & (1 << bit)) options += "gims"[bit];
    int32_t objectSize = 0;
    ZORCH_FUZZ_CHECK(zorsRegExpGetSize(pattern.c_str(), &objectSize) == StatusOk);
    GuardedBuffer object{size_t(objectSize)};
    auto* state = reinterpret_cast<RegExpState*>(object.data());
    int32_t errOffset = 0;
    if (zorsRegExpInit(pattern.c_str(), options.c_str(), state, &errOffset) != StatusOk) return 0;
    const int32_t format8 = (mode & 0x10) ? RegExpFormatUtf8 : RegExpFormatBytes;
    ZORCH_FUZZ_CHECK(zorsRegExpSetFormat(format8, state) == StatusOk);
    ZORCH_FUZZ_CHECK(zorsRegExpSetMatchLimit(matchLimit, state) == StatusOk);

    const Found found = Find(s, len, state, capacity);
    CheckFound(found, s, len, state, capacity);
    ZORCH_FUZZ_CHECK(Find(s, len, state, capacity) == found);
    {
        zorch::regexp::SearchReport fastReport, plainReport;
        ZORCH_FUZZ_CHECK(FindWith(s, len, state, capacity, true, &fastReport) == found);
        const Found plain = FindWith(s, len, state, capacity, false, &plainReport);
        const bool plainGuarded = plainReport.stepBudgetSpent || plainReport.stackSpent;
        const bool fastGuarded = fastReport.stepBudgetSpent || fastReport.stackSpent;
        ZORCH_FUZZ_CHECK(plain == found || (plainGuarded && !fastGuarded));
        zorch::regexp::SearchReport windowReport;
        const Found windowed = FindWith(s, len, state, capacity, true, &windowReport, true);
        const bool windowGuarded = windowReport.stepBudgetSpent || windowReport.stackSpent;
        ZORCH_FUZZ_CHECK(windowed == plain || (plainGuarded && !windowGuarded));
    }
    if (std::all_of(subject.begin(), subject.end(), [](uint8_t b) { return b < 0x80; })) {
        ZORCH_FUZZ_CHECK(zorsRegExpSetFormat(RegExpFormatUtf8 - format8, state) == StatusOk);
        ZORCH_FUZZ_CHECK(Find(s, len, state, capacity) == found);
        ZORCH_FUZZ_CHECK(zorsRegExpSetFormat(format8, state) == StatusOk);
    }

    // A small limit may end a branch early and so miss a match; that is the
    // limit's rule. So the comparison runs with a limit that these short
    // subjects seldom meet, and a disagreement is confirmed with the default
    // limit before it counts (whose step budget, spent in full, costs seconds
    // under the sanitizers).
    if (grammar && !(state->options & OptionGlobal)) {
        const auto peer = Pcre2Find(pattern, state->options, s, len);
        if (!peer) return 0;
        auto agrees = [&](const Found& ours) {
            if (ours.count == 0) return peer->empty();
            if (peer->empty()) return false;
            for (int32_t g = 0; g < ours.count; ++g) {
                const RegExpMatch& r = ours.records[size_t(g)];
                const std::pair<int32_t, int32_t> mine{r.start == nullptr ? -1 : int32_t(r.start - s), r.length};
                if (mine != (size_t(g) < peer->size() ? (*peer)[size_t(g)] : std::pair<int32_t, int32_t>{-1, -1}))
                    return false;
            }
            return true;
        };
        for (int32_t limit : {ZORCH_REGEXP_DEFAULT_MATCH_LIMIT / 5, ZORCH_REGEXP_DEFAULT_MATCH_LIMIT}) {
            ZORCH_FUZZ_CHECK(zorsRegExpSetMatchLimit(limit, state) == StatusOk);
            const Found ours = Find(s, len, state, capacity);
            if (ours.status == StatusMatchLimitExceeded || agrees(ours)) return 0;
            if (limit != ZORCH_REGEXP_DEFAULT_MATCH_LIMIT) continue;
            std::string shown;
            for (int32_t k = 0; k < len; ++k) shown += s[k] == '\n' ? std::string("\\n") : std::string(1, char(s[k]));
            std::fprintf(stderr,
                         "pattern \"%s\" options \"%s\" subject \"%s\": %d records, first %d+%d; PCRE2 %zu groups",
                         pattern.c_str(), options.c_str(), shown.c_str(), ours.count,
                         ours.count > 0 && ours.records[0].start ? int(ours.records[0].start - s) : -1,
                         ours.count > 0 ? ours.records[0].length : 0, peer->size());
            if (!peer->empty()) std::fprintf(stderr, ", first %d+%d", (*peer)[0].first, (*peer)[0].second);
            std::fprintf(stderr, "\n");
            ZORCH_FUZZ_CHECK(agrees(ours));
        }
    }
    return 0;
}
