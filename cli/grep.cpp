// grep: the lines that match a regular expression, with grep's options,
// output and exit statuses.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "zorstr.h"

namespace zorstr {

namespace {

const char kGrepHelp[] =
    "Usage: zorstr grep [OPTION]... PATTERN [FILE]...\n"
    "Prints the lines of the FILEs (standard input without FILE, - for standard\n"
    "input, the working directory with -r) that match the Perl-style PATTERN.\n"
    "Each line is searched as its own subject: a match never spans a line feed.\n"
    "\n"
    "  -i, --ignore-case      letters match either case\n"
    "  -v, --invert-match     select the lines that do not match\n"
    "  -o, --only-matching    print each non-empty match on its own line\n"
    "  -c, --count            print the number of selected lines per file\n"
    "  -l, --files-with-matches  print only the names of files with a selected line\n"
    "  -q, --quiet            print nothing; the exit status tells\n"
    "  -n, --line-number      put the line number before each line\n"
    "  -H, --with-filename    put the file name before each line\n"
    "  -h, --no-filename      never put the file name (default: with several files)\n"
    "  -m, --max-count=NUM    stop a file after NUM selected lines\n"
    "  -r, --recursive        search directories and everything below them\n"
    "  -j, --jobs=N           search N files at once; the output keeps the file order\n"
    "      --color[=WHEN]     highlight matches, file names and line numbers: auto,\n"
    "                         always or never (auto: when standard output is a terminal)\n"
    "      --multiline        compile with the multi-line option (^ and $ at line\n"
    "                         feeds; each line is its own subject, so grep always\n"
    "                         behaves so)\n"
    "      --dotall           compile with the dot-all option (a match still never\n"
    "                         leaves its line)\n"
    "      --extended         ignore white space and # comments in PATTERN\n"
    "      --utf8             subjects are UTF-8: . and classes take whole characters\n"
    "                         (the default)\n"
    "      --bytes            subjects are bytes\n"
    "      --match-limit=N    the matcher's budget per search (default 4000000); a line\n"
    "                         that exceeds it is reported and skipped\n"
    "\n"
    "Exit status: 0 when a line was selected, 1 when none was, 2 on an error.\n";

// Each sequence sets a colour and then clears to the end of the line; kColorEnd resets the colour
// and clears in the same way.
const char kMatchColor[] = "\033[01;31m\033[K";
const char kNameColor[] = "\033[35m\033[K";
const char kNumberColor[] = "\033[32m\033[K";
const char kSeparatorColor[] = "\033[36m\033[K";
const char kColorEnd[] = "\033[m\033[K";

// Filled in by GrepCommand and read through const references afterwards, which lets several
// threads share one object.
struct GrepSettings {
    std::string pattern;
    PatternOptions options;
    bool invert = false, onlyMatching = false, count = false, filesWithMatches = false, quiet = false;
    bool lineNumbers = false, recursive = false, color = false;
    int names = -1;  // -1: decided by the number of files
    // -1 means no limit. 0 is a real limit, for which Run returns before reading.
    int64_t maxCount = -1;
    int jobs = 1;
};

// What searching one file gave.
struct FileOutcome {
    bool selected = false;  // a line was selected
    bool error = false;
};

// Searches one input and writes grep's output for it.
class FileGrep {
public:
    FileGrep(const GrepSettings& settings, Searcher& searcher, Output& out, Input& input, bool showName,
             bool progress)
        : s_(settings), searcher_(searcher), out_(out), input_(input), showName_(showName), progress_(progress) {}

