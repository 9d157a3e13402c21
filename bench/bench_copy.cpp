// CopyBytes against memcpy and MoveBytes against memmove, 64 B to 64 MiB.
// Copies run between page-aligned buffers (the same page offset, so the
// backward copy runs from 32 KiB to 4 MiB) and with the destination shifted by
// 1027 bytes (a misaligned destination far from the source's page offset, so
// the string instruction runs there). Moves shift a region 64 bytes up or down
// inside one buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "kernels/copy.h"

namespace {

constexpr size_t kSizes[] = {64, 256, 4096, 65536, size_t(1) << 20, size_t(16) << 20, size_t(64) << 20};
constexpr size_t kShift = 1027;
constexpr size_t kMoveDistance = 64;

struct Buffers {
    explicit Buffers(size_t size) : size(size + 8192) {
        src = static_cast<uint8_t*>(std::aligned_alloc(4096, this->size));
        dst = static_cast<uint8_t*>(std::aligned_alloc(4096, this->size));
        for (size_t i = 0; i < this->size; ++i) src[i] = uint8_t(i * 131 + 7);
        std::memset(dst, 0, this->size);
    }
    ~Buffers() {
        std::free(src);
        std::free(dst);
    }
    size_t size;
    uint8_t* src;
    uint8_t* dst;
};

template <bool Zorch>
void Copy(benchmark::State& state, size_t size, size_t shift) {
    Buffers buffers(size);
    const uint8_t* src = buffers.src;
    uint8_t* dst = buffers.dst + shift;
    for (auto _ : state) {
        if constexpr (Zorch) zorch::CopyBytes(src, dst, int32_t(size));
        else std::memcpy(dst, src, size);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

template <bool Zorch>
void Move(benchmark::State& state, size_t size, bool up) {
    Buffers buffers(size);
    uint8_t* low = buffers.src + 4096;
    const uint8_t* src = up ? low : low + kMoveDistance;
    uint8_t* dst = up ? low + kMoveDistance : low;
    for (auto _ : state) {
        if constexpr (Zorch) zorch::MoveBytes(src, dst, int32_t(size));
        else std::memmove(dst, src, size);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

int RegisterAll() {
    for (size_t size : kSizes) {
        const std::string n = std::to_string(size);
        benchmark::RegisterBenchmark(("CopyBytes:zorch/" + n).c_str(), Copy<true>, size, 0);
        benchmark::RegisterBenchmark(("CopyBytes:memcpy/" + n).c_str(), Copy<false>, size, 0);
        benchmark::RegisterBenchmark(("CopyBytes:zorch/" + n + "/shifted").c_str(), Copy<true>, size, kShift);
        benchmark::RegisterBenchmark(("CopyBytes:memcpy/" + n + "/shifted").c_str(), Copy<false>, size, kShift);
        benchmark::RegisterBenchmark(("MoveBytes:zorch/" + n + "/up").c_str(), Move<true>, size, true);
        benchmark::RegisterBenchmark(("MoveBytes:memmove/" + n + "/up").c_str(), Move<false>, size, true);
        benchmark::RegisterBenchmark(("MoveBytes:zorch/" + n + "/down").c_str(), Move<true>, size, false);
        benchmark::RegisterBenchmark(("MoveBytes:memmove/" + n + "/down").c_str(), Move<false>, size, false);
    }
    return 0;
}
const int registered = RegisterAll();

}  // namespace
