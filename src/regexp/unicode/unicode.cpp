// Lookups over the generated tables. The character table is in code-point
// order, so a binary search finds a record: the same answer as a scan from the
// start, in 15 steps instead of up to 19316.
#include "unicode.h"

#include <algorithm>

namespace zorch::regexp {

int32_t RangeCategory(int32_t codePoint) {
    for (const CategoryRange& range : kCategoryRanges)
        if (codePoint >= range.first && codePoint <= range.last) return range.category;
    return 0;
}

const CharRecord* FindCharRecord(int32_t codePoint) {
    const CharRecord* end = kCharTable + kCharRecordCount;
    const CharRecord* record = std::lower_bound(
        kCharTable, end, codePoint, [](const CharRecord& r, int32_t cp) { return r.codePoint < cp; });
    return record != end && record->codePoint == codePoint ? record : nullptr;
}

int32_t CategoryOf(int32_t codePoint) {
    if (const int32_t category = RangeCategory(codePoint)) return category;
    const CharRecord* record = FindCharRecord(codePoint);
    return record != nullptr ? record->category : CategoryCn;
}

int32_t FoldCase(int32_t codePoint) {
    // Nothing in the ranges has a case, and they would cost a search.
    if (RangeCategory(codePoint) != 0) return codePoint;
    const CharRecord* record = FindCharRecord(codePoint);
    return record != nullptr && record->lowerCase != 0 ? record->lowerCase : codePoint;
}

int32_t CodePointsOfFolding(int32_t codePoint, int32_t* members) {
    const int32_t folded = FoldCase(codePoint);
    const CasePartner* end = kCasePartners + kCasePartnerCount;
    const CasePartner* partner = std::lower_bound(
        kCasePartners, end, folded, [](const CasePartner& p, int32_t value) { return p.folded < value; });
    int32_t count = 0;
    members[count++] = folded;
    for (; partner != end && partner->folded == folded; ++partner) members[count++] = partner->codePoint;
    return count;
}

bool IsMark(int32_t codePoint) {
    if (codePoint < 0 || RangeCategory(codePoint) != 0) return false;
    const CharRecord* record = FindCharRecord(codePoint);
    return record != nullptr && (record->category & ~0x7F) == CategoryM;
}

bool IsNonMark(int32_t codePoint) {
    if (codePoint < 0) return false;
    if (RangeCategory(codePoint) != 0) return true;
    const CharRecord* record = FindCharRecord(codePoint);
    return record != nullptr && (record->category & ~0x7F) != CategoryM;
}

bool PropertyMatches(int32_t mask, bool negated, int32_t codePoint) {
    // A whole range carries one category: the mask must name all of it.
    if (const int32_t category = RangeCategory(codePoint)) return ((category & mask) == mask) != negated;
    return CategoryMatches(mask, CategoryOf(codePoint)) != negated;
}

}  // namespace zorch::regexp
