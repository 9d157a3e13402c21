// The pattern compiler's working state and the routines that its files share:
// the main loop and escapes (compiler.cpp), the first pass (scan_groups.cpp),
// bracket classes and properties (classes.cpp) and groups (groups.cpp).
#pragma once

#include <cstdint>

#include "regexp/program.h"
#include "zorch.h"

namespace zorch::regexp {

inline constexpr int32_t kMaxDepth = 999;
inline constexpr int32_t kSavedOptionsCount = 1000;
inline constexpr int32_t kMaxGroupSequence = 999;
inline constexpr int32_t kMaxQuantifierBound = 65535;

struct Compiler {
    const uint8_t* pattern;
    int32_t length;             // offset of the terminating zero
    int32_t pos;                // the cursor
    int32_t runLength;          // pending literal run: the runLength bytes before pos
    RegExpInstruction* program;
    int32_t n;                  // instructions emitted so far
    int32_t options;
    int32_t depth;
    int32_t groupSequence;      // next group sequence number
    int32_t captureNumber;      // next capture number
    int32_t required;           // required-literal tracker: index, kNoRequiredLiteral or kRequiredLiteralDisabled
    int32_t captureSlotCount;
    int32_t lastClassEnd;       // index just past the items of the latest kept class, -1 none
    int32_t quantifierEnd;      // cursor right after the latest quantifier, -1 none
    bool mergePending;          // an escape was merged and waits for the quantifier after it
    int32_t errorOffset;
    int32_t savedOptions[kSavedOptionsCount];

    // The pattern byte at i, 0 at and past the terminator, so look-ahead never
    // reads beyond the pattern.
    uint8_t At(int32_t i) const { return i <= length ? pattern[i] : 0; }

    RegExpInstruction& Emit(uint32_t opcode) {
        RegExpInstruction& ins = program[n++];
        ins.opcode = opcode;
        return ins;
    }
    StatusCode Fail(StatusCode status, int32_t offset) {
        errorOffset = offset;
        return status;
    }
};

inline bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
inline bool IsOctalDigit(uint8_t b) { return b >= '0' && b <= '7'; }
inline int32_t HexValue(uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}
inline bool IsPatternSpace(uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r'; }
// The offset of the next byte that means something: with the extended option
// white space and # comments are passed over.
int32_t SkipIgnored(const Compiler& c, int32_t i);
// Value of \cX.
inline int32_t ControlValue(uint8_t x) {
    if (x >= 0x20 && x <= 0x3F) return x + 0x40;
    if (x >= 0x60 && x <= 0x7A) return x - 0x60;
    return x - 0x40;
}
// Value of up to `maxDigits` hexadecimal digits from *i, advancing *i past them.
int32_t ReadHex(const Compiler& c, int32_t* i, int32_t maxDigits);
// Value of up to `maxDigits` octal digits from *i, advancing *i past them.
int32_t ReadOctal(const Compiler& c, int32_t* i, int32_t maxDigits);

// Is the text at i a quantifier: *, +, ?, {m}, {m,}, {m,n} (digits optional).
bool IsQuantifierAt(const Compiler& c, int32_t i);

// The first pass: balance, nesting and group limits, capture count.
StatusCode ScanGroups(Compiler& c);

// Bracket class at the cursor's [; appends the class or the instruction it folds into.
StatusCode ParseClass(Compiler& c);
// \p or \P with the cursor on the p; negated is 0 or -1. On failure returns false
// with the cursor where parsing stopped.
bool ParseProperty(Compiler& c, int32_t negated);

// ( and ) of the second pass.
StatusCode OpenGroup(Compiler& c);
StatusCode CloseGroup(Compiler& c);
// Length in characters of the body of the group opened at `opening` (count
// instructions), or -1 when it has none.
int32_t FixedLength(const RegExpInstruction* program, int32_t opening, int32_t count);

// Emits a literal of `count` pattern bytes from `start` as OpByte or OpString;
// with `track` it may become the required literal.
void EmitLiteral(Compiler& c, int32_t start, int32_t count, bool track);
// Emits the pending literal run (it may become the required literal).
void FlushRun(Compiler& c);

}  // namespace zorch::regexp
