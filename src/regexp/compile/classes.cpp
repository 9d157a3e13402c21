// Bracket classes and the Unicode property escapes \p and \P. A class is an
// OpCharSet followed by one instruction per item; a plain class of one foldable
// item becomes that item.
#include <cstring>

#include "compiler.h"
#include "regexp/unicode/unicode_tables.h"
#include "utf/utf.h"

namespace zorch::regexp {

namespace {

// One instruction's worth of a named class; opcode, a and b go unchanged into the emitted item,
// except for the word entry.
struct PosixItem {
    uint32_t opcode;
    int32_t a;
    int32_t b;
};

// itemCount tells how many leading entries of items are in use; the rest are zero-filled and must
// not be emitted.
struct PosixClass {
    const char* name;
    int32_t itemCount;
    PosixItem items[4];
};

// Posix compares a name together with its closing delimiter, so the order of the entries does not
// affect which one is found. A new entry may have at most four items, and one whose first item is
// OpClassEscape is emitted as \w or \W whatever its letter.
constexpr PosixClass kPosixClasses[] = {
    {"alnum", 3, {{OpByteRange, 'a', 'z'}, {OpByteRange, 'A', 'Z'}, {OpByteRange, '0', '9'}}},
    {"alpha", 2, {{OpByteRange, 'a', 'z'}, {OpByteRange, 'A', 'Z'}}},
    {"ascii", 1, {{OpByteRange, 0x00, 0x7F}}},
    {"blank", 2, {{OpByte, 0x20, 0}, {OpByte, 0x09, 0}}},
    {"cntrl", 1, {{OpByteRange, 0x00, 0x1F}}},
    {"digit", 1, {{OpByteRange, '0', '9'}}},
    {"graph", 1, {{OpByteRange, 0x21, 0xFF}}},
    {"lower", 1, {{OpByteRange, 'a', 'z'}}},
    {"print", 1, {{OpByteRange, 0x20, 0xFF}}},
    {"punct", 4, {{OpByteRange, 0x20, 0x2F}, {OpByteRange, 0x3A, 0x40}, {OpByteRange, 0x5B, 0x60}, {OpByteRange, 0x7B, 0xFF}}},
    {"space", 2, {{OpByteRange, 0x09, 0x0D}, {OpByte, 0x20, 0}}},
    {"upper", 1, {{OpByteRange, 'A', 'Z'}}},
    {"word", 1, {{OpClassEscape, 'w', 0}}},
    {"xdigit", 3, {{OpByteRange, 'a', 'f'}, {OpByteRange, 'A', 'F'}, {OpByteRange, '0', '9'}}},
};

// The two letters are compared one by one; the mask becomes OpProperty's a.
struct Category {
    char name[3];
    int32_t mask;
};

// Two-letter subcategories in the order in which they are tried.
constexpr Category kSubcategories[] = {
    {"Cc", CategoryCc}, {"Cf", CategoryCf}, {"Co", CategoryCo}, {"Cn", CategoryCn}, {"Cs", CategoryCs},
    {"Ll", CategoryLl}, {"Lu", CategoryLu}, {"Lt", CategoryLt}, {"Lm", CategoryLm}, {"Lo", CategoryLo},
    {"L&", CategoryLcased},
    {"Mn", CategoryMn}, {"Mc", CategoryMc}, {"Me", CategoryMe},
    {"Nd", CategoryNd}, {"Nl", CategoryNl}, {"No", CategoryNo},
    {"Pc", CategoryPc}, {"Pd", CategoryPd}, {"Pe", CategoryPe}, {"Pf", CategoryPf}, {"Pi", CategoryPi},
    {"Po", CategoryPo}, {"Ps", CategoryPs},
    {"Sc", CategorySc}, {"Sk", CategorySk}, {"So", CategorySo}, {"Sm", CategorySm},
    {"Zl", CategoryZl}, {"Zp", CategoryZp}, {"Zs", CategoryZs},
};

// Zero doubles as the answer "not a category letter", which ParseProperty relies on to choose
// between its forms.
int32_t MajorMask(uint8_t letter) {
    switch (letter) {
        case 'C': return CategoryC;
        case 'L': return CategoryL;
        case 'M': return CategoryM;
        case 'N': return CategoryN;
        case 'P': return CategoryP;
        case 'S': return CategoryS;
        case 'Z': return CategoryZ;
        default: return 0;
    }
}

// The class being parsed: where its OpCharSet stands, the open range (its
// lower end known, waiting for the upper one) and the last single-character
// item, which a following - turns into a range.
struct ClassParser {
    Compiler& c;
    // Index of the OpCharSet; the items follow it without a gap, so their number is c.n - setIndex
    // - 1.
    int32_t setIndex;
    // Index of the item whose upper end is awaited, or -1. That item is already an OpByteRange
    // with its lower end in a.
    int32_t openRange = -1;
    // The opcode the open range's item had as a character, kept so that DropOpenRange can restore
    // it.
    uint32_t openRangeOpcode = OpByte;
    // Index of the item, or -1 when the previous item cannot be the lower end of a range.
    int32_t lastCharacter = -1;

