// The search plan: what one call's searches know before they start, from the
// program alone. The anchor mode, where top-level alternatives begin, and the
// start skips of the start-skip strategy (search_driver.h), each exact where
// the attempts it leaves out could not have touched a budget:
// - first-byte set: a start whose byte no match can begin with fails at once;
//   passed over while the depth and limit left exceed what any attempt of
//   the program could take before failing there (3 x its length + 16);
// - required byte: when the rest of the text lacks a byte every match holds,
//   no later start can match; taken only without repeated groups and while
//   the budgets exceed that bound plus the text's length, so that no attempt
//   could overflow;
// - leading run: after an attempt whose leading repeat ran over [p, E) failed
//   with no overflow or refusal, every start up to E fails too (see
//   LeadingRepeatOf);
// - literal after the leading run: when the leading repeat is followed by a
//   literal, a match starts inside the run of the repeat's characters that
//   ends right before an occurrence of that literal; the starts before the
//   run that ends at the next occurrence are passed over (each would run
//   its repeat to a place before that run and find no literal there), under
//   the required byte's condition on the budgets;
// - line starts of a leading .*: the starts inside a line fail at the anchor
//   the compiler puts there; passed over while such a try has its depth and
//   limit unit;
// - start window: a start whose next bytes no attempt could consume (by the
//   bytes each offset may hold, and by the atoms that may follow one another)
//   fails within them; passed over while the depth and limit left exceed the
//   most such an attempt could hold (start_window.h).
// Tests switch the plan off (SearchControls) and compare.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "atoms.h"
#include "start_window.h"
#include "zorch.h"

namespace zorch::regexp {

enum AnchorMode : int32_t {
    AnchorNone = 0,       // every position
    AnchorLineStart = 1,  // the first position and the positions after line feeds
    AnchorStart = 2,      // the first position only
};

// Finds the first byte of a set fast: a byte's low nibble picks the set's
// high nibbles 0 to 7 that go with it; a byte of 0x80 or more counts as in
// the set when the set has any such byte (the set is a filter: more is fine).
class ByteSetScanner {
public:
    // Left unset: a plan makes its scanner only when a scan needs it, and
    // zeroing the tables on every call would cost more than a short search.
    ByteSetScanner() {}
    explicit ByteSetScanner(const ByteSet& set) {
        alignas(16) uint8_t low[16] = {};
        for (int half = 0; half < 2; ++half)
            for (uint64_t bits = set.bits[half]; bits != 0; bits &= bits - 1) {
                const uint32_t b = uint32_t(half * 64 + __builtin_ctzll(bits));
                low[b & 15] |= uint8_t(1 << (b >> 4));
            }
        high_ = (set.bits[2] | set.bits[3]) != 0;
        lowTable_ = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low)));
        bitTable_ = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0,
                                     1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    // Offset of the first byte of text[0..length) in the set, or length.
    int32_t Next(const uint8_t* text, int32_t length, const ByteSet& set) const {
        int32_t i = 0;
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        for (; i + 32 <= length; i += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
            const __m256i low = _mm256_shuffle_epi8(lowTable_, _mm256_and_si256(bytes, nibble));
            const __m256i bit = _mm256_shuffle_epi8(bitTable_, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
            const __m256i hit = _mm256_cmpeq_epi8(_mm256_and_si256(low, bit), _mm256_setzero_si256());
            uint32_t mask = ~uint32_t(_mm256_movemask_epi8(hit));
            if (high_) mask |= uint32_t(_mm256_movemask_epi8(bytes));
            if (mask != 0) return i + __builtin_ctz(mask);
        }
        while (i < length && !set.Has(text[i])) ++i;
        return i;
    }

private:
    __m256i lowTable_;
    __m256i bitTable_;
    bool high_;
};

// What every search of one call shares. The cheap parts are made before the
// first search; the bytes a match can begin with, and the vector tables that
// scan for them, only when a search first asks for them: a short subject that
// a required byte rules out never pays for them.
struct SearchPlan {
    const RegExpState* state;
    int32_t anchorMode;
    // The line-start mode stands for the anchor put before a leading .*: the
    // starts inside a line are tried and fail at that assertion, which the
    // driver may leave out only while such a try could not be refused for
    // want of budget.
    bool lineStartByLeadingAny;
    int32_t firstSeparator;
    uint32_t options;
    bool alternatives;     // the program has top-level alternatives
    bool fastPaths;
    int32_t requiredByte;  // a byte every match contains, -1 for none
    bool nestsPerIteration;  // a repeated group nests frames per iteration
    int32_t leadingRepeat;  // see LeadingRepeatOf; -1 for none
    int32_t runLiteral;     // the literal right after the leading repeat, -1 for none
    bool runNestsPerCharacter;  // that repeat is a greedy bracket-class repeat

    // Filled by LearnFirstBytes.
    bool firstBytesKnown = false;
    bool skipByFirstByte = false;  // start only where firstBytes has the byte
    bool firstBytesAligned = false;  // no first byte lies inside a UTF-8 character
    ByteSet firstBytes;
    bool scannerReady = false;
    ByteSetScanner scanner;
    // The ASCII bytes the leading repeat's atom takes, filled by the driver
    // the first time it passes over a run.
    bool runBytesKnown = false;
    ByteSet runBytes;
    kernels::AsciiRows runRows;

    // The start window, built by the driver once a search has failed a few
    // attempts with a long text ahead: a short subject never pays for it.
    enum WindowState : int32_t { WindowUnknown, WindowNone, WindowBuilt };
    int32_t windowState = WindowUnknown;
    int32_t failedAttempts = 0;
    int32_t windowTests = 0;     // starts the window tested, up to its judgement
    int32_t windowRuledOut = 0;  // of those, the ones it ruled out
    bool windowAtOnce = false;  // SearchControls
    StartWindow window;

    void LearnFirstBytes();
    const ByteSetScanner& Scanner() {
        if (!scannerReady) {
            scanner = ByteSetScanner(firstBytes);
            scannerReady = true;
        }
        return scanner;
    }
};

// Without fast paths the plan keeps only what the plain search does too:
// every start is tried, as the anchor mode and the literal prefilters allow.
SearchPlan MakeSearchPlan(const RegExpState* state, bool fastPaths);

// Does a group repeat more than once, so that an attempt nests frames per
// iteration rather than per instruction.
bool NestsPerIteration(const RegExpState* state);

}  // namespace zorch::regexp
