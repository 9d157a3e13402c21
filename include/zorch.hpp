// zorch.hpp - a header-only C++20 layer over the zorCH C interface.
//
// Views in, values out: the functions take std::string_view (or std::span)
// and return a zorch::result, which holds either the answer or the status of
// the failure. result::value() throws zorch::error for callers who prefer
// exceptions. The layer adds no state and no exports; it allocates only where
// it returns a string or compiles a pattern.
//
// The C functions count in signed 32-bit lengths: a view longer than
// INT32_MAX bytes is reported as StatusBadLength.
#ifndef ZORCH_HPP
#define ZORCH_HPP

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorch.h"

namespace zorch {

// The outcome of a call: StatusOk, a warning (the work was done) or an error.
// For a pattern that fails to compile, offset() is the byte offset of the
// fault in the pattern; it is -1 otherwise.
class status {
public:
    constexpr status() noexcept = default;
    constexpr status(StatusCode code, std::int32_t offset = -1) noexcept : code_(code), offset_(offset) {}

    constexpr StatusCode code() const noexcept { return code_; }
    constexpr std::int32_t offset() const noexcept { return offset_; }
    constexpr bool ok() const noexcept { return code_ >= 0; }
    constexpr bool is_warning() const noexcept { return code_ > 0; }
    constexpr bool is_error() const noexcept { return code_ < 0; }
    const char* name() const noexcept { return zorchStatusName(code_); }
    const char* message() const noexcept { return zorchStatusMessage(code_); }

    // Statuses are equal when their codes are: the offset only explains.
    friend constexpr bool operator==(status a, status b) noexcept { return a.code_ == b.code_; }

private:
    StatusCode code_ = StatusOk;
    std::int32_t offset_ = -1;
};

// Thrown by result::value() and the throwing constructors.
class error : public std::runtime_error {
public:
    explicit error(zorch::status s) : std::runtime_error(describe(s)), status_(s) {}
    zorch::status status() const noexcept { return status_; }

private:
    static std::string describe(zorch::status s) {
        std::string text = std::string(s.name()) + ": " + s.message();
        if (s.offset() >= 0) text += " (at byte " + std::to_string(s.offset()) + ")";
        return text;
    }
    zorch::status status_;
};

// Either a value (with StatusOk or a warning) or the status of an error.
template <class T>
class result {
public:
    result(T value, zorch::status warning = {}) : value_(std::move(value)), status_(warning) {}
    result(zorch::status failure) : status_(failure) {}

    bool has_value() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    zorch::status status() const noexcept { return status_; }

    T& value() & {
        check();
        return *value_;
    }
    const T& value() const& {
        check();
        return *value_;
    }
    T&& value() && {
        check();
        return std::move(*value_);
    }
    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }

    T& operator*() & noexcept { return *value_; }
    const T& operator*() const& noexcept { return *value_; }
    T&& operator*() && noexcept { return std::move(*value_); }
    T* operator->() noexcept { return &*value_; }
    const T* operator->() const noexcept { return &*value_; }

private:
    void check() const {
        if (!value_) throw error(status_);
    }
    std::optional<T> value_;
    zorch::status status_;
};

// A position in code units from the start of the text, or nullopt for "not found".
using position = std::optional<std::size_t>;

