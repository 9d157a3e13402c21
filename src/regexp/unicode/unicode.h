// What the matcher asks of the Unicode 5.1 tables: a code point's general
// category, its simple case fold, and the mark tests of graphemes.
#pragma once

#include <cstdint>

#include "unicode_tables.h"

namespace zorch::regexp {

// Category of the first/last ranges (CJK, Hangul, surrogates, private use)
// that hold `codePoint`, or 0 when none does.
int32_t RangeCategory(int32_t codePoint);
// The character record of exactly `codePoint`, or null when the table has none.
const CharRecord* FindCharRecord(int32_t codePoint);
// The general category of `codePoint` as a CategoryMask; a code point with no
// record of its own (unassigned in Unicode 5.1) is CategoryCn.
int32_t CategoryOf(int32_t codePoint);
// Simple lower-case fold: the record's lower-case mapping, or the code point itself.
int32_t FoldCase(int32_t codePoint);
// The code points whose simple case fold equals that of `codePoint`, the fold
// itself first and `codePoint` among them: writes them to `members` (room for
// kLargestFolding) and returns how many. Folding is not monotonic, so a range
// is tested with these rather than with the folded bounds.
int32_t CodePointsOfFolding(int32_t codePoint, int32_t* members);
// Grapheme tests: a combining mark (category M), and an assigned non-mark.
// A negative value or an unassigned code point passes neither.
bool IsMark(int32_t codePoint);
bool IsNonMark(int32_t codePoint);
// Does the category mask of a \p item match `category`: the major bits agree,
// and where the mask names subcategories, one of them is shared.
inline bool CategoryMatches(int32_t mask, int32_t category) {
    constexpr int32_t kSubcategoryBits = 0x7F;
    if ((mask & ~kSubcategoryBits) != (category & ~kSubcategoryBits)) return false;
    return (mask & kSubcategoryBits) == 0 || (mask & category & kSubcategoryBits) != 0;
}
// OpProperty's test of `codePoint` (negated: the complement).
bool PropertyMatches(int32_t mask, bool negated, int32_t codePoint);

}  // namespace zorch::regexp
