// Both conversions, in both byte orders, on arbitrary units with a fuzzed
// destination size, against the character-by-character model. Source and
// destination each end at an inaccessible page, and the room the converter
// was given but did not fill must still hold what it held before.
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "scalar_utf.h"
#include "zorch.h"

namespace {

using zorch::fuzz::FuzzInput;
using zorch::test::GuardedBuffer;

constexpr size_t kMaxSource = 8192;
constexpr uint8_t kUntouched = 0xA5;

// From the fuzzed word, a room that holds the whole output with some to
// spare, one just short of what the whole source needs (`need`), where the
// cut-offs are, or any room below that.
uint32_t Room(uint32_t word, uint32_t need) {
    const uint32_t low = word & 0xFF;
    if (word & 0x8000) return need + low;
    if (word & 0x4000) return need > low ? need - low : 0;
    return (word & 0x3FFF) % (need + 1);
}

bool Untouched(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != kUntouched) return false;
    return true;
}

void Utf8ToUtf16(const uint8_t* bytes, uint32_t length, uint32_t word, int32_t bigEndian) {
    GuardedBuffer source(length);
    source.Fill(bytes, length);
    const uint32_t room = Room(word, length);  // one unit a byte at most
    GuardedBuffer target(size_t(room) * 2);
    std::memset(target.data(), kUntouched, target.size());
    std::vector<uint16_t> expected(room + 1);
    const zorch::test::ScalarCounts model =
        zorch::test::ScalarUtf8ToUtf16(bytes, length, expected.data(), room, bigEndian != 0);

    uint32_t srcLen = length, dstLen = room;
    auto* units = reinterpret_cast<uint16_t*>(target.data());
    ZORCH_FUZZ_CHECK(zorsConvertUTF_8u16u(source.data(), &srcLen, units, &dstLen, bigEndian) == StatusOk);
    ZORCH_FUZZ_CHECK(srcLen == model.consumed);
    ZORCH_FUZZ_CHECK(dstLen == model.written);
    ZORCH_FUZZ_CHECK(std::memcmp(units, expected.data(), size_t(dstLen) * 2) == 0);
    ZORCH_FUZZ_CHECK(Untouched(target.data() + size_t(dstLen) * 2, target.size() - size_t(dstLen) * 2));
}

void Utf16ToUtf8(const uint8_t* bytes, uint32_t length, uint32_t word, int32_t bigEndian) {
    const uint32_t count = length / 2;
    GuardedBuffer source(size_t(count) * 2);
    source.Fill(bytes, size_t(count) * 2);
    const auto* units = reinterpret_cast<const uint16_t*>(source.data());
    const uint32_t room = Room(word, count * 3);  // three bytes a unit at most
    GuardedBuffer target(room);
    std::memset(target.data(), kUntouched, target.size());
    std::vector<uint8_t> expected(room + 1);
    const zorch::test::ScalarCounts model =
        zorch::test::ScalarUtf16ToUtf8(units, count, expected.data(), room, bigEndian != 0);

    uint32_t srcLen = count, dstLen = room;
    ZORCH_FUZZ_CHECK(zorsConvertUTF_16u8u(units, &srcLen, target.data(), &dstLen, bigEndian) == StatusOk);
    ZORCH_FUZZ_CHECK(srcLen == model.consumed);
    ZORCH_FUZZ_CHECK(dstLen == model.written);
    ZORCH_FUZZ_CHECK(std::memcmp(target.data(), expected.data(), dstLen) == 0);
    ZORCH_FUZZ_CHECK(Untouched(target.data() + dstLen, target.size() - dstLen));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Bit 0 the direction; bit 1 big-endian, passed as some nonzero value;
    // then a 16-bit word that picks the room; the rest is the source.
    const uint8_t head = input.Byte();
    const uint32_t word = input.Word16();
    if (input.restSize() > kMaxSource) return 0;
    const int32_t bigEndian = (head & 2) ? int32_t(head) << 20 : 0;
    const uint32_t length = uint32_t(input.restSize());
    if (head & 1)
        Utf16ToUtf8(input.rest(), length, word, bigEndian);
    else
        Utf8ToUtf16(input.rest(), length, word, bigEndian);
    return 0;
}