namespace detail {

constexpr std::size_t kMaxLength = 0x7FFFFFFF;

// The library wants a pointer even for an empty string; an empty view may have none.
inline const std::uint8_t* bytes(std::string_view s) noexcept {
    return reinterpret_cast<const std::uint8_t*>(s.empty() ? "" : s.data());
}
inline const std::uint8_t* bytes(std::span<const std::uint8_t> s) noexcept {
    return s.empty() ? reinterpret_cast<const std::uint8_t*>("") : s.data();
}
inline const std::uint16_t* units(std::u16string_view s) noexcept {
    static constexpr std::uint16_t none = 0;
    return s.empty() ? &none : reinterpret_cast<const std::uint16_t*>(s.data());
}
inline const std::uint16_t* units(std::span<const std::uint16_t> s) noexcept {
    static constexpr std::uint16_t none = 0;
    return s.empty() ? &none : s.data();
}

inline position to_position(std::int32_t index) noexcept {
    return index < 0 ? position{} : position{std::size_t(index)};
}

using SubstringSearch = StatusCode (*)(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                                       std::int32_t*);
using ByteSearch = StatusCode (*)(const std::uint8_t*, std::int32_t, std::uint8_t, std::int32_t*);

inline result<position> search(SubstringSearch search, const std::uint8_t* text, std::size_t length,
                               const std::uint8_t* pattern, std::size_t patternLength) {
    if (length > kMaxLength || patternLength > kMaxLength) return status(StatusBadLength);
    std::int32_t index;
    const StatusCode code = search(text, std::int32_t(length), pattern, std::int32_t(patternLength), &index);
    if (code != StatusOk) return status(code);
    return to_position(index);
}

inline result<position> search(ByteSearch search, const std::uint8_t* text, std::size_t length, std::uint8_t ch) {
    if (length > kMaxLength) return status(StatusBadLength);
    std::int32_t index;
    const StatusCode code = search(text, std::int32_t(length), ch, &index);
    if (code != StatusOk) return status(code);
    return to_position(index);
}

using Comparison = StatusCode (*)(const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t*);

// Compares the common length with the library, then lets the lengths decide.
inline result<int> compare(Comparison comparison, std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    if (common > kMaxLength) return status(StatusBadLength);
    std::int32_t difference;
    const StatusCode code = comparison(bytes(a), bytes(b), std::int32_t(common), &difference);
    if (code != StatusOk) return status(code);
    if (difference != 0) return int(difference);
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

using SetTrim = StatusCode (*)(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t, std::uint8_t*,
                               std::int32_t*);

inline result<std::string> trim(SetTrim trim, std::string_view text, std::string_view set) {
    if (text.size() > kMaxLength || set.size() > kMaxLength) return status(StatusBadLength);
    std::string kept(text.size(), '\0');
    std::int32_t keptLength;
    const StatusCode code = trim(bytes(text), std::int32_t(text.size()), bytes(set), std::int32_t(set.size()),
                                 reinterpret_cast<std::uint8_t*>(kept.data()), &keptLength);
    if (code != StatusOk) return status(code);
    kept.resize(std::size_t(keptLength));
    return kept;
}

template <class Unit>
inline result<std::uint32_t> hash(StatusCode (*hash)(const Unit*, std::int32_t, std::uint32_t*), const Unit* units,
                                  std::size_t length) {
    if (length > kMaxLength) return status(StatusBadLength);
    std::uint32_t value;
    const StatusCode code = hash(units, std::int32_t(length), &value);
    if (code != StatusOk) return status(code);
    return value;
}

// Whether UTF-16 units of the given order must have their bytes swapped here.
inline std::int32_t swapped(std::endian order) noexcept { return order != std::endian::native ? 1 : 0; }

}  // namespace detail

// ---------------------------------------------------------------------------
// Search: the first (find) or last (rfind) occurrence of a substring, a byte or
// any byte of a set. An empty pattern is never found.
// ---------------------------------------------------------------------------

inline result<position> find(std::string_view text, std::string_view pattern) {
    return detail::search(zorsFind_8u, detail::bytes(text), text.size(), detail::bytes(pattern), pattern.size());
}
inline result<position> rfind(std::string_view text, std::string_view pattern) {
    return detail::search(zorsFindRev_8u, detail::bytes(text), text.size(), detail::bytes(pattern), pattern.size());
}
inline result<position> find(std::string_view text, char ch) {
    return detail::search(zorsFindC_8u, detail::bytes(text), text.size(), std::uint8_t(ch));
}
inline result<position> rfind(std::string_view text, char ch) {
    return detail::search(zorsFindRevC_8u, detail::bytes(text), text.size(), std::uint8_t(ch));
}
inline result<position> find_any(std::string_view text, std::string_view set) {
    return detail::search(zorsFindCAny_8u, detail::bytes(text), text.size(), detail::bytes(set), set.size());
}
inline result<position> rfind_any(std::string_view text, std::string_view set) {
    return detail::search(zorsFindRevCAny_8u, detail::bytes(text), text.size(), detail::bytes(set), set.size());
}

inline result<position> find(std::span<const std::uint8_t> text, std::span<const std::uint8_t> pattern) {
    return detail::search(zorsFind_8u, detail::bytes(text), text.size(), detail::bytes(pattern), pattern.size());
}
inline result<position> rfind(std::span<const std::uint8_t> text, std::span<const std::uint8_t> pattern) {
    return detail::search(zorsFindRev_8u, detail::bytes(text), text.size(), detail::bytes(pattern), pattern.size());
}
inline result<position> find(std::span<const std::uint8_t> text, std::uint8_t byte) {
    return detail::search(zorsFindC_8u, detail::bytes(text), text.size(), byte);
}
inline result<position> rfind(std::span<const std::uint8_t> text, std::uint8_t byte) {
    return detail::search(zorsFindRevC_8u, detail::bytes(text), text.size(), byte);
}
inline result<position> find_any(std::span<const std::uint8_t> text, std::span<const std::uint8_t> set) {
    return detail::search(zorsFindCAny_8u, detail::bytes(text), text.size(), detail::bytes(set), set.size());
}
inline result<position> rfind_any(std::span<const std::uint8_t> text, std::span<const std::uint8_t> set) {
    return detail::search(zorsFindRevCAny_8u, detail::bytes(text), text.size(), detail::bytes(set), set.size());
}

// ---------------------------------------------------------------------------
// Comparison of unsigned bytes. compare gives the difference of the first
// unequal bytes; when one string is a prefix of the other, -1 or 1 by length.
// ---------------------------------------------------------------------------

inline result<int> compare(std::string_view a, std::string_view b) { return detail::compare(zorsCompare_8u, a, b); }
// As compare, with A-Z folded onto a-z (no other byte is folded).
inline result<int> compare_ignore_case_latin(std::string_view a, std::string_view b) {
    return detail::compare(zorsCompareIgnoreCaseLatin_8u, a, b);
}
inline result<bool> equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > detail::kMaxLength) return status(StatusBadLength);
    std::int32_t same;
    const StatusCode code = zorsEqual_8u(detail::bytes(a), detail::bytes(b), std::int32_t(a.size()), &same);
    if (code != StatusOk) return status(code);
    return same != 0;
}

