// Buffers that touch an inaccessible page, so that a kernel reading or writing
// one byte outside them crashes the test instead of passing silently.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zorch::test {

class GuardedBuffer {
public:
    enum class Guard { AtEnd, AtStart };

    // `size` usable bytes that end right before (AtEnd) or start right after
    // (AtStart) a page with no access rights. The bytes are zero at first.
    explicit GuardedBuffer(size_t size, Guard guard = Guard::AtEnd) : size_(size) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size + page - 1) / page;
        mappedSize_ = (dataPages + 2) * page;
        void* map = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) std::abort();
        mapped_ = static_cast<uint8_t*>(map);
        uint8_t* firstDataPage = mapped_ + page;
        uint8_t* afterData = firstDataPage + dataPages * page;
        mprotect(mapped_, page, PROT_NONE);
        mprotect(afterData, page, PROT_NONE);
        data_ = guard == Guard::AtEnd ? afterData - size : firstDataPage;
    }
    ~GuardedBuffer() {
        if (mapped_ != nullptr) munmap(mapped_, mappedSize_);
    }
    GuardedBuffer(GuardedBuffer&& other) noexcept
        : mapped_(std::exchange(other.mapped_, nullptr)), mappedSize_(other.mappedSize_),
          data_(other.data_), size_(other.size_) {}
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    int32_t length() const { return int32_t(size_); }
    uint8_t& operator[](size_t i) { return data_[i]; }

    void Fill(const void* bytes, size_t count) {
        if (count > size_) count = size_;
        if (count > 0) std::memcpy(data_, bytes, count);  // an empty source may be a null pointer
    }

private:
    uint8_t* mapped_ = nullptr;
    size_t mappedSize_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Copies `bytes` into a fresh buffer that ends (or starts) at a guard page.
inline GuardedBuffer Guarded(const void* bytes, size_t count, GuardedBuffer::Guard guard = GuardedBuffer::Guard::AtEnd) {
    GuardedBuffer buffer(count, guard);
    buffer.Fill(bytes, count);
    return buffer;
}

}  // namespace zorch::test
