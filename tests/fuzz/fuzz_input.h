// The pieces every fuzz target shares: a reader that splits the fuzzer's bytes
// into arguments, and a check that stops the run with a message, which
// libFuzzer records as a crash together with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zorch::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

#define ZORCH_FUZZ_CHECK(condition) ((condition) ? (void)0 : ::zorch::fuzz::Fail(__FILE__, __LINE__, #condition))

// Takes leading bytes off the input as small numbers; once the input is used
// up every read gives 0, so any input, even an empty one, is a valid call.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return size_ > 0 ? (--size_, *data_++) : 0; }
    uint32_t Word16() { return uint32_t(Byte()) | uint32_t(Byte()) << 8; }
    // The next `count` bytes, or as many as are left.
    const uint8_t* Take(size_t count, size_t* taken) {
        *taken = count < size_ ? count : size_;
        const uint8_t* start = data_;
        data_ += *taken;
        size_ -= *taken;
        return start;
    }
    const uint8_t* rest() const { return data_; }
    size_t restSize() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace zorch::fuzz