// ---------------------------------------------------------------------------
// Trimming: the text without the bytes of set (or ch) at its ends.
// ---------------------------------------------------------------------------

inline result<std::string> trim(std::string_view text, std::string_view set) {
    return detail::trim(zorsTrimCAny_8u, text, set);
}
inline result<std::string> trim_start(std::string_view text, std::string_view set) {
    return detail::trim(zorsTrimStartCAny_8u, text, set);
}
inline result<std::string> trim_end(std::string_view text, std::string_view set) {
    return detail::trim(zorsTrimEndCAny_8u, text, set);
}
inline result<std::string> trim(std::string_view text, char ch) {
    if (text.size() > detail::kMaxLength) return status(StatusBadLength);
    std::string kept(text.size(), '\0');
    std::int32_t keptLength;
    const StatusCode code = zorsTrimC_8u(detail::bytes(text), std::int32_t(text.size()), std::uint8_t(ch),
                                         reinterpret_cast<std::uint8_t*>(kept.data()), &keptLength);
    if (code != StatusOk) return status(code);
    kept.resize(std::size_t(keptLength));
    return kept;
}

// ---------------------------------------------------------------------------
// Hashes of bytes and of 16-bit units. hash is the shift-and-XOR hash (only
// the last 32 units count), hash_sj2 multiply-by-31-and-add, hash_mscs
// multiply-by-33-and-XOR from 5381, which stops at the first zero unit.
// ---------------------------------------------------------------------------

