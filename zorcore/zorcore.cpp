// The processor is examined once, on first use (a thread-safe static), since
// CPUID is slow and in virtual machines traps to the hypervisor; the answers
// cannot change while the process runs.
#include "zorcore.h"

#include <cpuid.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>

namespace {

struct ProcessorInfo {
    uint64_t features = 0;
    int64_t largestDataCache = 0;
};

// Sums up the deterministic cache parameters of CPUID leaf 4 (leaf 0x8000001D
// on AMD): ways x partitions x line size x sets, for data and unified caches.
int64_t LargestCacheFromCpuid(unsigned leaf) {
    int64_t largest = 0;
    for (unsigned subleaf = 0; subleaf < 16; ++subleaf) {
        unsigned eax, ebx, ecx, edx;
        __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
        unsigned type = eax & 0x1F;
        if (type == 0) break;          // no more caches
        if (type != 1 && type != 3) continue;  // instruction caches do not count
        int64_t ways = ((ebx >> 22) & 0x3FF) + 1;
        int64_t partitions = ((ebx >> 12) & 0x3FF) + 1;
        int64_t line = (ebx & 0xFFF) + 1;
        int64_t sets = int64_t(ecx) + 1;
        int64_t size = ways * partitions * line * sets;
        if (size > largest) largest = size;
    }
    return largest;
}

int64_t LargestCacheFromSystem() {
    int64_t largest = 0;
    for (int name : {_SC_LEVEL1_DCACHE_SIZE, _SC_LEVEL2_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE,
                     _SC_LEVEL4_CACHE_SIZE}) {
        long size = sysconf(name);
        if (size > largest) largest = size;
    }
    return largest;
}

ProcessorInfo Examine() {
    ProcessorInfo info;
    unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    unsigned eax, ebx, ecx, edx;
    if (maxLeaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        if (ecx & bit_SSE4_2) info.features |= ZORCORE_FEATURE_SSE42;
    }
    if (maxLeaf >= 4) info.largestDataCache = LargestCacheFromCpuid(4);
    if (info.largestDataCache == 0 && __get_cpuid_max(0x80000000, nullptr) >= 0x8000001D)
        info.largestDataCache = LargestCacheFromCpuid(0x8000001D);
    if (info.largestDataCache == 0) info.largestDataCache = LargestCacheFromSystem();
    return info;
}

const ProcessorInfo& Processor() {
    static const ProcessorInfo info = Examine();
    return info;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t ownGetFeature(uint64_t mask) {
    if (mask == 0) return 0;
    return (Processor().features & mask) == mask ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int32_t zorGetMaxCacheSizeB(int32_t* size) {
    if (size == nullptr) return -8;
    int64_t largest = Processor().largestDataCache;
    if (largest <= 0 || largest > INT32_MAX) return -1;
    *size = int32_t(largest);
    return 0;
}
