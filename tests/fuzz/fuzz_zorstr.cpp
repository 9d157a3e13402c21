// zorstr grep on fuzzed options, a fuzzed pattern and fuzzed input lines, read
// in chunks of 61 bytes so that lines and characters cross the chunk edges.
// The input is: option words separated by 0x01, the pattern last, then 0x00
// and the text. Only words that look like options are kept (but no -f, -e or
// -r, which would read or walk other files), and the one file operand is
// always the fuzzed text, so no input reads anything else; the
// match limit is kept small. Checked:
// the command returns one of its exit statuses, and nothing crashes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "zorstr.h"

namespace {

const std::string& TextPath() {
    static const std::string path = "/tmp/zorstr-fuzz-" + std::to_string(getpid()) + ".txt";
    return path;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("ZORSTR_CHUNK_SIZE", "61", 1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);  // the lines grep prints
    close(devNull);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    size_t split = 0;
    while (split < size && data[split] != 0) ++split;
    std::vector<std::string> words(1);
    for (size_t i = 0; i < split; ++i) {
        if (data[i] == 1) words.emplace_back();
        else words.back().push_back(char(data[i]));
    }
    const std::string pattern = words.back();
    words.pop_back();
    std::vector<std::string> argvWords;
    for (const std::string& word : words) {
        if (word.size() < 2 || word[0] != '-' || word == "--help" || word == "--") continue;
        // -f would read patterns from another file (or wait on standard
        // input), -e would make the pattern operand a file to read, and -r a
        // directory to walk.
        const bool shortCluster = word[1] != '-';
        if (shortCluster && word.find_first_of("efrR") != std::string::npos) continue;
        if (word.rfind("--file", 0) == 0 || word.rfind("--regexp", 0) == 0 || word.rfind("--recursive", 0) == 0 ||
            word.rfind("--dereference-recursive", 0) == 0)
            continue;
        argvWords.push_back(word);
    }
    // A small match limit, after the fuzzed options so that it holds: the
    // step budget grows with the limit, and catastrophic patterns would run
    // for seconds under the sanitizers.
    argvWords.push_back("--match-limit=2000");
    argvWords.push_back("--");
    argvWords.push_back(pattern);
    argvWords.push_back(TextPath());

    FILE* text = std::fopen(TextPath().c_str(), "wb");
    if (text == nullptr) return 0;
    if (split + 1 < size) std::fwrite(data + split + 1, 1, size - split - 1, text);
    std::fclose(text);

    std::vector<char*> argv;
    for (std::string& word : argvWords) argv.push_back(word.data());
    int status;
    try {
        status = zorstr::GrepCommand(int(argv.size()), argv.data());
    } catch (const zorstr::UsageError&) {
        status = zorstr::kExitError;
    }
    ZORCH_FUZZ_CHECK(status == zorstr::kExitMatch || status == zorstr::kExitNoMatch || status == zorstr::kExitError);
    return 0;
}
