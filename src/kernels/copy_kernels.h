// The kernels behind CopyBytes and MoveBytes, chosen by length, alignment and
// address distance. Internal to src/kernels (and its tests); the rest of the
// library copies through copy.h. Every kernel needs len >= 1 and valid regions,
// and touches no byte outside src[0..len-1] and dst[0..len-1].
#pragma once

#include <cstdint>

namespace zorch {

// Sizes where the kernels change method.
inline constexpr int32_t kShortPiecesLimit = 256;       // two overlapping pieces up to here, block loops above
inline constexpr int32_t kStringOpShortLimit = 8192;    // the string instruction from here, unless near above
inline constexpr int32_t kShortMoveLimit = 16384;       // forward moves 256 bytes apart go to CopyShort below this
inline constexpr int32_t kLargeCopyLimit = 32768;       // CopyLarge from here
inline constexpr int32_t kCacheQueryLimit = 4194304;    // the cache size is asked above this
inline constexpr uint32_t kPageAliasDistance = 64;      // "near above": a page-offset distance of 1 to 63 bytes

// Non-overlapping copy below 32768 bytes (also correct when src lies at least
// 256 bytes above dst). Returns dst.
uint8_t* CopyShort(const uint8_t* src, uint8_t* dst, int32_t len);

// Non-overlapping copy of large blocks: streaming stores past half the largest
// cache, otherwise the string instruction, or a backward copy where the
// destination lies near above the source. Returns dst.
uint8_t* CopyLarge(const uint8_t* src, uint8_t* dst, int32_t len);

// Forward copy with the repeated-move string instruction. Safe for overlap
// with src >= dst. Leaves the caller's direction flag as it found it.
void CopyStringOp(const uint8_t* src, uint8_t* dst, int32_t len);

// dst a multiple of 64, len a multiple of 64 (at least 64): non-temporal stores.
// The caller fences.
void CopyStreaming(const uint8_t* src, uint8_t* dst, int32_t len);

// len a multiple of 64 (at least 64), dst + len a multiple of 32: 64-byte
// blocks from the end toward the start.
void CopyBackward(const uint8_t* src, uint8_t* dst, int32_t len);

// Copy between regions that may overlap in any way.
void MoveKernel(const uint8_t* src, uint8_t* dst, int32_t len);

}  // namespace zorch
