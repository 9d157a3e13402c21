// Replacement: the search of the find entry (a global one records every
// capture slot of each match), then the subject copied with each match
// replaced by the format's expansion. Every part written leaves at least one
// byte of the destination free; where one does not fit, the lengths say how
// far the call got, so that the caller can go on from there.
#include "format_pieces.h"
#include "impl.h"
#include "kernels/copy.h"
#include "search_driver.h"

namespace zorch {

namespace {

struct Output {
    uint8_t* dst;
    int32_t written;
    int32_t free;  // room left; a part fits when it is shorter
};

// Expands the pieces for one match whose `recordCount` records start at
// `records`, after what is written; false when it does not fit.
bool Expand(const RegExpReplaceState* format, const RegExpMatch* records, int32_t recordCount, const Output& out,
            int32_t* length) {
    int32_t total = 0;
    for (int32_t k = 0; k < format->pieceCount; ++k) {
        const FormatPiece& piece = format->pieces[k];
        const uint8_t* bytes = piece.bytes;
        int32_t size = piece.value;
        if (piece.kind == regexp::kReferencePiece) {
            // A group the pattern does not have, or that did not take part, gives nothing.
            const bool present = piece.value < recordCount && records[piece.value].length >= 0;
            bytes = present ? records[piece.value].start : nullptr;
            size = present ? records[piece.value].length : 0;
        }
        if (int64_t(total) + size >= out.free) return false;
        CopyBytes(bytes, out.dst + out.written + total, size);
        total += size;
    }
    *length = total;
    return true;
}

}  // namespace

StatusCode impl::zorsRegExpReplace_8u(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen,
                                      RegExpMatch* matches, int32_t* numMatches, RegExpState* state,
                                      const RegExpReplaceState* replaceState) {
    if (src == nullptr || srcLen == nullptr || state == nullptr || dst == nullptr || replaceState == nullptr ||
        dstLen == nullptr || numMatches == nullptr || matches == nullptr)
        return StatusNullPointer;
    if (*srcLen < 1 || *dstLen < 1) return StatusBadSize;
    if (*numMatches < 1) return StatusBadSize;
    if (state->magic != ZORCH_REGEXP_MAGIC) return StatusBadRegExpState;

    const int32_t length = *srcLen;
    const StatusCode status =
        regexp::RunSearch(src, length, state, matches, numMatches, regexp::GlobalRecords::AllSlots);
    const int32_t count = *numMatches;
    if (status < 0 && count > 0) return status;  // the records were not written
    if (count == 0) {
        const int32_t copied = length < *dstLen ? length : *dstLen;
        CopyBytes(src, dst, copied);
        *srcLen = copied;
        *dstLen = copied;
        return status;
    }

    // The matches and the records of each: one match with the records the
    // search kept, or in a global search a group of captureSlotCount records
    // per match. A match whose records the array cut short is not expanded
    // from them but copied like the text after it, unless it is the only one.
    const bool global = (state->options & OptionGlobal) != 0;
    const int32_t perMatch = global ? state->captureSlotCount : count;
    int32_t matchCount = 1;
    if (global) matchCount = count >= perMatch ? count / perMatch : 1;

    Output out{dst, 0, *dstLen};
    const uint8_t* consumed = src;  // subject up to here is done
    for (int32_t m = 0; m < matchCount; ++m) {
        const RegExpMatch* records = matches + int64_t(m) * perMatch;
        const int32_t recordCount = global && count < perMatch ? count : perMatch;
        const int32_t gap = int32_t(records[0].start - consumed);
        if (gap >= out.free) {
            *srcLen = int32_t(consumed - src);
            *dstLen = out.written;
            return status;
        }
        CopyBytes(consumed, dst + out.written, gap);
        out.written += gap;
        out.free -= gap;
        int32_t expanded = 0;
        if (!Expand(replaceState, records, recordCount, out, &expanded)) {
            *srcLen = int32_t(records[0].start - src);
            *dstLen = out.written;
            return status;
        }
        out.written += expanded;
        out.free -= expanded;
        consumed = records[0].start + records[0].length;
    }
    const int32_t rest = int32_t(src + length - consumed);
    if (rest >= out.free) {
        *srcLen = int32_t(consumed - src);
        *dstLen = out.written;
        return status;
    }
    CopyBytes(consumed, dst + out.written, rest);
    *srcLen = length;
    *dstLen = out.written + rest;
    return status;
}

}  // namespace zorch
