// The interpreter recurses on the caller's stack, as deep as the match limit
// allows. The guard keeps it from running off the end of that stack: frames
// compare the stack pointer with a mark, and only below the mark (every
// 64 KiB of stack used) is the remaining room looked up.
#pragma once

#include "match.h"

namespace zorch::regexp {

inline const char* StackPointer() {
    const char* sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    return sp;
}

// Called when the stack pointer is below ctx.stackCheckAt: false when the
// stack is close to its end, else moves the mark further down.
bool StackRoomLeft(MatchContext& ctx);

}  // namespace zorch::regexp
