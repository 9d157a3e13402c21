// Trimming one byte value or a set of bytes from the ends of a string. The set
// kernels are run directly, both in every process, and through the exported
// functions, whose kernel choice the core-library modes of this test vary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "edit/trim.h"
#include "edit_models.h"
#include "guarded_buffer.h"
#include "random_bytes.h"
#include "zorch.h"

namespace {

using zorch::test::Bytes;
using zorch::test::Guarded;
using zorch::test::GuardedBuffer;
using zorch::test::RandomBytes;
using zorch::test::TrimEnds;
using Guard = GuardedBuffer::Guard;

using TrimSetFn = StatusCode (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);

// Tests trimming of a set of bytes or of one byte value from the ends of a text. A table ties the
// exported set functions to the ends they trim, and the randomized set test runs them and both
// kernels on the same input against a model. The single-byte tests compare the out-of-place form,
// the same-buffer form and the in-place form. Guarded buffers of exact size catch accesses outside
// text, set or result, and the in-place checks also look at the bytes behind the result.
struct SetFunction {
    const char* name;
    TrimSetFn fn;
    // The same choice of ends in two enum types, this one for the model and kernelEnds for direct
    // kernel calls. They must agree within a row, or a kernel would be held to the wrong result.
    TrimEnds ends;
    zorch::trim::Ends kernelEnds;
};
// BlankAndTabExample reads these rows by index, so their order must match its list of expected
// strings.
const SetFunction kSetFunctions[] = {
    {"TrimCAny", zorsTrimCAny_8u, TrimEnds::Both, zorch::trim::Ends::Both},
    {"TrimStartCAny", zorsTrimStartCAny_8u, TrimEnds::Start, zorch::trim::Ends::Start},
    {"TrimEndCAny", zorsTrimEndCAny_8u, TrimEnds::End, zorch::trim::Ends::End},
};

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(TrimSet, BlankAndTabExample) {
    const Bytes text = Of("  x\ty ");
    const Bytes set = Of(" \t");
    // In table order: both ends, start, end. The tab between x and y belongs to the set but stays,
    // since trimming stops at the first byte outside the set.
    const std::string expected[] = {"x\ty", "x\ty ", "  x\ty"};
    for (size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(kSetFunctions[f].name);
        uint8_t dst[16];
        int32_t dstLen = -1;
        ASSERT_EQ(StatusOk, kSetFunctions[f].fn(text.data(), int32_t(text.size()), set.data(), 2, dst, &dstLen));
        EXPECT_EQ(expected[f], std::string(dst, dst + dstLen));
    }
}

TEST(TrimSet, ArgumentTestsComeFirstAndWriteNothing) {
    const uint8_t text[] = "  ab  ";
    const uint8_t set[] = " ";
    for (const SetFunction& f : kSetFunctions) {
        SCOPED_TRACE(f.name);
        // Sets dst[0] alone to 0xEE and the rest to zero; dst[0] is where a kept part would begin.
        uint8_t dst[8] = {0xEE};
        // Cannot be mistaken for a result, as the kept lengths for this text are 2 and 4.
        int32_t dstLen = 77;
        // Declared inside the loop because its rows hold the addresses of this round's dst and
        // dstLen.
        struct Case {
            const uint8_t* src;
            int32_t len;
            const uint8_t* set;
            int32_t setLen;
            uint8_t* dst;
            int32_t* dstLen;
            StatusCode expected;
        } cases[] = {
            {nullptr, 6, set, 1, dst, &dstLen, StatusNullPointer},
            {text, 6, nullptr, 0, dst, &dstLen, StatusNullPointer},  // null set even when empty
            {text, 6, set, 1, nullptr, &dstLen, StatusNullPointer},
            {text, 6, set, 1, dst, nullptr, StatusNullPointer},
            {nullptr, -1, set, -1, dst, &dstLen, StatusNullPointer},
            {text, -1, set, 1, dst, &dstLen, StatusBadLength},
            {text, 6, set, -1, dst, &dstLen, StatusBadLength},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.expected, f.fn(c.src, c.len, c.set, c.setLen, c.dst, c.dstLen));
            EXPECT_EQ(0xEE, dst[0]);
            EXPECT_EQ(77, dstLen);
        }
    }
}