inline result<std::uint32_t> hash(std::string_view s) { return detail::hash(zorsHash_8u32u, detail::bytes(s), s.size()); }
inline result<std::uint32_t> hash_sj2(std::string_view s) {
    return detail::hash(zorsHashSJ2_8u32u, detail::bytes(s), s.size());
}
inline result<std::uint32_t> hash_mscs(std::string_view s) {
    return detail::hash(zorsHashMSCS_8u32u, detail::bytes(s), s.size());
}
inline result<std::uint32_t> hash(std::span<const std::uint8_t> s) {
    return detail::hash(zorsHash_8u32u, detail::bytes(s), s.size());
}
inline result<std::uint32_t> hash_sj2(std::span<const std::uint8_t> s) {
    return detail::hash(zorsHashSJ2_8u32u, detail::bytes(s), s.size());
}
inline result<std::uint32_t> hash_mscs(std::span<const std::uint8_t> s) {
    return detail::hash(zorsHashMSCS_8u32u, detail::bytes(s), s.size());
}
inline result<std::uint32_t> hash(std::u16string_view s) {
    return detail::hash(zorsHash_16u32u, detail::units(s), s.size());
}
inline result<std::uint32_t> hash_sj2(std::u16string_view s) {
    return detail::hash(zorsHashSJ2_16u32u, detail::units(s), s.size());
}
inline result<std::uint32_t> hash_mscs(std::u16string_view s) {
    return detail::hash(zorsHashMSCS_16u32u, detail::units(s), s.size());
}
inline result<std::uint32_t> hash(std::span<const std::uint16_t> s) {
    return detail::hash(zorsHash_16u32u, detail::units(s), s.size());
}
inline result<std::uint32_t> hash_sj2(std::span<const std::uint16_t> s) {
    return detail::hash(zorsHashSJ2_16u32u, detail::units(s), s.size());
}
inline result<std::uint32_t> hash_mscs(std::span<const std::uint16_t> s) {
    return detail::hash(zorsHashMSCS_16u32u, detail::units(s), s.size());
}

// ---------------------------------------------------------------------------
// UTF-8 <-> UTF-16 of a whole text. The conversion is lenient: malformed input
// is carried through (a bad UTF-8 byte becomes the unit of its value, a lone
// surrogate a three-byte sequence), never reported. order is the byte order of
// the UTF-16 units.
// ---------------------------------------------------------------------------

inline result<std::u16string> utf8_to_utf16(std::string_view text, std::endian order = std::endian::native) {
    if (text.size() > 0xFFFFFFFFu) return status(StatusBadLength);
    // Every byte gives at most one unit: a four-byte character gives two.
    std::u16string out(text.size(), u'\0');
    std::uint32_t consumed = std::uint32_t(text.size());
    std::uint32_t written = std::uint32_t(out.size());
    const StatusCode code = zorsConvertUTF_8u16u(detail::bytes(text), &consumed,
                                                 reinterpret_cast<std::uint16_t*>(out.data()), &written,
                                                 detail::swapped(order));
    if (code != StatusOk) return status(code);
    out.resize(written);
    return out;
}

inline result<std::string> utf16_to_utf8(std::u16string_view text, std::endian order = std::endian::native) {
    if (text.size() > 0xFFFFFFFFu / 3) return status(StatusBadLength);
    // Every unit gives at most three bytes: a surrogate pair gives four.
    std::string out(text.size() * 3, '\0');
    std::uint32_t consumed = std::uint32_t(text.size());
    std::uint32_t written = std::uint32_t(out.size());
    const StatusCode code = zorsConvertUTF_16u8u(detail::units(text), &consumed,
                                                 reinterpret_cast<std::uint8_t*>(out.data()), &written,
                                                 detail::swapped(order));
    if (code != StatusOk) return status(code);
    out.resize(written);
    return out;
}

// ---------------------------------------------------------------------------
// Regular expressions.
// ---------------------------------------------------------------------------

// Code units of the subjects a pattern is run on.
enum class format : std::int32_t { bytes = RegExpFormatBytes, utf8 = RegExpFormatUtf8 };

// One match: the whole match and its groups, as views into the subject (which
// must outlive them). Group 0 is the whole match; a group that did not take
// part is nullopt.
class match {
public:
    match(std::string_view subject, const RegExpMatch* records, std::size_t count) : subject_(subject) {
        groups_.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            if (records[k].length < 0) {
                groups_.emplace_back();
            } else {
                groups_.emplace_back(std::string_view(reinterpret_cast<const char*>(records[k].start),
                                                      std::size_t(records[k].length)));
            }
        }
    }

    std::string_view str() const noexcept { return *groups_[0]; }
    std::size_t position() const noexcept { return std::size_t(groups_[0]->data() - subject_.data()); }
    std::size_t length() const noexcept { return groups_[0]->size(); }
    // The groups, the whole match included: size() is group_count() + 1.
    std::size_t size() const noexcept { return groups_.size(); }
    const std::optional<std::string_view>& operator[](std::size_t group) const noexcept { return groups_[group]; }
    // Offset of a group in the subject, nullopt when it did not take part.
    zorch::position group_position(std::size_t group) const noexcept {
        if (!groups_[group]) return {};
        return std::size_t(groups_[group]->data() - subject_.data());
    }

