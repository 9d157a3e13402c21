// zorch.hpp - a header-only C++20 layer over the zorCH C interface.
//
// Views in, values out: the functions take std::string_view (or std::span,
// or std::u8string_view) and return a zorch::result, which holds either the
// answer or the status of the failure. result::value() throws zorch::error
// for callers who prefer exceptions. The layer adds no exports; it allocates
// where it returns a string or a list, and for compiled patterns.
//
// The C functions count in signed 32-bit lengths: a view longer than
// INT32_MAX bytes is reported as StatusBadLength.
#ifndef ZORCH_HPP
#define ZORCH_HPP

// Under an older standard the first C++20 name below would fail with an error
// that says nothing of the cause; this one is the only error then.
#if !defined(__cplusplus) || __cplusplus < 202002L
#error "zorch.hpp needs C++20 (-std=c++20); C programs include zorch.h"
#else

#include <array>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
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
// value() and operator* of a temporary result give the value itself, moved
// out, so that `for (auto& m : re.find_all(s).value())` loops over a vector
// that lives as long as the loop.
template <class T>
class [[nodiscard]] result {
public:
    result(T value, zorch::status warning = {}) : value_(std::move(value)), status_(warning) {}
    result(zorch::status failure) : status_(failure) {}

    [[nodiscard]] bool has_value() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] zorch::status status() const noexcept { return status_; }

    T& value() & {
        check();
        return *value_;
    }
    const T& value() const& {
        check();
        return *value_;
    }
    T value() && {
        check();
        return std::move(*value_);
    }
    T value() const&& {
        check();
        return *value_;
    }
    template <class U>
    [[nodiscard]] T value_or(U&& fallback) const& {
        return has_value() ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    [[nodiscard]] T value_or(U&& fallback) && {
        return has_value() ? std::move(*value_) : static_cast<T>(std::forward<U>(fallback));
    }

    T& operator*() & noexcept { return *value_; }
    const T& operator*() const& noexcept { return *value_; }
    T operator*() && { return std::move(*value_); }
    T operator*() const&& { return *value_; }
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

// UTF-8 text seen as char or as char8_t: the same bytes, no copy.
[[nodiscard]] inline std::string_view as_chars(std::u8string_view s) noexcept {
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}
[[nodiscard]] inline std::u8string_view as_u8(std::string_view s) noexcept {
    return {reinterpret_cast<const char8_t*>(s.data()), s.size()};
}

namespace detail {

constexpr std::size_t kMaxLength = 0x7FFFFFFF;

// The library wants a pointer even for an empty string; an empty view may have none.
inline const std::uint8_t* bytes(std::string_view s) noexcept {
    return reinterpret_cast<const std::uint8_t*>(s.empty() ? "" : s.data());
}
inline const std::uint8_t* bytes(std::span<const std::uint8_t> s) noexcept {
    return s.empty() ? reinterpret_cast<const std::uint8_t*>("") : s.data();
}
inline std::uint8_t* bytes(std::string& s) noexcept { return reinterpret_cast<std::uint8_t*>(s.data()); }
inline std::uint8_t* bytes(std::span<char> s) noexcept {
    static std::uint8_t none = 0;  // never written: the calls write no byte of an empty text
    return s.empty() ? &none : reinterpret_cast<std::uint8_t*>(s.data());
}
inline const std::uint16_t* units(std::u16string_view s) noexcept {
    static constexpr std::uint16_t none = 0;
    return s.empty() ? &none : reinterpret_cast<const std::uint16_t*>(s.data());
}
inline const std::uint16_t* units(std::span<const std::uint16_t> s) noexcept {
    static constexpr std::uint16_t none = 0;
    return s.empty() ? &none : s.data();
}

inline bool too_long(std::size_t length) noexcept { return length > kMaxLength; }

inline std::u8string to_u8(const std::string& s) { return std::u8string(as_u8(s)); }

// A temporary std::string or std::u8string: the overloads that would return
// views into one are deleted, as std::regex_search does, so that such a call
// does not compile.
template <class S>
concept temporary_string = !std::is_lvalue_reference_v<S> && (std::same_as<std::remove_cv_t<S>, std::string> ||
                                                               std::same_as<std::remove_cv_t<S>, std::u8string>);

inline position to_position(std::int32_t index) noexcept {
    return index < 0 ? position{} : position{std::size_t(index)};
}

using SubstringSearch = StatusCode (*)(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                                       std::int32_t*);
using ByteSearch = StatusCode (*)(const std::uint8_t*, std::int32_t, std::uint8_t, std::int32_t*);

inline result<position> search(SubstringSearch search, const std::uint8_t* text, std::size_t length,
                               const std::uint8_t* pattern, std::size_t patternLength) {
    if (too_long(length) || too_long(patternLength)) return status(StatusBadLength);
    std::int32_t index;
    const StatusCode code = search(text, std::int32_t(length), pattern, std::int32_t(patternLength), &index);
    if (code != StatusOk) return status(code);
    return to_position(index);
}

inline result<position> search(ByteSearch search, const std::uint8_t* text, std::size_t length, std::uint8_t ch) {
    if (too_long(length)) return status(StatusBadLength);
    std::int32_t index;
    const StatusCode code = search(text, std::int32_t(length), ch, &index);
    if (code != StatusOk) return status(code);
    return to_position(index);
}

using Comparison = StatusCode (*)(const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t*);

// Compares the common length with the library, then lets the lengths decide.
inline result<int> compare(Comparison comparison, std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    if (too_long(common)) return status(StatusBadLength);
    std::int32_t difference;
    const StatusCode code = comparison(bytes(a), bytes(b), std::int32_t(common), &difference);
    if (code != StatusOk) return status(code);
    if (difference != 0) return int(difference);
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

using SetTrim = StatusCode (*)(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t, std::uint8_t*,
                               std::int32_t*);

inline result<std::string> trim(SetTrim trim, std::string_view text, std::string_view set) {
    if (too_long(text.size()) || too_long(set.size())) return status(StatusBadLength);
    std::string kept(text.size(), '\0');
    std::int32_t keptLength;
    const StatusCode code =
        trim(bytes(text), std::int32_t(text.size()), bytes(set), std::int32_t(set.size()), bytes(kept), &keptLength);
    if (code != StatusOk) return status(code);
    kept.resize(std::size_t(keptLength));
    return kept;
}

template <class Unit>
inline result<std::uint32_t> hash(StatusCode (*hash)(const Unit*, std::int32_t, std::uint32_t*), const Unit* units,
                                  std::size_t length) {
    if (too_long(length)) return status(StatusBadLength);
    std::uint32_t value;
    const StatusCode code = hash(units, std::int32_t(length), &value);
    if (code != StatusOk) return status(code);
    return value;
}

using Mapping = StatusCode (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);
using MappingInPlace = StatusCode (*)(std::uint8_t*, std::int32_t);

inline result<std::string> map(Mapping mapping, std::string_view text) {
    if (too_long(text.size())) return status(StatusBadLength);
    std::string out(text.size(), '\0');
    const StatusCode code = mapping(bytes(text), bytes(out), std::int32_t(text.size()));
    if (code != StatusOk) return status(code);
    return out;
}

inline status map_in_place(MappingInPlace mapping, std::span<char> text) {
    if (too_long(text.size())) return status(StatusBadLength);
    return mapping(bytes(text), std::int32_t(text.size()));
}

// The pointers and lengths of a list of strings, as the joining functions read them.
inline result<std::string> join(std::span<const std::string_view> parts, const char* separator) {
    if (parts.empty()) return std::string();  // the library takes no empty list; joining nothing gives nothing
    if (too_long(parts.size())) return status(StatusBadLength);
    std::vector<const std::uint8_t*> pointers;
    std::vector<std::int32_t> lengths;
    pointers.reserve(parts.size());
    lengths.reserve(parts.size());
    std::size_t total = separator ? parts.size() - 1 : 0;
    for (std::string_view part : parts) {
        if (too_long(part.size())) return status(StatusBadLength);
        pointers.push_back(bytes(part));
        lengths.push_back(std::int32_t(part.size()));
        total += part.size();
    }
    std::string out(total, '\0');
    const std::int32_t count = std::int32_t(parts.size());
    const StatusCode code = separator ? zorsConcatC_8u_D2L(pointers.data(), lengths.data(), count,
                                                           std::uint8_t(*separator), bytes(out))
                                      : zorsConcat_8u_D2L(pointers.data(), lengths.data(), count, bytes(out));
    if (code != StatusOk) return status(code);
    return out;
}

template <class R>
concept string_range =
    std::ranges::input_range<R> && std::convertible_to<std::ranges::range_reference_t<R>, std::string_view>;

// Whether view lies inside the bytes of s (so that resizing s would move it).
inline bool inside(std::string_view view, const std::string& s) noexcept {
    const std::less_equal<const char*> before;
    return !view.empty() && before(s.data(), view.data()) && before(view.data(), s.data() + s.size());
}

// Whether UTF-16 units of the given order must have their bytes swapped here.
inline std::int32_t swapped(std::endian order) noexcept { return order != std::endian::native ? 1 : 0; }

}  // namespace detail

// The library's constant version record.
[[nodiscard]] inline const LibVersionInfo& version() noexcept { return *zorchGetLibVersion(); }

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

inline result<position> find(std::u8string_view text, std::u8string_view pattern) {
    return find(as_chars(text), as_chars(pattern));
}
inline result<position> rfind(std::u8string_view text, std::u8string_view pattern) {
    return rfind(as_chars(text), as_chars(pattern));
}
inline result<position> find(std::u8string_view text, char8_t ch) { return find(as_chars(text), char(ch)); }
inline result<position> rfind(std::u8string_view text, char8_t ch) { return rfind(as_chars(text), char(ch)); }
inline result<position> find_any(std::u8string_view text, std::u8string_view set) {
    return find_any(as_chars(text), as_chars(set));
}
inline result<position> rfind_any(std::u8string_view text, std::u8string_view set) {
    return rfind_any(as_chars(text), as_chars(set));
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

// Searches of a zero-terminated string, which the library measures itself: ch
// = '\0' finds the terminator. A null text is StatusNullPointer.
inline result<position> find_z(const char* text, char ch) {
    std::int32_t index;
    const StatusCode code = zorsFindC_Z_8u(reinterpret_cast<const std::uint8_t*>(text), std::uint8_t(ch), &index);
    if (code != StatusOk) return status(code);
    return detail::to_position(index);
}
inline result<position> find_z(const char* text, const char* pattern) {
    std::int32_t index;
    const StatusCode code = zorsFind_Z_8u(reinterpret_cast<const std::uint8_t*>(text),
                                          reinterpret_cast<const std::uint8_t*>(pattern), &index);
    if (code != StatusOk) return status(code);
    return detail::to_position(index);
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
    if (detail::too_long(a.size())) return status(StatusBadLength);
    std::int32_t same;
    const StatusCode code = zorsEqual_8u(detail::bytes(a), detail::bytes(b), std::int32_t(a.size()), &same);
    if (code != StatusOk) return status(code);
    return same != 0;
}
inline result<int> compare(std::u8string_view a, std::u8string_view b) { return compare(as_chars(a), as_chars(b)); }
inline result<int> compare_ignore_case_latin(std::u8string_view a, std::u8string_view b) {
    return compare_ignore_case_latin(as_chars(a), as_chars(b));
}
inline result<bool> equal(std::u8string_view a, std::u8string_view b) { return equal(as_chars(a), as_chars(b)); }

// ---------------------------------------------------------------------------
// Editing. Each function returns a new string; the _in_place forms change a
// string of the caller's and return the status of the call.
// ---------------------------------------------------------------------------

// a then b.
inline result<std::string> concat(std::string_view a, std::string_view b) {
    if (detail::too_long(a.size()) || detail::too_long(b.size())) return status(StatusBadLength);
    std::string out(a.size() + b.size(), '\0');
    const StatusCode code = zorsConcat_8u(detail::bytes(a), std::int32_t(a.size()), detail::bytes(b),
                                          std::int32_t(b.size()), detail::bytes(out));
    if (code != StatusOk) return status(code);
    return out;
}

// The strings of parts one after the other; with a separator, that byte
// between neighbours (never before the first or after the last, and also
// between empty strings). Joining no strings gives the empty string.
template <class R>
    requires detail::string_range<R>
result<std::string> join(R&& parts) {
    const std::vector<std::string_view> views(std::ranges::begin(parts), std::ranges::end(parts));
    return detail::join(views, nullptr);
}
template <class R>
    requires detail::string_range<R>
result<std::string> join(R&& parts, char separator) {
    const std::vector<std::string_view> views(std::ranges::begin(parts), std::ranges::end(parts));
    return detail::join(views, &separator);
}
inline result<std::string> join(std::initializer_list<std::string_view> parts) {
    return detail::join(std::span(parts.begin(), parts.size()), nullptr);
}
inline result<std::string> join(std::initializer_list<std::string_view> parts, char separator) {
    return detail::join(std::span(parts.begin(), parts.size()), &separator);
}

// text with what inserted before byte pos (pos = size appends); a pos past
// the end is StatusBadLength.
inline result<std::string> insert(std::string_view text, std::size_t pos, std::string_view what) {
    if (detail::too_long(text.size()) || detail::too_long(what.size()) || detail::too_long(pos))
        return status(StatusBadLength);
    std::string out(text.size() + what.size(), '\0');
    const StatusCode code = zorsInsert_8u(detail::bytes(text), std::int32_t(text.size()), detail::bytes(what),
                                          std::int32_t(what.size()), detail::bytes(out), std::int32_t(pos));
    if (code != StatusOk) return status(code);
    return out;
}
[[nodiscard]] inline status insert_in_place(std::string& text, std::size_t pos, std::string_view what) {
    if (detail::too_long(text.size()) || detail::too_long(what.size()) || detail::too_long(pos))
        return StatusBadLength;
    // Growing text may move its bytes, and the inserted bytes must not overlap it.
    const std::string copy(detail::inside(what, text) ? what : std::string_view{});
    if (!copy.empty()) what = copy;
    const std::size_t before = text.size();
    text.resize(before + what.size());
    std::int32_t length = std::int32_t(before);
    const StatusCode code =
        zorsInsert_8u_I(detail::bytes(what), std::int32_t(what.size()), detail::bytes(text), &length, std::int32_t(pos));
    text.resize(code == StatusOk ? std::size_t(length) : before);
    return code;
}

// text without the count bytes at pos; a run past the end is StatusBadLength.
inline result<std::string> remove(std::string_view text, std::size_t pos, std::size_t count) {
    if (detail::too_long(text.size()) || detail::too_long(pos) || detail::too_long(count))
        return status(StatusBadLength);
    std::string out(text.size(), '\0');
    const StatusCode code = zorsRemove_8u(detail::bytes(text), std::int32_t(text.size()), detail::bytes(out),
                                          std::int32_t(pos), std::int32_t(count));
    if (code != StatusOk) return status(code);
    out.resize(text.size() - count);
    return out;
}
[[nodiscard]] inline status remove_in_place(std::string& text, std::size_t pos, std::size_t count) {
    if (detail::too_long(text.size()) || detail::too_long(pos) || detail::too_long(count)) return StatusBadLength;
    std::int32_t length = std::int32_t(text.size());
    const StatusCode code = zorsRemove_8u_I(detail::bytes(text), &length, std::int32_t(pos), std::int32_t(count));
    if (code == StatusOk) text.resize(std::size_t(length));
    return code;
}

// Trimming: the text without the bytes of set (or ch) at its ends.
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
    if (detail::too_long(text.size())) return status(StatusBadLength);
    std::string kept(text.size(), '\0');
    std::int32_t keptLength;
    const StatusCode code =
        zorsTrimC_8u(detail::bytes(text), std::int32_t(text.size()), std::uint8_t(ch), detail::bytes(kept), &keptLength);
    if (code != StatusOk) return status(code);
    kept.resize(std::size_t(keptLength));
    return kept;
}
[[nodiscard]] inline status trim_in_place(std::string& text, char ch) {
    if (detail::too_long(text.size())) return StatusBadLength;
    std::int32_t length = std::int32_t(text.size());
    const StatusCode code = zorsTrimC_8u_I(detail::bytes(text), &length, std::uint8_t(ch));
    if (code == StatusOk) text.resize(std::size_t(length));
    return code;
}

// Latin case mapping: A-Z to a-z (lower) or a-z to A-Z (upper); every other
// byte, those of 0x80 and above included, stays as it is.
inline result<std::string> to_lower_latin(std::string_view text) { return detail::map(zorsLowercaseLatin_8u, text); }
inline result<std::string> to_upper_latin(std::string_view text) { return detail::map(zorsUppercaseLatin_8u, text); }
[[nodiscard]] inline status to_lower_latin_in_place(std::span<char> text) {
    return detail::map_in_place(zorsLowercaseLatin_8u_I, text);
}
[[nodiscard]] inline status to_upper_latin_in_place(std::span<char> text) {
    return detail::map_in_place(zorsUppercaseLatin_8u_I, text);
}

// text with every byte from replaced by to.
inline result<std::string> replace_byte(std::string_view text, char from, char to) {
    if (detail::too_long(text.size())) return status(StatusBadLength);
    std::string out(text.size(), '\0');
    const StatusCode code = zorsReplaceC_8u(detail::bytes(text), detail::bytes(out), std::int32_t(text.size()),
                                            std::uint8_t(from), std::uint8_t(to));
    if (code != StatusOk) return status(code);
    return out;
}
[[nodiscard]] inline status replace_byte_in_place(std::span<char> text, char from, char to) {
    if (detail::too_long(text.size())) return StatusBadLength;
    return zorsReplaceC_8u(detail::bytes(text), detail::bytes(text), std::int32_t(text.size()), std::uint8_t(from),
                           std::uint8_t(to));
}

// The pieces of text between the delimiters, as views into text: two
// neighbouring delimiters give an empty piece, a delimiter at the very end
// gives none after it, and the empty text has no pieces.
inline result<std::vector<std::string_view>> split(std::string_view text, char delim) {
    if (detail::too_long(text.size())) return status(StatusBadLength);
    // Every slot writes into one scratch area: only the piece lengths are
    // kept, and the pieces are views of the text itself.
    std::string scratch(text.size(), '\0');
    constexpr std::int32_t kSlots = 64;
    std::array<std::uint8_t*, kSlots> slots;
    slots.fill(detail::bytes(scratch));
    std::array<std::int32_t, kSlots> lengths;
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0;;) {
        const std::string_view rest = text.substr(at);
        lengths.fill(std::int32_t(rest.size()));
        std::int32_t count = kSlots;
        const StatusCode code = zorsSplitC_8u_D2L(detail::bytes(rest), std::int32_t(rest.size()), std::uint8_t(delim),
                                                  slots.data(), lengths.data(), &count);
        if (code < 0) return status(code);
        std::size_t offset = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            pieces.push_back(rest.substr(offset, std::size_t(lengths[std::size_t(k)])));
            offset += std::size_t(lengths[std::size_t(k)]) + 1;
        }
        // Slots ran out with text left: the rest starts after the last delimiter.
        if (code != StatusPiecesLeftOver) return pieces;
        at += offset;
    }
}
template <class S>
    requires detail::temporary_string<S>
