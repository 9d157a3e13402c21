// zorsFindCAny_8u / zorsFindRevCAny_8u against std::string_view::find_first_of
// / find_last_of, the C library's strcspn (forward only) and a loop over a
// 256-entry table built per call. The texts (4 KiB, 64 KiB and 1 MiB of
// lower-case letters, zero-terminated for strcspn) hold no member, so every
// call scans the whole text.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "zorch.h"

namespace {

// The largest size has to stay within what Set can supply: the values 1 to 255 without the 26
// letters leave 229 members, so 200 fits.
constexpr size_t kSetSizes[] = {1, 4, 16, 64, 200};
constexpr size_t kTextSizes[] = {4096, 65536, size_t(1) << 20};

// The fixed seed gives the same letters on every run, so the implementations compared at one size
// scan identical bytes.
std::string Text(size_t size) {
    std::mt19937 engine(7);
    std::string text(size, 'a');
    for (char& c : text) c = char('a' + engine() % 26);
    return text;
}

// Byte values that are neither lower-case letters nor zero (strcspn's
// terminator).
std::string Set(size_t size) {
    std::string set;
    // Starting at 1 keeps zero out of the set, since strcspn would take it as the end of the set.
    // For 200 members the loop takes 1 to 96, skips the letters, and ends at 226, so large sets
    // hold bytes above 127.
    for (int v = 1; v < 256 && set.size() < size; ++v)
        if (v < 'a' || v > 'z') set.push_back(char(v));
    return set;
}

int64_t TableFirst(std::string_view text, std::string_view set) {
    bool member[256] = {};
    // The cast to uint8_t matters where char is signed: a member such as 200 would otherwise
    // become a negative index.
    for (char c : set) member[uint8_t(c)] = true;
    for (size_t i = 0; i < text.size(); ++i)
        if (member[uint8_t(text[i])]) return int64_t(i);
    return -1;
}

int64_t TableLast(std::string_view text, std::string_view set) {
    bool member[256] = {};
    for (char c : set) member[uint8_t(c)] = true;
    // The test comes before the decrement, so the body sees size - 1 down to 0, and an empty text
    // never enters it even though the index is unsigned.
    for (size_t i = text.size(); i-- > 0;)
        if (member[uint8_t(text[i])]) return int64_t(i);
    return -1;
}

enum class Impl { Zorch, Std, Table, Strcspn };

// The direction is fixed at compile time, while the implementation is chosen by a branch taken
// once per iteration, outside the scan itself. The Strcspn branch ignores the direction, so it may
// be registered only with Search<false>.
template <bool Backward>
void Search(benchmark::State& state, Impl impl, size_t setSize, size_t textSize) {
    const std::string text = Text(textSize), set = Set(setSize);
    const auto* t = reinterpret_cast<const uint8_t*>(text.data());
    const auto* s = reinterpret_cast<const uint8_t*>(set.data());
    for (auto _ : state) {
        int64_t result = 0;
        if (impl == Impl::Zorch) {
            int32_t index = 0;
            if constexpr (Backward) zorsFindRevCAny_8u(t, int32_t(textSize), s, int32_t(setSize), &index);
            else zorsFindCAny_8u(t, int32_t(textSize), s, int32_t(setSize), &index);
            result = index;
        } else if (impl == Impl::Std) {
            std::string_view view(text);
            // When nothing is found, npos converts to -1, which is also what the table loops
            // return.
            result = int64_t(Backward ? view.find_last_of(set) : view.find_first_of(set));
        } else if (impl == Impl::Strcspn) {
            // strcspn returns the length of the memberless prefix, so a span of 4096 in a
            // 4096-byte text means no member and becomes -1. Both arguments need the terminator
            // that c_str provides.
            const size_t span = strcspn(text.c_str(), set.c_str());
            result = span == textSize ? -1 : int64_t(span);
        } else {
            result = Backward ? TableLast(text, set) : TableFirst(text, set);
        }
        // Keeps the result in use; otherwise the compiler could drop a search whose value nobody
        // reads.
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(textSize));
}

int RegisterAll() {
    for (size_t textSize : kTextSizes) {
        for (size_t setSize : kSetSizes) {
            const std::string c = "/set" + std::to_string(setSize) + "/" + std::to_string(textSize);
            benchmark::RegisterBenchmark(("FindCAny:zorch" + c).c_str(), Search<false>, Impl::Zorch, setSize, textSize);
            benchmark::RegisterBenchmark(("FindCAny:find_first_of" + c).c_str(), Search<false>, Impl::Std, setSize,
                                         textSize);
            benchmark::RegisterBenchmark(("FindCAny:table" + c).c_str(), Search<false>, Impl::Table, setSize, textSize);
            benchmark::RegisterBenchmark(("FindCAny:strcspn" + c).c_str(), Search<false>, Impl::Strcspn, setSize,
                                         textSize);
            benchmark::RegisterBenchmark(("FindRevCAny:zorch" + c).c_str(), Search<true>, Impl::Zorch, setSize,
                                         textSize);
            benchmark::RegisterBenchmark(("FindRevCAny:find_last_of" + c).c_str(), Search<true>, Impl::Std, setSize,
                                         textSize);
            benchmark::RegisterBenchmark(("FindRevCAny:table" + c).c_str(), Search<true>, Impl::Table, setSize,
                                         textSize);
        }
    }
    return 0;
}
// Initialising this constant runs the registration before main, so the benchmarks exist when the
// library starts running them.
const int registered = RegisterAll();

}  // namespace