private:
    std::string_view subject_;
    std::vector<std::optional<std::string_view>> groups_;
};

// The program of a compiled pattern as text, one instruction a line, for
// debugging and for test failure messages: a header line with the counts and
// options, the required literal and the literal-prefix kind, then each
// instruction with its index, its opcode's name and the operands the opcode
// table gives it, indented by group nesting (class items under their class).
namespace detail {

inline std::string option_letters(std::int32_t options) {
    std::string letters;
    const char names[] = "smixg";  // OptionDotAll .. OptionGlobal
    for (int bit = 0; bit < 5; ++bit)
        if (options & (1 << bit)) letters += names[bit];
    return letters.empty() ? "-" : letters;
}

inline std::string char_text(std::int32_t value) {
    if (value >= 0x21 && value < 0x7F && value != '\'') return std::string("'") + char(value) + "'";
    char text[16];
    const char* hex = "0123456789ABCDEF";
    std::size_t n = 0;
    text[n++] = value > 0xFF ? 'U' : '0';
    text[n++] = value > 0xFF ? '+' : 'x';
    const int digits = value > 0xFFFF ? 6 : value > 0xFF ? 4 : 2;
    for (int k = digits - 1; k >= 0; --k) text[n++] = hex[(std::uint32_t(value) >> (4 * k)) & 15];
    return std::string(text, n);
}

inline std::string quoted(const void* bytes, std::int32_t length) {
    std::string text = "\"";
    for (std::int32_t k = 0; k < length; ++k) {
        const auto byte = static_cast<const unsigned char*>(bytes)[k];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            text += char(byte);
        } else {
            const char* hex = "0123456789ABCDEF";
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        }
    }
    return text + '"';
}

// One operand, as label=value, or nothing for a role not to be shown here.
inline std::string operand_text(RegExpOperand role, const RegExpInstruction& ins, std::int32_t value, bool item,
                                bool required) {
    switch (role) {
        case OperandNone: return {};
        case OperandChar: return char_text(value);
        case OperandLow: return "low=" + char_text(value);
        case OperandHigh: return "high=" + char_text(value);
        case OperandLength: return "length=" + std::to_string(value);
        case OperandText: return quoted(ins.p, ins.b);
        case OperandCapture: return "capture=" + std::to_string(value);
        // Shown only when they are not the constant: the caller puts the operand's letter first.
        case OperandZero: return value == 0 ? std::string() : "=" + std::to_string(value);
        case OperandOne: return value == 1 ? std::string() : "=" + std::to_string(value);
        case OperandNegated:
            if (value == 0) return {};
            return value == -1 ? std::string("negated") : "negated=" + std::to_string(value);
        case OperandItems: return "items=" + std::to_string(value);
        case OperandEscape: return std::string("\\").append(1, char(value));
        case OperandAssert:
            return value == 0x80 ? std::string("line-start-anchor") : std::string("assert=").append(1, char(value));
        case OperandGroup: return "group=" + std::to_string(value);
        case OperandBody: return "body=" + std::to_string(value);
        case OperandOptions: return "options=" + option_letters(value);
        case OperandMin: return "min=" + std::to_string(value);
        case OperandMax: return value == ZORCH_REGEXP_UNBOUNDED ? "max=unbounded" : "max=" + std::to_string(value);
        case OperandCharLength: return "chars=" + std::to_string(value);
        case OperandRepeatMark: return value == 0 ? std::string() : "repeat-mark=" + std::to_string(value);
        case OperandCategory: {
            const char* hex = "0123456789abcdef";
            std::string text = "category=0x";
            for (int k = 7; k >= 0; --k) text += hex[(std::uint32_t(value) >> (4 * k)) & 15];
            return text;
        }
        case OperandPairs: return "pairs=" + std::to_string(value);
        case OperandScript: return "script-table";
        case OperandItemZero: return item && value != 0 ? "item-flag=" + std::to_string(value) : std::string();
        case OperandItemMark:
            // Written only for the items of a negated POSIX name, which carry c = -1.
            return item && ins.c == -1 ? "posix-place=" + std::to_string(reinterpret_cast<std::uintptr_t>(ins.p))
                                       : std::string();
        case OperandRequiredOptions: return required ? "options=" + option_letters(value) : std::string();
        case OperandLiteralOrItem:
            if (required) return "options=" + option_letters(value);
            return item && value != 0 ? (value == -1 ? std::string("inverted") : "item-flag=" + std::to_string(value))
                                      : std::string();
    }
    return {};
}

}  // namespace detail

