// Regular-expression search and replacement against PCRE2 (interpreted and
// JIT), RE2 and std::regex, on a deterministic English-like text of 4 MiB with
// e-mail addresses, URIs and IPv4 addresses planted in it. Every engine counts
// all matches (or replaces every match) of the same pattern; throughput is
// bytes of subject per second. std::regex gets a 256 KiB part of the text.
// Hyperscan is a reference for what an automaton reaches: it reports match
// ends as it finds them (every end of every match), so its counts differ.
//
// The context printed before the results names the strategy each of this
// library's cases runs (the driver's description of a compiled pattern).
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <pcre2.h>
#include <re2/re2.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "frame/impl.h"
#include "regexp/match/search_driver.h"
#include "zorch.h"

namespace {

std::string MakeText(size_t size) {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "was", "he", "for", "it", "with", "as", "his", "on",
        "be", "at", "by", "had", "not", "are", "but", "from", "or", "have", "an", "they", "which", "one", "you",
        "were", "her", "all", "she", "there", "would", "their", "we", "him", "been", "has", "when", "who", "will",
        "more", "no", "if", "out", "so", "said", "what", "up", "its", "about", "into", "than", "them", "can",
        "only", "other", "new", "some", "could", "time", "these", "two", "may", "then", "do", "first", "any",
        "my", "now", "such", "like", "our", "over", "man", "me", "even", "most", "made", "after", "also", "did",
        "many", "before", "must", "through", "back", "years", "where", "much", "your", "way", "well", "down",
        "should", "because", "each", "just", "those", "people", "how", "too", "little", "state", "good", "very",
        "make", "world", "still", "own", "see", "men", "work", "long", "get", "here", "between", "both", "life",
        "being", "under", "never", "day", "same", "another", "know", "while", "last", "might", "us", "great",
        "old", "year", "off", "come", "since", "against", "go", "came", "right", "used", "take", "three",
        "morning", "evening", "thing", "nothing", "something", "looking", "going", "having", "being", "during",
        "Holmes", "Watson", "Adler", "Lestrade", "London", "Baker", "Street", "Mrs", "Hudson", "Moriarty"};
    constexpr size_t kWords = sizeof(words) / sizeof(words[0]);
    std::mt19937 random(42);
    std::string text;
    text.reserve(size + 256);
    size_t column = 0;
    size_t count = 0;
    while (text.size() < size) {
        std::string word;
        ++count;
        if (count % 997 == 0) word = "mail" + std::to_string(count % 89) + ".user+tag@example" + std::to_string(count % 7) + ".co.uk";
        else if (count % 1511 == 0) word = "https://www.site" + std::to_string(count % 13) + ".org/path/page.html?q=" + std::to_string(count) + "#top";
        else if (count % 1213 == 0) word = std::to_string(10 + count % 240) + "." + std::to_string(count % 256) + ".10." + std::to_string(count % 200);
        else word = words[std::min<size_t>(kWords - 1, size_t(std::exponential_distribution<double>(0.04)(random)))];
        if (column > 0) {
            if (column + word.size() > 78) {
                text += '\n';
                column = 0;
            } else {
                text += (random() % 13 == 0) ? ", " : " ";
                column += 1;
            }
        }
        text += word;
        column += word.size();
        if (random() % 17 == 0) {
            text += '.';
            ++column;
        }
    }
    text.resize(size);
    return text;
}

const std::string& Text() {
    // Built on the first call and then shared. The benchmarks fetch it before their timed loops,
    // so generating it is never part of a measurement.
    static const std::string text = MakeText(4 << 20);
    return text;
}

struct Pattern {
    const char* name;
    const char* pattern;
    bool ignoreCase;
};

// The per-line benchmarks pick the e-mail pattern as entry 4, so inserting or moving entries ahead
// of it changes what they measure. None of these patterns can match an empty string.
const Pattern kPatterns[] = {
    {"literal", "Holmes", false},
    {"literal_nocase", "holmes", true},
    {"three_names", "Watson|Holmes|Adler", false},
    {"ing_words", "[a-z]+ing", false},
    {"email", "[\\w\\.+-]+@[\\w\\.-]+\\.[\\w\\.-]+", false},
    {"uri", "[\\w]+://[^/\\s?#]+[^\\s?#]+(?:\\?[^\\s#]*)?(?:#[^\\s]*)?", false},
    {"ipv4", "(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9])\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9])", false},
};

