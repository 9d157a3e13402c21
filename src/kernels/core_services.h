// The processor-feature question to the companion core library. No answer is
// kept between calls: every call site asks again. The feature bit is the core
// library's own; the cache-size question is asked by the large-block copy.
#pragma once

#include "zorcore.h"

namespace zorch {

inline bool HasSse42() { return ownGetFeature(ZORCORE_FEATURE_SSE42) != 0; }

}  // namespace zorch