inline std::string dump_program(const RegExpState& state) {
    std::string out = "program: " + std::to_string(state.instructionCount) + " instructions, " +
                      "captures " + std::to_string(state.captureSlotCount - 1) + ", options " +
                      detail::option_letters(state.options) + "\n";
    const std::int32_t required = state.requiredLiteral;
    out += "required literal: ";
    if (required >= 0)
        out += "instruction " + std::to_string(required);
    else
        out += required == ZORCH_REGEXP_REQUIRED_LITERAL_DISABLED ? "none (a top-level | was seen)" : "none";
    const std::int32_t kind = state.literalPrefixKind;
    out += "\nliteral prefix: ";
    out += kind == RegExpPrefixLiteral       ? "a mandatory literal at instruction 0"
           : kind == RegExpPrefixAlternation ? "an alternation of literals"
           : kind == RegExpPrefixNone        ? "none"
                                             : "unknown (" + std::to_string(kind) + ")";
    out += '\n';
    int depth = 0;
    std::int32_t itemsLeft = 0;
    for (std::int32_t i = 0; i < state.instructionCount; ++i) {
        const RegExpInstruction& ins = state.program[i];
        const OpcodeInfo* info = opcode_info(ins.opcode);
        const bool item = itemsLeft > 0;
        if (item) --itemsLeft;
        if (!item && ins.opcode == OpGroupEnd && depth > 0) --depth;
        std::string line = std::to_string(i);
        line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
        line.append(std::size_t(2 * (depth + (item ? 1 : 0)) + 1), ' ');
        if (info == nullptr) {
            out += line + "unknown opcode " + std::to_string(ins.opcode) + '\n';
            continue;
        }
        line += info->name;
        const RegExpOperand roles[] = {info->a, info->b, info->c, info->p};
        const std::int32_t values[] = {ins.a, ins.b, ins.c, 0};
        for (int k = 0; k < 4; ++k) {
            std::string text = detail::operand_text(roles[k], ins, values[k], item, i == required);
            if (text.empty()) continue;
            if (text[0] == '=') text.insert(0, 1, "abcp"[k]);
            line += ' ' + text;
        }
        out += line + '\n';
        if (!item && info->b == OperandItems) itemsLeft = ins.b;
        if (!item && info->b == OperandBody) ++depth;
    }
    return out;
}

// A compiled pattern. It owns its state, allocated once and never moved: moving
// a regex moves the pointer (a moved-from regex may only be assigned to or
// destroyed). One regex must not be used by two threads at once (every search
// writes its state).
class regex {
public:
    // Compiles pattern with the option letters of options (g, i, m, s, x). A
    // failure's status carries the byte offset of the fault in the pattern.
    static result<regex> compile(std::string_view pattern, std::string_view options = {}) {
        // The library reads zero-terminated strings: a zero byte would end them early.
        if (const std::size_t zero = pattern.find('\0'); zero != std::string_view::npos)
            return status(StatusBadRegExpSyntax, std::int32_t(zero < detail::kMaxLength ? zero : detail::kMaxLength));
        if (options.find('\0') != std::string_view::npos) return status(StatusBadRegExpOption);
        const std::string patternText(pattern), optionText(options);
        std::int32_t size;
        StatusCode code = zorsRegExpGetSize(patternText.c_str(), &size);
        if (code != StatusOk) return status(code);
        regex compiled{state_ptr(static_cast<RegExpState*>(::operator new(std::size_t(size), kAlignment)))};
        std::int32_t offset = -1;
        code = zorsRegExpInit(patternText.c_str(), optionText.c_str(), compiled.state_.get(), &offset);
        if (code != StatusOk) return status(code, offset);
        return compiled;
    }

