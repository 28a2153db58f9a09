// SkinControl — the base of every windowless control.
//
// A control has no window of its own. It lives in a host SkinWindow (or inside a container control on
// one), owns a surface exactly its own size, paints itself into it with GDI+ (`Paint`), and is then
// composed into the host's main surface: the host's background is copied over the control's area and every
// object there is blended back in stacking order, bottom-most first, so controls may overlap and be
// translucent. The host puts the result on screen (`UpdateHost`).
//
// Input arrives as UiEvents from the host router; the base turns each into a numbered ControlEvent for the
// application's EventHandler (and for an "event owner", a composite control that listens to its parts) and
// then calls a hook the concrete class may override. Behaviour is kept apart from drawing: hooks change
// state, `Paint` draws whatever the state is.
//
// Identity: the ControlHandle is the control's UiObjectId, handed out when it is attached and stable until
// it is destroyed; a destroyed control can be created again (with a new handle).
//
// Timers are window-less system timers in one process-wide table, dispatched to the control as UiEvent 10.
// Ids -1 and -2 drive the cross-fades. Destroying a control kills its timers, so no tick ever reaches a
// control that has gone.
//
// All of this runs on the UI thread. Nothing throws out of the event method.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "skin/Colour.h"
#include "skin/SkinTooltip.h"
#include "skin/Surface.h"
#include "skin/UiObject.h"
#include "skin/UiRect.h"

using ControlHandle = UiObjectId;

// The numbered events controls report to the application.
namespace ControlEvent {
enum : int {
    kLeftClick = 1,
    kLeftDown = 2,
    kLeftUp = 3,
    kLeftDoubleClick = 4,
    kRightClick = 5,
    kRightDown = 6,
    kRightUp = 7,
    kRightDoubleClick = 8,
    kKeyDown = 9,
    kKeyUp = 10,
    kChar = 11,
    kMouseMove = 12,
    kMouseEnter = 13,
    kMouseLeave = 14,
    kWheel = 15,
    kScrolled = 16,         // a scroll bar's position changed (p1 = position)
    kTextChanged = 17,      // an edit box's content changed by the user
    kMenuItemReleased = 19  // a menu item was released over
};
}  // namespace ControlEvent

// The application's callback: (host window, sender, event code, p1..p5) -> result.
using EventHandler = std::function<std::intptr_t(HWND host, ControlHandle sender, int code, std::intptr_t p1,
                                                 std::intptr_t p2, std::intptr_t p3, std::intptr_t p4,
                                                 std::intptr_t p5)>;

// What an event owner receives with UiEvent 999 (only code, p1 and p2 are passed on).
struct ControlEventRecord {
    int code = 0;
    std::intptr_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0;
};

class SkinControl : public UiObject {
public:
    SkinControl();
    ~SkinControl() override;

    // ---- the object model ----------------------------------------------------------------------------
    std::intptr_t EventMethod(int code, std::intptr_t a, std::intptr_t b) override;

    // Joins the control to `parent` (a window's id or a container control's handle). False when the control
    // is already created or the parent is not alive.
    bool Attach(UiObjectId parent, UiRect bounds, const std::wstring& text, bool focusable, bool visible,
                bool disabled);
    std::string Tooltip(std::optional<std::string> text = std::nullopt);
    [[nodiscard]] ControlHandle Self() const noexcept { return ObjectId(); }
    // Removes the control and everything nested in it (each gets UiEvent 2).
    void Destroy();
    [[nodiscard]] UiObjectId Parent() const noexcept { return ui.parent; }
    void SetParent(UiObjectId parent);
    bool SetFocus();
    bool Focusable(std::optional<bool> on = std::nullopt);

    // ---- text ------------------------------------------------------------------------------------------
    virtual void SetWideText(const std::wstring& text);
    void SetText(std::string_view text);           // our text (GBK)
    void SetTextBytes(const ByteSet& utf16le);
    [[nodiscard]] virtual std::wstring WideText() const;
    [[nodiscard]] std::string Text() const;         // our text (GBK)
    [[nodiscard]] ByteSet TextBytes() const;        // UTF-16LE units
    [[nodiscard]] int TextLength() const;
    void SetTag(std::optional<std::string> text, std::optional<std::intptr_t> value = std::nullopt);
    void GetTag(std::string* text, std::intptr_t* value) const;

