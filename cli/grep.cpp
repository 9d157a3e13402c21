// grep: the lines that match a regular expression, with grep's options,
// output and exit statuses.
#include <fnmatch.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "zorstr.h"

namespace zorstr {

namespace {

const char kGrepHelp[] =
    "Usage: zorstr grep [OPTION]... PATTERNS [FILE]...\n"
    "Prints the lines of the FILEs (standard input without FILE, - for standard\n"
    "input, the working directory with -r) that match the Perl-style PATTERNS: one\n"
    "pattern, or several on separate lines, any of which may match. Each line is\n"
    "searched as its own subject: a match never spans a line feed.\n"
    "\n"
    "Patterns:\n"
    "  -e, --regexp=PATTERNS  the patterns (may be repeated; then FILEs only follow)\n"
    "  -f, --file=FILE        take the patterns from FILE, one per line\n"
    "  -F, --fixed-strings    the patterns are strings, not regular expressions\n"
    "  -i, --ignore-case      letters match either case\n"
    "  -w, --word-regexp      a match must not touch a letter, digit or _ at its ends\n"
    "  -x, --line-regexp      a match must be the whole line\n"
    "      --multiline        compile with the multi-line option (^ and $ at line\n"
    "                         feeds; each line is its own subject, so grep always\n"
    "                         behaves so)\n"
    "      --dotall           compile with the dot-all option (a match still never\n"
    "                         leaves its line)\n"
    "      --extended         ignore white space and # comments in PATTERNS\n"
    "      --utf8             subjects are UTF-8: . and classes take whole characters\n"
    "                         (the default)\n"
    "      --bytes            subjects are bytes\n"
    "      --match-limit=N    a fixed match limit for every search (default: chosen\n"
    "                         from the line's length, so that only a search beyond\n"
    "                         the matcher's work budget or the stack fails); a line\n"
    "                         whose search exceeds it is reported and skipped\n"
    "\n"
    "Selection and output:\n"
    "  -v, --invert-match     select the lines that do not match\n"
    "  -o, --only-matching    print each non-empty match on its own line\n"
    "  -c, --count            print the number of selected lines per file\n"
    "  -l, --files-with-matches  print only the names of files with a selected line\n"
    "  -L, --files-without-match print only the names of files without one\n"
    "  -q, --quiet            print nothing; the exit status tells\n"
    "  -s, --no-messages      say nothing of files that are missing or unreadable\n"
    "  -m, --max-count=NUM    stop a file after NUM selected lines\n"
    "  -n, --line-number      put the line number before each line\n"
    "  -b, --byte-offset      put the byte offset of the line (with -o, of the match)\n"
    "  -H, --with-filename    put the file name before each line\n"
    "  -h, --no-filename      never put the file name (default: with several files)\n"
    "  -A, --after-context=NUM   print NUM lines after each selected line\n"
    "  -B, --before-context=NUM  print NUM lines before each selected line\n"
    "  -C, --context=NUM      print NUM lines before and after; groups of lines\n"
    "                         that do not touch are parted by a line \"--\"\n"
    "  -z, --null-data        lines end with a zero byte, not a line feed\n"
    "      --line-buffered    write each line at once (also when standard output is\n"
    "                         a terminal)\n"
    "      --color[=WHEN]     highlight matches, file names and line numbers: auto,\n"
    "                         always or never (auto: standard output is a terminal)\n"
    "\n"
    "Binary files (a zero byte in the first chunk read, or in a later one):\n"
    "  -a, --text             search a binary file as text\n"
    "  -I                     skip binary files\n"
    "      --binary-files=TYPE  binary (the default: say \"binary file matches\" on\n"
    "                         standard error instead of printing its lines), text or\n"
    "                         without-match (as -a and -I)\n"
    "\n"
    "Files:\n"
    "  -r, --recursive        search directories and everything below them, hidden\n"
    "                         entries too; symbolic links met below are not followed\n"
    "  -R, --dereference-recursive  as -r, following every symbolic link\n"
    "      --include=GLOB     search only files whose name matches GLOB\n"
    "      --exclude=GLOB     skip files whose name matches GLOB\n"
    "      --exclude-dir=GLOB skip directories whose name matches GLOB\n"
    "  -j, --jobs=N           search N files at once; the output keeps the file order\n"
    "                         (default: the number of processors, with several files)\n"
    "  -V, --version          print the version\n"
    "\n"
    "Exit status: 0 when a line was selected, 1 when none was, 2 on an error.\n";

// Each sequence sets a colour and then clears to the end of the line; kColorEnd resets the colour
// and clears in the same way.
const char kMatchColor[] = "\033[01;31m\033[K";
const char kNameColor[] = "\033[35m\033[K";
const char kNumberColor[] = "\033[32m\033[K";
const char kSeparatorColor[] = "\033[36m\033[K";
const char kColorEnd[] = "\033[m\033[K";

enum class BinaryFiles { Binary, Text, WithoutMatch };

struct GrepSettings {
    std::string pattern;   // what is searched for: the patterns joined, with the -F, -w and -x wrapping
    std::string analysed;  // the patterns joined without the -w and -x wrapping
    PatternOptions options;
    bool invert = false, onlyMatching = false, count = false, filesWithMatches = false, filesWithout = false;
    bool quiet = false, lineNumbers = false, byteOffsets = false, recursive = false, followLinks = false;
    bool color = false, lineBuffered = false;
    char eol = '\n';
    BinaryFiles binary = BinaryFiles::Binary;
    int names = -1;  // -1: decided by the number of files
    int64_t maxCount = -1;
    int64_t before = 0, after = 0;
    int jobs = 0;  // 0: the number of processors
    std::vector<std::string> include, exclude, excludeDir;

