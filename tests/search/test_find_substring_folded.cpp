// The case-folded substring search of the pattern prefilters against a byte
// model: an ASCII letter of the pattern matches itself and its other case,
// every other byte only itself (so [ never matches {, nor @ a backquote,
// although they differ in bit 5 alone). Texts over a small alphabet of such
// pairs make many candidates; every count of start positions up to 100, on
// buffers next to an inaccessible page at either end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "guarded_buffer.h"
#include "random_bytes.h"
#include "search/search.h"

namespace zorch::test {
namespace {

bool ModelMatchesAt(const uint8_t* text, const uint8_t* pattern, int32_t m) {
    for (int32_t k = 0; k < m; ++k) {
        const uint8_t t = text[k], p = pattern[k];
        const bool letter = uint8_t((p | 0x20) - 'a') < 26;
        if (t != p && !(letter && (t ^ p) == 0x20)) return false;
    }
    return true;
}

int32_t ModelFirst(const uint8_t* text, int32_t len, const uint8_t* pattern, int32_t m) {
    for (int32_t i = 0; i + m <= len; ++i)
        if (ModelMatchesAt(text + i, pattern, m)) return i;
    return -1;
}

int32_t ModelLast(const uint8_t* text, int32_t len, const uint8_t* pattern, int32_t m) {
    for (int32_t i = len - m; i >= 0; --i)
        if (ModelMatchesAt(text + i, pattern, m)) return i;
    return -1;
}

TEST(FindSubstringIgnoringCase, AgreesWithTheModel) {
    RandomBytes random(18);
    const char alphabet[] = "aAbB[{@`zZ~^1 \xC1\xE1";
    const std::string_view letters(alphabet, sizeof alphabet - 1);
    // Every count of start positions through the short search's bound, and
    // long searches, which may test an uncommon pattern byte alone.
    std::vector<int32_t> counts;
    for (int32_t n = 1; n <= 132; ++n) counts.push_back(n);
    counts.insert(counts.end(), {1500, 4000});
    for (int32_t m : {1, 2, 3, 5, 16, 33, 70}) {
        for (int32_t n : counts) {
            const int32_t len = n + m - 1;
            for (auto guard : {GuardedBuffer::Guard::AtEnd, GuardedBuffer::Guard::AtStart}) {
                for (int round = 0; round < 4; ++round) {
                    // A narrow alphabet for short patterns (many hits), the whole one otherwise.
                    const std::string_view pick = m <= 3 || round % 2 == 0 ? letters.substr(0, 8) : letters;
                    const std::vector<uint8_t> pattern = random.Draw(size_t(m), pick);
                    std::vector<uint8_t> bytes = random.Draw(size_t(len), pick);
                    if (round == 3) {
                        // A copy of the pattern with its letters' cases flipped at random.
                        const size_t at = random.Below(size_t(n));
                        for (int32_t k = 0; k < m; ++k) {
                            const uint8_t p = pattern[size_t(k)];
                            const bool letter = uint8_t((p | 0x20) - 'a') < 26;
                            bytes[at + size_t(k)] = letter && random.Below(2) ? uint8_t(p ^ 0x20) : p;
                        }
                    }
                    const GuardedBuffer text = Guarded(bytes.data(), bytes.size(), guard);
                    const GuardedBuffer needle = Guarded(pattern.data(), pattern.size(), guard);
                    ASSERT_EQ(search::FindSubstringForwardIgnoringCase(text.data(), len, needle.data(), m),
                              ModelFirst(text.data(), len, needle.data(), m))
                        << "m " << m << " n " << n;
                    ASSERT_EQ(search::FindSubstringBackwardIgnoringCase(text.data(), len, needle.data(), m),
                              ModelLast(text.data(), len, needle.data(), m))
                        << "m " << m << " n " << n;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zorch::test
