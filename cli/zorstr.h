// Shared pieces of the zorstr command-line tool: option parsing, streamed
// input, buffered output, the progress bar and pattern compilation. The tool
// uses only the public header, as any outside program would.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zorch.h"
#include "zorch.hpp"

namespace zorstr {

// Exit statuses, as grep has them.
constexpr int kExitMatch = 0;
constexpr int kExitNoMatch = 1;
constexpr int kExitError = 2;

// The searches run on threads whose stacks are reserved at this size and only
// touched as deep as the matcher nests.
constexpr size_t kStackBytes = size_t{1} << 30;

// PatternOptions::matchLimit for a limit chosen from each subject's length
// (MatchLimitFor), the default.
constexpr int32_t kLimitFromLength = -1;

// The match limit for a subject of length bytes. The matcher's depth is a
// quarter of its limit, and its work budget 1000 x min(limit, 10000) + 100 x
// the length steps; a bracket-class repeat holds a depth unit per character
// without taking a step or any stack. Four times (work budget + length) lets
// depth end no search that the work budget would let finish, so a search whose
// work grows with the line finds its match on a line of any length (up to the
// library's 32-bit limit, whose quarter holds lines of about 500 MiB).
int32_t MatchLimitFor(size_t length);

// A bad command line: reported as one line with the command's name, exit 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- options ---------------------------------------------------------------

struct OptionSpec {
    char shortName;        // 0: long form only
    const char* longName;  // nullptr: short form only
    bool takesValue;
    int id;
};

// Parses argv (the words after the subcommand). Short options cluster (-in),
// values attach or follow (-m5, -m 5, --max=5, --max 5), "--" ends the options.
// onOption is called in command-line order; the operands are returned.
// --help prints help on standard output and ends the program with status 0.
std::vector<std::string> ParseOptions(std::span<const OptionSpec> specs, const char* help, int argc, char** argv,
                                      const std::function<void(int id, const std::string& value)>& onOption);

int64_t ParseCount(const std::string& option, const std::string& value, int64_t min, int64_t max);

// Decodes \n \t \r \0 \\ and \xHH in a byte argument (needles, sets, delimiters).
std::string Unescape(const std::string& text);

// ---- diagnostics -----------------------------------------------------------

// Writes "zorstr: message" on standard error.
void PrintError(const std::string& message);
// Writes "zorstr: name: problem" for a file that cannot be opened or read,
// unless SuppressFileErrors() was called (grep -s).
void PrintFileError(const std::string& name, const std::string& problem);
void SuppressFileErrors();
std::string ErrnoText(int error);

// ---- output ----------------------------------------------------------------

// Buffered output to a file descriptor or, for work done on another thread
// whose output must keep its place, to a string.
class Output {
public:
    explicit Output(int fd);
    explicit Output(std::string* sink);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(const void* data, size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    void Put(char c) {
        if (used_ == capacity_) Flush();
        buffer_[used_++] = c;
    }
    void Flush();

private:
    int fd_ = -1;
    std::string* sink_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // left uninitialised: only written pages are touched
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// ---- input -----------------------------------------------------------------

// An opened input: a named file or standard input ("-" or no operand).
struct Input {
    std::string name;  // as shown in messages and output
    int fd = -1;
    bool owned = false;
    bool regularFile = false;
    int64_t size = -1;  // regular files only
    ~Input();
};

// Opens path (or standard input for "-"); on failure prints the error and
// returns null.
std::unique_ptr<Input> OpenInput(const std::string& path, const std::string& shownName);

// Chunk size of the streamed reads: a few MiB, or ZORSTR_CHUNK_SIZE bytes when
// that variable is set (the tests make it small so that lines, characters and
// matches cross chunk boundaries).
size_t ChunkSize();

// A progress bar on standard error for long work: only for a regular file
// over 64 MiB, and only when standard error is a terminal.
class Progress {
public:
    Progress(const Input& input, bool allowed);
    ~Progress();
    void Update(int64_t done);

private:
    bool shown_ = false;
    int64_t total_ = 0;
    int lastPercent_ = -1;
    std::string name_;
};

// Reads an input in chunks and hands out blocks that end at a line end, a
// line feed or the byte eol (the last block may end without one). A read
// takes what is there: on a pipe, the lines that have arrived are handed out
// without waiting for a whole chunk. A line longer than a chunk grows the
// block; only memory and the library's 32-bit lengths bound a line.
class LineReader {
public:
    LineReader(Input& input, bool progressAllowed, char eol = '\n');
    // The next block of whole lines; false at the end or on a read error
    // (then failed() is true and the error has been printed).
    bool Next(std::string_view& block);
    bool failed() const { return failed_; }

private:
    bool Fill();
    Input& input_;
    Progress progress_;
    std::unique_ptr<char[]> buffer_;  // left uninitialised: only read pages are touched
    size_t capacity_ = 0;
    size_t start_ = 0;  // first byte not yet handed out
    size_t end_ = 0;    // end of the bytes read
    int64_t consumed_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    char eol_;
};

// Reads an input in plain chunks (no line alignment). Returns the bytes read,
// 0 at the end, -1 on an error (printed).
class BlockReader {
public:
    BlockReader(Input& input, bool progressAllowed);
    ptrdiff_t Read(char* data, size_t room);

private:
    Input& input_;
    Progress progress_;
    int64_t consumed_ = 0;
};

// Number of line feeds (or of the bytes eol) in text[0, size).
size_t CountLineFeeds(const char* text, size_t size, char eol = '\n');

// Reads into data until room is filled or the input ends; -1 on an error.
ptrdiff_t ReadFully(int fd, char* data, size_t room);

// ---- patterns --------------------------------------------------------------

struct PatternOptions {
    bool ignoreCase = false;
    bool multiline = false;
    bool dotAll = false;
    bool extended = false;
    bool utf8 = true;
    int32_t matchLimit = kLimitFromLength;  // or a fixed limit (--match-limit)
};

// A compiled pattern; the searches call the library on its state directly.
class Pattern {
public:
    RegExpState* state() { return regex_.state(); }
    const RegExpState* state() const { return regex_.state(); }
    int32_t groupCount() const { return state()->captureSlotCount; }
    // True when the pattern looks outside the text of a match's own line
    // (subject-edge anchors, lookaround): such patterns are searched one line
    // at a time instead of a whole block at once.
    bool needsLineAlone() const;
    // A run of bytes that every match holds, if the program shows one (the
    // required literal, or a literal at the top level of a pattern without
    // alternatives); folds tells whether it matches A-Z and a-z alike.
    bool FindNeededText(std::string& text, bool& folds) const;

    // Compiles; on a pattern error prints the pattern with a caret under the
    // fault and the status name, and returns null.
    static std::unique_ptr<Pattern> Compile(const std::string& pattern, const PatternOptions& options, bool global);

private:
    explicit Pattern(zorch::regex regex) : regex_(std::move(regex)) {}
    zorch::regex regex_;
};

// The replacement format parsed into its own memory; the format text is kept
// alive beside it.
class ReplaceFormat {
public:
    static std::unique_ptr<ReplaceFormat> Parse(const std::string& format);
    const RegExpReplaceState* state() const { return reinterpret_cast<const RegExpReplaceState*>(memory_.get()); }
    // What the format expands to for an empty match whose groups are all
    // empty or unset: its literal pieces alone.
    std::string LiteralsOnly() const;
    // The largest group number the format refers to (0 for none or $&).
    int32_t LargestReference() const;

private:
    std::string text_;
    std::unique_ptr<uint64_t[]> memory_;
};

// ---- threads ---------------------------------------------------------------

// Runs work on count new threads with stacks of kStackBytes (or, when no
// thread can be started, once on the calling thread); the destructor waits.
class BigStackThreads {
public:
    BigStackThreads(size_t count, const std::function<void()>& work);
    ~BigStackThreads();
    BigStackThreads(const BigStackThreads&) = delete;
    BigStackThreads& operator=(const BigStackThreads&) = delete;

private:
    std::function<void()> work_;
    std::vector<pthread_t> threads_;
};

// Runs work on a new thread with a stack of kStackBytes and waits for it.
int RunOnBigStack(const std::function<int()>& work);

// ---- subcommands -----------------------------------------------------------

int GrepCommand(int argc, char** argv);
int ReplaceCommand(int argc, char** argv);
int FindCommand(int argc, char** argv);
int ConvertCommand(int argc, char** argv);
int HashCommand(int argc, char** argv);
int CaseCommand(int argc, char** argv);
int TrimCommand(int argc, char** argv);
int SplitCommand(int argc, char** argv);
int DebugPatternCommand(int argc, char** argv);

}  // namespace zorstr

namespace zorstr {

// ---- searching blocks of lines ---------------------------------------------

// A search call that ran into the match limit; the line is named by the caller.
enum class Verdict { Match, NoMatch, LimitExceeded };

struct Span {
    size_t start;
    size_t length;
};

// The patterns of one searching thread (a compiled pattern is written by every
// search, so threads never share one).
class Searcher {
public:
    // Compiles the pattern twice: for single searches over blocks (with the
    // multi-line option, so that ^ and $ meet every line feed) and for every
    // match of a line (global). Null after a pattern error. Lines end at eol;
    // at another byte than a line feed each line is searched alone. analysed,
    // when given, is a pattern that every match of pattern also matches and
    // that decides how blocks are searched (the user's pattern, where
    // pattern wraps it in line-safe word or line tests).
    static std::unique_ptr<Searcher> Make(const std::string& pattern, PatternOptions options,
                                          const std::string* analysed = nullptr, char eol = '\n');

