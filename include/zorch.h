/*
 * zorch.h - the public interface of the zorCH string library.
 *
 * Every function works on buffers that the caller owns, allocates nothing,
 * keeps no global state and reports its outcome as a StatusCode (0 success,
 * positive a warning, negative an error). Lengths are signed 32-bit counts of
 * code units. A failed call writes nothing unless its documentation says so.
 *
 * Usable from C99 and from C++.
 */
#ifndef ZORCH_H
#define ZORCH_H

#include <stddef.h>
#include <stdint.h>

#include "zorch_opcodes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The two state objects end in an array whose length the caller's allocation
 * decides. C99 declares it as a flexible array member; C++ has no such member,
 * but GCC and Clang accept one as an extension, which __extension__ (GCC) and a
 * diagnostic pragma (Clang, which ignores __extension__ on members) keep quiet
 * under -pedantic. The member's name and offset and the struct's size are the
 * same in both languages. */
#if defined(__cplusplus) && defined(__GNUC__)
#define ZORCH_FLEXIBLE_ARRAY __extension__
#else
#define ZORCH_FLEXIBLE_ARRAY
#endif

/* ------------------------------------------------------------------------ */
/* Status codes                                                              */
/* ------------------------------------------------------------------------ */

typedef enum StatusCode {
    StatusOk = 0,
    /* warnings: the work was done */
    StatusGroupsTruncated = 12,    /* match records had no room for every group */
    StatusPiecesLeftOver = 26,     /* split: slots ran out, text left over */
    StatusPieceTruncated = 27,     /* split: a piece was cut to its slot */
    /* errors */
    StatusBadSize = -6,            /* a count or size below 1 */
    StatusBadOption = -7,          /* an enumerated argument out of range */
    StatusNullPointer = -8,        /* a needed pointer is null */
    StatusBadLength = -15,         /* negative length, or position out of range */
    StatusBadEscape = -183,        /* malformed \x{...} or \p / \P */
    StatusBadCharClass = -184,     /* malformed bracket class */
    StatusBadReference = -185,     /* group reference names no group */
    StatusBadRegExpSyntax = -186,  /* any other pattern syntax error */
    StatusBadQuantifier = -187,    /* quantifier misplaced or out of range */
    StatusMatchLimitExceeded = -188,
    StatusBadRegExpState = -189,   /* state object is not a compiled pattern */
    StatusBadRegExpOption = -190   /* bad letter in the options string */
} StatusCode;

/* The name of a status ("StatusBadLength"), or "unknown status" for a value
 * the library does not return. */
static inline const char* zorchStatusName(StatusCode status) {
    switch (status) {
    case StatusOk: return "StatusOk";
    case StatusGroupsTruncated: return "StatusGroupsTruncated";
    case StatusPiecesLeftOver: return "StatusPiecesLeftOver";
    case StatusPieceTruncated: return "StatusPieceTruncated";
    case StatusBadSize: return "StatusBadSize";
    case StatusBadOption: return "StatusBadOption";
    case StatusNullPointer: return "StatusNullPointer";
    case StatusBadLength: return "StatusBadLength";
    case StatusBadEscape: return "StatusBadEscape";
    case StatusBadCharClass: return "StatusBadCharClass";
    case StatusBadReference: return "StatusBadReference";
    case StatusBadRegExpSyntax: return "StatusBadRegExpSyntax";
    case StatusBadQuantifier: return "StatusBadQuantifier";
    case StatusMatchLimitExceeded: return "StatusMatchLimitExceeded";
    case StatusBadRegExpState: return "StatusBadRegExpState";
    case StatusBadRegExpOption: return "StatusBadRegExpOption";
    }
    return "unknown status";
}