void split(S&&, char) = delete;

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
inline result<std::uint32_t> hash(std::u8string_view s) { return hash(as_chars(s)); }
inline result<std::uint32_t> hash_sj2(std::u8string_view s) { return hash_sj2(as_chars(s)); }
inline result<std::uint32_t> hash_mscs(std::u8string_view s) { return hash_mscs(as_chars(s)); }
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
inline result<std::u16string> utf8_to_utf16(std::u8string_view text, std::endian order = std::endian::native) {
    return utf8_to_utf16(as_chars(text), order);
}

inline result<std::string> utf16_to_utf8(std::u16string_view text, std::endian order = std::endian::native) {
    if (text.size() > 0xFFFFFFFFu / 3) return status(StatusBadLength);
    // Every unit gives at most three bytes: a surrogate pair gives four.
    std::string out(text.size() * 3, '\0');
    std::uint32_t consumed = std::uint32_t(text.size());
    std::uint32_t written = std::uint32_t(out.size());
    const StatusCode code = zorsConvertUTF_16u8u(detail::units(text), &consumed, detail::bytes(out), &written,
                                                 detail::swapped(order));
    if (code != StatusOk) return status(code);
    out.resize(written);
    return out;
}
// As utf16_to_utf8, as a std::u8string.
inline result<std::u8string> utf16_to_u8string(std::u16string_view text, std::endian order = std::endian::native) {
    auto converted = utf16_to_utf8(text, order);
    if (!converted) return converted.status();
    return detail::to_u8(*converted);
}

