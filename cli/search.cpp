// The searching core of grep and replace: only the lines that hold a literal
// every match needs, or else windows of whole lines, go to the matcher, and
// only the lines that hold a match are looked at one by one.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "zorstr.h"

namespace zorstr {

namespace {

const uint8_t kEmpty[1] = {0};

// Bytes of lines searched by one call (about; windows end at line ends).
constexpr size_t kWindowBytes = size_t{128} << 10;

// Candidate lines of a folded literal are dense when the first kDenseAfter of
// a block come less than kDenseGap bytes apart on average.
constexpr size_t kDenseAfter = 64;
constexpr size_t kDenseGap = 2048;

const uint8_t* Bytes(const char* text, size_t size) {
    return size == 0 ? kEmpty : reinterpret_cast<const uint8_t*>(text);
}

}  // namespace

size_t LineEnd(const char* text, size_t from, size_t to, char eol) {
    int32_t at = -1;
    zorsFindC_8u(Bytes(text + from, to - from), static_cast<int32_t>(to - from), static_cast<uint8_t>(eol), &at);
    return at < 0 ? to : from + static_cast<size_t>(at);
}

size_t LineStart(const char* text, size_t from, size_t at, char eol) {
    int32_t last = -1;
    zorsFindRevC_8u(Bytes(text + from, at - from), static_cast<int32_t>(at - from), static_cast<uint8_t>(eol), &last);
    return last < 0 ? from : from + static_cast<size_t>(last) + 1;
}

namespace {

// The lines that hold a literal ignoring case are found in a copy of the
// block in small Latin letters. In UTF-8, only bytes whose every case partner
// is such a letter can be looked for so: not the bytes of other characters,
// nor k and i (KELVIN SIGN and capital I with a dot have them as small
// letters). Any run of the literal is needed by every match as the whole is.
std::string LongestFoldSafeRun(const std::string& literal) {
    auto safe = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && (byte | 0x20) != 'k' && (byte | 0x20) != 'i';
    };
    std::string best;
    for (size_t i = 0; i < literal.size();) {
        if (!safe(literal[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < literal.size() && safe(literal[j])) ++j;
        if (j - i > best.size()) best = literal.substr(i, j - i);
        i = j;
    }
    return best;
}

// A pattern of letters, digits, blanks and punctuation that is never special
// matches where its text is, and nowhere else.
bool IsPlainText(const std::string& pattern, const PatternOptions& options) {
    if (pattern.empty()) return false;
    for (char c : pattern) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || std::strchr("\\^$.|?*+()[]{}", c) != nullptr) return false;
        if (options.extended && (c == ' ' || c == '#')) return false;
    }
    return true;
}

[[noreturn]] void Fail(StatusCode status) {
    throw SearchError(std::string("search failed: ") + zorchStatusName(status) + " (" + std::to_string(status) + ")");
}

}  // namespace

int32_t MatchLimitFor(size_t length) {
    constexpr int64_t kLargest = 0x7FFFFFFF;
    const int64_t n = static_cast<int64_t>(std::min<size_t>(length, kLargest));
    const int64_t work = 1000 * int64_t{10000} + 100 * n;
    return static_cast<int32_t>(std::min(kLargest, 4 * (work + n + 16)));
}

std::string Searcher::LimitText() const {
    if (matchLimit_ != kLimitFromLength)
        return "the line exceeds the match limit (" + std::to_string(matchLimit_) + ")";
    return "the search of the line exceeds the matcher's work budget or the stack";
}

void Searcher::FitLimit(Pattern& pattern, size_t size) {
    if (matchLimit_ == kLimitFromLength) zorsRegExpSetMatchLimit(MatchLimitFor(size), pattern.state());
}