// Owns the memory in which a compiled pattern lives. The constructor follows the library's
// sequence of size query, allocation and initialisation, and the object must outlive every use of
// the pointer that state() hands out.
class ZorchPattern {
public:
    ZorchPattern(const char* pattern, const char* options) {
        int32_t size = 0;
        zorsRegExpGetSize(pattern, &size);
        // Rounds up to whole 64-bit words, which also gives the state 8-byte alignment: a size of
        // 50 gives 7 words, or 56 bytes.
        storage_.resize(size_t(size) / 8 + 1);
        int32_t offset = 0;
        // A pattern that fails to compile ends the whole program, because a constructor has no
        // benchmark state on which to report the error.
        if (zorsRegExpInit(pattern, options, state(), &offset) != StatusOk) std::abort();
        // Acts on the compiled state, so it has to come after the initialisation.
        zorsRegExpSetFormat(RegExpFormatBytes, state());
    }
    // Points into the vector's buffer, which is not resized after construction, so the pointer
    // stays the same for the life of the object.
    RegExpState* state() { return reinterpret_cast<RegExpState*>(storage_.data()); }

private:
    std::vector<uint64_t> storage_;
};

// Counts every match of a global search of the whole text, with room for
// `records` matches.
void ZorchCount(benchmark::State& st, const char* pattern, const char* options, const std::string& text,
                size_t records) {
    ZorchPattern re(pattern, options);
    std::vector<RegExpMatch> found(records);
    int64_t matches = 0;
    for (auto _ : st) {
        int32_t count = int32_t(found.size());
        if (zorsRegExpFind_8u(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), re.state(),
                              found.data(), &count) < 0)
            st.SkipWithError("search failed");
        matches = count;
    }
    st.counters["matches"] = double(matches);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}

void Zorch(benchmark::State& st, const Pattern& p) {
    ZorchCount(st, p.pattern, p.ignoreCase ? "gi" : "g", Text(), size_t(1) << 20);
}

// Counts every match, each search starting at the end of the last match.
void PcreCount(benchmark::State& st, const char* pattern, uint32_t options, const std::string& text, bool jit) {
    int error;
    PCRE2_SIZE offset;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &error, &offset, nullptr);
    if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int64_t matches = 0;
    for (auto _ : st) {
        matches = 0;
        for (PCRE2_SIZE at = 0;;) {
            const int rc = jit ? pcre2_jit_match(code, subject, text.size(), at, 0, data, nullptr)
                               : pcre2_match(code, subject, text.size(), at, 0, data, nullptr);
            if (rc < 0) break;
            ++matches;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
            at = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
        }
    }
    st.counters["matches"] = double(matches);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
    pcre2_match_data_free(data);
    pcre2_code_free(code);
}

void Pcre(benchmark::State& st, const Pattern& p, bool jit) {
    PcreCount(st, p.pattern, p.ignoreCase ? PCRE2_CASELESS : 0, Text(), jit);
}

void Re2(benchmark::State& st, const Pattern& p) {
    RE2::Options options;
    options.set_case_sensitive(!p.ignoreCase);
    RE2 re(p.pattern, options);
    const std::string& text = Text();
    int64_t matches = 0;
    for (auto _ : st) {
        matches = 0;
        re2::StringPiece input(text);
        re2::StringPiece match;
        size_t at = 0;
        // The whole text is passed with a moving start offset, so the engine still sees what
        // precedes that offset. Asking for one submatch returns only the bounds of the whole
        // match, without the groups. The test on `at` is needed because an empty match at the end
        // moves it one past the text.
        while (at <= text.size() && re.Match(input, at, text.size(), RE2::UNANCHORED, &match, 1)) {
            ++matches;
            // The match is a view into the text, so subtracting the two data pointers gives its
            // offset.
            const size_t end = size_t(match.data() - text.data()) + match.size();
            at = match.empty() ? end + 1 : end;
        }
    }
    st.counters["matches"] = double(matches);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}