    // Clears lastCharacter, so a set-like item cannot start a range. AddCharacter sets it again
    // after the call, and that order matters.
    void AddItem(uint32_t opcode, int32_t a, int32_t b, int32_t cField) {
        RegExpInstruction& ins = c.Emit(opcode);
        ins.a = a;
        ins.b = b;
        ins.c = cField;
        lastCharacter = -1;
    }

    // A single character: it closes an open range, or becomes an item.
    StatusCode AddCharacter(uint32_t opcode, int32_t value, int32_t errorAt) {
        // For [a-z], the item for a is by now an OpByteRange with a = 97, and z stores b = 122
        // without adding an instruction. The opcode passed in is dropped here. Equal ends are
        // accepted and a descending range fails. Clearing lastCharacter makes the second - of
        // [a-c-e] a plain character.
        if (openRange >= 0) {
            RegExpInstruction& range = c.program[openRange];
            if (value < range.a) return c.Fail(StatusBadCharClass, errorAt);
            range.b = value;
            openRange = -1;
            lastCharacter = -1;
            return StatusOk;
        }
        AddItem(opcode, value, 0, 0);
        lastCharacter = c.n - 1;
        return StatusOk;
    }

    // A set-like item meets an open range: the range's lower end and the -
    // become items of their own.
    void DropOpenRange() {
        // In [a-\d] the range opened at a becomes the character a again, followed by - and then
        // \d, three items in total. The - goes through AddItem and not AddCharacter, so it cannot
        // become the lower end of another range.
        if (openRange < 0) return;
        RegExpInstruction& range = c.program[openRange];
        range.opcode = openRangeOpcode;
        range.b = 0;
        openRange = -1;
        AddItem(OpByte, '-', 0, 0);
    }

    // A - is the upper end if a range is already open, so [+--] covers 0x2B to 0x2D. Otherwise it
    // opens a range, provided the item just before it is a single character and the next byte is
    // not ]. In the remaining cases, such as [a-], it stands for itself.
    StatusCode Hyphen(int32_t i) {
        if (openRange >= 0) return AddCharacter(OpByte, '-', i);
        // No instruction is added: the character's own item is rewritten in place, its value
        // staying in a as the lower end.
        if (c.At(i + 1) != ']' && lastCharacter == c.n - 1 && lastCharacter > setIndex) {
            RegExpInstruction& item = c.program[lastCharacter];
            openRangeOpcode = item.opcode;
            item.opcode = OpByteRange;
            item.b = 0;
            openRange = lastCharacter;
            lastCharacter = -1;
            return StatusOk;
        }
        return AddCharacter(OpByte, '-', i);
    }

