// A pattern compiled into a buffer of exactly the reported size, and a
// comparison of its program with an expected list of instructions.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "zorch.hpp"

namespace zorch::test {

// Marks an operand the expectation does not care about.
inline constexpr int32_t kAny = INT32_MIN;
inline constexpr int32_t kUnbounded = 0x3FFFFFFF;

// One expected instruction: the operands an opcode defines, and for OpString
// the text its pointer must show.
struct Expected {
    uint32_t opcode;
    int32_t a = kAny;
    int32_t b = kAny;
    int32_t c = kAny;
    const char* text = nullptr;
};

class CompiledPattern {
public:
    // The state's bytes start as 0xAB so that fields the compiler leaves alone
    // hold noise, as in a caller's fresh allocation.
    explicit CompiledPattern(const std::string& pattern, const char* options = nullptr) : pattern_(pattern) {
        int32_t size = 0;
        EXPECT_EQ(zorsRegExpGetSize(pattern_.c_str(), &size), StatusOk);
        size_ = size;
        storage_.assign((size_t(size) + 7) / 8, 0xABABABABABABABABull);
        errOffset_ = -12345;
        status_ = zorsRegExpInit(pattern_.c_str(), options, state(), &errOffset_);
    }

    RegExpState* state() { return reinterpret_cast<RegExpState*>(storage_.data()); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(storage_.data()); }
    int32_t size() const { return size_; }
    StatusCode status() const { return status_; }
    int32_t errOffset() const { return errOffset_; }
    int32_t count() { return state()->instructionCount; }
    const RegExpInstruction& at(int32_t i) { return state()->program[i]; }

    std::string Dump() {
        std::ostringstream out;
        out << "pattern \"" << pattern_ << "\" status " << status_;
        if (status_ != StatusOk) return out.str() + " at " + std::to_string(errOffset_);
        return out.str() + '\n' + zorch::dump_program(*state());
    }

    // The program equals `expected`, compared on the operands each entry names.
    void ExpectProgram(const std::vector<Expected>& expected) {
        ASSERT_EQ(status_, StatusOk) << Dump();
        ASSERT_EQ(count(), int32_t(expected.size())) << Dump();
        int32_t i = 0;
        for (const Expected& e : expected) {
            const RegExpInstruction& ins = at(i);
            if (e.opcode == 0) {  // an entry left empty stands for any instruction
                ++i;
                continue;
            }
            EXPECT_EQ(ins.opcode, e.opcode) << "instruction " << i << '\n' << Dump();
            if (e.a != kAny) {
                EXPECT_EQ(ins.a, e.a) << "a of instruction " << i << '\n' << Dump();
            }
            if (e.b != kAny) {
                EXPECT_EQ(ins.b, e.b) << "b of instruction " << i << '\n' << Dump();
            }
            if (e.c != kAny) {
                EXPECT_EQ(ins.c, e.c) << "c of instruction " << i << '\n' << Dump();
            }
            if (e.text != nullptr && ins.opcode == OpString) {
                EXPECT_EQ(std::string(static_cast<const char*>(ins.p), size_t(ins.b)), std::string(e.text))
                    << "text of instruction " << i;
            }
            ++i;
        }
    }

private:
    std::string pattern_;
    std::vector<uint64_t> storage_;
    int32_t size_ = 0;
    StatusCode status_ = StatusOk;
    int32_t errOffset_ = 0;
};

}  // namespace zorch::test
