// SkinWindow — a top-level window drawn entirely by the toolkit, and the host of windowless controls.
//
// A SkinWindow is a native popup window (of the class kWindowClassName, or an existing window taken over)
// whose window procedure is replaced by the host router. The router first lets the window's own event
// method handle the message (painting, layout, title bar, animations), then turns mouse and keyboard
// messages into numbered UiEvents for the controls, found by hit testing the object list. The window keeps
// the names of its state on the native window as properties ("QEUI_THIS", "QEUI_FUCOS", "QEUI_MDC", ...),
// which is how controls find their host's surfaces, focus, hover and capture.
//
// Drawing: two surfaces of the window's size — the main surface (frame, title buttons and every control:
// the finished picture) and the background surface (the frame alone, from which a control restores what
// lies behind it). WM_PAINT copies the main surface; a layered window is presented with
// UpdateLayeredWindow instead. The frame is the background (two layers, so a new picture or colour fades
// in over the old one), the icon, the title with its glow and a two-line border.
//
// Title bar: title buttons from the skin pictures (close, maximise/restore, minimise, menu, help, skin),
// drawn from the right edge with a cross-fade between states; the caption drags the window; a double click
// may maximise it to the work area; eight border zones resize it.
//
// Life: Create → ... → WM_DESTROY, which removes the window's controls (each gets UiEvent 2), releases
// everything and takes the window off the window list. When the last SkinWindow goes the process ends with
// exit code 0 (tests replace that action). Everything runs on the UI thread; nothing is locked.
//
// Sections of the implementation: SkinWindow_win.cpp (life, operations, event method),
// HostRouter_win.cpp (the router and hit testing), SkinWindowFrame_win.cpp (surfaces, background, frame,
// presenting), SkinWindowTitle_win.cpp (title buttons, dragging, resizing).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/TextCodec.h"
#include "base/WinOwners.h"
#include "skin/Colour.h"
#include "skin/EffectPlayer.h"
#include "skin/SkinTooltip.h"
#include "skin/Surface.h"
#include "skin/TextResources.h"
#include "skin/ToolkitDefaults.h"
#include "skin/UiObject.h"
#include "skin/UiRect.h"

// Window style bits (the style argument of Create).
namespace WindowStyle {
inline constexpr std::uint32_t kCentre = 1;
inline constexpr std::uint32_t kCloseButton = 2;  // without it there are no title buttons at all
inline constexpr std::uint32_t kMaximiseButton = 4;
inline constexpr std::uint32_t kMinimiseButton = 8;
inline constexpr std::uint32_t kToolWindow = 16;
inline constexpr std::uint32_t kMenuButton = 64;
inline constexpr std::uint32_t kHelpButton = 128;
inline constexpr std::uint32_t kSkinButton = 256;
}  // namespace WindowStyle

// Title-button kinds (also the picture index in the skin) and states.
namespace TitleButtonKind {
inline constexpr int kClose = 1, kMaximise = 2, kRestore = 3, kMinimise = 4, kMenu = 5, kHelp = 6, kSkin = 7;
}
namespace TitleButtonState {
inline constexpr int kNormal = 1, kHot = 2, kPressed = 3;
}

struct TitleButton {
    int kind = 0;
    int state = TitleButtonState::kNormal;
    int previousState = TitleButtonState::kNormal;
    UiRect rect;  // before the skin's margins are applied
    bool hot = false;
    bool pressed = false;
    bool needsRedraw = false;
    int fade = 0;  // 100 .. 0 while the cross-fade from the previous state runs
};

// Background mode bits.
namespace BackgroundMode {
inline constexpr int kNaturalSize = 1;  // the picture at its own size, faded into the colour at its edges
inline constexpr int kNoFill = 4;       // no colour under the picture
}  // namespace BackgroundMode

// The window property names controls and tests read.
namespace WindowProperty {
inline constexpr char kThis[] = "QEUI_THIS";
inline constexpr char kOldProc[] = "QEUI_OLDPROC";
inline constexpr char kObjectId[] = "QEUI_OBJID";
inline constexpr char kFocus[] = "QEUI_FUCOS";
inline constexpr char kMouseOn[] = "QEUI_MOUSEON";
inline constexpr char kMouseCapture[] = "QEUI_MOUSECAPTURE";
inline constexpr char kMainDc[] = "QEUI_MDC";
inline constexpr char kMainGraphics[] = "QEUI_MDC_GP";
inline constexpr char kBackgroundDc[] = "QEUI_MDC_BKG";
inline constexpr char kBackgroundGraphics[] = "QEUI_MDC_BKG_GP";
}  // namespace WindowProperty

