// Random patterns compiled into an object of exactly the reported size that ends
// at an inaccessible page, from a pattern that ends at one too: compilation must
// neither crash nor touch a byte outside either, and must answer Ok or a compile
// error with an offset inside the pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "random_bytes.h"
#include "zorch.h"

namespace zorch::test {
namespace {

// These are the statuses that count as an honest refusal of a pattern. A status outside this set,
// such as StatusNullPointer or StatusBadLength, makes CompileGuarded fail the test.
bool IsCompileError(StatusCode st) {
    return st == StatusBadEscape || st == StatusBadCharClass || st == StatusBadReference ||
           st == StatusBadRegExpSyntax || st == StatusBadQuantifier;
}

void CompileGuarded(const std::string& pattern, const char* options) {
    // The copy takes in the terminating NUL, so the terminator is the last readable byte and a
    // scan that runs past it faults at once.
    GuardedBuffer text = Guarded(pattern.c_str(), pattern.size() + 1);
    const char* p = reinterpret_cast<const char*>(text.data());
    int32_t size = 0;
    // The size query takes no options and must answer Ok even for a malformed pattern; syntax
    // errors are expected only from zorsRegExpInit below.
    ASSERT_EQ(zorsRegExpGetSize(p, &size), StatusOk);
    GuardedBuffer object{size_t(size)};
    auto* state = reinterpret_cast<RegExpState*>(object.data());
    // The start value -1 lies outside the accepted offsets, so an error return that leaves the
    // offset unset is caught below.
    int32_t errOffset = -1;
    const StatusCode st = zorsRegExpInit(p, options, state, &errOffset);
    const int32_t length = int32_t(pattern.size());
    if (st != StatusOk) {
        ASSERT_TRUE(IsCompileError(st)) << "status " << st << " for \"" << pattern << "\"";
        ASSERT_GE(errOffset, 0);
        // An offset equal to the length is accepted: it points at the terminator, just behind the
        // last pattern byte.
        ASSERT_LE(errOffset, length) << pattern;
        // A refused pattern must not leave an object that carries the magic, since the magic is
        // what marks a state as usable.
        ASSERT_NE(state->magic, ZORCH_REGEXP_MAGIC);
        return;
    }
    ASSERT_EQ(state->magic, ZORCH_REGEXP_MAGIC);
    const int32_t n = state->instructionCount;
    ASSERT_GE(n, 0);
    // The program may hold at most one instruction per pattern byte and one more, so an empty
    // pattern may give at most one.
    ASSERT_LE(n, length + 1) << pattern;
    // requiredLiteral is an index into the program, and a negative value means that there is none.
    // The upper bound must hold before the opcode is read through it.
    ASSERT_LT(state->requiredLiteral, n);
    if (state->requiredLiteral >= 0) {
        const uint32_t op = state->program[state->requiredLiteral].opcode;
        ASSERT_TRUE(op == OpByte || op == OpString) << pattern;
    }
    std::vector<int32_t> open;  // group numbers of the groups around the walk
    std::vector<int32_t> groupNumbers;
    std::vector<int32_t> captureNumbers;
    // String bytes are stored directly behind the last instruction, so the pool starts at index n
    // and can reach to the end of the object.
    const uint8_t* pool = reinterpret_cast<const uint8_t*>(&state->program[n]);
    const uint8_t* end = object.data() + object.size();
    for (int32_t i = 0; i < n; ++i) {
        const RegExpInstruction& ins = state->program[i];
        ASSERT_GE(ins.opcode, uint32_t(OpByte)) << pattern;
        ASSERT_LE(ins.opcode, uint32_t(OpGrapheme)) << pattern;
        if (ins.opcode == OpAltEnd) {
            // Alternatives carry the number of the group they belong to.
            ASSERT_EQ(ins.a, open.empty() ? 0 : open.back()) << pattern;
        }
        if (ins.opcode == OpGroupEnd) {
            ASSERT_FALSE(open.empty()) << pattern;
            open.pop_back();
        }
        // This range test relies on the group opcodes being numbered without a gap from
        // OpLookbehind to OpOnceGroup. The signed number goes on the stack because the
        // alternatives and the end marker repeat it with its sign; the check for distinct numbers
        // uses the absolute value.
        if (ins.opcode >= OpLookbehind && ins.opcode <= OpOnceGroup) {
            open.push_back(ins.a);
            groupNumbers.push_back(ins.a < 0 ? -ins.a : ins.a);
            if (ins.opcode == OpCaptureGroup) captureNumbers.push_back(ins.c);
            // Every group body ends in the group's own end marker.
            const int64_t endIndex = int64_t(i) + ins.b + 1;
            // ins.b counts the instructions of the body: an opener at index 2 with b = 3 has its
            // body at 3 to 5 and its end marker at 6. The sum is made in 64 bits, so a wild b
            // fails here instead of overflowing, and before program[endIndex] is read.
            ASSERT_GE(ins.b, 0) << pattern;
            ASSERT_LT(endIndex, n) << pattern;
            ASSERT_EQ(state->program[endIndex].opcode, uint32_t(OpGroupEnd)) << pattern;
            ASSERT_EQ(state->program[endIndex].a, ins.a) << pattern;
        }
        // The b entries after a set are its items, not steps of the program. With i = 4 and b = 2
        // the items are at 5 and 6; adding b and then the loop's own increment goes on at 7.
        if (ins.opcode == OpCharSet) {
            ASSERT_GE(ins.b, 1) << pattern;
            ASSERT_LT(int64_t(i) + ins.b, n) << pattern;
            for (int32_t k = i + 1; k <= i + ins.b; ++k) {
                const uint32_t item = state->program[k].opcode;
                ASSERT_TRUE(item == OpByte || item == OpCodePoint || item == OpByteRange || item == OpClassEscape ||
                            item == OpProperty || item == OpCodeRange || item == OpCodeRanges)
                    << pattern;
            }
            i += ins.b;
            continue;
        }
        if (ins.opcode == OpString) {
            const auto* bytes = static_cast<const uint8_t*>(ins.p);
            ASSERT_GE(bytes, pool);
            // A string may finish exactly at the end of the object, hence the inclusive bound.
            ASSERT_LE(bytes + ins.b, end);
        }
    }
    // Every group has a number of its own below 1000 (a lookaround removed with
    // its quantifier keeps its number used); capture numbers rise in opening
    // order and each has its slot.
    std::sort(groupNumbers.begin(), groupNumbers.end());
    // After the sort, equal numbers would be neighbours, so a strict rise from each to the next
    // proves them distinct.
    for (size_t k = 0; k < groupNumbers.size(); ++k) {
        ASSERT_GE(groupNumbers[k], 1) << pattern;
        ASSERT_LE(groupNumbers[k], 999) << pattern;
        if (k > 0) {
            ASSERT_LT(groupNumbers[k - 1], groupNumbers[k]) << pattern;
        }
    }
    // These stay in walk order, which is opening order. Gaps are allowed, so the k-th number may
    // exceed k + 1. The slot count must be above the highest number: captures 1 and 3 need at
    // least 4 slots.
    for (size_t k = 0; k < captureNumbers.size(); ++k) {
        ASSERT_GE(captureNumbers[k], int32_t(k + 1)) << pattern;
        ASSERT_LT(captureNumbers[k], state->captureSlotCount) << pattern;
        if (k > 0) {
            ASSERT_LT(captureNumbers[k - 1], captureNumbers[k]) << pattern;
        }
    }
}

// The view ends in the two bytes of U+00E9 as separate elements, next to the syntax characters,
// digits and escape letters.
constexpr std::string_view kMetaAlphabet = "()[]{}|*+?.^$\\-:=!<>#,^0123456789abcdpPQExLuIn&CcswDW \n\xC3\xA9";

TEST(CompileRandom, RandomBytes) {
    RandomBytes random(1);
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        const size_t length = random.Below(48);
        for (size_t i = 0; i < length; ++i) {
            uint8_t b = random.Next();
            // A zero byte would end the C string early, and the checks against pattern.size()
            // would then use a length the compiler never saw.
            pattern.push_back(char(b == 0 ? 'a' : b));
        }
        CompileGuarded(pattern, round % 3 == 0 ? "x" : nullptr);
        // A failed ASSERT inside CompileGuarded leaves only that function, so the loop has to stop
        // itself at the first bad pattern.
        if (HasFatalFailure()) return;
    }
}

TEST(CompileRandom, MetacharacterStrings) {
    RandomBytes random(2);
    const char* options[] = {nullptr, "x", "imsg", "ix"};
    for (int round = 0; round < 20000; ++round) {
        const size_t length = 1 + random.Below(round % 10 == 0 ? 400 : 40);
        std::vector<uint8_t> bytes = random.Draw(length, kMetaAlphabet);
        CompileGuarded(std::string(bytes.begin(), bytes.end()), options[round % 4]);
        if (HasFatalFailure()) return;
    }
}

// Well-formed fragments glued together, nested deep and repeated long.
TEST(CompileRandom, NestedAndLong) {
    RandomBytes random(3);
    const char* atoms[] = {"a", "bc", "\\d", ".", "[a-z]", "[^\\d\\p{L}]", "\\p{Lu}", "\\x{100}", "\xC3\xA9",
                           "\\1", "(?i)", "\\Qx*\\E", "\\b", "$", "[[:alpha:]]"};
    // The empty string is listed twice, so two of the seven picks leave the piece without a
    // quantifier.
    const char* quantifiers[] = {"", "", "*", "+?", "{2}", "{1,3}", "?"};
    const char* openers[] = {"(", "(?:", "(?=", "(?<=", "(?>", "(?i:", "(?!", "(?<!"};
    for (int round = 0; round < 400; ++round) {
        std::string pattern;
        int depth = 0;
        const size_t pieces = 1 + random.Below(round % 20 == 0 ? 3000 : 200);
        for (size_t i = 0; i < pieces; ++i) {
            const size_t pick = random.Below(10);
            // Picks 0 to 2 open a group, 3 and 4 close one, 5 adds a bar and the rest add an atom.
            // At depth 0 a closing pick falls through to an atom; at depth 1200 an opening pick
            // closes a group instead.
            if (pick < 3 && depth < 1200) {
                pattern += openers[random.Below(8)];
                ++depth;
            } else if (pick < 5 && depth > 0) {
                pattern += ")";
                pattern += quantifiers[random.Below(7)];
                --depth;
            } else if (pick == 5) {
                pattern += "|";
            } else {
                pattern += atoms[random.Below(15)];
                pattern += quantifiers[random.Below(7)];
            }
        }
        while (depth-- > 0) pattern += ")";
        // The groups still open have been closed by now, so the parentheses balance, though the
        // pattern may still be refused for other reasons.
        CompileGuarded(pattern, round % 2 ? "x" : nullptr);
        if (HasFatalFailure()) return;
    }
    // Pure nesting at and beyond the limits.
    for (int levels : {998, 999, 1000, 1500}) {
        // 999 is the highest group number CompileGuarded accepts, so the levels lie on both sides
        // of it. Either a compiled program or a compile error passes.
        CompileGuarded(std::string(size_t(levels), '(') + "a" + std::string(size_t(levels), ')'), nullptr);
        CompileGuarded(std::string(size_t(levels), '[') + std::string(size_t(levels), ']'), nullptr);
    }
}

}  // namespace
}  // namespace zorch::test
