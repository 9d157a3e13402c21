// The generated Unicode 5.1 tables: shape and order invariants that the
// matcher's linear scans and the compiler's lookups rely on, cross-checks
// between the tables, and a few values known from the character data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "regexp/unicode/unicode.h"
#include "regexp/unicode/unicode_tables.h"

namespace zorch::regexp {
namespace {

// Returned for a code point that is in neither table. ScriptRunCategory hands it back unchanged,
// so it can't be mistaken for a cased letter.
constexpr int32_t kNoRecord = -1;

// A binary search, valid only while kCharTable ascends strictly by code point, which the first
// test below asserts. The result is null for a code point without a record, including those
// covered by kCategoryRanges.
const CharRecord* FindRecord(int32_t codePoint) {
    const CharRecord* end = kCharTable + kCharRecordCount;
    const CharRecord* it = std::lower_bound(kCharTable, end, codePoint,
                                            [](const CharRecord& r, int32_t cp) { return r.codePoint < cp; });
    // lower_bound gives the first record not below the code point, which may be a higher one or
    // the end of the table, so the end is tested before the record is read.
    return it != end && it->codePoint == codePoint ? it : nullptr;
}

// The ranges are scanned one by one because they are not sorted: the one at 0x20000 comes after
// the one at 0x100000. Both ends of a range belong to it.
const CategoryRange* FindRange(int32_t codePoint) {
    for (const CategoryRange& range : kCategoryRanges) {
        if (codePoint >= range.first && codePoint <= range.last) return &range;
    }
    return nullptr;
}

// Category of a code point from both tables, kNoRecord for an unassigned one.
int32_t CategoryOf(int32_t codePoint) {
    // The order of the two lookups does not change the answer, as no record may lie inside a
    // range; the first test checks that.
    if (const CategoryRange* range = FindRange(codePoint)) return range->category;
    const CharRecord* record = FindRecord(codePoint);
    return record ? record->category : kNoRecord;
}

// The script data lists Lu, Ll and Lt as one category.
int32_t ScriptRunCategory(int32_t category) {
    // Categories are bit masks. One whose bits all lie within CategoryLcased becomes
    // CategoryLcased, and others pass through, so a run that mixes upper and lower case letters
    // compares as one category.
    return (category & CategoryLcased) == category ? CategoryLcased : category;
}

// Compares whole values rather than testing bits, so a record that carries a combined mask such as
// CategoryLcased is rejected.
bool IsSubcategory(int32_t category) {
    static const int32_t kAssigned[] = {
        CategoryLl, CategoryLu, CategoryLt, CategoryLm, CategoryLo, CategoryMn, CategoryMc, CategoryMe,
        CategoryZs, CategoryZl, CategoryZp, CategorySm, CategorySc, CategorySk, CategorySo, CategoryNd,
        CategoryNl, CategoryNo, CategoryPd, CategoryPs, CategoryPe, CategoryPi, CategoryPf, CategoryPc,
        CategoryPo, CategoryCc, CategoryCf, CategoryCo, CategoryCs};
    return std::find(std::begin(kAssigned), std::end(kAssigned), category) != std::end(kAssigned);
}

// The names lie one after another in a single character array, each ended by a NUL. The offset
// counts characters from its start, and the copy stops at the next NUL.
std::string Name(int32_t offset) { return kUnicodeNames + offset; }

// The comparison is exact, including case and underscores. Null means that no script has the name,
// so callers test the result before they use it.
const ScriptEntry* FindScript(const std::string& name) {
    for (const ScriptEntry& script : kScriptTable) {
        if (Name(script.nameOffset) == name) return &script;
    }
    return nullptr;
}

// Each script owns the slice of kScriptPairs from firstPair on, pairCount entries long. Returning
// the first hit is enough because the pairs of different scripts are disjoint, as a test below
// checks.
const ScriptEntry* ScriptOf(int32_t codePoint) {
    for (const ScriptEntry& script : kScriptTable) {
        for (int32_t i = 0; i < script.pairCount; ++i) {
            const CodePointPair& pair = kScriptPairs[script.firstPair + i];
            if (codePoint >= pair.lowest && codePoint <= pair.highest) return &script;
        }
    }
    return nullptr;
}

TEST(UnicodeCharTable, RecordsAscendOutsideTheRangesWithValidCategoriesAndMappings) {
    // Fixes the upper end of the table. Together with the ascending order it means that no code
    // point above 0xE01EF has a record.
    EXPECT_EQ(kCharTable[kCharRecordCount - 1].codePoint, 0xE01EF);
    for (int32_t i = 0; i < kCharRecordCount; ++i) {
        const CharRecord& r = kCharTable[i];
        SCOPED_TRACE(testing::Message() << "record " << i << " U+" << std::hex << r.codePoint);
        if (i > 0) {
            // A strict rise rules out duplicates as well as disorder. It is an ASSERT because
            // FindRecord, used further down in this loop, gives no meaningful answer on an
            // unsorted table.
            ASSERT_GT(r.codePoint, kCharTable[i - 1].codePoint);
        }
        EXPECT_EQ(FindRange(r.codePoint), nullptr);
        EXPECT_TRUE(IsSubcategory(r.category)) << std::hex << r.category;
        // A lowerCase of 0 stands for no mapping, so it is not looked up.
        if (r.lowerCase != 0) {
            // A mapping leads to another assigned character, never back to itself.
            EXPECT_NE(r.lowerCase, r.codePoint);
            // The target needs a record of its own; a code point covered only by a category range
            // would not pass.
            EXPECT_NE(FindRecord(r.lowerCase), nullptr);
        }
    }
}

TEST(UnicodeCharTable, KnownCharacters) {
    struct Case {
        int32_t codePoint;
        int32_t category;
        int32_t lowerCase;
    };
    // Lower case mappings are not limited to CategoryLu: the title case letter 0x01C5 maps to
    // 0x01C6 and the letter number 0x2160 to 0x2170. A mapping may also leave the neighbourhood,
    // as 0x0130 does to 0x0069.
    const Case cases[] = {
        {0x0000, CategoryCc, 0},       {0x0020, CategoryZs, 0},       {0x0030, CategoryNd, 0},
        {0x0041, CategoryLu, 0x0061},  {0x005A, CategoryLu, 0x007A},  {0x0061, CategoryLl, 0},
        {0x00AD, CategoryCf, 0},       {0x00C9, CategoryLu, 0x00E9},  {0x00E9, CategoryLl, 0},
        {0x0130, CategoryLu, 0x0069},  {0x01C5, CategoryLt, 0x01C6},  {0x0300, CategoryMn, 0},
        {0x0391, CategoryLu, 0x03B1},  {0x03B1, CategoryLl, 0},       {0x0660, CategoryNd, 0},
        {0x0903, CategoryMc, 0},       {0x20DD, CategoryMe, 0},       {0x2028, CategoryZl, 0},
        {0x2029, CategoryZp, 0},       {0x20AC, CategorySc, 0},       {0x2160, CategoryNl, 0x2170},
        {0x00BD, CategoryNo, 0},       {0x2212, CategorySm, 0},       {0x02C6, CategoryLm, 0},
        {0x10400, CategoryLu, 0x10428}, {0xE01EF, CategoryMn, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.codePoint);
        const CharRecord* record = FindRecord(c.codePoint);
        // Ends the test on a missing record, since the next two lines read through the pointer.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->category, c.category);
        EXPECT_EQ(record->lowerCase, c.lowerCase);
    }
    // Unassigned code points and those of the ranges have no record of their own.
    for (int32_t codePoint : {0x0378, 0xFFFF, 0x3400, 0x4E00, 0x9FC3, 0xAC00, 0xD800, 0xE000, 0x20000, 0xE01F0}) {
        // 0x9FC3 is the last code point of its range and 0xE01F0 comes right after the last
        // record, so the edges are probed as well as the middle.
        EXPECT_EQ(FindRecord(codePoint), nullptr) << std::hex << codePoint;
    }
}

TEST(UnicodeCasePartners, AreTheLowerCaseMappingReadBackwards) {
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (const CharRecord& r : kCharTable)
        if (r.lowerCase != 0) expected.push_back({r.lowerCase, r.codePoint});
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), size_t(kCasePartnerCount));
    for (int32_t k = 0; k < kCasePartnerCount; ++k) {
        EXPECT_EQ(kCasePartners[k].folded, expected[size_t(k)].first) << k;
        EXPECT_EQ(kCasePartners[k].codePoint, expected[size_t(k)].second) << k;
    }
}

