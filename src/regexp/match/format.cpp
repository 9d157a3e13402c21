// The replacement format: literal runs, $& and $N references, and the
// backslash, which is dropped (the byte after it starts the next run).
// The format is checked whole before any piece is written, so a bad format
// leaves the state untouched.
#include "format_pieces.h"

#include <cstring>

#include "impl.h"

namespace zorch {

namespace {

constexpr int64_t kHeaderBytes = 16;
constexpr int64_t kPieceBytes = 16;

inline bool IsDigit(char b) { return b >= '0' && b <= '9'; }

// Walks the format, handing each piece to `emit`; false at a bad reference.
template <class Emit>
bool ParseFormat(const char* format, Emit&& emit) {
    const char* runStart = format;
    const char* p = format;
    auto flushRun = [&](const char* end) {
        if (end > runStart) emit(FormatPiece{regexp::kLiteralPiece, int32_t(end - runStart),
                                             reinterpret_cast<const uint8_t*>(runStart)});
    };
    while (*p != '\0') {
        if (*p == '\\') {
            flushRun(p);
            runStart = ++p;  // the byte after it is read in the ordinary way
            continue;
        }
        if (*p != '$') {
            ++p;
            continue;
        }
        flushRun(p);
        ++p;
        int32_t group;
        if (*p == '&') {
            group = 0;
            ++p;
        } else if (IsDigit(*p)) {
            group = 0;
            while (IsDigit(*p)) {
                const int64_t next = int64_t(group) * 10 + (*p - '0');
                group = next > regexp::kLargestReference ? regexp::kLargestReference : int32_t(next);
                ++p;
            }
            if (group == 0) return false;
        } else {
            return false;
        }
        emit(FormatPiece{regexp::kReferencePiece, group, nullptr});
        runStart = p;
    }
    flushRun(p);
    return true;
}

// Bytes of the parsed state of a format of `length` bytes.
int64_t ReplaceStateSize(size_t length) { return kHeaderBytes + kPieceBytes * int64_t(length); }

}  // namespace

StatusCode impl::zorsRegExpReplaceGetSize(const char* replaceFormat, int32_t* size) {
    if (size == nullptr) return StatusNullPointer;
    const int64_t bytes = replaceFormat == nullptr ? kHeaderBytes : ReplaceStateSize(std::strlen(replaceFormat));
    if (bytes > INT32_MAX) return StatusBadLength;
    *size = int32_t(bytes);
    return StatusOk;
}

StatusCode impl::zorsRegExpReplaceInit(const char* replaceFormat, RegExpReplaceState* replaceState) {
    if (replaceState == nullptr) return StatusNullPointer;
    if (replaceFormat == nullptr) {
        replaceState->pieces = nullptr;
        replaceState->pieceCount = 0;
        return StatusOk;
    }
    if (ReplaceStateSize(std::strlen(replaceFormat)) > INT32_MAX) return StatusBadLength;
    if (!ParseFormat(replaceFormat, [](const FormatPiece&) {})) return StatusBadReference;
    FormatPiece* pieces = replaceState->pieceArea;
    int32_t count = 0;
    ParseFormat(replaceFormat, [&](const FormatPiece& piece) { pieces[count++] = piece; });
    replaceState->pieces = pieces;
    replaceState->pieceCount = count;
    return StatusOk;
}

}  // namespace zorch