// ---------------------------------------------------------------------------
// Regular expressions.
// ---------------------------------------------------------------------------

// Code units of the subjects a pattern is run on.
enum class format : std::int32_t { bytes = RegExpFormatBytes, utf8 = RegExpFormatUtf8 };

// text as a pattern that matches exactly text: every ASCII byte that is not a
// letter or a digit is taken literally with a backslash (so also white space
// and # under the x option), control bytes are written \xHH (the zero byte
// cannot stand in a pattern), and bytes of 0x80 and above stay as they are.
[[nodiscard]] inline std::string escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool alphanumeric = (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
        if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else if (b < 0x80 && !alphanumeric) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}
[[nodiscard]] inline std::string escape(std::u8string_view text) { return escape(as_chars(text)); }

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

    [[nodiscard]] std::string_view str() const noexcept { return *groups_[0]; }
    [[nodiscard]] std::size_t position() const noexcept { return std::size_t(groups_[0]->data() - subject_.data()); }
    [[nodiscard]] std::size_t length() const noexcept { return groups_[0]->size(); }
    // The groups, the whole match included: size() is group_count() + 1.
    [[nodiscard]] std::size_t size() const noexcept { return groups_.size(); }
    const std::optional<std::string_view>& operator[](std::size_t group) const noexcept { return groups_[group]; }
    // Offset of a group in the subject, nullopt when it did not take part.
    [[nodiscard]] zorch::position group_position(std::size_t group) const noexcept {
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
// The state must hold a compiled pattern (zorsRegExpInit returned StatusOk):
// the dump trusts its counts and string pointers.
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
    std::string out = "program: " + std::to_string(state.instructionCount) +
                      (state.instructionCount == 1 ? " instruction, " : " instructions, ") +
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

namespace detail {

constexpr std::align_val_t kStateAlignment{64};

struct release_state {
    void operator()(RegExpState* state) const noexcept { ::operator delete(state, kStateAlignment); }
};
using state_ptr = std::unique_ptr<RegExpState, release_state>;

// pattern compiled into a new state of the size the library asks for. A
// failure's status carries the offset of the fault.
inline state_ptr compile_state(const std::string& pattern, const std::string& options, status& outcome) {
    std::int32_t size;
    StatusCode code = zorsRegExpGetSize(pattern.c_str(), &size);
    if (code != StatusOk) {
        outcome = status(code);
        return {};
    }
    state_ptr state(static_cast<RegExpState*>(::operator new(std::size_t(size), kStateAlignment)));
    std::int32_t offset = -1;
    code = zorsRegExpInit(pattern.c_str(), options.c_str(), state.get(), &offset);
    outcome = status(code, code == StatusOk ? -1 : offset);
    if (code != StatusOk) return {};
    return state;
}

// The compiled states of one pattern. A state serves one search at a time
// (every search writes its capture slots), so each concurrent search takes a
// state of its own and gives it back. The first state is taken with one
// atomic exchange and given back with a plain store, which is all a search
// from one thread costs; further states are kept under a lock and compiled
// when a search finds none free.
class state_pool {
public:
    // patterns: the texts to compile, tried in order until one compiles; the
    // first that does is the pattern of every state of the pool.
    state_pool(std::vector<std::string> patterns, std::string options)
        : patterns_(std::move(patterns)), options_(std::move(options)) {}
    state_pool(const state_pool&) = delete;
    state_pool& operator=(const state_pool&) = delete;

    // A state for one search, or null with the status of the failure.
    RegExpState* take(status& outcome) {
        RegExpState* first = first_.load(std::memory_order_acquire);
        if (first != nullptr && !first_busy_.exchange(true, std::memory_order_acquire)) return first;
        const std::lock_guard<std::mutex> hold(mutex_);
        if (!spare_.empty()) {
            RegExpState* state = spare_.back();
            spare_.pop_back();
            return state;
        }
        return add(outcome);
    }

    void give_back(RegExpState* state) noexcept {
        if (state == first_.load(std::memory_order_relaxed)) {
            first_busy_.store(false, std::memory_order_release);
            return;
        }
        const std::lock_guard<std::mutex> hold(mutex_);
        spare_.push_back(state);  // room reserved when the state was added
    }

    // Compiles the first state and leaves it free.
    status prime() {
        status outcome;
        const std::lock_guard<std::mutex> hold(mutex_);
        if (add(outcome)) first_busy_.store(false, std::memory_order_release);
        return outcome;
    }

    // The first state compiled, or null.
    RegExpState* first() const noexcept { return first_.load(std::memory_order_acquire); }

    // Settings for every state, present and future. Not to be called while
    // searches run.
    void configure(std::int32_t format, std::int32_t limit) noexcept {
        const std::lock_guard<std::mutex> hold(mutex_);
        format_ = format;
        limit_ = limit;
        for (const state_ptr& state : owned_) {
            zorsRegExpSetFormat(format, state.get());
            zorsRegExpSetMatchLimit(limit, state.get());
        }
    }

private:
    // Compiles one more state; the mutex is held.
    RegExpState* add(status& outcome) {
        for (std::size_t k = 0; k < patterns_.size(); ++k) {
            state_ptr state = compile_state(patterns_[k], options_, outcome);
            if (!state) continue;
            if (k > 0) patterns_.erase(patterns_.begin(), patterns_.begin() + std::ptrdiff_t(k));
            patterns_.resize(1);
            zorsRegExpSetFormat(format_, state.get());
            zorsRegExpSetMatchLimit(limit_, state.get());
            owned_.reserve(owned_.size() + 1);
            spare_.reserve(owned_.size() + 1);  // so that give_back never allocates
            owned_.push_back(std::move(state));
            RegExpState* added = owned_.back().get();
            if (owned_.size() == 1) {
                // The first state is taken by the caller: marked busy before
                // another search can see it.
                first_busy_.store(true, std::memory_order_relaxed);
                first_.store(added, std::memory_order_release);
            }
            return added;
        }
        return nullptr;
    }

    // The first state, taken and given back without the lock: one atomic
    // exchange to take it, a plain store to give it back.
    std::atomic<RegExpState*> first_{nullptr};
    std::atomic<bool> first_busy_{false};
    std::mutex mutex_;
    std::vector<state_ptr> owned_;
    std::vector<RegExpState*> spare_;
    std::vector<std::string> patterns_;
    const std::string options_;
    std::int32_t format_ = RegExpFormatUtf8;
    std::int32_t limit_ = ZORCH_REGEXP_DEFAULT_MATCH_LIMIT;
};

// A state taken from a pool for one call, with the global bit of its options
// set or cleared for the call (the bit only tells the search whether to go on
// after the first match) and put back when the call ends.
class lease {
public:
    lease(state_pool& pool, bool global) : pool_(pool), state_(pool.take(status_)) {
        if (!state_) return;
        saved_ = state_->options;
        state_->options = global ? (saved_ | OptionGlobal) : (saved_ & ~OptionGlobal);
    }
    ~lease() {
        if (!state_) return;
        state_->options = saved_;
        pool_.give_back(state_);
    }
    lease(const lease&) = delete;
    lease& operator=(const lease&) = delete;

    explicit operator bool() const noexcept { return state_ != nullptr; }
    RegExpState* get() const noexcept { return state_; }
    zorch::status status() const noexcept { return status_; }

private:
    state_pool& pool_;
    zorch::status status_;
    RegExpState* state_;
    std::int32_t saved_ = 0;
};

}  // namespace detail

// A compiled pattern. Searching is const, and a const regex may be searched
// from any number of threads at once: each concurrent search uses a compiled
// state of its own, compiled from the kept pattern when the first concurrent
// search needs it. The settings (set_match_limit, set_format) must not change
// while searches run. A regex can be moved (a moved-from regex may only be
// assigned to or destroyed), not copied.
class regex {
public:
    // Compiles pattern with the option letters of options (g, i, m, s, x). A
    // failure's status carries the byte offset of the fault in the pattern.
    static result<regex> compile(std::string_view pattern, std::string_view options = {}) {
        // The library reads zero-terminated strings: a zero byte would end them early.
        if (const std::size_t zero = pattern.find('\0'); zero != std::string_view::npos)
            return status(StatusBadRegExpSyntax, std::int32_t(zero < detail::kMaxLength ? zero : detail::kMaxLength));
        if (options.find('\0') != std::string_view::npos) return status(StatusBadRegExpOption);
        auto compiled = std::make_unique<shared>(std::string(pattern), std::string(options));
        const status outcome = compiled->search.prime();
        if (!outcome.ok()) return outcome;
        const RegExpState& first = *compiled->search.first();
        compiled->options = first.options;
        compiled->groups = std::size_t(first.captureSlotCount - 1);
        return regex(std::move(compiled));
    }
    static result<regex> compile(std::u8string_view pattern, std::string_view options = {}) {
        return compile(as_chars(pattern), options);
    }

    // As compile, throwing zorch::error on failure.
    explicit regex(std::string_view pattern, std::string_view options = {})
        : regex(compile(pattern, options).value()) {}
    explicit regex(std::u8string_view pattern, std::string_view options = {})
        : regex(compile(pattern, options).value()) {}

    regex(regex&&) noexcept = default;
    regex& operator=(regex&&) noexcept = default;

    // The backtracking budget of every search (10000 after compilation); a
    // search that runs out reports StatusMatchLimitExceeded.
    status set_match_limit(std::int32_t limit) noexcept {
        const StatusCode code = zorsRegExpSetMatchLimit(limit, shared_->search.first());
        if (code == StatusOk) configure(shared_->format, limit);
        return code;
    }
    [[nodiscard]] std::int32_t match_limit() const noexcept { return shared_->limit; }
    status set_format(zorch::format f) noexcept {
        const StatusCode code = zorsRegExpSetFormat(std::int32_t(f), shared_->search.first());
        if (code == StatusOk) configure(std::int32_t(f), shared_->limit);
        return code;
    }
    [[nodiscard]] zorch::format format() const noexcept { return zorch::format(shared_->format); }

    // Capturing groups of the pattern, the whole match not counted.
    [[nodiscard]] std::size_t group_count() const noexcept { return shared_->groups; }
    // The compiled option bits (OptionDotAll, ..., OptionGlobal).
    [[nodiscard]] std::int32_t options() const noexcept { return shared_->options; }
    // The pattern as it was given.
    [[nodiscard]] const std::string& pattern() const noexcept { return shared_->pattern; }

    // The first match in subject, or nullopt. The whole subject is searched:
    // ^, \A and lookbehind see its real start. The g option does not matter here.
    result<std::optional<zorch::match>> find(std::string_view subject) const {
        return first_match(shared_->search, subject);
    }
    result<std::optional<zorch::match>> find(std::u8string_view subject) const { return find(as_chars(subject)); }

    // The match of the whole subject, or nullopt: as if the pattern were
    // \A(?:pattern)\z, so "$" before a final line feed is not enough (^\d+$
    // does not fully match "123\n"), and alternatives and repeats are tried
    // until one spans the whole subject (a|ab fully matches "ab").
    result<std::optional<zorch::match>> full_match(std::string_view subject) const {
        return first_match(shared_->whole, subject);
    }
    result<std::optional<zorch::match>> full_match(std::u8string_view subject) const {
        return full_match(as_chars(subject));
    }

    // Every match from left to right, each with its groups (as find_all of the
    // C interface cannot give: its global search leaves out the whole match of
    // a pattern with groups). The match limit bounds the whole call.
    result<std::vector<zorch::match>> find_all(std::string_view subject) const {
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
        const std::size_t perMatch = group_count() + 1;
        for (std::size_t k = 0; k + perMatch <= std::size_t(count); k += perMatch)
            all.emplace_back(subject, records.data() + k, perMatch);
        return all;
    }
    result<std::vector<zorch::match>> find_all(std::u8string_view subject) const {
        return find_all(as_chars(subject));
    }

    // The results above hold views into the subject: a temporary string
    // would be gone before they are read.
    template <class S>
        requires detail::temporary_string<S>
    void find(S&&) const = delete;
    template <class S>
        requires detail::temporary_string<S>
    void full_match(S&&) const = delete;
    template <class S>
        requires detail::temporary_string<S>
    void find_all(S&&) const = delete;

    // subject with its first match (replace) or every match (replace_all)
    // replaced by format: $& the whole match, $N group N, \ takes the next
    // byte literally. A zero byte in the format is refused (StatusBadReference).
    result<std::string> replace(std::string_view subject, std::string_view format) const {
        return replace(subject, format, false);
    }
    result<std::string> replace_all(std::string_view subject, std::string_view format) const {
        return replace(subject, format, true);
    }
    result<std::u8string> replace(std::u8string_view subject, std::u8string_view format) const {
        return to_u8(replace(as_chars(subject), as_chars(format), false));
    }
    result<std::u8string> replace_all(std::u8string_view subject, std::u8string_view format) const {
        return to_u8(replace(as_chars(subject), as_chars(format), true));
    }

    // subject with every match replaced by what replacement returns for it
    // (anything that converts to std::string_view).
    template <class F>
        requires std::invocable<F&, const zorch::match&> &&
                 std::convertible_to<std::invoke_result_t<F&, const zorch::match&>, std::string_view>
    result<std::string> replace_all(std::string_view subject, F&& replacement) const {
        auto all = find_all(subject);
        if (!all) return all.status();
        std::string out;
        std::size_t done = 0;
        for (const zorch::match& m : *all) {
            out.append(subject.substr(done, m.position() - done));
            out.append(std::string_view(std::invoke(replacement, m)));
            done = m.position() + m.length();
        }
        out.append(subject.substr(done));
        return out;
    }

    // The compiled program as text (dump_program), read from a state no
    // search is using.
    std::string dump() const {
        const detail::lease state(shared_->search, (shared_->options & OptionGlobal) != 0);
        if (!state) return {};
        return dump_program(*state.get());
    }

    // The first compiled state, for calls into the C interface while no
    // search of this regex runs; the settings go through the setters above.
    RegExpState* state() noexcept { return shared_->search.first(); }
    const RegExpState* state() const noexcept { return shared_->search.first(); }

private:
    // What a regex and its moves share: the pattern, its settings and its
    // two pools, the states of the pattern and those of the whole-subject
    // form (compiled on the first full_match).
    struct shared {
        shared(std::string text, std::string optionText)
            : pattern(std::move(text)),
              search({pattern}, optionText),
              whole(whole_forms(pattern), std::move(optionText)) {}
        std::string pattern;
        detail::state_pool search;
        detail::state_pool whole;
        std::int32_t options = 0;
        std::size_t groups = 0;
        std::int32_t format = RegExpFormatUtf8;
        std::int32_t limit = ZORCH_REGEXP_DEFAULT_MATCH_LIMIT;
    };

    // \A(?:pattern)\z, in the first form that compiles: the end of the
    // pattern may lie inside an x-mode comment (which a line feed ends) or a
    // \Q quotation (which \E ends). A pattern that compiled has balanced
    // groups, so the wrapped form compiles only when the closing parenthesis
    // closes the group put around it.
    static std::vector<std::string> whole_forms(const std::string& pattern) {
        std::vector<std::string> forms;
        for (const char* end : {")\\z", "\n)\\z", "\\E)\\z"}) forms.push_back("\\A(?:" + pattern + end);
        return forms;
    }

    explicit regex(std::unique_ptr<shared> compiled) noexcept : shared_(std::move(compiled)) {}

    void configure(std::int32_t format, std::int32_t limit) noexcept {
        shared_->format = format;
        shared_->limit = limit;
        shared_->search.configure(format, limit);
        shared_->whole.configure(format, limit);
    }

    static result<std::u8string> to_u8(result<std::string> text) {
        if (!text) return text.status();
        return detail::to_u8(*text);
    }

    static result<std::optional<zorch::match>> first_match(detail::state_pool& pool, std::string_view subject) {
        if (subject.size() > detail::kMaxLength) return status(StatusBadLength);
        // Positions count from the bytes the library searched (an empty view
        // is searched as a non-null empty string).
        const std::string_view searched(reinterpret_cast<const char*>(detail::bytes(subject)), subject.size());
        const detail::lease state(pool, false);
        if (!state) return state.status();
        // Records on the stack for the usual few groups.
        std::array<RegExpMatch, 16> nearby;
        std::vector<RegExpMatch> more;
        const std::size_t slots = std::size_t(state.get()->captureSlotCount);
        RegExpMatch* records = nearby.data();
        if (slots > nearby.size()) {
            more.resize(slots);
            records = more.data();
        }
        std::int32_t count = std::int32_t(slots);
        const StatusCode code =
            zorsRegExpFind_8u(detail::bytes(searched), std::int32_t(searched.size()), state.get(), records, &count);
        if (code < 0) return status(code);
        if (count == 0) return std::optional<zorch::match>{};
        return std::optional<zorch::match>{zorch::match(searched, records, std::size_t(count))};
    }

    result<std::string> replace(std::string_view subject, std::string_view format, bool all) const {
        std::vector<RegExpMatch> records;
        std::string out;
        const std::int32_t count = replace_into(subject, format, all, records, out);
        if (count < 0) return status(StatusCode(count));
        return out;
    }

    // Replaces into out, growing the destination and the match records until
    // the whole subject is consumed and no match was left unrecorded (a global
    // replacement with too few records would replace the first matches only).
    // Returns the number of records filled, or a negative status.
    std::int32_t replace_into(std::string_view subject, std::string_view format, bool all,
                              std::vector<RegExpMatch>& records, std::string& out) const {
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

        const detail::lease state(shared_->search, all);
        if (!state) return state.status().code();
        const std::size_t slots = group_count() + 1;
        records.resize(all ? 16 * slots : slots);
        std::size_t room = subject.size() + 1;
        for (;;) {
            out.resize(room);
            std::int32_t consumed = std::int32_t(subject.size());
            std::int32_t written = std::int32_t(room < detail::kMaxLength ? room : detail::kMaxLength);
            std::int32_t count = std::int32_t(records.size());
            code = zorsRegExpReplace_8u(detail::bytes(subject), &consumed, detail::bytes(out), &written,
                                        records.data(), &count, state.get(), parsed);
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
    std::int32_t replace_empty(const RegExpReplaceState& parsed, std::string& out) const {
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

    std::unique_ptr<shared> shared_;
};

}  // namespace zorch

#endif  // C++20
#endif  // ZORCH_HPP
