// Compile time of typical patterns: zorch's zorsRegExpInit against pcre2_compile.
// Both compile the same pattern on every iteration; PCRE2 frees its code each
// time, zorch reuses one caller-owned object of the reported size.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zorch.h"

namespace {

struct PatternCase {
    const char* name;
    const char* pattern;
    uint32_t pcre2Options;  // PCRE2 needs UTF mode for Unicode properties
};

const PatternCase kCases[] = {
    {"literal", "hello world", 0},
    {"class", "[A-Za-z0-9_]+", 0},
    {"email", "[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", 0},
    {"uri", "([a-zA-Z][a-zA-Z0-9+.-]*)://([^/?#\\s]*)([^?#\\s]*)(\\?[^#\\s]*)?(#\\S*)?", 0},
    {"category", "\\p{Lu}\\p{Ll}+\\s\\p{N}+", PCRE2_UTF},
    {"property", "\\p{L}+\\s+\\p{Greek}+", PCRE2_UTF},
    {"words", "apple|banana|cherry|grape|lemon|mango|orange|peach", 0},
};

void CompileZorch(benchmark::State& state, const PatternCase* c) {
    int32_t size = 0;
    // This first size query runs before timing and serves only to allocate the object.
    if (zorsRegExpGetSize(c->pattern, &size) != StatusOk) {
        state.SkipWithError("size");
        return;
    }
    // Words of 64 bits give the object 8-byte alignment, and the extra word covers the remainder:
    // a size of 100 gives 12 + 1 words, or 104 bytes.
    std::vector<uint64_t> storage(size_t(size) / 8 + 1);
    auto* object = reinterpret_cast<RegExpState*>(storage.data());
    int32_t errOffset = 0;
    for (auto _ : state) {
        int32_t reported = 0;
        // The size query is repeated inside the timed loop, so zorch's figure covers both calls a
        // user makes to compile a pattern. The storage is not resized from this value.
        zorsRegExpGetSize(c->pattern, &reported);
        StatusCode st = zorsRegExpInit(c->pattern, nullptr, object, &errOffset);
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(reported);
        // Makes the writes into the object count as observed, so they cannot be dropped because
        // the next iteration overwrites them.
        benchmark::ClobberMemory();
    }
}

void CompilePcre2(benchmark::State& state, const PatternCase* c) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    for (auto _ : state) {
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c->pattern), PCRE2_ZERO_TERMINATED,
                                         c->pcre2Options, &errorCode, &errorOffset, nullptr);
        benchmark::DoNotOptimize(code);
        // SkipWithError only marks the run as failed and does not leave the loop, hence the break,
        // which also avoids compiling again after a failure.
        if (code == nullptr) {
            state.SkipWithError("compile");
            break;
        }
        pcre2_code_free(code);
    }
}

// A trial compile outside any benchmark; the pattern counts as usable only if both the size query
// and the initialisation report StatusOk.
bool ZorchCompiles(const char* pattern) {
    int32_t size = 0;
    if (zorsRegExpGetSize(pattern, &size) != StatusOk) return false;
    std::vector<uint64_t> storage(size_t(size) / 8 + 1);
    int32_t errOffset = 0;
    return zorsRegExpInit(pattern, nullptr, reinterpret_cast<RegExpState*>(storage.data()), &errOffset) == StatusOk;
}

int Register() {
    for (const PatternCase& c : kCases) {
        // A script name compiles only once the Unicode tables are built in.
        if (!ZorchCompiles(c.pattern)) {
            std::fprintf(stderr, "skipping %s: zorch does not compile it\n", c.name);
            // Skips the PCRE2 entry as well, so a reported pattern has figures for both engines.
            continue;
        }
        // The benchmark keeps a pointer to the table entry and uses it after this function has
        // returned. That works because kCases has static storage; a local copy of the entry would
        // dangle.
        benchmark::RegisterBenchmark((std::string("Compile:zorch/") + c.name).c_str(), CompileZorch, &c);
        benchmark::RegisterBenchmark((std::string("Compile:pcre2/") + c.name).c_str(), CompilePcre2, &c);
    }
    return 0;
}
const int kRegistered = Register();

}  // namespace
