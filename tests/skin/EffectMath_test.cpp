#include "skin/EffectMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kTickLimit = 5000;  // far beyond any run; reaching it means the run never ends

struct Played {
    std::vector<EffectTick> ticks;
    bool finished = false;
};

Played Play(bool showing, int kind, EffectCounters counters, int& angle, UiRect window, int alpha) {
    Played run;
    while (static_cast<int>(run.ticks.size()) < kTickLimit) {
        run.ticks.push_back(showing ? EffectShowTick(kind, counters, angle, window, alpha)
                                    : EffectHideTick(kind, counters, angle, window, alpha));
        if (run.ticks.back().finished) {
            run.finished = true;
            break;
        }
    }
    return run;
}

bool Invisible(const EffectTick& t) { return t.alpha == 0 || t.frame.width <= 0 || t.frame.height <= 0; }

}  // namespace

TEST(EffectMath, EveryRunEndsAtItsBoundForEveryWindowSize) {
    // Step sizes come from the window size (h / 14, h / 10, w / 10): a small window must not stall a run,
    // and no size may make a counter step over its bound.
    std::vector<UiRect> windows;
    for (int w : {1, 2, 9, 10, 11, 13, 14, 15, 27, 300, 1000})
        for (int h : {1, 2, 9, 10, 13, 14, 15, 29, 350, 1000}) windows.push_back({40, 30, w, h});
    for (int kind = 1; kind <= 10; ++kind)
        for (const UiRect& window : windows)
            for (int alpha : {0, 200, 255}) {
                SCOPED_TRACE(::testing::Message() << "kind " << kind << " window " << window.width << "x"
                                                  << window.height << " alpha " << alpha);
                int angle = 0;
                const Played show = Play(true, kind, {}, angle, window, alpha);
                ASSERT_TRUE(show.finished);
                EXPECT_EQ(show.ticks.back().frame, window) << "a show ends at the window's own place";
                EXPECT_EQ(show.ticks.back().alpha, alpha);
                for (const EffectTick& t : show.ticks) ASSERT_TRUE(t.alpha >= 0 && t.alpha <= alpha) << t.alpha;

                const Played hide = Play(false, kind, {}, angle, window, alpha);
                ASSERT_TRUE(hide.finished);
                for (const EffectTick& t : hide.ticks) ASSERT_TRUE(t.alpha >= 0 && t.alpha <= alpha) << t.alpha;
                if (kind < kEffectTurn) {
                    EXPECT_TRUE(Invisible(hide.ticks.back()));
                }
                EXPECT_EQ(angle, 0) << "hidden: the next show turns from the front again";
            }
}

TEST(EffectMath, RunsFromAnyCountersStillEnd) {
    // The window owns the counters; a run interrupted and restarted, or one whose steps overshoot the
    // bound (kinds 3..5 showing by 10 or 20 towards 255, kinds 2..5 hiding from 255), must still end.
    const UiRect window{0, 0, 300, 350};
    for (int kind = 1; kind <= 10; ++kind)
        for (int counter : {-1000, -1, 0, 1, 3, 7, 99, 101, 254, 255, 256, 349, 351, 100000})
            for (int phase : {-1, 0, 1, 2, 3})
                for (int startAngle : {-30, 0, 89, 92, 180, 400})
                    for (bool showing : {true, false}) {
                        int angle = startAngle;
                        const Played run = Play(showing, kind, {counter, phase}, angle, window, 255);
                        ASSERT_TRUE(run.finished) << "kind " << kind << " counter " << counter << " phase " << phase
                                                  << " angle " << startAngle << (showing ? " show" : " hide");
                        if (showing) {
                            EXPECT_EQ(run.ticks.back().alpha, 255) << kind;
                        }
                    }
}

TEST(EffectMath, TurnCornersAreAPerspectiveImageOfThePicture) {
    const int w = 300, h = 200;
    for (int angle : {0, 180}) {  // face-on: the picture itself (drawn at 0 and 360 degrees)
        const auto c = TurnCorners(w, h, angle);
        EXPECT_NEAR(c[0].x, -150, 1e-3);
        EXPECT_NEAR(c[0].y, -100, 1e-3);
        EXPECT_NEAR(c[2].x, 150, 1e-3);
        EXPECT_NEAR(c[2].y, 100, 1e-3);
    }
    const auto edgeOn = TurnCorners(w, h, 90);
    EXPECT_NEAR(edgeOn[0].x, 0, 0.01);
    EXPECT_NEAR(edgeOn[1].x, 0, 0.01);

    // Turned by 45 degrees: the left edge comes nearer (taller), the right edge goes away (shorter), both
    // move in; top and bottom stay mirror images.
    const auto c = TurnCorners(w, h, 45);
    EXPECT_GT(-c[0].y, 100);
    EXPECT_LT(-c[1].y, 100);
    EXPECT_GT(c[0].x, -150);
    EXPECT_LT(c[1].x, 150);
    EXPECT_LT(c[1].x - c[0].x, w);
    EXPECT_NEAR(c[0].y, -c[3].y, 1e-9);
    EXPECT_NEAR(c[1].y, -c[2].y, 1e-9);
    // Past 90 degrees the picture is drawn front side out, as the mirror turn of the angle short of 180.
    const auto back = TurnCorners(w, h, 135);
    EXPECT_NEAR(back[0].x, -c[1].x, 1e-3);  // not closer: the angle is turned with pi as 3.141592
    EXPECT_NEAR(back[0].y, c[1].y, 1e-3);
    EXPECT_EQ(DrawnTurnAngle(90), 90);
    EXPECT_EQ(DrawnTurnAngle(91), 271);
}