std::unique_ptr<Searcher> Searcher::Make(const std::string& pattern, PatternOptions options,
                                         const std::string* analysed, char eol) {
    // ^ and $ meet every line feed; records that end at another byte are
    // searched one at a time, where ^ and $ are the record's edges.
    if (eol == '\n') options.multiline = true;
    auto searcher = std::unique_ptr<Searcher>(new Searcher);
    searcher->eol_ = eol;
    searcher->single_ = Pattern::Compile(pattern, options, false);
    if (searcher->single_ == nullptr) return nullptr;
    searcher->global_ = Pattern::Compile(pattern, options, true);
    if (searcher->global_ == nullptr) return nullptr;
    std::unique_ptr<Pattern> plain;
    if (analysed != nullptr && *analysed != pattern) {
        plain = Pattern::Compile(*analysed, options, false);
        if (plain == nullptr) return nullptr;
    }
    const Pattern& shown = plain != nullptr ? *plain : *searcher->single_;
    searcher->lineAlone_ = eol != '\n' || shown.needsLineAlone();
    if (shown.FindNeededText(searcher->literal_, searcher->literalFolds_) && searcher->literalFolds_) {
        if (options.utf8) searcher->literal_ = LongestFoldSafeRun(searcher->literal_);
        auto* bytes = reinterpret_cast<uint8_t*>(searcher->literal_.data());
        zorsLowercaseLatin_8u_I(bytes, static_cast<int32_t>(searcher->literal_.size()));
    }
    // When the literal looked for is the whole pattern, a line that holds it
    // is a match without asking the matcher.
    searcher->plainText_ = (analysed == nullptr || *analysed == pattern) && IsPlainText(pattern, options) &&
                           searcher->literal_.size() == pattern.size();
    searcher->matchLimit_ = options.matchLimit;
    return searcher;
}

Verdict Searcher::First(const char* text, size_t size, Span& match) {
    RegExpMatch record{};
    int32_t count = 1;
    FitLimit(*single_, size);
    StatusCode status = zorsRegExpFind_8u(Bytes(text, size), static_cast<int32_t>(size), single_->state(), &record,
                                          &count);
    if (status == StatusMatchLimitExceeded) return Verdict::LimitExceeded;
    if (status < 0) Fail(status);
    if (count < 1) return Verdict::NoMatch;
    match.start = static_cast<size_t>(record.start - Bytes(text, size));
    match.length = static_cast<size_t>(record.length);
    return Verdict::Match;
}

Verdict Searcher::All(const char* line, size_t size, std::vector<Span>& matches) {
    matches.clear();
    if (size == 0) {
        Span match{};
        Verdict verdict = First(line, size, match);
        if (verdict == Verdict::Match) matches.push_back(match);
        return verdict;
    }
    const int32_t groups = global_->groupCount();
    if (groups == 1) return AllByFind(line, size, matches);
    // With groups, a global find reports the groups alone; a global
    // replacement with the empty format records every match with its whole
    // extent.
    if (deleteFormat_ == nullptr) {
        deleteFormat_ = ReplaceFormat::Parse("");
        if (deleteFormat_ == nullptr) Fail(StatusBadRegExpState);
    }
    size_t capacity = 16 * static_cast<size_t>(groups);
    FitLimit(*global_, size);
    for (;;) {
        records_.resize(capacity);
        scratch_.resize(size + 1);
        int32_t srcLen = static_cast<int32_t>(size);
        int32_t dstLen = static_cast<int32_t>(size + 1);
        int32_t count = static_cast<int32_t>(capacity);
        StatusCode status = zorsRegExpReplace_8u(reinterpret_cast<const uint8_t*>(line), &srcLen,
                                                 reinterpret_cast<uint8_t*>(scratch_.data()), &dstLen,
                                                 records_.data(), &count, global_->state(), deleteFormat_->state());
        if (status == StatusMatchLimitExceeded) return Verdict::LimitExceeded;
        if (status < 0) Fail(status);
        // A full record array may have left matches out: try again with more room.
        if (static_cast<size_t>(count) == capacity && capacity <= (size + 2) * static_cast<size_t>(groups)) {
            capacity *= 4;
            continue;
        }
        for (int32_t k = 0; k + groups <= count; k += groups)
            matches.push_back({static_cast<size_t>(records_[static_cast<size_t>(k)].start -
                                                   reinterpret_cast<const uint8_t*>(line)),
                               static_cast<size_t>(records_[static_cast<size_t>(k)].length)});
        return matches.empty() ? Verdict::NoMatch : Verdict::Match;
    }
}

