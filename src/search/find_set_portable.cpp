// Set search without SSE4.2, for any set size: nested loops for texts under 16
// bytes, one replicated-byte vector per member for sets of 1 to 9 bytes, and a
// 256-entry flag table on the stack from 10 bytes on.
#include "find_set.h"
#include "kernels/simd.h"

namespace zorch {
namespace {

using namespace simd;

constexpr int32_t kGroup = 16;
constexpr int32_t kTableSetLimit = 10;  // the flag table from this set size on

bool IsMember(uint8_t byte, const uint8_t* set, int32_t setLen) {
    for (int32_t k = 0; k < setLen; ++k)
        if (set[k] == byte) return true;
    return false;
}

int32_t NestedFirst(const uint8_t* src, int32_t from, int32_t to, const uint8_t* set, int32_t setLen) {
    for (int32_t i = from; i < to; ++i)
        if (IsMember(src[i], set, setLen)) return i;
    return -1;
}

// Searches src[0..count-1] from the highest position down.
int32_t NestedLast(const uint8_t* src, int32_t count, const uint8_t* set, int32_t setLen) {
    for (int32_t i = count - 1; i >= 0; --i)
        if (IsMember(src[i], set, setLen)) return i;
    return -1;
}

template <int Members>
struct Splats {
    explicit Splats(const uint8_t* set) {
        for (int k = 0; k < Members; ++k) member[k] = Splat16(set[k]);
    }
    // Bit i set when byte i of the group is a member.
    uint32_t Mask(const uint8_t* group) const {
        __m128i text = Load16(group);
        __m128i hits = _mm_cmpeq_epi8(text, member[0]);
        for (int k = 1; k < Members; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(text, member[k]));
        return uint32_t(_mm_movemask_epi8(hits));
    }
    __m128i member[Members];
};

template <int Members>
int32_t SplatFirst(const uint8_t* src, int32_t len, const uint8_t* set) {
    const Splats<Members> splats(set);
    const int32_t whole = len - len % kGroup;
    for (int32_t off = 0; off < whole; off += kGroup)
        if (uint32_t mask = splats.Mask(src + off); mask != 0) return off + LowestBit(mask);
    return NestedFirst(src, whole, len, set, Members);
}

// Whole groups from the end down; the len mod 16 bytes at the start are left
// over and searched last.
template <int Members>
int32_t SplatLast(const uint8_t* src, int32_t len, const uint8_t* set) {
    const Splats<Members> splats(set);
    const int32_t rest = len % kGroup;
    for (int32_t off = len - kGroup; off >= rest; off -= kGroup)
        if (uint32_t mask = splats.Mask(src + off); mask != 0) return off + HighestBit(mask);
    return NestedLast(src, rest, set, Members);
}

struct FlagTable {
    FlagTable(const uint8_t* set, int32_t setLen) {
        int32_t k = 0;
        for (; k + 1 < setLen; k += 2) {
            flag[set[k]] = 1;
            flag[set[k + 1]] = 1;
        }
        if (k < setLen) flag[set[k]] = 1;
    }
    // Nonzero when any of the eight bytes of `word` is a member: one load of
    // text per eight table lookups, and one branch.
    uint8_t AnyOf(uint64_t word) const {
        uint8_t any = 0;
        for (int b = 0; b < 8; ++b) any |= flag[uint8_t(word >> (8 * b))];
        return any;
    }
    uint8_t flag[256] = {};
};

int32_t TableFirst(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    const FlagTable table(set, setLen);
    int32_t i = 0;
    while (i + 8 <= len && !table.AnyOf(Load8Bytes(src + i))) i += 8;
    for (; i < len; ++i)
        if (table.flag[src[i]]) return i;
    return -1;
}

int32_t TableLast(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    const FlagTable table(set, setLen);
    int32_t end = len;
    while (end >= 8 && !table.AnyOf(Load8Bytes(src + end - 8))) end -= 8;
    for (int32_t i = end - 1; i >= 0; --i)
        if (table.flag[src[i]]) return i;
    return -1;
}

}  // namespace

int32_t FindAnyPortable(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (len == 0 || setLen == 0) return -1;
    if (len < kGroup) return NestedFirst(src, 0, len, set, setLen);
    if (setLen >= kTableSetLimit) return TableFirst(src, len, set, setLen);
    switch (setLen) {
        case 1: return SplatFirst<1>(src, len, set);
        case 2: return SplatFirst<2>(src, len, set);
        case 3: return SplatFirst<3>(src, len, set);
        case 4: return SplatFirst<4>(src, len, set);
        case 5: return SplatFirst<5>(src, len, set);
        case 6: return SplatFirst<6>(src, len, set);
        case 7: return SplatFirst<7>(src, len, set);
        case 8: return SplatFirst<8>(src, len, set);
        default: return SplatFirst<9>(src, len, set);
    }
}

int32_t FindRevAnyPortable(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (len == 0 || setLen == 0) return -1;
    if (len < kGroup) return NestedLast(src, len, set, setLen);
    if (setLen >= kTableSetLimit) return TableLast(src, len, set, setLen);
    switch (setLen) {
        case 1: return SplatLast<1>(src, len, set);
        case 2: return SplatLast<2>(src, len, set);
        case 3: return SplatLast<3>(src, len, set);
        case 4: return SplatLast<4>(src, len, set);
        case 5: return SplatLast<5>(src, len, set);
        case 6: return SplatLast<6>(src, len, set);
        case 7: return SplatLast<7>(src, len, set);
        case 8: return SplatLast<8>(src, len, set);
        default: return SplatLast<9>(src, len, set);
    }
}

}  // namespace zorch
