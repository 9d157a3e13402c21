// First and last byte of a text that belongs to a set of byte values. The
// processor is asked at every call, and only for sets the SSE4.2 kernels are
// chosen for.
#include "find_set.h"

#include "impl.h"
#include "kernels/byte_set.h"
#include "kernels/core_services.h"

namespace zorch {

using kernels::FindInSet;
using kernels::SetMethod;

// Two entry points, one per search direction, check their arguments and hand the search to one of
// four thin wrappers. The wrappers check nothing themselves and differ only in the direction flag
// and the method they pass to FindInSet.
int32_t FindAnySse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    return FindInSet<true, true>(SetMethod::Sse42, src, len, set, setLen);
}
// The first template argument picks the direction: true gives the lowest matching position, false
// the highest.
int32_t FindRevAnySse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    return FindInSet<false, true>(SetMethod::Sse42, src, len, set, setLen);
}
int32_t FindAnyWithoutSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    return FindInSet<true, true>(SetMethod::WithoutSse42, src, len, set, setLen);
}
int32_t FindRevAnyWithoutSse42(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    return FindInSet<false, true>(SetMethod::WithoutSse42, src, len, set, setLen);
}

StatusCode impl::zorsFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                 int32_t* index) {
    // A null set is refused even when setLen is 0, and *index stays unwritten on either error.
    if (src == nullptr || set == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || setLen < 0) return StatusBadLength;
    // Size is tested first, so a set of 81 bytes takes the other branch without calling HasSse42.
    if (setLen <= kSse42SetLimit && HasSse42()) *index = FindAnySse42(src, len, set, setLen);
    else *index = FindAnyWithoutSse42(src, len, set, setLen);
    return StatusOk;
}

StatusCode impl::zorsFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                    int32_t* index) {
    if (src == nullptr || set == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || setLen < 0) return StatusBadLength;
    if (setLen <= kSse42SetLimit && HasSse42()) *index = FindRevAnySse42(src, len, set, setLen);
    else *index = FindRevAnyWithoutSse42(src, len, set, setLen);
    // A search without a hit also returns StatusOk, with -1 in *index.
    return StatusOk;
}

}  // namespace zorch
