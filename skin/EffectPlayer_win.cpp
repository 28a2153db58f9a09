#include "skin/EffectPlayer.h"

#include "skin/Drawing.h"
#include "skin/EffectMath.h"
#include "skin/Surface.h"

#include <algorithm>
#include <cstring>
#include <vector>

struct EffectPlayer::Impl {
    HWND window = nullptr;
    HDC source = nullptr;
    UiRect rect;  // the window's own place on screen
    std::uint8_t maximumAlpha = 255;
    Surface snapshot;
    Surface scaled;  // kinds 6 and 8, for one run
    Surface turned;  // kinds 9 and 10, for one run
    int turnAngle = 0;

    EffectFrame lastFrame;
    HDC lastFrameDc = nullptr;
    int framesPresented = 0;

    bool geometryFresh = false;  // the rectangle was read again on the run's first step
    bool madeLayered = false;    // WS_EX_LAYERED was added for the run and is to be taken away again
    bool displaced = false;      // the last frame left the window off its own rectangle
    bool lastStepShowed = false;

    bool Step(int kind, EffectState& state, bool showing);
    HDC Draw(int kind, const EffectTick& tick);
    void Present(UiRect frame, HDC dc, int alpha);
    void EndRun() noexcept;
    void RefreshGeometry();
};

namespace {

// A work canvas of exactly `size`, cleared to transparent.
bool PrepareCanvas(Surface& canvas, UiSize size) {
    if (canvas.width() != size.width || canvas.height() != size.height)
        canvas = Surface::Create(size.width, size.height);
    if (!canvas.valid()) return false;
    canvas.Flush();  // GDI may still be writing to the bits
    std::memset(canvas.bits(), 0, static_cast<std::size_t>(size.width) * size.height * sizeof(std::uint32_t));
    return true;
}

UiRect RectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

void EffectPlayer::Impl::RefreshGeometry() {
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    rect = RectOf(r);
    // Frames are made of the snapshot we hold: should the window have been resized since it was taken,
    // the run keeps the snapshot's size at the window's new place.
    rect.width = snapshot.width();
    rect.height = snapshot.height();
}

HDC EffectPlayer::Impl::Draw(int kind, const EffectTick& tick) {
    const UiRect whole{0, 0, snapshot.width(), snapshot.height()};
    switch (tick.canvas) {
        case EffectCanvas::kSnapshot: return snapshot.dc();
        case EffectCanvas::kScaled:
            if (!PrepareCanvas(scaled, tick.canvasSize)) return nullptr;
            // Straight AlphaBlend of premultiplied pixels onto a cleared canvas: a copy that keeps the
            // picture's own alpha.
            if (tick.picture.width > 0 && tick.picture.height > 0)
                AlphaBlendDc(scaled.dc(), tick.picture, snapshot.dc(), whole, 255, true);
            return scaled.dc();
        case EffectCanvas::kTurned: {
            if (!PrepareCanvas(turned, tick.canvasSize)) return nullptr;
            const std::vector<TurnStrip> strips = TurnStrips(kind, whole.width, whole.height, tick.angle,
                                                             tick.canvasSize, {tick.picture.x, tick.picture.y});
            for (const TurnStrip& strip : strips)
                AlphaBlendDc(turned.dc(), strip.target, snapshot.dc(),
                             {strip.sourceX, 0, strip.sourceWidth, whole.height}, 255, true);
            return turned.dc();
        }
        case EffectCanvas::kNone: break;
    }
    return nullptr;
}

void EffectPlayer::Impl::Present(UiRect frame, HDC dc, int alpha) {
    if (!madeLayered && !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
        madeLayered = true;
    }
    GdiFlush();
    // A frame with no area (the last of unrolling up or shrinking away) is shown as one transparent pixel:
    // the window system takes no empty layered window.
    const bool empty = frame.width <= 0 || frame.height <= 0;
    POINT position{frame.x, frame.y};
    SIZE size{std::max(frame.width, 1), std::max(frame.height, 1)};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(empty ? 0 : std::clamp(alpha, 0, 255)), AC_SRC_ALPHA};
    UpdateLayeredWindow(window, nullptr, &position, &size, dc, &origin, 0, &blend, ULW_ALPHA);
}

