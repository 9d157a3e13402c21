// Building the start window: a walk of the program over the offsets an
// attempt can reach, each with the most depth a path holds on reaching it.
#include "start_window.h"

#include <initializer_list>

namespace zorch::regexp {

namespace {

constexpr int32_t kMost = StartWindow::kMostBytes;

// Per offset from 0 to kMost - 1: the most depth units a path holds on
// getting there with that many bytes consumed, -1 where no path gets there.
// Paths at kMost bytes or more are dropped: the window says nothing about
// them, and an attempt at a start that leaves the window never gets that far.
struct Reach {
    int32_t depth[kMost];

    static Reach None() {
        Reach r;
        for (int32_t& d : r.depth) d = -1;
        return r;
    }
    static Reach Start() {
        Reach r = None();
        r.depth[0] = 0;
        return r;
    }
    bool Any() const {
        for (const int32_t d : depth)
            if (d >= 0) return true;
        return false;
    }
    void Merge(const Reach& other) {
        for (int32_t k = 0; k < kMost; ++k)
            if (other.depth[k] > depth[k]) depth[k] = other.depth[k];
    }
};

// The bytes one character of an atom can take: its first byte, and when it
// may take a character of several bytes, 1 to 4 bytes with continuation
// bytes after the first (or a lone byte of 0x80 and more, which an invalid
// sequence is).
struct CharacterShape {
    ByteSet first;
    int32_t longest;
};

// The bytes after the first of a character of several bytes.
constexpr ByteSet kContinuation = [] {
    ByteSet set;
    set.AddRange(0x80, 0xBF);
    return set;
}();

CharacterShape AnyCharacter() {
    CharacterShape shape;
    shape.first.AddAll();
    shape.longest = 4;
    return shape;
}

CharacterShape ShapeOfSet(const ByteSet& set) {
    return {set, (set.bits[2] | set.bits[3]) != 0 ? 4 : 1};
}

class WindowWalk {
public:
    WindowWalk(MatchContext& ctx, uint32_t options, StartWindow* window)
        : ctx_(ctx), program_(ctx.program), n_(ctx.programEnd), window_(window) {
        // Without option changes inside the program every atom runs under the
        // search's options; with them, each set is taken under every mix of
        // the two options that change what an atom takes.
        bool changes = false;
        for (int32_t i = 0; i < n_; i = NextInstruction(program_, i))
            changes = changes || program_[i].opcode == OpSetFlags || program_[i].opcode == OpFlagGroup;
        variants_ = 0;
        if (!changes) {
            flags_[variants_++] = options;
        } else {
            for (const uint32_t mix : {0u, uint32_t(OptionIgnoreCase), uint32_t(OptionDotAll),
                                       uint32_t(OptionIgnoreCase | OptionDotAll)})
                flags_[variants_++] = (options & ~uint32_t(OptionIgnoreCase | OptionDotAll)) | mix;
        }
        ignoreCase_ = false;
        for (int32_t v = 0; v < variants_; ++v) ignoreCase_ = ignoreCase_ || (flags_[v] & OptionIgnoreCase) != 0;
        for (auto& bits : window_->bits)
            for (uint64_t& word : bits) word = 0;
    }

    bool Run() {
        const int32_t shortest = Shortest(0, n_, 0);
        if (!ok_ || shortest < 2) return false;
        Alternatives(0, n_, 0, Reach::Start());
        if (!ok_) return false;
        window_->length = shortest < kMost ? shortest : kMost;
        window_->deepest = deepest_;
        // The positions, where the program has few enough of them: with its
        // counted repeats unrolled, or else as loops.
        window_->positions = 0;
        unroll_ = true;
        Fragment whole = PositionsOf(0, n_, 0);
        if (!ok_) {
            ok_ = true;
            unroll_ = false;
            positions_ = 0;
            whole = PositionsOf(0, n_, 0);
        }
        if (ok_ && positions_ <= StartWindow::kMostPositions) {
            window_->positions = positions_;
            window_->firstPositions = whole.first;
            window_->lastPositions = whole.last;
        }
        ok_ = true;
        return window_->length >= 2;
    }

private:
    // The positions of a part of the program: those a path through it may
    // begin and end with, and whether it can match the empty string.
    struct Fragment {
        uint64_t first;
        uint64_t last;
        bool empty;
    };

