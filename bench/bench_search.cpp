// Byte search, substring search and comparison against the C library and
// std::string_view. Byte searches and comparisons are measured with the hit
// (or difference) absent, at the start, in the middle and at the end, on
// aligned and unaligned buffers; substring searches put the needle at the far
// end of the scan, so every call walks the whole buffer. Names: GROUP:IMPL/CASE.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorch.h"

namespace {

const size_t kSizes[] = {16, 64, 256, 4096, 65536, 1 << 20, 64 << 20};
constexpr size_t kLargest = 64 << 20;

// Deterministic xorshift, so every run measures the same bytes.
struct Generator {
    uint64_t state;
    uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t Below(size_t n) { return size_t(Next() % n); }
};

// Lower-case words from a small vocabulary, blanks and the odd full stop:
// letter frequencies and word lengths of ordinary prose.
std::vector<uint8_t> EnglishLike(size_t size, uint64_t seed) {
    static const char* const kWords[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by",
        "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had",
        "they", "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if",
        "more", "when", "will", "would", "who", "so", "no", "time", "people", "search", "string", "window",
        "between", "without", "through", "whether", "something", "language", "library", "memory", "during"};
    Generator g{seed};
    std::vector<uint8_t> text;
    text.reserve(size + 16);
    while (text.size() < size) {
        const char* word = kWords[g.Below(sizeof kWords / sizeof kWords[0])];
        text.insert(text.end(), word, word + std::strlen(word));
        text.push_back(g.Below(12) == 0 ? '.' : ' ');
    }
    text.resize(size);
    return text;
}

std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed, uint8_t avoid) {
    Generator g{seed};
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        b = uint8_t(g.Next() >> 24);
        if (b == avoid) b ^= 1;
    }
    return bytes;
}

bool Occurs(const std::vector<uint8_t>& text, const std::string& needle) {
    return memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
}

// A needle of `length` bytes drawn like the text but absent from all of it.
// Short windows of the text all occur somewhere in 64 MiB; those get their
// middle byte (the last one of a two-byte needle) replaced by a byte the text
// never holds. On text that makes the 2- and 8-byte needles hold a 'q', which
// the substring search takes as a filter byte (its middle byte, or its least
// common one): those lines measure the filter alone. The 32- and 100-byte
// needles are plain prose.
std::string AbsentNeedle(const std::vector<uint8_t>& text, size_t length, bool english, uint64_t seed) {
    const char absent = english ? 'q' : '\0';
    for (uint64_t attempt = 0;; ++attempt) {
        std::vector<uint8_t> source = english ? EnglishLike(length + 64, seed + attempt)
                                              : RandomBytes(length, seed + attempt, 0);
        const size_t start = english ? size_t(attempt % 32) : 0;
        std::string needle(source.begin() + long(start), source.begin() + long(start + length));
        if (attempt >= 16) needle[length / 2] = absent;
        if (!Occurs(text, needle)) return needle;
    }
}

struct Corpus {
    std::vector<uint8_t> english = EnglishLike(kLargest, 1);
    std::vector<uint8_t> random = RandomBytes(kLargest, 2, 0);
    std::vector<uint8_t> repetitive = std::vector<uint8_t>(kLargest, 'a');
};

Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

// The first `size` bytes of `text` with `needle` at its very end (forward
// searches) or very start (backward searches). Built anew each time a
// benchmark starts, outside the timed loop, so that only one large buffer
// lives at a time.
struct Input {
    const std::vector<uint8_t>* text;
    std::string needle;
    bool atEnd;
    std::vector<uint8_t> Make(size_t size) const {
        std::vector<uint8_t> buffer(text->begin(), text->begin() + long(size));
        if (needle.size() <= size)
            std::memcpy(buffer.data() + (atEnd ? size - needle.size() : 0), needle.data(), needle.size());
        return buffer;
    }
};

template <typename Search>
void Register(const std::string& name, size_t size, Input input, Search search) {
    benchmark::RegisterBenchmark(name.c_str(), [size, input, search](benchmark::State& state) {
        const std::vector<uint8_t> buffer = input.Make(size);
        for (auto _ : state) benchmark::DoNotOptimize(search(buffer.data(), size));
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    });
}

