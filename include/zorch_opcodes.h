/*
 * zorch_opcodes.h - the operation codes of a compiled pattern, listed once.
 *
 * A compiled pattern (RegExpState in zorch.h) holds a program of
 * RegExpInstruction records. ZORCH_REGEXP_OPCODES below is the one table of
 * their operation codes: for each, its name, its value, what each of the
 * operands a, b, c and p holds, and its traits. zorch.h builds the
 * RegExpOpcode enum from it; the library, its tools and its tests take every
 * other fact about an opcode from it too.
 *
 * Usable from C99 and from C++; header-only.
 */
#ifndef ZORCH_OPCODES_H
#define ZORCH_OPCODES_H

#include <stdint.h>

/* What an operand holds. An operand whose role is OperandNone is never
 * written: it keeps whatever the caller's memory held and must not be read.
 * The roles from OperandItemZero on are written only where the instruction
 * stands in some places (as a class item, or as the required literal). */
typedef enum RegExpOperand {
    OperandNone = 0,
    OperandChar,            /* a character value or code point */
    OperandLow,             /* lowest character of a range */
    OperandHigh,            /* highest character of a range */
    OperandLength,          /* length of a string, in bytes */
    OperandText,            /* p: the string's bytes in the literal pool */
    OperandCapture,         /* capture number, from 1 */
    OperandZero,            /* always 0 */
    OperandOne,             /* always 1 */
    OperandNegated,         /* 0, or -1 for the negated form */
    OperandItems,           /* number of class items that follow */
    OperandEscape,          /* a class escape letter: . d D s S w W */
    OperandAssert,          /* an assertion letter: ^ $ A B G Z b z, or 0x80 */
    OperandGroup,           /* group number: negative for lookaround and once-groups */
    OperandBody,            /* number of body instructions of a group */
    OperandOptions,         /* option bits */
    OperandMin,             /* fewest repetitions */
    OperandMax,             /* most repetitions (ZORCH_REGEXP_UNBOUNDED: no limit) */
    OperandCharLength,      /* length of a lookbehind body, in characters: a string
                               counts its UTF-8 characters, \C one, an atom under
                               {0} none */
    OperandRepeatMark,      /* 1, -1 or 0: a group around one repeated character */
    OperandCategory,        /* a general-category mask */
    OperandPairs,           /* number of {lowest, highest} code-point pairs */
    OperandScript,          /* p: a script's table of code-point pairs */
    OperandItemZero,        /* 0, written only as a class item */
    OperandItemMark,        /* p: place among the items of a negated POSIX name, from 1 */
    OperandRequiredOptions, /* the options in force, written only on the required literal */
    OperandLiteralOrItem    /* the options on the required literal; as a class item 0, or
                               -1 to invert the item's verdict */
} RegExpOperand;

/* Traits of an opcode, or-ed together in the table's last column. */
enum {
    OpTraitSingleChar = 1,  /* an atom that matches exactly one character */
    OpTraitLiteral = 2,     /* literal bytes: a candidate for the required literal */
    OpTraitQuantifier = 4,  /* a quantifier record after the atom it repeats */
    OpTraitOpensGroup = 8,  /* opens a group: b body instructions, then OpGroupEnd */
    OpTraitLookaround = 16,
    OpTraitLookbehind = 32,
    OpTraitClassItem = 64,  /* may stand among the items of an OpCharSet */
    OpTraitSubprogram = 128 /* a group run as a program of its own, with a negative group number */
};