    // A new position taking `set`, or none (with ok_ cleared) past the most.
    uint64_t NewPosition(const ByteSet& set) {
        if (positions_ >= StartWindow::kMostPositions) {
            ++positions_;
            ok_ = false;
            return 0;
        }
        const int32_t q = positions_++;
        for (int32_t k = 0; k < 4; ++k) window_->positionBits[q][k] = set.bits[k];
        window_->follow[q] = 0;
        return uint64_t(1) << q;
    }

    // Every position of `from` may be followed by every position of `to`.
    void Link(uint64_t from, uint64_t to) {
        for (uint64_t m = from; m != 0; m &= m - 1) window_->follow[__builtin_ctzll(m)] |= to;
    }

    // a, then b.
    Fragment Then(const Fragment& a, const Fragment& b) {
        Link(a.last, b.first);
        return {a.first | (a.empty ? b.first : 0), b.last | (b.empty ? a.last : 0), a.empty && b.empty};
    }

    // min to max rounds of the part that `make` builds afresh each time it is
    // called: one copy per round (the optional ones nested, so that each
    // follows the one before), a loop for the rounds past kMost, which the
    // window's bytes never reach. Without unrolling: one copy as a loop.
    template <class Make>
    Fragment Counted(Make make, int32_t min, int32_t max) {
        if (max == 0) return {0, 0, true};
        if (!unroll_) {
            Fragment f = make();
            if (max > 1) Link(f.last, f.first);
            return {f.first, f.last, f.empty || min == 0};
        }
        Fragment out{0, 0, true};
        const int32_t fixed = min < kMost ? min : kMost;
        for (int32_t k = 0; k < fixed && ok_; ++k) out = Then(out, make());
        if (max > kMost) {
            if (min >= kMost) return out;
            Fragment loop = make();
            Link(loop.last, loop.first);
            loop.empty = true;
            return Then(out, loop);
        }
        Fragment optional{0, 0, true};
        for (int32_t k = fixed; k < max && ok_; ++k) {
            optional = Then(make(), optional);
            optional.empty = true;
        }
        return Then(out, optional);
    }

    // The part `make` builds, counted as the quantifier record at *next says
    // where one stands there (before `to`), which is then passed over.
    template <class Make>
    Fragment WithQuantifier(Make make, int32_t* next, int32_t to) {
        if (*next >= to || !IsQuantifierOp(program_[*next].opcode)) return make();
        const RegExpInstruction& record = program_[(*next)++];
        return Counted(make, record.a, record.b);
    }

    Fragment CharacterPositions(const CharacterShape& shape) {
        const uint64_t lead = NewPosition(shape.first);
        Fragment f{lead, lead, false};
        uint64_t before = lead;
        for (int32_t j = 1; j < shape.longest; ++j) {
            const uint64_t more = NewPosition(kContinuation);
            Link(before, more);
            f.last |= more;
            before = more;
        }
        return f;
    }

    Fragment BytePosition(uint8_t b) {
        ByteSet set;
        set.Add(b);
        if (ignoreCase_ && IsAsciiLetter(b)) set.Add(b ^ 0x20);
        const uint64_t q = NewPosition(set);
        return {q, q, false};
    }

    // The alternatives of group `group` in [from, to).
    Fragment PositionsOf(int32_t from, int32_t to, int32_t group) {
        Fragment out{0, 0, false};
        int32_t start = from;
        for (int32_t i = from; i <= to && ok_; i = i < to ? NextInstruction(program_, i) : to + 1) {
            if (i == to || (program_[i].opcode == OpAltEnd && program_[i].a == group)) {
                const Fragment f = SequencePositions(start, i);
                out = {out.first | f.first, out.last | f.last, out.empty || f.empty};
                start = i + 1;
            }
        }
        return out;
    }

