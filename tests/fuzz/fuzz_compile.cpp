// The compiler on arbitrary pattern and option bytes. The pattern ends at an
// inaccessible page and is compiled into an object of exactly the reported
// size that ends at one too. A failure must be a compile status with an offset
// inside the pattern. A success must leave a program that keeps the rules of
// program_invariants.h (shared with the compiler's randomized test) and of
// program_details.h, and compiling it again into memory full of other noise
// must give the same program, so no undefined operand steers the compiler.
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "program_details.h"
#include "program_invariants.h"
#include "zorch.hpp"

namespace {

using zorch::fuzz::FuzzInput;
using zorch::test::GuardedBuffer;

// Long enough for nesting beyond the depth limit, short enough that every
// input runs in well under a millisecond.
constexpr size_t kMaxPattern = 4096;

bool IsCompileError(StatusCode status) {
    return status == StatusBadEscape || status == StatusBadCharClass || status == StatusBadReference ||
           status == StatusBadRegExpSyntax || status == StatusBadQuantifier;
}

// The option bits of an options string, or -1 when it holds a bad letter.
int32_t OptionBits(const char* options) {
    int32_t bits = 0;
    for (const char* c = options; *c != 0; ++c) {
        const char* letters = "smixg";
        const char* found = std::strchr(letters, *c);
        if (found == nullptr) return -1;
        bits |= 1 << (found - letters);
    }
    return bits;
}

// The header and every defined operand, which must not depend on what the
// object held before compilation.
bool SameProgram(const RegExpState* x, const RegExpState* y) {
    if (std::memcmp(x, y, offsetof(RegExpState, groupStates)) != 0) return false;
    for (int32_t i = 0; i < x->instructionCount; ++i) {
        const RegExpInstruction& a = x->program[i];
        const RegExpInstruction& b = y->program[i];
        if (a.opcode != b.opcode) return false;
        // The operands the opcode table says are always written.
        const zorch::OpcodeInfo& info = *zorch::opcode_info(a.opcode);
        if ((zorch::operand_always_written(info.a) && a.a != b.a) ||
            (zorch::operand_always_written(info.b) && a.b != b.b) ||
            (zorch::operand_always_written(info.c) && a.c != b.c))
            return false;
        if (info.p == OperandText && std::memcmp(a.p, b.p, size_t(a.b)) != 0) return false;
        if (info.p == OperandScript && a.p != b.p) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // First byte: bit 7 passes no options string at all, the low three bits
    // say how many option bytes follow; the rest is the pattern.
    const uint8_t head = input.Byte();
    size_t optionLength = 0;
    const uint8_t* optionBytes = input.Take(head & 7, &optionLength);
    if (input.restSize() > kMaxPattern) return 0;
    const std::string options(reinterpret_cast<const char*>(optionBytes), optionLength);
    const char* optionsArgument = (head & 0x80) ? nullptr : options.c_str();

    GuardedBuffer text(input.restSize() + 1);
    text.Fill(input.rest(), input.restSize());
    const char* pattern = reinterpret_cast<const char*>(text.data());
    const int32_t length = int32_t(std::strlen(pattern));  // an early zero byte ends the pattern

    int32_t objectSize = 0;
    ZORCH_FUZZ_CHECK(zorsRegExpGetSize(pattern, &objectSize) == StatusOk);
    ZORCH_FUZZ_CHECK(objectSize == ZORCH_REGEXP_STATE_SIZE(length));
    GuardedBuffer object{size_t(objectSize)};
    auto* state = reinterpret_cast<RegExpState*>(object.data());
    int32_t errOffset = -1;
    const StatusCode status = zorsRegExpInit(pattern, optionsArgument, state, &errOffset);

    const int32_t bits = optionsArgument == nullptr ? 0 : OptionBits(optionsArgument);
    if (bits < 0) {
        ZORCH_FUZZ_CHECK(status == StatusBadRegExpOption && errOffset == 0);
        return 0;
    }
    if (status != StatusOk) {
        ZORCH_FUZZ_CHECK(IsCompileError(status));
        ZORCH_FUZZ_CHECK(errOffset >= 0 && errOffset <= length);
        ZORCH_FUZZ_CHECK(state->magic != ZORCH_REGEXP_MAGIC);
        return 0;
    }
    std::string fault = zorch::test::ProgramFault(state, object.size(), size_t(length));
    // A program that passed the structural checks can be dumped safely.
    std::string dump;
    if (fault.empty()) {
        fault = zorch::fuzz::DetailFault(state, pattern, bits);
        if (!fault.empty()) dump = zorch::dump_program(*state);
    }
    if (!fault.empty()) {
        std::fprintf(stderr, "pattern \"%s\": %s\n%s", pattern, fault.c_str(), dump.c_str());
        ZORCH_FUZZ_CHECK(fault.empty());
    }

    GuardedBuffer again{size_t(objectSize)};
    std::memset(again.data(), 0xA5, again.size());
    auto* second = reinterpret_cast<RegExpState*>(again.data());
    ZORCH_FUZZ_CHECK(zorsRegExpInit(pattern, optionsArgument, second, &errOffset) == StatusOk);
    ZORCH_FUZZ_CHECK(SameProgram(state, second));
    return 0;
}
