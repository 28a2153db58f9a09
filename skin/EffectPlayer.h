// EffectPlayer — the show, hide and close animations of a skinned window.
//
// A run starts from a snapshot of the window's finished picture (its main surface) and puts every frame on
// screen with UpdateLayeredWindow: moved, scaled, turned in perspective or faded, never repainting the
// window's content. The window drives the run from its own timer (id 604, or MAKELONG(604, 1) while
// showing) and calls one step per tick until the step says the run is finished; EffectState holds the
// per-run counter and phase, so the step functions themselves keep nothing but the turn angle between runs.
//
// Kinds: 1 fade; 2, 3, 4, 5 fade while sliding in from the left, right, above, below; 6 swell; 7 unroll
// from the top; 8 grow from the centre; 9 and 10 turn about the vertical centre line (10 with vertical
// foreshortening). Every show run ends at the full frame and every hide run at an invisible one: counters
// are clamped to their bounds and a run finishes on reaching the bound, so a run always ends.
//
// Frames go to a layered window. A window that is not layered is made layered for the run and given its
// style back when the run ends (WM_PAINT shows it again). Frames move and resize the window itself; a run
// that ends, or is stopped, with the window off its own rectangle puts it back there (invisible after a
// hide), so the next run starts from the right place.
#pragma once

#include <windows.h>

#include <cstdint>

#include "skin/UiRect.h"

// The window's per-run working values; a run starts with a zeroed state.
struct EffectState {
    bool running = false;
    int counter = 0;
    int phase = 0;
};

// What the last step put on screen: position and size in screen coordinates and the constant alpha.
struct EffectFrame {
    UiRect rect;
    int alpha = 0;
    friend bool operator==(const EffectFrame&, const EffectFrame&) = default;
};

class EffectPlayer {
public:
    EffectPlayer();
    ~EffectPlayer();
    EffectPlayer(const EffectPlayer&) = delete;
    EffectPlayer& operator=(const EffectPlayer&) = delete;

    // Takes the window's rectangle and a snapshot of the whole `source` DC (window size); frames are drawn
    // at most `maximumAlpha` opaque.
    void Start(HWND window, HDC source, std::uint8_t maximumAlpha = 255);
    // Forgets the window and releases every canvas.
    void Stop();
    [[nodiscard]] bool Started() const;
    // The window's own rectangle for the run (where frames start from and end at); empty when none.
    [[nodiscard]] UiRect Home() const;

    // One tick of kind 1..10. True when the run is finished (the last frame has been presented). An
    // unknown kind finishes at once.
    bool ShowStep(int kind, EffectState& state);
    bool HideStep(int kind, EffectState& state);

    // 0 before the first show and after a hide of a turn kind, 180 after a show.
    [[nodiscard]] int TurnAngle() const;
    [[nodiscard]] const EffectFrame& LastFrame() const;
    // Frames presented since Start (for tests and the benchmark).
    [[nodiscard]] int FramesPresented() const;
    // The canvas of the last frame (snapshot, or the work canvas it was drawn on), for tests that read
    // pixels; null before the first frame, and after the run's end when it was a work canvas (those live
    // for one run).
    [[nodiscard]] HDC LastFrameDc() const;

private:
    struct Impl;
    Impl* impl_;
};
