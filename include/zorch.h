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

#ifdef __cplusplus
extern "C" {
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

/* Operation codes of the compiled program. */
typedef enum RegExpOpcode {
    OpByte = 0x10000000,
    OpString = 0x10000001,
    OpBackref = 0x10000002,
    OpCharSet = 0x10000003,
    OpClassEscape = 0x10000004,
    OpAssert = 0x10000005,
    OpAltEnd = 0x10000006,
    OpByteRange = 0x10000007,
    OpLazyQuant = 0x10000008,
    OpGreedyQuant = 0x10000009,
    OpLookbehind = 0x1000000A,
    OpNegLookbehind = 0x1000000B,
    OpLookahead = 0x1000000C,
    OpNegLookahead = 0x1000000D,
    OpFlagGroup = 0x1000000E,
    OpCondGroup = 0x1000000F,
    OpCaptureGroup = 0x10000010,
    OpGroup = 0x10000011,
    OpOnceGroup = 0x10000012,
    OpGroupEnd = 0x10000013,
    OpSetFlags = 0x10000014,
    OpAnyByte = 0x10000015,
    OpCodePoint = 0x10000016,
    OpProperty = 0x10000017,
    OpCodeRange = 0x10000018,
    OpCodeRanges = 0x10000019,
    OpGrapheme = 0x1000001A
} RegExpOpcode;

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
    RegExpInstruction program[];                         /* at 48032, then the literal pool */
} RegExpState;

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
    FormatPiece pieceArea[];
} RegExpReplaceState;

/* Bytes that zorsRegExpReplaceGetSize reports for a format of n bytes. */
#define ZORCH_REGEXP_REPLACE_STATE_SIZE(n) (16 + 16 * (n))

/* ------------------------------------------------------------------------ */
/* The 46 functions, in export order                                          */
/* ------------------------------------------------------------------------ */

/* The constant version record; never null, the same pointer on every call. */
const LibVersionInfo* zorchGetLibVersion(void);

/* *result = fold(src1[i]) - fold(src2[i]) at the first difference (A-Z fold
 * to a-z), 0 when equal. */
StatusCode zorsCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                         int32_t* result);
/* *result = src1[i] - src2[i] (unsigned bytes) at the first difference, 0 when equal. */
StatusCode zorsCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result);

/* Joins count strings into dst with delim between neighbours. */
StatusCode zorsConcatC_8u_D2L(const uint8_t* const* strs, const int32_t* lens, int32_t count,
                              uint8_t delim, uint8_t* dst);
/* Writes src1 then src2 to dst. */
StatusCode zorsConcat_8u(const uint8_t* src1, int32_t len1, const uint8_t* src2, int32_t len2,
                         uint8_t* dst);
/* Joins count strings into dst. */
StatusCode zorsConcat_8u_D2L(const uint8_t* const* strs, const int32_t* lens, int32_t count,
                             uint8_t* dst);

/* UTF-16 to UTF-8. *srcLen in: units available, out: consumed; *dstLen in:
 * room in bytes, out: bytes written. Malformed input is carried through. */
StatusCode zorsConvertUTF_16u8u(const uint16_t* src, uint32_t* srcLen, uint8_t* dst,
                                uint32_t* dstLen, int32_t bigEndian);
/* UTF-8 to UTF-16, counts as above (room and output in 16-bit units). */
StatusCode zorsConvertUTF_8u16u(const uint8_t* src, uint32_t* srcLen, uint16_t* dst,
                                uint32_t* dstLen, int32_t bigEndian);

/* *result = 1 when the len bytes are equal, else 0. */
StatusCode zorsEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result);

/* First position of any byte of set[0..setLen-1] in src, or -1. */
StatusCode zorsFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                           int32_t* index);
/* First position of ch in src[0..len-1], or -1. */
StatusCode zorsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index);
/* First position of ch in a zero-terminated string; ch = 0 finds the terminator. */
StatusCode zorsFindC_Z_8u(const uint8_t* src, uint8_t ch, int32_t* index);
/* Last position of any byte of the set in src, or -1. */
StatusCode zorsFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                              int32_t* index);
/* Last position of ch in src[0..len-1], or -1. */
StatusCode zorsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* index);
/* Last occurrence of pattern in src, or -1 (an empty pattern is never found). */
StatusCode zorsFindRev_8u(const uint8_t* src, int32_t len, const uint8_t* pattern,
                          int32_t patternLen, int32_t* index);
/* First occurrence of pattern in src, or -1 (an empty pattern is never found). */
StatusCode zorsFind_8u(const uint8_t* src, int32_t len, const uint8_t* pattern, int32_t patternLen,
                       int32_t* index);
/* First occurrence of a zero-terminated pattern in a zero-terminated string. */
StatusCode zorsFind_Z_8u(const uint8_t* src, const uint8_t* pattern, int32_t* index);