    // [:name:] and its . and = forms, at the [ at *i.
    StatusCode Posix(int32_t* i) {
        // The name must be followed at once by the same delimiter and a ]. In [[:alpha:]] the
        // inner [ is at 1, the name starts at 3 and has 5 letters, so *i ends at 3 + 5 + 2 = 10,
        // the outer ]. A ^ before the name negates it.
        const int32_t open = *i;
        const uint8_t delimiter = c.pattern[open + 1];
        int32_t j = open + 2;
        const bool negated = c.At(j) == '^';
        if (negated) ++j;
        for (const PosixClass& posix : kPosixClasses) {
            const int32_t nameLength = int32_t(std::strlen(posix.name));
            int32_t k = 0;
            while (k < nameLength && c.At(j + k) == uint8_t(posix.name[k])) ++k;
            if (k < nameLength || c.At(j + k) != delimiter || c.At(j + k + 1) != ']') continue;
            // Done only once a name has matched: if none does, the [ may still be the upper end of
            // the open range.
            DropOpenRange();
            // The word class is a single escape, so negation is expressed by the capital letter
            // and needs no mark.
            if (posix.items[0].opcode == OpClassEscape) {
                AddItem(OpClassEscape, negated ? 'W' : 'w', 0, 0);
            } else {
                for (int32_t m = 0; m < posix.itemCount; ++m) {
                    AddItem(posix.items[m].opcode, posix.items[m].a, posix.items[m].b, negated ? kItemNegated : 0);
                    // The matcher takes a negated name's items together: the
                    // character must lie outside all of them.
                    if (negated) c.program[c.n - 1].p = NegatedPosixMark(m);
                }
            }
            *i = j + k + 2;
            return StatusOk;
        }
        // No known name matched. If the next occurrence of the delimiter stands before a ] or ends
        // the pattern, this was meant as a bracket item and its name is an error, as in [[:foo:]].
        // The search runs to the end of the pattern, past a ] if need be. With [[:a] it finds no
        // second delimiter, and [ and : are taken as characters.
        int32_t k = open + 2;
        if (c.At(k) != ']') {
            while (k < c.length && c.pattern[k] != delimiter) ++k;
            if (k < c.length && (c.At(k + 1) == ']' || k + 1 >= c.length)) return c.Fail(StatusBadCharClass, open);
        }
        // Not a bracket item: the [ and the delimiter are characters.
        if (StatusCode st = AddCharacter(OpByte, '[', open); st != StatusOk) return st;
        if (StatusCode st = AddCharacter(OpByte, delimiter, open + 1); st != StatusOk) return st;
        *i = open + 2;
        return StatusOk;
    }

