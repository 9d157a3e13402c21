// Editing functions against the plain standard-library way of doing the same
// work: concatenation vs two memcpy calls, in-place insertion and removal vs
// memmove, set trimming vs string_view searches plus a copy, upper-casing vs a
// byte loop left to the compiler, replacement vs std::replace_copy; both
// mappings also vs a plain copy of their bytes, the bound of any mapping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zorch.h"

namespace {

using Bytes = std::vector<uint8_t>;

const int64_t kCopySizes[] = {64, 256, 4 << 10, 64 << 10, 1 << 20, 64 << 20};

Bytes Text(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t("The quick brown fox jumps over the lazy dog. "[i % 45]);
    return bytes;
}

void Concat(benchmark::State& state, bool zorch, int64_t n) {
    const Bytes a = Text(size_t(n / 2)), b = Text(size_t(n - n / 2));
    Bytes dst(static_cast<size_t>(n));
    for (auto _ : state) {
        if (zorch) {
            zorsConcat_8u(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), dst.data());
        } else {
            std::memcpy(dst.data(), a.data(), a.size());
            std::memcpy(dst.data() + a.size(), b.data(), b.size());
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
}

// 16 bytes inserted at the start of an n-byte string: the whole string moves.
constexpr int32_t kPiece = 16;

void InsertInPlace(benchmark::State& state, bool zorch, int64_t n) {
    Bytes buf = Text(size_t(n) + kPiece);
    const Bytes piece = Text(kPiece);
    for (auto _ : state) {
        if (zorch) {
            int32_t len = int32_t(n);
            zorsInsert_8u_I(piece.data(), kPiece, buf.data(), &len, 0);
        } else {
            std::memmove(buf.data() + kPiece, buf.data(), size_t(n));
            std::memcpy(buf.data(), piece.data(), kPiece);
        }
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
}

void RemoveInPlace(benchmark::State& state, bool zorch, int64_t n) {
    Bytes buf = Text(size_t(n) + kPiece);
    for (auto _ : state) {
        if (zorch) {
            int32_t len = int32_t(n) + kPiece;
            zorsRemove_8u_I(buf.data(), &len, 0, kPiece);
        } else {
            std::memmove(buf.data(), buf.data() + kPiece, size_t(n));
        }
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
}

// A text whose first and last quarters are white space (`edges`), or all white
// space (`blank`), trimmed of blank, tab, CR and LF; the kept part is copied.
const char kWhite[] = " \t\r\n";

Bytes TrimText(size_t n, bool allBlank) {
    Bytes text = Text(n);
    for (size_t i = 0; i < n; ++i)
        if (allBlank || i < n / 4 || i >= n - n / 4) text[i] = uint8_t(kWhite[(i * 7) % 4]);
    return text;
}

void TrimCAny(benchmark::State& state, bool zorch, int64_t n, bool allBlank) {
    const Bytes text = TrimText(size_t(n), allBlank);
    Bytes dst(static_cast<size_t>(n));
    const std::string_view set(kWhite, 4);
    for (auto _ : state) {
        int32_t kept = 0;
        if (zorch) {
            zorsTrimCAny_8u(text.data(), int32_t(n), reinterpret_cast<const uint8_t*>(set.data()), 4, dst.data(),
                            &kept);
        } else {
            const std::string_view sv(reinterpret_cast<const char*>(text.data()), size_t(n));
            const size_t first = sv.find_first_not_of(set);
            if (first != std::string_view::npos) {
                const size_t last = sv.find_last_not_of(set);
                kept = int32_t(last - first + 1);
                std::memcpy(dst.data(), text.data() + first, size_t(kept));
            }
        }
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
}

__attribute__((noinline)) void UppercaseLoop(const uint8_t* src, uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i] >= 'a' && src[i] <= 'z' ? uint8_t(src[i] - 0x20) : src[i];
}

// Source and destination of a mapping in one allocation, both `offset` bytes
// above a 64-byte boundary and 2 KiB apart modulo 4 KiB. Left to the heap, two
// buffers of 4 KiB often lie 4 KiB plus a few bytes apart, and then every load
// shares its low address bits with a store just issued: all three ways of
// mapping slow down by a varying amount, and the figures measure the heap.
struct PlacedPair {
    Bytes storage;
    uint8_t* src;
    uint8_t* dst;
    PlacedPair(size_t n, size_t offset) : storage(2 * n + 8192) {
        uint8_t* base = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64) % 64;
        src = base + offset;
        dst = base + (n + 4095) / 4096 * 4096 + 2048 + offset;
        const Bytes text = Text(n);
        std::memcpy(src, text.data(), n);
    }
};

// The mappings against their peer loop and against a plain copy of the same
// bytes, which no mapping can beat: it reads and writes as much. `map` runs
// one way of mapping n bytes from src to dst.
template <class Map>
void Mapping(benchmark::State& state, Map map, int64_t n, size_t offset) {
    PlacedPair buffers(size_t(n), offset);
    for (auto _ : state) {
        map(buffers.src, buffers.dst, size_t(n));
        benchmark::DoNotOptimize(buffers.dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
}

// Each mapping in the three ways, aligned ("a") and one byte off ("u").
template <class Zorch, class Peer>
void RegisterMapping(const std::string& group, const char* peer, Zorch zorch, Peer peerMap) {
    auto copy = [](const uint8_t* src, uint8_t* dst, size_t n) { std::memcpy(dst, src, n); };
    for (int64_t n : kCopySizes)
        for (size_t offset : {0, 1}) {
            const std::string label = std::to_string(n) + (offset == 0 ? "-a" : "-u");
            benchmark::RegisterBenchmark((group + ":zorch/" + label).c_str(), Mapping<Zorch>, zorch, n, offset);
            benchmark::RegisterBenchmark((group + ":" + peer + "/" + label).c_str(), Mapping<Peer>, peerMap, n, offset);
            benchmark::RegisterBenchmark((group + ":memcpy/" + label).c_str(), Mapping<decltype(copy)>, copy, n,
                                         offset);
        }
}

template <class Fn, class... Args>
void Pair(const std::string& group, const char* peer, const std::string& size, Fn fn, Args... args) {
    benchmark::RegisterBenchmark((group + ":zorch/" + size).c_str(), fn, true, args...);
    benchmark::RegisterBenchmark((group + ":" + peer + "/" + size).c_str(), fn, false, args...);
}

const bool kRegistered = [] {
    for (int64_t n : kCopySizes) Pair("Concat", "memcpy", std::to_string(n), Concat, n);
    for (int64_t n : kCopySizes) Pair("InsertI", "memmove", std::to_string(n), InsertInPlace, n);
    for (int64_t n : kCopySizes) Pair("RemoveI", "memmove", std::to_string(n), RemoveInPlace, n);
    for (int64_t n : {int64_t(64), int64_t(4 << 10), int64_t(64 << 10)}) {
        Pair("TrimCAny", "string_view", "edges" + std::to_string(n), TrimCAny, n, false);
        Pair("TrimCAny", "string_view", "blank" + std::to_string(n), TrimCAny, n, true);
    }
    RegisterMapping(
        "UppercaseLatin", "loop",
        [](const uint8_t* src, uint8_t* dst, size_t n) { zorsUppercaseLatin_8u(src, dst, int32_t(n)); },
        UppercaseLoop);
    RegisterMapping(
        "ReplaceC", "replace_copy",
        [](const uint8_t* src, uint8_t* dst, size_t n) { zorsReplaceC_8u(src, dst, int32_t(n), ' ', '_'); },
        [](const uint8_t* src, uint8_t* dst, size_t n) {
            std::replace_copy(src, src + n, dst, uint8_t(' '), uint8_t('_'));
        });
    return true;
}();

}  // namespace