// Where the one hit of a byte search or the one difference of a comparison
// lies: none, the first byte, the middle byte or the last byte. Buffers start
// on a 64-byte boundary ("a") or one byte above it ("u").
enum class Spot { None, Start, Middle, End };
const std::pair<Spot, const char*> kSpots[] = {
    {Spot::None, "none"}, {Spot::Start, "start"}, {Spot::Middle, "mid"}, {Spot::End, "end"}};
const size_t kPlacedSizes[] = {16, 64, 256, 4096, 65536, 1 << 20, 64 << 20};

size_t SpotIndex(Spot spot, size_t size) {
    return spot == Spot::Start ? 0 : spot == Spot::Middle ? size / 2 : size - 1;
}

// `size` bytes of `text` copied `offset` bytes above a 64-byte boundary.
struct Placed {
    std::vector<uint8_t> storage;
    uint8_t* data;
    Placed(const std::vector<uint8_t>& text, size_t size, size_t offset) : storage(size + 128) {
        const size_t head = (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64) % 64;
        data = storage.data() + head + offset;
        std::memcpy(data, text.data(), size);
    }
};

// The 64 MiB buffers are measured without a hit and aligned only: the other
// placements cost the same there as at 1 MiB.
template <typename Body>
void ForEachPlacement(Body body) {
    for (size_t size : kPlacedSizes)
        for (const auto& [spot, spotName] : kSpots)
            for (size_t offset : {0, 1}) {
                if (size == kLargest && (spot != Spot::None || offset != 0)) continue;
                body(size, spot, offset,
                     std::to_string(size) + "-" + spotName + "-" + (offset == 0 ? "a" : "u"));
            }
}

template <typename Search>
void RegisterByteSearch(const std::string& name, size_t size, Spot spot, size_t offset, Search search) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        Placed buffer(TheCorpus().random, size, offset);  // the random corpus holds no zero byte
        if (spot != Spot::None) buffer.data[SpotIndex(spot, size)] = 0;
        for (auto _ : state) benchmark::DoNotOptimize(search(buffer.data, size));
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    });
}

void RegisterByteSearches() {
    ForEachPlacement([](size_t size, Spot spot, size_t offset, const std::string& label) {
        RegisterByteSearch("FindC:zorch/" + label, size, spot, offset, [](const uint8_t* p, size_t n) {
            int32_t index;
            zorsFindC_8u(p, int32_t(n), 0, &index);
            return index;
        });
        RegisterByteSearch("FindC:memchr/" + label, size, spot, offset,
                           [](const uint8_t* p, size_t n) { return memchr(p, 0, n); });
        RegisterByteSearch("FindRevC:zorch/" + label, size, spot, offset, [](const uint8_t* p, size_t n) {
            int32_t index;
            zorsFindRevC_8u(p, int32_t(n), 0, &index);
            return index;
        });
        RegisterByteSearch("FindRevC:memrchr/" + label, size, spot, offset,
                           [](const uint8_t* p, size_t n) { return memrchr(p, 0, n); });
    });
}

