/*
 * Keeps ranges_ sorted and disjoint by rebuilding it on every Add; Total and Gaps walk it in
 * order.
 */
#include "engine/xldl/RangeSet.h"

#include <algorithm>

namespace xldl {

void RangeSet::Add(uint64_t start, uint64_t end) {
    if (start >= end) return;
    std::vector<ByteRange> out;
    out.reserve(ranges_.size() + 1);
    ByteRange add{start, end};
    bool placed = false;
    // Ranges wholly before or after are kept; overlapping or touching ones are absorbed, so [0,10)
    // plus [10,20) becomes [0,20).
    for (const ByteRange& r : ranges_) {
        if (r.end < add.start) {
            out.push_back(r);
        } else if (add.end < r.start) {
            if (!placed) out.push_back(add), placed = true;
            out.push_back(r);
        } else {
            add.start = std::min(add.start, r.start);
            add.end = std::max(add.end, r.end);
        }
    }
    if (!placed) out.push_back(add);
    ranges_ = std::move(out);
}

uint64_t RangeSet::Total() const {
    uint64_t sum = 0;
    for (const ByteRange& r : ranges_) sum += r.end - r.start;
    return sum;
}

std::vector<ByteRange> RangeSet::Gaps(uint64_t size) const {
    std::vector<ByteRange> gaps;
    uint64_t at = 0;
    // With [2,5) and [7,12) and size 10, the gaps are [0,2) and [5,7); coverage past size is
    // ignored.
    for (const ByteRange& r : ranges_) {
        if (r.start >= size) break;
        if (r.start > at) gaps.push_back({at, r.start});
        at = std::max(at, r.end);
    }
    if (at < size) gaps.push_back({at, size});
    return gaps;
}

}  // namespace xldl