/* One line on what a status means, or "unknown status". */
static inline const char* zorchStatusMessage(StatusCode status) {
    switch (status) {
    case StatusOk: return "success";
    case StatusGroupsTruncated: return "warning: the match records had no room for every group";
    case StatusPiecesLeftOver: return "warning: every split slot was filled and text was left over";
    case StatusPieceTruncated: return "warning: a split piece was cut to the room of its slot";
    case StatusBadSize: return "a count or size argument is below 1";
    case StatusBadOption: return "an enumerated argument is outside its set of values";
    case StatusNullPointer: return "a needed pointer is null";
    case StatusBadLength: return "a length is negative, or a position lies outside its string";
    case StatusBadEscape: return "malformed \\x{...} escape, or unknown \\p or \\P property";
    case StatusBadCharClass: return "unterminated or malformed bracket class";
    case StatusBadReference: return "a group reference names no group";
    case StatusBadRegExpSyntax: return "syntax error in the pattern";
    case StatusBadQuantifier: return "quantifier with nothing to repeat, repeated, or out of range";
    case StatusMatchLimitExceeded: return "the search exceeded the match limit of the pattern";
    case StatusBadRegExpState: return "the state object is not a compiled pattern";
    case StatusBadRegExpOption: return "a letter of the options string is not one of g, i, m, s, x";
    }
    return "unknown status";
}

/* ------------------------------------------------------------------------ */
/* Version record                                                            */
/* ------------------------------------------------------------------------ */

typedef struct LibVersionInfo {
    int32_t major;
    int32_t minor;
    int32_t update;
    int32_t revision;
    char cpuCode[4];          /* "n0" and two zero bytes */
    const char* name;         /* "zorCH AVX-512F/CD/ER/PF (n0)" */
    const char* versionText;  /* "major.minor.update (rREVISION)" */
    const char* buildDate;    /* "Mmm dd yyyy" */
} LibVersionInfo;

/* ------------------------------------------------------------------------ */
/* Regular-expression objects (caller-allocated; the layout is interface)    */
/* ------------------------------------------------------------------------ */

#if defined(__cplusplus) && defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc99-extensions"
#endif

/* Option bits of a compiled pattern (letters s, m, i, x, g). */
enum {
    OptionDotAll = 1,
    OptionMultiline = 2,
    OptionIgnoreCase = 4,
    OptionExtended = 8,
    OptionGlobal = 16
};

/* Code-unit formats of subjects, for zorsRegExpSetFormat. */
enum {
    RegExpFormatBytes = 0,
    RegExpFormatUtf8 = 1
};

/* Operation codes of the compiled program: the table in zorch_opcodes.h. */
#define ZORCH_OPCODE_ENUMERATOR(name, value, a, b, c, p, traits) name = value,
typedef enum RegExpOpcode { ZORCH_REGEXP_OPCODES(ZORCH_OPCODE_ENUMERATOR) } RegExpOpcode;
#undef ZORCH_OPCODE_ENUMERATOR

#define ZORCH_REGEXP_MAGIC 0x78456772u      /* "rgEx" in memory order */
#define ZORCH_REGEXP_MAX_GROUPS 1000
#define ZORCH_REGEXP_UNBOUNDED 0x3FFFFFFF   /* quantifier maximum "no limit" */
#define ZORCH_REGEXP_DEFAULT_MATCH_LIMIT 10000

/* One instruction of a compiled program (24 bytes). Fields an opcode does
 * not define hold no defined value. */
typedef struct RegExpInstruction {
    uint32_t opcode;
    int32_t a;
    int32_t b;
    int32_t c;
    const void* p;
} RegExpInstruction;

/* A capture slot: start of the capture and its length (-1 = unset). */
typedef struct CaptureSlot {
    const uint8_t* start;
    int32_t length;
} CaptureSlot;

/* Loop record of a group with alternatives, written by searches. */
typedef struct GroupLoopState {
    int32_t minLeft;
    int32_t maxLeft;
    int32_t startPc;
    int32_t remainingAtIteration;
    int32_t slot;
    int32_t active;
    int32_t pendingUndo;
    int32_t iterationLength;
} GroupLoopState;

/* A compiled pattern. Allocate zorsRegExpGetSize() bytes (8-byte aligned);
 * the object holds pointers into itself and must not be moved or copied
 * after zorsRegExpInit. */
typedef struct RegExpState {
    uint32_t magic;
    int32_t options;
    int32_t instructionCount;
    int32_t captureSlotCount;
    int32_t requiredLiteral;
    int32_t matchLimit;
    int32_t format;
    int32_t literalPrefixKind;
    GroupLoopState groupStates[ZORCH_REGEXP_MAX_GROUPS]; /* at 32 */
    CaptureSlot captures[ZORCH_REGEXP_MAX_GROUPS];       /* at 32032 */
    ZORCH_FLEXIBLE_ARRAY RegExpInstruction program[];                         /* at 48032, then the literal pool */
} RegExpState;