TEST(EffectMath, WalkEdgeRecordsStartMinorStepsAndEnd) {
    struct Case {
        GridPoint from, to;
        std::vector<GridPoint> expected;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {{0, 0}, {10, 0}}},                          // level: one run
        {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {3, 2}, {4, 2}}},            // a half step rounds up (error from -0.5)
        {{0, 0}, {6, -2}, {{0, 0}, {2, -1}, {5, -2}, {6, -2}}},        // rising
        {{0, 0}, {1, 3}, {{0, 0}, {1, 2}, {1, 3}}},                    // steep: x is the minor coordinate
        {{3, 3}, {0, 0}, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},            // diagonal, backwards; end not doubled
        {{5, 7}, {5, 7}, {{5, 7}}},
    };
    for (const Case& c : cases) {
        const std::vector<GridPoint> walked = WalkEdge(c.from, c.to);
        ASSERT_EQ(walked.size(), c.expected.size()) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
        for (std::size_t i = 0; i < walked.size(); ++i)
            EXPECT_TRUE(walked[i] == c.expected[i]) << i << ": " << walked[i].x << "," << walked[i].y;
    }
}

TEST(EffectMath, FaceOnTurnIsOneStripCopyingThePicture) {
    const int w = 300, h = 200;
    for (int kind : {kEffectTurn, kEffectTurnInDepth})
        for (int angle : {0, 180})
            for (GridPoint origin : {GridPoint{0, 0}, GridPoint{0, 100}}) {
                const auto strips = TurnStrips(kind, w, h, angle, {w + 200, h + 200}, origin);
                ASSERT_EQ(strips.size(), 1u) << kind << " " << angle;
                EXPECT_EQ(strips[0].target, (UiRect{origin.x, origin.y, w, h}));
                EXPECT_EQ(strips[0].sourceX, 0);
                EXPECT_EQ(strips[0].sourceWidth, w);
            }
    EXPECT_TRUE(TurnStrips(kEffectTurnInDepth, w, h, 90, {w, h}, {0, 0}).empty()) << "edge-on: nothing to draw";
}

TEST(EffectMath, TurnStripsTileTheProjectedPictureInsideTheCanvas) {
    // Every angle of both kinds, on the canvas of a show (room around the picture) and of a hide (the
    // window's size): the strips lie side by side without gaps, inside the canvas, take the snapshot's
    // columns in order, all of them, and only kind 10 varies their height.
    const int w = 300, h = 200;
    struct Canvas {
        UiSize size;
        GridPoint origin;
    };
    for (const Canvas& canvas : {Canvas{{w + 200, h + 200}, {0, 100}}, Canvas{{w, h}, {0, 0}}})
        for (int kind : {kEffectTurn, kEffectTurnInDepth})
            for (int angle = 0; angle <= 180; ++angle) {
                SCOPED_TRACE(::testing::Message() << "kind " << kind << " angle " << angle << " canvas "
                                                  << canvas.size.width);
                const auto strips = TurnStrips(kind, w, h, angle, canvas.size, canvas.origin);
                if (strips.empty()) {
                    EXPECT_NEAR(angle, 90, 1);
                    continue;
                }
                EXPECT_EQ(strips.front().sourceX, 0);
                EXPECT_EQ(strips.back().sourceX + strips.back().sourceWidth, w);
                for (std::size_t i = 0; i < strips.size(); ++i) {
                    const TurnStrip& s = strips[i];
                    ASSERT_GT(s.target.width, 0);
                    ASSERT_GT(s.target.height, 0);
                    ASSERT_GE(s.sourceWidth, 1);
                    ASSERT_TRUE(s.sourceX >= 0 && s.sourceX + s.sourceWidth <= w);
                    EXPECT_TRUE(s.target.x >= 0 && s.target.x + s.target.width <= canvas.size.width) << s.target.x;
                    EXPECT_TRUE(s.target.y >= 0 && s.target.y + s.target.height <= canvas.size.height) << s.target.y;
                    if (kind == kEffectTurn) {
                        EXPECT_EQ(s.target.y, canvas.origin.y) << "the top stays level";
                        EXPECT_EQ(s.target.height, h);
                    }
                    if (i == 0) continue;
                    EXPECT_EQ(s.target.x, strips[i - 1].target.x + strips[i - 1].target.width);
                    EXPECT_GE(s.sourceX, strips[i - 1].sourceX);
                }
            }
}

TEST(EffectMath, TurnedPictureIsForeshortenedOnTheFarSide) {
    // At 45 degrees the left half is nearer: it takes more canvas columns than the right half, and in kind
    // 10 its strips are taller.
    const int w = 300, h = 200;
    for (int kind : {kEffectTurn, kEffectTurnInDepth}) {
        const auto strips = TurnStrips(kind, w, h, 45, {w + 200, h + 200}, {0, 100});
        ASSERT_GT(strips.size(), 10u);
        int nearColumns = 0, farColumns = 0;
        for (const TurnStrip& s : strips) (s.sourceX < w / 2 ? nearColumns : farColumns) += s.target.width;
        EXPECT_GT(nearColumns, farColumns * 5 / 4) << kind;
        if (kind == kEffectTurnInDepth) {
            EXPECT_GT(strips.front().target.height, h);
            EXPECT_LT(strips.back().target.height, h);
        }
    }
}
