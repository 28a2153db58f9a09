#include "skin/EffectMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kFullFade = 255;       // counter of a fully shown fade
constexpr int kSlideDistance = 40;   // pixels a sliding frame starts away from its place
constexpr int kSwellMargin = 10;     // pixels the swell grows on every side
constexpr int kTurnMargin = 100;     // room around a turning picture while it shows
constexpr double kPi = 3.141592;

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// Steps derived from the window size: a small window must still advance, or its run would never end.
int StepOf(int size, int parts) { return std::max(size / parts, 1); }

int FadeStep(int kind) { return kind == kEffectSlideFromLeft || kind == kEffectSlideFromRight ? 20 : 10; }

// Kinds 1..5: the frame for fade counter c, slid away from the window by the part not yet faded in.
EffectTick FadeTick(int kind, int c, UiRect window, int maximumAlpha) {
    EffectTick tick;
    tick.canvas = EffectCanvas::kSnapshot;
    tick.frame = window;
    const int away = (kFullFade - c) * kSlideDistance / kFullFade;
    switch (kind) {
        case kEffectSlideFromLeft: tick.frame.x -= away; break;
        case kEffectSlideFromRight: tick.frame.x += away; break;
        case kEffectSlideFromAbove: tick.frame.y -= away; break;
        case kEffectSlideFromBelow: tick.frame.y += away; break;
        default: break;
    }
    tick.alpha = maximumAlpha * c / kFullFade;
    return tick;
}

// Kind 6: the picture swells by c on every side; the alpha of the swelling phase rises to half, that of
// the settling phase on to full.
int SwellShowAlpha(int phase, int c, int maximumAlpha) {
    return phase == 1 ? maximumAlpha * c / (2 * kSwellMargin)
                      : maximumAlpha * (2 * kSwellMargin - c) / (2 * kSwellMargin);
}

EffectTick SwellTick(int c, UiRect window, int alpha) {
    EffectTick tick;
    tick.canvas = EffectCanvas::kScaled;
    tick.frame = {window.x - c, window.y - c, window.width + 2 * c, window.height + 2 * c};
    tick.canvasSize = {window.width + 2 * kSwellMargin, window.height + 2 * kSwellMargin};
    tick.picture = {0, 0, tick.frame.width, tick.frame.height};
    tick.alpha = alpha;
    return tick;
}

EffectTick UnrollTick(int c, UiRect window, int maximumAlpha) {
    EffectTick tick;
    tick.canvas = EffectCanvas::kSnapshot;
    tick.frame = {window.x, window.y, window.width, c};
    tick.alpha = window.height > 0 ? maximumAlpha * c / window.height : maximumAlpha;
    return tick;
}

// Kind 8: height c and width d, centred on the window, the picture stretched to that size.
EffectTick GrowTick(int c, int d, UiRect window, int maximumAlpha) {
    EffectTick tick;
    tick.canvas = EffectCanvas::kScaled;
    tick.frame = {window.x + (window.width - d) / 2, window.y + (window.height - c) / 2, d, c};
    tick.canvasSize = {window.width, window.height};
    tick.picture = {0, 0, d, c};
    tick.alpha = window.height > 0 ? maximumAlpha * c / window.height : maximumAlpha;
    return tick;
}

EffectTick TurnTick(int angle, int margin, UiRect window, int alpha, bool showing) {
    EffectTick tick;
    tick.canvas = EffectCanvas::kTurned;
    tick.angle = angle;
    tick.alpha = alpha;
    if (showing) {
        tick.frame = {window.x, window.y - margin, window.width + 2 * margin, window.height + 2 * margin};
        tick.canvasSize = {window.width + 2 * kTurnMargin, window.height + 2 * kTurnMargin};
        // The frame's top lies `margin` above the window: the picture keeps its place on screen.
        tick.picture = {0, margin, window.width, window.height};
    } else {
        tick.frame = window;
        tick.canvasSize = {window.width, window.height};
        tick.picture = {0, 0, window.width, window.height};
    }
    return tick;
}

bool IsFade(int kind) { return kind >= kEffectFade && kind <= kEffectSlideFromBelow; }
bool IsTurn(int kind) { return kind == kEffectTurn || kind == kEffectTurnInDepth; }

}  // namespace