    // ---- geometry and state ------------------------------------------------------------------------------
    [[nodiscard]] HWND HostWindow() const noexcept { return static_cast<HWND>(ui.host); }
    [[nodiscard]] UiRect WindowRect() const noexcept { return ui.windowRect; }
    [[nodiscard]] UiRect ClipRect() const noexcept { return ui.clipRect; }
    [[nodiscard]] int ListIndex() const;
    bool StartTimer(std::intptr_t id, int intervalMs, std::intptr_t value);
    bool StartFastTimer(std::intptr_t id, int intervalMs, std::intptr_t value);
    void StopTimer(std::intptr_t id);
    void StopFastTimer(std::intptr_t id);
    void Redraw(std::optional<bool> compose = std::nullopt);
    void Compose(HDC source = nullptr);
    void Refresh();
    void UpdateHost();
    [[nodiscard]] Gdiplus::GpGraphics* Graphics() const noexcept { return surface_.graphics(); }
    [[nodiscard]] UiRect Bounds() const noexcept { return bounds_; }
    [[nodiscard]] int Left() const noexcept { return bounds_.x; }
    [[nodiscard]] int Top() const noexcept { return bounds_.y; }
    [[nodiscard]] int Width() const noexcept { return bounds_.width; }
    [[nodiscard]] int Height() const noexcept { return bounds_.height; }
    bool Visible(std::optional<bool> show = std::nullopt);
    bool Disabled(std::optional<bool> disable = std::nullopt);
    [[nodiscard]] bool IsShown() const;
    [[nodiscard]] bool IsDisabled() const;
    EventHandler SetEventHandler(EventHandler handler);
    std::intptr_t FireEvent(int code, std::intptr_t p1 = 0, std::intptr_t p2 = 0, std::intptr_t p3 = 0,
                            std::intptr_t p4 = 0, std::intptr_t p5 = 0);
    [[nodiscard]] ControlHandle Handle() const noexcept { return ObjectId(); }
    int Transparency(std::optional<int> value = std::nullopt, bool update = false);
    [[nodiscard]] bool IsHot() const;
    [[nodiscard]] bool IsLeftHeld() const noexcept { return ui.leftHeld; }
    [[nodiscard]] bool IsRightHeld() const noexcept { return ui.rightHeld; }
    void CaptureMouse();
    void ReleaseMouse();
    bool Move(std::optional<int> x, std::optional<int> y, std::optional<int> width = std::nullopt,
              std::optional<int> height = std::nullopt);
    [[nodiscard]] bool HasFocus() const;
    [[nodiscard]] HDC SurfaceDc() const noexcept { return surface_.dc(); }
    void SetEventOwner(ControlHandle owner) { eventOwner_ = owner; }
    void FadeIn(int intervalMs = 0, int stepPercent = 0, int keep = 0);
    void FadeOut(int intervalMs = 0, int stepPercent = 0, std::intptr_t value = 0);
    [[nodiscard]] bool Created() const noexcept { return created_; }
    [[nodiscard]] bool Fading() const noexcept { return fading_; }
    [[nodiscard]] int FadeLevel() const noexcept { return fadeLevel_; }
    [[nodiscard]] const Surface& ControlSurface() const noexcept { return surface_; }