TEST(TrimSet, EmptyTextEmptySetAndAllTrimmed) {
    const uint8_t set[] = " \t";
    for (const SetFunction& f : kSetFunctions) {
        SCOPED_TRACE(f.name);
        GuardedBuffer untouchable(0);  // any write to it faults
        int32_t dstLen = 77;
        const uint8_t blanks[] = "\t  \t ";
        ASSERT_EQ(StatusOk, f.fn(blanks, 0, set, 2, untouchable.data(), &dstLen));
        EXPECT_EQ(0, dstLen);
        // Set again so that the 0 left by the first call cannot satisfy the next check.
        dstLen = 77;
        // The five bytes are all members, so nothing is kept and dst must not be touched,
        // whichever ends are trimmed.
        ASSERT_EQ(StatusOk, f.fn(blanks, 5, set, 2, untouchable.data(), &dstLen));
        EXPECT_EQ(0, dstLen);

        GuardedBuffer whole(5);
        // An empty set with a valid pointer trims nothing, so the whole text is copied.
        ASSERT_EQ(StatusOk, f.fn(blanks, 5, set, 0, whole.data(), &dstLen));
        EXPECT_EQ(5, dstLen);
        EXPECT_EQ(0, std::memcmp(whole.data(), blanks, 5));
    }
}

// A set of `size` bytes drawn with repetitions from a pool that has 0, high
// bytes and a few letters, and a text that starts and ends with runs of set
// bytes around a middle of members and non-members.
struct SetCase {
    Bytes set, text;
};

// Draws a set and then a text from the same generator, so a case depends on the draws made before
// it. setSize must be at least 1, because the text takes bytes from the set.
SetCase MakeSetCase(RandomBytes& random, size_t setSize, size_t textLen) {
    // Length 20 counts the 19 bytes written here and the literal's closing zero, so zero is in the
    // pool twice. The literal is split after \xff because the letters a, b and c would otherwise
    // be read as further hex digits of that escape.
    static const std::string pool("\x00\x01 \t\n\x7f\x80\x81\xa0\xfe\xff" "abcXYZ09", 20);
    SetCase c;
    for (size_t i = 0; i < setSize; ++i) c.set.push_back(random.Next(pool));
    // Guarantees a duplicate from size 4 upwards; smaller sets have one only by chance.
    if (setSize >= 4) c.set[setSize - 1] = c.set[0];  // a repeated byte
    const std::string members(c.set.begin(), c.set.end());
    const size_t lead = random.Below(textLen + 1);
    // Limited to what lead leaves over, so the two runs do not overlap and textLen - trail cannot
    // wrap. With textLen 10 and lead 4, trail is 0 to 6.
    const size_t trail = random.Below(textLen - lead + 1);
    for (size_t i = 0; i < textLen; ++i) {
        const bool edge = i < lead || i >= textLen - trail;
        // Edge bytes come from the set. In the middle about half do, and the others come from the
        // pool, which can also yield members, so the kept part may be shorter than lead and trail
        // suggest. The expected result has to come from the model.
        c.text.push_back(edge || random.Below(2) == 0 ? random.Next(members) : random.Next(pool));
    }
    return c;
}

// Runs one kernel or export on guarded input and a destination exactly as
// long as the expected kept part, so a read or write beyond either faults.
template <class Run>
void ExpectTrim(const SetCase& c, const Bytes& expected, Guard textGuard, Run run) {
    // textGuard decides which side of the text and the set lies against the guard; callers pass
    // both values, to find reads before the start as well as past the end.
    GuardedBuffer text = Guarded(c.text.data(), c.text.size(), textGuard);
    GuardedBuffer set = Guarded(c.set.data(), c.set.size(), textGuard);
    GuardedBuffer dst(expected.size());
    int32_t dstLen = -1;
    // Passes the six arguments of an exported set function, in that order; a kernel needs the ends
    // added by the caller.
    run(text.data(), text.length(), set.data(), set.length(), dst.data(), &dstLen);
    // A failure here returns from this helper but does not stop the calling test, which goes on
    // with its next run.
    ASSERT_EQ(int32_t(expected.size()), dstLen);
    EXPECT_EQ(expected, Bytes(dst.data(), dst.data() + dstLen));
}

