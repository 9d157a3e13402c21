// Comparison, comparison ignoring Latin case and equality of two strings that
// mostly agree: the second is the first with a few fuzzed edits and, on
// request, the case of every letter turned. Both lie at fuzzed address
// offsets next to inaccessible pages; the results must be the scalar models'.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "placed_buffer.h"
#include "scalar_search.h"
#include "zorch.h"

namespace {

using zorch::fuzz::FuzzInput;
using zorch::test::PlacedBuffer;

constexpr size_t kMaxText = 8192;

bool IsLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// The value a successful comparison reports through its last argument.
template <typename Comparison>
int32_t Result(Comparison comparison) {
    int32_t result = -999;
    ZORCH_FUZZ_CHECK(comparison(&result) == StatusOk);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace model = zorch::test;
    FuzzInput input(data, size);
    // Byte 0: offset of the first string (bits 0-5), guard before both strings
    // (bit 6), turn the case of the second string's letters (bit 7). Byte 1:
    // offset of the second string (bits 0-5), number of edits (bits 6-7).
    // Each edit is a 16-bit position and a byte; byte 0 turns the case there.
    const uint8_t head = input.Byte();
    const uint8_t second = input.Byte();
    struct Edit {
        uint32_t position;
        uint8_t value;
    } edits[3];
    const int editCount = second >> 6;
    for (int k = 0; k < editCount; ++k) edits[k] = {input.Word16(), input.Byte()};
    if (input.restSize() > kMaxText) return 0;

    const auto guard = (head & 0x40) ? PlacedBuffer::Guard::AtStart : PlacedBuffer::Guard::AtEnd;
    const size_t n = input.restSize();
    PlacedBuffer a(n, head & 63, 64, guard);
    PlacedBuffer b(n, second & 63, 64, guard);
    if (n > 0) {
        std::memcpy(a.data(), input.rest(), n);
        std::memcpy(b.data(), input.rest(), n);
        for (size_t i = 0; (head & 0x80) && i < n; ++i)
            if (IsLetter(b[i])) b[i] ^= 0x20;
        for (int k = 0; k < editCount; ++k) {
            uint8_t& at = b[edits[k].position % n];
            at = edits[k].value != 0 ? edits[k].value : IsLetter(at) ? uint8_t(at ^ 0x20) : at;
        }
    }
    const int32_t len = a.length();
    ZORCH_FUZZ_CHECK(Result([&](int32_t* r) { return zorsCompare_8u(a.data(), b.data(), len, r); }) ==
                     model::ModelCompare(a.data(), b.data(), len));
    ZORCH_FUZZ_CHECK(Result([&](int32_t* r) { return zorsCompare_8u(b.data(), a.data(), len, r); }) ==
                     model::ModelCompare(b.data(), a.data(), len));
    ZORCH_FUZZ_CHECK(Result([&](int32_t* r) { return zorsCompareIgnoreCaseLatin_8u(a.data(), b.data(), len, r); }) ==
                     model::ModelCompareIgnoreCase(a.data(), b.data(), len));
    const int32_t equal = model::ModelCompare(a.data(), b.data(), len) == 0 ? 1 : 0;
    ZORCH_FUZZ_CHECK(Result([&](int32_t* r) { return zorsEqual_8u(a.data(), b.data(), len, r); }) == equal);
    ZORCH_FUZZ_CHECK(Result([&](int32_t* r) { return zorsEqual_8u(b.data(), a.data(), len, r); }) == equal);
    return 0;
}