    // ---- hooks (the base does nothing) ---------------------------------------------------------------
    virtual void OnFadeOutFrame(Surface& /*frame*/, int /*level*/, std::intptr_t /*value*/) {}
    virtual void OnCreated() {}
    virtual void OnLeftDown(std::intptr_t /*point*/) {}
    virtual void OnLeftUp(std::intptr_t /*point*/) {}
    virtual void OnLeftClick(std::intptr_t /*point*/) {}
    virtual void OnLeftDoubleClick(std::intptr_t /*point*/) {}
    virtual void OnRightDown(std::intptr_t /*point*/) {}
    virtual void OnRightUp(std::intptr_t /*point*/) {}
    virtual void OnRightClick(std::intptr_t /*point*/) {}
    virtual void OnRightDoubleClick(std::intptr_t /*point*/) {}
    virtual void OnMouseMove(std::intptr_t /*point*/) {}
    virtual void OnKeyDown(int /*virtualKey*/) {}
    virtual void OnKeyUp(int /*virtualKey*/) {}
    virtual void OnChar(int /*code*/) {}
    virtual void OnShow(bool /*shown*/) {}
    virtual void OnEnable(bool /*enabled*/) {}
    // Draws the control; every concrete class overrides it.
    virtual void Paint(Gdiplus::GpGraphics* graphics) = 0;
    virtual void OnParentChanged(UiObjectId /*parent*/) {}
    virtual void OnMoved() {}
    virtual void OnResized() {}
    virtual void OnTimer(std::intptr_t /*id*/, std::intptr_t /*value*/) {}
    virtual void OnDestroy() {}
    virtual void OnGotFocus(UiObjectId /*previous*/) {}
    virtual void OnLostFocus(UiObjectId /*next*/) {}
    // notches: whole wheel steps (delta / 120); delta: the raw signed delta of the wheel message.
    virtual void OnWheel(int /*notches*/, int /*delta*/) {}
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnOtherMessage(UINT /*message*/, LPARAM* /*lParam*/) {}
    virtual void OnChildEvent(ControlHandle /*source*/, const ControlEventRecord& /*event*/) {}
    virtual void OnTextChanged() {}

    // ---- process-wide switches ---------------------------------------------------------------------------
    // Every redraw also outlines the control (an aid for laying out).
    static bool OutlineSwitch(std::optional<bool> on = std::nullopt);
    // Leaving a control does not reset the host's cursor.
    static bool CursorKeptSwitch(std::optional<bool> on = std::nullopt);
    // Animations that tick faster than a frame (a banner moving every 10 ms) draw at most one frame per this
    // many milliseconds: every frame costs the same whatever moved, and more frames than the eye takes in
    // only burn the processor. 0 draws on every tick (the test kit does, to read every step back).
    static int AnimationFrameMs(std::optional<int> ms = std::nullopt);
    // True when a frame is due for an animation whose last frame was drawn at `lastFrame` (updated then).
    static bool AnimationFrameDue(unsigned long long& lastFrame);

protected:
    // The concrete class's surface for painting into during `Paint`, and its text.
    std::wstring text_;

private:
    void ResetFields();
    void ComputeGeometry();
    void UncoverArea(UiRect area);
    void BlendObjectsOver(UiRect area, HDC target, bool includeSelf);
    void OnFadeTick(bool fadeIn, std::intptr_t step);
    void EndFade();

    UiRect bounds_;
    int transparency_ = 0;
    HDC blendSource_ = nullptr;
    EventHandler handler_;
    Surface surface_;
    bool created_ = false;
    UiRect clipInParent_;
    std::string tagText_;
    std::intptr_t tagValue_ = 0;
    ControlHandle eventOwner_ = 0;
    SkinTooltip tooltip_;
    Surface fadeA_;
    Surface fadeB_;
    int fadeLevel_ = 0;
    bool fading_ = false;
    std::intptr_t fadeOutValue_ = 0;
    int fadeKeep_ = 0;
    bool mouseHeld_ = false;
};

// ---- the timer table (for the test kit and the shared timer procedure) ---------------------------------
// Delivers one tick of a control's timer as the system would: the record whose system timer id matches
// gets UiEvent 10; a system timer without a record is killed.
void DispatchControlTimer(UINT_PTR systemId, bool fast);
// The system timer id behind a control's timer, 0 when it has none.
UINT_PTR ControlTimerSystemId(ControlHandle control, std::intptr_t id, bool fast = false);
// How many timer records the table holds for a control (0 once it is destroyed).
int ControlTimerCount(ControlHandle control);
// The control with that handle, or null.
SkinControl* FindControl(ControlHandle handle);