    // As compile, throwing zorch::error on failure.
    explicit regex(std::string_view pattern, std::string_view options = {})
        : regex(compile(pattern, options).value()) {}

    regex(regex&&) noexcept = default;
    regex& operator=(regex&&) noexcept = default;

    // The backtracking budget of every search (10000 after compilation); a
    // search that runs out reports StatusMatchLimitExceeded.
    status set_match_limit(std::int32_t limit) noexcept { return zorsRegExpSetMatchLimit(limit, state_.get()); }
    std::int32_t match_limit() const noexcept { return state_->matchLimit; }
    status set_format(zorch::format f) noexcept { return zorsRegExpSetFormat(std::int32_t(f), state_.get()); }
    zorch::format format() const noexcept { return zorch::format(state_->format); }

    // Capturing groups of the pattern, the whole match not counted.
    std::size_t group_count() const noexcept { return std::size_t(state_->captureSlotCount - 1); }
    // The compiled option bits (OptionDotAll, ..., OptionGlobal).
    std::int32_t options() const noexcept { return state_->options; }

    // The first match in subject, or nullopt. The whole subject is searched:
    // ^, \A and lookbehind see its real start. The g option does not matter here.
    result<std::optional<zorch::match>> find(std::string_view subject) {
        if (subject.size() > detail::kMaxLength) return status(StatusBadLength);
        // Positions count from the bytes the library searched (an empty view
        // is searched as a non-null empty string).
        const std::string_view searched(reinterpret_cast<const char*>(detail::bytes(subject)), subject.size());
        const global_mode single(*state_, false);
        std::vector<RegExpMatch> records(slots());
        std::int32_t count = std::int32_t(records.size());
        const StatusCode code = zorsRegExpFind_8u(detail::bytes(searched), std::int32_t(searched.size()),
                                                  state_.get(), records.data(), &count);
        if (code < 0) return status(code);
        if (count == 0) return std::optional<zorch::match>{};
        return std::optional<zorch::match>{zorch::match(searched, records.data(), std::size_t(count))};
    }

    // Every match from left to right, each with its groups (as find_all of the
    // C interface cannot give: its global search leaves out the whole match of
    // a pattern with groups). The match limit bounds the whole call.
    result<std::vector<zorch::match>> find_all(std::string_view subject) {
        // The global replacement records every slot of every match; with an
        // empty format it writes the subject without the matches, into room
        // for all of it.
        if (subject.empty()) {
            auto first = find(subject);
            if (!first) return first.status();
            std::vector<zorch::match> all;
            if (*first) all.push_back(std::move(**first));
            return all;
        }
        std::vector<RegExpMatch> records;
        std::string scratch;
        const std::int32_t count = replace_into(subject, "", true, records, scratch);
        if (count < 0) return status(StatusCode(count));
        std::vector<zorch::match> all;
        const std::size_t perMatch = slots();
        for (std::size_t k = 0; k + perMatch <= std::size_t(count); k += perMatch)
            all.emplace_back(subject, records.data() + k, perMatch);
        return all;
    }

    // subject with its first match (replace) or every match (replace_all)
    // replaced by format: $& the whole match, $N group N, \ takes the next
    // byte literally. A zero byte in the format is refused (StatusBadReference).
    result<std::string> replace(std::string_view subject, std::string_view format) {
        return replace(subject, format, false);
    }
    result<std::string> replace_all(std::string_view subject, std::string_view format) {
        return replace(subject, format, true);
    }

    // The compiled program as text (dump_program).
    std::string dump() const { return dump_program(*state_); }

    // The compiled state, for calls into the C interface.
    RegExpState* state() noexcept { return state_.get(); }
    const RegExpState* state() const noexcept { return state_.get(); }

private:
    static constexpr std::align_val_t kAlignment{64};