// A pattern without groups: a global find gives every whole match.
Verdict Searcher::AllByFind(const char* line, size_t size, std::vector<Span>& matches) {
    size_t capacity = 64;
    FitLimit(*global_, size);
    for (;;) {
        records_.resize(capacity);
        int32_t count = static_cast<int32_t>(capacity);
        StatusCode status = zorsRegExpFind_8u(reinterpret_cast<const uint8_t*>(line), static_cast<int32_t>(size),
                                              global_->state(), records_.data(), &count);
        if (status == StatusMatchLimitExceeded) return Verdict::LimitExceeded;
        if (status < 0) Fail(status);
        // A full record array may have left matches out: try again with more room.
        if (static_cast<size_t>(count) == capacity && capacity <= size + 1) {
            capacity *= 4;
            continue;
        }
        for (int32_t k = 0; k < count; ++k)
            matches.push_back({static_cast<size_t>(records_[static_cast<size_t>(k)].start -
                                                   reinterpret_cast<const uint8_t*>(line)),
                               static_cast<size_t>(records_[static_cast<size_t>(k)].length)});
        return matches.empty() ? Verdict::NoMatch : Verdict::Match;
    }
}

Verdict Searcher::Replace(const char* line, size_t size, bool global, const ReplaceFormat& format,
                          std::string& out) {
    if (size == 0) {
        // The library replaces in subjects of one byte or more; an empty
        // line can only hold an empty match, whose groups are all empty.
        Span match{};
        Verdict verdict = First(line, size, match);
        if (verdict == Verdict::Match) out += format.LiteralsOnly();
        return verdict;
    }
    Pattern& pattern = global ? *global_ : *single_;
    const size_t groups = static_cast<size_t>(pattern.groupCount());
    size_t capacity = global ? 16 * groups : groups;
    size_t room = 2 * size + 64;
    FitLimit(pattern, size);
    for (;;) {
        records_.resize(capacity);
        scratch_.resize(room);
        int32_t srcLen = static_cast<int32_t>(size);
        int32_t dstLen = static_cast<int32_t>(std::min<size_t>(room, 0x7FFFFFFF));
        int32_t count = static_cast<int32_t>(capacity);
        StatusCode status = zorsRegExpReplace_8u(reinterpret_cast<const uint8_t*>(line), &srcLen,
                                                 reinterpret_cast<uint8_t*>(scratch_.data()), &dstLen,
                                                 records_.data(), &count, pattern.state(), format.state());
        if (status == StatusMatchLimitExceeded) return Verdict::LimitExceeded;
        if (status < 0) Fail(status);
        if (global && static_cast<size_t>(count) == capacity && capacity <= (size + 2) * groups) {
            capacity *= 4;
            continue;
        }
        if (static_cast<size_t>(srcLen) < size) {  // the output did not fit
            if (room > 0x3FFFFFFF) Fail(StatusBadSize);
            room *= 2;
            continue;
        }
        out.append(scratch_.data(), static_cast<size_t>(dstLen));
        return count > 0 ? Verdict::Match : Verdict::NoMatch;
    }
}

void Searcher::Walk(std::string_view block, const std::function<bool(size_t, size_t)>& unmatched,
                    const std::function<bool(size_t, size_t, Verdict)>& line) {
    const char* text = block.data();
    const size_t total = block.size();
    // The subject is the block without its final line feed, so that the end
    // of the subject is the end of its last line.
    const size_t n = total > 0 && text[total - 1] == eol_ ? total - 1 : total;
    // Empty lines at the end are searched alone: right after a subject's
    // last line feed, at its very end, ^ need not match.
    size_t end = n;  // the block search covers the lines of [0, end)
    while (end > 0 && text[end - 1] == eol_) --end;
    auto report = [&](size_t ls, size_t le, size_t next, Verdict verdict) {
        return verdict == Verdict::NoMatch ? unmatched(ls, next) : line(ls, le, verdict);
    };
    bool going = literal_.empty() ? WalkWindows(block, 0, end, unmatched, line)
                                  : WalkCandidates(block, end, unmatched, line);
    if (!going) return;
    for (size_t q = end + 1; q <= n; ++q) {
        Span match{};
        if (!report(q, q, q < total ? q + 1 : total, First(text + q, 0, match))) return;
    }
}

size_t Searcher::FindLiteral(const char* text, size_t from, size_t to) const {
    int32_t at = -1;
    zorsFind_8u(Bytes(text + from, to - from), static_cast<int32_t>(to - from),
                reinterpret_cast<const uint8_t*>(literal_.data()), static_cast<int32_t>(literal_.size()), &at);
    return at < 0 ? std::string::npos : from + static_cast<size_t>(at);
}

