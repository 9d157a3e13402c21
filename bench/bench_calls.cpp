// Calls as a program makes them: this program links libzorch.so and calls the
// exported names through its PLT, and calls the C library's memchr, memrchr,
// memcmp and memcpy the same way (it is built with -fno-builtin, so the
// compiler neither inlines nor replaces them). Sizes run from 16 bytes, where
// the call is most of the cost, to 1 MiB.
//
// Byte search and comparison: the one hit or difference absent ("none") or in
// the middle ("mid"); buffers start on a 64-byte boundary. Concatenation of two
// halves against one memcpy of all the bytes (the bound) and against the two
// memcpy calls a program would make. The mappings (Latin upper- and
// lower-casing, byte replacement) against a memcpy of the same bytes, the
// bound of any byte-for-byte mapping, and against the plain loop as g++ -O3
// -march=x86-64-v3 compiles it. Names: GROUP:IMPL/CASE.
//
// Each C library peer also runs as PEER_forwarded: behind one more direct
// branch (forwarded_peers.S), as zorCH's exported names are by the interface.
// Against it the ratio leaves the call path out and compares the work.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zorch.h"

extern "C" {
void* memchr_forwarded(const void* s, int c, size_t n);
void* memrchr_forwarded(const void* s, int c, size_t n);
int memcmp_forwarded(const void* a, const void* b, size_t n);
void* memcpy_forwarded(void* dst, const void* src, size_t n);
}

namespace {

const size_t kSizes[] = {16, 64, 256, 4096, 65536, size_t(1) << 20};

// Source and destination in one page-aligned allocation, 2 KiB apart modulo
// 4 KiB, so that no load shares its low address bits with a store just issued
// (left to the heap, that aliasing varies from run to run). `second` is the
// other operand of a comparison, a copy of `first`.
struct Buffers {
    uint8_t* storage;
    uint8_t* first;
    uint8_t* second;
    uint8_t* dst;
    explicit Buffers(size_t n) {
        const size_t stride = (n + 4095) / 4096 * 4096 + 4096;
        storage = static_cast<uint8_t*>(std::aligned_alloc(4096, 3 * stride + 4096));
        first = storage;
        second = storage + stride + 1024;
        dst = storage + 2 * stride + 2048;
        const char prose[] = "The quick brown fox jumps over the lazy dog. ";
        for (size_t i = 0; i < n; ++i) first[i] = uint8_t(prose[i % (sizeof prose - 1)]);
        std::memcpy(second, first, n);
        std::memset(dst, 0, n);
    }
    ~Buffers() { std::free(storage); }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
};

// The peer loops, kept out of line so that each call maps a whole buffer.
__attribute__((noinline)) void UppercaseLoop(const uint8_t* src, uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i] >= 'a' && src[i] <= 'z' ? uint8_t(src[i] - 0x20) : src[i];
}
__attribute__((noinline)) void LowercaseLoop(const uint8_t* src, uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i] >= 'A' && src[i] <= 'Z' ? uint8_t(src[i] + 0x20) : src[i];
}
__attribute__((noinline)) void ReplaceLoop(const uint8_t* src, uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i] == ' ' ? uint8_t('_') : src[i];
}

// What a mapping costs in the first-level cache: a loop of 32-byte groups,
// four per step like the library's mapping kernel, that applies kOps
// independent-of-the-data vector operations (add, xor, and) to each group
// between its load and its store. With none it is a plain vector copy.
template <int kOps>
__attribute__((noinline)) void VectorOpsLoop(const uint8_t* src, uint8_t* dst, size_t n) {
    const __m256i first = _mm256_set1_epi8(0x1F), second = _mm256_set1_epi8(-100), third = _mm256_set1_epi8(0x20);
    auto apply = [&](__m256i x) {
        if constexpr (kOps >= 1) x = _mm256_xor_si256(x, first);
        if constexpr (kOps >= 2) x = _mm256_add_epi8(x, second);
        if constexpr (kOps >= 3) x = _mm256_and_si256(x, third);
        if constexpr (kOps >= 4) x = _mm256_add_epi8(x, first);
        return x;
    };
    for (size_t i = 0; i + 128 <= n; i += 128)
        for (size_t group = 0; group < 128; group += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + group));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + group), apply(x));
        }
}

// `body(buffers, n)` is one call; its result is kept from the optimiser.
template <class Body>
void Register(const std::string& name, size_t n, bool withHit, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        Buffers buffers(n);
        // The searched byte is 0, which prose never holds; the comparison's
        // difference flips a letter's case in the second operand.
        if (withHit) {
            buffers.first[n / 2] = 0;
            buffers.second[n / 2] ^= 0x20;
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(body(buffers, n));
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
    });
}

