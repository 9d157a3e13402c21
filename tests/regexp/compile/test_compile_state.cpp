// The pattern object: its size, the header written by compilation, the setters,
// and what a failed compilation leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiled_pattern.h"

namespace zorch::test {
namespace {

// The size is a fixed 48056 bytes plus 24 for each pattern byte, so ten characters give 48056 +
// 240 = 48296. A refused call leaves the caller's size alone, which the -1 set beforehand makes
// visible.
TEST(CompileState, SizeOfPattern) {
    int32_t size = -1;
    EXPECT_EQ(zorsRegExpGetSize("", &size), StatusOk);
    EXPECT_EQ(size, 48056);
    EXPECT_EQ(zorsRegExpGetSize("0123456789", &size), StatusOk);
    EXPECT_EQ(size, 48296);
    size = -1;
    EXPECT_EQ(zorsRegExpGetSize(nullptr, &size), StatusNullPointer);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(zorsRegExpGetSize("a", nullptr), StatusNullPointer);
}

// 89,478,485 bytes are the longest pattern whose object size fits in 32 bits.
TEST(CompileState, SizeBeyondThirtyTwoBits) {
    // The division rounds down to 89,476,482 bytes, whose object takes 2,147,483,624. One more
    // byte adds 24 and gives 2,147,483,648, just one above INT32_MAX, so the two calls below sit
    // on either side of the limit.
    const size_t longest = (size_t(INT32_MAX) - 48056) / 24;
    // Two spare elements, so that the terminator can move one place to the right for the pattern
    // that is too long.
    std::vector<char> pattern(longest + 2, 'a');
    pattern[longest] = '\0';
    int32_t size = -1;
    EXPECT_EQ(zorsRegExpGetSize(pattern.data(), &size), StatusOk);
    EXPECT_EQ(size, int32_t(48056 + 24 * int64_t(longest)));

    pattern[longest] = 'a';
    pattern[longest + 1] = '\0';
    size = -1;
    EXPECT_EQ(zorsRegExpGetSize(pattern.data(), &size), StatusBadLength);
    EXPECT_EQ(size, -1);

    // These 64 bytes are far less than a real object. That suffices only because the length must
    // be refused before anything is written to the state, and the fill pattern checked below
    // proves it.
    std::vector<uint8_t> state(64, 0x5A);
    int32_t errOffset = -7;
    EXPECT_EQ(zorsRegExpInit(pattern.data(), nullptr, reinterpret_cast<RegExpState*>(state.data()), &errOffset),
              StatusBadLength);
    EXPECT_EQ(errOffset, -7);
    for (uint8_t b : state) ASSERT_EQ(b, 0x5A);
}

TEST(CompileState, EmptyPatternHeader) {
    CompiledPattern compiled("");
    ASSERT_EQ(compiled.status(), StatusOk);
    const RegExpState* s = compiled.state();
    EXPECT_EQ(s->magic, 0x78456772u);
    // The bytes in memory read 72 67 45 78, which is the magic word stored low byte first, so this
    // line holds on little-endian machines only.
    EXPECT_EQ(std::memcmp(s, "rgEx", 4), 0);
    EXPECT_EQ(s->options, 0);
    EXPECT_EQ(s->instructionCount, 0);
    // Slot 0 belongs to the whole match, so a pattern without groups still has one.
    EXPECT_EQ(s->captureSlotCount, 1);
    EXPECT_EQ(s->requiredLiteral, -1);
    EXPECT_EQ(s->matchLimit, 10000);
    EXPECT_EQ(s->format, 1);
    EXPECT_EQ(s->literalPrefixKind, 0);
    EXPECT_EQ(compiled.errOffset(), -12345);  // not written on success
}

// Compilation writes the header and the program only: the work areas of the
// searches keep whatever they held.
TEST(CompileState, WorkAreasUntouched) {
    CompiledPattern compiled("(a|b)+c[x-z]\\p{L}(?<=c)");
    ASSERT_EQ(compiled.status(), StatusOk);
    const uint8_t* bytes = compiled.bytes();
    // The check relies on the object being filled with 0xAB before compilation. The 32 bytes in
    // front and everything from 48032 on are left out, since compilation may write there.
    for (size_t i = 32; i < 48032; ++i) ASSERT_EQ(bytes[i], 0xAB) << "byte " << i;
}

TEST(CompileState, NullArguments) {
    std::vector<uint64_t> storage(48056 / 8 + 1, 0);
    auto* state = reinterpret_cast<RegExpState*>(storage.data());
    int32_t errOffset = -7;
    EXPECT_EQ(zorsRegExpInit(nullptr, nullptr, state, &errOffset), StatusNullPointer);
    EXPECT_EQ(zorsRegExpInit("a", nullptr, nullptr, &errOffset), StatusNullPointer);
    EXPECT_EQ(zorsRegExpInit("a", nullptr, state, nullptr), StatusNullPointer);
    EXPECT_EQ(errOffset, -7);
    for (uint64_t word : storage) ASSERT_EQ(word, 0u);
}

// A failed compilation leaves no magic word behind, so the object cannot pass
// for a compiled pattern.
TEST(CompileState, FailureClearsMagic) {
    const std::string good = "abc(d)";
    int32_t size = 0;
    ASSERT_EQ(zorsRegExpGetSize(good.c_str(), &size), StatusOk);
    std::vector<uint64_t> storage(size_t(size) / 8 + 1);
    auto* state = reinterpret_cast<RegExpState*>(storage.data());
    int32_t errOffset = 0;
    for (const char* bad : {"ab(", "a**", "[a", "\\p{x}", "(?<=a+)"}) {
        // Compiling the good pattern again before each bad one puts the magic word back. Otherwise
        // the check after the failure would pass merely because an earlier round had cleared it.
        ASSERT_EQ(zorsRegExpInit(good.c_str(), nullptr, state, &errOffset), StatusOk);
        ASSERT_EQ(state->magic, ZORCH_REGEXP_MAGIC);
        EXPECT_NE(zorsRegExpInit(bad, nullptr, state, &errOffset), StatusOk) << bad;
        EXPECT_NE(state->magic, ZORCH_REGEXP_MAGIC) << bad;
    }
    ASSERT_EQ(zorsRegExpInit(good.c_str(), nullptr, state, &errOffset), StatusOk);
    // The pattern is valid here and only the option letter q is refused, so an option error must
    // clear the magic word just as a syntax error does.
    EXPECT_EQ(zorsRegExpInit("a", "gq", state, &errOffset), StatusBadRegExpOption);
    EXPECT_NE(state->magic, ZORCH_REGEXP_MAGIC);
}

TEST(CompileState, Setters) {
    CompiledPattern compiled("a");
    RegExpState* s = compiled.state();
    EXPECT_EQ(zorsRegExpSetMatchLimit(0, s), StatusOk);
    EXPECT_EQ(s->matchLimit, 0);
    EXPECT_EQ(zorsRegExpSetMatchLimit(123456, s), StatusOk);
    EXPECT_EQ(s->matchLimit, 123456);
    EXPECT_EQ(zorsRegExpSetMatchLimit(-1, s), StatusBadLength);
    EXPECT_EQ(s->matchLimit, 123456);
    // Both arguments are bad, and the answer shows that the null state is reported ahead of the
    // range error. The format setter keeps the same order below.
    EXPECT_EQ(zorsRegExpSetMatchLimit(-1, nullptr), StatusNullPointer);

    EXPECT_EQ(zorsRegExpSetFormat(0, s), StatusOk);
    EXPECT_EQ(s->format, 0);
    // Only 0 and 1 are formats. The stored value is 0 at this point, so a refused call that fell
    // back to the default of 1 would be noticed.
    for (int32_t bad : {2, -1, 1000}) {
        EXPECT_EQ(zorsRegExpSetFormat(bad, s), StatusBadOption);
        EXPECT_EQ(s->format, 0);
    }
    EXPECT_EQ(zorsRegExpSetFormat(2, nullptr), StatusNullPointer);
    EXPECT_EQ(zorsRegExpSetFormat(1, s), StatusOk);
    EXPECT_EQ(s->format, 1);

    // Neither setter looks at the magic word.
    std::vector<uint64_t> raw(48056 / 8 + 1, 0);
    auto* blank = reinterpret_cast<RegExpState*>(raw.data());
    EXPECT_EQ(zorsRegExpSetMatchLimit(5, blank), StatusOk);
    EXPECT_EQ(blank->matchLimit, 5);

    // Compilation resets both settings.
    ASSERT_EQ(zorsRegExpSetFormat(0, s), StatusOk);
    ASSERT_EQ(zorsRegExpSetMatchLimit(7, s), StatusOk);
    int32_t errOffset = 0;
    // Recompiling in place brings back format 1 and limit 10000, so code that reuses an object has
    // to call the setters after each zorsRegExpInit, not before.
    ASSERT_EQ(zorsRegExpInit("a", nullptr, s, &errOffset), StatusOk);
    EXPECT_EQ(s->format, 1);
    EXPECT_EQ(s->matchLimit, 10000);
}

}  // namespace
}  // namespace zorch::test
