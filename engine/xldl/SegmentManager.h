// SegmentManager — which connection downloads which bytes of a file, with work stealing.
//
// The missing parts of the file are cut into one segment per planned connection. A connection leases a
// segment and fetches it front to back in pieces, one bounded request each (RequestNext says how far the
// next one goes): before writing it Reserves the bytes it holds (clamped to the segment's current end),
// and after writing it Commits them. When a connection runs out of work it takes a free segment, or else
// splits the segment with the most bytes not yet requested in two and takes the back half, so no
// connection idles while another has a long way to go. A split never cuts into a request on its way:
// everything the server was asked for is wanted, so no byte is fetched twice (a server sends a request's
// bytes ahead of the reader, and those beyond a cut would be thrown away). A segment is only split when
// both halves are worth a request of their own: at least minSplitBytes, and at least splitSeconds of its
// owner's speed.
//
// Pieces grow with the connection's speed (pieceSeconds of it) between minPiece and maxPiece, and shrink
// towards the end of the download so the last requests in flight are short and end together.
//
// A connection that stops receiving while its peers go on, or while they have nothing left to do (a
// stalled server connection), has its unwritten range taken away at once and handed to whoever is free;
// the caller aborts its socket.
//
// Thread-safe: every member locks. Segment ids stay valid for the manager's life.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/xldl/RangeSet.h"

namespace xldl {

class SegmentManager {
public:
    struct Options {
        uint64_t minSplitBytes = 64 * 1024;
        uint64_t minInitialSegment = 1024 * 1024;
        double splitSeconds = 0.08;
        int64_t minLeaseMsBeforeSplit = 300;
        uint64_t firstPiece = 2 * 1024 * 1024;  // before the connection's speed is known
        uint64_t minPiece = 256 * 1024;
        uint64_t maxPiece = 32 * 1024 * 1024;
        double pieceSeconds = 0.5;
    };

    SegmentManager() = default;
    // Plans the work: the gaps of done within [0, size), cut for at most connections connections.
    // Returns the number of connections worth starting.
    int Init(uint64_t size, const RangeSet& done, int connections, const Options& options);

    // A segment for worker, or -1 when nothing can be handed out now. preferStart: take the free
    // segment beginning there if there is one (the probe's response already streams from it).
    int Acquire(int worker, int64_t nowMs, int64_t preferStart = -1);
    // The current position and end of a leased segment.
    void Lease(int segment, uint64_t* pos, uint64_t* end) const;
    // How many of want bytes at the segment's position its owner may write (0 once the segment ended).
    size_t Reserve(int segment, size_t want);
    void Commit(int segment, size_t bytes, int64_t nowMs);
    // The end of the range the owner's current request asks for (its bytes are never split off).
    void SetRequested(int segment, uint64_t end);
    // Plans the owner's next request from the segment's position: its end (exclusive), recorded as
    // requested. bytesPerSecond: the connection's recent speed, 0 when not known yet.
    uint64_t RequestNext(int segment, double bytesPerSecond);
    // The owner gives the segment back (a failed connection); its unwritten rest becomes free.
    void Release(int segment);
    // Takes the unwritten rest of segments whose owner received nothing for stallMs while other
    // connections went on receiving after it fell silent; returns the workers that lost their range.
    std::vector<int> RevokeStalled(int64_t nowMs, int64_t stallMs);

    bool SegmentDone(int segment) const;
    bool AllDone() const;
    uint64_t DoneBytes() const;
    RangeSet Completed() const;
    int ActiveCount() const;  // segments leased and not finished
    uint64_t Size() const { return size_; }

private:
    struct Segment {
        uint64_t start, pos, reserved, end;
        int owner = -1;
        uint64_t requested = 0;
        int64_t leasedMs = 0, lastProgressMs = 0;
        uint64_t leaseBytes = 0;  // committed since leased: the owner's speed
    };
    int Take(int index, int worker, int64_t nowMs);

    mutable std::mutex mutex_;
    std::vector<Segment> segments_;
    RangeSet initial_;
    uint64_t size_ = 0;
    int64_t lastAnyProgressMs_ = 0;
    int planned_ = 0;
    Options options_;
};

}  // namespace xldl
