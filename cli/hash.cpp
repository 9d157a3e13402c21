// hash: the library's 32-bit hashes of whole inputs, streamed chunk by chunk.
// The shift-and-XOR and multiply-by-31 hashes of a text are put together
// from the hashes of its chunks; the multiply-by-33 hash stops at the first
// zero unit and has no such rule, so the text up to that unit is gathered.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "zorstr.h"

namespace zorstr {

namespace {

// HashCommand parses the options, then passes one reusable buffer to HashInput for each operand
// and prints a line for each input that succeeds. HashInput reads into that buffer, hashes its
// whole units through HashUnits and folds the result in with Combine, carrying a split unit over
// to the next read. For Kind::Mscs it collects text instead and calls HashUnits once, after the
// input has ended. Arithmetic is on uint32_t throughout, so overflow wraps modulo 2^32.
const char kHashHelp[] =
    "Usage: zorstr hash [--kind shift|sj2|mscs] [--units 8|16] [FILE]...\n"
    "Prints the 32-bit hash of each input as 8 hexadecimal digits and its name.\n"
    "  --kind shift  shift left by 1 and XOR, from 0 (the default)\n"
    "  --kind sj2    multiply by 31 and add, from 0\n"
    "  --kind mscs   multiply by 33 and XOR, from 5381, up to the first zero unit\n"
    "  --units 8     hash the bytes (the default)\n"
    "  --units 16    hash 16-bit little-endian units (an odd byte count is an error)\n";

enum class Kind { Shift, Sj2, Mscs };

// Square-and-multiply, modulo 2^32: base holds 31^1, 31^2, 31^4 and so on, and is multiplied in
// where the exponent has a set bit. Exponent 5 (binary 101) gives 31 * 31^4; exponent 0 gives 1.
uint32_t Power31(uint64_t exponent) {
    uint32_t result = 1, base = 31;
    while (exponent > 0) {
        if (exponent & 1) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// With wide set, data must be aligned for uint16_t, and count is in units, not bytes. Both callers
// pass storage owned by a uint16_t vector.
StatusCode HashUnits(Kind kind, bool wide, const void* data, int32_t count, uint32_t* hash) {
    if (wide) {
        const auto* units = static_cast<const uint16_t*>(data);
        switch (kind) {
            case Kind::Shift: return zorsHash_16u32u(units, count, hash);
            case Kind::Sj2: return zorsHashSJ2_16u32u(units, count, hash);
            case Kind::Mscs: return zorsHashMSCS_16u32u(units, count, hash);
        }
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (kind) {
        case Kind::Shift: return zorsHash_8u32u(bytes, count, hash);
        case Kind::Sj2: return zorsHashSJ2_8u32u(bytes, count, hash);
        case Kind::Mscs: return zorsHashMSCS_8u32u(bytes, count, hash);
    }
    return StatusBadOption;
}

// Folds the hash of the next chunk (count units) into the running hash.
uint32_t Combine(Kind kind, uint32_t before, uint32_t chunkHash, uint64_t count) {
    // Each later unit shifts the earlier hash left once, so after 32 units nothing of it remains;
    // shifting a 32-bit value by 32 or more would also be undefined. With before 1, count 2 and
    // chunkHash 3 the result is 4 ^ 3 = 7.
    if (kind == Kind::Shift) return count >= 32 ? chunkHash : (before << count) ^ chunkHash;
    // One-unit chunks 97 and 98 give 97 * 31 + 98 = 3105, the same as hashing both together.
    return before * Power31(count) + chunkHash;  // Kind::Sj2
}

bool HashInput(Input& input, Kind kind, bool wide, std::vector<uint16_t>& buffer, uint32_t* result) {
    BlockReader reader(input, true);
    size_t unitSize = wide ? 2 : 1;
    auto* bytes = reinterpret_cast<char*>(buffer.data());
    size_t room = buffer.size() * 2;
    uint32_t hash = kind == Kind::Mscs ? 5381u : 0u;
    std::vector<char> gathered;  // multiply-by-33: the text up to its first zero unit
    bool stopped = false;
    size_t kept = 0;  // an odd byte waiting for its partner
    for (;;) {
        // kept is at most 1 and room at least 2, so the request is never for zero bytes, whose
        // result would look like the end of the input.
        ptrdiff_t got = reader.Read(bytes + kept, room - kept);
        if (got < 0) return false;
        size_t size = kept + static_cast<size_t>(got);
        if (got == 0) {
            if (size % unitSize != 0) {
                PrintError(input.name + ": odd number of bytes for 16-bit units");
                return false;
            }
            break;
        }
        size_t count = size / unitSize;
        if (kind == Kind::Mscs) {
            // Reading goes on after the zero unit, so a later read error or an odd total length
            // still fails the input.
            if (!stopped) {
                size_t take = count;
                if (wide) {
                    // The zero itself is left out: units 5, 7, 0, 9 give take = 2.
                    for (size_t i = 0; i < count && !stopped; ++i)
                        if (buffer[i] == 0) take = i, stopped = true;
                } else {
                    int32_t zero = -1;
                    zorsFindC_8u(reinterpret_cast<const uint8_t*>(bytes), static_cast<int32_t>(count), 0, &zero);
                    if (zero >= 0) take = static_cast<size_t>(zero), stopped = true;
                }
                gathered.insert(gathered.end(), bytes, bytes + take * unitSize);
            }
        } else {
            uint32_t chunkHash = 0;
            HashUnits(kind, wide, bytes, static_cast<int32_t>(count), &chunkHash);
            hash = Combine(kind, hash, chunkHash, count);
        }
        kept = size - count * unitSize;
        // Five bytes in 16-bit mode make two units, and the fifth byte moves to the front, where
        // the next read continues behind it. After a lone byte, source and destination are the
        // same, which memmove allows.
        std::memmove(bytes, bytes + count * unitSize, kept);
    }
    if (kind == Kind::Mscs) {
        size_t count = gathered.size() / unitSize;
        // HashUnits takes a signed 32-bit count, so a longer text can't be passed in one call.
        if (count > 0x7FFFFFFF) {
            PrintError(input.name + ": too long for the multiply-by-33 hash");
            return false;
        }
        // Copying into uint16_t storage gives the alignment that a char vector doesn't promise.
        // The size rounds odd byte counts up and adds a unit, so data() is valid even for empty
        // text: 5 bytes get 4 units, 0 bytes get 1.
        std::vector<uint16_t> aligned((gathered.size() + 1) / 2 + 1);
        if (!gathered.empty()) std::memcpy(aligned.data(), gathered.data(), gathered.size());
        HashUnits(kind, wide, aligned.data(), static_cast<int32_t>(count), &hash);
    }
    *result = hash;
    return true;
}

}  // namespace

int HashCommand(int argc, char** argv) {
    enum { kKind, kUnits };
    const OptionSpec specs[] = {{'k', "kind", true, kKind}, {'u', "units", true, kUnits}};
    Kind kind = Kind::Shift;
    bool wide = false;
    auto operands = ParseOptions(specs, kHashHelp, argc, argv, [&](int id, const std::string& value) {
        if (id == kKind) {
            if (value == "shift") kind = Kind::Shift;
            else if (value == "sj2") kind = Kind::Sj2;
            else if (value == "mscs") kind = Kind::Mscs;
            else throw UsageError("unknown --kind '" + value + "' (shift, sj2, mscs)");
        } else {
            if (value == "8") wide = false;
            else if (value == "16") wide = true;
            else throw UsageError("--units is 8 or 16, not '" + value + "'");
        }
    });
    if (operands.empty()) operands.push_back("-");
    Output out(STDOUT_FILENO);
    // The extra unit keeps the buffer from being empty however small ChunkSize() is.
    std::vector<uint16_t> buffer(ChunkSize() / 2 + 1);
    bool ok = true;
    for (const std::string& name : operands) {
        auto input = OpenInput(name, name);
        uint32_t hash = 0;
        if (input == nullptr || !HashInput(*input, kind, wide, buffer, &hash)) {
            // A failed input gets no output line, but the remaining operands are still hashed; the
            // failure shows in the exit status.
            ok = false;
            continue;
        }
        // Eight digits, two spaces and the terminator take 11 of the 16 bytes.
        char line[16];
        std::snprintf(line, sizeof line, "%08x  ", hash);
        out.Write(line);
        out.Write(name);
        out.Put('\n');
    }
    return ok ? kExitMatch : kExitError;
}

}  // namespace zorstr
