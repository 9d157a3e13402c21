// The backtracking interpreter: its context, its three results, and the
// handlers that the dispatch hands constructs to. Every routine here works in
// continuation style: it checks the text at the current position and calls
// MatchHere for the rest of the program; the machine stack is the
// backtracking stack.
#pragma once

#include <cstdint>

#include "kernels/byte_set.h"
#include "regexp/program.h"
#include "zorch.h"

namespace zorch::regexp {

// Result of MatchHere and of every handler.
enum MatchResult : int32_t {
    kMatched = 0,         // the rest of the program matched from here
    kFailed = 1,          // this branch does not match
    kDepthExhausted = 2,  // the depth budget ran out on the way
};

struct MatchContext {
    int32_t pc;           // instruction to run next
    int32_t end;          // one past the last instruction of the (sub-)program being run
    uint32_t flags;       // the options in force (Option* bits)
    int32_t nonEmpty;     // reaching the program's end with an empty match fails
    int32_t groupCount;   // capture slots in use, slot 0 included
    int32_t limitBudget;  // remaining match limit
    int32_t format;       // 0 bytes, 1 UTF-8: how the driver steps between start positions
    const uint8_t* subjectStart;
    const RegExpInstruction* program;
    CaptureSlot* captures;
    GroupLoopState* groupStates;
    int32_t depthBudget;  // remaining nesting depth

    // Beyond the budgets above, two guards end a whole search at once (with
    // the match limit reported as exceeded): the machine stack coming close to
    // its end, and a budget of interpreter steps that grows with the subject.
    int32_t programEnd;         // instructionCount: where nonEmpty applies
    // The shortcuts that leave out tries which could not change a result
    // (skipped starts, continuations that cannot begin, the stop of giving
    // back, the ASCII verdicts of classes). Tests turn them off to compare.
    bool fastPaths;
    const uint8_t* searchStart; // where the current search began (a global search starts many)
    bool aborted;
    int64_t stepBudget;
    int64_t overflows;          // depth overflows and refusals met so far
    // The run that the leading repeat of the pattern (the instruction at
    // leadingRepeat, -1 for none) took in the latest attempt: from runFrom to
    // runTo, all of it and the byte after it ASCII when runAscii.
    int32_t leadingRepeat;
    const uint8_t* runFrom;
    const uint8_t* runTo;
    bool runAscii;
    // The innermost lookbehind whose body is running: the index of the body's
    // end marker (-1 for none) and the position the body must end at, where
    // the lookbehind stands.
    int32_t lookbehindMarker;
    const uint8_t* lookbehindAt;
    const char* stackCheckAt;   // a frame below this address asks how much stack is left
    const char* stackLimit;     // stack known to be usable down to here; null until first asked
    bool stackEndKnown;         // stackLimit is the end of the stack, not just as far as was probed