TEST(TrimSet, KernelsAgreeWithTheModelForEverySetSizeClass) {
    RandomBytes random(4242);
    const size_t setSizes[] = {1, 2, 3, 4, 5, 8, 9, 15, 16, 17, 31, 32, 33, 56, 57, 131, 132};
    const size_t textLens[] = {1, 2, 7, 15, 16, 17, 31, 32, 33, 47, 64, 100, 257};
    for (size_t setSize : setSizes)
        for (size_t textLen : textLens)
            for (int round = 0; round < 4; ++round) {
                // One case serves 3 functions, 2 guard sides and 3 implementations, 18 runs in
                // all, so implementations are compared on identical input.
                const SetCase c = MakeSetCase(random, setSize, textLen);
                for (const SetFunction& f : kSetFunctions) {
                    SCOPED_TRACE(testing::Message() << f.name << " set " << setSize << " text " << textLen);
                    const Bytes expected = zorch::test::TrimSetModel(c.text, c.set, f.ends);
                    for (Guard guard : {Guard::AtEnd, Guard::AtStart}) {
                        // The lambda takes the six arguments as a pack and puts the ends behind
                        // them, which lets one helper serve kernels and exports alike.
                        ExpectTrim(c, expected, guard, [&](auto... args) {
                            zorch::trim::TrimSetSse42(args..., f.kernelEnds);
                        });
                        ExpectTrim(c, expected, guard, [&](auto... args) {
                            zorch::trim::TrimSetWithoutSse42(args..., f.kernelEnds);
                        });
                        // The export has its ends built in, so the pack is passed on unchanged,
                        // and its status is tested as well.
                        ExpectTrim(c, expected, guard, [&](auto... args) { EXPECT_EQ(StatusOk, f.fn(args...)); });
                    }
                }
            }
}

TEST(TrimSet, ZeroBytesInTextAndSetAreOrdinary) {
    // The kernels pad short pieces with zero bytes; those lanes must never
    // count as set members or as text.
    const Bytes cases[][3] = {
        // text, set, expected kept part of the two-ended trim
        {Bytes{0, 0, 'a', 0}, Bytes{'b'}, Bytes{0, 0, 'a', 0}},
        {Bytes{0, 0, 'a', 0}, Bytes{0}, Bytes{'a'}},
        {Bytes{'b', 0, 'b'}, Bytes{'b', 'c', 'd'}, Bytes{0}},
        {Bytes(20, 0), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, Bytes(20, 0)},
    };
    // In the first row the set is just 'b', so the zeros at the ends of the text must stay; if
    // padding counted as a member, only 'a' would be left. The last row does the same with a set
    // of 17 bytes. In the second row zero is a real member and is trimmed.
    for (const auto& c : cases) {
        for (auto kernel : {zorch::trim::TrimSetSse42, zorch::trim::TrimSetWithoutSse42}) {
            Bytes dst(c[0].size() + 1);
            int32_t dstLen = -1;
            kernel(c[0].data(), int32_t(c[0].size()), c[1].data(), int32_t(c[1].size()), dst.data(), &dstLen,
                   zorch::trim::Ends::Both);
            // Cut to the reported length, so the comparison checks length and content together.
            dst.resize(size_t(dstLen));
            EXPECT_EQ(c[2], dst);
        }
    }
}

// ---------------------------------------------------------------------------

TEST(TrimByte, ArgumentTests) {
    // The text is the first three bytes; the fourth is a marker behind it.
    uint8_t buf[4] = {'x', 'a', 'x', 0xEE};
    int32_t len = 3;
    EXPECT_EQ(StatusNullPointer, zorsTrimC_8u(nullptr, -1, 'x', buf, &len));
    EXPECT_EQ(StatusNullPointer, zorsTrimC_8u(buf, 3, 'x', nullptr, &len));
    EXPECT_EQ(StatusNullPointer, zorsTrimC_8u(buf, 3, 'x', buf + 1, nullptr));
    EXPECT_EQ(StatusBadLength, zorsTrimC_8u(buf, -1, 'x', buf + 1, &len));
    EXPECT_EQ(StatusNullPointer, zorsTrimC_8u_I(nullptr, &len, 'x'));
    EXPECT_EQ(StatusNullPointer, zorsTrimC_8u_I(buf, nullptr, 'x'));
    len = -1;
    EXPECT_EQ(StatusBadLength, zorsTrimC_8u_I(buf, &len, 'x'));
    EXPECT_EQ(-1, len);
    // A trim in place that went through would have moved 'a' to buf[0].
    EXPECT_EQ(0, std::memcmp(buf, "xax\xEE", 4));

    len = 0;
    EXPECT_EQ(StatusOk, zorsTrimC_8u_I(buf, &len, 'x'));
    EXPECT_EQ(0, len);
    // An arbitrary value that the call must replace by 0 although there is no text to trim.
    len = 55;
    EXPECT_EQ(StatusOk, zorsTrimC_8u(buf, 0, 'x', buf + 1, &len));
    EXPECT_EQ(0, len);
    EXPECT_EQ(0, std::memcmp(buf, "xax\xEE", 4));
}

