// Subjects of long runs of one byte (or of one letter in mixed case), for the
// repeats that find the end of a run 32 bytes at a time: runs shorter and
// longer than the first characters tested one by one and than a block, next
// to bytes the run does not take (UTF-8 characters among them), and runs that
// end where the subject does.
#pragma once

#include <string>

#include "random_bytes.h"

namespace zorch::test {

enum class RunBytes {
    Any,    // stray bytes of 0x80 and more, and a letter that folds with ASCII (U+212A, k)
    Utf8,   // valid UTF-8, none of it folding with an ASCII letter
    Ascii,  // ASCII only
};

inline std::string LongRunSubject(RandomBytes& random, RunBytes kind) {
    static const int kLengths[] = {1, 2, 7, 8, 9, 31, 32, 33, 63, 64, 65, 200, 1000};
    static const char* const kOthers[] = {"b", "y", "foo", "\n", " ", "0", "\xC3\xA9", "\xC3\x89", "\xE2\x84\xAA",
                                          "\xFF", "\xC3"};
    const size_t others = kind == RunBytes::Any ? 11 : kind == RunBytes::Utf8 ? 8 : 6;
    std::string out;
    for (size_t pieces = 1 + random.Below(4); pieces > 0; --pieces) {
        if (random.Below(3) == 0) {
            out += kOthers[random.Below(others)];
            continue;
        }
        // One byte, or a letter in both cases; the byte 0xC3 only where stray bytes may be.
        const std::string letters = kind == RunBytes::Any ? "aaxkX\xC3" : "aaxkX";
        const char letter = letters[random.Below(letters.size())];
        const bool mixed = letter != 'a' && letter != '\xC3' && random.Below(2) == 0;
        for (int k = kLengths[random.Below(13)]; k > 0; --k)
            out += mixed && random.Below(2) == 0 ? char(letter ^ 0x20) : letter;
    }
    return out;
}

}  // namespace zorch::test
