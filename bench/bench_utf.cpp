// UTF-8 <-> UTF-16 conversion against ICU and iconv on 1 MiB samples of five
// kinds of text, both directions. Throughput counts source bytes.
#include <iconv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "zorch.h"

namespace {

// Size that MakeSample cuts each text to. Only a character lying across the limit makes a sample
// shorter, by up to three bytes.
constexpr size_t kSampleBytes = 1 << 20;

// Words of each kind of text; a fixed generator strings them into sentences.
const std::vector<std::string> kAsciiWords = {
    "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "string", "library", "vector", "search",
    "compare", "memory", "buffer", "pattern", "function", "returns", "status", "length", "of", "and", "to", "in"};
const std::vector<std::string> kLatinWords = {
    "élève", "être", "déjà", "français", "où", "garçon", "très", "écrire", "à", "le", "la", "et", "des", "über",
    "Straße", "müssen", "schön", "Größe", "für", "Mädchen", "und", "der", "die", "das", "ist", "nicht", "été",
    "noël", "cœur", "würde", "Tür", "Äpfel"};
// Two UTF-8 bytes but one UTF-16 unit per letter, so the only one-byte characters come from the
// separators and full stops.
const std::vector<std::string> kCyrillicWords = {
    "привет", "мир", "строка", "библиотека", "поиск", "сравнение", "память", "буфер", "и", "в", "не", "на",
    "что", "быстрый", "коричневый", "лиса", "прыгает", "через", "ленивую", "собаку", "Москва", "город"};
// Three UTF-8 bytes and one UTF-16 unit per character. This list is joined with an empty
// separator, so ASCII comes only from the occasional ". ".
const std::vector<std::string> kCjkWords = {
    "文字列", "検索", "比較", "記憶", "関数", "返す", "状態", "長さ", "東京", "日本語", "中文", "图书馆", "搜索",
    "字符串", "内存", "缓冲区", "模式", "我们", "你好", "世界", "、", "。", "の", "は", "を", "에", "한국어"};
// The only list with characters beyond U+FFFF: 😀 takes four UTF-8 bytes and a surrogate pair in
// UTF-16. ASCII words in between make the converters switch between lengths.
const std::vector<std::string> kEmojiWords = {
    "hello", "world", "😀", "🎉", "👍", "🚀", "❤️", "party", "time", "great", "job", "🙂", "🔥", "ok", "see", "you",
    "soon", "✨", "🌍", "coffee", "☕", "tea"};

// The seed is fixed and the generator's sequence is set by the C++ standard, so each run builds
// the same text. Taking remainders keeps that property, which the library's distributions do not
// promise across implementations.
std::string MakeSample(const std::vector<std::string>& words, const char* separator) {
    std::mt19937 random(2026);
    std::string text;
    while (text.size() < kSampleBytes) {
        text += words[random() % words.size()];
        text += (random() % 12 == 0) ? ". " : separator;
    }
    // Cut back to a character boundary at or below 1 MiB.
    size_t end = kSampleBytes;
    while ((uint8_t(text[end]) & 0xC0) == 0x80) --end;
    // The test looks at the first byte to be dropped. If a three-byte character starts at 1048575,
    // the byte at 1048576 is a continuation byte, so end steps back to 1048575 and the whole
    // character goes. If the text is exactly 1 MiB long, text[end] is the terminating null and
    // nothing is cut.
    text.resize(end);
    return text;
}

struct Sample {
    const char* name;
    std::string utf8;
    std::vector<uint16_t> utf16;
};

std::vector<Sample>& Samples() {
    // Built on the first call and never resized afterwards, so the element addresses that Register
    // hands to the benchmarks stay valid.
    static std::vector<Sample> samples = [] {
        std::vector<Sample> list = {
            {"ascii", MakeSample(kAsciiWords, " "), {}},   {"latin", MakeSample(kLatinWords, " "), {}},
            {"cyrillic", MakeSample(kCyrillicWords, " "), {}}, {"cjk", MakeSample(kCjkWords, ""), {}},
            {"emoji", MakeSample(kEmojiWords, " "), {}},
        };
        for (Sample& s : list) {
            // One unit per source byte is always enough: sequences of one to three bytes give one
            // unit, four bytes give two.
            s.utf16.resize(s.utf8.size());
            uint32_t srcLen = uint32_t(s.utf8.size()), dstLen = uint32_t(s.utf16.size());
            zorsConvertUTF_8u16u(reinterpret_cast<const uint8_t*>(s.utf8.data()), &srcLen, s.utf16.data(), &dstLen, 0);
            // Lengths go in as available and come back as used. A sample that was not consumed to
            // its end would make the throughput figures count bytes nobody converted.
            if (srcLen != s.utf8.size()) std::abort();
            s.utf16.resize(dstLen);
        }
        return list;
    }();
    return samples;
}

void Utf8To16Zorch(benchmark::State& state, const Sample* s) {
    std::vector<uint16_t> out(s->utf8.size());
    for (auto _ : state) {
        // Set again on each pass, because the call overwrites both lengths with what it consumed
        // and wrote.
        uint32_t srcLen = uint32_t(s->utf8.size()), dstLen = uint32_t(out.size());
        zorsConvertUTF_8u16u(reinterpret_cast<const uint8_t*>(s->utf8.data()), &srcLen, out.data(), &dstLen, 0);
        benchmark::DoNotOptimize(dstLen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->utf8.size()));
}

void Utf8To16Icu(benchmark::State& state, const Sample* s) {
    std::vector<UChar> out(s->utf8.size());
    for (auto _ : state) {
        // Must be reset for each call: ICU functions return at once when the code passed in
        // already holds a failure.
        UErrorCode error = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(out.data(), int32_t(out.size()), &length, s->utf8.data(), int32_t(s->utf8.size()), &error);
        if (U_FAILURE(error)) state.SkipWithError("u_strFromUTF8 failed");
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->utf8.size()));
}

