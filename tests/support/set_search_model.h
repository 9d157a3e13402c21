// Scalar model of the byte-set searches: the lowest or highest position of a
// text byte that equals any byte of the set, or -1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorch::test {

inline bool InSet(uint8_t byte, const uint8_t* set, size_t setLen) {
    for (size_t k = 0; k < setLen; ++k)
        if (set[k] == byte) return true;
    return false;
}

inline int32_t ModelFindAny(const uint8_t* text, size_t len, const uint8_t* set, size_t setLen) {
    for (size_t i = 0; i < len; ++i)
        if (InSet(text[i], set, setLen)) return int32_t(i);
    return -1;
}

inline int32_t ModelFindRevAny(const uint8_t* text, size_t len, const uint8_t* set, size_t setLen) {
    for (size_t i = len; i-- > 0;)
        if (InSet(text[i], set, setLen)) return int32_t(i);
    return -1;
}

}  // namespace zorch::test
