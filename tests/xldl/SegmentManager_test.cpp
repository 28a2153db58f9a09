#include "engine/xldl/SegmentManager.h"

#include <gtest/gtest.h>

using xldl::RangeSet;
using xldl::SegmentManager;

namespace {

// Runs one worker's lease to its end, as a connection would: reserve, write, commit.
void Drain(SegmentManager& m, int seg, int64_t now, size_t step = 65536) {
    while (!m.SegmentDone(seg)) {
        size_t n = m.Reserve(seg, step);
        m.Commit(seg, n, now);
    }
}

}  // namespace

TEST(SegmentManager, PlansOneSegmentPerConnectionOverTheGaps) {
    struct Case {
        uint64_t size;
        std::vector<std::pair<uint64_t, uint64_t>> done;
        int connections;
        int planned;
    };
    const Case cases[] = {
        {64 << 20, {}, 8, 8},
        {64 << 20, {}, 16, 16},
        {200 * 1024, {}, 8, 1},       // small file: one segment, one connection
        {3 << 20, {}, 8, 3},          // at least a MiB per segment
        {64 << 20, {{0, 60 << 20}}, 8, 4},
        {10 << 20, {{0, 10 << 20}}, 8, 0},  // nothing left
    };
    for (const Case& c : cases) {
        RangeSet done;
        for (auto& r : c.done) done.Add(r.first, r.second);
        SegmentManager m;
        EXPECT_EQ(m.Init(c.size, done, c.connections, {}), c.planned) << c.size;
        EXPECT_EQ(m.DoneBytes(), done.Total());
        EXPECT_EQ(m.AllDone(), c.planned == 0);
    }
}

TEST(SegmentManager, EveryByteIsHandedOutOnceAndCompletes) {
    SegmentManager m;
    RangeSet done;
    done.Add(1000000, 3000000);
    uint64_t size = 20000000;
    int planned = m.Init(size, done, 4, {});
    ASSERT_EQ(planned, 4);
    std::vector<int> segs;
    for (int w = 0; w < planned; ++w) segs.push_back(m.Acquire(w, 0));
    for (int s : segs) ASSERT_GE(s, 0);
    // worker 0 finishes first, then steals repeatedly until nothing is worth splitting
    Drain(m, segs[0], 0);
    for (int w = 1; w < planned; ++w) m.Commit(segs[static_cast<size_t>(w)], m.Reserve(segs[static_cast<size_t>(w)], 4096), 500);
    int stolen = m.Acquire(0, 1000);
    ASSERT_GE(stolen, 0) << "an idle connection must take half of the largest segment";
    for (int w = 1; w < planned; ++w) Drain(m, segs[static_cast<size_t>(w)], 0);
    Drain(m, stolen, 0);
    for (int extra; (extra = m.Acquire(0, 1000)) >= 0;) Drain(m, extra, 0);
    EXPECT_TRUE(m.AllDone());
    EXPECT_EQ(m.DoneBytes(), size);
    RangeSet all = m.Completed();
    ASSERT_EQ(all.Ranges().size(), 1u);
    EXPECT_EQ(all.Ranges()[0].start, 0u);
    EXPECT_EQ(all.Ranges()[0].end, size);
}

TEST(SegmentManager, SplitNeverTakesBytesInFlight) {
    SegmentManager m;
    m.Init(8 << 20, RangeSet(), 1, {});
    int a = m.Acquire(0, 0);
    m.Commit(a, m.Reserve(a, 4096), 100);
    size_t reserved = m.Reserve(a, 1 << 20);  // 1 MiB being written right now
    ASSERT_EQ(reserved, size_t(1) << 20);
    EXPECT_LT(m.Acquire(1, 200), 0) << "not split before its speed is known";
    int b = m.Acquire(1, 1000);
    ASSERT_GE(b, 0);
    uint64_t aPos, aEnd, bPos, bEnd;
    m.Lease(a, &aPos, &aEnd);
    m.Lease(b, &bPos, &bEnd);
    EXPECT_GE(bPos, aPos + reserved);
    EXPECT_EQ(aEnd, bPos);
    EXPECT_EQ(bEnd, uint64_t(8) << 20);
    m.Commit(a, reserved, 0);
    // the shortened segment refuses bytes beyond its new end
    uint64_t left = aEnd - (aPos + reserved);
    EXPECT_EQ(m.Reserve(a, 64 << 20), left);
}