    // Walk splits each block into runs without a match and lines with a verdict. With -v the runs
    // are selected line by line through SelectRun, otherwise the matching lines go to Select
    // directly. Select counts, prints and sets done_, which ends both the walk and the reading.
    // Line numbers and counts live in the object, so each input needs its own FileGrep.
    FileOutcome Run() {
        FileOutcome outcome;
        if (s_.maxCount == 0) return outcome;  // as grep: nothing read, nothing printed
        LineReader reader(input_, progress_);
        std::string_view block;
        while (!done_ && reader.Next(block)) {
            // Both must be set before Walk, since its callbacks work with offsets into block_.
            // counted_ is such an offset and starts again at 0, while lineNumber_ goes on through
            // the whole input.
            block_ = block;
            counted_ = 0;
            searcher_.Walk(
                block,
                [&](size_t begin, size_t end) {
                    if (s_.invert) SelectRun(begin, end);
                    return !done_;
                },
                [&](size_t begin, size_t end, Verdict verdict) {
                    // Tested before the -v setting: a line over the limit has no known answer, so
                    // it is selected neither with -v nor without.
                    if (verdict == Verdict::LimitExceeded) {
                        ReportLimit(begin);
                    } else if (!s_.invert) {
                        Select(begin, end);
                    }
                    return !done_;
                });
            // Counts the line feeds after the last line whose number was asked for, so that the
            // next block starts from the right number.
            AdvanceLineNumber(block.size());
        }
        // Next returns false on a failure as well as at the end. Lines selected before the failure
        // still count in the outcome.
        if (reader.failed()) error_ = true;
        // The count is printed even when it is 0, unless -q or -l has taken its place; with those
        // two the search stops at the first selected line and the number would mean nothing.
        if (s_.count && !s_.quiet && !s_.filesWithMatches) {
            Prefix(false);
            out_.Write(std::to_string(selected_));
            out_.Put('\n');
        }
        if (s_.filesWithMatches && selected_ > 0 && !s_.quiet) {
            if (s_.color) out_.Write(kNameColor);
            out_.Write(input_.name);
            if (s_.color) out_.Write(kColorEnd);
            out_.Put('\n');
        }
        outcome.selected = selected_ > 0;
        outcome.error = error_;
        return outcome;
    }

private:
    // Line number of the line that starts at begin in the current block.
    int64_t LineNumber(size_t begin) {
        // Only the stretch since the previous call is counted, so within a block begin must not go
        // down between calls; asking again for the same begin gives the same number. In "a\nb\nc"
        // the line at 4 has two line feeds before it and gets number 3.
        AdvanceLineNumber(begin);
        return lineNumber_ + 1;
    }
    void AdvanceLineNumber(size_t to) {
        // A position already passed changes nothing, so no line feed is counted twice.
        if (to > counted_) {
            lineNumber_ += static_cast<int64_t>(CountLineFeeds(block_.data() + counted_, to - counted_));
            counted_ = to;
        }
    }

    void ReportLimit(size_t begin) {
        // The file is marked as failed but done_ is left alone, so the lines after this one are
        // still searched.
        error_ = true;
        PrintError(input_.name + ":" + std::to_string(LineNumber(begin)) +
                   ": the line exceeds the match limit (" + std::to_string(searcher_.matchLimit()) +
                   "); skipped (see --match-limit)");
    }

    // The lines of block_[begin, end), which hold no match, selected with -v.
    void SelectRun(size_t begin, size_t end) {
        size_t p = begin;
        // done_ is looked at before every line, because --max-count can be reached in the middle
        // of a run: with NUM 2 a run of five lines ends after the second.
        while (p < end && !done_) {
            const char* nl =
                static_cast<const char*>(std::memchr(block_.data() + p, '\n', end - p));
            // The last line of a run may have no line feed; it then reaches to end, and p becomes
            // end + 1, which stops the loop. Two neighbouring line feeds give an empty line, which
            // is selected like the others.
            size_t le = nl == nullptr ? end : static_cast<size_t>(nl - block_.data());
            Select(p, le);
            p = le + 1;
        }
    }

