// Replacement: the search of the find entry (a global one records every
// capture slot of each match), then the subject copied with each match
// replaced by the format's expansion. Every part written leaves at least one
// byte of the destination free; where one does not fit, the lengths say how
// far the call got, so that the caller can go on from there.
#include "replace.h"

#include "format_pieces.h"
#include "impl.h"
#include "kernels/copy.h"

namespace zorch {

namespace regexp {
namespace {

// The output as it is assembled, match after match. `consumed` is the end of
// the last match replaced (the subject before it is done); `copied` is how far
// the subject is written, which runs ahead of `consumed` only where the text
// up to the next match is sure to fit (see CopyAhead).
struct Assembly {
    const uint8_t* src;
    const uint8_t* end;
    const uint8_t* consumed;
    const uint8_t* copied;
    uint8_t* dst;
    int32_t written;
    int32_t free;  // room left; a part fits when it is shorter
    bool stopped;
    int32_t srcLen;  // what the call reports once stopped
    int32_t dstLen;
};

Assembly StartAssembly(const uint8_t* src, int32_t length, uint8_t* dst, int32_t capacity) {
    return Assembly{src, src + length, src, src, dst, 0, capacity, false, 0, 0};
}

[[gnu::always_inline]] inline void Stop(Assembly& a, const uint8_t* upTo) {
    a.stopped = true;
    a.srcLen = int32_t(upTo - a.src);
    a.dstLen = a.written;
}

// Writes the subject from `copied` up to `upTo`.
[[gnu::always_inline]] inline void CopySubject(Assembly& a, const uint8_t* upTo) {
    const int32_t size = int32_t(upTo - a.copied);
    CopyBytes(a.copied, a.dst + a.written, size);
    a.copied = upTo;
    a.written += size;
    a.free -= size;
}

// Writes the expansion of the format for one match whose `recordCount`
// records start at `records`, after what is written; false when it does not
// fit (its pieces written so far stay past the reported length).
[[gnu::always_inline]] inline bool Expand(const RegExpReplaceState* format, const RegExpMatch* records, int32_t recordCount, Assembly& a) {
    int32_t total = 0;
    for (int32_t k = 0; k < format->pieceCount; ++k) {
        const FormatPiece& piece = format->pieces[k];
        const uint8_t* bytes = piece.bytes;
        int32_t size = piece.value;
        if (piece.kind == kReferencePiece) {
            // A group the pattern does not have, or that did not take part, gives nothing.
            const bool present = piece.value < recordCount && records[piece.value].length >= 0;
            bytes = present ? records[piece.value].start : nullptr;
            size = present ? records[piece.value].length : 0;
        }
        if (int64_t(total) + size >= a.free) return false;
        CopyBytes(bytes, a.dst + a.written + total, size);
        total += size;
    }
    a.written += total;
    a.free -= total;
    return true;
}

// The text before one match, then its expansion.
[[gnu::always_inline]] inline void Replace(Assembly& a, const RegExpReplaceState* format, const RegExpMatch* records, int32_t recordCount) {
    const uint8_t* start = records[0].start;
    // The text from the last match's end must fit; what CopyAhead wrote of it
    // was sure to, so the test on the part still to write is the same test.
    if (start - a.copied >= a.free) return Stop(a, a.consumed);
    CopySubject(a, start);
    if (!Expand(format, records, recordCount, a)) return Stop(a, start);
    a.consumed = a.copied = start + records[0].length;
}

// Writes the subject up to `upTo` (no match begins before it) while it is
// still in the cache from the search, where that cannot change what the call
// writes: once the whole rest of the subject fits, so does any text before a
// later match, which would be written in the same place.
void CopyAhead(Assembly& a, const uint8_t* upTo) {
    if (a.stopped || upTo <= a.copied || a.end - a.copied >= a.free) return;
    CopySubject(a, upTo);
}

void Finish(Assembly& a) {
    if (a.stopped) return;
    if (a.end - a.copied >= a.free) return Stop(a, a.consumed);
    CopySubject(a, a.end);
    a.srcLen = int32_t(a.end - a.src);
    a.dstLen = a.written;
}

// The matches of one search, in the records it left: one match with the
// records the search kept, or in a global search a group of
// captureSlotCount records per match. A match whose records the array cut
// short is not expanded from them but copied like the text after it, unless
// it is the only one.
void ReplaceRecorded(Assembly& assembly, const RegExpState* state, const RegExpReplaceState* format,
                     const RegExpMatch* matches, int32_t count) {
    const bool global = (state->options & OptionGlobal) != 0;
    const int32_t perMatch = global ? state->captureSlotCount : count;
    const int32_t matchCount = global && count >= perMatch ? count / perMatch : 1;
    const int32_t recordCount = global && count < perMatch ? count : perMatch;
    // A copy that no byte store can reach, so that it stays in registers.
    Assembly a = assembly;
    for (int32_t m = 0; m < matchCount && !a.stopped; ++m)
        Replace(a, format, matches + int64_t(m) * perMatch, recordCount);
    assembly = a;
}

// The literal strategy finds occurrences by the substring search alone: no
// context, no budget, no failure, and one record per match. A search over a
// window of the subject finds exactly the occurrences that lie wholly in it,
// so the replacement searches one window at a time and writes what the window
// passed while it is in the cache, instead of reading the subject twice.
constexpr int32_t kWindowBytes = 1 << 16;

StatusCode ReplaceLiteral(Assembly& a, RegExpState* state, const RegExpReplaceState* format, RegExpMatch* matches,
                          int32_t* numMatches) {
    const RegExpInstruction& literal = state->program[0];
    const int32_t overlap = (literal.opcode == OpByte ? 1 : literal.b) - 1;  // an occurrence across the window's end
    const int32_t capacity = (state->options & OptionGlobal) != 0 ? *numMatches : 1;
    int32_t filled = 0;
    const uint8_t* at = a.src;
    while (filled < capacity && at < a.end) {
        // Once the output has stopped, only the records are left to find.
        const int32_t left = int32_t(a.end - at);
        const int32_t span = a.stopped || left - overlap <= kWindowBytes ? left : kWindowBytes + overlap;
        int32_t found = capacity - filled;
        RunSearch(at, span, state, matches + filled, &found, GlobalRecords::AllSlots);
        if (found > 0 && !a.stopped) ReplaceRecorded(a, state, format, matches + filled, found);
        filled += found;
        const uint8_t* next = at + span - overlap;  // no occurrence begins in [at, next) but those found
        if (span == left) break;
        if (found > 0 && matches[filled - 1].start + matches[filled - 1].length > next)
            next = matches[filled - 1].start + matches[filled - 1].length;
        CopyAhead(a, next);
        at = next;
    }
    *numMatches = filled;
    if (filled == 0) {
        // No match: as much of the subject as the destination holds, of which
        // CopyAhead may have written the start already, in the same place.
        const int32_t length = int32_t(a.end - a.src);
        const int32_t copied = length < a.free + a.written ? length : a.free + a.written;
        CopySubject(a, a.src + copied);
        a.srcLen = a.dstLen = copied;
        return StatusOk;
    }
    Finish(a);
    return StatusOk;
}

}  // namespace

StatusCode ReplaceWith(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen, RegExpMatch* matches,
                       int32_t* numMatches, RegExpState* state, const RegExpReplaceState* replaceState,
                       const SearchControls& controls) {
    const int32_t length = *srcLen;
    Assembly a = StartAssembly(src, length, dst, *dstLen);
    if (ChooseStrategy(state, controls) == Strategy::Literal) {
        const StatusCode status = ReplaceLiteral(a, state, replaceState, matches, numMatches);
        *srcLen = a.srcLen;
        *dstLen = a.dstLen;
        return status;
    }
    const StatusCode status = RunSearch(src, length, state, matches, numMatches, GlobalRecords::AllSlots, controls);
    const int32_t count = *numMatches;
    if (status < 0 && count > 0) return status;  // the records were not written
    if (count == 0) {
        const int32_t copied = length < *dstLen ? length : *dstLen;
        CopyBytes(src, dst, copied);
        *srcLen = copied;
        *dstLen = copied;
        return status;
    }
    ReplaceRecorded(a, state, replaceState, matches, count);
    Finish(a);
    *srcLen = a.srcLen;
    *dstLen = a.dstLen;
    return status;
}

}  // namespace regexp

StatusCode impl::zorsRegExpReplace_8u(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen,
                                      RegExpMatch* matches, int32_t* numMatches, RegExpState* state,
                                      const RegExpReplaceState* replaceState) {
    if (src == nullptr || srcLen == nullptr || state == nullptr || dst == nullptr || replaceState == nullptr ||
        dstLen == nullptr || numMatches == nullptr || matches == nullptr)
        return StatusNullPointer;
    if (*srcLen < 1 || *dstLen < 1) return StatusBadSize;
    if (*numMatches < 1) return StatusBadSize;
    if (state->magic != ZORCH_REGEXP_MAGIC) return StatusBadRegExpState;
    return regexp::ReplaceWith(src, srcLen, dst, dstLen, matches, numMatches, state, replaceState);
}

}  // namespace zorch