bool EffectPlayer::Impl::Step(int kind, EffectState& state, bool showing) {
    if (!window || !snapshot.valid() || !IsWindow(window)) {
        EndRun();
        return true;
    }
    if (!geometryFresh) {
        RefreshGeometry();
        geometryFresh = true;
    }
    EffectCounters counters{state.counter, state.phase};
    const EffectTick tick = showing ? EffectShowTick(kind, counters, turnAngle, rect, maximumAlpha)
                                    : EffectHideTick(kind, counters, turnAngle, rect, maximumAlpha);
    state.counter = counters.counter;
    state.phase = counters.phase;
    HDC dc = Draw(kind, tick);
    if (!dc) {  // unknown kind, or no memory for a canvas: the run ends here
        EndRun();
        return true;
    }
    Present(tick.frame, dc, tick.alpha);
    lastFrame = {tick.frame, tick.alpha};
    lastFrameDc = dc;
    ++framesPresented;
    displaced = tick.frame != rect;
    lastStepShowed = showing;
    if (tick.finished) EndRun();
    return tick.finished;
}

void EffectPlayer::Impl::EndRun() noexcept {
    if (window && IsWindow(window)) {
        // Frames move and resize the window itself; a hide that ends slid aside, rolled up or shrunk to
        // nothing would leave it there, and the next show would start from that rectangle. Put it back in
        // place, invisible after a hide, whole after a show.
        if (displaced && snapshot.valid()) {
            POINT position{rect.x, rect.y};
            SIZE size{rect.width, rect.height};
            POINT origin{0, 0};
            BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(lastStepShowed ? maximumAlpha : 0), AC_SRC_ALPHA};
            UpdateLayeredWindow(window, nullptr, &position, &size, snapshot.dc(), &origin, 0, &blend, ULW_ALPHA);
        }
        if (madeLayered)
            SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_LAYERED});
    }
    displaced = false;
    madeLayered = false;
    if (lastFrameDc && (lastFrameDc == scaled.dc() || lastFrameDc == turned.dc())) lastFrameDc = nullptr;
    scaled.Release();
    turned.Release();
}

EffectPlayer::EffectPlayer() : impl_(new Impl) {}

EffectPlayer::~EffectPlayer() {
    Stop();
    delete impl_;
}

void EffectPlayer::Start(HWND window, HDC source, std::uint8_t maximumAlpha) {
    Stop();  // a run still going ends first: its window gets its style and place back
    Impl& p = *impl_;
    p.framesPresented = 0;
    p.lastFrame = {};
    RECT r;
    if (!window || !source || !GetWindowRect(window, &r)) return;
    const UiRect rect = RectOf(r);
    p.snapshot = Surface::Create(rect.width, rect.height);
    if (!p.snapshot.valid()) return;
    // The one picture of the run: no frame asks the window to paint again.
    GdiFlush();
    BitBlt(p.snapshot.dc(), 0, 0, rect.width, rect.height, source, 0, 0, SRCCOPY);
    p.window = window;
    p.source = source;
    p.rect = rect;
    p.maximumAlpha = maximumAlpha;
    p.geometryFresh = false;
}

void EffectPlayer::Stop() {
    Impl& p = *impl_;
    p.EndRun();
    p.window = nullptr;
    p.source = nullptr;
    p.rect = {};
    p.lastFrameDc = nullptr;
    p.snapshot.Release();
}

UiRect EffectPlayer::Home() const { return impl_->window ? impl_->rect : UiRect{}; }

bool EffectPlayer::Started() const { return impl_->window != nullptr && impl_->snapshot.valid(); }

bool EffectPlayer::ShowStep(int kind, EffectState& state) {
    try {
        return impl_->Step(kind, state, true);
    } catch (...) {  // only allocation can throw; the window procedure must never see it
        impl_->EndRun();
        return true;
    }
}

bool EffectPlayer::HideStep(int kind, EffectState& state) {
    try {
        return impl_->Step(kind, state, false);
    } catch (...) {
        impl_->EndRun();
        return true;
    }
}

int EffectPlayer::TurnAngle() const { return impl_->turnAngle; }

const EffectFrame& EffectPlayer::LastFrame() const { return impl_->lastFrame; }

int EffectPlayer::FramesPresented() const { return impl_->framesPresented; }

HDC EffectPlayer::LastFrameDc() const { return impl_->lastFrameDc; }
