// The byte, substring and byte-set searches, forwards and backwards, and the
// zero-terminated forms, against the scalar models. The text lies at a fuzzed
// address offset next to an inaccessible page after or before it, so that
// both the forward and the backward scans meet a guard; the needle is often
// cut from the text itself, so that it occurs.
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "placed_buffer.h"
#include "scalar_search.h"
#include "set_search_model.h"
#include "zorch.h"

namespace {

using zorch::fuzz::FuzzInput;
using zorch::test::PlacedBuffer;

constexpr size_t kMaxText = 8192;

// The position a successful search reports through its last argument.
template <typename Search>
int32_t Found(Search search) {
    int32_t index = -2;
    ZORCH_FUZZ_CHECK(search(&index) == StatusOk);
    return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace model = zorch::test;
    FuzzInput input(data, size);
    // Bits 0-5: the text's address offset modulo 64; bit 6: guard page before
    // the text instead of after it; bit 7: the needle is cut from the text at
    // the place the third byte names. The second byte is the needle length.
    const uint8_t head = input.Byte();
    const size_t needleLength = input.Byte() % 48;
    const uint8_t where = input.Byte();
    std::vector<uint8_t> needle;
    if (!(head & 0x80)) {
        size_t taken = 0;
        const uint8_t* bytes = input.Take(needleLength, &taken);
        needle.assign(bytes, bytes + taken);
    }
    if (input.restSize() > kMaxText) return 0;
    const auto guard = (head & 0x40) ? PlacedBuffer::Guard::AtStart : PlacedBuffer::Guard::AtEnd;
    PlacedBuffer text(input.restSize(), head & 63, 64, guard);
    if (input.restSize() > 0) std::memcpy(text.data(), input.rest(), input.restSize());
    const uint8_t* s = text.data();
    const int32_t len = text.length();
    if (head & 0x80) {
        const size_t from = size_t(where) * size_t(len) / 256;
        const size_t take = std::min(needleLength, size_t(len) - from);
        needle.assign(s + from, s + from + take);
    }
    PlacedBuffer pattern(needle.size(), where & 63, 64, PlacedBuffer::Guard::AtEnd);
    if (!needle.empty()) std::memcpy(pattern.data(), needle.data(), needle.size());
    const uint8_t* p = pattern.data();
    const int32_t plen = pattern.length();
    const uint8_t ch = plen > 0 ? p[0] : where;

    ZORCH_FUZZ_CHECK(Found([&](int32_t* i) { return zorsFindC_8u(s, len, ch, i); }) ==
                     model::ModelFindByte(s, len, ch));
    ZORCH_FUZZ_CHECK(Found([&](int32_t* i) { return zorsFindRevC_8u(s, len, ch, i); }) ==
                     model::ModelFindByteRev(s, len, ch));
    ZORCH_FUZZ_CHECK(Found([&](int32_t* i) { return zorsFind_8u(s, len, p, plen, i); }) ==
                     model::ModelFind(s, len, p, plen));
    ZORCH_FUZZ_CHECK(Found([&](int32_t* i) { return zorsFindRev_8u(s, len, p, plen, i); }) ==
                     model::ModelFindRev(s, len, p, plen));
    ZORCH_FUZZ_CHECK(Found([&](int32_t* i) { return zorsFindCAny_8u(s, len, p, plen, i); }) ==
                     model::ModelFindAny(s, size_t(len), p, size_t(plen)));
    ZORCH_FUZZ_CHECK(Found([&](int32_t* i) { return zorsFindRevCAny_8u(s, len, p, plen, i); }) ==
                     model::ModelFindRevAny(s, size_t(len), p, size_t(plen)));

    // The zero-terminated forms see the text and the needle up to their first
    // zero byte; the terminator is the last byte before the guard.
    PlacedBuffer textZ(size_t(len) + 1, head & 63, 64, PlacedBuffer::Guard::AtEnd);
    if (len > 0) std::memcpy(textZ.data(), s, size_t(len));
    textZ[size_t(len)] = 0;
    PlacedBuffer patternZ(size_t(plen) + 1, where & 63, 64, PlacedBuffer::Guard::AtEnd);
    if (plen > 0) std::memcpy(patternZ.data(), p, size_t(plen));
    patternZ[size_t(plen)] = 0;
    const auto* sz = reinterpret_cast<const char*>(textZ.data());
    const int32_t lenZ = int32_t(std::strlen(sz));
    const int32_t plenZ = int32_t(std::strlen(reinterpret_cast<const char*>(patternZ.data())));
    ZORCH_FUZZ_CHECK(Found([&](int32_t* i) { return zorsFindC_Z_8u(textZ.data(), ch, i); }) ==
                     (ch == 0 ? lenZ : model::ModelFindByte(textZ.data(), lenZ, ch)));
    ZORCH_FUZZ_CHECK(Found([&](int32_t* i) { return zorsFind_Z_8u(textZ.data(), patternZ.data(), i); }) ==
                     model::ModelFind(textZ.data(), lenZ, patternZ.data(), plenZ));
    return 0;
}
