// The five trims against the scalar model. Each destination holds exactly the
// kept part and ends at an inaccessible page, so that a copy which writes one
// byte too many crashes; the text lies at a fuzzed address offset next to a
// page before or after it. The in-place forms must move the kept part to the
// start and leave every byte past it as it was.
#include <cstring>
#include <vector>

#include "edit_models.h"
#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "placed_buffer.h"
#include "zorch.h"

namespace {

using zorch::fuzz::FuzzInput;
using zorch::test::Bytes;
using zorch::test::GuardedBuffer;
using zorch::test::PlacedBuffer;
using zorch::test::TrimEnds;

constexpr size_t kMaxText = 8192;

using SetTrim = StatusCode (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);

// A trim into a destination of exactly the model's length.
template <typename Trim>
void ExpectCopy(const Bytes& expected, Trim trim) {
    GuardedBuffer dst(expected.size());
    int32_t dstLen = -1;
    ZORCH_FUZZ_CHECK(trim(dst.data(), &dstLen) == StatusOk);
    ZORCH_FUZZ_CHECK(dstLen == int32_t(expected.size()));
    ZORCH_FUZZ_CHECK(expected.empty() || std::memcmp(dst.data(), expected.data(), expected.size()) == 0);
}

// An in-place trim of a copy of `text`: the kept part at the start, the rest
// of the buffer unchanged.
template <typename Trim>
void ExpectInPlace(const Bytes& text, const Bytes& expected, size_t offset, PlacedBuffer::Guard guard, Trim trim) {
    PlacedBuffer buffer(text.size(), offset, 64, guard);
    if (!text.empty()) std::memcpy(buffer.data(), text.data(), text.size());
    int32_t length = buffer.length();
    ZORCH_FUZZ_CHECK(trim(buffer.data(), &length) == StatusOk);
    ZORCH_FUZZ_CHECK(length == int32_t(expected.size()));
    ZORCH_FUZZ_CHECK(expected.empty() || std::memcmp(buffer.data(), expected.data(), expected.size()) == 0);
    const size_t kept = expected.size();
    ZORCH_FUZZ_CHECK(kept == text.size() ||
                     std::memcmp(buffer.data() + kept, text.data() + kept, text.size() - kept) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace model = zorch::test;
    FuzzInput input(data, size);
    // Byte 0: the text's offset modulo 64 (bits 0-5) and a guard page before
    // it (bit 6). Byte 1: the set length; the set's bytes follow. The trimmed
    // byte of the single-byte trims is the set's first, or byte 2.
    const uint8_t head = input.Byte();
    size_t setLength = 0;
    const uint8_t* setBytes = input.Take(input.Byte() % 160, &setLength);
    const uint8_t spare = input.Byte();
    if (input.restSize() > kMaxText) return 0;
    const Bytes set(setBytes, setBytes + setLength);
    const Bytes text(input.rest(), input.rest() + input.restSize());
    const uint8_t ch = set.empty() ? spare : set[0];
    const size_t offset = head & 63;
    const auto guard = (head & 0x40) ? PlacedBuffer::Guard::AtStart : PlacedBuffer::Guard::AtEnd;

    PlacedBuffer src(text.size(), offset, 64, guard);
    if (!text.empty()) std::memcpy(src.data(), text.data(), text.size());
    PlacedBuffer setBuffer(set.size(), spare & 63, 64, PlacedBuffer::Guard::AtEnd);
    if (!set.empty()) std::memcpy(setBuffer.data(), set.data(), set.size());
    const int32_t len = src.length(), setLen = setBuffer.length();

    const Bytes byteKept = model::TrimByteModel(text, ch);
    ExpectCopy(byteKept, [&](uint8_t* dst, int32_t* dstLen) { return zorsTrimC_8u(src.data(), len, ch, dst, dstLen); });
    ExpectInPlace(text, byteKept, offset, guard,
                  [&](uint8_t* buffer, int32_t* length) { return zorsTrimC_8u_I(buffer, length, ch); });
    ExpectInPlace(text, byteKept, offset, guard,
                  [&](uint8_t* buffer, int32_t* length) { return zorsTrimC_8u(buffer, *length, ch, buffer, length); });

    const struct {
        SetTrim trim;
        TrimEnds ends;
    } setTrims[] = {{zorsTrimCAny_8u, TrimEnds::Both},
                    {zorsTrimStartCAny_8u, TrimEnds::Start},
                    {zorsTrimEndCAny_8u, TrimEnds::End}};
    for (const auto& each : setTrims) {
        ExpectCopy(model::TrimSetModel(text, set, each.ends), [&](uint8_t* dst, int32_t* dstLen) {
            return each.trim(src.data(), len, setBuffer.data(), setLen, dst, dstLen);
        });
    }
    return 0;
}
