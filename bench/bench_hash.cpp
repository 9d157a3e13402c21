// The six hashes against a plain one-unit-per-step loop (16 B to 64 KiB), and
// the byte shift-and-XOR hash at 32 B, 1 KiB and 1 MiB, where it reads only
// the last 32 bytes and so takes the same time at every length. The loops are
// kept out of line so that both sides pay for a call.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "zorch.h"

namespace {

// Each step moves earlier units up one bit in a 32-bit value, so the lowest bit of a unit is gone
// after 32 further steps. For the units 1, 2, 3 the value goes 1, then 2 ^ 2 = 0, then 0 ^ 3 = 3.
template <typename Unit>
[[gnu::noinline]] uint32_t ShiftXorLoop(const Unit* u, int32_t len) {
    uint32_t h = 0;
    for (int32_t i = 0; i < len; ++i) h = (h << 1) ^ u[i];
    return h;
}
// Unsigned arithmetic wraps modulo 2^32, which is part of the result on long inputs. The units 1,
// 2 give 1 * 31 + 2 = 33.
template <typename Unit>
[[gnu::noinline]] uint32_t Multiply31Loop(const Unit* u, int32_t len) {
    uint32_t h = 0;
    for (int32_t i = 0; i < len; ++i) h = h * 31u + u[i];
    return h;
}
template <typename Unit>
[[gnu::noinline]] uint32_t Multiply33Loop(const Unit* u, int32_t len) {
    uint32_t h = 5381;
    // The shift and add make h * 33. From 5381 a first unit of 97 gives 177573 ^ 97 = 177604. A
    // zero unit ends the hash early, so the data must hold none if the full length is to be
    // measured.
    for (int32_t i = 0; i < len && u[i] != 0; ++i) h = ((h << 5) + h) ^ u[i];
    return h;
}

// Nonzero bytes, so the multiply-by-33 hash runs to the end.
const std::vector<uint8_t>& Data() {
    // Built once, on the first call, and then shared by both sides. Its 1 MiB equals the longest
    // length registered below; a longer one would read past the end.
    static std::vector<uint8_t> data = [] {
        std::mt19937 random(7);
        std::vector<uint8_t> bytes(1 << 20);
        // The remainder is 0 to 254, so adding 1 gives 1 to 255. With both bytes nonzero, a 16-bit
        // unit read from this buffer is nonzero too.
        for (uint8_t& b : bytes) b = uint8_t(1 + random() % 255);
        return bytes;
    }();
    return data;
}

template <typename Unit>
void Zorch(benchmark::State& state, StatusCode (*hash)(const Unit*, int32_t, uint32_t*), int64_t bytes) {
    const Unit* src = reinterpret_cast<const Unit*>(Data().data());
    // Sizes are given in bytes and converted to units here: 4096 bytes are 2048 units of 16 bits.
    // Throughput therefore compares across unit widths.
    int32_t len = int32_t(bytes / int64_t(sizeof(Unit)));
    for (auto _ : state) {
        uint32_t h;
        hash(src, len, &h);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

template <typename Unit>
void Loop(benchmark::State& state, uint32_t (*hash)(const Unit*, int32_t), int64_t bytes) {
    const Unit* src = reinterpret_cast<const Unit*>(Data().data());
    int32_t len = int32_t(bytes / int64_t(sizeof(Unit)));
    for (auto _ : state) {
        // Makes the compiler assume the pointer may have changed. The loop's body is visible to
        // it, so it could otherwise compute the hash once and reuse the value for all iterations.
        benchmark::DoNotOptimize(src);
        uint32_t h = hash(src, len);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

template <typename Unit>
void RegisterPair(const std::string& group, StatusCode (*ours)(const Unit*, int32_t, uint32_t*),
                  uint32_t (*loop)(const Unit*, int32_t), std::initializer_list<int64_t> sizes) {
    for (int64_t bytes : sizes) {
        std::string c = std::to_string(bytes);
        benchmark::RegisterBenchmark((group + ":zorch/" + c).c_str(), Zorch<Unit>, ours, bytes);
        benchmark::RegisterBenchmark((group + ":loop/" + c).c_str(), Loop<Unit>, loop, bytes);
    }
}

int Register() {
    const std::initializer_list<int64_t> sizes = {16, 256, 4096, 65536};
    RegisterPair<uint8_t>("HashShiftXor8", zorsHash_8u32u, ShiftXorLoop<uint8_t>, sizes);
    RegisterPair<uint16_t>("HashShiftXor16", zorsHash_16u32u, ShiftXorLoop<uint16_t>, sizes);
    RegisterPair<uint8_t>("HashMul31_8", zorsHashSJ2_8u32u, Multiply31Loop<uint8_t>, sizes);
    RegisterPair<uint16_t>("HashMul31_16", zorsHashSJ2_16u32u, Multiply31Loop<uint16_t>, sizes);
    RegisterPair<uint8_t>("HashMul33_8", zorsHashMSCS_8u32u, Multiply33Loop<uint8_t>, sizes);
    RegisterPair<uint16_t>("HashMul33_16", zorsHashMSCS_16u32u, Multiply33Loop<uint16_t>, sizes);
    RegisterPair<uint8_t>("HashShiftXor8Long", zorsHash_8u32u, ShiftXorLoop<uint8_t>, {32, 1024, 1 << 20});
    return 0;
}
// Registration happens as a side effect of this initialiser, before main.
const int kRegistered = Register();

}  // namespace
