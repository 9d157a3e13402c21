// The pieces of a parsed replacement format: their kinds, and the largest $ reference.
#pragma once

#include <cstdint>

#include "zorch.h"

namespace zorch::regexp {

// Piece kinds: the values of OpString and OpBackref.
inline constexpr uint32_t kLiteralPiece = OpString;
inline constexpr uint32_t kReferencePiece = OpBackref;
// A $ number stops growing here, as the pattern compiler's numbers do.
inline constexpr int32_t kLargestReference = 0x3FFFFFFF;

}  // namespace zorch::regexp