    // The first match in text: Match with its span, NoMatch, or LimitExceeded.
    // Any other failure of the library throws SearchError.
    Verdict First(const char* text, size_t size, Span& match);
    // Every match of one line (empty ones included), in order.
    Verdict All(const char* line, size_t size, std::vector<Span>& matches);
    // Replaces in one line (the first match, or every match with global)
    // through format; appends the result to out.
    Verdict Replace(const char* line, size_t size, bool global, const ReplaceFormat& format, std::string& out);

    bool lineAlone() const { return lineAlone_; }
    // The pattern's capturing groups (not counting the whole match).
    int32_t GroupCount() const { return single_->groupCount() - 1; }

    // What a LimitExceeded verdict means, for the message that reports it.
    std::string LimitText() const;

    // Walks the block (whole lines, the last one possibly without its line
    // feed): runs of lines without a match go to unmatched(begin, end) as one
    // piece, each line with a match or a limit verdict to line(begin, end,
    // verdict) (end excludes the line feed). A callback returning false stops
    // the walk. A match never spans a line feed: where one would, the line is
    // searched alone.
    void Walk(std::string_view block, const std::function<bool(size_t, size_t)>& unmatched,
              const std::function<bool(size_t, size_t, Verdict)>& line);

private:
    Verdict AllByFind(const char* line, size_t size, std::vector<Span>& matches);
    // Both return false when a callback stopped the walk.
    bool WalkWindows(std::string_view block, size_t from, size_t end,
                     const std::function<bool(size_t, size_t)>& unmatched,
                     const std::function<bool(size_t, size_t, Verdict)>& line);
    bool WalkCandidates(std::string_view block, size_t end, const std::function<bool(size_t, size_t)>& unmatched,
                        const std::function<bool(size_t, size_t, Verdict)>& line);
    size_t FindLiteral(const char* text, size_t from, size_t to) const;
    // Sets pattern's match limit for a subject of size bytes.
    void FitLimit(Pattern& pattern, size_t size);
    // The literal that every match ends with, if the pattern has one: only
    // the lines that hold it are given to the matcher.
    std::string literal_;         // in small letters when it folds
    bool literalFolds_ = false;   // compared with A-Z and a-z alike
    bool plainText_ = false;      // the literal is the whole pattern
    std::vector<char> lowered_;   // the block in small letters, for a literal that folds
    std::unique_ptr<Pattern> single_;
    std::unique_ptr<Pattern> global_;
    std::unique_ptr<ReplaceFormat> deleteFormat_;
    std::vector<RegExpMatch> records_;
    std::vector<char> scratch_;
    bool lineAlone_ = false;
    int32_t matchLimit_ = 0;
    char eol_ = '\n';
};

// Position of the first byte eol in text[from, to), or to.
size_t LineEnd(const char* text, size_t from, size_t to, char eol);
// Start of the line that holds position at (after the last eol before it),
// searching back no further than from.
size_t LineStart(const char* text, size_t from, size_t at, char eol);

struct SearchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace zorstr