EffectTick EffectShowTick(int kind, EffectCounters& s, int& turnAngle, UiRect window, int maximumAlpha) {
    const int a = Clamp(maximumAlpha, 0, 255);
    const int w = std::max(window.width, 0), h = std::max(window.height, 0);
    int& c = s.counter;
    if (IsFade(kind)) {
        c = Clamp(c + FadeStep(kind), 0, kFullFade);
        EffectTick tick = FadeTick(kind, c, window, a);
        tick.finished = c == kFullFade;
        return tick;
    }
    if (kind == kEffectSwell) {
        EffectTick tick;
        if (s.phase != 2) {
            s.phase = 1;
            c = Clamp(c + 1, 0, kSwellMargin);
            tick = SwellTick(c, window, SwellShowAlpha(1, c, a));
            if (c == kSwellMargin) s.phase = 2;
        } else {
            c = Clamp(c - 2, 0, kSwellMargin);
            tick = SwellTick(c, window, SwellShowAlpha(2, c, a));
            tick.finished = c == 0;
        }
        return tick;
    }
    if (kind == kEffectUnroll) {
        c = Clamp(c + StepOf(h, 14), 0, h);
        EffectTick tick = UnrollTick(c, window, a);
        tick.finished = c == h;
        return tick;
    }
    if (kind == kEffectGrow) {
        int& d = s.phase;  // the width is the run's second working value
        c = Clamp(c + StepOf(h, 10), 0, h);
        d = Clamp(d + StepOf(w, 10), 0, w);
        EffectTick tick = GrowTick(c, d, window, a);
        tick.finished = c == h && d == w;
        return tick;
    }
    if (IsTurn(kind)) {
        // The counter is the margin around the picture: it stays at full while the picture turns and
        // then shrinks, pulling the frame in to the window.
        turnAngle = Clamp(turnAngle, 0, 180);
        if (s.phase != 1 && s.phase != 2) {
            s.phase = 1;
            c = kTurnMargin;
        }
        c = Clamp(c, 0, kTurnMargin);
        if (s.phase == 1) {
            turnAngle = std::min(turnAngle + 7, 180);
            if (turnAngle == 180) s.phase = 2;
        } else {
            c = std::max(c - 10, 0);
        }
        EffectTick tick = TurnTick(turnAngle, c, window, a * (2 * kTurnMargin - c) / (2 * kTurnMargin), true);
        tick.finished = s.phase == 2 && c == 0;
        return tick;
    }
    EffectTick none;
    none.finished = true;
    return none;
}

EffectTick EffectHideTick(int kind, EffectCounters& s, int& turnAngle, UiRect window, int maximumAlpha) {
    const int a = Clamp(maximumAlpha, 0, 255);
    const int w = std::max(window.width, 0), h = std::max(window.height, 0);
    int& c = s.counter;
    if (IsFade(kind)) {
        if (c < 1) c = kFullFade;
        c = Clamp(c - FadeStep(kind), 0, kFullFade);
        EffectTick tick = FadeTick(kind, c, window, a);
        tick.finished = c == 0;
        return tick;
    }
    if (kind == kEffectSwell) {
        // Swells like the show run, then shrinks back at half its speed; fading out from the start.
        EffectTick tick;
        if (s.phase != 2) {
            s.phase = 1;
            c = Clamp(c + 1, 0, kSwellMargin);
            tick = SwellTick(c, window, a - SwellShowAlpha(1, c, a));
            if (c == kSwellMargin) s.phase = 2;
        } else {
            c = Clamp(c - 1, 0, kSwellMargin);
            tick = SwellTick(c, window, a - SwellShowAlpha(2, c, a));
            tick.finished = c == 0;
        }
        return tick;
    }
    if (kind == kEffectUnroll) {
        if (c < 1) c = h;
        c = Clamp(c - StepOf(h, 14), 0, h);
        EffectTick tick = UnrollTick(c, window, a);
        tick.finished = c == 0;
        return tick;
    }
    if (kind == kEffectGrow) {
        int& d = s.phase;
        if (c < 1) {
            c = h;
            d = w;
        }
        c = Clamp(c - StepOf(h, 10), 0, h);
        d = Clamp(d - StepOf(w, 10), 0, w);
        EffectTick tick = GrowTick(c, d, window, a);
        tick.finished = c == 0 || d == 0;  // nothing left to see
        return tick;
    }
    if (IsTurn(kind)) {
        turnAngle = Clamp(turnAngle, 0, 180);
        if (turnAngle >= 90) turnAngle = std::max(turnAngle - 5, 0);
        EffectTick tick = TurnTick(turnAngle, 0, window, a, false);
        tick.finished = turnAngle <= 90;
        if (tick.finished) turnAngle = 0;  // hidden: the next show starts face-on again
        return tick;
    }
    EffectTick none;
    none.finished = true;
    return none;
}

int DrawnTurnAngle(int turnAngle) { return turnAngle > 90 ? turnAngle + 180 : turnAngle; }

namespace {

struct Turn {
    double cosine;
    double sine;
    double distance;
};

Turn TurnOf(int width, int height, int turnAngle) {
    const double phi = -(DrawnTurnAngle(turnAngle) * kPi / 180);
    return {std::cos(phi), std::sin(phi), 1.2 * (width + height)};
}

}  // namespace

