// Placeholder until the generator writes the real tables.
#include "unicode_tables.h"

namespace zorch::regexp {

const CharRecord kCharTable[kCharRecordCount] = {};
const CategoryRange kCategoryRanges[kCategoryRangeCount] = {};
const char kUnicodeNames[] = "";
const BlockEntry kBlockTable[kBlockCount] = {};
const ScriptEntry kScriptTable[kScriptCount] = {};
const CodePointPair kScriptPairs[1] = {};

}  // namespace zorch::regexp
