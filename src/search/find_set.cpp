// First and last byte of a text that belongs to a set of byte values. The
// processor is asked at every call, and only for sets the string-compare
// kernels can hold.
#include "find_set.h"

#include "core.h"
#include "impl.h"

namespace zorch {

StatusCode impl::zorsFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                 int32_t* index) {
    if (src == nullptr || set == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || setLen < 0) return StatusBadLength;
    if (setLen <= kSse42SetLimit && HasSse42()) *index = FindAnySse42(src, len, set, setLen);
    else *index = FindAnyPortable(src, len, set, setLen);
    return StatusOk;
}

StatusCode impl::zorsFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                    int32_t* index) {
    if (src == nullptr || set == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || setLen < 0) return StatusBadLength;
    if (setLen <= kSse42SetLimit && HasSse42()) *index = FindRevAnySse42(src, len, set, setLen);
    else *index = FindRevAnyPortable(src, len, set, setLen);
    return StatusOk;
}

}  // namespace zorch
