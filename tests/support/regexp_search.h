// A compiled pattern in memory of exactly the reported size, and searches that
// report their records as text ("{start,length}" per record, start as an
// offset into the subject, -1 for a group that did not take part), so that
// tables of cases read like the matches they expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guarded_buffer.h"
#include "zorch.h"

namespace zorch::test {

class CompiledRegExp {
public:
    explicit CompiledRegExp(const std::string& pattern, const char* options = nullptr) {
        int32_t size = 0;
        zorsRegExpGetSize(pattern.c_str(), &size);
        storage_.assign(size_t(size) / 8 + 1, 0);
        status_ = zorsRegExpInit(pattern.c_str(), options, state(), &errOffset_);
    }
    RegExpState* state() { return reinterpret_cast<RegExpState*>(storage_.data()); }
    StatusCode status() const { return status_; }
    int32_t errOffset() const { return errOffset_; }

private:
    std::vector<uint64_t> storage_;
    StatusCode status_ = StatusOk;
    int32_t errOffset_ = -1;
};

struct SearchOutcome {
    StatusCode status;
    int32_t count;
    std::string records;
};

// One record as "{start,length}". Built by appends: a literal + a temporary
// string draws a false -Wrestrict from GCC 12's inlined char_traits.
inline std::string RecordText(long start, long length) {
    std::string text(1, '{');
    text += std::to_string(start);
    text += ',';
    text += std::to_string(length);
    text += '}';
    return text;
}

inline std::string RecordsText(const RegExpMatch* records, int32_t count, const uint8_t* subject) {
    std::string text;
    for (int32_t k = 0; k < count; ++k) {
        const long start = records[k].start == nullptr ? -1L : long(records[k].start - subject);
        text += RecordText(start, records[k].length);
    }
    return text;
}

// Searches `subject`, copied into a buffer that touches an inaccessible page
// on the side `guard` names, with room for `capacity` records.
inline SearchOutcome Search(RegExpState* state, std::string_view subject, int32_t capacity = 16,
                            GuardedBuffer::Guard guard = GuardedBuffer::Guard::AtEnd) {
    GuardedBuffer text = Guarded(subject.data(), subject.size(), guard);
    std::vector<RegExpMatch> records(size_t(capacity > 0 ? capacity : 1), RegExpMatch{nullptr, -7});
    int32_t count = capacity;
    const StatusCode status = zorsRegExpFind_8u(text.data(), text.length(), state, records.data(), &count);
    const int32_t shown = status < 0 || count < 0 || count > capacity ? 0 : count;
    return {status, count, RecordsText(records.data(), shown, text.data())};
}

}  // namespace zorch::test
