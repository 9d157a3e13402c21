// convert: streamed transcoding between UTF-8 and UTF-16 of either byte
// order. A character cut by a chunk boundary is held back and converted with
// the next chunk; malformed input is carried through by the library's rules.
#include <unistd.h>

#include <cstring>

#include "zorstr.h"

namespace zorstr {

namespace {

const char kConvertHelp[] =
    "Usage: zorstr convert --from ENCODING --to ENCODING [OPTION]... [FILE]...\n"
    "Transcodes the FILEs, one after the other, to standard output. ENCODING is\n"
    "utf8, utf16le or utf16be. A byte-order mark at the start of a FILE is read\n"
    "and dropped.\n"
    "\n"
    "  -f, --from=ENCODING   the encoding of the input\n"
    "  -t, --to=ENCODING     the encoding of the output\n"
    "      --bom             start the output with a byte-order mark\n"
    "      --lenient         convert malformed input too: a broken UTF-8 byte becomes\n"
    "                        the character of its value and a lone surrogate its\n"
    "                        three-byte form\n"
    "\n"
    "Without --lenient, malformed input (or a character cut off at the end) stops\n"
    "the conversion: what came before it is written, the byte offset is reported\n"
    "and the exit status is 1. Exit status: 0 on success, 1 on malformed input,\n"
    "2 on any other error.\n";

enum class Encoding { Utf8, Utf16Le, Utf16Be };

Encoding ParseEncoding(const std::string& option, const std::string& name) {
    if (name == "utf8" || name == "utf-8") return Encoding::Utf8;
    if (name == "utf16le" || name == "utf-16le") return Encoding::Utf16Le;
    if (name == "utf16be" || name == "utf-16be") return Encoding::Utf16Be;
    throw UsageError("unknown encoding '" + name + "' for " + option + " (utf8, utf16le, utf16be)");
}

// Bytes at the end of text that begin a UTF-8 sequence the text does not
// finish: they wait for the next chunk.
size_t IncompleteUtf8Tail(const uint8_t* text, size_t size) {
    for (size_t back = 1; back <= 6 && back <= size; ++back) {
        uint8_t b = text[size - back];
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        int ones = 0;
        while (ones < 8 && (b & (0x80 >> ones)) != 0) ++ones;
        if (ones < 2 || ones > 6) return 0;  // ASCII or a malformed lead: nothing to wait for
        return static_cast<size_t>(ones) > back ? back : 0;
    }
    return 0;
}

// Where well-formed input stops: the first byte or unit that does not start a
// well-formed character (size when all are), and whether what is there is only
// the start of a character that the input cuts off.
struct WellFormed {
    size_t size;
    bool cutOff;
};

WellFormed CheckUtf8(const uint8_t* text, size_t size) {
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const uint8_t lead = text[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The second byte's range excludes overlong forms, surrogates and
        // values above U+10FFFF.
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return {i, false};
        }
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= size) return {i, true};
            const uint8_t byte = text[i + k];
            if (k == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80) return {i, false};
        }
        i += length;
    }
    return {size, false};
}

uint16_t UnitAt(const uint16_t* units, size_t i, bool bigEndian) {
    uint16_t unit = units[i];
    return bigEndian ? static_cast<uint16_t>((unit >> 8) | (unit << 8)) : unit;
}

WellFormed CheckUtf16(const uint16_t* units, size_t count, bool bigEndian) {
    for (size_t i = 0; i < count; ++i) {
        const uint16_t unit = UnitAt(units, i, bigEndian);
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        if (unit > 0xDBFF) return {i, false};  // a low half without its high half
        if (i + 1 == count) return {i, true};
        const uint16_t next = UnitAt(units, i + 1, bigEndian);
        if (next < 0xDC00 || next > 0xDFFF) return {i, false};
        ++i;
    }
    return {count, false};
}