    // Handles the escape at *i and moves *i past it. The default step is two bytes; cases that
    // take more or fewer set *i themselves. Single characters go through AddCharacter and so may
    // end a range, while set-like escapes first call DropOpenRange.
    StatusCode Escape(int32_t* i) {
        const int32_t at = *i;
        if (at + 1 >= c.length) return c.Fail(StatusBadRegExpSyntax, at);
        const uint8_t e = c.pattern[at + 1];
        *i = at + 2;
        switch (e) {
            case 'a': return AddCharacter(OpByte, 7, at + 1);
            // Inside a class \b is the backspace character; ParseEscape treats it as an assertion
            // outside one.
            case 'b': return AddCharacter(OpByte, 0x08, at + 1);
            case 'e': return AddCharacter(OpByte, 0x1B, at + 1);
            case 'f': return AddCharacter(OpByte, 0x0C, at + 1);
            case 'n': return AddCharacter(OpByte, 0x0A, at + 1);
            case 'r': return AddCharacter(OpByte, 0x0D, at + 1);
            case 't': return AddCharacter(OpByte, 0x09, at + 1);
            case 'v': return AddCharacter(OpByte, 0x0B, at + 1);
            case ']': return AddCharacter(OpByte, 0x5D, at + 1);
            case 'c':
                if (at + 2 >= c.length) return c.Fail(StatusBadRegExpSyntax, at);
                *i = at + 3;
                return AddCharacter(OpByte, ControlValue(c.pattern[at + 2]), at + 1);
            case 'x': {
                int32_t j = at + 2;
                if (c.At(j) == '{') {
                    j = at + 3;
                    // Reading stops at the first byte that is no hex digit or after eight digits,
                    // so a ninth digit fails the test for the closing brace. No digits at all give
                    // the value 0.
                    const int32_t value = ReadHex(c, &j, 8);
                    if (c.At(j) != '}') return c.Fail(StatusBadEscape, j);
                    *i = j + 1;
                    return AddCharacter(OpCodePoint, value, j);
                }
                // Takes zero to two digits; with none the item is byte 0 and the next byte is read
                // as an item of its own. The error offset is the last digit, or the x if there was
                // none.
                const int32_t value = ReadHex(c, &j, 2);
                *i = j;
                return AddCharacter(OpByte, value, j > at + 2 ? j - 1 : at + 1);
            }
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                // Inside a class a digit escape is octal from its first digit, with no back
                // reference as in ParseEscape: \101 gives 1 * 64 + 0 * 8 + 1 = 65.
                int32_t j = at + 1;
                const int32_t value = ReadOctal(c, &j, 3);
                *i = j;
                return AddCharacter(OpByte, value, j - 1);
            }
            case '8': case '9':
                *i = at + 1;  // the digit is read again as the next item
                return AddCharacter(OpByte, 0, at);
            case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
                DropOpenRange();
                AddItem(OpClassEscape, e, 0, 0);
                return StatusOk;
            case 'p': case 'P':
                DropOpenRange();
                // ParseProperty works on c.pos, which must stand on the p or P. It leaves c.pos
                // after the property, or at the error offset when it fails.
                c.pos = at + 1;
                if (!ParseProperty(c, e == 'P' ? -1 : 0)) return c.Fail(StatusBadEscape, c.pos);
                // An item's c of all ones inverts its verdict; a category keeps
                // its negation in b, so its c must say nothing.
                if (c.program[c.n - 1].opcode == OpProperty) c.program[c.n - 1].c = 0;
                // ParseProperty emits directly on the compiler, so AddItem has not cleared this
                // mark.
                lastCharacter = -1;
                *i = c.pos;
                return StatusOk;
            case 'Q': {
                int32_t j = at + 2;
                // An empty \Q\E ends an open range: [a-\Q\Ez] has the items a, - and z. With text
                // inside, the first quoted byte closes the range instead.
                if (j + 1 < c.length && c.pattern[j] == '\\' && c.pattern[j + 1] == 'E') DropOpenRange();
                // A quoted ] or - is an ordinary character here. Without a \E the quotation runs
                // to the end of the pattern, and Parse then reports the unclosed class.
                while (j < c.length && !(c.pattern[j] == '\\' && c.At(j + 1) == 'E')) {
                    if (StatusCode st = AddCharacter(OpByte, c.pattern[j], j); st != StatusOk) return st;
                    ++j;
                }
                *i = j < c.length ? j + 2 : c.length;
                return StatusOk;
            }
            // A stray \E adds nothing and leaves the range state alone, so [a-\Ez] is still the
            // range a to z.
            case 'E': return StatusOk;
            default: return AddCharacter(OpByte, e, at);
        }
    }

    StatusCode Close(int32_t at) {
        DropOpenRange();  // a range left open by \E: its - is a character
        // Counted after DropOpenRange, which may have added the item for the -. The count can be
        // zero, as in [\E].
        const int32_t items = c.n - setIndex - 1;
        RegExpInstruction& set = c.program[setIndex];
        if (items == 0) return c.Fail(StatusBadRegExpSyntax, at);
        // A class that is not negated and holds one byte or class escape needs no set: the item
        // overwrites the OpCharSet and the program shrinks by one. lastClassEnd stays as it was,
        // so EmitClassEscape can merge [\d]\d into one counted escape.
        if (items == 1 && set.a == 0) {
            const RegExpInstruction item = c.program[setIndex + 1];
            if (item.opcode == OpByte && item.a == '^') return c.Fail(StatusBadRegExpSyntax, at);
            if (item.opcode == OpByte || item.opcode == OpClassEscape) {
                set = item;
                c.n = setIndex + 1;
                c.pos = at + 1;
                return StatusOk;
            }
        }
        set.b = items;
        // Marks the last item as belonging to a class. Without it, the second \d of [a\d]\d would
        // look to EmitClassEscape like a repeat of a standalone escape and become a count.
        c.lastClassEnd = c.n;
        c.pos = at + 1;
        return StatusOk;
    }