// Lengths around the 16-byte threshold of the word scan and beyond, at every
// address offset modulo 4, with every split of trimmed bytes between the two
// ends: out of place, dst == src and in place all give the model's result.
TEST(TrimByte, OutOfPlaceSameBufferAndInPlaceAgree) {
    RandomBytes random(17);
    const uint8_t ch = 0xA5;
    for (size_t len = 0; len <= 40; ++len)
        for (size_t offset = 0; offset < 4; ++offset)
            for (size_t lead = 0; lead <= len; ++lead)
                for (size_t trail : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), len - lead}) {
                    // The fixed trail values can exceed what lead leaves, as with len 7, lead 3
                    // and trail 5. The last value, len - lead, makes the whole text consist of ch.
                    if (lead + trail > len) continue;
                    // The pool holds ch and the values one below and one above it. A drawn ch next
                    // to an edge run makes the trimmed part longer than lead or trail, so the kept
                    // part is taken from the model.
                    Bytes text = random.Draw(len, "ab\xA4\xA5\xA6");
                    for (size_t i = 0; i < len; ++i)
                        if (i < lead || i >= len - trail) text[i] = ch;
                    const Bytes expected = zorch::test::TrimByteModel(text, ch);
                    SCOPED_TRACE(testing::Message() << "len " << len << " offset " << offset << " lead " << lead
                                                    << " trail " << trail);

                    GuardedBuffer src(offset + len);
                    std::copy(text.begin(), text.end(), src.data() + offset);
                    // Exactly as long as the kept part, so bytes that are trimmed at the end must
                    // not be written here either. When all is trimmed there is no room at all.
                    GuardedBuffer dst(expected.size());
                    int32_t dstLen = -1;
                    ASSERT_EQ(StatusOk, zorsTrimC_8u(src.data() + offset, int32_t(len), ch, dst.data(), &dstLen));
                    ASSERT_EQ(int32_t(expected.size()), dstLen);
                    EXPECT_EQ(expected, Bytes(dst.data(), dst.data() + dstLen));

                    // In place the kept part moves to the start; bytes past it keep their values.
                    Bytes after = text;
                    // For the text ch, a, b, ch the kept part is a, b and the buffer must end up
                    // as a, b, b, ch: the first two bytes are overwritten, the other two are
                    // untouched.
                    std::copy(expected.begin(), expected.end(), after.begin());
                    for (bool sameBuffer : {false, true}) {
                        GuardedBuffer buf(offset + len);
                        std::copy(text.begin(), text.end(), buf.data() + offset);
                        uint8_t* p = buf.data() + offset;
                        int32_t n = int32_t(len);
                        if (sameBuffer) {
                            n = -7;  // written with len first
                            ASSERT_EQ(StatusOk, zorsTrimC_8u(p, int32_t(len), ch, p, &n));
                        } else {
                            ASSERT_EQ(StatusOk, zorsTrimC_8u_I(p, &n, ch));
                        }
                        ASSERT_EQ(int32_t(expected.size()), n);
                        // Compares all len bytes, not just the first n, so a move that writes
                        // beyond the kept part is noticed.
                        EXPECT_EQ(after, Bytes(p, p + len));
                    }
                }
}

TEST(TrimByte, LongKeptPartsMoveLikeAForwardByteMove) {
    // Distances below 4, below 16 and above 16 take different move widths.
    RandomBytes random(5);
    // lead is also the distance the kept part moves down. Source and destination overlap when kept
    // is larger: with lead 1 and kept 100, bytes 1 to 100 move to 0 to 99.
    for (size_t lead : {1, 2, 3, 4, 7, 15, 16, 17, 40})
        for (size_t kept : {1, 5, 16, 33, 100}) {
            Bytes text(lead, ' ');
            Bytes middle = random.Draw(kept, "abc ");
            // Both ends must differ from the blank, or trimming would go further and fewer than
            // kept bytes would remain. Blanks drawn inside have to stay. With kept 1 both indices
            // name the same byte.
            middle[0] = middle[kept - 1] = 'k';
            text.insert(text.end(), middle.begin(), middle.end());
            // Blanks at the end as well, so the move has to stop after the kept bytes instead of
            // running to the end of the text.
            text.insert(text.end(), 3, ' ');
            GuardedBuffer buf = Guarded(text.data(), text.size());
            int32_t n = buf.length();
            ASSERT_EQ(StatusOk, zorsTrimC_8u_I(buf.data(), &n, ' '));
            ASSERT_EQ(int32_t(kept), n);
            EXPECT_EQ(middle, Bytes(buf.data(), buf.data() + n)) << "lead " << lead << " kept " << kept;
        }
}

}  // namespace