// Converts UTF-8 to UTF-16 through the resumable counts, appending to out.
void Utf8ToUtf16(const uint8_t* src, size_t size, bool bigEndian, std::vector<uint16_t>& units, Output& out) {
    while (size > 0) {
        uint32_t srcLen = static_cast<uint32_t>(size);
        if (units.size() < size) units.resize(size);  // never more units than bytes
        uint32_t dstLen = static_cast<uint32_t>(units.size());
        zorsConvertUTF_8u16u(src, &srcLen, units.data(), &dstLen, bigEndian ? 1 : 0);
        out.Write(units.data(), dstLen * sizeof(uint16_t));
        src += srcLen;
        size -= srcLen;
    }
}

void Utf16ToUtf8(const uint16_t* src, size_t count, bool bigEndian, std::vector<uint8_t>& bytes, Output& out) {
    while (count > 0) {
        uint32_t srcLen = static_cast<uint32_t>(count);
        if (bytes.size() < 3 * count) bytes.resize(3 * count);  // at most 3 bytes per unit
        uint32_t dstLen = static_cast<uint32_t>(bytes.size());
        zorsConvertUTF_16u8u(src, &srcLen, bytes.data(), &dstLen, bigEndian ? 1 : 0);
        out.Write(bytes.data(), dstLen);
        src += srcLen;
        count -= srcLen;
    }
}


const uint8_t kBomUtf8[] = {0xEF, 0xBB, 0xBF};
const uint8_t kBomUtf16Le[] = {0xFF, 0xFE};
const uint8_t kBomUtf16Be[] = {0xFE, 0xFF};

std::string_view ByteOrderMark(Encoding encoding) {
    const uint8_t* bytes = encoding == Encoding::Utf8 ? kBomUtf8 : encoding == Encoding::Utf16Le ? kBomUtf16Le : kBomUtf16Be;
    return {reinterpret_cast<const char*>(bytes), encoding == Encoding::Utf8 ? 3u : 2u};
}

struct ConvertSettings {
    Encoding from = Encoding::Utf8, to = Encoding::Utf8;
    bool lenient = false;
};

