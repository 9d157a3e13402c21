// The internal block copy and move routines that the editing functions and the
// regular-expression replacement share. Source first, destination second.
#pragma once

#include <cstdint>

#include "zorch.h"

namespace zorch {

// Copies len bytes between regions that do not overlap. len <= 0 does nothing
// and returns StatusBadSize; callers pass empty lengths freely and ignore it.
StatusCode CopyBytes(const uint8_t* src, uint8_t* dst, int32_t len);

// Copies len bytes between regions that may overlap in any way.
StatusCode MoveBytes(const uint8_t* src, uint8_t* dst, int32_t len);

}  // namespace zorch
