/*
 * zorcore.h - the companion core library of zorCH: a processor feature test and
 * the size of the largest data cache. Both are safe to call from any thread at
 * any time. A replacement library with the same two names may stand in for it.
 */
#ifndef ZORCORE_H
#define ZORCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Feature bits understood by ownGetFeature; any other bit answers 0. */
#define ZORCORE_FEATURE_SSE42 0x80u

/* Nonzero when the processor offers every feature of mask, 0 otherwise. */
int32_t ownGetFeature(uint64_t mask);

/* Stores the size in bytes of the largest data (or unified) cache in *size and
 * returns 0; returns -8 for a null size and -1 when the size cannot be found. */
int32_t zorGetMaxCacheSizeB(int32_t* size);

#ifdef __cplusplus
}
#endif

#endif /* ZORCORE_H */
