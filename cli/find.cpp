// find: byte offsets of a substring, or of any byte of a set, forwards or
// backwards, streamed through windows that overlap by the needle's length.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zorstr.h"

namespace zorstr {

namespace {

const char kFindHelp[] =
    "Usage: zorstr find [--rev] [--any] [-H|-h] NEEDLE [FILE]...\n"
    "Prints the byte offset of every occurrence of NEEDLE, one per line, in\n"
    "increasing order (overlapping occurrences included).\n"
    "  --rev      search backwards: the offsets come in decreasing order\n"
    "  --any      NEEDLE is a set of bytes: the offset of every byte of the set\n"
    "  -H, -h     print or omit the file name before each offset (default: with\n"
    "             more than one file)\n"
    "NEEDLE understands \\t \\n \\r \\0 \\\\ and \\xHH. Exit status 0 when something\n"
    "was found, 1 when nothing was, 2 on an error.\n";

struct Needle {
    // The bytes after Unescape, possibly with zero bytes among them. They must not be empty when
    // overlap() is called, or size() - 1 would wrap around; FindCommand checks this.
    std::string bytes;
    bool any = false;
    // Bytes a window must share with the next one so that no occurrence is cut.
    size_t overlap() const { return any ? 0 : bytes.size() - 1; }
};

// Every occurrence in the window, forwards; offsets are base + position.
template <typename Report>
void ScanForward(const Needle& needle, const char* data, size_t size, Report report) {
    const auto* text = reinterpret_cast<const uint8_t*>(data);
    const auto* pattern = reinterpret_cast<const uint8_t*>(needle.bytes.data());
    int32_t patternLen = static_cast<int32_t>(needle.bytes.size());
    // The search restarts one byte after the start of the last hit, not after its end, so
    // overlapping occurrences are found: "aa" in "aaaa" is reported at 0, 1 and 2. The index
    // returned counts from text + at, so at is added before reporting.
    size_t at = 0;
    while (at < size) {
        int32_t index = -1;
        int32_t len = static_cast<int32_t>(size - at);
        if (needle.any)
            zorsFindCAny_8u(text + at, len, pattern, patternLen, &index);
        else
            zorsFind_8u(text + at, len, pattern, patternLen, &index);
        if (index < 0) return;
        report(at + static_cast<size_t>(index));
        at += static_cast<size_t>(index) + 1;
    }
}

// Every occurrence in the window, backwards.
template <typename Report>
void ScanBackward(const Needle& needle, const char* data, size_t size, Report report) {
    const auto* text = reinterpret_cast<const uint8_t*>(data);
    const auto* pattern = reinterpret_cast<const uint8_t*>(needle.bytes.data());
    int32_t patternLen = static_cast<int32_t>(needle.bytes.size());
    size_t limit = size;  // occurrences must end at or before limit
    while (limit > 0) {
        // The search covers the text from its start up to limit, so the index needs no correction
        // here. For "aa" in "aaaa" limit runs 4, 3, 2, 1 and the hits are 2, 1 and 0; with a set
        // of bytes limit drops to the hit itself, which leaves it out of the next search.
        int32_t index = -1;
        if (needle.any)
            zorsFindRevCAny_8u(text, static_cast<int32_t>(limit), pattern, patternLen, &index);
        else
            zorsFindRev_8u(text, static_cast<int32_t>(limit), pattern, patternLen, &index);
        if (index < 0) return;
        report(static_cast<size_t>(index));
        // The next one starts before index and may overlap this one.
        limit = static_cast<size_t>(index) + (needle.any ? 0 : needle.bytes.size() - 1);
    }
}

// Searches one input after another and writes the offsets as they are found. Run picks one of
// three ways to cut the input into windows, the Scan functions search each window, and Report
// prints. The needle and the output are held by reference and must outlive the object; found_ adds
// up over all inputs.
class Finder {
public:
    Finder(const Needle& needle, bool reverse, bool showNames, Output& out)
        : needle_(needle), reverse_(reverse), showNames_(showNames), out_(out) {}

    // Returns false on a read error.
    bool Run(Input& input) {
        if (reverse_) {
            // The seek tells whether the input can be read from its end. The position it leaves
            // behind does no harm, because RunBackward reads with pread at explicit offsets.
            if (lseek(input.fd, 0, SEEK_END) >= 0) return RunBackward(input);
            return RunBackwardInMemory(input);
        }
        return RunForward(input);
    }
    bool found() const { return found_; }

private:
    // Takes an offset in the whole input; the callers have already added the place of their
    // window.
    void Report(const Input& input, int64_t offset) {
        found_ = true;
        if (showNames_) {
            out_.Write(input.name);
            out_.Put(':');
        }
        out_.Write(std::to_string(offset));
        out_.Put('\n');
    }

    bool RunForward(Input& input) {
        size_t chunk = ChunkSize();
        size_t overlap = needle_.overlap();
        // Room for a full chunk behind the bytes carried over, which are at most overlap.
        std::vector<char> window(chunk + overlap);
        BlockReader reader(input, true);
        size_t kept = 0;     // bytes carried over from the previous window
        int64_t base = 0;    // file offset of window[0]
        for (;;) {
            ptrdiff_t got = reader.Read(window.data() + kept, chunk);
            if (got < 0) return false;
            size_t size = kept + static_cast<size_t>(got);
            // Example with a chunk of 4 and the needle "abc", overlap 2, in "xxabcx": the first
            // window "xxab" gives nothing and hands on "ab" with base 2, the second is "abcx" and
            // its hit at 0 is reported as 2. The carried bytes are one too short for a whole
            // occurrence, so no hit is reported twice.
            ScanForward(needle_, window.data(), size, [&](size_t at) { Report(input, base + static_cast<int64_t>(at)); });
            if (got == 0) return true;
            // The last overlap bytes cannot hold a whole occurrence: they begin the next window.
            kept = std::min(overlap, size);
            std::memmove(window.data(), window.data() + size - kept, kept);
            // base moves by the bytes dropped from the front, so it stays the offset of window[0].
            base += static_cast<int64_t>(size - kept);
        }
    }