void Hyperscan(benchmark::State& st, const Pattern& p) {
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile(p.pattern, p.ignoreCase ? HS_FLAG_CASELESS : 0, HS_MODE_BLOCK, nullptr, &database, &error) !=
        HS_SUCCESS) {
        st.SkipWithError(error->message);
        hs_free_compile_error(error);
        return;
    }
    hs_scratch_t* scratch = nullptr;
    hs_alloc_scratch(database, &scratch);
    const std::string& text = Text();
    int64_t ends = 0;
    auto onMatch = [](unsigned, unsigned long long, unsigned long long, unsigned, void* context) -> int {
        ++*static_cast<int64_t*>(context);
        return 0;
    };
    for (auto _ : st) {
        ends = 0;
        hs_scan(database, text.data(), unsigned(text.size()), 0, scratch, onMatch, &ends);
    }
    st.counters["matches"] = double(ends);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
    hs_free_scratch(scratch);
    hs_free_database(database);
}

void StdRegex(benchmark::State& st, const Pattern& p) {
    auto flags = std::regex::ECMAScript;
    if (p.ignoreCase) flags |= std::regex::icase;
    const std::regex re(p.pattern, flags);
    // Throughput below is computed from this shorter copy, so bytes per second remain comparable
    // with the other engines, but the match counter does not, as it covers a sixteenth of the
    // text.
    const std::string text = Text().substr(0, 256 << 10);
    int64_t matches = 0;
    for (auto _ : st) {
        // The iterator searches as it advances, so measuring the distance to the
        // default-constructed end iterator performs and counts every match.
        matches = std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
    }
    st.counters["matches"] = double(matches);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}

// A pattern on lines of 100 bytes, one single search per line: what a search
// costs beyond its scan.
std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    const std::string& text = Text();
    // Cuts the first 1 MiB by length and not at newlines, giving 10485 pieces of exactly 100
    // bytes; the last 76 bytes are dropped. An address that straddles a cut is split between two
    // pieces.
    for (size_t at = 0; at + 100 <= (1u << 20); at += 100) lines.push_back(text.substr(at, 100));
    return lines;
}

void ZorchPerLine(benchmark::State& st, const Pattern& p) {
    ZorchPattern re(p.pattern, p.ignoreCase ? "i" : nullptr);
    const std::vector<std::string> lines = Lines();
    RegExpMatch record;
    int64_t matches = 0;
    for (auto _ : st) {
        matches = 0;
        for (const std::string& line : lines) {
            int32_t count = 1;
            zorsRegExpFind_8u(reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size()), re.state(), &record,
                              &count);
            matches += count;
        }
    }
    st.counters["matches"] = double(matches);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(lines.size() * 100));
}

void PcrePerLine(benchmark::State& st, const Pattern& p, bool jit) {
    int error;
    PCRE2_SIZE offset;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.pattern), PCRE2_ZERO_TERMINATED,
                                     p.ignoreCase ? PCRE2_CASELESS : 0, &error, &offset, nullptr);
    if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::vector<std::string> lines = Lines();
    int64_t matches = 0;
    for (auto _ : st) {
        matches = 0;
        for (const std::string& line : lines) {
            const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.data());
            matches += (jit ? pcre2_jit_match(code, subject, line.size(), 0, 0, data, nullptr)
                            : pcre2_match(code, subject, line.size(), 0, 0, data, nullptr)) > 0;
        }
    }
    st.counters["matches"] = double(matches);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(lines.size() * 100));
    pcre2_match_data_free(data);
    pcre2_code_free(code);
}

void Re2PerLine(benchmark::State& st, const Pattern& p) {
    RE2::Options options;
    options.set_case_sensitive(!p.ignoreCase);
    RE2 re(p.pattern, options);
    const std::vector<std::string> lines = Lines();
    int64_t matches = 0;
    for (auto _ : st) {
        matches = 0;
        re2::StringPiece match;
        for (const std::string& line : lines) {
            const re2::StringPiece input(line);
            matches += re.Match(input, 0, line.size(), RE2::UNANCHORED, &match, 1);
        }
    }
    st.counters["matches"] = double(matches);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(lines.size() * 100));
}

// Global replacement: a literal, a class-based pattern, and groups in the format.
struct Replacement {
    const char* name;
    const char* pattern;
    const char* format;  // in this library's syntax and in PCRE2's (the same here)
    // Kept apart from `format` because std::regex_replace reads its own format syntax; the entries
    // here happen to be written alike in both.
    const char* stdFormat;
};
const Replacement kReplacements[] = {
    {"literal", "Holmes", "Sherlock", "Sherlock"},
    {"class", "[0-9]+", "#", "#"},
    {"groups", "(\\w+)@(\\w+)", "$2 at $1", "$2 at $1"},
};

