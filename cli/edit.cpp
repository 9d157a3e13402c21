// case, trim and split: streamed edits of whole inputs or of every line.
#include <unistd.h>

#include <algorithm>

#include "zorstr.h"

namespace zorstr {

namespace {

// Runs body on each operand (standard input when there is none); returns
// false when an input could not be read.
template <typename Body>
bool ForEachInput(const std::vector<std::string>& operands, Body body) {
    // Without operands the list becomes the single name "-", so both cases go through the same
    // loop.
    std::vector<std::string> names = operands.empty() ? std::vector<std::string>{"-"} : operands;
    bool ok = true;
    for (const std::string& name : names) {
        auto input = OpenInput(name, name == "-" ? "(standard input)" : name);
        // The || keeps body from running on an input that failed to open. A failure is only
        // remembered: the names after it are still processed, and the caller turns the false
        // result into the exit status.
        if (input == nullptr || !body(*input)) ok = false;
    }
    return ok;
}

// Calls line(text, hasNewline) for every line of the input.
template <typename LineBody>
bool ForEachLine(Input& input, LineBody line) {
    // Next hands out blocks of text that are cut into lines here. Text after the last line feed of
    // a block is passed on as a line with hasNewline false, so the callback can tell an unfinished
    // last line from a finished one.
    LineReader reader(input, true);
    std::string_view block;
    while (reader.Next(block)) {
        const char* p = block.data();
        const char* end = p + block.size();
        while (p < end) {
            // The index found counts from p, not from the start of the block. With "ab\ncd" the
            // first search gives 2, so line gets "ab" and true and p moves to "c"; the second
            // leaves at negative, so line gets "cd" and false.
            int32_t at = -1;
            zorsFindC_8u(reinterpret_cast<const uint8_t*>(p), static_cast<int32_t>(end - p), '\n', &at);
            const char* stop = at < 0 ? end : p + at;
            line(std::string_view(p, static_cast<size_t>(stop - p)), at >= 0);
            // After a line feed that ends the block p equals end, which stops the loop without
            // reporting an extra empty line.
            p = at < 0 ? end : stop + 1;
        }
    }
    // Next also returns false when reading fails, so the end of the loop alone does not mean that
    // the whole input was seen.
    return !reader.failed();
}

const char kCaseHelp[] =
    "Usage: zorstr case --upper|--lower [FILE]...\n"
    "Copies the input to standard output with the Latin letters a-z mapped to A-Z\n"
    "(--upper) or A-Z to a-z (--lower); every other byte is left as it is.\n";

const char kTrimHelp[] =
    "Usage: zorstr trim [--set SET] [--start|--end] [FILE]...\n"
    "Removes the bytes of SET from both ends of every line (default: space, tab,\n"
    "carriage return, vertical tab, form feed).\n"
    "  --set SET   the bytes to trim; \\t \\n \\r \\0 \\\\ and \\xHH are understood\n"
    "  --start     trim the start of each line only\n"
    "  --end       trim the end of each line only\n";

const char kSplitHelp[] =
    "Usage: zorstr split --delim C [FILE]...\n"
    "Splits every line at the byte C and prints the pieces, one per line. Two\n"
    "neighbouring delimiters give an empty piece, a delimiter at the end of a line\n"
    "none, and an empty line no piece at all. C may be written as \\t, \\xHH and the\n"
    "like.\n";

}  // namespace

int CaseCommand(int argc, char** argv) {
    enum { kUpper, kLower };
    const OptionSpec specs[] = {{'u', "upper", false, kUpper}, {'l', "lower", false, kLower}};
    // Holds the id of the chosen option, or -1 for none. kUpper is 0, hence the tests against 0 by
    // sign; giving the same option twice is accepted.
    int mode = -1;
    auto operands = ParseOptions(specs, kCaseHelp, argc, argv, [&](int id, const std::string&) {
        if (mode >= 0 && mode != id) throw UsageError("--upper and --lower exclude each other");
        mode = id;
    });
    if (mode < 0) throw UsageError("needs --upper or --lower");
    Output out(STDOUT_FILENO);
    // One buffer serves all the inputs and is changed in place. Each byte is mapped without regard
    // to its neighbours, so nothing has to be carried from one chunk to the next.
    std::vector<char> chunk(ChunkSize());
    bool ok = ForEachInput(operands, [&](Input& input) {
        BlockReader reader(input, true);
        for (;;) {
            ptrdiff_t got = reader.Read(chunk.data(), chunk.size());
            if (got < 0) return false;
            if (got == 0) return true;
            auto* bytes = reinterpret_cast<uint8_t*>(chunk.data());
            if (mode == kUpper)
                zorsUppercaseLatin_8u_I(bytes, static_cast<int32_t>(got));
            else
                zorsLowercaseLatin_8u_I(bytes, static_cast<int32_t>(got));
            out.Write(chunk.data(), static_cast<size_t>(got));
        }
    });
    return ok ? kExitMatch : kExitError;
}

int TrimCommand(int argc, char** argv) {
    enum { kSet, kStart, kEnd };
    const OptionSpec specs[] = {{0, "set", true, kSet}, {0, "start", false, kStart}, {0, "end", false, kEnd}};
    // The line feed is missing from the default because ForEachLine has already taken it off the
    // line.
    std::string set = " \t\r\v\f";
    bool startOnly = false, endOnly = false;
    auto operands = ParseOptions(specs, kTrimHelp, argc, argv, [&](int id, const std::string& value) {
        // A given SET replaces the default set and does not add to it. Its length is passed along
        // with its bytes, so a zero byte can be a member.
        if (id == kSet) set = Unescape(value);
        if (id == kStart) startOnly = true;
        if (id == kEnd) endOnly = true;
    });
    if (startOnly && endOnly) throw UsageError("--start and --end exclude each other");
    // The three functions take the same arguments, so the choice is made once here and not for
    // every line.
    auto trim = startOnly ? zorsTrimStartCAny_8u : endOnly ? zorsTrimEndCAny_8u : zorsTrimCAny_8u;
    const auto* setBytes = reinterpret_cast<const uint8_t*>(set.data());
    Output out(STDOUT_FILENO);
    std::vector<char> kept;
    bool ok = ForEachInput(operands, [&](Input& input) {
        return ForEachLine(input, [&](std::string_view line, bool hasNewline) {
            // The buffer grows to the longest line met and is then reused. The extra byte gives
            // even an empty line a real destination.
            if (kept.size() < line.size() + 1) kept.resize(line.size() + 1);
            int32_t keptLen = 0;
            trim(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int32_t>(line.size()), setBytes,
                 static_cast<int32_t>(set.size()), reinterpret_cast<uint8_t*>(kept.data()), &keptLen);
            out.Write(kept.data(), static_cast<size_t>(keptLen));
            // The line feed is put back where the input had one, so a last line without it stays
            // without it.
            if (hasNewline) out.Put('\n');
        });
    });
    return ok ? kExitMatch : kExitError;
}

int SplitCommand(int argc, char** argv) {
    enum { kDelim };
    const OptionSpec specs[] = {{'d', "delim", true, kDelim}};
    std::string delim;
    auto operands = ParseOptions(specs, kSplitHelp, argc, argv, [&](int, const std::string& value) {
        delim = Unescape(value);
    });
    // This also catches a missing --delim, since delim starts empty. The length is taken after
    // Unescape: \x2C is one byte and passes, ab is two and is refused.
    if (delim.size() != 1) throw UsageError("--delim needs exactly one byte");
    Output out(STDOUT_FILENO);
    std::vector<char> piece;
    bool ok = ForEachInput(operands, [&](Input& input) {
        return ForEachLine(input, [&](std::string_view line, bool) {
            // One slot as large as the rest of the line: each call hands back
            // the next whole piece, and the delimiter after it is passed over.
            if (piece.size() < line.size() + 1) piece.resize(line.size() + 1);
            // Start of the part not yet split. For "a,,b" at the comma it goes 0, 2, 3 and the
            // pieces are "a", "" and "b". An empty line does not enter the loop and prints
            // nothing; for "a," at most moves to 2, the line's end, so no empty piece follows.
            size_t at = 0;
            while (at < line.size()) {
                uint8_t* slot = reinterpret_cast<uint8_t*>(piece.data());
                // room and slots carry values both ways: in go the size of the slot and the number
                // of slots, out come the length of the piece and the number of pieces. They must
                // therefore be set afresh on every round.
                int32_t room = static_cast<int32_t>(line.size() - at);
                int32_t slots = 1;
                StatusCode status = zorsSplitC_8u_D2L(reinterpret_cast<const uint8_t*>(line.data() + at),
                                                      static_cast<int32_t>(line.size() - at),
                                                      static_cast<uint8_t>(delim[0]), &slot, &room, &slots);
                if (slots < 1) break;
                out.Write(piece.data(), static_cast<size_t>(room));
                out.Put('\n');
                if (status != StatusPiecesLeftOver) break;
                // The added one steps over the delimiter that ended this piece.
                at += static_cast<size_t>(room) + 1;
            }
        });
    });
    return ok ? kExitMatch : kExitError;
}

}  // namespace zorstr
