#include "engine/xldl/SegmentManager.h"

#include <algorithm>

namespace xldl {

int SegmentManager::Init(uint64_t size, const RangeSet& done, int connections, const Options& options) {
    std::lock_guard lock(mutex_);
    size_ = size;
    options_ = options;
    initial_ = done;
    segments_.clear();
    std::vector<ByteRange> gaps = done.Gaps(size);
    uint64_t missing = 0;
    for (const ByteRange& g : gaps) missing += g.end - g.start;
    if (missing == 0) return 0;
    uint64_t byMinimum = (missing + options.minInitialSegment - 1) / options.minInitialSegment;
    int planned = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(connections, 1)), byMinimum));
    planned = std::max(planned, 1);
    planned_ = planned;
    // every gap gets pieces in proportion to its share, at least one each
    uint64_t piece = (missing + static_cast<uint64_t>(planned) - 1) / static_cast<uint64_t>(planned);
    for (const ByteRange& g : gaps) {
        uint64_t at = g.start;
        while (at < g.end) {
            uint64_t end = (g.end - at <= piece + piece / 4) ? g.end : at + piece;
            segments_.push_back({at, at, at, end});
            at = end;
        }
    }
    return planned;
}

int SegmentManager::Take(int index, int worker, int64_t nowMs) {
    Segment& s = segments_[static_cast<size_t>(index)];
    s.owner = worker;
    s.leasedMs = nowMs;
    s.lastProgressMs = nowMs;
    s.leaseBytes = 0;
    s.reserved = s.pos;
    s.requested = s.pos;
    return index;
}

int SegmentManager::Acquire(int worker, int64_t nowMs, int64_t preferStart) {
    std::lock_guard lock(mutex_);
    int best = -1;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        if (s.owner != -1 || s.pos >= s.end) continue;
        if (preferStart >= 0 && s.pos == static_cast<uint64_t>(preferStart)) return Take(static_cast<int>(i), worker, nowMs);
        if (best < 0 || s.pos < segments_[static_cast<size_t>(best)].pos) best = static_cast<int>(i);
    }
    if (best >= 0) return Take(best, worker, nowMs);

    // work stealing: halve the leased segment with the most bytes nobody has asked the server for yet
    int victim = -1;
    uint64_t most = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        uint64_t from = std::max(s.reserved, s.requested);
        if (s.owner == -1 || from >= s.end) continue;
        uint64_t left = s.end - from;
        if (left > most) most = left, victim = static_cast<int>(i);
    }
    if (victim < 0) return -1;
    Segment& v = segments_[static_cast<size_t>(victim)];
    // Only split a connection whose speed is known: the speed says how big a piece is worth a request.
    int64_t elapsed = nowMs - v.leasedMs;
    if (elapsed < options_.minLeaseMsBeforeSplit || v.leaseBytes == 0) return -1;
    double perSecond = static_cast<double>(v.leaseBytes) * 1000.0 / static_cast<double>(elapsed);
    uint64_t minPiece = std::max(options_.minSplitBytes, static_cast<uint64_t>(perSecond * options_.splitSeconds));
    if (most < 2 * minPiece) return -1;
    uint64_t from = std::max(v.reserved, v.requested);
    uint64_t mid = from + most / 2;
    mid -= mid % 4096;  // page-aligned writes
    if (mid <= from || mid >= v.end) return -1;
    Segment back{mid, mid, mid, v.end};
    v.end = mid;
    segments_.push_back(back);
    return Take(static_cast<int>(segments_.size() - 1), worker, nowMs);
}

void SegmentManager::Lease(int segment, uint64_t* pos, uint64_t* end) const {
    std::lock_guard lock(mutex_);
    const Segment& s = segments_[static_cast<size_t>(segment)];
    *pos = s.pos;
    *end = s.end;
}

size_t SegmentManager::Reserve(int segment, size_t want) {
    std::lock_guard lock(mutex_);
    Segment& s = segments_[static_cast<size_t>(segment)];
    uint64_t left = s.end > s.pos ? s.end - s.pos : 0;
    size_t take = static_cast<size_t>(std::min<uint64_t>(left, want));
    s.reserved = s.pos + take;
    return take;
}

void SegmentManager::Commit(int segment, size_t bytes, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Segment& s = segments_[static_cast<size_t>(segment)];
    s.pos += bytes;
    if (s.pos > s.end) s.pos = s.end;  // never: Reserve clamps
    s.reserved = s.pos;
    s.leaseBytes += bytes;
    if (bytes > 0) s.lastProgressMs = nowMs, lastAnyProgressMs_ = std::max(lastAnyProgressMs_, nowMs);
    if (s.pos >= s.end) s.owner = -1;
}

