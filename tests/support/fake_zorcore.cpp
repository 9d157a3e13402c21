// Stand-in core libraries for tests, put in front of the real one with
// LD_PRELOAD. ZORCORE_FAKE_ABSENT: no feature and a failing cache query, so the
// kernels without SSE4.2 and the ordinary copy paths run. ZORCORE_FAKE_SMALL_CACHE:
// the real features and a 1 MiB cache, so copies from 512 KiB up (and so every
// copy above 4 MiB) take the streaming path.
#include <cstdint>

#include "zorcore.h"

extern "C" __attribute__((visibility("default"))) int32_t ownGetFeature(uint64_t mask) {
#if defined(ZORCORE_FAKE_ABSENT)
    (void)mask;
    return 0;
#else
    return mask == ZORCORE_FEATURE_SSE42 && __builtin_cpu_supports("sse4.2") ? 1 : 0;
#endif
}

extern "C" __attribute__((visibility("default"))) int32_t zorGetMaxCacheSizeB(int32_t* size) {
#if defined(ZORCORE_FAKE_ABSENT)
    (void)size;
    return -1;
#else
    if (size == nullptr) return -8;
    *size = 1 << 20;
    return 0;
#endif
}
