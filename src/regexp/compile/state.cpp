// The compiled pattern object: its size and the two settings that may be
// changed after compilation.
#include <cstddef>
#include <cstring>

#include "regexp/program.h"
#include "impl.h"

namespace zorch {

// The layout is part of the interface: sizes are reported from these offsets.
static_assert(sizeof(RegExpInstruction) == regexp::kInstructionBytes);
static_assert(offsetof(RegExpState, magic) == 0);
static_assert(offsetof(RegExpState, literalPrefixKind) == 28);
static_assert(offsetof(RegExpState, groupStates) == 32);
static_assert(sizeof(GroupLoopState) == 32);
static_assert(offsetof(RegExpState, captures) == 32032);
static_assert(sizeof(CaptureSlot) == 16);
static_assert(offsetof(RegExpState, program) == regexp::kStateFixedBytes);
static_assert(regexp::StateSize(0) == 48056);

StatusCode impl::zorsRegExpGetSize(const char* pattern, int32_t* size) {
    if (pattern == nullptr || size == nullptr) return StatusNullPointer;
    // Computed in 64 bits: a pattern of some 89.5 million bytes already needs
    // more than a signed 32-bit size can say.
    const int64_t bytes = regexp::StateSize(int64_t(std::strlen(pattern)));
    if (bytes > INT32_MAX) return StatusBadLength;
    *size = int32_t(bytes);
    return StatusOk;
}

StatusCode impl::zorsRegExpSetMatchLimit(int32_t matchLimit, RegExpState* state) {
    if (state == nullptr) return StatusNullPointer;
    if (matchLimit < 0) return StatusBadLength;
    state->matchLimit = matchLimit;
    return StatusOk;
}

StatusCode impl::zorsRegExpSetFormat(int32_t format, RegExpState* state) {
    if (state == nullptr) return StatusNullPointer;
    if (format != RegExpFormatBytes && format != RegExpFormatUtf8) return StatusBadOption;
    state->format = format;
    return StatusOk;
}

}  // namespace zorch
