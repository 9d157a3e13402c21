// convert: streamed transcoding between UTF-8 and UTF-16 of either byte
// order. A character cut by a chunk boundary is held back and converted with
// the next chunk; malformed input is carried through by the library's rules.
#include <unistd.h>

#include <cstring>

#include "zorstr.h"

namespace zorstr {

namespace {

const char kConvertHelp[] =
    "Usage: zorstr convert --from ENCODING --to ENCODING [FILE]\n"
    "Transcodes the input to standard output. ENCODING is utf8, utf16le or\n"
    "utf16be; no byte-order mark is read or written. Malformed input never stops\n"
    "the conversion: a broken UTF-8 byte becomes the character of its value and a\n"
    "lone surrogate becomes its three-byte form.\n";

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

}  // namespace

int ConvertCommand(int argc, char** argv) {
    enum { kFrom, kTo };
    const OptionSpec specs[] = {{'f', "from", true, kFrom}, {'t', "to", true, kTo}};
    int fromSet = 0, toSet = 0;
    Encoding from = Encoding::Utf8, to = Encoding::Utf8;
    auto operands = ParseOptions(specs, kConvertHelp, argc, argv, [&](int id, const std::string& value) {
        if (id == kFrom) from = ParseEncoding("--from", value), fromSet = 1;
        if (id == kTo) to = ParseEncoding("--to", value), toSet = 1;
    });
    if (!fromSet || !toSet) throw UsageError("needs --from and --to");
    if (operands.size() > 1) throw UsageError("converts one FILE at a time");
    std::string name = operands.empty() ? "-" : operands.front();
    auto input = OpenInput(name, name == "-" ? "(standard input)" : name);
    if (input == nullptr) return kExitError;

    Output out(STDOUT_FILENO);
    BlockReader reader(*input, true);
    size_t chunk = ChunkSize() & ~size_t{1};
    if (chunk < 2) chunk = 2;
    // Room for the chunk and for a held-back tail (at most 5 bytes or 2 units).
    std::vector<uint16_t> in(chunk / 2 + 4);
    auto* inBytes = reinterpret_cast<uint8_t*>(in.data());
    std::vector<uint16_t> units;
    std::vector<uint8_t> bytes;
    size_t kept = 0;
    const bool fromUtf16 = from != Encoding::Utf8;
    for (;;) {
        ptrdiff_t got = reader.Read(reinterpret_cast<char*>(inBytes) + kept, chunk);
        if (got < 0) return kExitError;
        bool end = got == 0;
        size_t size = kept + static_cast<size_t>(got);
        if (from == to) {
            out.Write(inBytes, size);
            kept = 0;
        } else if (!fromUtf16) {
            size_t tail = end ? 0 : IncompleteUtf8Tail(inBytes, size);
            Utf8ToUtf16(inBytes, size - tail, to == Encoding::Utf16Be, units, out);
            std::memmove(inBytes, inBytes + size - tail, tail);
            kept = tail;
        } else {
            if (end && size % 2 != 0) {
                Utf16ToUtf8(in.data(), size / 2, from == Encoding::Utf16Be, bytes, out);
                out.Flush();
                PrintError(input->name + ": odd number of bytes in UTF-16 input; the last byte was dropped");
                return kExitError;
            }
            size_t count = size / 2;
            size_t tailUnits = 0;
            if (!end && count > 0) {
                uint16_t last = in[count - 1];
                if (from == Encoding::Utf16Be) last = static_cast<uint16_t>((last >> 8) | (last << 8));
                if (last >= 0xD800 && last <= 0xDBFF) tailUnits = 1;  // its low half may follow
            }
            size_t converted = count - tailUnits;
            if (to == Encoding::Utf8) {
                Utf16ToUtf8(in.data(), converted, from == Encoding::Utf16Be, bytes, out);
            } else {
                // Byte order changes go through UTF-8, whose rules carry lone surrogates both ways.
                std::string utf8Out;
                {
                    Output middle(&utf8Out);
                    Utf16ToUtf8(in.data(), converted, from == Encoding::Utf16Be, bytes, middle);
                }
                Utf8ToUtf16(reinterpret_cast<const uint8_t*>(utf8Out.data()), utf8Out.size(),
                            to == Encoding::Utf16Be, units, out);
            }
            kept = size - converted * 2;
            std::memmove(inBytes, inBytes + converted * 2, kept);
        }
        if (end) break;
    }
    return kExitMatch;
}

}  // namespace zorstr