void RegisterSearchesAndComparisons() {
    for (size_t n : kSizes)
        for (bool withHit : {false, true}) {
            const std::string label = std::to_string(n) + (withHit ? "-mid" : "-none");
            Register("FindC:zorch/" + label, n, withHit, [](Buffers& b, size_t size) {
                int32_t index;
                zorsFindC_8u(b.first, int32_t(size), 0, &index);
                return index;
            });
            Register("FindC:memchr/" + label, n, withHit,
                     [](Buffers& b, size_t size) { return memchr(b.first, 0, size); });
            Register("FindC:memchr_forwarded/" + label, n, withHit,
                     [](Buffers& b, size_t size) { return memchr_forwarded(b.first, 0, size); });
            Register("FindRevC:zorch/" + label, n, withHit, [](Buffers& b, size_t size) {
                int32_t index;
                zorsFindRevC_8u(b.first, int32_t(size), 0, &index);
                return index;
            });
            Register("FindRevC:memrchr/" + label, n, withHit,
                     [](Buffers& b, size_t size) { return memrchr(b.first, 0, size); });
            Register("FindRevC:memrchr_forwarded/" + label, n, withHit,
                     [](Buffers& b, size_t size) { return memrchr_forwarded(b.first, 0, size); });
            Register("Compare:zorch/" + label, n, withHit, [](Buffers& b, size_t size) {
                int32_t result;
                zorsCompare_8u(b.first, b.second, int32_t(size), &result);
                return result;
            });
            Register("Compare:memcmp/" + label, n, withHit,
                     [](Buffers& b, size_t size) { return memcmp(b.first, b.second, size); });
            Register("Compare:memcmp_forwarded/" + label, n, withHit,
                     [](Buffers& b, size_t size) { return memcmp_forwarded(b.first, b.second, size); });
            Register("Equal:zorch/" + label, n, withHit, [](Buffers& b, size_t size) {
                int32_t result;
                zorsEqual_8u(b.first, b.second, int32_t(size), &result);
                return result;
            });
            Register("Equal:memcmp/" + label, n, withHit,
                     [](Buffers& b, size_t size) { return memcmp(b.first, b.second, size) == 0; });
            Register("Equal:memcmp_forwarded/" + label, n, withHit,
                     [](Buffers& b, size_t size) { return memcmp_forwarded(b.first, b.second, size) == 0; });
        }
}

void RegisterConcatenation() {
    for (size_t n : kSizes) {
        const std::string label = std::to_string(n);
        Register("Concat:zorch/" + label, n, false, [](Buffers& b, size_t size) {
            const size_t half = size / 2;
            zorsConcat_8u(b.first, int32_t(half), b.second + half, int32_t(size - half), b.dst);
            return b.dst;
        });
        Register("Concat:memcpy/" + label, n, false, [](Buffers& b, size_t size) {
            return memcpy(b.dst, b.first, size);
        });
        Register("Concat:memcpy_forwarded/" + label, n, false, [](Buffers& b, size_t size) {
            return memcpy_forwarded(b.dst, b.first, size);
        });
        Register("Concat:memcpy_twice/" + label, n, false, [](Buffers& b, size_t size) {
            const size_t half = size / 2;
            memcpy(b.dst, b.first, half);
            return memcpy(b.dst + half, b.second + half, size - half);
        });
    }
}

template <class Zorch, class Loop>
void RegisterMapping(const std::string& group, Zorch zorch, Loop loop) {
    for (size_t n : kSizes) {
        const std::string label = std::to_string(n);
        Register(group + ":zorch/" + label, n, false, [zorch](Buffers& b, size_t size) {
            zorch(b.first, b.dst, int32_t(size));
            return b.dst;
        });
        Register(group + ":memcpy/" + label, n, false,
                 [](Buffers& b, size_t size) { return memcpy(b.dst, b.first, size); });
        Register(group + ":loop/" + label, n, false, [loop](Buffers& b, size_t size) {
            loop(b.first, b.dst, size);
            return b.dst;
        });
    }
}

// Upper-casing takes four vector operations per group (add, compare, and,
// add); these loops show what each operation per group costs, at 4 KiB where
// source and destination stay in the first-level cache.
void RegisterMappingBound() {
    const size_t n = 4096;
    const std::string label = std::to_string(n);
    Register("MappingBound:zorch/" + label, n, false, [](Buffers& b, size_t size) {
        zorsUppercaseLatin_8u(b.first, b.dst, int32_t(size));
        return b.dst;
    });
    Register("MappingBound:memcpy/" + label, n, false,
             [](Buffers& b, size_t size) { return memcpy(b.dst, b.first, size); });
    auto loop = [&](const char* name, auto body) {
        Register(std::string("MappingBound:") + name + "/" + label, n, false, [body](Buffers& b, size_t size) {
            body(b.first, b.dst, size);
            return b.dst;
        });
    };
    loop("vector_copy", VectorOpsLoop<0>);
    loop("vector_1_op", VectorOpsLoop<1>);
    loop("vector_2_ops", VectorOpsLoop<2>);
    loop("vector_3_ops", VectorOpsLoop<3>);
    loop("vector_4_ops", VectorOpsLoop<4>);
}

const bool kRegistered = [] {
    RegisterSearchesAndComparisons();
    RegisterConcatenation();
    // Lambdas rather than the functions' addresses, so that the calls go
    // through the PLT like all the others.
    RegisterMapping(
        "UppercaseLatin", [](const uint8_t* src, uint8_t* dst, int32_t n) { zorsUppercaseLatin_8u(src, dst, n); },
        UppercaseLoop);
    RegisterMapping(
        "LowercaseLatin", [](const uint8_t* src, uint8_t* dst, int32_t n) { zorsLowercaseLatin_8u(src, dst, n); },
        LowercaseLoop);
    RegisterMappingBound();
    RegisterMapping(
        "ReplaceC",
        [](const uint8_t* src, uint8_t* dst, int32_t n) { zorsReplaceC_8u(src, dst, n, ' ', '_'); }, ReplaceLoop);
    return true;
}();

}  // namespace
