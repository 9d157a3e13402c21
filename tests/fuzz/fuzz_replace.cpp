// Replacement with a fuzzed format: a compiled fuzzed pattern, single or
// global, in byte or UTF-8 format with a small match limit, a fuzzed subject
// and a destination of fuzzed room. The subject, the compiled object, the
// parsed format, the records and the destination each end at an inaccessible
// page. Every parsed piece must lie inside the format; the counts a replace
// reports must stay inside the subject and the destination; and a single
// replace must write exactly what its own find's records and the format make,
// cut where a part would not leave a byte of the destination free.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "found_records.h"
#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "zorch.h"

namespace {

using zorch::fuzz::Find;
using zorch::fuzz::Found;
using zorch::fuzz::FuzzInput;
using zorch::test::GuardedBuffer;

constexpr size_t kMaxSubject = 1024;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Byte 0: options g (bit 0), i (1), m (2), s (3); UTF-8 format (bit 4).
    // Byte 1: the match limit (bits 0-5, times 4). Byte 2: the record
    // capacity (1 to 8, bits 0-2) and the format length (bits 3-7). Byte 3:
    // the pattern length. Bytes 4-5: the destination room. Then the pattern,
    // the format and the subject.
    const uint8_t mode = input.Byte();
    const int32_t matchLimit = 4 * (input.Byte() & 63);  // small: the step budget grows with it
    const uint8_t shape = input.Byte();
    const int32_t capacity = 1 + (shape & 7);
    const size_t patternLength = input.Byte() % 64;
    const uint32_t roomWord = input.Word16();
    size_t taken = 0;
    const uint8_t* patternBytes = input.Take(patternLength, &taken);
    std::string pattern(reinterpret_cast<const char*>(patternBytes), taken);
    pattern = pattern.c_str();  // an early zero byte ends the pattern
    const uint8_t* formatBytes = input.Take(shape >> 3, &taken);
    std::string format(reinterpret_cast<const char*>(formatBytes), taken);
    format = format.c_str();
    if (input.restSize() > kMaxSubject) return 0;
    GuardedBuffer text(input.restSize());
    text.Fill(input.rest(), input.restSize());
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
    ZORCH_FUZZ_CHECK(zorsRegExpSetFormat((mode & 0x10) ? RegExpFormatUtf8 : RegExpFormatBytes, state) == StatusOk);
    ZORCH_FUZZ_CHECK(zorsRegExpSetMatchLimit(matchLimit, state) == StatusOk);

    const Found found = Find(s, len, state, capacity);
    const int32_t room = int32_t(roomWord % (2 * size_t(len) + 64));
    CheckReplace(s, len, state, format, capacity, room, found);
    return 0;
}
