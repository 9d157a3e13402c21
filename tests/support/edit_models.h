// Byte-at-a-time models of the editing functions, for differential tests of
// their vector kernels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zorch::test {

using Bytes = std::vector<uint8_t>;

enum class TrimEnds { Both, Start, End };

// The kept middle of `text` when every byte equal to one of `set` is trimmed
// from the chosen end or ends.
inline Bytes TrimSetModel(const Bytes& text, const Bytes& set, TrimEnds ends) {
    auto inSet = [&](uint8_t b) { return std::find(set.begin(), set.end(), b) != set.end(); };
    size_t first = 0, end = text.size();
    if (ends != TrimEnds::End)
        while (first < end && inSet(text[first])) ++first;
    if (ends != TrimEnds::Start)
        while (end > first && inSet(text[end - 1])) --end;
    return Bytes(text.begin() + long(first), text.begin() + long(end));
}

inline Bytes TrimByteModel(const Bytes& text, uint8_t ch) { return TrimSetModel(text, Bytes{ch}, TrimEnds::Both); }

// ASCII-only case mapping; every other byte value passes unchanged.
inline uint8_t LowerLatinModel(uint8_t b) { return b >= 'A' && b <= 'Z' ? uint8_t(b + 0x20) : b; }
inline uint8_t UpperLatinModel(uint8_t b) { return b >= 'a' && b <= 'z' ? uint8_t(b - 0x20) : b; }

inline Bytes ReplaceModel(Bytes text, uint8_t oldCh, uint8_t newCh) {
    std::replace(text.begin(), text.end(), oldCh, newCh);
    return text;
}

}  // namespace zorch::test
