// Eight threads call every exported function at the same time on one set of
// read-only inputs, each with its own compiled pattern and its own output
// buffers, all with one shared replacement format. Each thread records every
// status, count and output of many rounds; the records must equal one made by
// a single thread before. Built with ThreadSanitizer (scripts/tsan.sh), the
// run must also draw no report: the library shares nothing between calls.
// The eight threads also share one const zorch::regex, as C++ callers may.
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "zorch.h"
#include "zorch.hpp"

namespace {

// Checks that the library gives the same results under concurrent use as in a single-threaded run.
// SharedInputs is built once and then passed as const; RunEveryFunction makes its calls in a fixed
// order and logs what they yield in a Record. The test fills a reference Record first, then lets
// the threads fill Records of their own, and compares after joining them. Records are compared
// position by position, so nothing that varies between runs, such as the address of a thread's own
// buffer, may be logged.
constexpr int kThreads = 8;
constexpr int kRounds = 40;

// Inputs that every thread reads and none writes.
struct SharedInputs {
    std::string text;  // words, separators, letters of both cases, blanks at both ends
    std::vector<uint8_t> utf8;
    std::vector<uint16_t> utf16;
    std::string pattern = "(\\w+)@(\\w+)\\.(com|org)";
    std::string format = "<$2 for $1>";
    // Words of 64 bits give the state 8-byte alignment. replaceState points into this vector's
    // storage, so the vector must not be resized after the constructor, and a copy of the struct
    // would still point at the original's memory.
    std::vector<uint64_t> replaceArea;  // the one RegExpReplaceState of all threads
    const RegExpReplaceState* replaceState = nullptr;

    SharedInputs() {
        text = "  \t";
        for (int i = 0; i < 120; ++i)
            text += "Word" + std::to_string(i) + " mail user" + std::to_string(i % 7) + "@host.com, X;y\t";
        text += " \t ";
        // After z, a and characters of two, three and four bytes come malformed pieces: an encoded
        // surrogate (ED A0 80), an overlong zero (C0 80) and a lone FF. That makes 17 bytes, 1020
        // after the 60 repeats.
        const std::string unicode = "za\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xA0\x80\xC0\x80\xFF";
        for (int i = 0; i < 60; ++i) utf8.insert(utf8.end(), unicode.begin(), unicode.end());
        // The step of 977 also lands in the surrogate range: i = 57 gives 0xD989 and i = 58 gives
        // 0xDD5A, a high and a low surrogate in a row.
        for (int i = 0; i < 600; ++i) utf16.push_back(uint16_t(i * 977 % 0xFFFF));
        int32_t size = 0;
        zorsRegExpReplaceGetSize(format.c_str(), &size);  // each thread checks its own sizing and parse
        // Dividing by 8 and adding one never falls short of the reported size: 20 bytes give 3
        // words, which is 24 bytes.
        replaceArea.assign(size_t(size) / 8 + 1, 0);
        auto* state = reinterpret_cast<RegExpReplaceState*>(replaceArea.data());
        zorsRegExpReplaceInit(format.c_str(), state);
        replaceState = state;
    }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(text.data()); }
    int32_t length() const { return int32_t(text.size()); }
};