    // The verdicts of a few bracket classes on the ASCII bytes, made once a
    // class has been asked often enough in this search.
    struct ClassBits {
        int32_t set;     // index of the OpCharSet, -1 for a free entry
        uint32_t flags;  // the options the verdicts depend on
        int32_t uses;
        uint64_t bits[2];
        bool rowsReady;           // rows is filled (on the first long run)
        kernels::AsciiRows rows;  // the same verdicts for the run scan
    };
    ClassBits classBits[4];
    int32_t nextClassBits;
};

// Runs the program from ctx.pc at `text`, with `remaining` subject bytes from
// there to the end of the searched part.
MatchResult MatchHere(const uint8_t* text, int32_t remaining, MatchContext& ctx);

// A construct entered without the depth it needs: counted, and kDepthExhausted.
inline MatchResult Overflow(MatchContext& ctx) {
    ++ctx.overflows;
    return kDepthExhausted;
}

// Ends the whole search: every later frame fails at once, and the driver
// reports the match limit as exceeded.
void AbortSearch(MatchContext& ctx);

// Work done without entering MatchHere (the characters a repeat tests, the
// tries it leaves out, the starts the driver passes over) counts toward the
// step budget like the frames it stands for, so that the budget bounds the
// time of every search. False, with the search ended, when it is spent.
inline bool SpendSteps(MatchContext& ctx, int64_t steps) {
    ctx.stepBudget -= steps;
    if (ctx.stepBudget >= 0) return true;
    AbortSearch(ctx);
    return false;
}

// The run the pattern's leading repeat took in this attempt, from `from` to
// `to`; `ascii` when it and the byte after it are all ASCII. When the attempt
// fails without meeting a budget, the driver may go on from `to`.
inline void RecordLeadingRun(MatchContext& ctx, const uint8_t* from, const uint8_t* to, bool ascii) {
    ctx.runFrom = from;
    ctx.runTo = to;
    ctx.runAscii = ascii;
}
// Sets up the stack guard for a search that starts from the calling frame.
void StartStackGuard(MatchContext& ctx);

// Bytes of the character at p if the bracket class at `set` takes it, else 0.
int32_t ClassCharacterLength(const MatchContext& ctx, int32_t set, const uint8_t* p, int32_t remaining);
// The ASCII bytes the bracket class at `set` takes, under ctx.flags (a ByteSet
// of atoms.h, which includes this header, so declared by its bits here).
struct ByteSet;
ByteSet ClassAsciiSet(const MatchContext& ctx, int32_t set);
// The class's verdicts on the ASCII bytes (bit b of the 128), or null while
// the class has not been asked often enough in this search to be worth them.
MatchContext::ClassBits* AsciiVerdicts(MatchContext& ctx, int32_t set);
// The same, with the verdicts on ASCII bytes kept once the class is asked often.
int32_t ClassLength(MatchContext& ctx, int32_t set, const uint8_t* p, int32_t remaining);

// Repeats of one atom (the atom at ctx.pc, its quantifier record at ctx.pc + 1).
MatchResult RepeatAtom(const uint8_t* text, int32_t remaining, MatchContext& ctx);
// The bracket class at ctx.pc: plain (bounds 1, 1) or repeated.
MatchResult MatchClass(const uint8_t* text, int32_t remaining, MatchContext& ctx);
// Groups with alternatives (OpFlagGroup, OpCondGroup, OpCaptureGroup, OpGroup)
// at their opening, and the group-end step at an OpGroupEnd or at an OpAltEnd
// that ends an alternative of group g >= 1.
MatchResult OpenGroupWithAlternatives(const uint8_t* text, int32_t remaining, MatchContext& ctx);
MatchResult GroupEndStep(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t group);
// Lookahead and lookbehind, positive and negative, at their opening.
MatchResult MatchLookaround(const uint8_t* text, int32_t remaining, MatchContext& ctx);
// A once-group at its opening, plain or repeated.
MatchResult MatchOnceGroup(const uint8_t* text, int32_t remaining, MatchContext& ctx);

// Runs the body of a lookaround, once-group or condition (opening at
// `opening`) as a sub-program at `text`: its first match is final. Returns
// true when it matched; slot 0's length then includes what it consumed.
// ctx.end and ctx.flags are as on entry afterwards.
bool RunSubprogram(const uint8_t* text, int32_t remaining, MatchContext& ctx, int32_t opening);

// The capturing groups inside a construct's body have consecutive capture
// numbers (they are numbered in opening order). Their slots are kept while the
// construct runs so that they can be put back when it, or what follows it,
// fails: a body's captures must not outlive the path that made them.
struct CaptureRange {
    int32_t first;  // capture numbers first .. first + count - 1
    int32_t count;
};
CaptureRange CapturesInside(const RegExpInstruction* program, int32_t from, int32_t to);
inline void SaveCaptures(const MatchContext& ctx, CaptureRange range, CaptureSlot* into) {
    for (int32_t k = 0; k < range.count; ++k) into[k] = ctx.captures[range.first + k];
}
inline void RestoreCaptures(MatchContext& ctx, CaptureRange range, const CaptureSlot* from) {
    for (int32_t k = 0; k < range.count; ++k) ctx.captures[range.first + k] = from[k];
}
// Room on the handler's own frame for the saved slots (at most 999 of them).
#define ZORCH_CAPTURE_ROOM(range) \
    static_cast<CaptureSlot*>(__builtin_alloca(sizeof(CaptureSlot) * size_t((range).count > 0 ? (range).count : 1)))

// The quantifier record after the atom or group that ends at `index` - 1, if
// there is one inside the program being run.
struct Quantifier {
    int32_t min;
    int32_t max;
    bool lazy;
    bool present;
};
inline Quantifier QuantifierAt(const MatchContext& ctx, int32_t index) {
    if (index < ctx.end && IsQuantifierOp(ctx.program[index].opcode)) {
        const RegExpInstruction& q = ctx.program[index];
        return {q.a, q.b, q.opcode == OpLazyQuant, true};
    }
    return {1, 1, false, false};
}

}  // namespace zorch::regexp