TEST(UnicodeCasePartners, CodePointsOfOneFolding) {
    const std::vector<std::vector<int32_t>> classes = {
        {0x006B, 0x004B, 0x212A}, {0x0069, 0x0049, 0x0130}, {0x01C6, 0x01C4, 0x01C5}, {0x03C9, 0x03A9, 0x2126},
        {0x00E9, 0x00C9},         {0x2C65, 0x023A},         {0x00F7},                 {0x03C2},
        {0x017F},                 {0x4E00},
    };
    for (const std::vector<int32_t>& members : classes) {
        for (int32_t codePoint : members) {
            int32_t found[kLargestFolding];
            const int32_t count = CodePointsOfFolding(codePoint, found);
            EXPECT_EQ(std::vector<int32_t>(found, found + count), members) << std::hex << codePoint;
        }
    }
}

TEST(UnicodeCharTable, TenRangesInTheirOrder) {
    // The array takes its size from the table's own count. With fewer than ten ranges it would not
    // compile, and with more the extra entries would be zero and fail the comparison. Entries are
    // compared by index, so reordering the table fails too.
    const CategoryRange expected[kCategoryRangeCount] = {
        {0x3400, 0x4DB5, CategoryLo},    {0x4E00, 0x9FC3, CategoryLo},     {0xAC00, 0xD7A3, CategoryLo},
        {0xD800, 0xDB7F, CategoryCs},    {0xDB80, 0xDBFF, CategoryCs},     {0xDC00, 0xDFFF, CategoryCs},
        {0xE000, 0xF8FF, CategoryCo},    {0xF0000, 0xFFFFD, CategoryCo},   {0x100000, 0x10FFFD, CategoryCo},
        {0x20000, 0x2A6D6, CategoryLo},
    };
    for (int32_t i = 0; i < kCategoryRangeCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kCategoryRanges[i].first, expected[i].first);
        EXPECT_EQ(kCategoryRanges[i].last, expected[i].last);
        EXPECT_EQ(kCategoryRanges[i].category, expected[i].category);
    }
}