TEST(SegmentManager, StalledConnectionLosesItsRangeWhilePeersMove) {
    SegmentManager m;
    m.Init(16 << 20, RangeSet(), 2, {});
    int fast = m.Acquire(0, 0);
    int slow = m.Acquire(1, 0);
    m.Commit(slow, m.Reserve(slow, 100000), 100);  // then nothing more
    for (int64_t t = 200; t <= 4000; t += 200) m.Commit(fast, m.Reserve(fast, 100000), t);
    EXPECT_TRUE(m.RevokeStalled(2500, 3000).empty());
    std::vector<int> losers = m.RevokeStalled(4000, 3000);
    ASSERT_EQ(losers, std::vector<int>{1});
    EXPECT_TRUE(m.SegmentDone(slow));
    int taken = m.Acquire(2, 4000);  // an idle connection picks the rest up at once
    ASSERT_GE(taken, 0);
    uint64_t pos, end;
    m.Lease(taken, &pos, &end);
    EXPECT_EQ(pos, 100000u + (8u << 20));
}

TEST(SegmentManager, NobodyIsRevokedWhenEveryoneWaits) {
    SegmentManager m;
    m.Init(16 << 20, RangeSet(), 2, {});
    m.Acquire(0, 0);
    m.Acquire(1, 0);
    EXPECT_TRUE(m.RevokeStalled(60000, 3000).empty());  // a slow server, not one bad connection
}

TEST(SegmentManager, StalledConnectionLosesItsRangeAlsoAfterItsPeersFinished) {
    SegmentManager m;
    m.Init(4 << 20, RangeSet(), 2, {});
    int a = m.Acquire(0, 0);
    int b = m.Acquire(1, 0);
    m.Commit(b, m.Reserve(b, 4096), 100);  // b falls silent at 100 ms
    Drain(m, a, 900);                      // a receives until it is done at 900 ms
    EXPECT_TRUE(m.RevokeStalled(2000, 3000).empty());
    EXPECT_EQ(m.RevokeStalled(3200, 3000), std::vector<int>{1});
}

// Every byte a request asked for is wanted: a split only ever takes what nobody has asked for yet, so the
// server never sends a byte that is thrown away. Requests are bounded pieces that shrink towards the end.
TEST(SegmentManager, SplitsNeverCutARequestAndPiecesShrinkTowardsTheEnd) {
    SegmentManager m;
    const uint64_t size = 64 << 20;
    ASSERT_EQ(m.Init(size, RangeSet(), 2, {}), 2);
    int a = m.Acquire(0, 0);
    int b = m.Acquire(1, 0);
    EXPECT_EQ(m.RequestNext(a, 0), uint64_t(2) << 20) << "the first piece, before the speed is known";
    uint64_t aUntil = m.RequestNext(a, 40e6);  // a connection at 40 MB/s asks for more at once
    EXPECT_GT(aUntil, uint64_t(4) << 20);
    EXPECT_LE(aUntil, 20000000u);
    m.Commit(a, m.Reserve(a, 1 << 20), 1000);
    Drain(m, b, 1000);  // b finished its half and looks for work
    int c = m.Acquire(1, 1000);
    ASSERT_GE(c, 0);
    uint64_t cPos, cEnd, aPos, aEnd;
    m.Lease(c, &cPos, &cEnd);
    m.Lease(a, &aPos, &aEnd);
    EXPECT_GE(cPos, aUntil) << "the split cut into a's request";
    EXPECT_EQ(aEnd, cPos);
    Drain(m, a, 1000);
    // the last connection's pieces: each at most half of what is left (or one small piece)
    int pieces = 0;
    while (!m.SegmentDone(c)) {
        uint64_t pos, end;
        m.Lease(c, &pos, &end);
        uint64_t until = m.RequestNext(c, 40e6);
        EXPECT_LE(until, end);
        EXPECT_LE(until - pos, std::max<uint64_t>(256 << 10, (end - pos) / 2) + (128 << 10)) << pos;
        while (pos < until) {
            size_t n = m.Reserve(c, 65536);
            m.Commit(c, n, 3000);
            pos += n;
        }
        ++pieces;
    }
    EXPECT_GE(pieces, 4);
    EXPECT_TRUE(m.AllDone());
    EXPECT_EQ(m.DoneBytes(), size);
}