void ZorchReplace(benchmark::State& st, const Replacement& r) {
    ZorchPattern re(r.pattern, "g");
    int32_t size = 0;
    // The replacement format is compiled like a pattern, with a size query, storage in 64-bit
    // words and an initialisation. All of it is done once, before the timed loop.
    zorsRegExpReplaceGetSize(r.format, &size);
    std::vector<uint64_t> formatStorage(size_t(size) / 8 + 1);
    auto* format = reinterpret_cast<RegExpReplaceState*>(formatStorage.data());
    zorsRegExpReplaceInit(r.format, format);
    const std::string& text = Text();
    // Twice the text is enough for these replacements. "Holmes" grows from 6 to 8 bytes and "#" is
    // never longer than the digits it replaces. The groups format adds 3 bytes to a match of at
    // least 3, so a@b becomes "b at a", 6 bytes. A format that grows more needs a larger buffer.
    std::vector<uint8_t> out(text.size() * 2);
    std::vector<RegExpMatch> records(1 << 20);
    for (auto _ : st) {
        // The lengths and the count are passed by pointer and may be changed by the call, so each
        // iteration starts again from the full text and the full capacities.
        int32_t srcLen = int32_t(text.size());
        int32_t dstLen = int32_t(out.size());
        int32_t count = int32_t(records.size());
        zorsRegExpReplace_8u(reinterpret_cast<const uint8_t*>(text.data()), &srcLen, out.data(), &dstLen,
                             records.data(), &count, re.state(), format);
        benchmark::DoNotOptimize(dstLen);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}

void PcreReplace(benchmark::State& st, const Replacement& r, bool jit) {
    int error;
    PCRE2_SIZE offset;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(r.pattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
    if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::string& text = Text();
    std::vector<PCRE2_UCHAR> out(text.size() * 2);
    for (auto _ : st) {
        // PCRE2 reads the buffer's capacity from this variable and writes the result's length
        // back. If it were set only once, the second iteration would offer a buffer with no room
        // for the terminating zero, and the substitution would fail.
        PCRE2_SIZE outLength = out.size();
        // PCRE2_NO_JIT holds the interpreted variant to the interpreter. The subject length is
        // explicit, while the replacement is read up to its terminator.
        pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                         PCRE2_SUBSTITUTE_GLOBAL | (jit ? 0 : PCRE2_NO_JIT), data, nullptr,
                         reinterpret_cast<PCRE2_SPTR>(r.format), PCRE2_ZERO_TERMINATED, out.data(), &outLength);
        benchmark::DoNotOptimize(outLength);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
    pcre2_match_data_free(data);
    pcre2_code_free(code);
}

void StdReplace(benchmark::State& st, const Replacement& r) {
    const std::regex re(r.pattern);
    const std::string text = Text().substr(0, 256 << 10);
    // Each call returns a new string, so these figures include its allocation, unlike the other
    // replacement benchmarks, which write into a buffer prepared in advance.
    for (auto _ : st) benchmark::DoNotOptimize(std::regex_replace(text, re, r.stdFormat));
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}

// Repeats over long runs, where the end of a run is found 32 bytes at a time:
// a byte, a case-folded byte, the dot with and without dot-all, any byte, a
// lazy dot and a lazy class, each searched globally in 256 KiB of lines of
// 2,006 bytes (a thousand `a`, a `b`, a thousand `x` and `X`, a `y`, " foo"
// and a line feed).
struct RunCase {
    const char* name;
    const char* pattern;
};
const RunCase kRunCases[] = {
    {"byte", "a*b"},          {"folded_byte", "(?i)x+y"}, {"dot", ".*foo"},
    {"dot_all", "(?s).*foo"}, {"any_byte", "\\C*foo"},    {"lazy_dot", "a.*?foo"},
    {"lazy_class", "b[a-zA-Z]*?y"},
};

const std::string& RunText() {
    static const std::string text = [] {
        std::string line = std::string(1000, 'a') + "b";
        for (int k = 0; k < 1000; ++k) line += k % 3 == 0 ? 'X' : 'x';
        line += "y foo\n";
        std::string out;
        while (out.size() + line.size() <= (256u << 10)) out += line;
        return out;
    }();
    return text;
}

void ZorchRun(benchmark::State& st, const RunCase& c) { ZorchCount(st, c.pattern, "g", RunText(), size_t(1) << 12); }

void PcreRun(benchmark::State& st, const RunCase& c, bool jit) { PcreCount(st, c.pattern, 0, RunText(), jit); }

// The strategy a pattern runs under the given options, as the search driver
// describes it. The description is linked from the library's objects, not
// taken from the shared library (which exports only its entries), so the
// pattern is compiled by the same objects: the description stays that of this
// build even when another libzorch.so is loaded for the measured calls.
std::string DescribeStrategy(const char* pattern, const char* options) {
    int32_t size = 0;
    if (zorch::impl::zorsRegExpGetSize(pattern, &size) != StatusOk) return "does not compile";
    std::vector<uint64_t> storage(size_t(size) / 8 + 1);
    auto* state = reinterpret_cast<RegExpState*>(storage.data());
    int32_t offset = 0;
    if (zorch::impl::zorsRegExpInit(pattern, options, state, &offset) != StatusOk) return "does not compile";
    zorch::impl::zorsRegExpSetFormat(RegExpFormatBytes, state);
    char text[600];
    zorch::regexp::DescribeSearch(state, text, int32_t(sizeof text));
    return text;
}

// Once per case of this library, in the context of the report (printed
// before the results, and kept in the JSON output).
void AddStrategy(const std::string& benchmark, const char* pattern, const char* options) {
    benchmark::AddCustomContext("strategy " + benchmark, DescribeStrategy(pattern, options));
}

int Register() {
    for (const Pattern& p : kPatterns) {
        AddStrategy("RegExpFind:zorch/" + std::string(p.name), p.pattern, p.ignoreCase ? "gi" : "g");
        const std::string name = p.name;
        benchmark::RegisterBenchmark(("RegExpFind:zorch/" + name).c_str(), Zorch, p);
        benchmark::RegisterBenchmark(("RegExpFind:pcre2/" + name).c_str(), Pcre, p, false);
        benchmark::RegisterBenchmark(("RegExpFind:pcre2_jit/" + name).c_str(), Pcre, p, true);
        benchmark::RegisterBenchmark(("RegExpFind:re2/" + name).c_str(), Re2, p);
        benchmark::RegisterBenchmark(("RegExpFind:std_regex/" + name).c_str(), StdRegex, p);
        benchmark::RegisterBenchmark(("RegExpFind:hyperscan/" + name).c_str(), Hyperscan, p);
    }
    for (const Pattern* p : {&kPatterns[0], &kPatterns[3], &kPatterns[4]}) {
        const std::string name = p->name;
        AddStrategy("RegExpFindPerLine:zorch/" + name, p->pattern, p->ignoreCase ? "i" : nullptr);
        benchmark::RegisterBenchmark(("RegExpFindPerLine:zorch/" + name).c_str(), ZorchPerLine, *p);
        benchmark::RegisterBenchmark(("RegExpFindPerLine:pcre2/" + name).c_str(), PcrePerLine, *p, false);
        benchmark::RegisterBenchmark(("RegExpFindPerLine:pcre2_jit/" + name).c_str(), PcrePerLine, *p, true);
        benchmark::RegisterBenchmark(("RegExpFindPerLine:re2/" + name).c_str(), Re2PerLine, *p);
    }
    for (const RunCase& c : kRunCases) {
        const std::string name = c.name;
        AddStrategy("RegExpRun:zorch/" + name, c.pattern, "g");
        benchmark::RegisterBenchmark(("RegExpRun:zorch/" + name).c_str(), ZorchRun, c);
        benchmark::RegisterBenchmark(("RegExpRun:pcre2/" + name).c_str(), PcreRun, c, false);
        benchmark::RegisterBenchmark(("RegExpRun:pcre2_jit/" + name).c_str(), PcreRun, c, true);
    }
    for (const Replacement& r : kReplacements) {
        const std::string name = r.name;
        AddStrategy("RegExpReplace:zorch/" + name, r.pattern, "g");
        benchmark::RegisterBenchmark(("RegExpReplace:zorch/" + name).c_str(), ZorchReplace, r);
        benchmark::RegisterBenchmark(("RegExpReplace:pcre2/" + name).c_str(), PcreReplace, r, false);
        benchmark::RegisterBenchmark(("RegExpReplace:pcre2_jit/" + name).c_str(), PcreReplace, r, true);
        benchmark::RegisterBenchmark(("RegExpReplace:std_regex/" + name).c_str(), StdReplace, r);
    }
    return 0;
}
const int kRegistered = Register();

}  // namespace