/* X(name, value, a, b, c, p, traits), in value order without gaps. */
#define ZORCH_REGEXP_OPCODES(X)                                                                               \
    X(OpByte, 0x10000000, OperandChar, OperandItemZero, OperandLiteralOrItem, OperandItemMark,                \
      OpTraitSingleChar | OpTraitLiteral | OpTraitClassItem)                                                  \
    X(OpString, 0x10000001, OperandNone, OperandLength, OperandRequiredOptions, OperandText, OpTraitLiteral)  \
    X(OpBackref, 0x10000002, OperandCapture, OperandZero, OperandNone, OperandNone, 0)                        \
    X(OpCharSet, 0x10000003, OperandNegated, OperandItems, OperandNone, OperandNone, 0)                       \
    X(OpClassEscape, 0x10000004, OperandEscape, OperandNone, OperandItemZero, OperandNone,                    \
      OpTraitSingleChar | OpTraitClassItem)                                                                   \
    X(OpAssert, 0x10000005, OperandAssert, OperandNone, OperandNone, OperandNone, 0)                          \
    X(OpAltEnd, 0x10000006, OperandGroup, OperandOptions, OperandNone, OperandNone, 0)                        \
    X(OpByteRange, 0x10000007, OperandLow, OperandHigh, OperandNegated, OperandItemMark, OpTraitClassItem)    \
    X(OpLazyQuant, 0x10000008, OperandMin, OperandMax, OperandNone, OperandNone, OpTraitQuantifier)           \
    X(OpGreedyQuant, 0x10000009, OperandMin, OperandMax, OperandNone, OperandNone, OpTraitQuantifier)         \
    X(OpLookbehind, 0x1000000A, OperandGroup, OperandBody, OperandCharLength, OperandNone,                    \
      OpTraitOpensGroup | OpTraitSubprogram | OpTraitLookaround | OpTraitLookbehind)                          \
    X(OpNegLookbehind, 0x1000000B, OperandGroup, OperandBody, OperandCharLength, OperandNone,                 \
      OpTraitOpensGroup | OpTraitSubprogram | OpTraitLookaround | OpTraitLookbehind)                          \
    X(OpLookahead, 0x1000000C, OperandGroup, OperandBody, OperandNone, OperandNone,                           \
      OpTraitOpensGroup | OpTraitSubprogram | OpTraitLookaround)                                              \
    X(OpNegLookahead, 0x1000000D, OperandGroup, OperandBody, OperandNone, OperandNone,                        \
      OpTraitOpensGroup | OpTraitSubprogram | OpTraitLookaround)                                              \
    X(OpFlagGroup, 0x1000000E, OperandGroup, OperandBody, OperandOptions, OperandNone, OpTraitOpensGroup)     \
    X(OpCondGroup, 0x1000000F, OperandGroup, OperandBody, OperandNone, OperandNone, OpTraitOpensGroup)        \
    X(OpCaptureGroup, 0x10000010, OperandGroup, OperandBody, OperandCapture, OperandNone, OpTraitOpensGroup)  \
    X(OpGroup, 0x10000011, OperandGroup, OperandBody, OperandNone, OperandNone, OpTraitOpensGroup)            \
    X(OpOnceGroup, 0x10000012, OperandGroup, OperandBody, OperandNone, OperandNone,                           \
      OpTraitOpensGroup | OpTraitSubprogram)                                                                  \
    X(OpGroupEnd, 0x10000013, OperandGroup, OperandOptions, OperandRepeatMark, OperandNone, 0)                \
    X(OpSetFlags, 0x10000014, OperandOptions, OperandNone, OperandNone, OperandNone, 0)                       \
    X(OpAnyByte, 0x10000015, OperandNone, OperandNone, OperandNone, OperandNone, 0)                           \
    X(OpCodePoint, 0x10000016, OperandChar, OperandNone, OperandNone, OperandNone,                            \
      OpTraitSingleChar | OpTraitClassItem)                                                                   \
    X(OpProperty, 0x10000017, OperandCategory, OperandNegated, OperandNone, OperandNone,                      \
      OpTraitSingleChar | OpTraitClassItem)                                                                   \
    X(OpCodeRange, 0x10000018, OperandLow, OperandHigh, OperandNegated, OperandNone,                          \
      OpTraitSingleChar | OpTraitClassItem)                                                                   \
    X(OpCodeRanges, 0x10000019, OperandOne, OperandNegated, OperandPairs, OperandScript,                      \
      OpTraitSingleChar | OpTraitClassItem)                                                                   \
    X(OpGrapheme, 0x1000001A, OperandNone, OperandNone, OperandNone, OperandNone, OpTraitSingleChar)

#ifdef __cplusplus

namespace zorch {

// One row of the table, for lookups by opcode.
struct OpcodeInfo {
    uint32_t opcode;
    const char* name;  // "OpByte"
    RegExpOperand a, b, c, p;
    uint32_t traits;
};

#define ZORCH_OPCODE_INFO_ROW(name, value, a, b, c, p, traits) OpcodeInfo{value, #name, a, b, c, p, uint32_t(traits)},
inline constexpr OpcodeInfo kOpcodeTable[] = {ZORCH_REGEXP_OPCODES(ZORCH_OPCODE_INFO_ROW)};
#undef ZORCH_OPCODE_INFO_ROW

inline constexpr uint32_t kFirstOpcode = kOpcodeTable[0].opcode;
inline constexpr uint32_t kOpcodeCount = sizeof(kOpcodeTable) / sizeof(kOpcodeTable[0]);

// The row of `opcode`, or null for a value that is no opcode.
constexpr const OpcodeInfo* opcode_info(uint32_t opcode) {
    return opcode - kFirstOpcode < kOpcodeCount ? &kOpcodeTable[opcode - kFirstOpcode] : nullptr;
}

// Whether `opcode` has every trait in `traits` (false for a value that is no opcode).
constexpr bool opcode_has(uint32_t opcode, uint32_t traits) {
    const OpcodeInfo* info = opcode_info(opcode);
    return info != nullptr && (info->traits & traits) == traits;
}

// Records an instruction with this opcode and b occupies: one whose b counts
// class items (OpCharSet) is followed by them; any other stands alone.
constexpr int32_t instruction_records(uint32_t opcode, int32_t b) {
    const OpcodeInfo* info = opcode_info(opcode);
    return info != nullptr && info->b == OperandItems ? 1 + b : 1;
}

// Whether an operand of this role is written wherever its instruction stands.
constexpr bool operand_always_written(RegExpOperand role) {
    return role != OperandNone && role < OperandItemZero;
}

namespace detail {
constexpr bool OpcodesAreDense() {
    for (uint32_t i = 0; i < kOpcodeCount; ++i)
        if (kOpcodeTable[i].opcode != kFirstOpcode + i) return false;
    return true;
}
}  // namespace detail
static_assert(detail::OpcodesAreDense(), "the opcode table runs in value order without gaps");

}  // namespace zorch

#endif /* __cplusplus */

#endif /* ZORCH_OPCODES_H */