void RegisterSubstringSearches() {
    struct Kind {
        const char* name;
        const std::vector<uint8_t>* text;
        bool english;
    };
    const Kind kinds[] = {{"text", &TheCorpus().english, true}, {"random", &TheCorpus().random, false}};
    for (const Kind& kind : kinds) {
        for (size_t length : {1, 2, 8, 32, 100}) {
            // One-byte needles: a byte that the text never holds.
            const std::string needle = length == 1 ? std::string(1, kind.english ? '#' : '\0')
                                                   : AbsentNeedle(*kind.text, length, kind.english, 100 + length);
            for (size_t size : kSizes) {
                if (length > size) continue;
                const std::string label = std::string(kind.name) + "-n" + std::to_string(length) + "/" + std::to_string(size);
                const Input atEnd{kind.text, needle, true};
                const Input atStart{kind.text, needle, false};
                Register("Find:zorch/" + label, size, atEnd, [needle](const uint8_t* p, size_t n) {
                    int32_t index;
                    zorsFind_8u(p, int32_t(n), reinterpret_cast<const uint8_t*>(needle.data()), int32_t(needle.size()),
                                &index);
                    return index;
                });
                Register("Find:memmem/" + label, size, atEnd, [needle](const uint8_t* p, size_t n) {
                    return memmem(p, n, needle.data(), needle.size());
                });
                Register("Find:string_view/" + label, size, atEnd, [needle](const uint8_t* p, size_t n) {
                    return std::string_view(reinterpret_cast<const char*>(p), n).find(needle);
                });
                Register("FindRev:zorch/" + label, size, atStart, [needle](const uint8_t* p, size_t n) {
                    int32_t index;
                    zorsFindRev_8u(p, int32_t(n), reinterpret_cast<const uint8_t*>(needle.data()),
                                   int32_t(needle.size()), &index);
                    return index;
                });
                Register("FindRev:string_view/" + label, size, atStart, [needle](const uint8_t* p, size_t n) {
                    return std::string_view(reinterpret_cast<const char*>(p), n).rfind(needle);
                });
            }
        }
    }
    // The repetitive worst case: every start position passes both filters and
    // fails only at the needle's middle byte.
    std::string needle(32, 'a');
    needle[16] = 'b';
    for (size_t size : kSizes) {
        if (needle.size() > size) continue;
        const std::string label = "repetitive-n32/" + std::to_string(size);
        const Input atEnd{&TheCorpus().repetitive, needle, true};
        const Input atStart{&TheCorpus().repetitive, needle, false};
        Register("Find:zorch/" + label, size, atEnd, [needle](const uint8_t* p, size_t n) {
            int32_t index;
            zorsFind_8u(p, int32_t(n), reinterpret_cast<const uint8_t*>(needle.data()), int32_t(needle.size()), &index);
            return index;
        });
        Register("Find:memmem/" + label, size, atEnd,
                 [needle](const uint8_t* p, size_t n) { return memmem(p, n, needle.data(), needle.size()); });
        Register("Find:string_view/" + label, size, atEnd, [needle](const uint8_t* p, size_t n) {
            return std::string_view(reinterpret_cast<const char*>(p), n).find(needle);
        });
        Register("FindRev:zorch/" + label, size, atStart, [needle](const uint8_t* p, size_t n) {
            int32_t index;
            zorsFindRev_8u(p, int32_t(n), reinterpret_cast<const uint8_t*>(needle.data()), int32_t(needle.size()),
                           &index);
            return index;
        });
        Register("FindRev:string_view/" + label, size, atStart, [needle](const uint8_t* p, size_t n) {
            return std::string_view(reinterpret_cast<const char*>(p), n).rfind(needle);
        });
    }
}

// Two copies of the same prose in separate buffers, the second one differing
// at the spot (if any); the second buffer is the one placed `offset` bytes
// above its boundary, the first is always aligned.
template <typename Compare>
void RegisterComparison(const std::string& name, size_t size, Spot spot, size_t offset, Compare compare) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        Placed first(TheCorpus().english, size, 0);
        Placed second(TheCorpus().english, size, offset);
        if (spot != Spot::None) second.data[SpotIndex(spot, size)] ^= 0x20;
        for (auto _ : state) benchmark::DoNotOptimize(compare(first.data, second.data, size));
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    });
}

void RegisterComparisons() {
    ForEachPlacement([](size_t size, Spot spot, size_t offset, const std::string& label) {
        RegisterComparison("Compare:zorch/" + label, size, spot, offset, [](const uint8_t* a, const uint8_t* b, size_t n) {
            int32_t result;
            zorsCompare_8u(a, b, int32_t(n), &result);
            return result;
        });
        RegisterComparison("Compare:memcmp/" + label, size, spot, offset,
                           [](const uint8_t* a, const uint8_t* b, size_t n) { return memcmp(a, b, n); });
        RegisterComparison("Equal:zorch/" + label, size, spot, offset, [](const uint8_t* a, const uint8_t* b, size_t n) {
            int32_t result;
            zorsEqual_8u(a, b, int32_t(n), &result);
            return result;
        });
        RegisterComparison("Equal:memcmp/" + label, size, spot, offset,
                           [](const uint8_t* a, const uint8_t* b, size_t n) { return memcmp(a, b, n) == 0; });
    });
}

const bool kRegistered = [] {
    RegisterByteSearches();
    RegisterSubstringSearches();
    RegisterComparisons();
    return true;
}();

}  // namespace