    bool context() const { return before > 0 || after > 0; }
    // Only the answer per file is printed, not its lines.
    bool answerOnly() const { return quiet || filesWithMatches || filesWithout; }
};

// What searching one file gave.
struct FileOutcome {
    bool selected = false;  // a line was selected
    bool error = false;
};

// A line kept from an earlier block as possible context before a selected line.
struct KeptLine {
    std::string text;
    int64_t number;
    int64_t offset;
};

// Searches one input and writes grep's output for it. groupsBefore tells
// whether a group of lines was printed before this file (for the "--" that
// parts groups of context), and is set when this file prints one.
class FileGrep {
public:
    FileGrep(const GrepSettings& settings, Searcher& searcher, Output& out, Input& input, bool showName,
             bool progress, bool& groupsBefore)
        : s_(settings), searcher_(searcher), out_(out), input_(input), showName_(showName), progress_(progress),
          groupsBefore_(groupsBefore) {}

    FileOutcome Run() {
        if (s_.maxCount == 0) return {};  // as grep: nothing read, nothing printed
        LineReader reader(input_, progress_, s_.eol);
        std::string_view block;
        while (!done_ && reader.Next(block)) {
            StartBlock(block);
            if (binary_ && s_.binary == BinaryFiles::WithoutMatch) break;  // grep -I: searched no further
            WalkBlock();
            EndBlock();
        }
        if (reader.failed()) error_ = true;
        return Finish();
    }

    // One block of a file searched on several threads: whole lines, the
    // first of them numbered lineBase + 1 and starting offset bytes into the
    // file. Whether the file is binary is decided by the caller, who sees the
    // blocks in order.
    void SearchBlock(std::string_view block, int64_t lineBase, int64_t offset) {
        lineNumber_ = lineBase;
        blockOffset_ = offset;
        block_ = block;
        counted_ = 0;
        printedEnd_ = kNothingPrinted;
        WalkBlock();
    }

    // The count or the file name that ends a file's output; selected lines
    // found elsewhere (by the threads of one file) are added first.
    FileOutcome Finish(int64_t selectedElsewhere = 0) {
        selected_ += selectedElsewhere;
        if (s_.count && !s_.answerOnly()) {
            Prefix(-1, -1, ':');
            out_.Write(std::to_string(selected_));
            out_.Put('\n');
        }
        if (!s_.quiet && ((s_.filesWithMatches && selected_ > 0) || (s_.filesWithout && selected_ == 0))) {
            if (s_.color) out_.Write(kNameColor);
            out_.Write(input_.name);
            if (s_.color) out_.Write(kColorEnd);
            out_.Put('\n');
        }
        if (s_.lineBuffered) out_.Flush();
        return {selected_ > 0, error_};
    }

    int64_t selected() const { return selected_; }
    bool failed() const { return error_; }

private:
    void WalkBlock() {
        searcher_.Walk(
            block_,
            [&](size_t begin, size_t end) {
                if (trailing_) return Trailing(begin, end);
                if (s_.invert) {
                    SelectRun(begin, end);
                } else {
                    Unselected(begin, end);
                }
                return !done_;
            },
            [&](size_t begin, size_t end, Verdict verdict) {
                if (trailing_) return Trailing(begin, NextLine(end));
                if (verdict == Verdict::LimitExceeded) {
                    ReportLimit(begin);
                    Unselected(begin, NextLine(end));
                } else if (s_.invert) {
                    Unselected(begin, NextLine(end));
                } else {
                    Select(begin, end);
                }
                return !done_;
            });
    }

    void StartBlock(std::string_view block) {
        block_ = block;
        counted_ = 0;
        printedEnd_ = kNothingPrinted;
        // A zero byte marks a binary file (where lines end at line feeds).
        if (s_.binary != BinaryFiles::Text && s_.eol == '\n' && !binary_)
            binary_ = std::memchr(block.data(), '\0', block.size()) != nullptr;
    }

    // Counts the block's lines; keeps its last lines that were not printed,
    // for the context before a selected line of the next block. The block's
    // bytes are gone once the next one is read.
    void EndBlock() {
        if (s_.before > 0 && !done_) KeepLastLines();
        AdvanceLineNumber(block_.size());
        blockOffset_ += static_cast<int64_t>(block_.size());
        block_ = {};
        counted_ = 0;
    }

    void KeepLastLines() {
        const size_t floor = printedEnd_ == kNothingPrinted ? 0 : printedEnd_;
        if (printedEnd_ != kNothingPrinted) kept_.clear();
        std::vector<size_t> starts = LinesBefore(block_.size(), floor, s_.before);
        for (size_t k = starts.size(); k-- > 0;) {
            size_t begin = starts[k];
            size_t end = LineEnd(block_.data(), begin, block_.size(), s_.eol);
            kept_.push_back({std::string(block_.data() + begin, end - begin), LineNumber(begin),
                             blockOffset_ + static_cast<int64_t>(begin)});
        }
        while (kept_.size() > static_cast<size_t>(s_.before)) kept_.erase(kept_.begin());
    }

    // Position after the line that ends at end (its line end, if it has one).
    size_t NextLine(size_t end) const { return end < block_.size() ? end + 1 : end; }

    // Starts of up to count lines that end before position at, and begin at
    // or after floor: the nearest first.
    std::vector<size_t> LinesBefore(size_t at, size_t floor, int64_t count) {
        std::vector<size_t> starts;
        // A block's last line may lack its line end; count it as a line.
        size_t p = at;
        if (p == block_.size() && p > floor && block_[p - 1] != s_.eol) {
            size_t ls = LineStart(block_.data(), floor, p, s_.eol);
            starts.push_back(ls);
            p = ls;
        }
        while (static_cast<int64_t>(starts.size()) < count && p > floor) {
            size_t ls = LineStart(block_.data(), floor, p - 1, s_.eol);
            starts.push_back(ls);
            p = ls;
        }
        if (static_cast<int64_t>(starts.size()) > count) starts.resize(static_cast<size_t>(count));
        return starts;
    }