// Converts one input to out: kExitMatch, kExitNoMatch (malformed input,
// reported) or kExitError.
int ConvertInput(const ConvertSettings& s, Input& input, Output& out) {
    BlockReader reader(input, true);
    size_t chunk = ChunkSize() & ~size_t{1};
    if (chunk < 2) chunk = 2;
    // Room for the chunk and for a held-back tail (at most 5 bytes or 2 units),
    // or for the first bytes that may be a byte-order mark.
    std::vector<uint16_t> in(chunk / 2 + 4);
    auto* inBytes = reinterpret_cast<uint8_t*>(in.data());
    std::vector<uint16_t> units;
    std::vector<uint8_t> bytes;
    size_t kept = 0;
    int64_t offset = 0;  // input bytes before inBytes[0]
    bool atStart = true;
    const std::string_view bom = ByteOrderMark(s.from);
    const bool fromUtf16 = s.from != Encoding::Utf8;
    const bool bigEndian = s.from == Encoding::Utf16Be;
    auto malformed = [&](size_t at, bool cutOff) {
        out.Flush();
        PrintError(input.name + ": " + (cutOff ? "a character cut off by the end of the input at byte " : "malformed input at byte ") +
                   std::to_string(offset + static_cast<int64_t>(at)) + " (--lenient converts it)");
        return kExitNoMatch;
    };
    for (;;) {
        ptrdiff_t got = reader.Read(reinterpret_cast<char*>(inBytes) + kept, chunk);
        if (got < 0) return kExitError;
        bool end = got == 0;
        size_t size = kept + static_cast<size_t>(got);
        if (atStart) {
            // Wait for as many bytes as a mark has, then drop the mark.
            if (size < bom.size() && !end) {
                kept = size;
                continue;
            }
            atStart = false;
            if (size >= bom.size() && std::memcmp(inBytes, bom.data(), bom.size()) == 0) {
                std::memmove(inBytes, inBytes + bom.size(), size - bom.size());
                size -= bom.size();
                offset += static_cast<int64_t>(bom.size());
            }
        }
        size_t used = 0;  // bytes of inBytes converted in this round
        if (!fromUtf16) {
            size_t tail = end ? 0 : IncompleteUtf8Tail(inBytes, size);
            size_t whole = size - tail;
            if (!s.lenient) {
                WellFormed checked = CheckUtf8(inBytes, whole);
                if (checked.size < whole) {
                    if (s.to == Encoding::Utf8) out.Write(inBytes, checked.size);
                    else Utf8ToUtf16(inBytes, checked.size, s.to == Encoding::Utf16Be, units, out);
                    return malformed(checked.size, checked.cutOff);
                }
            }
            if (s.to == Encoding::Utf8) out.Write(inBytes, whole);
            else Utf8ToUtf16(inBytes, whole, s.to == Encoding::Utf16Be, units, out);
            used = whole;
        } else {
            if (end && size % 2 != 0) {
                size_t count = size / 2;
                if (!s.lenient) {
                    WellFormed checked = CheckUtf16(in.data(), count, bigEndian);
                    count = checked.size;
                }
                if (s.to == s.from) out.Write(inBytes, count * 2);
                else if (s.to == Encoding::Utf8) Utf16ToUtf8(in.data(), count, bigEndian, bytes, out);
                if (!s.lenient) return malformed(count * 2, count == size / 2);
                out.Flush();
                PrintError(input.name + ": odd number of bytes in UTF-16 input; the last byte was dropped");
                return kExitError;
            }
            size_t count = size / 2;
            size_t tailUnits = 0;
            if (!end && count > 0) {
                uint16_t last = UnitAt(in.data(), count - 1, bigEndian);
                if (last >= 0xD800 && last <= 0xDBFF) tailUnits = 1;  // its low half may follow
            }
            size_t converted = count - tailUnits;
            WellFormed checked{converted, false};
            if (!s.lenient) checked = CheckUtf16(in.data(), converted, bigEndian);
            const size_t good = checked.size;
            if (s.to == s.from) {
                out.Write(inBytes, good * 2);
            } else if (s.to == Encoding::Utf8) {
                Utf16ToUtf8(in.data(), good, bigEndian, bytes, out);
            } else {
                // Byte order changes go through UTF-8, whose rules carry lone surrogates both ways.
                std::string utf8Out;
                {
                    Output middle(&utf8Out);
                    Utf16ToUtf8(in.data(), good, bigEndian, bytes, middle);
                }
                Utf8ToUtf16(reinterpret_cast<const uint8_t*>(utf8Out.data()), utf8Out.size(),
                            s.to == Encoding::Utf16Be, units, out);
            }
            if (good < converted) return malformed(good * 2, checked.cutOff);
            used = converted * 2;
        }
        kept = size - used;
        std::memmove(inBytes, inBytes + used, kept);
        offset += static_cast<int64_t>(used);
        if (end) break;
    }
    return kExitMatch;
}

}  // namespace

int ConvertCommand(int argc, char** argv) {
    enum { kFrom, kTo, kBom, kLenient };
    const OptionSpec specs[] = {
        {'f', "from", true, kFrom}, {'t', "to", true, kTo}, {0, "bom", false, kBom}, {0, "lenient", false, kLenient}};
    int fromSet = 0, toSet = 0;
    bool writeBom = false;
    ConvertSettings s;
    auto operands = ParseOptions(specs, kConvertHelp, argc, argv, [&](int id, const std::string& value) {
        if (id == kFrom) s.from = ParseEncoding("--from", value), fromSet = 1;
        if (id == kTo) s.to = ParseEncoding("--to", value), toSet = 1;
        if (id == kBom) writeBom = true;
        if (id == kLenient) s.lenient = true;
    });
    if (!fromSet || !toSet) throw UsageError("needs --from and --to");
    if (operands.empty()) operands.push_back("-");

    Output out(STDOUT_FILENO);
    if (writeBom) out.Write(ByteOrderMark(s.to));
    bool error = false;
    for (const std::string& name : operands) {
        auto input = OpenInput(name, name == "-" ? "(standard input)" : name);
        if (input == nullptr) {
            error = true;
            continue;
        }
        int status = ConvertInput(s, *input, out);
        if (status == kExitNoMatch) return status;  // as iconv: the conversion stops at malformed input
        if (status != kExitMatch) error = true;
    }
    return error ? kExitError : kExitMatch;
}

}  // namespace zorstr
