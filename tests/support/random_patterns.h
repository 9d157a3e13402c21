// Random patterns from a small grammar of constructs whose meaning is the same
// in the common Perl-style engines, and random subjects over a matching
// alphabet: the input of the differential and fuzz tests of the matcher.
//
// Left out on purpose, because the engines disagree on them or because this
// library gives them a meaning of its own:
// - a back-reference to a group that is still open or lies in another
//   alternative (here a group's slot is the empty string from its opening on);
// - quantified assertions and lookarounds;
// - counted repeats of groups ({2}, {1,3}): here an iteration that matches the
//   empty string ends a group's loop even before its minimum, so the required
//   iterations are not retried in place, and captures can differ;
// - lookbehind bodies of different lengths, and back-references in them;
// - \s against the vertical tab, escapes of byte values, \C, \X, \p;
// - subjects with bytes above 0x7F (UTF-8 decoding differs in the byte format).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "random_bytes.h"

namespace zorch::test {

class RandomPattern {
public:
    explicit RandomPattern(RandomBytes& random) : random_(random) {}

    std::string Make(int maxDepth = 3) {
        closed_.clear();
        return Alternation(maxDepth, true);
    }

private:
    std::string Alternation(int depth, bool topLevel) {
        std::string out = Sequence(depth);
        while (random_.Below(topLevel ? 5 : 4) == 0) {
            out += '|';
            out += Sequence(depth);
        }
        return out;
    }

    std::string Sequence(int depth) {
        std::string out;
        const size_t items = 1 + random_.Below(4);
        for (size_t i = 0; i < items; ++i) out += Item(depth);
        return out;
    }

    std::string Quantifier(bool onGroup = false) {
        static const char* const kinds[] = {"*", "+", "?", "{2}", "{1,3}", "{0,2}", "{2,}"};
        std::string q = kinds[random_.Below(onGroup ? 3 : 7)];
        if (random_.Below(3) == 0) q += "?";
        return q;
    }

    std::string Item(int depth) {
        switch (random_.Below(depth > 0 ? 12 : 7)) {
            case 0: case 1: case 2: {
                static const char* const atoms[] = {"a", "b", "c", "x", "ab", "ba", "\\d", "\\w", ".", "\\s", "\\W"};
                std::string atom = atoms[random_.Below(11)];
                if (atom.size() == 2 && atom[0] != '\\' && random_.Below(2) == 0) atom = "(?:" + atom + ")";
                return random_.Below(2) == 0 ? atom + Quantifier() : atom;
            }
            case 3: {
                static const char* const classes[] = {"[ab]", "[^a]", "[a-c]", "[^\\d]", "[b-x]", "[\\w.]", "[^ab\\n]"};
                std::string set = classes[random_.Below(7)];
                return random_.Below(2) == 0 ? set + Quantifier() : set;
            }
            case 4: {
                static const char* const anchors[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z"};
                return anchors[random_.Below(7)];
            }
            case 5: {
                // Only a group that is closed already, in pattern order.
                std::vector<int> usable;
                for (size_t k = 0; k < closed_.size(); ++k)
                    if (closed_[k]) usable.push_back(int(k) + 1);
                if (usable.empty()) return "b";
                return std::string(1, '\\').append(std::to_string(usable[random_.Below(usable.size())]));
            }
            case 6: return "a";
            case 7: case 8: {
                const size_t number = closed_.size();
                closed_.push_back(false);
                std::string out(1, '(');
                out += Alternation(depth - 1, false);
                out += ')';
                closed_[number] = true;
                return random_.Below(2) == 0 ? out + Quantifier(true) : out;
            }
            case 9: {
                std::string out = "(?:" + Alternation(depth - 1, false) + ")";
                return random_.Below(2) == 0 ? out + Quantifier(true) : out;
            }
            case 10: {
                static const char* const kinds[] = {"(?=", "(?!", "(?>"};
                const size_t kind = random_.Below(3);
                std::string out = std::string(kinds[kind]) + Alternation(depth - 1, false) + ")";
                if (kind == 2 && random_.Below(2) == 0) out += Quantifier(true);
                return out;
            }
            default: {
                static const char* const behind[] = {"(?<=a)", "(?<!a)", "(?<=ab|ba)", "(?<!\\d)", "(?<=\\w\\w)",
                                                     "(?<![ab])"};
                return behind[random_.Below(6)];
            }
        }
    }

    RandomBytes& random_;
    std::vector<bool> closed_;  // per capture number - 1: is the group closed yet
};

// Patterns for the compiler, which must survive anything: bytes drawn from
// the metacharacters and the letters that start escapes and names.
inline std::string MetacharacterPattern(RandomBytes& random, size_t length) {
    static constexpr std::string_view kAlphabet = "()[]{}|*+?.^$\\-:=!<>#,^0123456789abcdpPQExLuIn&CcswDW \n\xC3\xA9";
    const std::vector<uint8_t> bytes = random.Draw(length, kAlphabet);
    return std::string(bytes.begin(), bytes.end());
}

// Well-formed fragments glued together, `pieces` of them, nested deep
// (up to 1200 levels, beyond the compiler's limit) and repeated.
inline std::string NestedPattern(RandomBytes& random, size_t pieces) {
    static const char* const atoms[] = {"a", "bc", "\\d", ".", "[a-z]", "[^\\d\\p{L}]", "\\p{Lu}", "\\x{100}",
                                        "\xC3\xA9", "\\1", "(?i)", "\\Qx*\\E", "\\b", "$", "[[:alpha:]]"};
    static const char* const quantifiers[] = {"", "", "*", "+?", "{2}", "{1,3}", "?"};
    static const char* const openers[] = {"(", "(?:", "(?=", "(?<=", "(?>", "(?i:", "(?!", "(?<!"};
    std::string pattern;
    int depth = 0;
    for (size_t i = 0; i < pieces; ++i) {
        const size_t pick = random.Below(10);
        if (pick < 3 && depth < 1200) {
            pattern += openers[random.Below(8)];
            ++depth;
        } else if (pick < 5 && depth > 0) {
            pattern += ")";
            pattern += quantifiers[random.Below(7)];
            --depth;
        } else if (pick == 5) {
            pattern += "|";
        } else {
            pattern += atoms[random.Below(15)];
            pattern += quantifiers[random.Below(7)];
        }
    }
    while (depth-- > 0) pattern += ")";
    return pattern;
}

// A subject over the alphabet the patterns use.
inline std::string RandomSubject(RandomBytes& random, size_t maxLength) {
    static constexpr std::string_view kAlphabet = "aaabbbcx1 \n_.";
    std::string out;
    const size_t length = random.Below(maxLength + 1);
    for (size_t i = 0; i < length; ++i) out.push_back(char(random.Next(kAlphabet)));
    return out;
}

}  // namespace zorch::test