    // begin is needed only when the line number is wanted; the count line calls this with the name
    // alone.
    void Prefix(bool withNumber, size_t begin = 0, char separator = ':') {
        if (showName_) {
            if (s_.color) out_.Write(kNameColor);
            out_.Write(input_.name);
            if (s_.color) out_.Write(kColorEnd);
            Separator(separator);
        }
        if (withNumber) {
            if (s_.color) out_.Write(kNumberColor);
            out_.Write(std::to_string(LineNumber(begin)));
            if (s_.color) out_.Write(kColorEnd);
            Separator(separator);
        }
    }
    void Separator(char separator) {
        if (s_.color) out_.Write(kSeparatorColor);
        out_.Put(separator);
        if (s_.color) out_.Write(kColorEnd);
    }

    void Select(size_t begin, size_t end) {
        // Counted before anything else, since every way out of this function relies on the line
        // being included.
        ++selected_;
        if (s_.quiet || s_.filesWithMatches) {
            done_ = true;  // the answer for this file is known
            return;
        }
        if (!s_.count) Print(begin, end);
        // The test follows Print, so the line that reaches the limit is itself still printed.
        if (s_.maxCount >= 0 && selected_ >= s_.maxCount) done_ = true;
    }

    void Print(size_t begin, size_t end) {
        const char* line = block_.data() + begin;
        size_t size = end - begin;
        // Walk tells which lines match but not where. The places are needed only for -o and for
        // colours, so a plain print is spared the second search; lines selected with -v have no
        // matches to show.
        bool wantMatches = !s_.invert && (s_.onlyMatching || s_.color);
        // The line is searched alone, and the spans in matches_ count from its first byte, not
        // from the block.
        if (wantMatches && searcher_.All(line, size, matches_) == Verdict::LimitExceeded) {
            ReportLimit(begin);
            return;
        }
        if (s_.onlyMatching) {
            if (s_.invert) return;  // selected lines hold no match to print
            for (const Span& m : matches_) {
                // An empty match prints nothing: x* on "abc" selects the line, yet -o gives no
                // output for it.
                if (m.length == 0) continue;
                // Every match gets its own prefix; the number repeats because begin stays the
                // same.
                Prefix(s_.lineNumbers, begin);
                if (s_.color) out_.Write(kMatchColor);
                out_.Write(line + m.start, m.length);
                if (s_.color) out_.Write(kColorEnd);
                out_.Put('\n');
            }
            return;
        }
        Prefix(s_.lineNumbers, begin);
        if (wantMatches) {
            // End of the part already written. For foo in "foo bar foo" the loop writes the match
            // [0,3), then " bar " plain, then the match [8,11), and the rest after the loop is
            // empty. This relies on the spans coming in order and without overlap.
            size_t at = 0;
            for (const Span& m : matches_) {
                // Skipping leaves at where it was, so the text around an empty match is written
                // with the next part.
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
        // Written for every line, so a last line that had no line feed in the input gets one in
        // the output.
        out_.Put('\n');
    }

    const GrepSettings& s_;
    Searcher& searcher_;
    Output& out_;
    Input& input_;
    bool showName_;
    bool progress_;
    std::string_view block_;
    size_t counted_ = 0;      // line feeds of block_ before this are in lineNumber_
    int64_t lineNumber_ = 0;  // line feeds seen
    int64_t selected_ = 0;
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

// Appends the regular files below top in sorted order, calling itself for each directory at its
// place in that order.
void AddTree(const std::string& top, std::vector<Target>& targets) {
    namespace fs = std::filesystem;
    std::vector<fs::path> entries;
    std::error_code error;
    // The forms with an error code are used so that an unreadable directory ends the loop and does
    // not throw.
    for (fs::directory_iterator it(top, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) {
        PrintError(top + ": " + error.message());
        // Nothing of a directory that failed is searched, not even the entries read before the
        // error. The one target added in their place carries the failure to the exit status
        // without a second message.
        targets.push_back({top, top, true});
        return;
    }
    // A directory is read in no fixed order; sorting makes the output the same from run to run.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        std::string name = entry.string();
        std::error_code statError;
        // symlink_status does not follow links, so a symbolic link counts as neither a directory
        // nor a regular file and is left out. This also keeps a link to a parent directory from
        // causing endless recursion. Pipes, sockets and devices met in the tree are passed over as
        // well.
        fs::file_status status = fs::symlink_status(entry, statError);
        if (fs::is_directory(status))
            AddTree(entry.string(), targets);
        else if (fs::is_regular_file(status))
            targets.push_back({entry.string(), name});
    }
}

// defaultTree: the working directory searched for want of operands, whose
// files are shown without a leading "./".
std::vector<Target> ListTargets(const std::vector<std::string>& operands, bool recursive, bool defaultTree) {
    std::vector<Target> targets;
    for (const std::string& operand : operands) {
        std::error_code error;
        // "-" means standard input even when a directory has that name. Without -r, or for a name
        // that is no directory, the operand becomes a target as it stands, and any trouble shows
        // when it is opened.
        if (recursive && operand != "-" && std::filesystem::is_directory(operand, error)) {
            std::vector<Target> tree;
            AddTree(operand, tree);
            for (Target& t : tree) {
                // rfind with position 0 tests for a prefix: "./src/a" is shown as "src/a", while
                // path keeps its "./". When the user names "." explicitly the prefix stays.
                if (defaultTree && t.shown.rfind("./", 0) == 0) t.shown.erase(0, 2);
                targets.push_back(std::move(t));
            }
        } else {
            targets.push_back({operand, operand == "-" ? "(standard input)" : operand});
        }
    }
    return targets;
}

FileOutcome SearchTarget(const GrepSettings& settings, Searcher& searcher, const Target& target, bool showName,
                         Output& out, bool progress) {
    FileOutcome outcome;
    // The message went out while listing, so only the error is passed on.
    if (target.missing) {
        outcome.error = true;
        return outcome;
    }
    auto input = OpenInput(target.path, target.shown);
    if (input == nullptr) {
        outcome.error = true;
        return outcome;
    }
    return FileGrep(settings, searcher, out, *input, showName, progress).Run();
}

// Searches the targets on several threads; each file's output is gathered
// and written in the order of the files.
bool SearchInParallel(const GrepSettings& settings, const std::vector<Target>& targets, bool showName,
                      bool& anySelected) {
    // Each slot belongs to the one worker that drew its index until ready is set; after that the
    // writing loop owns it.
    struct Slot {
        std::string output;
        FileOutcome outcome;
        bool ready = false;
    };
    // Sized before the threads start and not resized later, so the workers can hold references
    // into it.
    std::vector<Slot> slots(targets.size());
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::atomic<size_t> nextTarget{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> stop{false};

    auto worker = [&] {
        // Each worker compiles the pattern for itself, so the threads share no Searcher.
        auto searcher = Searcher::Make(settings.pattern, settings.options);
        for (;;) {
            // Each index goes to exactly one worker. With 3 targets and 2 workers the indexes 0, 1
            // and 2 are searched, and each worker leaves when it draws 3 or more.
            size_t index = nextTarget.fetch_add(1);
            if (index >= targets.size()) break;
            Slot& slot = slots[index];
            // A worker without a searcher, or one that sees stop, still draws indexes and marks
            // their slots ready. Leaving at once would make the writing loop wait forever for
            // those slots.
            if (searcher != nullptr && !stop.load()) {
                try {
                    // out ends with this block, before ready is set, so nothing is still writing
                    // to the string when the other thread reads it.
                    Output out(&slot.output);
                    slot.outcome = SearchTarget(settings, *searcher, targets[index], showName, out, false);
                } catch (const SearchError& error) {
                    // Caught here because the error arises on a worker, outside the try block of
                    // GrepCommand. The slot's outcome was not assigned in this case, so the
                    // separate flag failed carries the error.
                    PrintError(error.what());
                    failed = true;
                    stop = true;
                }
                // With -q one selected line settles the exit status, so files not yet begun need
                // no search.
                if (settings.quiet && slot.outcome.selected) stop = true;
            }
            // ready is set under the mutex that the waiting loop holds while testing it. That way
            // the wake-up cannot be missed, and the output is complete when ready is seen.
            std::lock_guard<std::mutex> lock(mutex);
            slot.ready = true;
            readyChanged.notify_all();
        }
    };
    // More threads than targets would find nothing to do. The object is declared after everything
    // the workers capture, so it is destroyed before those variables are.
    BigStackThreads threads(std::min(static_cast<size_t>(settings.jobs), targets.size()), worker);

    Output out(STDOUT_FILENO);
    bool error = false;
    // Goes through the files in order, not as they finish: a file that is done early waits in its
    // slot until all files before it are written.
    for (Slot& slot : slots) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The condition is tested before waiting too, so a slot that became ready earlier does
            // not block.
            readyChanged.wait(lock, [&] { return slot.ready; });
        }
        out.Write(slot.output);
        // Swapping with an empty string gives the memory back at once, which clear() need not do;
        // otherwise the output of every file would pile up until the end.
        std::string().swap(slot.output);
        anySelected = anySelected || slot.outcome.selected;
        error = error || slot.outcome.error;
    }
    out.Flush();
    return !(error || failed.load());
}

}  // namespace

int GrepCommand(int argc, char** argv) {
    enum {
        kIgnoreCase, kInvert, kOnly, kCount, kList, kQuiet, kNumber, kNames, kNoNames, kMax, kRecursive, kJobs,
        kColor, kMultiline, kDotAll, kExtended, kUtf8, kBytes, kMatchLimit
    };
    const OptionSpec specs[] = {
        {'i', "ignore-case", false, kIgnoreCase},  {'v', "invert-match", false, kInvert},
        {'o', "only-matching", false, kOnly},      {'c', "count", false, kCount},
        {'l', "files-with-matches", false, kList}, {'q', "quiet", false, kQuiet},
        {'n', "line-number", false, kNumber},      {'H', "with-filename", false, kNames},
        {'h', "no-filename", false, kNoNames},     {'m', "max-count", true, kMax},
        {'r', "recursive", false, kRecursive},     {'j', "jobs", true, kJobs},
        {0, "color", false, kColor},               {0, "colour", false, kColor},
        {0, "multiline", false, kMultiline},       {0, "dotall", false, kDotAll},
        {0, "extended", false, kExtended},         {0, "utf8", false, kUtf8},
        {0, "bytes", false, kBytes},               {0, "match-limit", true, kMatchLimit},
    };
    // --color takes its value only after "=", as in grep.
    std::vector<char*> words;
    std::string colorWhen = "never";
    // The loop starts at 0, so words keeps argv[0] and has the same shape as argv when
    // ParseOptions gets it.
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i];
        if (word.rfind("--color=", 0) == 0 || word.rfind("--colour=", 0) == 0) {
            // "--color=always" gives "always"; "--color=" gives an empty word, which the test
            // below refuses.
            colorWhen = word.substr(word.find('=') + 1);
            if (colorWhen != "auto" && colorWhen != "always" && colorWhen != "never")
                throw UsageError("--color is auto, always or never, not '" + colorWhen + "'");
            continue;
        }
        // From here on the words are copied unread, "--" included, so a pattern such as --color=x
        // after it stays a pattern and ParseOptions still sees the end of the options.
        if (word == "--") {
            for (; i < argc; ++i) words.push_back(argv[i]);
            break;
        }
        words.push_back(argv[i]);
    }
    GrepSettings s;
    auto operands = ParseOptions(specs, kGrepHelp, static_cast<int>(words.size()), words.data(),
                                 [&](int id, const std::string& value) {
        // Options that contradict each other, such as -H and -h or --utf8 and --bytes, write the
        // same field, so the later one wins.
        switch (id) {
            case kIgnoreCase: s.options.ignoreCase = true; break;
            case kInvert: s.invert = true; break;
            case kOnly: s.onlyMatching = true; break;
            case kCount: s.count = true; break;
            case kList: s.filesWithMatches = true; break;
            case kQuiet: s.quiet = true; break;
            case kNumber: s.lineNumbers = true; break;
            case kNames: s.names = 1; break;
            case kNoNames: s.names = 0; break;
            case kMax: s.maxCount = ParseCount("--max-count", value, 0, INT64_MAX); break;
            case kRecursive: s.recursive = true; break;
            case kJobs: s.jobs = static_cast<int>(ParseCount("--jobs", value, 1, 256)); break;
            case kColor: colorWhen = "auto"; break;
            case kMultiline: s.options.multiline = true; break;
            case kDotAll: s.options.dotAll = true; break;
            case kExtended: s.options.extended = true; break;
            case kUtf8: s.options.utf8 = true; break;
            case kBytes: s.options.utf8 = false; break;
            case kMatchLimit:
                // The upper bound is the largest int32_t, so the cast loses nothing.
                s.options.matchLimit = static_cast<int32_t>(ParseCount("--match-limit", value, 0, 0x7FFFFFFF));
                break;
        }
    });
    if (operands.empty()) throw UsageError("needs a PATTERN");
    s.pattern = operands.front();
    operands.erase(operands.begin());
    if (colorWhen == "always") s.color = true;
    if (colorWhen == "auto") {
        const char* term = std::getenv("TERM");
        // Automatic colour needs a terminal and a TERM that is set and not "dumb"; the null test
        // must come before strcmp.
        s.color = isatty(STDOUT_FILENO) && term != nullptr && std::strcmp(term, "dumb") != 0;
    }