void SegmentManager::SetRequested(int segment, uint64_t end) {
    std::lock_guard lock(mutex_);
    Segment& s = segments_[static_cast<size_t>(segment)];
    s.requested = std::min(end, s.end);
}

uint64_t SegmentManager::RequestNext(int segment, double bytesPerSecond) {
    std::lock_guard lock(mutex_);
    Segment& s = segments_[static_cast<size_t>(segment)];
    uint64_t piece = bytesPerSecond > 0
                         ? std::clamp(static_cast<uint64_t>(bytesPerSecond * options_.pieceSeconds), options_.minPiece,
                                      options_.maxPiece)
                         : options_.firstPiece;
    // Near the end, what nobody has asked for yet is shared out in smaller pieces, so the connections'
    // last requests end close together instead of one long request keeping the others waiting.
    uint64_t unrequested = 0;
    int owners = 0;
    for (const Segment& t : segments_) {
        uint64_t from = std::max({t.pos, t.reserved, t.owner == -1 ? t.pos : t.requested});
        if (from < t.end) unrequested += t.end - from;
        if (t.owner != -1 && t.pos < t.end) ++owners;
    }
    uint64_t share = unrequested / (2 * static_cast<uint64_t>(std::max(owners, 1)));
    piece = std::min(piece, std::max(options_.minPiece, share));
    uint64_t until = std::min(s.end, s.pos + piece);
    // a remainder too small for a request of its own goes with this one
    if (s.end - until < options_.minPiece / 2) until = s.end;
    s.requested = until;
    return until;
}

void SegmentManager::Release(int segment) {
    std::lock_guard lock(mutex_);
    Segment& s = segments_[static_cast<size_t>(segment)];
    s.owner = -1;
    s.reserved = s.pos;
    s.requested = s.pos;
}

std::vector<int> SegmentManager::RevokeStalled(int64_t nowMs, int64_t stallMs) {
    std::lock_guard lock(mutex_);
    std::vector<int> losers;
    size_t count = segments_.size();
    for (size_t i = 0; i < count; ++i) {
        Segment& s = segments_[i];
        if (s.owner == -1 || s.pos >= s.end || nowMs - s.lastProgressMs < stallMs) continue;
        // Only when other connections kept receiving after this one fell silent (they may have finished
        // since), or when none of the others has anything left to receive and one of them could take over:
        // when everyone waits, the server is slow, and a new connection would wait as well.
        bool othersMoved = lastAnyProgressMs_ >= s.lastProgressMs + stallMs / 4;
        bool othersIdle = planned_ > 1;
        for (size_t j = 0; j < segments_.size() && othersIdle; ++j)
            if (j != i && segments_[j].owner != -1 && segments_[j].pos < segments_[j].end) othersIdle = false;
        if (!othersMoved && !othersIdle) continue;
        uint64_t from = s.reserved;
        losers.push_back(s.owner);
        Segment rest{from, from, from, s.end};
        s.end = from;
        s.requested = std::min(s.requested, s.end);
        if (s.pos >= s.end) s.owner = -1;
        // push_back last: it may move the vector and with it the segment s refers to
        if (rest.start < rest.end) segments_.push_back(rest);
    }
    return losers;
}

bool SegmentManager::SegmentDone(int segment) const {
    std::lock_guard lock(mutex_);
    const Segment& s = segments_[static_cast<size_t>(segment)];
    return s.pos >= s.end;
}

bool SegmentManager::AllDone() const {
    std::lock_guard lock(mutex_);
    for (const Segment& s : segments_)
        if (s.pos < s.end) return false;
    return true;
}

uint64_t SegmentManager::DoneBytes() const {
    std::lock_guard lock(mutex_);
    uint64_t sum = initial_.Total();
    for (const Segment& s : segments_) sum += s.pos - s.start;
    return sum;
}

RangeSet SegmentManager::Completed() const {
    std::lock_guard lock(mutex_);
    RangeSet set = initial_;
    for (const Segment& s : segments_) set.Add(s.start, s.pos);
    return set;
}

int SegmentManager::ActiveCount() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Segment& s : segments_)
        if (s.owner != -1 && s.pos < s.end) ++n;
    return n;
}

}  // namespace xldl
