// replace: the text with the matches of a pattern replaced through a format,
// line by line; lines without a match are copied as they are.
#include <unistd.h>

#include "zorstr.h"

namespace zorstr {

namespace {

const char kReplaceHelp[] =
    "Usage: zorstr replace [OPTION]... PATTERN FORMAT [FILE]...\n"
    "Copies the input to standard output with the first match of PATTERN in each\n"
    "line (every match with -g) replaced by FORMAT. In FORMAT, $& is the whole\n"
    "match, $1 to $N the groups; a backslash is dropped and the byte after it is\n"
    "read as usual (\\$1 is still group 1). $ needs a following & or group number.\n"
    "\n"
    "  -g, --global        replace every match, not only the first of each line\n"
    "  -i, --ignore-case   letters match either case\n"
    "      --multiline     compile with the multi-line option\n"
    "      --dotall        compile with the dot-all option\n"
    "      --extended      ignore white space and # comments in PATTERN\n"
    "      --utf8, --bytes subjects are UTF-8 (the default) or bytes\n"
    "      --match-limit=N a fixed match limit for every search (default: chosen from\n"
    "                      the line's length, so that only a search that exceeds the\n"
    "                      matcher's work budget or the stack fails); a line whose\n"
    "                      search exceeds it is reported and copied unchanged\n"
    "\n"
    "Each line is its own subject: a match never spans a line feed. A reference\n"
    "to a group that PATTERN does not have is an error, before any output.\n"
    "Exit status: 0 when the input was copied, with or without replacements;\n"
    "2 on an error.\n";

}  // namespace

int ReplaceCommand(int argc, char** argv) {
    enum { kGlobal, kIgnoreCase, kMultiline, kDotAll, kExtended, kUtf8, kBytes, kMatchLimit };
    const OptionSpec specs[] = {
        {'g', "global", false, kGlobal},       {'i', "ignore-case", false, kIgnoreCase},
        {0, "multiline", false, kMultiline},   {0, "dotall", false, kDotAll},
        {0, "extended", false, kExtended},     {0, "utf8", false, kUtf8},
        {0, "bytes", false, kBytes},           {0, "match-limit", true, kMatchLimit},
    };
    PatternOptions options;
    bool global = false;
    auto operands = ParseOptions(specs, kReplaceHelp, argc, argv, [&](int id, const std::string& value) {
        switch (id) {
            case kGlobal: global = true; break;
            case kIgnoreCase: options.ignoreCase = true; break;
            case kMultiline: options.multiline = true; break;
            case kDotAll: options.dotAll = true; break;
            case kExtended: options.extended = true; break;
            case kUtf8: options.utf8 = true; break;
            case kBytes: options.utf8 = false; break;
            case kMatchLimit:
                options.matchLimit = static_cast<int32_t>(ParseCount("--match-limit", value, 0, 0x7FFFFFFF));
                break;
        }
    });
    if (operands.size() < 2) throw UsageError("needs a PATTERN and a FORMAT");
    auto searcher = Searcher::Make(operands[0], options);
    if (searcher == nullptr) return kExitError;
    auto format = ReplaceFormat::Parse(operands[1]);
    if (format == nullptr) return kExitError;
    const int32_t groups = searcher->GroupCount();
    if (format->LargestReference() > groups) {
        PrintError("the format refers to group " + std::to_string(format->LargestReference()) + ", but '" +
                   operands[0] + "' has " + (groups == 0 ? "no groups" : groups == 1 ? "only group 1" : "only groups 1 to " + std::to_string(groups)));
        return kExitError;
    }
    operands.erase(operands.begin(), operands.begin() + 2);
    if (operands.empty()) operands.push_back("-");

    Output out(STDOUT_FILENO);
    bool error = false;
    std::string line;
    try {
        for (const std::string& name : operands) {
            auto input = OpenInput(name, name == "-" ? "(standard input)" : name);
            if (input == nullptr) {
                error = true;
                continue;
            }
            LineReader reader(*input, true);
            std::string_view block;
            int64_t lineNumber = 0;  // line feeds before the current block
            while (reader.Next(block)) {
                searcher->Walk(
                    block,
                    [&](size_t begin, size_t end) {
                        out.Write(block.data() + begin, end - begin);
                        return true;
                    },
                    [&](size_t begin, size_t end, Verdict verdict) {
                        line.clear();
                        if (verdict == Verdict::Match)
                            verdict = searcher->Replace(block.data() + begin, end - begin, global, *format, line);
                        if (verdict == Verdict::LimitExceeded) {
                            error = true;
                            int64_t number =
                                lineNumber + 1 + static_cast<int64_t>(CountLineFeeds(block.data(), begin));
                            PrintError(input->name + ":" + std::to_string(number) +
                                       ": " + searcher->LimitText() + "; copied unchanged");
                            line.assign(block.data() + begin, end - begin);
                        }
                        out.Write(line);
                        if (end < block.size()) out.Put('\n');
                        return true;
                    });
                lineNumber += static_cast<int64_t>(CountLineFeeds(block.data(), block.size()));
            }
            if (reader.failed()) error = true;
        }
    } catch (const SearchError& failure) {
        out.Flush();
        PrintError(failure.what());
        return kExitError;
    }
    // As sed: the input was copied, whether or not anything was replaced.
    return error ? kExitError : kExitMatch;
}

}  // namespace zorstr
