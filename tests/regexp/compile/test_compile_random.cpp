// Random patterns compiled into an object of exactly the reported size that ends
// at an inaccessible page, from a pattern that ends at one too: compilation must
// neither crash nor touch a byte outside either, and must answer Ok or a compile
// error with an offset inside the pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "program_invariants.h"
#include "random_bytes.h"
#include "random_patterns.h"
#include "zorch.h"

namespace zorch::test {
namespace {

bool IsCompileError(StatusCode st) {
    return st == StatusBadEscape || st == StatusBadCharClass || st == StatusBadReference ||
           st == StatusBadRegExpSyntax || st == StatusBadQuantifier;
}

void CompileGuarded(const std::string& pattern, const char* options) {
    GuardedBuffer text = Guarded(pattern.c_str(), pattern.size() + 1);
    const char* p = reinterpret_cast<const char*>(text.data());
    int32_t size = 0;
    ASSERT_EQ(zorsRegExpGetSize(p, &size), StatusOk);
    GuardedBuffer object{size_t(size)};
    auto* state = reinterpret_cast<RegExpState*>(object.data());
    int32_t errOffset = -1;
    const StatusCode st = zorsRegExpInit(p, options, state, &errOffset);
    const int32_t length = int32_t(pattern.size());
    if (st != StatusOk) {
        ASSERT_TRUE(IsCompileError(st)) << "status " << st << " for \"" << pattern << "\"";
        ASSERT_GE(errOffset, 0);
        ASSERT_LE(errOffset, length) << pattern;
        ASSERT_NE(state->magic, ZORCH_REGEXP_MAGIC);
        return;
    }
    ASSERT_EQ(state->magic, ZORCH_REGEXP_MAGIC);
    const std::string fault = ProgramFault(state, object.size(), pattern.size());
    ASSERT_TRUE(fault.empty()) << fault << " in the program of \"" << pattern << "\"";
}

TEST(CompileRandom, RandomBytes) {
    RandomBytes random(1);
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        const size_t length = random.Below(48);
        for (size_t i = 0; i < length; ++i) {
            uint8_t b = random.Next();
            pattern.push_back(char(b == 0 ? 'a' : b));
        }
        CompileGuarded(pattern, round % 3 == 0 ? "x" : nullptr);
        if (HasFatalFailure()) return;
    }
}

TEST(CompileRandom, MetacharacterStrings) {
    RandomBytes random(2);
    const char* options[] = {nullptr, "x", "imsg", "ix"};
    for (int round = 0; round < 20000; ++round) {
        const size_t length = 1 + random.Below(round % 10 == 0 ? 400 : 40);
        CompileGuarded(MetacharacterPattern(random, length), options[round % 4]);
        if (HasFatalFailure()) return;
    }
}

// Well-formed fragments glued together, nested deep and repeated long.
TEST(CompileRandom, NestedAndLong) {
    RandomBytes random(3);
    for (int round = 0; round < 400; ++round) {
        const std::string pattern = NestedPattern(random, 1 + random.Below(round % 20 == 0 ? 3000 : 200));
        CompileGuarded(pattern, round % 2 ? "x" : nullptr);
        if (HasFatalFailure()) return;
    }
    // Pure nesting at and beyond the limits.
    for (int levels : {998, 999, 1000, 1500}) {
        CompileGuarded(std::string(size_t(levels), '(') + "a" + std::string(size_t(levels), ')'), nullptr);
        CompileGuarded(std::string(size_t(levels), '[') + std::string(size_t(levels), ']'), nullptr);
    }
}

}  // namespace
}  // namespace zorch::test
