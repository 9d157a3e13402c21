// Compiling patterns and replacement formats, with the pattern error shown
// under a caret.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "zorstr.h"

namespace zorstr {

namespace {

bool StartsAt(const std::string& text, int32_t at, std::string_view piece) {
    return at >= 0 && static_cast<size_t>(at) <= text.size() && text.compare(static_cast<size_t>(at), piece.size(), piece) == 0;
}

bool Escaped(const std::string& text, int32_t at) {
    int32_t backslashes = 0;
    while (at - 1 - backslashes >= 0 && text[static_cast<size_t>(at - 1 - backslashes)] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

// The "(" that the ")" at position at closes, or -1 (a rough count that
// passes over escaped parentheses; it only chooses the words of a message).
int32_t OpeningOf(const std::string& text, int32_t at) {
    int32_t depth = 0;
    for (int32_t i = at - 1; i >= 0; --i) {
        char c = text[static_cast<size_t>(i)];
        if ((c != '(' && c != ')') || Escaped(text, i)) continue;
        if (c == ')') ++depth;
        else if (depth-- == 0) return i;
    }
    return -1;
}

// What is wrong, in words, with a hint where the pattern uses syntax that the
// library does not have.
std::string DescribePatternError(const std::string& p, StatusCode status, int32_t at) {
    const int32_t size = static_cast<int32_t>(p.size());
    const char here = at >= 0 && at < size ? p[static_cast<size_t>(at)] : '\0';
    switch (status) {
        case StatusBadQuantifier:
            if (StartsAt(p, at - 1, "(*")) return "backtracking verbs such as (*FAIL) are not supported";
            if (here == '{' || (at > 0 && p[static_cast<size_t>(at - 1)] == '{')) return "repeat bounds out of range (at most 65535, the first not above the second)";
            if (at > 0 && std::strchr("*+?}", p[static_cast<size_t>(at - 1)]) != nullptr && !Escaped(p, at - 1))
                return "a quantifier cannot follow another: there are no possessive quantifiers (a*+); "
                       "a once-only group (?>a*) does their work";
            return "nothing to repeat";
        case StatusBadRegExpSyntax: {
            if (StartsAt(p, at - 3, "(?<") && here != '=' && here != '!')
                return "named groups are not supported: use a numbered group (...) and \\1";
            if (StartsAt(p, at - 2, "(?") && here != '\0') {
                if (here == 'P' || here == '\'') return "named groups are not supported: use a numbered group (...) and \\1";
                if (here == 'R' || here == '&' || here == '+' || std::isdigit(static_cast<unsigned char>(here)) ||
                    (here == '-' && at + 1 < size && std::isdigit(static_cast<unsigned char>(p[static_cast<size_t>(at + 1)]))))
                    return "recursion and subroutine calls are not supported";
                return "unknown group kind or option letter after (? (the letters are i, m, s, x)";
            }
            if (here == ')') {
                int32_t open = OpeningOf(p, at);
                if (open < 0) return "unmatched )";
                if (StartsAt(p, open, "(?<=") || StartsAt(p, open, "(?<!"))
                    return "a lookbehind must have a fixed length (alternatives of one length, repeats only as {n})";
            }
            if (at >= size) return "missing )";
            break;
        }
        case StatusBadCharClass:
            if (at >= size) return "missing ] of a bracket class";
            break;
        case StatusBadReference:
            return "a back-reference to a group that the pattern does not have";
        default:
            break;
    }
    return zorchStatusMessage(status);
}

// Shows what is wrong, then the pattern with a caret under the faulty byte.
void PrintPatternError(const std::string& pattern, StatusCode status, int32_t offset) {
    std::string text = "bad pattern: " + DescribePatternError(pattern, status, offset) + "\n  " + pattern + "\n  ";
    // Tabs keep their width in the caret line so that the caret stays under its byte.
    for (int32_t i = 0; i < offset && i < static_cast<int32_t>(pattern.size()); ++i)
        text += pattern[static_cast<size_t>(i)] == '\t' ? '\t' : ' ';
    text += '^';
    PrintError(text);
}

// Where the pattern holds \K, which the library reads as the letter K: keep-out
// is not supported, and a search for the letter is not what was meant.
int32_t KeepOutEscape(const std::string& pattern) {
    bool quoted = false;  // inside \Q...\E
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '\\') continue;
        char next = pattern[i + 1];
        if (quoted) {
            quoted = next != 'E';
        } else if (next == 'Q') {
            quoted = true;
        } else if (next == 'K') {
            return static_cast<int32_t>(i);
        }
        ++i;
    }
    return -1;
}

}  // namespace

std::unique_ptr<Pattern> Pattern::Compile(const std::string& pattern, const PatternOptions& options, bool global) {
    if (std::memchr(pattern.data(), '\0', pattern.size()) != nullptr) {
        PrintError("bad pattern: a pattern cannot hold a zero byte");
        return nullptr;
    }
    std::string letters;
    if (options.ignoreCase) letters += 'i';
    if (options.multiline) letters += 'm';
    if (options.dotAll) letters += 's';
    if (options.extended) letters += 'x';
    if (global) letters += 'g';
    auto compiled = zorch::regex::compile(pattern, letters);
    if (!compiled) {
        const zorch::status failure = compiled.status();
        // Only the object's size can fail before the compiler looks at the pattern.
        if (failure.code() == StatusBadLength)
            PrintError("bad pattern: too long");
        else
            PrintPatternError(pattern, failure.code(), failure.offset());
        return nullptr;
    }
    int32_t keepOut = KeepOutEscape(pattern);
    if (keepOut >= 0) {
        std::string text = "bad pattern: \\K (keep out) is not supported; a lookbehind (?<=...) does its work\n  " +
                           pattern + "\n  " + std::string(static_cast<size_t>(keepOut), ' ') + "^";
        PrintError(text);
        return nullptr;
    }
    auto made = std::unique_ptr<Pattern>(new Pattern(*std::move(compiled)));
    made->regex_.set_match_limit(options.matchLimit >= 0 ? options.matchLimit : MatchLimitFor(0));
    made->regex_.set_format(options.utf8 ? zorch::format::utf8 : zorch::format::bytes);
    return made;
}

namespace {

// The index after the instruction at i (after its class items for a class).
int32_t Next(const RegExpState* s, int32_t i) {
    return i + zorch::instruction_records(s->program[i].opcode, s->program[i].b);
}

}  // namespace

bool Pattern::needsLineAlone() const {
    const RegExpState* s = state();
    for (int32_t i = 0; i < s->instructionCount; i = Next(s, i)) {
        const RegExpInstruction& op = s->program[i];
        // Lookaround, and a condition, could see the neighbouring lines of a block.
        if (zorch::opcode_has(op.opcode, OpTraitLookaround) || op.opcode == OpCondGroup) return true;
        // Subject edges: inside a block they are not the line's edges.
        if (op.opcode == OpAssert && (op.a == 'A' || op.a == 'Z' || op.a == 'z' || op.a == 'G')) return true;
    }
    return false;
}

namespace {

// The bytes of a literal instruction that a line must hold, or none for a
// character the byte search cannot look for as it stands (a UTF-8 character
// above 0x7F, a value beyond a byte).
std::string LiteralText(const RegExpInstruction& op, bool utf8) {
    if (op.opcode == OpString) return std::string(static_cast<const char*>(op.p), static_cast<size_t>(op.b));
    if (op.opcode == OpByte && op.a >= 0 && op.a <= 0xFF && (!utf8 || op.a < 0x80))
        return std::string(1, static_cast<char>(op.a));
    return {};
}

// How rare a byte is in prose, higher for rarer (folds: either case counts):
// of the literals a pattern needs, the one with the rarest byte is looked for.
size_t ProseRarity(char c, bool folds) {
    // Space and the small letters, most frequent first; capitals are rarer
    // than any small letter, and every other byte rarer still.
    const std::string_view frequent = " etaoinshrdlcumwfgypbvkjxqz";
    auto byte = static_cast<unsigned char>(c);
    bool capital = std::isupper(byte) != 0;
    size_t rank = frequent.find(static_cast<char>(std::tolower(byte)));
    if (rank == std::string_view::npos) return 2 * frequent.size();
    return capital && !folds ? rank + frequent.size() : rank;
}

size_t Rarest(const std::string& text, bool folds) {
    size_t best = 0;
    for (char c : text) best = std::max(best, ProseRarity(c, folds));
    return best;
}

}  // namespace

bool Pattern::FindNeededText(std::string& text, bool& folds) const {
    const RegExpState* s = state();
    const int32_t n = s->instructionCount;
    const bool utf8 = s->format == RegExpFormatUtf8;
    // Ignoring case in UTF-8, a character beyond ASCII matches its other
    // spellings (é matches É), which a byte search folding ASCII would miss.
    auto foldsBeyondAscii = [&](const std::string& candidate) {
        if (!folds || !utf8) return false;
        for (char c : candidate)
            if (static_cast<unsigned char>(c) >= 0x80) return true;
        return false;
    };
    text.clear();
    if (s->requiredLiteral >= 0 && s->requiredLiteral < n) {
        const RegExpInstruction& op = s->program[s->requiredLiteral];
        text = LiteralText(op, utf8);
        folds = (op.c & OptionIgnoreCase) != 0;  // the options the required literal was compiled under
        if (foldsBeyondAscii(text)) text.clear();
        return !text.empty();
    }
    // Otherwise a literal at the top level, in a pattern without top-level
    // alternatives and without option changes (which would leave its case
    // rule unknown).
    if (s->requiredLiteral == ZORCH_REGEXP_REQUIRED_LITERAL_DISABLED) return false;
    for (int32_t i = 0; i < n; ++i)
        if (s->program[i].opcode == OpSetFlags || s->program[i].opcode == OpFlagGroup) return false;
    folds = (s->options & OptionIgnoreCase) != 0;
    for (int32_t i = 0; i < n; i = Next(s, i)) {
        const RegExpInstruction& op = s->program[i];
        if (zorch::opcode_has(op.opcode, OpTraitOpensGroup)) {
            i += op.b + 1;  // to the group's end; its contents are not needed by every match
            continue;
        }
        if (!zorch::opcode_has(op.opcode, OpTraitLiteral)) continue;
        const std::string candidate = LiteralText(op, utf8);
        if (candidate.empty()) continue;
        const RegExpInstruction* next = i + 1 < n ? &s->program[i + 1] : nullptr;
        if (next != nullptr && zorch::opcode_has(next->opcode, OpTraitQuantifier) && next->a == 0) continue;
        if (foldsBeyondAscii(candidate)) continue;
        size_t rarity = Rarest(candidate, folds), bestRarity = Rarest(text, folds);
        if (text.empty() || rarity > bestRarity || (rarity == bestRarity && candidate.size() > text.size()))
            text = candidate;
    }
    return !text.empty();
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
        PrintError("bad replacement format '" + format + "': " + zorchStatusName(status) + " (" + std::to_string(status) +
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

int32_t ReplaceFormat::LargestReference() const {
    int32_t largest = 0;
    const RegExpReplaceState* s = state();
    for (int32_t i = 0; i < s->pieceCount; ++i)
        if (s->pieces[i].kind == OpBackref) largest = std::max(largest, s->pieces[i].value);
    return largest;
}

}  // namespace zorstr
