// debug-pattern: the compiled program of a pattern, as the library holds it.
#include <cstdio>

#include "zorch.hpp"
#include "zorstr.h"

namespace zorstr {

namespace {

const char kDebugPatternHelp[] =
    "Usage: zorstr debug-pattern [OPTION]... PATTERN\n"
    "Compiles PATTERN and prints its program: the instruction and capture counts\n"
    "and the options, the required literal (the literal every match ends with,\n"
    "which the search looks for first), the literal-prefix kind, and then every\n"
    "instruction with its operands, indented by group nesting.\n"
    "\n"
    "  -i, --ignore-case   compile with the ignore-case option\n"
    "      --multiline     compile with the multi-line option\n"
    "      --dotall        compile with the dot-all option\n"
    "      --extended      ignore white space and # comments in PATTERN\n"
    "  -g, --global        compile with the global option\n"
    "\n"
    "Exit status: 0 when the pattern compiled, 2 on an error.\n";

}  // namespace

int DebugPatternCommand(int argc, char** argv) {
    enum { kIgnoreCase, kMultiline, kDotAll, kExtended, kGlobal };
    const OptionSpec specs[] = {
        {'i', "ignore-case", false, kIgnoreCase}, {0, "multiline", false, kMultiline},
        {0, "dotall", false, kDotAll},           {0, "extended", false, kExtended},
        {'g', "global", false, kGlobal},
    };
    PatternOptions options;
    bool global = false;
    auto operands = ParseOptions(specs, kDebugPatternHelp, argc, argv, [&](int id, const std::string&) {
        switch (id) {
            case kIgnoreCase: options.ignoreCase = true; break;
            case kMultiline: options.multiline = true; break;
            case kDotAll: options.dotAll = true; break;
            case kExtended: options.extended = true; break;
            case kGlobal: global = true; break;
        }
    });
    if (operands.size() != 1) throw UsageError("needs exactly one PATTERN");
    auto pattern = Pattern::Compile(operands[0], options, global);
    if (pattern == nullptr) return kExitError;
    const std::string dump = zorch::dump_program(*pattern->state());
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    return kExitMatch;
}

}  // namespace zorstr
