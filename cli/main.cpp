// zorstr: grep, replace, find, convert, hash and edit text with the zorCH
// string library.
#include <cstdio>
#include <cstring>
#include <string>

#include "zorstr.h"

namespace {

const char kHelp[] =
    "Usage: zorstr COMMAND [OPTION]... [ARG]...\n"
    "Text tools built on the zorCH string library. Files are streamed in chunks;\n"
    "no FILE, or -, reads standard input.\n"
    "\n"
    "Commands:\n"
    "  grep PATTERN [FILE]...         print the lines that match a regular expression\n"
    "  replace PATTERN FORMAT [FILE]... replace matches through a format ($1, $&)\n"
    "  find NEEDLE [FILE]...          byte offsets of a substring or of a byte set\n"
    "  convert --from E --to E [FILE] transcode between utf8, utf16le and utf16be\n"
    "  hash [FILE]...                 32-bit hashes of whole files\n"
    "  case --upper|--lower [FILE]... map Latin letters to one case\n"
    "  trim [--set SET] [FILE]...     trim bytes of a set from both ends of every line\n"
    "  split --delim C [FILE]...      print the pieces of every line, one per line\n"
    "  debug-pattern PATTERN          print the compiled program of a pattern\n"
    "  version                        versions of the tool and of the library\n"
    "\n"
    "'zorstr COMMAND --help' describes a command. Exit status: 0 when something\n"
    "matched or the command succeeded, 1 when nothing matched, 2 on an error.\n";

const char kVersionHelp[] =
    "Usage: zorstr version\n"
    "Prints the version of zorstr and the name, version and build date of the\n"
    "zorCH library it runs on.\n";

int VersionCommand(int argc, char** argv) {
    auto operands = zorstr::ParseOptions({}, kVersionHelp, argc, argv, [](int, const std::string&) {});
    if (!operands.empty()) throw zorstr::UsageError("version takes no operands");
    // The tool's own version line also prints the library's versionText, so the two numbers are
    // always equal.
    const LibVersionInfo* version = zorchGetLibVersion();
    std::printf("zorstr %s\n%s %s, built %s\n", version->versionText, version->name, version->versionText,
                version->buildDate);
    return zorstr::kExitMatch;
}

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"grep", zorstr::GrepCommand},     {"replace", zorstr::ReplaceCommand}, {"find", zorstr::FindCommand},
    {"convert", zorstr::ConvertCommand}, {"hash", zorstr::HashCommand},     {"case", zorstr::CaseCommand},
    {"trim", zorstr::TrimCommand},     {"split", zorstr::SplitCommand},     {"version", VersionCommand},
    {"debug-pattern", zorstr::DebugPatternCommand},
};

}  // namespace

int main(int argc, char** argv) {
    // A missing command is an error, so the help goes to stderr; help that was asked for goes to
    // stdout with a success status.
    if (argc < 2) {
        std::fputs(kHelp, stderr);
        return zorstr::kExitError;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "help") {
        std::fputs(kHelp, stdout);
        return zorstr::kExitMatch;
    }
    // Rewritten before the lookup, so the option takes the same path as the version command.
    if (name == "--version") name = "version";
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        return zorstr::RunOnBigStack([&]() -> int {
            // The catch is inside the lambda, so a UsageError doesn't have to pass through
            // RunOnBigStack; other exception types are not caught here.
            try {
                // For "zorstr hash -u 16 f", argc 5 becomes 3 and argv[0] is "-u", so commands
                // must not skip a program name.
                return command.run(argc - 2, argv + 2);
            } catch (const zorstr::UsageError& error) {
                zorstr::PrintError(name + ": " + error.what() + " (see 'zorstr " + name + " --help')");
                return zorstr::kExitError;
            }
        });
    }
    zorstr::PrintError("unknown command '" + name + "' (see 'zorstr --help')");
    return zorstr::kExitError;
}