    // Must be worked out before the next line, which fills the empty operand list.
    bool defaultTree = operands.empty() && s.recursive;
    if (operands.empty()) operands.push_back(s.recursive ? "." : "-");
    // Compiled before any directory is listed, so a pattern that cannot be used ends the command
    // before that work starts.
    auto searcher = Searcher::Make(s.pattern, s.options);
    if (searcher == nullptr) return kExitError;

    std::vector<Target> targets = ListTargets(operands, s.recursive, defaultTree);
    // With a directory among the operands names are shown even if it holds a single file, since
    // the user did not name that file. -h still turns them off.
    bool anyDirectory = defaultTree;
    for (const std::string& operand : operands) {
        std::error_code error;
        if (s.recursive && std::filesystem::is_directory(operand, error)) anyDirectory = true;
    }
    bool showName = s.names >= 0 ? s.names == 1 : (operands.size() > 1 || anyDirectory);

    bool anySelected = false;
    bool ok = true;
    try {
        if (s.jobs > 1 && targets.size() > 1) {
            // The workers make their own searchers, so this one is released before they start.
            searcher.reset();
            ok = SearchInParallel(s, targets, showName, anySelected);
        } else {
            Output out(STDOUT_FILENO);
            for (const Target& target : targets) {
                FileOutcome outcome = SearchTarget(s, *searcher, target, showName, out, true);
                anySelected = anySelected || outcome.selected;
                ok = ok && !outcome.error;
                // The remaining files cannot change the exit status any more.
                if (s.quiet && anySelected) break;
            }
        }
    } catch (const SearchError& error) {
        PrintError(error.what());
        return kExitError;
    }
    // With -q a selected line outranks an error: if one file is missing and another has a match,
    // the status is kExitMatch. Without -q the same run gives kExitError, so the order of these
    // tests matters.
    if (s.quiet && anySelected) return kExitMatch;
    if (!ok) return kExitError;
    return anySelected ? kExitMatch : kExitNoMatch;
}

}  // namespace zorstr