void Utf8To16Iconv(benchmark::State& state, const Sample* s) {
    // Naming the byte order keeps iconv from writing a byte order mark. Opening the descriptor out
    // here leaves its cost out of the timing.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::vector<uint16_t> out(s->utf8.size());
    for (auto _ : state) {
        // iconv advances both pointers and lowers both counts, so all four are set up afresh on
        // each pass.
        char* in = const_cast<char*>(s->utf8.data());
        size_t inLeft = s->utf8.size();
        char* to = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size() * 2;
        // The call with null arguments puts the descriptor back into its initial state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1)) state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(outLeft);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->utf8.size()));
}

void Utf16To8Zorch(benchmark::State& state, const Sample* s) {
    // Three bytes per unit is the upper bound: a single unit gives at most three bytes, a
    // surrogate pair four for its two units.
    std::vector<uint8_t> out(s->utf16.size() * 3);
    for (auto _ : state) {
        uint32_t srcLen = uint32_t(s->utf16.size()), dstLen = uint32_t(out.size());
        zorsConvertUTF_16u8u(s->utf16.data(), &srcLen, out.data(), &dstLen, 0);
        benchmark::DoNotOptimize(dstLen);
        benchmark::ClobberMemory();
    }
    // Source bytes here are UTF-16 bytes, so the 1 MiB ASCII sample counts as 2 MiB in this
    // direction.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->utf16.size() * 2));
}

void Utf16To8Icu(benchmark::State& state, const Sample* s) {
    std::vector<char> out(s->utf16.size() * 3);
    for (auto _ : state) {
        UErrorCode error = U_ZERO_ERROR;
        int32_t length = 0;
        u_strToUTF8(out.data(), int32_t(out.size()), &length, reinterpret_cast<const UChar*>(s->utf16.data()),
                    int32_t(s->utf16.size()), &error);
        if (U_FAILURE(error)) state.SkipWithError("u_strToUTF8 failed");
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->utf16.size() * 2));
}

void Utf16To8Iconv(benchmark::State& state, const Sample* s) {
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    std::vector<char> out(s->utf16.size() * 3);
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(const_cast<uint16_t*>(s->utf16.data()));
        size_t inLeft = s->utf16.size() * 2;
        char* to = out.data();
        size_t outLeft = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1)) state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(outLeft);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->utf16.size() * 2));
}

// The zorch result must equal the peers' before any of them is timed.
bool PeersAgree() {
    // The first direction is compared with ICU unit by unit, the second by converting back and
    // expecting the original bytes.
    for (const Sample& s : Samples()) {
        std::vector<UChar> icu(s.utf8.size());
        UErrorCode error = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(icu.data(), int32_t(icu.size()), &length, s.utf8.data(), int32_t(s.utf8.size()), &error);
        // The length test must come before std::equal, which then reads no further than the units
        // ICU wrote.
        if (U_FAILURE(error) || size_t(length) != s.utf16.size() ||
            !std::equal(s.utf16.begin(), s.utf16.end(), icu.begin())) {
            std::fprintf(stderr, "bench_utf: %s: %d units from ICU, %zu from zorch\n", s.name, length, s.utf16.size());
            return false;
        }
        std::vector<uint8_t> back(s.utf16.size() * 3);
        uint32_t srcLen = uint32_t(s.utf16.size()), dstLen = uint32_t(back.size());
        zorsConvertUTF_16u8u(s.utf16.data(), &srcLen, back.data(), &dstLen, 0);
        if (dstLen != s.utf8.size() || std::memcmp(s.utf8.data(), back.data(), dstLen) != 0) {
            std::fprintf(stderr, "bench_utf: %s: the round trip differs\n", s.name);
            return false;
        }
    }
    return true;
}

int Register() {
    if (!PeersAgree()) {
        std::fprintf(stderr, "bench_utf: zorch and ICU disagree on a sample\n");
        std::abort();
    }
    // Benchmarks run in the order they are registered, so the two loops keep each direction
    // together, with the three implementations side by side for each sample.
    for (const Sample& s : Samples()) {
        std::string c = s.name;
        benchmark::RegisterBenchmark(("Utf8To16:zorch/" + c).c_str(), Utf8To16Zorch, &s);
        benchmark::RegisterBenchmark(("Utf8To16:icu/" + c).c_str(), Utf8To16Icu, &s);
        benchmark::RegisterBenchmark(("Utf8To16:iconv/" + c).c_str(), Utf8To16Iconv, &s);
    }
    for (const Sample& s : Samples()) {
        std::string c = s.name;
        benchmark::RegisterBenchmark(("Utf16To8:zorch/" + c).c_str(), Utf16To8Zorch, &s);
        benchmark::RegisterBenchmark(("Utf16To8:icu/" + c).c_str(), Utf16To8Icu, &s);
        benchmark::RegisterBenchmark(("Utf16To8:iconv/" + c).c_str(), Utf16To8Iconv, &s);
    }
    return 0;
}
// Runs during static initialisation, before main. It has to stay below the word lists, since
// objects in one source file are initialised in the order of their definitions and the samples are
// built from those lists.
const int kRegistered = Register();

}  // namespace