// Only the lines that hold the required literal can match: each is searched
// alone, and the text between them is skipped at the speed of the search kernels.
bool Searcher::WalkCandidates(std::string_view block, size_t end,
                              const std::function<bool(size_t, size_t)>& unmatched,
                              const std::function<bool(size_t, size_t, Verdict)>& line) {
    const char* text = block.data();
    const size_t endNext = end < block.size() ? end + 1 : block.size();
    // Ignoring case, the literal (kept in small letters) is looked for in a
    // copy of the block in small letters: positions are the same in both.
    const char* haystack = text;
    if (literalFolds_ && end > 0) {
        if (lowered_.size() < end) lowered_.resize(end);
        zorsLowercaseLatin_8u(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<uint8_t*>(lowered_.data()),
                              static_cast<int32_t>(end));
        haystack = lowered_.data();
    }
    size_t p = 0;
    size_t candidates = 0;
    for (;;) {
        // A literal that folds and is found in line after line costs a call
        // of the matcher per line; the matcher's own search over windows of
        // lines, with its own folded literal search, costs less then.
        if (literalFolds_ && !plainText_ && candidates == kDenseAfter && p < kDenseGap * candidates)
            return WalkWindows(block, p, end, unmatched, line);
        size_t at = FindLiteral(haystack, p, end);
        if (at == std::string::npos) return unmatched(p, endNext);
        size_t ls = LineStart(text, p, at, eol_);
        size_t le = LineEnd(text, at, end, eol_);
        Span match{};
        Verdict verdict = plainText_ ? Verdict::Match : First(text + ls, le - ls, match);
        if (ls > p && !unmatched(p, ls)) return false;
        size_t next = le < end ? le + 1 : endNext;
        if (!(verdict == Verdict::NoMatch ? unmatched(ls, next) : line(ls, le, verdict))) return false;
        if (le >= end) return true;
        p = le + 1;
        ++candidates;
    }
}

bool Searcher::WalkWindows(std::string_view block, size_t from, size_t end,
                           const std::function<bool(size_t, size_t)>& unmatched,
                           const std::function<bool(size_t, size_t, Verdict)>& line) {
    const char* text = block.data();
    const size_t endNext = end < block.size() ? end + 1 : block.size();
    auto report = [&](size_t ls, size_t le, size_t next, Verdict verdict) {
        return verdict == Verdict::NoMatch ? unmatched(ls, next) : line(ls, le, verdict);
    };
    size_t p = from;  // always the start of a line
    for (;;) {
        // A window of whole lines: the library's backward literal prefilter
        // then scans no further than the window, whose bytes stay in the cache
        // for the forward search that follows it. It never ends with an empty
        // line, for the reason above.
        size_t windowEnd = end;
        if (end - p > kWindowBytes) {
            windowEnd = LineEnd(text, p + kWindowBytes, end, eol_);
            while (windowEnd < end && text[windowEnd - 1] == eol_) windowEnd = LineEnd(text, windowEnd + 1, end, eol_);
        }
        const size_t windowNext = windowEnd < end ? windowEnd + 1 : endNext;
        bool perLine = lineAlone_;
        for (;;) {
            size_t ls = p, le = 0;
            Verdict verdict;
            Span match{};
            if (perLine) {
                le = LineEnd(text, p, windowEnd, eol_);
                verdict = First(text + ls, le - ls, match);
            } else {
                verdict = First(text + p, windowEnd - p, match);
                if (verdict == Verdict::LimitExceeded) {
                    // Some line of the rest is too hard for the limit: go on
                    // line by line, so that the error names that line alone.
                    perLine = true;
                    continue;
                }
                if (verdict == Verdict::NoMatch) {
                    if (!unmatched(p, windowNext)) return false;
                    break;
                }
                size_t at = p + match.start;
                ls = LineStart(text, p, at, eol_);
                le = LineEnd(text, at, windowEnd, eol_);
                if (at + match.length > le) verdict = First(text + ls, le - ls, match);
            }
            if (ls > p && !unmatched(p, ls)) return false;
            if (!report(ls, le, le < windowEnd ? le + 1 : windowNext, verdict)) return false;
            if (le >= windowEnd) break;
            p = le + 1;
        }
        if (windowEnd >= end) return true;
        p = windowEnd + 1;
    }
}

}  // namespace zorstr