/* requiredLiteral values other than an instruction index. */
#define ZORCH_REGEXP_NO_REQUIRED_LITERAL (-1)
#define ZORCH_REGEXP_REQUIRED_LITERAL_DISABLED (-2) /* a top-level | was seen */

/* literalPrefixKind values. */
enum {
    RegExpPrefixNone = 0,
    RegExpPrefixLiteral = 1,    /* the pattern begins with a mandatory literal */
    RegExpPrefixAlternation = 2 /* the pattern is literal | literal | ... | literal */
};

/* Bytes that zorsRegExpGetSize reports for a pattern of n bytes. */
#define ZORCH_REGEXP_STATE_SIZE(n) (48056 + 24 * (n))

/* A match or group: {null, -1} for a group that did not take part. */
typedef struct RegExpMatch {
    const uint8_t* start;
    int32_t length;
} RegExpMatch;

/* One piece of a parsed replacement format (16 bytes). */
typedef struct FormatPiece {
    uint32_t kind;         /* OpString: literal; OpBackref: group reference */
    int32_t value;         /* literal length, or group number (0 = whole match) */
    const uint8_t* bytes;  /* literal text inside the caller's format string */
} FormatPiece;

/* A parsed replacement format. Allocate zorsRegExpReplaceGetSize() bytes. */
typedef struct RegExpReplaceState {
    uint32_t reserved;
    int32_t pieceCount;
    FormatPiece* pieces;
    ZORCH_FLEXIBLE_ARRAY FormatPiece pieceArea[];
} RegExpReplaceState;

/* Bytes that zorsRegExpReplaceGetSize reports for a format of n bytes. */
#define ZORCH_REGEXP_REPLACE_STATE_SIZE(n) (16 + 16 * (n))

#if defined(__cplusplus) && defined(__clang__)
#pragma clang diagnostic pop
#endif

/* ------------------------------------------------------------------------ */
/* The 46 functions, in export order                                          */
/* ------------------------------------------------------------------------ */

/* Each comment ends with the statuses the function returns. Arguments are
 * tested before anything is read or written, in this order: pointers for null,
 * lengths for negative values, positions against lengths, counts, options; the
 * first failing test decides, and a failed test writes nothing. The docs/
 * folder has a page per family with the edge behaviour of each function. */

/* The constant version record; never null, the same pointer on every call. */
const LibVersionInfo* zorchGetLibVersion(void);

/* *result = fold(src1[i]) - fold(src2[i]) at the first difference (A-Z fold
 * to a-z), 0 when equal. Both strings have len bytes.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                         int32_t* result);
/* *result = src1[i] - src2[i] (unsigned bytes) at the first difference, 0 when
 * equal. StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result);

/* Joins count strings into dst with delim between neighbours. Elements are
 * tested as they are reached: a null or negative-length element k fails with
 * elements 0 to k-1 already written.
 * StatusOk, StatusNullPointer, StatusBadLength, StatusBadSize (count < 1). */
StatusCode zorsConcatC_8u_D2L(const uint8_t* const* strs, const int32_t* lens, int32_t count,
                              uint8_t delim, uint8_t* dst);
/* Writes src1 then src2 to dst (dst may equal src1).
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsConcat_8u(const uint8_t* src1, int32_t len1, const uint8_t* src2, int32_t len2,
                         uint8_t* dst);
/* Joins count strings into dst; elements are tested as for zorsConcatC_8u_D2L.
 * StatusOk, StatusNullPointer, StatusBadLength, StatusBadSize (count < 1). */
StatusCode zorsConcat_8u_D2L(const uint8_t* const* strs, const int32_t* lens, int32_t count,
                             uint8_t* dst);

/* UTF-16 to UTF-8. *srcLen in: units available, out: consumed; *dstLen in:
 * room in bytes, out: bytes written. Lone surrogates are carried through as
 * three-byte sequences; a full destination stops the conversion before a
 * character and shows only in the counts.
 * StatusOk, StatusNullPointer. */
StatusCode zorsConvertUTF_16u8u(const uint16_t* src, uint32_t* srcLen, uint8_t* dst,
                                uint32_t* dstLen, int32_t bigEndian);