// Reads and writes an integer-valued window property (0 when absent).
std::intptr_t GetUiProperty(HWND window, const char* name);
void SetUiProperty(HWND window, const char* name, std::intptr_t value);

class SkinWindow;

// Called with (window, title-button kind) before a title button acts; non-zero cancels the action.
using TitleButtonHook = std::function<int(HWND window, int kind)>;
// Called with a window message before (pre) or after (post) the window handles it; true means handled,
// with *result what the window procedure returns.
using MessageHook = std::function<bool(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

struct SkinWindowOptions {
    HWND existing = nullptr;                   // a native window to take over instead of creating one
    std::optional<FontSpec> titleFont;         // default: the default FontSpec
    std::optional<std::wstring> title;
    std::optional<UiRect> rect;                // screen coordinates; default 380 x 250 for a new window
    std::optional<std::uint32_t> style;        // WindowStyle bits; default from ToolkitDefaults
    int followFocus = 0;                       // 1: the window publishes its colour as the focus colour
    ArgbColour highlight = 0x60FFFFFF;         // inner border line
    ArgbColour shade = 0x60000000;             // outer border line
    std::optional<ByteSet> background;         // an encoded picture; default: the toolkit's default background
    int backgroundStyle = 0;                   // background mode with a picture, the colour without one
};

class SkinWindow final : public UiObject {
public:
    SkinWindow();
    ~SkinWindow() override;

    // ---- the object model ----------------------------------------------------------------------------
    std::intptr_t EventMethod(int, std::intptr_t, std::intptr_t) override { return 0; }  // windows take messages
    bool IsWindowObject() const override { return true; }
    bool SelfDisabled() const override;

    // ---- life ------------------------------------------------------------------------------------------
    // Handles one window message; the router calls it first for every message.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    // Tears the window down (WM_DESTROY does this): its controls receive UiEvent 2 and leave the object
    // list, its resources are released, the native window is destroyed and, when it was the last
    // SkinWindow, the process ends.
    void Destroy();
    // Creates the native window (or takes `options.existing` over) and draws the first frame. False when
    // the window could not be made; the object then stays inert.
    bool Create(const SkinWindowOptions& options = {});

    void SetHooks(std::optional<TitleButtonHook> titleButton, std::optional<MessageHook> pre = std::nullopt,
                  std::optional<MessageHook> post = std::nullopt);
    std::string Tooltip(std::optional<std::string> text = std::nullopt);

    // ---- geometry and state --------------------------------------------------------------------------
    [[nodiscard]] HWND WindowHandle() const noexcept { return hwnd_; }
    [[nodiscard]] UiObjectId Id() const noexcept { return ObjectId(); }
    [[nodiscard]] int Left() const noexcept { return rect_.x; }
    [[nodiscard]] int Top() const noexcept { return rect_.y; }
    [[nodiscard]] int Width() const noexcept { return rect_.width; }
    [[nodiscard]] int Height() const noexcept { return rect_.height; }
    [[nodiscard]] int Right() const noexcept { return rect_.x + rect_.width; }
    [[nodiscard]] int Bottom() const noexcept { return rect_.y + rect_.height; }
    [[nodiscard]] UiRect WindowRect() const noexcept { return rect_; }
    void Move(std::optional<int> x, std::optional<int> y, std::optional<int> width = std::nullopt,
              std::optional<int> height = std::nullopt);
    std::wstring Title(std::optional<std::wstring> title = std::nullopt);
    [[nodiscard]] std::string TitleText() const;  // our text encoding
    bool Draggable(std::optional<bool> on = std::nullopt);
    int CornerRadius(std::optional<int> radius = std::nullopt, bool redraw = false);
    void Redraw(bool update = false);
    void Rebuild() { RebuildSurfaces(); }
    void RebuildAndRedraw();
    void Relayout();
    bool Show(std::optional<bool> show = std::nullopt);
    bool Enabled(std::optional<bool> enabled = std::nullopt);
    void LeaveTopmost();
    void SendToBottom();
    static constexpr int CloseKind() { return TitleButtonKind::kClose; }
    static constexpr int MenuKind() { return TitleButtonKind::kMenu; }
    static constexpr int HelpKind() { return TitleButtonKind::kHelp; }
    static constexpr int SkinKind() { return TitleButtonKind::kSkin; }
    bool Topmost(std::optional<bool> on = std::nullopt);
    [[nodiscard]] HDC WindowDc() const noexcept { return windowDc_.get(); }
    bool Resizable(std::optional<bool> on = std::nullopt);
    bool Layered(std::optional<bool> on = std::nullopt, bool redraw = false);
    void SetAlpha(int alpha, bool redraw = false);
    [[nodiscard]] int Alpha() const noexcept { return alpha_; }
    void SetShowEffect(int kind, int intervalMs = 16);
    void SetCloseEffect(int kind, int intervalMs = 16);
    void SetBackgroundMargins(int left, int top, int right, int bottom);
    void StopAnimation(bool redraw = false);
    [[nodiscard]] bool IsAnimating() const noexcept { return effectState_.running; }
    // Called once, the first time the window's picture reaches the screen while it is visible (the first
    // frame of a show run, or the first present): start-up is measured to that moment.
    void OnFirstFrame(std::function<void()> hook) { firstFrameHook_ = std::move(hook); }
    void SetBackgroundTransparency(int value);
    void SetDoubleClickMaximises(bool on) { doubleClickMaximises_ = on; }
    [[nodiscard]] bool Maximised() const noexcept { return maximised_; }

    // ---- title bar ------------------------------------------------------------------------------------
    [[nodiscard]] int TitleButtonsWidth() const;
    [[nodiscard]] UiRect TitleButtonArea() const;
    void BuildTitleButtons(std::uint32_t style);
    void LayoutTitleButtons();
    // Draws every title button (position 0) or the one at a 1-based position into the main surface.
    void DrawTitleButtons(int position = 0);
    void TitleButtonMouse(std::optional<POINT> shiftedPoint, UINT message);
    void TitleButtonAction(int kind);
    int CallTitleButtonHook(int kind);
    [[nodiscard]] const std::vector<TitleButton>& TitleButtons() const noexcept { return titleButtons_; }
    // 0 = none, else the zone 1..8 (top-left, top, top-right, right, bottom-right, bottom, bottom-left,
    // left); sets the matching cursor.
    int BorderHitTest(POINT client);
    // As BorderHitTest, and starts the system's resize from that zone.
    int BorderPress(POINT client);
    void TrackMouseLeave();

    // ---- drawing ----------------------------------------------------------------------------------------
    void RebuildSurfaces();
    void ComputeCaption();
    [[nodiscard]] UiRect CaptionRect() const noexcept { return captionRect_; }
    [[nodiscard]] UiRect TitleTextRect() const noexcept { return titleTextRect_; }
    // Background, icon, title and border into a surface.
    void DrawDecor(Surface& target);
    // DrawDecor, then the title buttons, into the main surface.
    void DrawFrame();
    void SetIcon(const ByteSet& encoded);
    void ClearIcon();
    void ComposeBackground(HDC target);
    // Without a colour: the background becomes the published focus colour (alpha 250), which is returned.
    ArgbColour SetBackgroundColour(std::optional<WinColour> colour = std::nullopt);
    // Decodes the picture and fades it in over the current background. A file that is not a picture
    // (nothing decodes) changes nothing and gives false.
    bool SetBackgroundImage(const ByteSet& encoded);
    [[nodiscard]] ArgbColour BackgroundColour() const noexcept { return backgroundColour_; }
    [[nodiscard]] bool HasBackgroundImage() const noexcept { return backgroundImage_.valid(); }
    void RepaintControls();
    // Puts a rectangle (client coordinates) of the main surface on screen.
    // Several changes within one frame time (16 ms) are gathered and shown together a moment later.
    void Present(UiRect rect);
    // Puts the rectangle on screen now, with whatever was gathered.
    void PresentNow(UiRect rect);
    [[nodiscard]] const Surface& MainSurface() const noexcept { return main_; }
    [[nodiscard]] const Surface& BackgroundSurface() const noexcept { return background_; }

    [[nodiscard]] const EffectPlayer& Effects() const noexcept { return effect_; }
    // The title's text and glow colours as drawn now.
    [[nodiscard]] std::pair<ArgbColour, ArgbColour> TitleColours() const noexcept {
        return {titleText_.spec.colour, titleText_.spec.secondColour};
    }
    [[nodiscard]] int ShowEffect() const noexcept { return showEffect_; }
    [[nodiscard]] int CloseEffect() const noexcept { return closeEffect_; }

private:
    void RefreshWindowRect();
    void ApplyRoundRegion();
    void StartEffect(UINT_PTR timerId, int intervalMs);
    void RunCloseEffect();
    void PublishFocusColour();
    void RebuildTitleText(ArgbColour textColour, ArgbColour glowColour);
    void FadeBackgroundIn(bool waitBetweenSteps);
    void DrawTitleButton(TitleButton& button, int position, int transparency, bool previous);
    void OnTitleFadeTick(int position);
    void Maximise(TitleButton* button);
    void Restore(TitleButton* button);
    void OnLeftButtonDown(POINT client);
    void OnLeftDoubleClick(POINT client);
    void OnMouseMove(POINT client);
    [[nodiscard]] POINT Shifted(POINT client) const;

    HWND hwnd_ = nullptr;
    UiRect rect_;  // screen coordinates
    ::WindowDc windowDc_;
    Surface main_;
    Surface background_;
    Surface layerPrevious_;  // the two background layers, kept between compositions
    Surface layerCurrent_;
    UniqueGpBitmap previousImage_;
    ArgbColour previousColour_ = 0;
    int backgroundMode_ = 0;
    UiMargins margins_;
    int previousTransparency_ = 0;
    std::wstring title_;
    UiRect captionRect_;
    UiRect titleTextRect_;
    TextResources titleText_;
    FontSpec titleFont_;
    bool draggable_ = false;
    bool resizable_ = false;
    int cornerRadius_ = 0;
    std::vector<TitleButton> titleButtons_;
    bool titleNeedsRedraw_ = false;
    bool mouseInside_ = false;
    MessageHook preHook_;
    MessageHook postHook_;
    TitleButtonHook titleButtonHook_;
    bool layoutSuspended_ = false;
    bool moveCursorShown_ = false;
    int alpha_ = 255;
    EffectPlayer effect_;
    EffectState effectState_;
    UINT_PTR effectTimer_ = 0;
    int showEffect_ = 0;
    int showInterval_ = 16;
    int closeEffect_ = 0;
    int closeInterval_ = 16;
    bool closing_ = false;
    bool destroyed_ = false;
    int backgroundStyle_ = 0;
    int followFocus_ = 0;
    bool maximised_ = false;
    UniqueGpBitmap backgroundImage_;
    int backgroundTransparency_ = 0;
    ArgbColour backgroundColour_ = 0;
    bool iconShown_ = false;
    ByteSet iconBytes_;
    UniqueGpBitmap iconImage_;
    ArgbColour highlight_ = 0x60FFFFFF;
    ArgbColour shade_ = 0x60000000;
    int targetTransparency_ = 0;
    bool doubleClickMaximises_ = false;
    HICON nativeIcon_ = nullptr;
    bool iconSuppressed_ = false;
    HWND hostWindow_ = nullptr;  // a taken-over window
    static constexpr UINT_PTR kPresentTimer = 605;
    // A run of frames moves and resizes the window many times a second; under a window manager the
    // answers to those requests can arrive after the last frame and put the window back at the size and
    // place of a middle frame (seen under Wine with an X window manager). For a moment after a show the
    // window is held at its own rectangle, unless someone else moves it on purpose.
    static constexpr UINT_PTR kSettleTimer = 606;
    static constexpr int kSettleChecks = 12;
    static constexpr UINT kSettleIntervalMs = 50;
    std::function<void()> firstFrameHook_;
    void FirstFrameShown();
    UiRect settleRect_;
    int settleChecksLeft_ = 0;
    void StartSettling(UiRect home);
    void StopSettling();
    void SettleTick();
    static constexpr ULONGLONG kMinFrameMs = 16;
    UiRect pendingPresent_;       // changes waiting for the next frame
    ULONGLONG lastPresentTick_ = 0;
    bool presentTimerArmed_ = false;
    bool presentedOnce_ = false;  // the layered window has been presented whole at presentedSize_
    UiSize presentedSize_;
    SkinTooltip tooltip_;

    friend LRESULT CALLBACK HostRouter(HWND, UINT, WPARAM, LPARAM);
};

// The router installed as the window procedure of every SkinWindow.
LRESULT CALLBACK HostRouter(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The top-most shown, enabled control of `window` whose clip rectangle strictly contains the client point;
// 0 when none.
UiObjectId HitTestControl(HWND window, POINT client);

// ---- process-wide state of the window layer ------------------------------------------------------------
// The native handles of every live SkinWindow, in creation order.
const std::vector<HWND>& SkinWindowList();
// The SkinWindow of a native window, or null.
SkinWindow* SkinWindowFromHandle(HWND window);
// The control that took the most recent left button-down in any SkinWindow (0: it hit none).
UiObjectId LastPressedControl();
// The colour windows publish for controls (Windows colour order), and ContrastColour of it as it was at
// the end of the last background-picture change.
WinColour FocusColour();
void SetFocusColour(WinColour colour);
WinColour StoredContrastColour();
void SetStoredContrastColour(WinColour colour);
// Set by the router on every left button-down.
void SetLastPressedControl(UiObjectId id);
// What happens when the last SkinWindow is destroyed: by default the process ends with exit code 0. Tests
// install their own action; an empty function restores the default.
void SetLastWindowAction(std::function<void()> action);

// Where a maximised window goes: the desktop minus the taskbar, one pixel larger each way; without a
// taskbar (nothing reported, or an empty rectangle) the work area.
UiRect MaximisedRect(std::optional<RECT> taskbar, RECT desktop, RECT workArea);