    // Line number of the line that starts at begin in the current block.
    int64_t LineNumber(size_t begin) {
        if (begin < counted_)
            return lineNumber_ + 1 -
                   static_cast<int64_t>(CountLineFeeds(block_.data() + begin, counted_ - begin, s_.eol));
        AdvanceLineNumber(begin);
        return lineNumber_ + 1;
    }
    void AdvanceLineNumber(size_t to) {
        if (to > counted_) {
            lineNumber_ += static_cast<int64_t>(CountLineFeeds(block_.data() + counted_, to - counted_, s_.eol));
            counted_ = to;
        }
    }

    void ReportLimit(size_t begin) {
        error_ = true;
        PrintError(input_.name + ":" + std::to_string(LineNumber(begin)) + ": " + searcher_.LimitText() +
                   "; skipped (see --match-limit)");
    }

    // The lines of block_[begin, end), which hold no match, selected with -v.
    void SelectRun(size_t begin, size_t end) {
        size_t p = begin;
        while (p < end && !done_) {
            size_t le = LineEnd(block_.data(), p, end, s_.eol);
            Select(p, le);
            if (trailing_) {
                Trailing(NextLine(le), end);
                return;
            }
            p = le + 1;
        }
    }

    // Lines not selected, block_[begin, end): context after a selected line.
    void Unselected(size_t begin, size_t end) {
        size_t p = begin;
        while (afterLeft_ > 0 && p < end) {
            size_t le = LineEnd(block_.data(), p, end, s_.eol);
            --afterLeft_;
            PrintBlockLine(p, le, '-', false);
            p = le + 1;
        }
    }

    // After the last selected line of -m: the context after it, then the end.
    bool Trailing(size_t begin, size_t end) {
        Unselected(begin, end);
        if (afterLeft_ == 0) done_ = true;
        return !done_;
    }

    void Select(size_t begin, size_t end) {
        ++selected_;
        if (s_.answerOnly()) {
            done_ = true;  // the answer for this file is known
            return;
        }
        bool last = s_.maxCount >= 0 && selected_ >= s_.maxCount;
        if (!s_.count) {
            if (binary_) {
                // grep's rule: a binary file's lines are not printed.
                out_.Flush();
                PrintError(input_.name + ": binary file matches");
                done_ = true;
                return;
            }
            PrintBefore(begin);
            PrintBlockLine(begin, end, ':', true);
            afterLeft_ = s_.after;
        }
        if (last) {
            trailing_ = true;
            if (afterLeft_ == 0) done_ = true;
        }
    }

    // The context before a selected line that starts at begin.
    void PrintBefore(size_t begin) {
        if (s_.before == 0) return;
        const bool fromBlockStart = printedEnd_ == kNothingPrinted;
        std::vector<size_t> starts = LinesBefore(begin, fromBlockStart ? 0 : printedEnd_, s_.before);
        if (fromBlockStart) {
            int64_t room = s_.before - static_cast<int64_t>(starts.size());
            size_t first = kept_.size() > static_cast<size_t>(room) ? kept_.size() - static_cast<size_t>(room) : 0;
            for (size_t k = first; k < kept_.size(); ++k)
                PrintLine(kept_[k].text.data(), kept_[k].text.size(), kept_[k].number, kept_[k].offset, '-', false);
            kept_.clear();
        }
        for (size_t k = starts.size(); k-- > 0;)
            PrintBlockLine(starts[k], LineEnd(block_.data(), starts[k], begin, s_.eol), '-', false);
    }

    void PrintBlockLine(size_t begin, size_t end, char separator, bool selected) {
        int64_t number = s_.lineNumbers || s_.context() ? LineNumber(begin) : -1;
        PrintLine(block_.data() + begin, end - begin, number, blockOffset_ + static_cast<int64_t>(begin), separator,
                  selected);
        printedEnd_ = NextLine(end);
    }

    // Name, line number and byte offset, as asked for, each with its separator.
    void Prefix(int64_t number, int64_t offset, char separator) {
        if (showName_) {
            if (s_.color) out_.Write(kNameColor);
            out_.Write(input_.name);
            if (s_.color) out_.Write(kColorEnd);
            Separator(separator);
        }
        if (s_.lineNumbers && number >= 0) {
            if (s_.color) out_.Write(kNumberColor);
            out_.Write(std::to_string(number));
            if (s_.color) out_.Write(kColorEnd);
            Separator(separator);
        }
        if (s_.byteOffsets && offset >= 0) {
            if (s_.color) out_.Write(kNumberColor);
            out_.Write(std::to_string(offset));
            if (s_.color) out_.Write(kColorEnd);
            Separator(separator);
        }
    }
    void Separator(char separator) {
        if (s_.color) out_.Write(kSeparatorColor);
        out_.Put(separator);
        if (s_.color) out_.Write(kColorEnd);
    }

    // One selected line (separator ':') or context line ('-'). With context,
    // a line that does not follow the last one printed starts a new group.
    void PrintLine(const char* line, size_t size, int64_t number, int64_t offset, char separator, bool selected) {
        if (s_.context()) {
            bool newGroup = lastPrinted_ > 0 ? number != lastPrinted_ + 1 : groupsBefore_;
            if (newGroup) {
                if (s_.color) out_.Write(kSeparatorColor);
                out_.Write("--");
                if (s_.color) out_.Write(kColorEnd);
                out_.Put('\n');
            }
            lastPrinted_ = number;
            groupsBefore_ = true;
        }
        if (s_.onlyMatching) {
            if (selected) PrintMatches(line, size, number, offset);
            return;  // context lines show only in the group separators
        }
        bool colorMatches = s_.color && selected && !s_.invert;
        if (colorMatches && searcher_.All(line, size, matches_) == Verdict::LimitExceeded) colorMatches = false;
        Prefix(number, offset, separator);
        if (colorMatches) {
            size_t at = 0;
            for (const Span& m : matches_) {
                if (m.length == 0) continue;
                out_.Write(line + at, m.start - at);
                out_.Write(kMatchColor);
                out_.Write(line + m.start, m.length);
                out_.Write(kColorEnd);
                at = m.start + m.length;
            }
            out_.Write(line + at, size - at);
        } else {
            out_.Write(line, size);
        }
        EndLine();
    }

