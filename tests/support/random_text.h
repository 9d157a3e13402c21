// Random text in UTF-8 and UTF-16 for the differential tests of the
// conversions and of the matcher: runs of one script at a time (ASCII, Latin,
// Cyrillic, CJK, emoji, code points near the limits of the encoded forms),
// with malformed pieces and random noise between the runs.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "random_bytes.h"

namespace zorch::test {

// Any code up to 0x7FFFFFFF in the one- to six-byte form.
inline void AppendUtf8(std::vector<uint8_t>& out, uint32_t code) {
    static const uint32_t kLargest[6] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    static const uint8_t kMark[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    int n = 0;
    while (kLargest[n] < code) ++n;
    uint8_t bytes[6];
    for (int k = n; k > 0; --k, code >>= 6) bytes[k] = uint8_t(0x80 | (code & 0x3F));
    bytes[0] = uint8_t(kMark[n] | code);
    out.insert(out.end(), bytes, bytes + n + 1);
}

inline void AppendUtf16(std::vector<uint16_t>& out, uint32_t code) {
    if (code <= 0xFFFF) {
        out.push_back(uint16_t(code));
        return;
    }
    code -= 0x10000;
    out.push_back(uint16_t(0xD800 + (code >> 10)));
    out.push_back(uint16_t(0xDC00 + (code & 0x3FF)));
}

enum Script { Ascii, Latin, Cyrillic, Cjk, Emoji, Edges, Near800, Mixed };

// A character of the script; Edges keeps near the limits of the one- to
// four-byte forms and of the surrogate range, Near800 on both sides of the
// two- and three-byte limit; Mixed draws from all.
inline uint32_t DrawCode(RandomBytes& random, Script script) {
    if (script == Mixed) script = Script(random.Below(7));
    static const uint32_t kEdges[][2] = {{0x70, 0x90},     {0x7C0, 0x840},   {0xD7F0, 0xD800},   {0xE000, 0xE010},
                                         {0xFFF0, 0x10000}, {0x10000, 0x10010}, {0x10FFF0, 0x110000}};
    switch (script) {
        case Edges: {
            const uint32_t* range = kEdges[random.Below(std::size(kEdges))];
            return uint32_t(range[0] + random.Below(range[1] - range[0]));
        }
        case Near800: return uint32_t(0x780 + random.Below(0x100));
        case Ascii: return uint32_t(0x20 + random.Below(0x5F));
        case Latin: return random.Below(3) == 0 ? uint32_t(0xC0 + random.Below(0x40)) : uint32_t(0x61 + random.Below(26));
        case Cyrillic: return random.Below(6) == 0 ? 0x20u : uint32_t(0x410 + random.Below(0x40));
        case Cjk: return uint32_t(0x4E00 + random.Below(0x5200));
        default: return uint32_t(0x1F600 + random.Below(0x50));
    }
}

// Text in runs of one script, with malformed pieces between runs.
inline std::vector<uint8_t> DrawUtf8(RandomBytes& random, size_t targetLength) {
    static const std::vector<uint8_t> kMalformed[] = {
        {0x80}, {0xBF}, {0xFE}, {0xFF}, {0xC0, 0x80}, {0xC1, 0xBF}, {0xE0, 0x80, 0x80}, {0xF0, 0x80, 0x80, 0x80},
        {0xED, 0xA0, 0x80}, {0xED, 0xBF, 0xBF}, {0xE2, 0x82}, {0xF0, 0x9F, 0x98}, {0xC3}, {0xF4, 0x90, 0x80, 0x80},
        {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF},
        {0xF8, 0x80, 0x80, 0x80, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF}, {0xF5, 0x80, 0x80, 0x80}, {0xF7, 0xBF, 0xBF, 0xBF},
        {0xE0, 0x9F, 0xBF}, {0xF0, 0x9F, 0x98, 0x41},
    };
    std::vector<uint8_t> text;
    while (text.size() < targetLength) {
        size_t kind = random.Below(10);
        if (kind < 6) {
            Script script = Script(random.Below(8));
            size_t run = 1 + random.Below(48);
            for (size_t k = 0; k < run; ++k) AppendUtf8(text, DrawCode(random, script));
        } else if (kind < 8) {
            const std::vector<uint8_t>& piece = kMalformed[random.Below(std::size(kMalformed))];
            text.insert(text.end(), piece.begin(), piece.end());
        } else {
            std::vector<uint8_t> noise = random.Draw(1 + random.Below(12));
            text.insert(text.end(), noise.begin(), noise.end());
        }
    }
    return text;
}

inline std::vector<uint16_t> DrawUtf16(RandomBytes& random, size_t targetLength) {
    std::vector<uint16_t> text;
    while (text.size() < targetLength) {
        size_t kind = random.Below(10);
        if (kind < 6) {
            Script script = Script(random.Below(8));
            size_t run = 1 + random.Below(48);
            for (size_t k = 0; k < run; ++k) AppendUtf16(text, DrawCode(random, script));
        } else if (kind < 8) {
            // Lone surrogates of either kind, pairs in the wrong order.
            size_t run = 1 + random.Below(3);
            for (size_t k = 0; k < run; ++k) text.push_back(uint16_t(0xD800 + random.Below(0x800)));
        } else {
            size_t run = 1 + random.Below(12);
            for (size_t k = 0; k < run; ++k) text.push_back(uint16_t(random.engine()()));
        }
    }
    return text;
}

}  // namespace zorch::test
