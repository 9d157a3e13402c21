// How much stack is left, learned without allocating and without reading a
// file. The main thread's stack lies below the process's initial stack end
// and may grow up to the stack size limit. Another thread's stack is a fixed
// mapping with an inaccessible guard below it: the guard asks the kernel to
// read one byte of each page it is about to use (process_vm_readv on the
// process itself, one call per 128 KiB), and stops where that read fails.
// Nothing of this runs before a search has used 64 KiB of stack.
#include "stack_guard.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

extern "C" void* __libc_stack_end;  // the initial thread's stack end, kept by the C library

namespace zorch::regexp {

namespace {

constexpr intptr_t kPage = 4096;
// The stack used between two looks; the mark moves down by this much.
constexpr intptr_t kCheckStep = 64 * 1024;
// Room kept free below the deepest frame for handler frames, the capture
// slots they save and the way back up.
constexpr intptr_t kReserve = 96 * 1024;
// Assumed below the first look when the kernel will not answer.
constexpr intptr_t kAssumedStack = 512 * 1024;
constexpr int kPagesPerProbe = int(2 * kCheckStep / kPage);

bool OnMainThread() { return syscall(SYS_gettid) == getpid(); }

// The lowest usable address of the main thread's stack: the size limit below
// the initial stack end, less the quarter of it that arguments and
// environment may take above that end.
const char* MainThreadLimit() {
    struct rlimit limit;
    intptr_t size = 8 * 1024 * 1024;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (1ull << 40))
        size = intptr_t(limit.rlim_cur);
    return static_cast<const char*>(__libc_stack_end) - size / 4 * 3;
}

enum class Probe { Readable, HitEnd, Unsupported };

// Reads one byte of each page below `high` (page aligned), top down, as far
// down as `low`; *lowest becomes the lowest page start that could be read.
Probe ProbeDown(const char* low, const char* high, const char** lowest) {
    char sink[kPagesPerProbe];
    struct iovec local = {sink, 0};
    struct iovec remote[kPagesPerProbe];
    int count = 0;
    for (const char* page = high - kPage; page >= low - kPage && count < kPagesPerProbe; page -= kPage) {
        remote[count].iov_base = const_cast<char*>(page);
        remote[count].iov_len = 1;
        ++count;
    }
    local.iov_len = size_t(count);
    const ssize_t read = process_vm_readv(getpid(), &local, 1, remote, unsigned(count), 0);
    if (read < 0 && errno != EFAULT) return Probe::Unsupported;
    const ssize_t pages = read < 0 ? 0 : read;
    *lowest = high - pages * kPage;
    return pages == count ? Probe::Readable : Probe::HitEnd;
}

}  // namespace

void StartStackGuard(MatchContext& ctx) {
    ctx.stackLimit = nullptr;
    ctx.stackEndKnown = false;
    ctx.stackCheckAt = StackPointer() - kCheckStep;
}

bool StackRoomLeft(MatchContext& ctx) {
    const char* sp = StackPointer();
    if (ctx.stackLimit == nullptr && OnMainThread()) {
        ctx.stackLimit = MainThreadLimit();
        ctx.stackEndKnown = true;
    }
    if (!ctx.stackEndKnown) {
        const char* want = sp - kReserve - kCheckStep;
        const char* high = ctx.stackLimit != nullptr
                               ? ctx.stackLimit
                               : reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(sp) & ~uintptr_t(kPage - 1));
        if (want < high) {
            const char* lowest = high;
            switch (ProbeDown(want, high, &lowest)) {
                case Probe::Readable: ctx.stackLimit = lowest; break;
                case Probe::HitEnd:
                    ctx.stackLimit = lowest;
                    ctx.stackEndKnown = true;
                    break;
                case Probe::Unsupported:
                    ctx.stackLimit = high - kAssumedStack;
                    ctx.stackEndKnown = true;
                    break;
            }
        }
    }
    if (sp - kReserve < ctx.stackLimit) return false;
    ctx.stackCheckAt = std::max(ctx.stackLimit + kReserve, sp - kCheckStep);
    return true;
}

}  // namespace zorch::regexp