    void PrintMatches(const char* line, size_t size, int64_t number, int64_t offset) {
        if (s_.invert) return;  // selected lines hold no match to print
        if (searcher_.All(line, size, matches_) == Verdict::LimitExceeded) {
            error_ = true;
            PrintError(input_.name + ":" + std::to_string(number) + ": " + searcher_.LimitText() +
                       "; skipped (see --match-limit)");
            return;
        }
        for (const Span& m : matches_) {
            if (m.length == 0) continue;
            Prefix(number, offset + static_cast<int64_t>(m.start), ':');
            if (s_.color) out_.Write(kMatchColor);
            out_.Write(line + m.start, m.length);
            if (s_.color) out_.Write(kColorEnd);
            EndLine();
        }
    }

    void EndLine() {
        out_.Put(s_.eol);
        if (s_.lineBuffered) out_.Flush();
    }

    static constexpr size_t kNothingPrinted = SIZE_MAX;

    const GrepSettings& s_;
    Searcher& searcher_;
    Output& out_;
    Input& input_;
    bool showName_;
    bool progress_;
    bool& groupsBefore_;
    std::string_view block_;
    int64_t blockOffset_ = 0;  // bytes of the input before block_
    size_t counted_ = 0;       // line ends of block_ before this are in lineNumber_
    int64_t lineNumber_ = 0;   // line ends seen
    size_t printedEnd_ = kNothingPrinted;  // in block_, after the last line printed
    int64_t lastPrinted_ = 0;  // number of the last line printed, with context
    int64_t afterLeft_ = 0;    // context lines still to print after a selected line
    std::vector<KeptLine> kept_;
    int64_t selected_ = 0;
    bool binary_ = false;
    bool trailing_ = false;  // -m is reached: only the context after it is left
    bool done_ = false;
    bool error_ = false;
    // Refilled by Print for each line; a member, so that its storage can serve the next line.
    std::vector<Span> matches_;
};

// One file to search: the path to open and the name to show.
struct Target {
    // path is what gets opened, shown is what appears in output and messages; they differ for
    // standard input and for the files of the default tree.
    std::string path;
    std::string shown;
    bool missing = false;  // an error already reported while listing
};

bool MatchesAny(const std::vector<std::string>& globs, const std::string& name) {
    for (const std::string& glob : globs)
        if (fnmatch(glob.c_str(), name.c_str(), 0) == 0) return true;
    return false;
}

// A name given on the command line matches a glob when it or any part of it
// after a slash does.
bool OperandMatchesAny(const std::vector<std::string>& globs, const std::string& operand) {
    if (MatchesAny(globs, operand)) return true;
    for (size_t slash = operand.find('/'); slash != std::string::npos; slash = operand.find('/', slash + 1))
        if (slash + 1 < operand.size() && MatchesAny(globs, operand.substr(slash + 1))) return true;
    return false;
}

bool FileWanted(const GrepSettings& s, const std::string& name, bool operand) {
    auto matches = operand ? OperandMatchesAny : MatchesAny;
    if (!s.include.empty() && !matches(s.include, name)) return false;
    return !matches(s.exclude, name);
}

struct DirectoryId {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryId&) const = default;
};

// Lists the files below top in name order. Symbolic links found below are
// followed only with -R, which keeps the directories on the way down to
// step over a link back up the tree.
void AddTree(const GrepSettings& s, const std::string& top, std::vector<DirectoryId>& path,
             std::vector<Target>& targets) {
    namespace fs = std::filesystem;
    struct stat info {};
    if (stat(top.c_str(), &info) == 0) {
        DirectoryId id{info.st_dev, info.st_ino};
        if (std::find(path.begin(), path.end(), id) != path.end()) {
            PrintFileError(top, "recursive directory loop");
            return;
        }
        path.push_back(id);
    }
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(top, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) {
        PrintFileError(top, error.message());
        targets.push_back({top, top, true});
        if (!path.empty()) path.pop_back();
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        std::error_code statError;
        fs::file_status status = s.followLinks ? fs::status(entry, statError) : fs::symlink_status(entry, statError);
        const std::string base = entry.filename().string();
        if (fs::is_directory(status)) {
            if (!MatchesAny(s.excludeDir, base)) AddTree(s, entry.string(), path, targets);
        } else if (fs::is_regular_file(status)) {
            if (FileWanted(s, base, false)) targets.push_back({entry.string(), entry.string()});
        } else if (statError && s.followLinks) {
            PrintFileError(entry.string(), statError.message());  // a dangling link
            targets.push_back({entry.string(), entry.string(), true});
        }
    }
    if (!path.empty()) path.pop_back();
}

// defaultTree: the working directory searched for want of operands, whose
// files are shown without a leading "./".
std::vector<Target> ListTargets(const GrepSettings& s, const std::vector<std::string>& operands, bool defaultTree) {
    std::vector<Target> targets;
    for (const std::string& operand : operands) {
        std::error_code error;
        if (s.recursive && operand != "-" && std::filesystem::is_directory(operand, error)) {
            if (!defaultTree && OperandMatchesAny(s.excludeDir, operand)) continue;
            std::vector<Target> tree;
            std::vector<DirectoryId> path;
            AddTree(s, operand, path, tree);
            for (Target& t : tree) {
                if (defaultTree && t.shown.rfind("./", 0) == 0) t.shown.erase(0, 2);
                targets.push_back(std::move(t));
            }
        } else if (operand == "-" || FileWanted(s, operand, true)) {
            targets.push_back({operand, operand == "-" ? "(standard input)" : operand});
        }
    }
    return targets;
}

// Reads size bytes at offset; false on an error (printed).
bool ReadAt(const Input& input, int64_t offset, char* data, size_t size) {
    while (size > 0) {
        ssize_t got = pread(input.fd, data, size, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            PrintFileError(input.name, got < 0 ? ErrnoText(errno) : "the file shrank while it was read");
            return false;
        }
        data += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// The bytes from after the last line end before position at (or from the
// start of the file) up to at, into into.
bool BackToLineStart(const Input& input, int64_t at, char eol, std::string& into) {
    int64_t start = at;
    std::string piece;
    for (int64_t step = 4096; start > 0; step = std::min<int64_t>(2 * step, int64_t{1} << 24)) {
        int64_t from = std::max<int64_t>(0, start - step);
        piece.resize(static_cast<size_t>(start - from));
        if (!ReadAt(input, from, piece.data(), piece.size())) return false;
        size_t lineStart = LineStart(piece.data(), 0, piece.size(), eol);
        if (lineStart > 0 || from == 0) {
            start = from + static_cast<int64_t>(lineStart);
            break;
        }
        start = from;
    }
    into.resize(static_cast<size_t>(at - start));
    return ReadAt(input, start, into.data(), into.size());
}

// Large regular files are searched by several threads at once, unless the
// output depends on what came before in ways a block cannot know alone
// (-m, context, and the answers -q, -l and -L, which stop early anyway).
bool SplitsAcrossThreads(const GrepSettings& s, const Input& input) {
    return s.jobs > 1 && input.regularFile && input.size >= static_cast<int64_t>(4 * ChunkSize()) && s.maxCount < 0 &&
           !s.context() && !s.answerOnly();
}

// Searches one large regular file on several threads. The file is cut into the
// blocks that one thread's reader would hand out (each ends at the last line
// end before a multiple of the chunk size, and the rest after the file's last
// line end is a block of its own), so that binary files are told as they are
// by one thread. Every thread takes the next block, counts its lines, learns
// the line number it starts at from the blocks before it, and searches it with
// its own compiled pattern; the blocks' output is written in file order.
FileOutcome SearchFileInParallel(const GrepSettings& s, Searcher& searcher, Input& input, bool showName, Output& out) {
    const size_t chunk = ChunkSize();
    const int64_t size = input.size;
    const size_t windows = static_cast<size_t>((size + static_cast<int64_t>(chunk) - 1) / static_cast<int64_t>(chunk));
    const size_t tasks = windows + 1;  // the last is the rest after the last line end
    struct Task {
        std::string output;
        int64_t lines = 0;     // line ends in the block
        int64_t selected = 0;
        bool counted = false;  // lines is known
        bool nul = false;      // the block holds a zero byte
        bool failed = false;
        bool ready = false;
    };
    std::vector<Task> results(tasks);
    std::mutex mutex;
    std::condition_variable changed;
    size_t nextTask = 0, written = 0;
    size_t countedPrefix = 0;  // the tasks before it are counted, and have their line bases
    std::vector<int64_t> lineBases(tasks + 1, 0);  // line ends before each task's block
    bool stop = false;
    const size_t threads = std::min<size_t>(static_cast<size_t>(s.jobs), tasks);
    const size_t ahead = 2 * threads;  // blocks searched before they can be written

    auto worker = [&] {
        auto own = Searcher::Make(s.pattern, s.options, &s.analysed, s.eol);
        std::string prefix;
        std::unique_ptr<char[]> buffer;
        size_t capacity = 0;
        for (;;) {
            size_t k;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || nextTask >= tasks || nextTask < written + ahead; });
                if (stop || nextTask >= tasks) return;
                k = nextTask++;
            }
            Task& task = results[k];
            bool ok = own != nullptr;
            // The block: from after the last line end before the window to the
            // window's last line end (the rest of the file for the last task).
            const int64_t windowStart = k < windows ? static_cast<int64_t>(k * chunk) : size;
            const int64_t windowEnd = k < windows ? std::min(size, windowStart + static_cast<int64_t>(chunk)) : size;
            // The window is read behind some room in a buffer the thread keeps;
            // the bytes before it that belong to the block go into that room.
            constexpr size_t kRoom = size_t{64} << 10;
            const size_t windowSize = static_cast<size_t>(windowEnd - windowStart);
            if (capacity < kRoom + windowSize) {
                capacity = std::max(kRoom + windowSize, 2 * capacity);
                buffer = std::make_unique_for_overwrite<char[]>(capacity);
            }
            char* window = buffer.get() + kRoom;
            ok = ok && ReadAt(input, windowStart, window, windowSize);
            size_t keep = windowSize;  // bytes of the window in the block
            if (ok && k < windows) keep = LineStart(window, 0, windowSize, s.eol);
            // A window without a line end holds no block: its bytes go with a later one.
            const bool holdsBlock = ok && (keep > 0 || k == windows);
            prefix.clear();
            if (holdsBlock) ok = BackToLineStart(input, windowStart, s.eol, prefix);
            char* start = window - prefix.size();
            if (prefix.size() > kRoom) {  // a line longer than the room: move the window up
                std::unique_ptr<char[]> bigger = std::make_unique_for_overwrite<char[]>(prefix.size() + windowSize);
                std::memcpy(bigger.get() + prefix.size(), window, keep);
                buffer = std::move(bigger);
                capacity = prefix.size() + windowSize;
                start = buffer.get();
            }
            std::memcpy(start, prefix.data(), prefix.size());
            const std::string_view block(start, holdsBlock && ok ? prefix.size() + keep : 0);
            task.lines = ok ? static_cast<int64_t>(CountLineFeeds(block.data(), block.size(), s.eol)) : 0;
            task.nul = s.binary != BinaryFiles::Text && s.eol == '\n' &&
                       std::memchr(block.data(), '\0', block.size()) != nullptr;
            int64_t lineBase = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                task.counted = true;
                while (countedPrefix < tasks && results[countedPrefix].counted) {
                    lineBases[countedPrefix + 1] = lineBases[countedPrefix] + results[countedPrefix].lines;
                    ++countedPrefix;
                }
                changed.notify_all();
                changed.wait(lock, [&] { return stop || countedPrefix >= k; });
                lineBase = lineBases[k];
            }
            if (ok && !block.empty()) {
                try {
                    Output blockOut(&task.output);
                    bool noGroups = false;  // context keeps a file on one thread
                    FileGrep grep(s, *own, blockOut, input, showName, false, noGroups);
                    grep.SearchBlock(block, lineBase, windowStart - static_cast<int64_t>(prefix.size()));
                    task.selected = grep.selected();
                    ok = !grep.failed();
                } catch (const SearchError& error) {
                    PrintError(error.what());
                    ok = false;
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            task.failed = !ok;
            task.ready = true;
            changed.notify_all();
        }
    };

    bool binary = false, error = false;
    int64_t selected = 0;
    {
        BigStackThreads pool(threads, worker);
        for (size_t k = 0; k < tasks; ++k) {
            Task& task = results[k];
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return task.ready; });
            }
            error = error || task.failed;
            binary = binary || task.nul;
            bool last = false;
            if (binary && s.binary == BinaryFiles::WithoutMatch) {
                last = true;  // grep -I: searched no further
            } else if (binary && task.selected > 0 && !s.count) {
                out.Flush();
                PrintError(input.name + ": binary file matches");
                selected += task.selected;
                last = true;
            } else {
                selected += task.selected;
                out.Write(task.output);
                if (s.lineBuffered) out.Flush();
            }
            std::string().swap(task.output);
            std::lock_guard<std::mutex> lock(mutex);
            written = k + 1;
            if (last) stop = true;
            changed.notify_all();
            if (last) break;
        }
    }  // the threads are joined here
    bool noGroups = false;
    FileOutcome outcome = FileGrep(s, searcher, out, input, showName, false, noGroups).Finish(selected);
    outcome.error = outcome.error || error;
    return outcome;
}

