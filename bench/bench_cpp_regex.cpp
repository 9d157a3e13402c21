// The C++ layer's first-match search against the C call it wraps, on short
// subjects where the layer's own work (taking a compiled state, the match
// records, the match object) weighs most. CppFind:zorch is zorch::regex::find,
// CppFind:c_interface zorsRegExpFind_8u on a state compiled once with its
// records on the stack: ratio = layer speed / C speed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zorch.hpp"

namespace {

struct Case {
    const char* pattern;
    std::string subject;
};

const Case& CaseAt(int index) {
    static const Case cases[] = {
        {"(\\w+)@(\\w+)", "the quick brown fox jumps over the lazy dog; write to bob@example"},
        {"fox", "the quick brown dog jumps over the lazy cat and then the fox"},
        {"^\\d+$", "12345"},
    };
    return cases[index];
}

void CppFindLayer(benchmark::State& state) {
    const Case& c = CaseAt(int(state.range(0)));
    zorch::regex re(c.pattern);
    for (auto _ : state) {
        auto found = re.find(c.subject);
        benchmark::DoNotOptimize(found);
    }
}

void CppFindC(benchmark::State& state) {
    const Case& c = CaseAt(int(state.range(0)));
    zorch::regex re(c.pattern);
    RegExpMatch records[8];
    const auto* subject = reinterpret_cast<const std::uint8_t*>(c.subject.data());
    for (auto _ : state) {
        std::int32_t count = 8;
        benchmark::DoNotOptimize(zorsRegExpFind_8u(subject, std::int32_t(c.subject.size()), re.state(), records, &count));
        benchmark::DoNotOptimize(records);
    }
}

BENCHMARK(CppFindLayer)->Name("CppFind:zorch")->DenseRange(0, 2);
BENCHMARK(CppFindC)->Name("CppFind:c_interface")->DenseRange(0, 2);

}  // namespace