/* Multiply-by-33-and-XOR hash from 5381, stopping at the first zero unit. */
StatusCode zorsHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* hash);
StatusCode zorsHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* hash);
/* Multiply-by-31-and-add hash from 0. */
StatusCode zorsHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* hash);
StatusCode zorsHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* hash);
/* Shift-left-by-1-and-XOR hash from 0. */
StatusCode zorsHash_16u32u(const uint16_t* src, int32_t len, uint32_t* hash);
StatusCode zorsHash_8u32u(const uint8_t* src, int32_t len, uint32_t* hash);

/* dst = src[0..pos) + insert + src[pos..srcLen); dst may equal src. */
StatusCode zorsInsert_8u(const uint8_t* src, int32_t srcLen, const uint8_t* insert,
                         int32_t insertLen, uint8_t* dst, int32_t pos);
/* Inserts in place; *srcDstLen grows by insertLen. */
StatusCode zorsInsert_8u_I(const uint8_t* insert, int32_t insertLen, uint8_t* srcDst,
                           int32_t* srcDstLen, int32_t pos);

/* A-Z to a-z; every other byte unchanged. */
StatusCode zorsLowercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
StatusCode zorsLowercaseLatin_8u_I(uint8_t* srcDst, int32_t len);

/* First match (or every match with the g option) of a compiled pattern.
 * *numMatches in: capacity of matches, out: records filled. */
StatusCode zorsRegExpFind_8u(const uint8_t* src, int32_t len, RegExpState* state,
                             RegExpMatch* matches, int32_t* numMatches);
/* *size = bytes needed for the compiled state of pattern. */
StatusCode zorsRegExpGetSize(const char* pattern, int32_t* size);
/* Compiles pattern with the option letters of options (may be null) into state;
 * on a syntax error *errOffset is the byte offset of the fault. */
StatusCode zorsRegExpInit(const char* pattern, const char* options, RegExpState* state,
                          int32_t* errOffset);
/* *size = bytes needed for the parsed replacement format. */
StatusCode zorsRegExpReplaceGetSize(const char* replaceFormat, int32_t* size);
/* Parses a replacement format ($&, $N, \ escapes); the format must outlive the state. */
StatusCode zorsRegExpReplaceInit(const char* replaceFormat, RegExpReplaceState* replaceState);
/* Copies src to dst with the matches replaced. *srcLen and *dstLen in: lengths,
 * out: bytes consumed and written. */
StatusCode zorsRegExpReplace_8u(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen,
                                RegExpMatch* matches, int32_t* numMatches, RegExpState* state,
                                const RegExpReplaceState* replaceState);
/* Subject code units: RegExpFormatBytes or RegExpFormatUtf8. */
StatusCode zorsRegExpSetFormat(int32_t format, RegExpState* state);
/* Backtracking budget of searches (10000 after compilation). */
StatusCode zorsRegExpSetMatchLimit(int32_t matchLimit, RegExpState* state);

/* dst = src without the removeLen bytes at pos. */
StatusCode zorsRemove_8u(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t pos,
                         int32_t removeLen);
/* Removes in place; *srcDstLen shrinks by removeLen. */
StatusCode zorsRemove_8u_I(uint8_t* srcDst, int32_t* srcDstLen, int32_t pos, int32_t removeLen);

/* Copies src to dst with every oldCh replaced by newCh; dst may equal src. */
StatusCode zorsReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldCh,
                           uint8_t newCh);
/* Splits src at delim into the slots dsts[i] of room dstLens[i]; *dstCount in:
 * slots, out: pieces written; dstLens[i] out: bytes written to slot i. */
StatusCode zorsSplitC_8u_D2L(const uint8_t* src, int32_t len, uint8_t delim, uint8_t** dsts,
                             int32_t* dstLens, int32_t* dstCount);

/* Trims bytes of the set from both ends; the kept part goes to dst. */
StatusCode zorsTrimCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                           uint8_t* dst, int32_t* dstLen);
/* Trims ch from both ends; dst may equal src. */
StatusCode zorsTrimC_8u(const uint8_t* src, int32_t len, uint8_t ch, uint8_t* dst,
                        int32_t* dstLen);
StatusCode zorsTrimC_8u_I(uint8_t* srcDst, int32_t* srcDstLen, uint8_t ch);
/* Trims bytes of the set from the end only. */
StatusCode zorsTrimEndCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                              uint8_t* dst, int32_t* dstLen);
/* Trims bytes of the set from the start only. */
StatusCode zorsTrimStartCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                int32_t setLen, uint8_t* dst, int32_t* dstLen);

/* a-z to A-Z; every other byte unchanged. */
StatusCode zorsUppercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
StatusCode zorsUppercaseLatin_8u_I(uint8_t* srcDst, int32_t len);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZORCH_H */