    // Expects c.pos on the opening [. It walks the items with its own cursor i; on success Close
    // sets c.pos after the ].
    StatusCode Parse() {
        int32_t i = c.pos + 1;
        RegExpInstruction& set = c.Emit(OpCharSet);
        set.a = 0;
        const uint8_t first = c.At(i);
        // A ] or - in first place is a character, so []a] holds ] and a. The status can be ignored
        // because no range is open yet. The - may still be a lower end: [--/] covers 0x2D to 0x2F.
        if (first == ']' || first == '-') {
            AddCharacter(OpByte, first, i);
            ++i;
        } else if (first == '^') {
            // The set's a is -1 for a negated class and 0 otherwise; Close reads it to decide
            // whether a single item may replace the set.
            c.program[setIndex].a = -1;
            ++i;
            if (c.At(i) == ']' || c.At(i) == '-') {
                AddCharacter(OpByte, c.At(i), i);
                ++i;
            }
        }
        for (;;) {
            if (i >= c.length) return c.Fail(StatusBadCharClass, c.length);
            const uint8_t b = c.pattern[i];
            StatusCode st = StatusOk;
            if (b == '[' && (c.At(i + 1) == ':' || c.At(i + 1) == '.' || c.At(i + 1) == '=')) {
                st = Posix(&i);
            } else if ((b == ':' || b == '.' || b == '=') && c.pattern[i - 1] == '[' && RepeatsBeforeBracket(i)) {
                // [:alpha:] written without its own brackets.
                return c.Fail(StatusBadCharClass, i);
            } else if (b == '-') {
                st = Hyphen(i);
                ++i;
            } else if (b == '\\') {
                st = Escape(&i);
            } else if (b == ']') {
                return Close(i);
            } else {
                int32_t value;
                const int32_t length = Utf8Decode(c.pattern + i, c.length - i, &value);
                // A UTF-8 character is a code point whatever its value; a byte
                // that starts no valid sequence stands for itself.
                if (length > 1) {
                    // The two bytes C3 A9 become one item with the value 0xE9, whereas the escape
                    // \xE9 gives a byte item.
                    st = AddCharacter(OpCodePoint, value, i);
                    i += length;
                } else {
                    st = AddCharacter(OpByte, b, i);
                    ++i;
                }
            }
            if (st != StatusOk) return st;
        }
    }

    // Tells [:alpha:], where the : occurs again before the ], from [:a], where it is a plain
    // character. The second one need not touch the ], so [:a:b] is refused as well.
    bool RepeatsBeforeBracket(int32_t i) const {
        const uint8_t b = c.pattern[i];
        for (int32_t k = i + 1; k < c.length && c.pattern[k] != ']'; ++k)
            if (c.pattern[k] == b) return true;
        return false;
    }
};

// A script name at i, running to the next }: its OpCodeRanges, and the offset of
// the }; -1 when no script has that name.
int32_t LookupScript(Compiler& c, int32_t i, int32_t negated) {
    int32_t end = i;
    while (end < c.length && c.pattern[end] != '}') ++end;
    const size_t nameLength = size_t(end - i);
    if (end >= c.length || nameLength == 0) return -1;
    for (const ScriptEntry& script : kScriptTable) {
        const char* name = kUnicodeNames + script.nameOffset;
        // The name in the pattern has no terminator, hence the length test before the bytes are
        // compared. The match is exact and case-sensitive.
        if (std::strlen(name) != nameLength || std::memcmp(name, c.pattern + i, nameLength) != 0) continue;
        RegExpInstruction& ins = c.Emit(OpCodeRanges);
        ins.a = 1;
        ins.b = negated;
        ins.c = script.pairCount;
        // Points into the script table rather than at a copy; Finish moves only OpString text into
        // the pattern's own pool.
        ins.p = &kScriptPairs[script.firstPair];
        return end;
    }
    return -1;
}

// A block name prefix at i, running to the next }: the first block whose name
// begins with it gives its OpCodeRange; returns the offset of the }, or -1.
int32_t LookupBlock(Compiler& c, int32_t i, int32_t negated) {
    int32_t end = i;
    while (end < c.length && c.pattern[end] != '}') ++end;
    if (end >= c.length) return -1;
    const size_t nameLength = size_t(end - i);
    // The first match wins, so the order of the table decides what a short prefix selects.
    for (const BlockEntry& block : kBlockTable) {
        const char* name = kUnicodeNames + block.nameOffset;
        if (std::strncmp(name, reinterpret_cast<const char*>(c.pattern) + i, nameLength) != 0) continue;
        if (std::strlen(name) < nameLength) continue;
        RegExpInstruction& ins = c.Emit(OpCodeRange);
        ins.a = block.lowest;
        ins.b = block.highest;
        ins.c = negated;
        return end;
    }
    return -1;
}

}  // namespace

