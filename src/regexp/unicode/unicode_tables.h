// The constant Unicode 5.1 tables of the regular-expression engine, generated
// by tools/gen_unicode_tables.mjs into unicode_tables.cpp. The records hold
// only 32-bit values (names are offsets into one pool of characters), so the
// tables need no relocation when the library loads.
#pragma once

#include <cstdint>

namespace zorch::regexp {

// General-category encoding of OpProperty's a and of the character table:
// one bit per major class, one low bit per subcategory within it.
enum CategoryMask : int32_t {
    CategoryL = 0x0080, CategoryLl = 0x0081, CategoryLu = 0x0082, CategoryLt = 0x0084,
    CategoryLm = 0x0088, CategoryLo = 0x0090, CategoryLcased = 0x0087,  // L&
    CategoryM = 0x0100, CategoryMn = 0x0101, CategoryMc = 0x0102, CategoryMe = 0x0104,
    CategoryZ = 0x0200, CategoryZs = 0x0201, CategoryZl = 0x0202, CategoryZp = 0x0204,
    CategoryS = 0x0400, CategorySm = 0x0401, CategorySc = 0x0402, CategorySk = 0x0404, CategorySo = 0x0408,
    CategoryN = 0x0800, CategoryNd = 0x0801, CategoryNl = 0x0802, CategoryNo = 0x0804,
    CategoryP = 0x1000, CategoryPd = 0x1001, CategoryPs = 0x1002, CategoryPe = 0x1004, CategoryPi = 0x1008,
    CategoryPf = 0x1010, CategoryPc = 0x1020, CategoryPo = 0x1040,
    CategoryC = 0x2000, CategoryCc = 0x2001, CategoryCf = 0x2002, CategoryCo = 0x2004, CategoryCs = 0x2008,
    CategoryCn = 0x2010,
};

// One assigned code point outside the ten ranges: its category and its simple
// lower-case mapping (0 when it has none). Increasing code-point order.
struct CharRecord {
    int32_t codePoint;
    int32_t category;
    int32_t lowerCase;
};
inline constexpr int32_t kCharRecordCount = 19316;
extern const CharRecord kCharTable[kCharRecordCount];

// The lower-case mapping read backwards: a code point that maps to `folded`.
// Ordered by folded value, then code point. The code points of one folding
// are the folded value itself and its partners here.
struct CasePartner {
    int32_t folded;
    int32_t codePoint;
};
inline constexpr int32_t kCasePartnerCount = 1023;
// The most code points that share one folding (such as k, K and U+212A).
inline constexpr int32_t kLargestFolding = 3;
extern const CasePartner kCasePartners[kCasePartnerCount];

// The ranges that the character data gives as first/last pairs.
struct CategoryRange {
    int32_t first;
    int32_t last;
    int32_t category;
};
inline constexpr int32_t kCategoryRangeCount = 10;
extern const CategoryRange kCategoryRanges[kCategoryRangeCount];

// A {lowest, highest} pair of code points; OpCodeRanges points at a run of these.
struct CodePointPair {
    int32_t lowest;
    int32_t highest;
};

// Names of blocks and scripts, each ending in '\0', back to back.
extern const char kUnicodeNames[];

// Blocks in ascending code-point order, named "In" + the block name without
// spaces and hyphens.
struct BlockEntry {
    int32_t nameOffset;  // into kUnicodeNames
    int32_t lowest;
    int32_t highest;
};
inline constexpr int32_t kBlockCount = 171;
extern const BlockEntry kBlockTable[kBlockCount];

// Scripts in the order in which patterns look them up; the pairs of script k
// are kScriptPairs[firstPair .. firstPair + pairCount - 1].
struct ScriptEntry {
    int32_t nameOffset;  // into kUnicodeNames
    int32_t firstPair;
    int32_t pairCount;
};
inline constexpr int32_t kScriptCount = 77;
extern const ScriptEntry kScriptTable[kScriptCount];
extern const CodePointPair kScriptPairs[];

}  // namespace zorch::regexp
