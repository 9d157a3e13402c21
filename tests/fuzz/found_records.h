// One search of a compiled pattern with its records kept, for the targets of
// find and replace: the records array has exactly the capacity the call is
// given and ends at an inaccessible page.
#pragma once

#include <cstdint>
#include <vector>

#include "guarded_buffer.h"
#include "zorch.h"

namespace zorch::fuzz {

struct Found {
    StatusCode status;
    int32_t count;
    std::vector<RegExpMatch> records;
    bool operator==(const Found& other) const {
        if (status != other.status || count != other.count || records.size() != other.records.size()) return false;
        for (size_t k = 0; k < records.size(); ++k)
            if (records[k].start != other.records[k].start || records[k].length != other.records[k].length)
                return false;
        return true;
    }
};

inline Found Find(const uint8_t* s, int32_t len, RegExpState* state, int32_t capacity) {
    zorch::test::GuardedBuffer area(size_t(capacity) * sizeof(RegExpMatch));
    auto* matches = reinterpret_cast<RegExpMatch*>(area.data());
    int32_t count = capacity;
    const StatusCode status = zorsRegExpFind_8u(s, len, state, matches, &count);
    Found out{status, count, {}};
    if (status >= 0 && count >= 0 && count <= capacity) out.records.assign(matches, matches + count);
    return out;
}

}  // namespace zorch::fuzz
