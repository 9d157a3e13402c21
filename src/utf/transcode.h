// The two transcoding kernels behind the exported conversions. They convert
// as much as fits, never write past the units they report, and read nothing
// past the end of the source.
#pragma once

#include <cstdint>

namespace zorch {

struct TranscodeCounts {
    uint32_t consumed;  // source units read and converted
    uint32_t written;   // destination units written
};

TranscodeCounts Utf8ToUtf16(const uint8_t* src, uint32_t srcLen, uint16_t* dst, uint32_t room, bool bigEndian);
TranscodeCounts Utf16ToUtf8(const uint16_t* src, uint32_t srcLen, uint8_t* dst, uint32_t room, bool bigEndian);

}  // namespace zorch