/* UTF-8 to UTF-16, counts as above (room and output in 16-bit units). The
 * decoder is lenient: a malformed or cut-off sequence yields its lead byte's
 * value as one unit, so a stream must be cut at character boundaries.
 * StatusOk, StatusNullPointer. */
StatusCode zorsConvertUTF_8u16u(const uint8_t* src, uint32_t* srcLen, uint16_t* dst,
                                uint32_t* dstLen, int32_t bigEndian);

/* *result = 1 when the len bytes are equal, else 0.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result);

/* First position of any byte of set[0..setLen-1] in src, or -1.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                           int32_t* index);
/* First position of ch in src[0..len-1], or -1.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index);
/* First position of ch in a zero-terminated string; ch = 0 finds the
 * terminator. StatusOk, StatusNullPointer. */
StatusCode zorsFindC_Z_8u(const uint8_t* src, uint8_t ch, int32_t* index);
/* Last position of any byte of the set in src, or -1.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                              int32_t* index);
/* Last position of ch in src[0..len-1], or -1.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index);
/* Last occurrence of pattern in src, or -1 (an empty pattern is never found).
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsFindRev_8u(const uint8_t* src, int32_t len, const uint8_t* pattern,
                          int32_t patternLen, int32_t* index);
/* First occurrence of pattern in src, or -1 (an empty pattern is never found).
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsFind_8u(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen,
                       int32_t* index);
/* First occurrence of a zero-terminated pattern in a zero-terminated string.
 * StatusOk, StatusNullPointer. */
StatusCode zorsFind_Z_8u(const uint8_t* src, const uint8_t* pattern, int32_t* index);

/* Multiply-by-33-and-XOR hash from 5381, stopping at the first zero unit.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* hash);
StatusCode zorsHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* hash);
/* Multiply-by-31-and-add hash from 0.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* hash);
StatusCode zorsHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* hash);
/* Shift-left-by-1-and-XOR hash from 0: only the last 32 units decide it.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsHash_16u32u(const uint16_t* src, int32_t len, uint32_t* hash);
StatusCode zorsHash_8u32u(const uint8_t* src, int32_t len, uint32_t* hash);

/* dst = src[0..pos) + insert + src[pos..srcLen); dst may equal src.
 * StatusOk, StatusNullPointer, StatusBadLength (also pos outside 0..srcLen). */
StatusCode zorsInsert_8u(const uint8_t* src, int32_t srcLen, const uint8_t* insert,
                         int32_t insertLen, uint8_t* dst, int32_t pos);
/* Inserts in place; *srcDstLen grows by insertLen.
 * StatusOk, StatusNullPointer, StatusBadLength (also pos outside 0..*srcDstLen). */
StatusCode zorsInsert_8u_I(const uint8_t* insert, int32_t insertLen, uint8_t* srcDst,
                           int32_t* srcDstLen, int32_t pos);

/* A-Z to a-z; every other byte unchanged.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsLowercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
StatusCode zorsLowercaseLatin_8u_I(uint8_t* srcDst, int32_t len);

/* First match (or every match with the g option) of a compiled pattern.
 * *numMatches in: capacity of matches, out: records filled. A single search
 * fills record 0 with the whole match and record k with group k; a global one
 * packs the groups of each match (the whole match when there are no groups).
 * StatusOk (also when nothing matched: *numMatches = 0), StatusGroupsTruncated,
 * StatusNullPointer, StatusBadLength, StatusBadSize, StatusBadRegExpState,
 * StatusMatchLimitExceeded. */
StatusCode zorsRegExpFind_8u(const uint8_t* src, int32_t len, RegExpState* state,
                             RegExpMatch* matches, int32_t* numMatches);
/* *size = bytes needed for the compiled state of pattern.
 * StatusOk, StatusNullPointer, StatusBadLength (a size above INT32_MAX). */
StatusCode zorsRegExpGetSize(const char* pattern, int32_t* size);
/* Compiles pattern with the option letters of options (may be null) into state;
 * on a syntax error *errOffset is the byte offset of the fault. A failed
 * compilation leaves state unusable by the searches.
 * StatusOk, StatusNullPointer, StatusBadLength (a pattern whose state would
 * exceed INT32_MAX bytes), StatusBadRegExpOption, StatusBadEscape,
 * StatusBadCharClass, StatusBadReference, StatusBadRegExpSyntax,
 * StatusBadQuantifier. */
