// A buffer at a chosen address offset (modulo a power of two up to 64) that
// lies as close to an inaccessible page as that offset allows. An end (or
// start) on a page boundary fixes the address modulo the alignment by the
// length, so every other offset leaves a gap of less than `alignment` bytes to
// the guard; under AddressSanitizer the gap is poisoned, so a read into it is
// still reported (exactly at the end; to 8-byte granules at the start).
#pragma once

#include <cstdint>

#include "guarded_buffer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZORCH_TEST_POISON(p, n) __asan_poison_memory_region((p), (n))
#define ZORCH_TEST_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define ZORCH_TEST_POISON(p, n) ((void)(p), (void)(n))
#define ZORCH_TEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zorch::test {

class PlacedBuffer {
public:
    using Guard = GuardedBuffer::Guard;

    // `size` bytes at an address that is `offset` above a multiple of `alignment`.
    PlacedBuffer(size_t size, size_t offset, size_t alignment, Guard guard) : buffer_(size + alignment - 1, guard) {
        const uintptr_t mask = alignment - 1;
        uint8_t* const base = buffer_.data();
        if (guard == Guard::AtEnd) {
            uint8_t* const end = base + buffer_.size();
            const uintptr_t latest = uintptr_t(end - size);
            data_ = end - size - ((latest - offset) & mask);
        } else {
            data_ = base + ((offset - uintptr_t(base)) & mask);
        }
        size_ = size;
        ZORCH_TEST_POISON(base, size_t(data_ - base));
        ZORCH_TEST_POISON(data_ + size, size_t(base + buffer_.size() - data_ - size));
    }
    ~PlacedBuffer() { ZORCH_TEST_UNPOISON(buffer_.data(), buffer_.size()); }
    PlacedBuffer(const PlacedBuffer&) = delete;
    PlacedBuffer& operator=(const PlacedBuffer&) = delete;

    uint8_t* data() { return data_; }
    int32_t length() const { return int32_t(size_); }
    uint8_t& operator[](size_t i) { return data_[i]; }

private:
    GuardedBuffer buffer_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace zorch::test
