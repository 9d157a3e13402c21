// A compiled fuzzed pattern run on a fuzzed subject by the find and replace
// functions, single and global, in byte and UTF-8 format, with a small match
// limit and a fuzzed replacement format. Subject, records, format object and
// destination each end at an inaccessible page. Checked:
// - statuses, counts and every record keep the rules of the search (records
//   inside the subject or {null, -1}; global matches in order, apart);
// - a second run gives the same answer, and so does the other format when the
//   subject is ASCII;
// - a single replace writes what its own find's records and the format make,
//   cut where the destination runs out;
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

// A parsed format: literal pieces and group references, read from the object.
struct Piece {
    bool literal;
    int32_t value;
    const uint8_t* bytes;
};

// The output of a single replace with the records of its find, cut where a
// part does not fit with a byte to spare, and the counts it reports.
struct Replaced {
    std::vector<uint8_t> bytes;
    int32_t consumed;
};

Replaced ReplaceModel(const uint8_t* s, int32_t len, const Found& found, const std::vector<Piece>& pieces,
                      int32_t capacity) {
    Replaced out{{}, 0};
    if (found.count == 0) {
        const int32_t n = std::min(len, capacity);
        out.bytes.assign(s, s + n);
        out.consumed = n;
        return out;
    }
    int32_t room = capacity;
    const RegExpMatch& whole = found.records[0];
    const int32_t start = int32_t(whole.start - s), end = start + whole.length;
    if (start >= room) return out;
    out.bytes.assign(s, s + start);
    room -= start;
    std::vector<uint8_t> expansion;
    for (const Piece& piece : pieces) {
        const uint8_t* from = piece.bytes;
        int32_t n = piece.value;
        if (!piece.literal) {
            const bool recorded = piece.value < found.count && found.records[size_t(piece.value)].length != -1;
            from = recorded ? found.records[size_t(piece.value)].start : nullptr;
            n = recorded ? found.records[size_t(piece.value)].length : 0;
        }
        if (int32_t(expansion.size()) + n >= room) {
            out.consumed = start;
            return out;
        }
        expansion.insert(expansion.end(), from, from + n);
    }
    out.bytes.insert(out.bytes.end(), expansion.begin(), expansion.end());
    room -= int32_t(expansion.size());
    out.consumed = end;
    if (len - end < room) {
        out.bytes.insert(out.bytes.end(), s + end, s + len);
        out.consumed = len;
    }
    return out;
}

void CheckReplace(const uint8_t* s, int32_t len, RegExpState* state, const std::string& format, int32_t capacity,
                  int32_t room, const Found& found) {
    int32_t size = 0;
    ZORCH_FUZZ_CHECK(zorsRegExpReplaceGetSize(format.c_str(), &size) == StatusOk);
    ZORCH_FUZZ_CHECK(size == int32_t(ZORCH_REGEXP_REPLACE_STATE_SIZE(format.size())));
    GuardedBuffer formatArea(static_cast<size_t>(size));
    auto* parsed = reinterpret_cast<RegExpReplaceState*>(formatArea.data());
    const StatusCode init = zorsRegExpReplaceInit(format.c_str(), parsed);
    ZORCH_FUZZ_CHECK(init == StatusOk || init == StatusBadReference);
    if (init != StatusOk) return;
    ZORCH_FUZZ_CHECK(parsed->pieceCount >= 0 && parsed->pieceCount <= int32_t(format.size()));
    std::vector<Piece> pieces;
    const auto* formatBytes = reinterpret_cast<const uint8_t*>(format.c_str());
    for (int32_t k = 0; k < parsed->pieceCount; ++k) {
        const FormatPiece& p = parsed->pieces[k];
        ZORCH_FUZZ_CHECK(p.kind == OpString || p.kind == OpBackref);
        if (p.kind == OpString) {
            ZORCH_FUZZ_CHECK(p.value > 0 && p.bytes >= formatBytes && p.bytes + p.value <= formatBytes + format.size());
        } else {
            ZORCH_FUZZ_CHECK(p.value >= 0);
        }
        pieces.push_back({p.kind == OpString, p.value, p.bytes});
    }

    GuardedBuffer dst(static_cast<size_t>(room));
    GuardedBuffer area(size_t(capacity) * sizeof(RegExpMatch));
    int32_t srcLen = len, dstLen = room, count = capacity;
    const StatusCode status = zorsRegExpReplace_8u(s, &srcLen, dst.data(), &dstLen,
                                                   reinterpret_cast<RegExpMatch*>(area.data()), &count, state, parsed);
    if (len < 1 || room < 1) return ZORCH_FUZZ_CHECK(status == StatusBadSize);
    ZORCH_FUZZ_CHECK(status == StatusOk || status == StatusGroupsTruncated || status == StatusMatchLimitExceeded);
    if (status == StatusMatchLimitExceeded && (srcLen == len && dstLen == room)) return;
    ZORCH_FUZZ_CHECK(srcLen >= 0 && srcLen <= len && dstLen >= 0 && dstLen <= room);
    if ((state->options & OptionGlobal) || found.status == StatusMatchLimitExceeded) return;
    ZORCH_FUZZ_CHECK(status == found.status);
    const Replaced expected = ReplaceModel(s, len, found, pieces, room);
    ZORCH_FUZZ_CHECK(srcLen == expected.consumed);
    ZORCH_FUZZ_CHECK(dstLen == int32_t(expected.bytes.size()));
    ZORCH_FUZZ_CHECK(dstLen == 0 || std::memcmp(dst.data(), expected.bytes.data(), size_t(dstLen)) == 0);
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
    // Byte 2: record capacity (1 to 8) and format length (bits 3-7). Byte 3:
    // the pattern length; bytes 4-5 the destination room. Then the pattern,
    // the format and the subject.
    const uint8_t mode = input.Byte();
    const int32_t matchLimit = 4 * input.Byte();
    const uint8_t shape = input.Byte();
    const int32_t capacity = 1 + (shape & 7);
    const size_t patternLength = input.Byte() % 64;
    const uint32_t roomWord = input.Word16();
    const bool grammar = (mode & 0x20) != 0;

    size_t taken = 0;
    const uint8_t* patternBytes = input.Take(patternLength, &taken);
    std::string pattern;
    for (size_t k = 0; k < taken; ++k)
        pattern += grammar ? kGrammar[patternBytes[k] % std::size(kGrammar)] : std::string(1, char(patternBytes[k]));
    pattern = pattern.c_str();  // an early zero byte ends the pattern
    const uint8_t* formatBytes = input.Take(shape >> 3, &taken);
    std::string format(reinterpret_cast<const char*>(formatBytes), taken);
    format = format.c_str();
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

    const int32_t room = int32_t(roomWord % (2 * subject.size() + 64));
    CheckReplace(s, len, state, format, capacity, room, found);

    if (grammar && !(state->options & OptionGlobal) && found.status != StatusMatchLimitExceeded) {
        const auto peer = Pcre2Find(pattern, state->options, s, len);
        if (peer.first != -2) {
            const int32_t start = found.count == 0 ? -1 : int32_t(found.records[0].start - s);
            const int32_t length = found.count == 0 ? 0 : found.records[0].length;
            if (start != peer.first || length != peer.second) {
                std::fprintf(stderr, "pattern \"%s\" options \"%s\" subject \"%.*s\": found %d+%d, PCRE2 %d+%d\n",
                             pattern.c_str(), options.c_str(), int(len), reinterpret_cast<const char*>(s), start,
                             length, peer.first, peer.second);
                ZORCH_FUZZ_CHECK(start == peer.first && length == peer.second);
            }
        }
    }
    return 0;
}
