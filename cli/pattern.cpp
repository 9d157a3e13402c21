// Compiling patterns and replacement formats, with the pattern error shown
// under a caret.
#include <cstring>

#include "zorstr.h"

namespace zorstr {

namespace {

// Shows the pattern with a caret under the faulty byte: one line of message,
// the pattern, the caret.
void PrintPatternError(const std::string& pattern, StatusCode status, int32_t offset) {
    std::string text = "bad pattern: " + std::string(StatusName(status)) + " (" + std::to_string(status) +
                       ") at offset " + std::to_string(offset) + "\n  " + pattern + "\n  ";
    // Tabs keep their width in the caret line so that the caret stays under its byte.
    for (int32_t i = 0; i < offset && i < static_cast<int32_t>(pattern.size()); ++i)
        text += pattern[static_cast<size_t>(i)] == '\t' ? '\t' : ' ';
    text += '^';
    PrintError(text);
}

}  // namespace

std::unique_ptr<Pattern> Pattern::Compile(const std::string& pattern, const PatternOptions& options, bool global) {
    if (std::memchr(pattern.data(), '\0', pattern.size()) != nullptr) {
        PrintError("bad pattern: a pattern cannot hold a zero byte");
        return nullptr;
    }
    int32_t size = 0;
    if (zorsRegExpGetSize(pattern.c_str(), &size) != StatusOk || size <= 0) {
        PrintError("bad pattern: too long");
        return nullptr;
    }
    auto compiled = std::unique_ptr<Pattern>(new Pattern);
    compiled->memory_ = std::make_unique<uint64_t[]>((static_cast<size_t>(size) + 7) / 8);
    std::string letters;
    if (options.ignoreCase) letters += 'i';
    if (options.multiline) letters += 'm';
    if (options.dotAll) letters += 's';
    if (options.extended) letters += 'x';
    if (global) letters += 'g';
    int32_t errOffset = 0;
    StatusCode status = zorsRegExpInit(pattern.c_str(), letters.c_str(), compiled->state(), &errOffset);
    if (status < 0) {
        PrintPatternError(pattern, status, errOffset);
        return nullptr;
    }
    zorsRegExpSetMatchLimit(options.matchLimit, compiled->state());
    zorsRegExpSetFormat(options.utf8 ? RegExpFormatUtf8 : RegExpFormatBytes, compiled->state());
    return compiled;
}

bool Pattern::needsLineAlone() const {
    const RegExpState* s = state();
    for (int32_t i = 0; i < s->instructionCount; ++i) {
        const RegExpInstruction& op = s->program[i];
        switch (op.opcode) {
            case OpAssert:
                // Subject edges: inside a block they are not the line's edges.
                if (op.a == 'A' || op.a == 'Z' || op.a == 'z' || op.a == 'G') return true;
                break;
            case OpLookbehind:
            case OpNegLookbehind:
            case OpLookahead:
            case OpNegLookahead:
            case OpCondGroup:
                // Lookaround could see the neighbouring lines of a block.
                return true;
            case OpCharSet:
                i += op.b;  // class items are not instructions of their own
                break;
            default:
                break;
        }
    }
    return false;
}

std::unique_ptr<ReplaceFormat> ReplaceFormat::Parse(const std::string& format) {
    auto parsed = std::unique_ptr<ReplaceFormat>(new ReplaceFormat);
    parsed->text_ = format;
    int32_t size = 0;
    StatusCode status = zorsRegExpReplaceGetSize(parsed->text_.c_str(), &size);
    if (status == StatusOk) {
        parsed->memory_ = std::make_unique<uint64_t[]>((static_cast<size_t>(size) + 7) / 8);
        status = zorsRegExpReplaceInit(parsed->text_.c_str(),
                                       reinterpret_cast<RegExpReplaceState*>(parsed->memory_.get()));
    }
    if (status != StatusOk) {
        PrintError("bad replacement format '" + format + "': " + StatusName(status) + " (" + std::to_string(status) +
                   ")");
        return nullptr;
    }
    return parsed;
}

std::string ReplaceFormat::LiteralsOnly() const {
    std::string text;
    const RegExpReplaceState* s = state();
    for (int32_t i = 0; i < s->pieceCount; ++i)
        if (s->pieces[i].kind == OpString)
            text.append(reinterpret_cast<const char*>(s->pieces[i].bytes), static_cast<size_t>(s->pieces[i].value));
    return text;
}

}  // namespace zorstr
