// A compiled fuzzed pattern run on a fuzzed subject by the find function,
// single and global, in byte and UTF-8 format, with a small match limit. The
// subject, the compiled object and the records each end at an inaccessible
// page. Checked:
// - statuses, counts and every record keep the rules of the search (records
//   inside the subject or {null, -1}; global matches in order, apart);
// - a second run gives the same answer, and so does the other format when the
//   subject is ASCII;
// - for patterns drawn from a grammar both engines read alike, the match is
//   the one PCRE2 finds.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "zorch.h"

namespace {

using zorch::fuzz::FuzzInput;
using zorch::test::GuardedBuffer;

constexpr size_t kMaxSubject = 1024;
constexpr size_t kMaxGrammarSubject = 20;  // short: the patterns may backtrack exponentially

// Atoms, groups and quantifiers that this engine and PCRE2 read the same way
// on subjects of kGrammarSubject bytes.
const char* const kGrammar[] = {"a",  "b",  "c",   "ab", "ba", ".",  "[ab]", "[^a]", "[a-c]", "\\d", "\\w",
                                "\\s", "\\W", "(",  "(?:", ")",  ")", "|",   "*",    "+",    "?",     "*?",
                                "+?", "??", "{1,3}", "{2}", "^",  "\\b", "a"};
constexpr char kGrammarSubject[] = "abc1 _\nA";

struct Found {
    StatusCode status;
    int32_t count;
    std::vector<RegExpMatch> records;
    bool operator==(const Found& other) const {
        if (status != other.status || count != other.count || records.size() != other.records.size()) return false;
        for (size_t k = 0; k < records.size(); ++k)
            if (records[k].start != other.records[k].start || records[k].length != other.records[k].length)
                return false;
        return true;
    }
};

Found Find(const uint8_t* s, int32_t len, RegExpState* state, int32_t capacity) {
    GuardedBuffer area(size_t(capacity) * sizeof(RegExpMatch));
    auto* matches = reinterpret_cast<RegExpMatch*>(area.data());
    int32_t count = capacity;
    const StatusCode status = zorsRegExpFind_8u(s, len, state, matches, &count);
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

// PCRE2's first match of the pattern at or after the subject's start:
// {start, length}, {-1, 0} for none, {-2, 0} when it gave up or refused.
std::pair<int32_t, int32_t> Pcre2Find(const std::string& pattern, int32_t options, const uint8_t* s, int32_t len) {
    uint32_t flags = 0;
    if (options & OptionIgnoreCase) flags |= PCRE2_CASELESS;
    if (options & OptionMultiline) flags |= PCRE2_MULTILINE;
    if (options & OptionDotAll) flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), flags, &error,
                                     &errorOffset, nullptr);
    if (code == nullptr) return {-2, 0};
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, s, size_t(len), 0, 0, data, nullptr);
    std::pair<int32_t, int32_t> out{-2, 0};
    if (rc >= 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        out = {int32_t(ovector[0]), int32_t(ovector[1] - ovector[0])};
    } else if (rc == PCRE2_ERROR_NOMATCH) {
        out = {-1, 0};
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Byte 0: options g (bit 0), i (1), m (2), s (3); UTF-8 format (bit 4);
    // pattern from the shared grammar (bit 5). Byte 1: the match limit.
    // Byte 2: the record capacity (1 to 8). Byte 3: the pattern length. Then
    // the pattern and the subject.
    const uint8_t mode = input.Byte();
    const int32_t matchLimit = 4 * input.Byte();
    const int32_t capacity = 1 + (input.Byte() & 7);
    const size_t patternLength = input.Byte() % 64;
    const bool grammar = (mode & 0x20) != 0;

    size_t taken = 0;
    const uint8_t* patternBytes = input.Take(patternLength, &taken);
    std::string pattern;
    if (grammar) {
        // The compiler merges a dot or class escape that repeats the one before
        // it (quantified or not) into one greedy count, so `.??.` is `.{1,2}`:
        // such a repeat is left out, as PCRE2 would read it otherwise.
        const char* lastAtom = "";
        for (size_t k = 0; k < taken; ++k) {
            const char* token = kGrammar[patternBytes[k] % std::size(kGrammar)];
            const bool quantifier = std::strchr("*+?{", token[0]) != nullptr;
            const bool merges = token[0] == '.' || (token[0] == '\\' && token[1] != 'b');
            if (merges && std::strcmp(token, lastAtom) == 0) continue;
            if (!quantifier) lastAtom = token;
            pattern += token;
        }
    } else {
        pattern.assign(reinterpret_cast<const char*>(patternBytes), taken);
    }
    pattern = pattern.c_str();  // an early zero byte ends the pattern
    if (input.restSize() > kMaxSubject) return 0;
    std::vector<uint8_t> subject(input.rest(), input.rest() + input.restSize());
    if (grammar) {
        subject.resize(std::min(subject.size(), kMaxGrammarSubject));
        for (uint8_t& b : subject) b = uint8_t(kGrammarSubject[b % (sizeof(kGrammarSubject) - 1)]);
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
    if (std::all_of(subject.begin(), subject.end(), [](uint8_t b) { return b < 0x80; })) {
        ZORCH_FUZZ_CHECK(zorsRegExpSetFormat(RegExpFormatUtf8 - format8, state) == StatusOk);
        ZORCH_FUZZ_CHECK(Find(s, len, state, capacity) == found);
        ZORCH_FUZZ_CHECK(zorsRegExpSetFormat(format8, state) == StatusOk);
    }

    // A small limit may end a branch early and so miss a match; that is the
    // limit's rule, so the comparison runs with a limit no grammar pattern on
    // these short subjects reaches, and a disagreement is confirmed with a
    // larger one before it counts.
    if (grammar && !(state->options & OptionGlobal)) {
        const auto peer = Pcre2Find(pattern, state->options, s, len);
        if (peer.first == -2) return 0;
        Found ours{};
        for (int32_t limit : {ZORCH_REGEXP_DEFAULT_MATCH_LIMIT, 4 * ZORCH_REGEXP_DEFAULT_MATCH_LIMIT}) {
            ZORCH_FUZZ_CHECK(zorsRegExpSetMatchLimit(limit, state) == StatusOk);
            ours = Find(s, len, state, capacity);
            if (ours.status == StatusMatchLimitExceeded) return 0;
            const int32_t start = ours.count == 0 ? -1 : int32_t(ours.records[0].start - s);
            const int32_t length = ours.count == 0 ? 0 : ours.records[0].length;
            if (start == peer.first && length == peer.second) return 0;
        }
        const int32_t start = ours.count == 0 ? -1 : int32_t(ours.records[0].start - s);
        const int32_t length = ours.count == 0 ? 0 : ours.records[0].length;
        std::string shown;
        for (int32_t k = 0; k < len; ++k) shown += s[k] == '\n' ? std::string("\\n") : std::string(1, char(s[k]));
        std::fprintf(stderr, "pattern \"%s\" options \"%s\" subject \"%s\": found %d+%d, PCRE2 %d+%d\n",
                     pattern.c_str(), options.c_str(), shown.c_str(), start, length, peer.first, peer.second);
        ZORCH_FUZZ_CHECK(start == peer.first && length == peer.second);
    }
    return 0;
}
