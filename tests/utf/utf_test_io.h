// Runs one conversion with the source and the destination each ending at an
// inaccessible page, and the destination prefilled so that any write past the
// reported count shows.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_buffer.h"
#include "zorch.h"

namespace zorch::test {

// Filler for the destination, compared byte by byte after the call.
inline constexpr uint8_t kUntouched = 0xA7;

// `consumed` counts units of the source type and `written` units of the destination type, so the
// two are not comparable: a surrogate pair is 2 consumed and 4 written.
template <typename Unit>
struct Conversion {
    StatusCode status;
    uint32_t consumed;
    uint32_t written;
    std::vector<Unit> out;  // the units written
    bool tailUntouched;     // nothing beyond `written` changed
};

// Both conversions fit this signature. The two counts go in as source length and room, and come
// back as units consumed and written.
template <typename From, typename To>
Conversion<To> RunConversion(StatusCode (*convert)(const From*, uint32_t*, To*, uint32_t*, int32_t),
                             const std::vector<From>& source, uint32_t room, int32_t bigEndian) {
    GuardedBuffer src(source.size() * sizeof(From));
    // An empty vector may return a null data pointer, so nothing is copied then.
    if (!source.empty()) src.Fill(source.data(), source.size() * sizeof(From));
    GuardedBuffer dst(size_t(room) * sizeof(To));
    for (size_t i = 0; i < dst.size(); ++i) dst[i] = kUntouched;
    uint32_t srcLen = uint32_t(source.size());
    uint32_t dstLen = room;
    Conversion<To> result;
    result.status = convert(reinterpret_cast<const From*>(src.data()), &srcLen, reinterpret_cast<To*>(dst.data()),
                            &dstLen, bigEndian);
    result.consumed = srcLen;
    result.written = dstLen;
    const To* units = reinterpret_cast<const To*>(dst.data());
    // A reported count above the room would make this read run into the guard page, so the copy is
    // capped; `written` keeps the raw value for the test to check.
    result.out.assign(units, units + (dstLen <= room ? dstLen : room));
    result.tailUntouched = true;
    // The scan starts at the first byte after the reported units: 2 written UTF-16 units start it
    // at byte 4. With a full destination it has nothing to check, and the flag stays true.
    for (size_t i = size_t(dstLen) * sizeof(To); i < dst.size(); ++i) result.tailUntouched &= dst[i] == kUntouched;
    return result;
}

// The unit types are deduced from the function pointer and the source vector.
inline Conversion<uint16_t> ToUtf16(const std::vector<uint8_t>& source, uint32_t room, bool bigEndian = false) {
    return RunConversion(zorsConvertUTF_8u16u, source, room, bigEndian ? 1 : 0);
}
inline Conversion<uint8_t> ToUtf8(const std::vector<uint16_t>& source, uint32_t room, bool bigEndian = false) {
    return RunConversion(zorsConvertUTF_16u8u, source, room, bigEndian ? 1 : 0);
}

}  // namespace zorch::test