    // One alternative, [from, to): the constructs the walk above knows.
    Fragment SequencePositions(int32_t from, int32_t to) {
        Fragment f{0, 0, true};
        for (int32_t i = from; i < to && ok_;) {
            const RegExpInstruction& ins = program_[i];
            int32_t next = NextInstruction(program_, i);
            Fragment part{0, 0, true};
            switch (ins.opcode) {
                case OpString: {
                    const auto* bytes = static_cast<const uint8_t*>(ins.p);
                    const bool repeated = next < to && IsQuantifierOp(program_[next].opcode);
                    const int32_t tail = repeated ? CharacterLengthBefore(bytes, bytes + ins.b) : 0;
                    for (int32_t k = 0; k < ins.b - tail; ++k) part = Then(part, BytePosition(bytes[k]));
                    if (repeated) {
                        const uint8_t last = bytes[ins.b - 1];
                        part = Then(part, Counted([&] { return tail == 1 ? BytePosition(last) : CharacterPositions(AnyCharacter()); },
                                                  program_[next].a, program_[next].b));
                        ++next;
                    }
                    break;
                }
                case OpAssert: case OpSetFlags:
                    if (next < to && IsQuantifierOp(program_[next].opcode)) ++next;
                    break;
                case OpGroup: case OpCaptureGroup: case OpFlagGroup:
                    next = AfterGroup(program_, i);
                    part = WithQuantifier([&] { return PositionsOf(i + 1, GroupEndIndex(program_, i), ins.a); },
                                          &next, to);
                    break;
                default: {  // the atoms (the walk above has refused anything else)
                    const CharacterShape shape = ShapeOfAtom(i);
                    part = WithQuantifier([&] { return CharacterPositions(shape); }, &next, to);
                    break;
                }
            }
            f = Then(f, part);
            i = next;
        }
        return f;
    }

    // Adds `units` to every path of r, noting the deepest below kMost bytes.
    Reach Deeper(Reach r, int32_t units) {
        if (++work_ > kMostWork) ok_ = false;
        for (int32_t& d : r.depth) {
            if (d < 0) continue;
            d += units;
            if (d > deepest_) deepest_ = d;
        }
        return r;
    }

    // One character of `shape` after every path of r, holding a unit more.
    Reach Character(const Reach& r, const CharacterShape& shape) {
        Reach out = Reach::None();
        for (int32_t k = 0; k < kMost; ++k) {
            if (r.depth[k] < 0) continue;
            if (++work_ > kMostWork) ok_ = false;
            window_->Merge(k, shape.first);
            for (int32_t j = 1; j < shape.longest && k + j < kMost; ++j) window_->Merge(k + j, kContinuation);
            for (int32_t length = 1; length <= shape.longest && k + length < kMost; ++length) {
                const int32_t d = r.depth[k] + 1;
                if (d > out.depth[k + length]) out.depth[k + length] = d;
                if (d > deepest_) deepest_ = d;
            }
        }
        return out;
    }

    // One exact byte after every path of r (a byte of a string).
    Reach Byte(const Reach& r, uint8_t b) {
        CharacterShape shape{{}, 1};
        shape.first.Add(b);
        if (ignoreCase_ && IsAsciiLetter(b)) shape.first.Add(b ^ 0x20);
        return Character(r, shape);
    }

    // Between min and max rounds of `round` after r. Rounds past kMost + 1
    // only reach kMost bytes or more: every round that an attempt goes on
    // from took a byte at least (the group end stops a loop after an empty
    // round), so kMost + 1 rounds cover every path below kMost bytes. A body
    // that can match the empty string may end the loop before its minimum
    // (such a round is counted as one that took bytes: more depth, never less).
    template <class Round>
    Reach Repeat(const Reach& r, int32_t min, int32_t max, bool canBeEmpty, Round round) {
        const int32_t least = canBeEmpty && min > 1 ? 1 : min;
        Reach out = least == 0 ? r : Reach::None();
        Reach current = r;
        const int32_t rounds = max < kMost + 1 ? max : kMost + 1;
        for (int32_t count = 1; count <= rounds && current.Any() && ok_; ++count) {
            current = round(current);
            if (count >= least) out.Merge(current);
        }
        return out;
    }

    CharacterShape ShapeOfAtom(int32_t i) {
        const RegExpInstruction& ins = program_[i];
        switch (ins.opcode) {
            case OpByte: {
                CharacterShape shape{{}, 1};
                shape.first.Add(uint8_t(ins.a));
                if (ignoreCase_ && IsAsciiLetter(uint8_t(ins.a))) shape.first.Add(uint8_t(ins.a) ^ 0x20);
                return shape;
            }
            case OpAnyByte: {
                CharacterShape shape{{}, 1};
                shape.first.AddAll();
                return shape;
            }
            case OpClassEscape: {
                ByteSet set;
                for (int32_t v = 0; v < variants_; ++v) set.Merge(EscapeBytes(ins.a, flags_[v]));
                return ShapeOfSet(set);
            }
            case OpCharSet: {
                ByteSet set;
                const uint32_t flags = ctx_.flags;
                for (int32_t v = 0; v < variants_; ++v) {
                    ctx_.flags = flags_[v];
                    set.Merge(ClassAsciiSet(ctx_, i));
                }
                ctx_.flags = flags;
                if (ClassMayTakeBeyondAscii(i)) set.AddRange(0x80, 0xFF);
                return ShapeOfSet(set);
            }
            default: return AnyCharacter();  // code points and the Unicode items
        }
    }