FileOutcome SearchTarget(const GrepSettings& settings, Searcher& searcher, const Target& target, bool showName,
                         Output& out, bool progress, bool& groupsBefore, bool splitLargeFiles = false) {
    FileOutcome outcome;
    if (target.missing) {
        outcome.error = true;
        return outcome;
    }
    auto input = OpenInput(target.path, target.shown);
    if (input == nullptr) {
        outcome.error = true;
        return outcome;
    }
    if (splitLargeFiles && SplitsAcrossThreads(settings, *input))
        return SearchFileInParallel(settings, searcher, *input, showName, out);
    return FileGrep(settings, searcher, out, *input, showName, progress, groupsBefore).Run();
}

// Searches the targets on several threads; each file's output is gathered
// and written in the order of the files.
bool SearchInParallel(const GrepSettings& settings, const std::vector<Target>& targets, bool showName,
                      bool& anySelected) {
    struct Slot {
        std::string output;
        FileOutcome outcome;
        bool groups = false;  // the output holds a group of lines
        bool ready = false;
    };
    std::vector<Slot> slots(targets.size());
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::atomic<size_t> nextTarget{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> stop{false};

    auto worker = [&] {
        auto searcher = Searcher::Make(settings.pattern, settings.options, &settings.analysed, settings.eol);
        for (;;) {
            size_t index = nextTarget.fetch_add(1);
            if (index >= targets.size()) break;
            Slot& slot = slots[index];
            if (searcher != nullptr && !stop.load()) {
                try {
                    Output out(&slot.output);
                    slot.outcome =
                        SearchTarget(settings, *searcher, targets[index], showName, out, false, slot.groups);
                } catch (const SearchError& error) {
                    PrintError(error.what());
                    failed = true;
                    stop = true;
                }
                if (settings.quiet && slot.outcome.selected) stop = true;
            }
            std::lock_guard<std::mutex> lock(mutex);
            slot.ready = true;
            readyChanged.notify_all();
        }
    };
    BigStackThreads threads(std::min(static_cast<size_t>(settings.jobs), targets.size()), worker);

    Output out(STDOUT_FILENO);
    bool error = false;
    bool groupsBefore = false;
    for (Slot& slot : slots) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            readyChanged.wait(lock, [&] { return slot.ready; });
        }
        if (slot.groups && groupsBefore) {
            // Each file's first group was written without the "--" before it.
            if (settings.color) out.Write(kSeparatorColor);
            out.Write("--");
            if (settings.color) out.Write(kColorEnd);
            out.Put('\n');
        }
        groupsBefore = groupsBefore || slot.groups;
        out.Write(slot.output);
        if (settings.lineBuffered) out.Flush();
        std::string().swap(slot.output);
        anySelected = anySelected || slot.outcome.selected;
        error = error || slot.outcome.error;
    }
    out.Flush();
    return !(error || failed.load());
}