    bool RunBackward(Input& input) {
        size_t chunk = ChunkSize();
        size_t overlap = needle_.overlap();
        std::vector<char> window(chunk + overlap);
        Progress progress(input, true);
        // The size is taken once, so bytes appended to the file during the search are not looked
        // at.
        int64_t end = lseek(input.fd, 0, SEEK_END);
        if (end < 0) return false;
        size_t kept = 0;  // bytes of the later window that follow this one
        int64_t done = 0;
        while (end > 0) {
            // The windows go down from the end: with 10 bytes and a chunk of 4 they start at 6, 2
            // and 0, the last one taking 2 bytes.
            size_t take = static_cast<size_t>(std::min<int64_t>(end, static_cast<int64_t>(chunk)));
            int64_t start = end - static_cast<int64_t>(take);
            // The window is [start, end) followed by the first kept bytes of the later window.
            std::memmove(window.data() + take, window.data(), kept);
            size_t got = 0;
            // pread may deliver less than was asked for or be interrupted by a signal, so it is
            // repeated until the window is full. A result of 0 before that means the file has
            // become shorter than measured.
            while (got < take) {
                ssize_t n = pread(input.fd, window.data() + got, take - got, start + static_cast<int64_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    PrintError(input.name + ": " + (n < 0 ? ErrnoText(errno) : std::string("file shrank")));
                    return false;
                }
                got += static_cast<size_t>(n);
            }
            // The kept bytes let a hit that starts before end run past it. They are too few to
            // hold one by themselves, so every hit here starts before end and the offsets go on
            // decreasing from window to window.
            ScanBackward(needle_, window.data(), take + kept,
                         [&](size_t at) { Report(input, start + static_cast<int64_t>(at)); });
            // These are the first bytes of this window. The next round moves them behind the place
            // of its own bytes before pread fills the front, which would otherwise overwrite them.
            kept = std::min(overlap, take + kept);
            end = start;
            done += static_cast<int64_t>(take);
            progress.Update(done);
        }
        return true;
    }

    // A pipe cannot be read from its end: it is read whole first.
    bool RunBackwardInMemory(Input& input) {
        std::string all;
        std::vector<char> chunk(ChunkSize());
        BlockReader reader(input, false);
        for (;;) {
            ptrdiff_t got = reader.Read(chunk.data(), chunk.size());
            if (got < 0) return false;
            if (got == 0) break;
            all.append(chunk.data(), static_cast<size_t>(got));
        }
        size_t end = all.size();
        // The text is searched in steps although it is all in memory: the search functions take
        // 32-bit lengths, and this bounds each call by a chunk plus the overlap.
        size_t step = ChunkSize();
        while (end > 0) {
            size_t start = end > step ? end - step : 0;
            // Each window reaches overlap bytes past end, but not past the text. With 10 bytes, a
            // step of 4 and a needle of 3 the windows are [6,10), [2,8) and [0,4).
            size_t size = std::min(all.size(), end + needle_.overlap()) - start;
            ScanBackward(needle_, all.data() + start, size,
                         [&](size_t at) { Report(input, static_cast<int64_t>(start + at)); });
            end = start;
        }
        return true;
    }

    const Needle& needle_;
    bool reverse_;
    bool showNames_;
    Output& out_;
    bool found_ = false;
};

}  // namespace

int FindCommand(int argc, char** argv) {
    enum { kRev, kAny, kNames, kNoNames };
    const OptionSpec specs[] = {{0, "rev", false, kRev},
                                {0, "any", false, kAny},
                                {'H', "with-filename", false, kNames},
                                {'h', "no-filename", false, kNoNames}};
    Needle needle;
    bool reverse = false;
    // -1 leaves the choice to the number of files; of -H and -h the later one wins.
    int names = -1;
    auto operands = ParseOptions(specs, kFindHelp, argc, argv, [&](int id, const std::string&) {
        if (id == kRev) reverse = true;
        if (id == kAny) needle.any = true;
        if (id == kNames) names = 1;
        if (id == kNoNames) names = 0;
    });
    if (operands.empty()) throw UsageError("needs a NEEDLE");
    // The first operand is the needle and is removed below, so what is left are files. The test
    // for emptiness comes after Unescape because overlap() relies on the final length.
    needle.bytes = Unescape(operands.front());
    if (needle.bytes.empty()) throw UsageError("NEEDLE is empty");
    operands.erase(operands.begin());
    if (operands.empty()) operands.push_back("-");
    bool showNames = names >= 0 ? names == 1 : operands.size() > 1;

    Output out(STDOUT_FILENO);
    Finder finder(needle, reverse, showNames, out);
    bool ok = true;
    for (const std::string& name : operands) {
        auto input = OpenInput(name, name == "-" ? "(standard input)" : name);
        // An input that fails does not stop the ones after it.
        if (input == nullptr || !finder.Run(*input)) ok = false;
    }
    // An error outranks a hit: the status is kExitError even when offsets were printed.
    if (!ok) return kExitError;
    return finder.found() ? kExitMatch : kExitNoMatch;
}

}  // namespace zorstr
