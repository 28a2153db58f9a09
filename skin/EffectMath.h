// EffectMath — the arithmetic of the window animations, apart from any drawing: how the counters of each
// kind advance per tick, which frame (screen rectangle and constant alpha) the tick shows, when a run is
// over, and for the turn kinds the perspective projection of the picture and the vertical strips it is cut
// into.
//
// Every counter is clamped to its bound and every run finishes on reaching the bound, whatever the window
// size and whatever values the counters start from, so a run always ends; step sizes derived from the
// window size are at least 1 for the same reason. Nothing here knows about Windows, so whole runs can be
// played through for every window size in the native tests.
#pragma once

#include "skin/UiRect.h"

#include <array>
#include <vector>

inline constexpr int kEffectFade = 1;
inline constexpr int kEffectSlideFromLeft = 2;
inline constexpr int kEffectSlideFromRight = 3;
inline constexpr int kEffectSlideFromAbove = 4;
inline constexpr int kEffectSlideFromBelow = 5;
inline constexpr int kEffectSwell = 6;
inline constexpr int kEffectUnroll = 7;
inline constexpr int kEffectGrow = 8;
inline constexpr int kEffectTurn = 9;             // width foreshortened only
inline constexpr int kEffectTurnInDepth = 10;     // width and height foreshortened

// The window's two working values of a run (its effect state): counter and phase; both 0 when a run
// starts.
struct EffectCounters {
    int counter = 0;
    int phase = 0;
};

// What a tick presents.
enum class EffectCanvas {
    kNone,      // nothing (unknown kind): the run is over
    kSnapshot,  // the snapshot itself, read from (0, 0)
    kScaled,    // the snapshot stretched to `picture` on a cleared work canvas of `canvasSize`
    kTurned,    // the snapshot turned by `angle` on a cleared work canvas of `canvasSize`, its unturned
                // top-left corner at `picture`'s position (see TurnStrips)
};

struct EffectTick {
    EffectCanvas canvas = EffectCanvas::kNone;
    UiRect frame;       // where the frame goes on screen
    int alpha = 0;      // its constant alpha
    UiSize canvasSize;  // the work canvas (kScaled, kTurned)
    UiRect picture;     // kScaled: target of the stretched snapshot; kTurned: the unturned picture
    int angle = 0;      // kTurned: the turn angle drawn
    bool finished = false;
};

// One tick of a show or hide run of `kind` for a window at `window` whose fully shown frames have
// constant alpha `maximumAlpha` (0..255). Updates the counters and, for the turn kinds, `turnAngle` (the
// player's angle, 0..180, kept between runs).
EffectTick EffectShowTick(int kind, EffectCounters& counters, int& turnAngle, UiRect window, int maximumAlpha);
EffectTick EffectHideTick(int kind, EffectCounters& counters, int& turnAngle, UiRect window, int maximumAlpha);

// ---- the turn ------------------------------------------------------------------------------------------
struct TurnPoint {
    double x = 0;
    double y = 0;
};

// The angle the picture is drawn at for a turn angle: past 90° the picture's back would face the viewer,
// so it is drawn half a turn further, front side out.
int DrawnTurnAngle(int turnAngle);

// The corners of a width x height picture turned by `turnAngle` about its vertical centre line and seen in
// perspective from a distance of 1.2 (width + height), relative to the picture's centre: top-left,
// top-right, bottom-right, bottom-left. A corner that would fall behind the eye is put at the centre.
std::array<TurnPoint, 4> TurnCorners(int width, int height, int turnAngle);

struct GridPoint {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const GridPoint&, const GridPoint&) = default;
};

// A Bresenham walk from `from` to `to` (error term starting at -0.5): the start point, every point at which
// the minor coordinate changes, and the end point.
std::vector<GridPoint> WalkEdge(GridPoint from, GridPoint to);

// One vertical strip of the turned picture: the snapshot's columns [sourceX, sourceX + sourceWidth), at
// full height, are stretched to `target`.
struct TurnStrip {
    UiRect target;
    int sourceX = 0;
    int sourceWidth = 0;
};

// The strips that draw a width x height snapshot turned by `turnAngle` on a canvas of `canvas` size, its
// unturned top-left corner at `origin` (so its centre at origin + (width / 2, height / 2)). The top and
// bottom edges of the projected picture are walked; each run of the top edge at one height is a strip.
// Kind 9 keeps the picture's height in every strip and its top level at origin.y; kind 10 runs each strip
// from the top edge down to the bottom edge. Each strip takes the snapshot columns that perspective puts
// there, so the near half of the picture is spread wider than the far half. The projection is shrunk
// (never grown) when it would not fit the canvas around its centre. Empty for an edge-on picture.
std::vector<TurnStrip> TurnStrips(int kind, int width, int height, int turnAngle, UiSize canvas, GridPoint origin);
