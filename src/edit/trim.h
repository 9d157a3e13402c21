// The two set-trimming kernels behind zorsTrimCAny_8u, zorsTrimStartCAny_8u and
// zorsTrimEndCAny_8u, on the two methods of the byte-set helper. Both give
// identical results; the exported functions ask the core library on every call
// which one to run. Declared here so that tests can run both in one process.
#pragma once

#include <cstdint>

namespace zorch::trim {

enum class Ends { Both, Start, End };

// Trims every byte of set[0..setLen-1] from the chosen end or ends of
// src[0..len-1] and copies the kept part to dst, its length to *dstLen. Nothing
// is written to dst when the kept part is empty. Arguments already tested.
void TrimSetSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                  int32_t* dstLen, Ends ends);
void TrimSetWithoutSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen, uint8_t* dst,
                      int32_t* dstLen, Ends ends);

}  // namespace zorch::trim
