// The first pass over a pattern: it balances the parentheses, keeps nesting and
// capturing groups within their limits and counts the capture slots, so that
// the second pass knows which back-references exist before it meets them.
#include "compiler.h"

#include <initializer_list>

namespace zorch::regexp {

namespace {

struct ScanSpecialBytes {
    bool table[256];
    constexpr ScanSpecialBytes() : table() {
        for (uint8_t b : {'(', ')', '#', '\\', '[', '\0'}) table[b] = true;
    }
};
constexpr ScanSpecialBytes kScanSpecialTable;
constexpr const bool* kScanSpecial = kScanSpecialTable.table;

// Passes over a bracket class that starts at the [ at i; returns the offset
// after it (the end of the pattern ends it silently), or -1 with c's error set.
int32_t SkipClass(Compiler& c, int32_t i, StatusCode* st) {
    const uint8_t* p = c.pattern;
    const int32_t length = c.length;
    int32_t j = i + 1;
    if (c.At(j) == '^') ++j;
    if (c.At(j) == ']') ++j;  // a ] first is a member
    while (j < length) {
        const uint8_t b = p[j];
        if (b == ']') return j + 1;
        if (b == '[' && (c.At(j + 1) == '.' || c.At(j + 1) == ':' || c.At(j + 1) == '=')) {
            // A bracket item: its closing delimiter and ] do not end the class.
            const uint8_t delimiter = p[j + 1];
            int32_t k = j + 2;
            if (c.At(k) != ']') {
                while (k < length && p[k] != delimiter) ++k;
                if (k < length && c.At(k + 1) == ']') {
                    j = k + 2;
                    continue;
                }
            }
            j += 2;
            continue;
        }
        if (b == '\\') {
            if (j + 1 >= length || (p[j + 1] == 'c' && j + 2 >= length)) {
                *st = c.Fail(StatusBadRegExpSyntax, j);
                return -1;
            }
            if (p[j + 1] == 'Q') {
                int32_t k = j + 2;
                while (k < length && !(p[k] == '\\' && c.At(k + 1) == 'E')) ++k;
                if (k >= length) {
                    *st = c.Fail(StatusBadCharClass, length);
                    return -1;
                }
                j = k + 2;
                continue;
            }
            j += p[j + 1] == 'c' ? 3 : 2;  // \cX is one item, as the second pass reads it
            continue;
        }
        ++j;
    }
    return length;
}

}  // namespace

StatusCode ScanGroups(Compiler& c) {
    const uint8_t* p = c.pattern;
    const int32_t length = c.length;
    int32_t* saved = c.savedOptions;  // the second pass starts its own table afresh
    int32_t depth = 0;
    int32_t extended = c.options & OptionExtended;
    int32_t slots = 1;
    int32_t i = 0;
    while (i < length) {
        // Only parentheses, escapes, classes and comments matter here.
        while (!kScanSpecial[p[i]]) ++i;  // the terminator stops the walk
        if (i >= length) break;
        const uint8_t b = p[i];
        switch (b) {
            case '(': {
                if (depth >= kMaxDepth) return c.Fail(StatusBadRegExpSyntax, i);
                saved[depth++] = extended;
                if (c.At(i + 1) != '?') {
                    if (++slots > ZORCH_REGEXP_MAX_GROUPS + 1) return c.Fail(StatusBadRegExpSyntax, i);
                    ++i;
                    break;
                }
                const uint8_t kind = c.At(i + 2);
                if (kind == '-' || kind == 'i' || kind == 'm' || kind == 's' || kind == 'x') {
                    int32_t j = i + 2;
                    bool clear = false;
                    while (j < length && p[j] != ':' && p[j] != ')') {
                        if (p[j] == '-') clear = true;
                        else if (p[j] == 'x') extended = clear ? 0 : OptionExtended;
                        ++j;
                    }
                    if (j < length && p[j] == ')') {
                        --depth;  // an option change, not a group
                        ++j;
                    }
                    i = j;  // at the ':' the group stays open
                } else if (kind == '#') {
                    int32_t j = i + 3;
                    while (j < length && p[j] != ')') ++j;
                    if (j >= length) return c.Fail(StatusBadRegExpSyntax, length);
                    --depth;
                    i = j + 1;
                } else if (kind == '(') {
                    // The condition's parenthesis is one more level, with the
                    // same limit (the saved table has no room beyond it).
                    if (depth >= kMaxDepth) return c.Fail(StatusBadRegExpSyntax, i + 2);
                    saved[depth++] = extended;
                    i += 3;
                } else {
                    i += 2;
                }
                break;
            }
            case ')':
                if (--depth < 0) return c.Fail(StatusBadRegExpSyntax, i);
                extended = saved[depth];
                ++i;
                break;
            case '#':
                if (extended) {
                    while (i < length && p[i] != '\n') ++i;
                    if (i < length) ++i;
                } else {
                    ++i;
                }
                break;
            case '\\': {
                if (i + 1 >= length) return c.Fail(StatusBadRegExpSyntax, i);
                const uint8_t e = p[i + 1];
                if (e == 'Q') {
                    int32_t j = i + 2;
                    while (j < length && !(p[j] == '\\' && c.At(j + 1) == 'E')) ++j;
                    i = j < length ? j + 2 : length;
                } else if (e == 'c') {
                    if (i + 2 >= length) return c.Fail(StatusBadRegExpSyntax, i);
                    i += 3;
                } else {
                    i += 2;
                }
                break;
            }
            case '[': {
                StatusCode st = StatusOk;
                i = SkipClass(c, i, &st);
                if (i < 0) return st;
                break;
            }
            default: ++i; break;
        }
    }
    if (depth != 0) return c.Fail(StatusBadRegExpSyntax, length);
    c.captureSlotCount = slots;
    return StatusOk;
}

}  // namespace zorch::regexp