// Block and script names are gathered into one list, so a name must be unique across both tables,
// not only within its own.
TEST(UnicodeNames, EveryOffsetStartsADistinctName) {
    std::vector<std::string> names;
    for (const BlockEntry& block : kBlockTable) names.push_back(Name(block.nameOffset));
    for (const ScriptEntry& script : kScriptTable) names.push_back(Name(script.nameOffset));
    std::vector<int32_t> offsets;
    for (const BlockEntry& block : kBlockTable) offsets.push_back(block.nameOffset);
    for (const ScriptEntry& script : kScriptTable) offsets.push_back(script.nameOffset);
    for (int32_t offset : offsets) {
        ASSERT_GE(offset, 0);
        // An offset must be 0 or follow a NUL. One that points into the middle of a name would
        // still read as a string, but as a cut-off name.
        EXPECT_TRUE(offset == 0 || kUnicodeNames[offset - 1] == '\0') << offset;
        EXPECT_NE(kUnicodeNames[offset], '\0') << offset;
    }
    std::sort(names.begin(), names.end());
    // Sorting brings equal names together, so adjacent_find returns the end exactly when there is
    // no duplicate.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(UnicodeBlocks, AscendWithoutOverlapAndKeepTheirNames) {
    for (int32_t i = 0; i < kBlockCount; ++i) {
        const BlockEntry& block = kBlockTable[i];
        SCOPED_TRACE(Name(block.nameOffset));
        // With start position 0, rfind can match only at the very beginning, which makes this a
        // prefix test.
        EXPECT_EQ(Name(block.nameOffset).rfind("In", 0), 0u);
        EXPECT_LE(block.lowest, block.highest);
        if (i > 0) {
            // Comparing with the end of the previous block covers order and overlap at once. Gaps
            // between blocks are allowed.
            EXPECT_GT(block.lowest, kBlockTable[i - 1].highest);
        }
    }
    struct Case {
        int32_t index;
        const char* name;
        int32_t lowest;
        int32_t highest;
    };
    // The index is part of each case, so a block inserted or dropped earlier in the table shifts
    // the later entries and shows up here.
    const Case cases[] = {
        {0, "InBasicLatin", 0x0000, 0x007F},
        {1, "InLatin1Supplement", 0x0080, 0x00FF},
        {7, "InGreekandCoptic", 0x0370, 0x03FF},
        {16, "InNKo", 0x07C0, 0x07FF},
        {115, "InPhagspa", 0xA840, 0xA87F},
        {170, "InSupplementaryPrivateUseAreaB", 0x100000, 0x10FFFF},
    };
    for (const Case& c : cases) {
        const BlockEntry& block = kBlockTable[c.index];
        EXPECT_EQ(Name(block.nameOffset), c.name) << c.index;
        EXPECT_EQ(block.lowest, c.lowest) << c.name;
        EXPECT_EQ(block.highest, c.highest) << c.name;
    }
}