StatusCode ParseClass(Compiler& c) {
    // The set's index is taken as c.n before anything is emitted, so the OpCharSet must be the
    // very next instruction Parse emits.
    ClassParser parser{c, c.n};
    return parser.Parse();
}

// Called with c.pos on the p or P and negated as 0 or -1. On success exactly one instruction has
// been added and c.pos is after the property. On failure c.pos is the error offset, and an
// instruction may already have been added, as with \p{Lux}, so the caller must give up the
// compilation.
bool ParseProperty(Compiler& c, int32_t negated) {
    int32_t i = c.pos + 1;
    const uint8_t letter = c.At(i);
    // The form without braces takes a single letter: \pLu is the property L followed by the
    // character u.
    if (MajorMask(letter) != 0) {
        RegExpInstruction& ins = c.Emit(OpProperty);
        ins.a = MajorMask(letter);
        ins.b = negated;
        c.pos = i + 1;
        return true;
    }
    if (letter != '{') {
        c.pos = i;
        return false;
    }
    ++i;
    if (c.At(i) == '^') {
        // A ^ inside the braces negates \p but is an error after \P, so the two negations cannot
        // be combined.
        if (negated != 0) {
            c.pos = i;
            return false;
        }
        negated = -1;
        ++i;
    }
    const int32_t nameStart = i;
    const uint8_t first = c.At(i);
    bool matched = false;
    if (MajorMask(first) != 0) {
        const uint8_t second = c.At(i + 1);
        for (const Category& category : kSubcategories) {
            if (uint8_t(category.name[0]) != first || uint8_t(category.name[1]) != second) continue;
            // Co alone is compared with its }, so that a script such as Coptic is found.
            if (category.mask == CategoryCo && c.At(i + 2) != '}') continue;
            RegExpInstruction& ins = c.Emit(OpProperty);
            ins.a = category.mask;
            ins.b = negated;
            i += 2;
            matched = true;
            break;
        }
        // A major category in braces must be the whole name, as in \p{L}. Otherwise, as with
        // \p{Latin}, the name goes on to the script lookup.
        if (!matched && second == '}') {
            RegExpInstruction& ins = c.Emit(OpProperty);
            ins.a = MajorMask(first);
            ins.b = negated;
            i += 1;
            matched = true;
        }
    } else if (first == 'A' && c.At(i + 1) == 'n' && c.At(i + 2) == 'y') {
        RegExpInstruction& ins = c.Emit(OpCodeRange);
        ins.a = 0;
        ins.b = 0x10FFFF;
        ins.c = negated;
        i += 3;
        matched = true;
    } else if (first == 'I') {
        const int32_t end = LookupBlock(c, i, negated);
        if (end >= 0) {
            i = end;
            matched = true;
        }
    }
    if (!matched) {
        const int32_t end = LookupScript(c, nameStart, negated);
        if (end < 0) {
            c.pos = nameStart;
            return false;
        }
        i = end;
    }
    // The category and Any branches advance i by a fixed number of letters, so this test rejects
    // trailing letters and a missing brace. The lookups already return the offset of a }.
    if (c.At(i) != '}' || i >= c.length) {
        c.pos = i;
        return false;
    }
    c.pos = i + 1;
    return true;
}

}  // namespace zorch::regexp