    // Can a class take a character that is not one ASCII byte: through a
    // negation, an item beyond ASCII, an escape that takes such characters,
    // or a letter whose folding has a character of several bytes.
    bool ClassMayTakeBeyondAscii(int32_t set) const {
        if (program_[set].a != 0) return true;
        for (int32_t k = set + 1; k <= set + program_[set].b; ++k) {
            const RegExpInstruction& item = program_[k];
            if (item.c != 0) return true;
            switch (item.opcode) {
                case OpByte:
                    if (uint32_t(item.a) >= 0x80 || (ignoreCase_ && IsAsciiLetter(uint8_t(item.a)))) return true;
                    break;
                case OpByteRange:
                    if (item.a < 0 || item.b >= 0x80) return true;
                    if (ignoreCase_ && item.a <= 'z' && item.b >= 'A') return true;
                    break;
                case OpClassEscape:
                    if (item.a != EscapeDigit && item.a != EscapeSpace && item.a != EscapeWord) return true;
                    break;
                default: return true;
            }
        }
        return false;
    }

    // The instructions of one alternative, [from, to), after the paths r.
    Reach Sequence(int32_t from, int32_t to, Reach r) {
        for (int32_t i = from; i < to && ok_;) {
            const RegExpInstruction& ins = program_[i];
            switch (ins.opcode) {
                case OpByte: case OpAnyByte: case OpClassEscape: case OpCodePoint: case OpProperty:
                case OpCodeRange: case OpCodeRanges: case OpCharSet: {
                    const int32_t next = NextInstruction(program_, i);
                    const CharacterShape shape = ShapeOfAtom(i);
                    // The atom's frame and its handler hold a unit each.
                    r = Deeper(r, 2);
                    if (next < to && IsQuantifierOp(program_[next].opcode)) {
                        r = Repeat(r, program_[next].a, program_[next].b, false,
                                   [&](const Reach& at) { return Character(at, shape); });
                        i = next + 1;
                    } else {
                        r = Character(r, shape);
                        i = next;
                    }
                    break;
                }
                case OpString: {
                    const auto* bytes = static_cast<const uint8_t*>(ins.p);
                    // Characters of several bytes that match by folding may take another length.
                    if (ignoreCase_ && ctx_.format == kFormatUtf8)
                        for (int32_t k = 0; k < ins.b; ++k)
                            if (bytes[k] >= 0x80) ok_ = false;
                    if (!ok_) break;
                    r = Deeper(r, 2);
                    const bool repeated = i + 1 < to && IsQuantifierOp(program_[i + 1].opcode);
                    // A quantifier repeats the string's last character only.
                    const int32_t tail = repeated ? CharacterLengthBefore(bytes, bytes + ins.b) : 0;
                    for (int32_t k = 0; k < ins.b - tail; ++k) r = Byte(r, bytes[k]);
                    if (repeated) {
                        const uint8_t last = bytes[ins.b - 1];
                        const RegExpInstruction& record = program_[i + 1];
                        r = Repeat(r, record.a, record.b, false,
                                   [&](const Reach& at) { return tail == 1 ? Byte(at, last) : Character(at, AnyCharacter()); });
                        i += 2;
                    } else {
                        i += 1;
                    }
                    break;
                }
                case OpAssert: case OpSetFlags:
                    r = Deeper(r, 1);
                    i += i + 1 < to && IsQuantifierOp(program_[i + 1].opcode) ? 2 : 1;
                    break;
                case OpGroup: case OpCaptureGroup: case OpFlagGroup: {
                    const int32_t end = GroupEndIndex(program_, i);
                    const int32_t after = end + 1;
                    int32_t min = 1;
                    int32_t max = 1;
                    int32_t next = after;
                    if (after < to && IsQuantifierOp(program_[after].opcode)) {
                        min = program_[after].a;
                        max = program_[after].b;
                        next = after + 1;
                    }
                    const bool canBeEmpty = min > 1 && Shortest(i + 1, end, ins.a) == 0;
                    // The opening's frame; per round the unit of the alternatives'
                    // loop, and at the round's end the group end's frame and one
                    // to spare.
                    r = Deeper(r, 1);
                    r = Repeat(r, min, max, canBeEmpty, [&](const Reach& at) {
                        return Deeper(Alternatives(i + 1, end, ins.a, Deeper(at, 1)), 2);
                    });
                    i = next;
                    break;
                }
                default: ok_ = false; break;
            }
        }
        return r;
    }

