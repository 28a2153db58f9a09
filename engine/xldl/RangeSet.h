// RangeSet — sorted, disjoint, half-open byte ranges [start, end) of a file: what is already on disk.
#pragma once

#include <cstdint>
#include <vector>

namespace xldl {

struct ByteRange {
    uint64_t start = 0;
    uint64_t end = 0;  // exclusive
    bool operator==(const ByteRange&) const = default;
};

class RangeSet {
public:
    void Add(uint64_t start, uint64_t end);  // merges with neighbours; empty ranges are ignored
    uint64_t Total() const;
    // The parts of [0, size) not covered, in order.
    std::vector<ByteRange> Gaps(uint64_t size) const;
    const std::vector<ByteRange>& Ranges() const { return ranges_; }
    void Clear() { ranges_.clear(); }
    bool operator==(const RangeSet&) const = default;

private:
    std::vector<ByteRange> ranges_;
};

}  // namespace xldl
