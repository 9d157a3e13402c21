// Splitting at a fuzzed separator into a fuzzed number of slots of fuzzed
// room, against a plain model of the pieces. The room a slot was given but
// did not fill keeps its old bytes, and the slots past the pieces written are
// not touched. The text lies next to an inaccessible page; the slots are heap
// blocks of exactly their room, which AddressSanitizer fences to the byte
// (guard pages for up to 32 slots would cost most of the run).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "placed_buffer.h"
#include "zorch.h"

namespace {

using zorch::fuzz::FuzzInput;
using zorch::test::PlacedBuffer;

constexpr size_t kMaxText = 4096;
constexpr uint8_t kUntouched = 0xA5;
constexpr int32_t kUnwritten = -77;

struct Split {
    StatusCode status = StatusOk;
    std::vector<std::vector<uint8_t>> pieces;  // as written, cut to their slots
};

// The pieces of `text` at `delim`, each cut to its slot's room, and the
// warning: left-over text once the slots run out beats a cut piece.
Split SplitModel(const std::vector<uint8_t>& text, uint8_t delim, const std::vector<int32_t>& rooms) {
    Split out;
    size_t position = 0;
    bool truncated = false;
    while (position < text.size()) {
        if (out.pieces.size() == rooms.size()) {
            out.status = StatusPiecesLeftOver;
            return out;
        }
        const size_t end = size_t(std::find(text.begin() + long(position), text.end(), delim) - text.begin());
        const size_t room = size_t(rooms[out.pieces.size()]);
        truncated |= end - position > room;
        const size_t keep = std::min(end - position, room);
        out.pieces.emplace_back(text.begin() + long(position), text.begin() + long(position + keep));
        position = end + 1;
    }
    if (truncated) out.status = StatusPieceTruncated;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Byte 0: the separator. Byte 1: the text's offset modulo 64 (bits 0-5)
    // and a guard page before it (bit 6). Byte 2: the slot count (1 to 32).
    // Then one byte of room per slot; the rest is the text.
    const uint8_t delim = input.Byte();
    const uint8_t offset = input.Byte();
    const size_t slots = 1 + input.Byte() % 32;
    std::vector<int32_t> rooms(slots);
    for (int32_t& room : rooms) room = input.Byte() % 96;
    if (input.restSize() > kMaxText) return 0;
    const std::vector<uint8_t> text(input.rest(), input.rest() + input.restSize());
    const auto guard = (offset & 0x40) ? PlacedBuffer::Guard::AtStart : PlacedBuffer::Guard::AtEnd;
    PlacedBuffer src(text.size(), offset & 63, 64, guard);
    if (!text.empty()) std::memcpy(src.data(), text.data(), text.size());

    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::vector<uint8_t*> dsts;
    for (int32_t room : rooms) {
        buffers.push_back(std::make_unique<uint8_t[]>(size_t(room)));
        std::memset(buffers.back().get(), kUntouched, size_t(room));
        dsts.push_back(buffers.back().get());
    }
    // One entry past the slots, which must never be read or written.
    std::vector<int32_t> dstLens(rooms);
    dstLens.push_back(kUnwritten);
    int32_t dstCount = int32_t(slots);
    const StatusCode status =
        zorsSplitC_8u_D2L(src.data(), src.length(), delim, dsts.data(), dstLens.data(), &dstCount);

    const Split expected = SplitModel(text, delim, rooms);
    ZORCH_FUZZ_CHECK(status == expected.status);
    ZORCH_FUZZ_CHECK(dstCount == int32_t(expected.pieces.size()));
    ZORCH_FUZZ_CHECK(dstLens[slots] == kUnwritten);
    for (size_t i = 0; i < slots; ++i) {
        const size_t written = i < expected.pieces.size() ? expected.pieces[i].size() : 0;
        ZORCH_FUZZ_CHECK(dstLens[i] == (i < expected.pieces.size() ? int32_t(written) : rooms[i]));
        ZORCH_FUZZ_CHECK(written == 0 || std::memcmp(dsts[i], expected.pieces[i].data(), written) == 0);
        for (size_t k = written; k < size_t(rooms[i]); ++k) ZORCH_FUZZ_CHECK(dsts[i][k] == kUntouched);
    }
    return 0;
}