    // The alternatives of group `group` in [from, to), each after the paths r.
    Reach Alternatives(int32_t from, int32_t to, int32_t group, const Reach& r) {
        Reach out = Reach::None();
        int32_t start = from;
        for (int32_t i = from; i <= to && ok_; i = i < to ? NextInstruction(program_, i) : to + 1) {
            if (i == to || (program_[i].opcode == OpAltEnd && program_[i].a == group)) {
                out.Merge(Sequence(start, i, r));
                start = i + 1;
            }
        }
        return out;
    }

    // The fewest bytes a match of the alternatives of `group` in [from, to)
    // takes, at most kMost; clears ok_ where a construct has no window.
    int32_t Shortest(int32_t from, int32_t to, int32_t group) {
        int32_t fewest = kMost;
        int32_t sum = 0;
        for (int32_t i = from; i <= to && ok_;) {
            if (i == to || (program_[i].opcode == OpAltEnd && program_[i].a == group)) {
                if (sum < fewest) fewest = sum;
                sum = 0;
                if (i == to) break;
                ++i;
                continue;
            }
            const RegExpInstruction& ins = program_[i];
            int32_t taken = 0;
            int32_t next = NextInstruction(program_, i);
            switch (ins.opcode) {
                case OpByte: case OpAnyByte: case OpClassEscape: case OpCodePoint: case OpProperty:
                case OpCodeRange: case OpCodeRanges: case OpCharSet: taken = 1; break;
                case OpString: taken = ins.b; break;
                case OpAssert: case OpSetFlags: break;
                case OpGroup: case OpCaptureGroup: case OpFlagGroup:
                    // This walk comes first: deeper nesting gets no window, so
                    // that no walk recurses far on the machine stack.
                    if (++nesting_ > kMostNesting) ok_ = false;
                    else taken = Shortest(i + 1, GroupEndIndex(program_, i), ins.a);
                    --nesting_;
                    next = AfterGroup(program_, i);
                    break;
                default: ok_ = false; break;
            }
            if (next < to && IsQuantifierOp(program_[next].opcode)) {
                // A repeated string repeats its last character (a byte at
                // least): the rest stays.
                int32_t once = taken;
                int32_t fixed = 0;
                if (ins.opcode == OpString) {
                    const auto* bytes = static_cast<const uint8_t*>(ins.p);
                    once = 1;
                    fixed = ins.b - CharacterLengthBefore(bytes, bytes + ins.b);
                }
                const int64_t least = int64_t(once) * program_[next].a + fixed;
                taken = least < kMost ? int32_t(least) : kMost;
                ++next;
            }
            sum = sum + taken < kMost ? sum + taken : kMost;
            i = next;
        }
        return fewest;
    }

    MatchContext& ctx_;
    const RegExpInstruction* program_;
    int32_t n_;
    StartWindow* window_;
    uint32_t flags_[4];
    int32_t variants_;
    bool ignoreCase_;
    bool ok_ = true;
    int32_t deepest_ = 0;
    int32_t positions_ = 0;
    bool unroll_ = true;
    static constexpr int32_t kMostNesting = 16;
    int32_t nesting_ = 0;
    // Nested repeats multiply the rounds: past this much work a program gets
    // no window, so that no pattern makes the walk costly.
    static constexpr int32_t kMostWork = 1024;
    int32_t work_ = 0;
};

}  // namespace

bool BuildStartWindow(MatchContext& ctx, uint32_t options, StartWindow* window) {
    window->length = 0;
    WindowWalk walk(ctx, options, window);
    if (walk.Run()) return true;
    window->length = 0;
    return false;
}

}  // namespace zorch::regexp