TEST(UnicodeScripts, PairsAreContiguousPerScriptAscendingAndDisjoint) {
    // Holds the index where the next script's pairs must begin. Common comes first with 530 pairs,
    // so the second script has to start at 530; a gap or a shared pair breaks the chain.
    int32_t nextPair = 0;
    std::vector<std::pair<int32_t, int32_t>> all;
    for (const ScriptEntry& script : kScriptTable) {
        SCOPED_TRACE(Name(script.nameOffset));
        EXPECT_EQ(script.firstPair, nextPair);
        EXPECT_GT(script.pairCount, 0);
        nextPair = script.firstPair + script.pairCount;
        for (int32_t i = 0; i < script.pairCount; ++i) {
            const CodePointPair& pair = kScriptPairs[script.firstPair + i];
            EXPECT_LE(pair.lowest, pair.highest);
            if (i > 0) {
                // Only overlap is refused here. A pair may begin directly after the previous one
                // ends, which the test on maximal runs below looks at.
                EXPECT_GT(pair.lowest, kScriptPairs[script.firstPair + i - 1].highest);
            }
            all.emplace_back(pair.lowest, pair.highest);
        }
    }
    // No code point belongs to two scripts.
    std::sort(all.begin(), all.end());
    // The pairs are sorted by their lowest code point, so if each one starts above the end of its
    // predecessor, no two overlap anywhere in the list.
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_GT(all[i].first, all[i - 1].second) << std::hex << all[i].first;
    }
}

