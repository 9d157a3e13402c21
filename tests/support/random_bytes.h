// Deterministic random input for differential tests: the same seed gives the
// same bytes on every machine.
#pragma once

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace zorch::test {

class RandomBytes {
public:
    explicit RandomBytes(uint32_t seed) : engine_(seed) {}

    // `count` bytes drawn from `alphabet` (all 256 values when it is empty).
    std::vector<uint8_t> Draw(size_t count, std::string_view alphabet = {}) {
        std::vector<uint8_t> bytes(count);
        for (uint8_t& byte : bytes) byte = Next(alphabet);
        return bytes;
    }
    uint8_t Next(std::string_view alphabet = {}) {
        if (alphabet.empty()) return uint8_t(engine_());
        return uint8_t(alphabet[Below(alphabet.size())]);
    }
    // Uniform in [0, bound).
    size_t Below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(engine_); }
    std::mt19937& engine() { return engine_; }

private:
    std::mt19937 engine_;
};

}  // namespace zorch::test