StatusCode zorsRegExpInit(const char* pattern, const char* options, RegExpState* state,
                          int32_t* errOffset);
/* *size = bytes needed for the parsed replacement format (may be null).
 * StatusOk, StatusNullPointer. */
StatusCode zorsRegExpReplaceGetSize(const char* replaceFormat, int32_t* size);
/* Parses a replacement format ($&, $N, \ escapes); the format must outlive the
 * state. StatusOk, StatusNullPointer, StatusBadReference. */
StatusCode zorsRegExpReplaceInit(const char* replaceFormat, RegExpReplaceState* replaceState);
/* Copies src to dst with the matches replaced. *srcLen and *dstLen in: lengths,
 * out: bytes consumed and written; a destination too small shows only in the
 * counts. A global replace takes captureSlotCount records per match and
 * replaces only the matches its records hold, copying the rest unchanged with
 * StatusOk: *numMatches equal to the capacity on return means matches may have
 * been left out (captureSlotCount * (2 * subject length + 1) always suffice). StatusOk, StatusGroupsTruncated, StatusNullPointer, StatusBadSize
 * (also an empty subject or no room), StatusBadRegExpState,
 * StatusMatchLimitExceeded. */
StatusCode zorsRegExpReplace_8u(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen,
                                RegExpMatch* matches, int32_t* numMatches, RegExpState* state,
                                const RegExpReplaceState* replaceState);
/* Subject code units: RegExpFormatBytes or RegExpFormatUtf8.
 * StatusOk, StatusNullPointer, StatusBadOption. */
StatusCode zorsRegExpSetFormat(int32_t format, RegExpState* state);
/* Backtracking budget of searches (10000 after compilation).
 * StatusOk, StatusNullPointer, StatusBadLength (a negative limit). */
StatusCode zorsRegExpSetMatchLimit(int32_t matchLimit, RegExpState* state);

/* dst = src without the removeLen bytes at pos.
 * StatusOk, StatusNullPointer, StatusBadLength (also a run outside src). */
StatusCode zorsRemove_8u(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t pos,
                         int32_t removeLen);
/* Removes in place; *srcDstLen shrinks by removeLen.
 * StatusOk, StatusNullPointer, StatusBadLength (also a run outside the string). */
StatusCode zorsRemove_8u_I(uint8_t* srcDst, int32_t* srcDstLen, int32_t pos, int32_t removeLen);

/* Copies src to dst with every oldCh replaced by newCh; dst may equal src.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldCh,
                           uint8_t newCh);
/* Splits src at delim into the slots dsts[i] of room dstLens[i]; *dstCount in:
 * slots, out: pieces written; dstLens[i] out: bytes written to slot i. A null
 * or negative-length slot fails when the split reaches it, earlier slots
 * written. StatusOk, StatusPiecesLeftOver, StatusPieceTruncated,
 * StatusNullPointer, StatusBadLength, StatusBadSize (*dstCount < 1). */
StatusCode zorsSplitC_8u_D2L(const uint8_t* src, int32_t len, uint8_t delim, uint8_t** dsts,
                             int32_t* dstLens, int32_t* dstCount);

/* Trims bytes of the set from both ends; the kept part goes to dst.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsTrimCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                           uint8_t* dst, int32_t* dstLen);
/* Trims ch from both ends; dst may equal src.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsTrimC_8u(const uint8_t* src, int32_t len, uint8_t ch, uint8_t* dst,
                        int32_t* dstLen);
StatusCode zorsTrimC_8u_I(uint8_t* srcDst, int32_t* srcDstLen, uint8_t ch);
/* Trims bytes of the set from the end only.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsTrimEndCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                              uint8_t* dst, int32_t* dstLen);
/* Trims bytes of the set from the start only.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsTrimStartCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                int32_t setLen, uint8_t* dst, int32_t* dstLen);

/* a-z to A-Z; every other byte unchanged.
 * StatusOk, StatusNullPointer, StatusBadLength. */
StatusCode zorsUppercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
StatusCode zorsUppercaseLatin_8u_I(uint8_t* srcDst, int32_t len);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZORCH_H */