// A string searched for as it is: quoted, with any \E in it kept literal.
std::string QuoteLiteral(const std::string& text) {
    std::string quoted = "\\Q";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'E') {
            quoted += "\\E\\\\E\\Q";
            ++i;
        } else {
            quoted += text[i];
        }
    }
    return quoted + "\\E";
}

// Splits pattern text at its line feeds: every line is a pattern of its own.
void AddPatterns(const std::string& text, std::vector<std::string>& patterns) {
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        patterns.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) return;
        start = nl + 1;
    }
}

// The patterns of a -f file, one per line (a final line feed ends the last).
bool ReadPatternFile(const std::string& path, std::vector<std::string>& patterns) {
    auto input = OpenInput(path, path == "-" ? "(standard input)" : path);
    if (input == nullptr) return false;
    std::string text;
    char chunk[65536];
    for (;;) {
        ptrdiff_t got = ReadFully(input->fd, chunk, sizeof chunk);
        if (got < 0) {
            PrintFileError(input->name, ErrnoText(errno));
            return false;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    if (text.empty()) return true;  // no pattern at all
    if (text.back() == '\n') text.pop_back();
    AddPatterns(text, patterns);
    return true;
}

// Joins the patterns into one, any of which may match. Each is first
// compiled alone, so that an error points into the pattern as it was given.
// A pattern with an option change is grouped, so that the change stays its own.
bool JoinPatterns(const std::vector<std::string>& patterns, bool fixed, bool words, bool lines, GrepSettings& s) {
    const std::string end = s.options.extended && !fixed ? "\n" : "";  // ends a # comment
    std::string joined;
    for (size_t k = 0; k < patterns.size(); ++k) {
        const std::string& pattern = patterns[k];
        if (!fixed && Pattern::Compile(pattern, s.options, false) == nullptr) return false;
        if (k > 0) joined += '|';
        if (fixed && pattern.find_first_of("\\^$.|?*+()[]{}") != std::string::npos)
            joined += QuoteLiteral(pattern);
        else if (fixed)
            joined += pattern;  // no byte of it is special
        else if (patterns.size() > 1 && pattern.find("(?") != std::string::npos)
            joined += "(?:" + pattern + end + ")";
        else
            joined += pattern + (k + 1 < patterns.size() ? end : "");
    }
    if (patterns.empty()) joined = "(?!)";  // an empty list matches nothing
    s.analysed = joined;
    // Beside a line feed or a line's edge, the word and line tests see what
    // they would see in the line alone, so blocks are searched as before.
    if (lines)
        s.pattern = "^(?:" + joined + end + ")$";
    else if (words)
        s.pattern = "(?<!\\w)(?:" + joined + end + ")(?!\\w)";
    else
        s.pattern = joined;
    return true;
}

int Processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return 1;
}

}  // namespace