std::array<TurnPoint, 4> TurnCorners(int width, int height, int turnAngle) {
    const Turn t = TurnOf(width, height, turnAngle);
    const double hw = width / 2.0, hh = height / 2.0;
    const TurnPoint flat[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    std::array<TurnPoint, 4> projected;
    for (int i = 0; i < 4; ++i) {
        // Rotated about the vertical axis (z is 0 on the picture), then seen from `distance` in front.
        const double x = flat[i].x * t.cosine;
        const double z = -flat[i].x * t.sine;
        const double depth = t.distance + z;
        const double k = depth > 0 ? t.distance / depth : -1;
        projected[i] = k < 0 ? TurnPoint{} : TurnPoint{k * x, k * flat[i].y};
    }
    return projected;
}

std::vector<GridPoint> WalkEdge(GridPoint from, GridPoint to) {
    std::vector<GridPoint> points{from};
    const int dx = std::abs(to.x - from.x), dy = std::abs(to.y - from.y);
    const int sx = to.x >= from.x ? 1 : -1, sy = to.y >= from.y ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // The error term in units of 1 / (2 * major), so -0.5 is -major and the walk stays exact.
    int error = -major;
    GridPoint p = from;
    for (int i = 0; i < major; ++i) {
        (xMajor ? p.x : p.y) += xMajor ? sx : sy;
        error += 2 * minor;
        if (error >= 0) {
            (xMajor ? p.y : p.x) += xMajor ? sy : sx;
            error -= 2 * major;
            points.push_back(p);
        }
    }
    if (!(points.back() == to)) points.push_back(to);
    return points;
}

namespace {

// The y of the walked edge at column x: that of the first point of the last column at or before x.
int EdgeYAt(const std::vector<GridPoint>& edge, int x) {
    const GridPoint* best = &edge.front();
    for (const GridPoint& p : edge)
        if (p.x <= x && p.x > best->x) best = &p;
    return best->y;
}

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

std::vector<TurnStrip> TurnStrips(int kind, int width, int height, int turnAngle, UiSize canvas, GridPoint origin) {
    std::vector<TurnStrip> strips;
    if (width <= 0 || height <= 0) return strips;
    const bool inDepth = kind == kEffectTurnInDepth;
    const std::array<TurnPoint, 4> corners = TurnCorners(width, height, turnAngle);
    const double cx = origin.x + width / 2.0, cy = origin.y + height / 2.0;

    // Shrink the projection about its centre until it fits the canvas (the near edge grows past the
    // picture's own size); kind 9 keeps its height, so only its width can need it.
    double scaleX = 1, scaleY = 1;
    for (const TurnPoint& p : corners) {
        if (p.x < 0) scaleX = std::min(scaleX, cx / -p.x);
        if (p.x > 0) scaleX = std::min(scaleX, (canvas.width - cx) / p.x);
        if (inDepth && p.y < 0) scaleY = std::min(scaleY, cy / -p.y);
        if (inDepth && p.y > 0) scaleY = std::min(scaleY, (canvas.height - cy) / p.y);
    }
    if (scaleX <= 0 || scaleY <= 0) return strips;
    auto onCanvas = [&](TurnPoint p) { return GridPoint{Round(cx + p.x * scaleX), Round(cy + p.y * scaleY)}; };
    GridPoint topLeft = onCanvas(corners[0]), topRight = onCanvas(corners[1]);
    GridPoint bottomRight = onCanvas(corners[2]), bottomLeft = onCanvas(corners[3]);
    if (topLeft.x > topRight.x) {  // never for the drawn angles, which keep the front side out
        std::swap(topLeft, topRight);
        std::swap(bottomLeft, bottomRight);
    }
    const std::vector<GridPoint> top = WalkEdge(topLeft, topRight);
    const std::vector<GridPoint> bottom = WalkEdge(bottomLeft, bottomRight);

    // The snapshot column that perspective puts at canvas column x: the inverse of
    // x = d u cos / (d - u sin) for the offset u from the picture's centre line.
    const Turn t = TurnOf(width, height, turnAngle);
    // The picture's ends are pinned to its outer strips' edges, which rounding to the canvas may have moved
    // by a fraction of a column (many snapshot columns, on the far side of a steep turn).
    auto sourceAt = [&](int x) {
        if (x <= topLeft.x) return 0.0;
        if (x >= topRight.x) return static_cast<double>(width);
        const double rx = (x - cx) / scaleX;
        const double denominator = t.distance * t.cosine + rx * t.sine;
        const double u = denominator > 1e-9 ? rx * t.distance / denominator : (rx < 0 ? -width : width);
        return std::clamp(u + width / 2.0, 0.0, static_cast<double>(width));
    };

    strips.reserve(top.size());
    for (std::size_t i = 0; i + 1 < top.size(); ++i) {
        const int left = top[i].x, right = top[i + 1].x;
        if (right <= left) continue;
        const int y0 = inDepth ? top[i].y : origin.y;
        const int y1 = inDepth ? EdgeYAt(bottom, left) : origin.y + height;
        if (y1 <= y0) continue;
        const int s0 = Clamp(Round(sourceAt(left)), 0, width - 1);
        const int s1 = Clamp(Round(sourceAt(right)), s0 + 1, width);
        strips.push_back({{left, y0, right - left, y1 - y0}, s0, s1 - s0});
    }
    return strips;
}