// Each pair is a run of assigned code points of one category (cased letters
// together), and two pairs that touch differ in category: what the script
// data lists, checked against the character table.
TEST(UnicodeScripts, PairsAreMaximalRunsOfOneCategory) {
    for (const ScriptEntry& script : kScriptTable) {
        SCOPED_TRACE(Name(script.nameOffset));
        for (int32_t i = 0; i < script.pairCount; ++i) {
            const CodePointPair& pair = kScriptPairs[script.firstPair + i];
            const int32_t category = ScriptRunCategory(CategoryOf(pair.lowest));
            // Without this check a pair of wholly unassigned code points would pass, because
            // kNoRecord would equal itself throughout the loop below.
            ASSERT_NE(CategoryOf(pair.lowest), kNoRecord) << std::hex << pair.lowest;
            // Every code point of the pair is looked up, so an unassigned one in the middle fails
            // as well: it gives kNoRecord instead of the category.
            for (int32_t cp = pair.lowest + 1; cp <= pair.highest; ++cp) {
                ASSERT_EQ(ScriptRunCategory(CategoryOf(cp)), category) << std::hex << cp;
            }
            if (i > 0) {
                const CodePointPair& previous = kScriptPairs[script.firstPair + i - 1];
                // Only pairs without a gap between them have to differ. If one ends at 0x40 and
                // the next starts at 0x41, an equal category would mean that a single run had been
                // split in two.
                if (previous.highest + 1 == pair.lowest) {
                    EXPECT_NE(ScriptRunCategory(CategoryOf(previous.highest)), category) << std::hex << pair.lowest;
                }
            }
        }
    }
}

TEST(UnicodeScripts, KnownScripts) {
    EXPECT_EQ(Name(kScriptTable[0].nameOffset), "Common");
    EXPECT_EQ(Name(kScriptTable[kScriptCount - 1].nameOffset), "Cham");
    // Exact pair counts catch a run that was split, merged or lost even where the order and
    // category checks still hold.
    const std::pair<const char*, int32_t> counts[] = {
        {"Common", 530}, {"Latin", 42}, {"Greek", 51}, {"Vai", 6}, {"Cherokee", 1}};
    for (const auto& [name, count] : counts) {
        const ScriptEntry* script = FindScript(name);
        ASSERT_NE(script, nullptr) << name;
        EXPECT_EQ(script->pairCount, count) << name;
    }
    // The result is used without a null test because the loop above has already asserted that
    // Cherokee is found. Its count of 1 means that the two bounds below describe the whole script.
    const ScriptEntry* cherokee = FindScript("Cherokee");
    EXPECT_EQ(kScriptPairs[cherokee->firstPair].lowest, 0x13A0);
    EXPECT_EQ(kScriptPairs[cherokee->firstPair].highest, 0x13F4);
    // Script names are looked up as spelled in the table, with underscores between words. They
    // differ from block names: the script is Nko, the block InNKo.
    for (const char* name : {"Canadian_Aboriginal", "Phags_Pa", "Nko", "Inherited", "Old_Italic"}) {
        EXPECT_NE(FindScript(name), nullptr) << name;
    }

    // Several entries sit on an edge: 0x13F4 ends the Cherokee pair, and 0x4E00 and 0x9FC3 are the
    // two ends of one category range.
    const std::pair<int32_t, const char*> members[] = {
        {0x0030, "Common"},   {0x0041, "Latin"},  {0x00E9, "Latin"},     {0x0391, "Greek"},
        {0x0300, "Inherited"}, {0x4E00, "Han"},   {0x9FC3, "Han"},       {0xAC00, "Hangul"},
        {0x13F4, "Cherokee"}, {0xA500, "Vai"},    {0x10400, "Deseret"},  {0x20000, "Han"},
    };
    for (const auto& [codePoint, name] : members) {
        const ScriptEntry* script = ScriptOf(codePoint);
        ASSERT_NE(script, nullptr) << std::hex << codePoint;
        EXPECT_EQ(Name(script->nameOffset), name) << std::hex << codePoint;
    }
    // A category does not imply a script: 0xE000 has CategoryCo through its range, yet it must lie
    // in no script's pairs, just like the unassigned 0x0378.
    EXPECT_EQ(ScriptOf(0x0378), nullptr);  // unassigned
    EXPECT_EQ(ScriptOf(0xE000), nullptr);  // private use
}

}  // namespace
}  // namespace zorch::regexp