int GrepCommand(int argc, char** argv) {
    enum {
        kIgnoreCase, kInvert, kOnly, kCount, kList, kListWithout, kQuiet, kNoMessages, kNumber, kByteOffset,
        kNames, kNoNames, kMax, kRecursive, kDereference, kJobs, kColor, kMultiline, kDotAll, kExtended, kUtf8,
        kBytes, kMatchLimit, kWords, kLines, kFixed, kRegexp, kFile, kAfter, kBefore, kContext, kNullData, kText,
        kSkipBinary, kBinaryFiles, kInclude, kExclude, kExcludeDir, kLineBuffered, kVersion
    };
    const OptionSpec specs[] = {
        {'i', "ignore-case", false, kIgnoreCase},   {'v', "invert-match", false, kInvert},
        {'o', "only-matching", false, kOnly},       {'c', "count", false, kCount},
        {'l', "files-with-matches", false, kList},  {'L', "files-without-match", false, kListWithout},
        {'q', "quiet", false, kQuiet},              {0, "silent", false, kQuiet},
        {'s', "no-messages", false, kNoMessages},   {'n', "line-number", false, kNumber},
        {'b', "byte-offset", false, kByteOffset},   {'H', "with-filename", false, kNames},
        {'h', "no-filename", false, kNoNames},      {'m', "max-count", true, kMax},
        {'r', "recursive", false, kRecursive},      {'R', "dereference-recursive", false, kDereference},
        {'j', "jobs", true, kJobs},                 {0, "color", false, kColor},
        {0, "colour", false, kColor},               {0, "multiline", false, kMultiline},
        {0, "dotall", false, kDotAll},              {0, "extended", false, kExtended},
        {0, "utf8", false, kUtf8},                  {0, "bytes", false, kBytes},
        {0, "match-limit", true, kMatchLimit},      {'w', "word-regexp", false, kWords},
        {'x', "line-regexp", false, kLines},        {'F', "fixed-strings", false, kFixed},
        {'e', "regexp", true, kRegexp},             {'f', "file", true, kFile},
        {'A', "after-context", true, kAfter},       {'B', "before-context", true, kBefore},
        {'C', "context", true, kContext},           {'z', "null-data", false, kNullData},
        {'a', "text", false, kText},                {'I', nullptr, false, kSkipBinary},
        {0, "binary-files", true, kBinaryFiles},    {0, "include", true, kInclude},
        {0, "exclude", true, kExclude},             {0, "exclude-dir", true, kExcludeDir},
        {0, "line-buffered", false, kLineBuffered}, {'V', "version", false, kVersion},
    };
    // --color takes its value only after "=", as in grep.
    std::vector<char*> words;
    std::string colorWhen = "never";
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i];
        if (word.rfind("--color=", 0) == 0 || word.rfind("--colour=", 0) == 0) {
            colorWhen = word.substr(word.find('=') + 1);
            if (colorWhen != "auto" && colorWhen != "always" && colorWhen != "never")
                throw UsageError("--color is auto, always or never, not '" + colorWhen + "'");
            continue;
        }
        if (word == "--") {
            for (; i < argc; ++i) words.push_back(argv[i]);
            break;
        }
        words.push_back(argv[i]);
    }
    GrepSettings s;
    std::vector<std::string> patterns;
    bool patternsGiven = false, fixed = false, wordTest = false, lineTest = false, version = false;
    bool patternFileFailed = false;
    int64_t context = -1;  // -C, which -A and -B override
    int64_t after = -1, before = -1;
    auto parsed = ParseOptions(specs, kGrepHelp, static_cast<int>(words.size()), words.data(),
                               [&](int id, const std::string& value) {
        switch (id) {
            case kIgnoreCase: s.options.ignoreCase = true; break;
            case kInvert: s.invert = true; break;
            case kOnly: s.onlyMatching = true; break;
            case kCount: s.count = true; break;
            case kList: s.filesWithMatches = true; s.filesWithout = false; break;
            case kListWithout: s.filesWithout = true; s.filesWithMatches = false; break;
            case kQuiet: s.quiet = true; break;
            case kNoMessages: SuppressFileErrors(); break;
            case kNumber: s.lineNumbers = true; break;
            case kByteOffset: s.byteOffsets = true; break;
            case kNames: s.names = 1; break;
            case kNoNames: s.names = 0; break;
            case kMax: s.maxCount = ParseCount("--max-count", value, 0, INT64_MAX); break;
            case kRecursive: s.recursive = true; break;
            case kDereference: s.recursive = true; s.followLinks = true; break;
            case kJobs: s.jobs = static_cast<int>(ParseCount("--jobs", value, 1, 256)); break;
            case kColor: colorWhen = "auto"; break;
            case kMultiline: s.options.multiline = true; break;
            case kDotAll: s.options.dotAll = true; break;
            case kExtended: s.options.extended = true; break;
            case kUtf8: s.options.utf8 = true; break;
            case kBytes: s.options.utf8 = false; break;
            case kMatchLimit:
                s.options.matchLimit = static_cast<int32_t>(ParseCount("--match-limit", value, 0, 0x7FFFFFFF));
                break;
            case kWords: wordTest = true; break;
            case kLines: lineTest = true; break;
            case kFixed: fixed = true; break;
            case kRegexp: patternsGiven = true; AddPatterns(value, patterns); break;
            case kFile:
                patternsGiven = true;
                if (!ReadPatternFile(value, patterns)) patternFileFailed = true;
                break;
            case kAfter: after = ParseCount("--after-context", value, 0, INT64_MAX); break;
            case kBefore: before = ParseCount("--before-context", value, 0, INT64_MAX); break;
            case kContext: context = ParseCount("--context", value, 0, INT64_MAX); break;
            case kNullData: s.eol = '\0'; break;
            case kText: s.binary = BinaryFiles::Text; break;
            case kSkipBinary: s.binary = BinaryFiles::WithoutMatch; break;
            case kBinaryFiles:
                if (value == "binary") s.binary = BinaryFiles::Binary;
                else if (value == "text") s.binary = BinaryFiles::Text;
                else if (value == "without-match") s.binary = BinaryFiles::WithoutMatch;
                else throw UsageError("--binary-files is binary, text or without-match, not '" + value + "'");
                break;
            case kInclude: s.include.push_back(value); break;
            case kExclude: s.exclude.push_back(value); break;
            case kExcludeDir: s.excludeDir.push_back(value); break;
            case kLineBuffered: s.lineBuffered = true; break;
            case kVersion: version = true; break;
        }
    });
    if (version) {
        const LibVersionInfo* info = zorchGetLibVersion();
        Output out(STDOUT_FILENO);
        out.Write("zorstr grep " + std::string(info->versionText) + "\n" + info->name + " " + info->versionText +
                  ", built " + info->buildDate + "\n");
        return kExitMatch;
    }
    if (patternFileFailed) return kExitError;
    std::vector<std::string> operands = std::move(parsed);
    if (!patternsGiven) {
        if (operands.empty()) throw UsageError("needs a PATTERN");
        AddPatterns(operands.front(), patterns);
        operands.erase(operands.begin());
    }
    s.after = after >= 0 ? after : std::max<int64_t>(context, 0);
    s.before = before >= 0 ? before : std::max<int64_t>(context, 0);
    if (fixed) s.options.extended = false;  // a string has no comments or spacing
    if (!JoinPatterns(patterns, fixed, wordTest, lineTest, s)) return kExitError;
    if (colorWhen == "always") s.color = true;
    if (colorWhen == "auto") {
        const char* term = std::getenv("TERM");
        s.color = isatty(STDOUT_FILENO) && term != nullptr && std::strcmp(term, "dumb") != 0;
    }
    if (isatty(STDOUT_FILENO)) s.lineBuffered = true;

    bool defaultTree = operands.empty() && s.recursive;
    if (operands.empty()) operands.push_back(s.recursive ? "." : "-");
    auto searcher = Searcher::Make(s.pattern, s.options, &s.analysed, s.eol);
    if (searcher == nullptr) return kExitError;

    std::vector<Target> targets = ListTargets(s, operands, defaultTree);
    bool anyDirectory = defaultTree;
    for (const std::string& operand : operands) {
        std::error_code error;
        if (s.recursive && std::filesystem::is_directory(operand, error)) anyDirectory = true;
    }
    bool showName = s.names >= 0 ? s.names == 1 : (operands.size() > 1 || anyDirectory);
    if (s.jobs == 0) s.jobs = Processors();

    bool anySelected = false;
    bool ok = true;
    try {
        if (s.jobs > 1 && targets.size() > 1) {
            searcher.reset();
            ok = SearchInParallel(s, targets, showName, anySelected);
        } else {
            Output out(STDOUT_FILENO);
            bool groupsBefore = false;
            for (const Target& target : targets) {
                FileOutcome outcome =
                    SearchTarget(s, *searcher, target, showName, out, true, groupsBefore, s.jobs > 1);
                anySelected = anySelected || outcome.selected;
                ok = ok && !outcome.error;
                if (s.quiet && anySelected) break;
            }
        }
    } catch (const SearchError& error) {
        PrintError(error.what());
        return kExitError;
    }
    if (s.quiet && anySelected) return kExitMatch;
    if (!ok) return kExitError;
    return anySelected ? kExitMatch : kExitNoMatch;
}

}  // namespace zorstr