// Everything a round produced, folded into numbers in call order.
class Record {
public:
    void Add(int64_t value) { values_.push_back(value); }
    // The status of a call that must succeed on these inputs.
    void Ok(StatusCode status, std::source_location where = std::source_location::current()) {
        // The default argument is evaluated at the call site, so the line number names the call in
        // RunEveryFunction. Any status but StatusOk counts as a failure here, and the round goes
        // on, so one run can collect several.
        if (status != StatusOk) failures_ += " line " + std::to_string(where.line()) + ": " + std::to_string(status);
        values_.push_back(status);
    }
    const std::string& failures() const { return failures_; }
    // Stores a hash and the length instead of the output itself, which keeps the records of many
    // rounds small. The caller must pass a count that lies within the buffer.
    void Bytes(const void* data, size_t count) {
        uint64_t hash = 1469598103934665603ull;  // FNV-1a
        for (size_t i = 0; i < count; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
        values_.push_back(int64_t(hash));
        values_.push_back(int64_t(count));
    }
    const std::vector<int64_t>& values() const { return values_; }

private:
    std::vector<int64_t> values_;
    std::string failures_;
};

// The searches of one shared const zorch::regex, folded into a record: the
// first match, every match, the whole-subject match and a replacement.
void RunSharedRegex(const zorch::regex& re, const SharedInputs& in, Record& out) {
    const auto first = re.find(in.text);
    out.Ok(first.status().code());
    if (first && *first) out.Add(int64_t((*first)->position())), out.Bytes((*first)->str().data(), (*first)->length());
    const auto all = re.find_all(in.text);
    out.Ok(all.status().code());
    if (all) {
        out.Add(int64_t(all->size()));
        for (const zorch::match& m : *all) out.Add(int64_t(m.position())), out.Add(int64_t(m.length()));
    }
    const auto whole = re.full_match("ann@host.org");
    out.Ok(whole.status().code());
    if (whole) out.Add(whole->has_value());
    const auto replaced = re.replace_all(in.text, in.format);
    out.Ok(replaced.status().code());
    if (replaced) out.Bytes(replaced->data(), replaced->size());
}

// One call of each of the 46 functions, with the thread's own outputs.
void RunEveryFunction(const SharedInputs& in, Record& out) {
    const uint8_t* s = in.bytes();
    const int32_t n = in.length();
    const uint8_t* set = reinterpret_cast<const uint8_t*>(" \t,;");
    // The text is 3856 bytes long, so this is 15488 bytes, ample for the largest result written
    // here, the text with 200 bytes inserted. The 600 UTF-16 units need at most 3 bytes each.
    std::vector<uint8_t> dst(size_t(n) * 4 + 64);
    std::vector<uint8_t> work(in.text.begin(), in.text.end());
    // Twice the text leaves room for the in-place insertion of 300 bytes further down.
    work.resize(size_t(n) * 2);
    int32_t value = 0, length = 0;
    uint32_t hash = 0;

    const LibVersionInfo* version = zorchGetLibVersion();
    out.Add(version->major), out.Add(version->revision);

    // Comparing the text with itself one byte on needs n - 1, or the second range would run past
    // the end. The first bytes are both blanks; the second pair, a blank and a tab, differs.
    out.Ok(zorsCompareIgnoreCaseLatin_8u(s, s + 1, n - 1, &value)), out.Add(value);
    out.Ok(zorsCompare_8u(s, s + 1, n - 1, &value)), out.Add(value);
    out.Ok(zorsEqual_8u(s, s, n, &value)), out.Add(value);

    const uint8_t* strs[] = {s, s + 10, s + 100};
    const int32_t lens[] = {50, 7, 300};
    // The joined length is 50 + 7 + 300 plus two separators between three pieces, 359; without
    // separators it is 357.
    out.Ok(zorsConcatC_8u_D2L(strs, lens, 3, '|', dst.data())), out.Bytes(dst.data(), 359);
    out.Ok(zorsConcat_8u(s, 40, s + 500, 90, dst.data())), out.Bytes(dst.data(), 130);
    out.Ok(zorsConcat_8u_D2L(strs, lens, 3, dst.data())), out.Bytes(dst.data(), 357);

    uint32_t srcLen = uint32_t(in.utf16.size()), dstLen = uint32_t(dst.size());
    out.Ok(zorsConvertUTF_16u8u(in.utf16.data(), &srcLen, dst.data(), &dstLen, 0)), out.Bytes(dst.data(), dstLen);
    // One unit per input byte is enough, since even a four-byte character becomes only two units.
    std::vector<uint16_t> units(in.utf8.size());
    // Both lengths are passed by pointer and dstLen comes back as the count written, so they are
    // set afresh before this second conversion.
    srcLen = uint32_t(in.utf8.size()), dstLen = uint32_t(units.size());
    out.Ok(zorsConvertUTF_8u16u(in.utf8.data(), &srcLen, units.data(), &dstLen, 1));
    out.Bytes(units.data(), size_t(dstLen) * 2);

    out.Ok(zorsFindCAny_8u(s, n, set + 2, 2, &value)), out.Add(value);
    out.Ok(zorsFindC_8u(s, n, '@', &value)), out.Add(value);
    out.Ok(zorsFindC_Z_8u(s, 'X', &value)), out.Add(value);  // the text's string ends in a zero
    out.Ok(zorsFindRevCAny_8u(s, n, set, 2, &value)), out.Add(value);
    out.Ok(zorsFindRevC_8u(s, n, '@', &value)), out.Add(value);
    out.Ok(zorsFindRev_8u(s, n, reinterpret_cast<const uint8_t*>("user3@"), 6, &value)), out.Add(value);
    out.Ok(zorsFind_8u(s, n, reinterpret_cast<const uint8_t*>("Word77 "), 7, &value)), out.Add(value);
    out.Ok(zorsFind_Z_8u(s, reinterpret_cast<const uint8_t*>("host.com, X"), &value)), out.Add(value);

    out.Ok(zorsHashMSCS_16u32u(in.utf16.data(), int32_t(in.utf16.size()), &hash)), out.Add(hash);
    out.Ok(zorsHashMSCS_8u32u(s, n, &hash)), out.Add(hash);
    out.Ok(zorsHashSJ2_16u32u(in.utf16.data(), int32_t(in.utf16.size()), &hash)), out.Add(hash);
    out.Ok(zorsHashSJ2_8u32u(s, n, &hash)), out.Add(hash);
    out.Ok(zorsHash_16u32u(in.utf16.data(), int32_t(in.utf16.size()), &hash)), out.Add(hash);
    out.Ok(zorsHash_8u32u(s, n, &hash)), out.Add(hash);

    out.Ok(zorsInsert_8u(s, n, s + 3, 200, dst.data(), 77)), out.Bytes(dst.data(), size_t(n) + 200);
    // From here length and work carry over from one in-place call to the next: 3856 grows by 300
    // to 4156, then shrinks by 250 to 3906, the length the two in-place case conversions get.
    // Reordering these calls changes the records.
    length = n;
    out.Ok(zorsInsert_8u_I(s + 50, 300, work.data(), &length, 1000)), out.Bytes(work.data(), size_t(length));
    out.Ok(zorsRemove_8u(s, n, dst.data(), 30, 400)), out.Bytes(dst.data(), size_t(n) - 400);
    out.Ok(zorsRemove_8u_I(work.data(), &length, 5, 250)), out.Bytes(work.data(), size_t(length));

    out.Ok(zorsLowercaseLatin_8u(s, dst.data(), n)), out.Bytes(dst.data(), size_t(n));
    out.Ok(zorsLowercaseLatin_8u_I(work.data(), length)), out.Bytes(work.data(), size_t(length));
    out.Ok(zorsUppercaseLatin_8u(s, dst.data(), n)), out.Bytes(dst.data(), size_t(n));
    out.Ok(zorsUppercaseLatin_8u_I(work.data(), length)), out.Bytes(work.data(), size_t(length));
    out.Ok(zorsReplaceC_8u(s, dst.data(), n, ' ', '_')), out.Bytes(dst.data(), size_t(n));

    // The thread's own compiled pattern; the replacement format is everyone's.
    int32_t size = 0;
    out.Ok(zorsRegExpGetSize(in.pattern.c_str(), &size)), out.Add(size);
    std::vector<uint64_t> stateArea(size_t(size) / 8 + 1);
    auto* state = reinterpret_cast<RegExpState*>(stateArea.data());
    int32_t errOffset = -1;
    // The two setters below work on the state that this call fills, so it has to come first.
    out.Ok(zorsRegExpInit(in.pattern.c_str(), "gi", state, &errOffset));
    out.Ok(zorsRegExpSetFormat(RegExpFormatBytes, state));
    out.Ok(zorsRegExpSetMatchLimit(5000, state));
    RegExpMatch matches[64] = {};
    int32_t numMatches = 64;
    const StatusCode found = zorsRegExpFind_8u(s, n, state, matches, &numMatches);
    out.Ok(found), out.Add(numMatches);
    // Starts are logged as offsets into the text, with -1 for a null start. The bound of 64 keeps
    // the loop inside the array whatever count comes back.
    for (int32_t k = 0; found >= 0 && k < numMatches && k < 64; ++k)
        out.Add(matches[k].start == nullptr ? -1 : matches[k].start - s), out.Add(matches[k].length);
    int32_t replaceSize = 0;
    out.Ok(zorsRegExpReplaceGetSize(in.format.c_str(), &replaceSize)), out.Add(replaceSize);
    int32_t consumed = n, written = int32_t(dst.size());
    // The search above has overwritten this with its own count, so the room in matches is stated
    // again.
    numMatches = 64;
    out.Ok(zorsRegExpReplace_8u(s, &consumed, dst.data(), &written, matches, &numMatches, state, in.replaceState));
    out.Add(consumed), out.Add(written);
    // The count is checked against the buffer before hashing, so a wrong one shows up as a
    // differing record and not as a read outside dst.
    if (written >= 0 && written <= int32_t(dst.size())) out.Bytes(dst.data(), size_t(written));
    // Parsing a format into the thread's own memory, beside the shared one.
    std::vector<uint64_t> replaceArea(in.replaceArea.size());
    out.Ok(zorsRegExpReplaceInit(in.format.c_str(), reinterpret_cast<RegExpReplaceState*>(replaceArea.data())));

    uint8_t slots[6][40];
    uint8_t* dsts[6];
    int32_t dstLens[6];
    // Each length goes in as the room of its slot and is read back as the size of the piece. The
    // pieces between the first commas are about 30 bytes long and fit in 40.
    for (int k = 0; k < 6; ++k) dsts[k] = slots[k], dstLens[k] = 40;
    int32_t dstCount = 6;
    // More pieces than slots: the left-over warning.
    out.Add(zorsSplitC_8u_D2L(s, n, ',', dsts, dstLens, &dstCount)), out.Add(dstCount);
    for (int k = 0; k < dstCount; ++k) out.Bytes(slots[k], size_t(dstLens[k]));

    out.Ok(zorsTrimCAny_8u(s, n, set, 2, dst.data(), &length)), out.Bytes(dst.data(), size_t(length));
    out.Ok(zorsTrimC_8u(s, n, ' ', dst.data(), &length)), out.Bytes(dst.data(), size_t(length));
    length = n;
    // The in-place calls above have changed work, so the text is copied in again before it is
    // trimmed.
    std::memcpy(work.data(), s, size_t(n));
    out.Ok(zorsTrimC_8u_I(work.data(), &length, ' ')), out.Bytes(work.data(), size_t(length));
    out.Ok(zorsTrimEndCAny_8u(s, n, set, 2, dst.data(), &length)), out.Bytes(dst.data(), size_t(length));
    out.Ok(zorsTrimStartCAny_8u(s, n, set, 2, dst.data(), &length)), out.Bytes(dst.data(), size_t(length));
}

// Runs `run` once alone for the reference, then kRounds times on each of
// kThreads threads that begin together; every record must be the reference.
template <typename Run>
void ExpectSameFromEveryThread(Run run) {
    Record reference;
    run(reference);
    ASSERT_EQ(reference.failures(), "");

    std::vector<std::vector<Record>> records(kThreads, std::vector<Record>(kRounds));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();  // all threads begin together
            for (int round = 0; round < kRounds; ++round) run(records[size_t(t)][size_t(round)]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            ASSERT_EQ(records[size_t(t)][size_t(round)].values(), reference.values())
                << "thread " << t << " round " << round;
}

TEST(Concurrency, EveryFunctionFromEightThreadsAtOnce) {
    const SharedInputs inputs;
    ExpectSameFromEveryThread([&](Record& out) { RunEveryFunction(inputs, out); });
}

// Eight threads search one const zorch::regex at once: each concurrent search
// takes a compiled state of its own, so the results are those of one thread
// alone and ThreadSanitizer sees no shared write.
TEST(Concurrency, OneConstRegexFromEightThreadsAtOnce) {
    const SharedInputs inputs;
    const zorch::regex re(inputs.pattern);
    ExpectSameFromEveryThread([&](Record& out) { RunSharedRegex(re, inputs, out); });
}

}  // namespace