    // Sets or clears the global bit of the compiled options for one call: the
    // bit only tells the search whether to go on after the first match.
    class global_mode {
    public:
        global_mode(RegExpState& state, bool global) : state_(state), saved_(state.options) {
            state_.options = global ? (saved_ | OptionGlobal) : (saved_ & ~OptionGlobal);
        }
        ~global_mode() { state_.options = saved_; }
        global_mode(const global_mode&) = delete;
        global_mode& operator=(const global_mode&) = delete;

    private:
        RegExpState& state_;
        std::int32_t saved_;
    };

    std::size_t slots() const noexcept { return std::size_t(state_->captureSlotCount); }

    result<std::string> replace(std::string_view subject, std::string_view format, bool all) {
        std::vector<RegExpMatch> records;
        std::string out;
        const std::int32_t count = replace_into(subject, format, all, records, out);
        if (count < 0) return status(StatusCode(count));
        return out;
    }

    // Replaces into out, growing the destination and the match records until
    // the whole subject is consumed and no match was left unrecorded. Returns
    // the number of records filled, or a negative status.
    std::int32_t replace_into(std::string_view subject, std::string_view format, bool all,
                              std::vector<RegExpMatch>& records, std::string& out) {
        if (subject.size() > detail::kMaxLength || format.size() > detail::kMaxLength) return StatusBadLength;
        if (format.find('\0') != std::string_view::npos) return StatusBadReference;
        const std::string formatText(format);
        std::int32_t size;
        StatusCode code = zorsRegExpReplaceGetSize(formatText.c_str(), &size);
        if (code != StatusOk) return code;
        const std::unique_ptr<std::uint64_t[]> memory(new std::uint64_t[(std::size_t(size) + 7) / 8]);
        auto* parsed = reinterpret_cast<RegExpReplaceState*>(memory.get());
        code = zorsRegExpReplaceInit(formatText.c_str(), parsed);
        if (code != StatusOk) return code;
        if (subject.empty()) return replace_empty(*parsed, out);

        const global_mode mode(*state_, all);
        records.resize(all ? 16 * slots() : slots());
        std::size_t room = subject.size() + 1;
        for (;;) {
            out.resize(room);
            std::int32_t consumed = std::int32_t(subject.size());
            std::int32_t written = std::int32_t(room < detail::kMaxLength ? room : detail::kMaxLength);
            std::int32_t count = std::int32_t(records.size());
            code = zorsRegExpReplace_8u(detail::bytes(subject), &consumed, reinterpret_cast<std::uint8_t*>(out.data()),
                                        &written, records.data(), &count, state_.get(), parsed);
            if (code < 0) return code;
            // A full record array may have left matches out; a short
            // destination stops the output early.
            if (all && std::size_t(count) == records.size()) {
                records.resize(records.size() * 2);
            } else if (std::size_t(consumed) < subject.size()) {
                if (room >= detail::kMaxLength) return StatusBadLength;
                room *= 2;
            } else {
                out.resize(std::size_t(written));
                return count;
            }
        }
    }

    // The library takes no empty subject: an empty match there expands the
    // format here, from its parsed pieces.
    std::int32_t replace_empty(const RegExpReplaceState& parsed, std::string& out) {
        auto first = find(std::string_view{});
        if (!first) return first.status().code();
        out.clear();
        if (!*first) return 0;
        const zorch::match& m = **first;
        for (std::int32_t k = 0; k < parsed.pieceCount; ++k) {
            const FormatPiece& piece = parsed.pieces[k];
            if (piece.kind == OpString) {
                out.append(reinterpret_cast<const char*>(piece.bytes), std::size_t(piece.value));
            } else if (std::size_t(piece.value) < m.size() && m[std::size_t(piece.value)]) {
                out.append(*m[std::size_t(piece.value)]);
            }
        }
        return 1;
    }
    struct release {
        void operator()(RegExpState* state) const noexcept { ::operator delete(state, kAlignment); }
    };
    using state_ptr = std::unique_ptr<RegExpState, release>;
    explicit regex(state_ptr state) noexcept : state_(std::move(state)) {}

    state_ptr state_;
};

}  // namespace zorch

#endif  // ZORCH_HPP
