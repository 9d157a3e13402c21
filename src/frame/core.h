// The two services imported by name from the companion core library. No answer
// is kept between calls: every call site asks again.
#pragma once

#include "zorcore.h"

namespace zorch {

// The feature code of the SSE4.2 extension, the only feature the library asks for.
inline constexpr uint64_t kFeatureSse42 = 0x80;

inline bool HasSse42() { return ownGetFeature(kFeatureSse42) != 0; }

}  // namespace zorch
