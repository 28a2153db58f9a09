// SkinWindow: life (create, destroy), the operations and the window's own event method.
#include "skin/SkinWindow.h"

#include <algorithm>

#include "skin/Drawing.h"
#include "skin/ObjectList.h"
#include "skin/SkinImageSet.h"
#include "skin/Toolkit.h"

namespace {

// Process-wide state shared by every SkinWindow: the handles of the live native windows, the id of
// the last pressed control, two colours, and the action that Destroy runs when the last window
// goes.
struct WindowLayerState {
    std::vector<HWND> windows;
    UiObjectId lastPressed = 0;
    WinColour focusColour = 0;
    WinColour storedContrast = 0;
    // Run by Destroy when the window list becomes empty; while it is empty, the process is
    // terminated instead.
    std::function<void()> lastWindowAction;
};

// Function-local static, built on first use; every accessor in this file reaches the shared state
// through it.
WindowLayerState& Layer() {
    static WindowLayerState state;
    return state;
}

// Low word of the effect timer id: a show run uses MAKELONG(kEffectTimer, 1) and a hide or close
// run uses a high word of 0, and OnTimer tells them apart by HIWORD.
constexpr UINT_PTR kEffectTimer = 604;
// The style given both to windows created here and to adopted ones, replacing whatever style an
// adopted window had.
constexpr DWORD kPopupStyle = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

// ---- process-wide state ----------------------------------------------------------------------------------

std::intptr_t GetUiProperty(HWND window, const char* name) {
    // Properties hold integers stored as HANDLE values; a null window or an absent property both
    // read as 0.
    return window ? reinterpret_cast<std::intptr_t>(GetPropA(window, name)) : 0;
}

void SetUiProperty(HWND window, const char* name, std::intptr_t value) {
    if (!window) return;
    // Zero is never stored, so "set to 0" and "never set" cannot be told apart by GetUiProperty.
    if (value == 0)
        RemovePropA(window, name);  // reads as 0, and no property is left behind on the native window
    else
        SetPropA(window, name, reinterpret_cast<HANDLE>(value));
}

// The returned reference is live: creating or destroying a window changes the vector and
// invalidates iterators held over it.
const std::vector<HWND>& SkinWindowList() { return Layer().windows; }

// Yields the object pointer that Create stored under kThis, or null for a window Create never saw
// or one already cleared by Destroy or the destructor.
SkinWindow* SkinWindowFromHandle(HWND window) {
    return reinterpret_cast<SkinWindow*>(GetUiProperty(window, WindowProperty::kThis));
}

UiObjectId LastPressedControl() { return Layer().lastPressed; }
void SetLastPressedControl(UiObjectId id) { Layer().lastPressed = id; }
WinColour FocusColour() { return Layer().focusColour; }
// Only the low 24 bits are kept, so 0xFF112233 is stored as 0x112233; the same masking applies to
// the contrast colour below.
void SetFocusColour(WinColour colour) { Layer().focusColour = colour & 0xFFFFFFu; }
WinColour StoredContrastColour() { return Layer().storedContrast; }
void SetStoredContrastColour(WinColour colour) { Layer().storedContrast = colour & 0xFFFFFFu; }
// Replaces any earlier action; an empty function means that Destroy terminates the process when
// the last window closes.
void SetLastWindowAction(std::function<void()> action) { Layer().lastWindowAction = std::move(action); }

// Returns {x, y, width, height} of the desktop area not covered by the taskbar, choosing the edge
// the taskbar sits on from its rectangle.
UiRect MaximisedRect(std::optional<RECT> taskbar, RECT desktop, RECT workArea) {
    const int dw = desktop.right - desktop.left, dh = desktop.bottom - desktop.top;
    // A taskbar that is missing or has no area (a display without a shell reports an empty or a
    // one-pixel rectangle) says nothing about where the free space is: the system's work area does.
    const bool usable = taskbar && taskbar->right - taskbar->left > 1 && taskbar->bottom - taskbar->top > 1;
    if (!usable)
        return {workArea.left, workArea.top, workArea.right - workArea.left, workArea.bottom - workArea.top};
    const RECT t = *taskbar;
    const int tw = t.right - t.left, th = t.bottom - t.top;
    // Example: desktop 1920x1080 with the taskbar at top 1040 (th 40) gives {0, 0, 1921, 1041}.
    if (t.top != 0) return {0, 0, dw + 1, dh - th + 1};          // along the bottom edge
    if (t.left != 0) return {0, 0, dw - tw + 1, dh + 1};         // along the right edge
    // Taskbar at the origin: spanning the full width means the top edge, so 0,0,1920,40 gives {0,
    // 40, 1921, 1041}; otherwise it is taken to sit on the left.
    if (tw >= dw) return {0, t.bottom, dw + 1, dh - th + 1};     // along the top edge
    return {t.right, 0, dw - tw + 1, dh + 1};                    // along the left edge
}

// ---- life ------------------------------------------------------------------------------------------------

SkinWindow::SkinWindow() = default;

// Runs cleanup only while the native window still exists; Destroy may already have taken it down
// and cleared hwnd_.
SkinWindow::~SkinWindow() {
    // The application normally outlives its windows; a window object that goes first must not leave the
    // router pointing at freed memory.
    if (hwnd_ && IsWindow(hwnd_)) {
        auto oldProc = reinterpret_cast<WNDPROC>(GetUiProperty(hwnd_, WindowProperty::kOldProc));
        // The original procedure goes back first, so the messages DestroyWindow sends below reach
        // it rather than HostRouter with this object's pointer.
        if (oldProc) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
        for (const char* name : {WindowProperty::kThis, WindowProperty::kOldProc, WindowProperty::kObjectId,
                                 WindowProperty::kFocus, WindowProperty::kMouseOn, WindowProperty::kMouseCapture,
                                 WindowProperty::kMainDc, WindowProperty::kMainGraphics,
                                 WindowProperty::kBackgroundDc, WindowProperty::kBackgroundGraphics})
            SetUiProperty(hwnd_, name, 0);
        // With the procedure restored, WM_DESTROY never reaches HandleMessage, so Destroy does not
        // run here and the last-window action is not triggered on this path.
        DestroyWindow(hwnd_);
        auto& list = Layer().windows;
        list.erase(std::remove(list.begin(), list.end(), hwnd_), list.end());
    }
    // Find returns 0 for an id not in the list, and that case is skipped.
    if (int position = Objects().Find(ObjectId())) Objects().Remove(position);
}

bool SkinWindow::SelfDisabled() const { return hwnd_ && !IsWindowEnabled(hwnd_); }

bool SkinWindow::Create(const SkinWindowOptions& options) {
    // Returns false without touching anything while a native window is attached; Destroy must run
    // before the object is created again.
    if (hwnd_) return false;  // one native window per object at a time
    const std::uint32_t style = options.style.value_or(DefaultWindowStyle());
    followFocus_ = options.followFocus;
    backgroundStyle_ = options.backgroundStyle;
    highlight_ = options.highlight;
    shade_ = options.shade;
    destroyed_ = false;
    closing_ = false;
    presentedOnce_ = false;

    // Without options.rect, a new window gets 380x250 at the origin, and an adopted window keeps
    // its current screen rectangle.
    UiRect rect = options.rect.value_or(UiRect{0, 0, 380, 250});
    if (options.existing && IsWindow(options.existing)) {
        hostWindow_ = options.existing;
        hwnd_ = options.existing;
        // The adopted window's style is replaced by kPopupStyle, and hostWindow_ remembers that
        // the handle came from outside.
        SetWindowLongW(hwnd_, GWL_STYLE, static_cast<LONG>(kPopupStyle));
        if (!options.rect) {
            RECT r;
            GetWindowRect(hwnd_, &r);
            rect = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        }
    } else {
        hostWindow_ = nullptr;
        hwnd_ = CreateWindowExW((style & WindowStyle::kToolWindow) ? WS_EX_TOOLWINDOW : 0, kWindowClassName, L"",
                                kPopupStyle, rect.x, rect.y, rect.width, rect.height, nullptr, nullptr, nullptr,
                                nullptr);
        // On failure, the option fields copied above stay set, but no object id, properties or
        // subclassing exist.
        if (!hwnd_) return false;
    }

    // Until the first frame is drawn, size messages must not lay out a half-made window.
    layoutSuspended_ = true;
    ui = {};
    ui.host = hwnd_;
    ui.visible = true;
    const UiObjectId id = Register(true);
    // The object id is stored on the native window and entered into the object list before the
    // procedure is swapped.
    SetUiProperty(hwnd_, WindowProperty::kObjectId, id);
    Objects().InsertWindow(id);
    // kThis is set before the procedure changes, so SkinWindowFromHandle already resolves the
    // object when the first routed message arrives.
    SetUiProperty(hwnd_, WindowProperty::kThis, reinterpret_cast<std::intptr_t>(this));
    // SetWindowLongPtrW returns the previous procedure; stored under kOldProc, it lets
    // HandleMessage chain to it and lets Destroy and the destructor put it back.
    const LONG_PTR oldProc = SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostRouter));
    SetUiProperty(hwnd_, WindowProperty::kOldProc, oldProc);
    windowDc_ = ::WindowDc(hwnd_);

    if (style & WindowStyle::kCentre) {
        // Centres on the primary screen: a 380x250 window on a 1920x1080 screen gets x 770, y 415.
        rect.x = (GetSystemMetrics(SM_CXSCREEN) - rect.width) / 2;
        rect.y = (GetSystemMetrics(SM_CYSCREEN) - rect.height) / 2;
    }
    // Moved without repainting, since Redraw at the end paints the whole window; the WM_SIZE this
    // causes is ignored while layout is suspended.
    if ((style & WindowStyle::kCentre) || options.rect) MoveWindow(hwnd_, rect.x, rect.y, rect.width, rect.height, FALSE);

    RefreshWindowRect();
    BuildTitleButtons(style);
    titleFont_ = options.titleFont.value_or(DefaultFontSpec());
    titleText_ = MakeTextResources(titleFont_);
    // The title is set only after the font resources exist, because Title recomputes the caption.
    if (options.title) Title(*options.title);

    ByteSet encoded = options.background.value_or(DefaultWindowBackground());
    UniqueGpBitmap picture;
    // An empty byte set or a failed decode leaves picture empty, and backgroundStyle is then used
    // as the colour.
    if (!encoded.empty()) picture = DecodeImage(encoded);
    if (picture) {
        backgroundImage_ = std::move(picture);
        // The current and previous colours start equal, both taken from the decoded picture.
        backgroundColour_ = previousColour_ = RepresentativeColour(backgroundImage_.get());
        backgroundMode_ = options.backgroundStyle;
    } else {
        backgroundColour_ = previousColour_ = static_cast<ArgbColour>(options.backgroundStyle);
    }

    // Layout resumes here, then title buttons, surfaces and caption are built in that order before
    // the first redraw.
    layoutSuspended_ = false;
    LayoutTitleButtons();
    RebuildSurfaces();
    ComputeCaption();
    Redraw();
    // The handle joins the process list only once creation has fully succeeded.
    Layer().windows.push_back(hwnd_);
    return true;
}

// Reached by an explicit call or from WM_DESTROY; a second call returns at once because hwnd_ is
// already null.
void SkinWindow::Destroy() {
    if (!hwnd_) return;
    HWND hwnd = hwnd_;
    // HandleMessage sets destroyed_ before calling here for WM_DESTROY; setting it now also ends
    // RunCloseEffect's message loop.
    const bool fromDestroyMessage = destroyed_;  // WM_DESTROY: the system is already destroying it
    destroyed_ = true;

    // Must come before hwnd_ is cleared: StopAnimation and StopSettling kill their timers only
    // while hwnd_ is set.
    StopAnimation();
    StopSettling();
    if (int position = Objects().Find(ObjectId())) Objects().Remove(position);

    tooltip_.Hide();
    main_.Release();
    background_.Release();
    layerPrevious_.Release();
    layerCurrent_.Release();
    previousImage_.reset();
    backgroundImage_.reset();
    iconImage_.reset();
    ReleaseTextResources(titleText_);

    auto oldProc = reinterpret_cast<WNDPROC>(GetUiProperty(hwnd, WindowProperty::kOldProc));
    // As in the destructor, the original procedure is restored before the properties go, so later
    // messages for this handle bypass HostRouter.
    if (oldProc) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
    for (const char* name : {WindowProperty::kOldProc, WindowProperty::kThis, WindowProperty::kFocus,
                             WindowProperty::kMouseOn, WindowProperty::kMouseCapture, WindowProperty::kMainDc,
                             WindowProperty::kMainGraphics, WindowProperty::kBackgroundDc,
                             WindowProperty::kBackgroundGraphics, WindowProperty::kObjectId})
        SetUiProperty(hwnd, name, 0);
    windowDc_ = ::WindowDc();
    title_.clear();
    titleButtons_.clear();
    alpha_ = 255;
    effect_.Stop();
    Unregister();
    hwnd_ = nullptr;
    rect_ = {};
    maximised_ = false;
    mouseInside_ = false;
    presentedOnce_ = false;
    presentTimerArmed_ = false;
    pendingPresent_ = {};
    closing_ = false;

    // A system-driven destroy is not repeated; an adopted window is destroyed here too, and
    // hostWindow_ is then cleared.
    if (!fromDestroyMessage) DestroyWindow(hwnd);
    hostWindow_ = nullptr;

    auto& list = Layer().windows;
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    // With no window left, the action runs; without one, TerminateProcess ends the process with
    // code 0 at once, without static destructors.
    if (list.empty()) {
        if (Layer().lastWindowAction)
            Layer().lastWindowAction();
        else
            TerminateProcess(GetCurrentProcess(), 0);
    }
}

// A nullopt argument leaves that hook unchanged; an optional holding an empty function replaces
// the hook with an empty one.
void SkinWindow::SetHooks(std::optional<TitleButtonHook> titleButton, std::optional<MessageHook> pre,
                          std::optional<MessageHook> post) {
    if (titleButton) titleButtonHook_ = std::move(*titleButton);
    if (pre) preHook_ = std::move(*pre);
    if (post) postHook_ = std::move(*post);
}

std::string SkinWindow::Tooltip(std::optional<std::string> text) {
    // The tooltip area is the whole window, from 0,0 to the cached width and height; the current
    // text is returned whether or not one was shown.
    if (text) tooltip_.Show(hwnd_, *text, UiRect{0, 0, rect_.width, rect_.height});
    return tooltip_.Text();
}

// ---- geometry and state ----------------------------------------------------------------------------------

void SkinWindow::RefreshWindowRect() {
    if (!hwnd_) return;
    RECT r;
    // On failure, rect_ keeps its old value.
    if (GetWindowRect(hwnd_, &r)) rect_ = {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void SkinWindow::Move(std::optional<int> x, std::optional<int> y, std::optional<int> width, std::optional<int> height) {
    if (!hwnd_) return;
    // Settling stops first so that a pending settle tick cannot pull the window back to its
    // earlier home rectangle.
    StopSettling();
    MoveWindow(hwnd_, x.value_or(rect_.x), y.value_or(rect_.y), width.value_or(rect_.width),
               height.value_or(rect_.height), TRUE);
    RefreshWindowRect();
}

std::wstring SkinWindow::Title(std::optional<std::wstring> title) {
    if (title) {
        title_ = *title;
        // The native window text is kept equal to title_, and the caption is recomputed only when
        // a title is given.
        if (hwnd_) SetWindowTextW(hwnd_, title_.c_str());
        ComputeCaption();
    }
    return title_;
}

std::string SkinWindow::TitleText() const { return TextFromWide(title_); }

bool SkinWindow::Draggable(std::optional<bool> on) {
    if (on) draggable_ = *on;
    return draggable_;
}

bool SkinWindow::Resizable(std::optional<bool> on) {
    if (on) resizable_ = *on;
    return resizable_;
}

int SkinWindow::CornerRadius(std::optional<int> radius, bool redraw) {
    if (radius) {
        // Negative radii become 0, which removes the region.
        cornerRadius_ = std::max(0, *radius);
        ApplyRoundRegion();
        if (redraw) Redraw();
    }
    return cornerRadius_;
}

void SkinWindow::ApplyRoundRegion() {
    if (!hwnd_) return;
    if (cornerRadius_ >= 1) {
        // The system owns the region once it is set: nothing to release here.
        HRGN region = CreateRoundRectRgn(0, 0, rect_.width, rect_.height, cornerRadius_, cornerRadius_);
        // On success SetWindowRgn takes ownership of the region; only a refused region is deleted
        // here.
        if (region && !SetWindowRgn(hwnd_, region, TRUE)) DeleteObject(region);
    } else {
        SetWindowRgn(hwnd_, nullptr, TRUE);
    }
}

void SkinWindow::Redraw(bool update) {
    if (!hwnd_) return;
    // A layered window is presented whole at once; any other is invalidated and painted through
    // WM_PAINT, synchronously only when update is true.
    if (Layered()) {
        PresentNow(UiRect{0, 0, rect_.width, rect_.height});
    } else {
        InvalidateRect(hwnd_, nullptr, TRUE);
        if (update) UpdateWindow(hwnd_);
    }
}

void SkinWindow::RebuildAndRedraw() {
    RebuildSurfaces();
    Redraw();
}

void SkinWindow::Relayout() {
    LayoutTitleButtons();
    // Order matters: title buttons are placed first, then descendants are told to relayout, then
    // surfaces are rebuilt and redrawn.
    if (int position = Objects().Find(ObjectId())) Objects().SendToDescendants(position, UiEvent::kRelayout);
    RebuildSurfaces();
    Redraw();
}

bool SkinWindow::Show(std::optional<bool> show) {
    if (!hwnd_) return false;
    if (show) ShowWindow(hwnd_, *show ? SW_SHOW : SW_HIDE);
    return IsWindowVisible(hwnd_) != FALSE;
}

bool SkinWindow::Enabled(std::optional<bool> enabled) {
    if (!hwnd_) return false;
    if (enabled) EnableWindow(hwnd_, *enabled);
    return IsWindowEnabled(hwnd_) != FALSE;
}

void SkinWindow::LeaveTopmost() {
    if (hwnd_) SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void SkinWindow::SendToBottom() {
    if (hwnd_) SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool SkinWindow::Topmost(std::optional<bool> on) {
    if (!hwnd_) return false;
    if (on) SetWindowPos(hwnd_, *on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The result is read back from the extended style, so it reflects what the system applied.
    return (GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool SkinWindow::Layered(std::optional<bool> on, bool redraw) {
    if (!hwnd_) return false;
    LONG ex = GetWindowLongW(hwnd_, GWL_EXSTYLE);
    if (on) {
        LONG wanted = *on ? (ex | WS_EX_LAYERED) : (ex & ~WS_EX_LAYERED);
        // presentedOnce_ resets only on a real change, but a requested redraw happens either way.
        if (wanted != ex) {
            SetWindowLongW(hwnd_, GWL_EXSTYLE, wanted);
            presentedOnce_ = false;  // a newly layered window shows nothing until it is presented whole
        }
        ex = wanted;
        if (redraw) Redraw();
    }
    return (ex & WS_EX_LAYERED) != 0;
}

void SkinWindow::SetAlpha(int alpha, bool redraw) {
    // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
    alpha_ = alpha & 0xFF;
    if (redraw) Redraw();
}

void SkinWindow::SetShowEffect(int kind, int intervalMs) {
    showEffect_ = kind;
    // Zero or negative intervals become 16 ms; the close effect below follows the same rule.
    showInterval_ = intervalMs > 0 ? intervalMs : 16;
}

void SkinWindow::SetCloseEffect(int kind, int intervalMs) {
    closeEffect_ = kind;
    closeInterval_ = intervalMs > 0 ? intervalMs : 16;
}

void SkinWindow::SetBackgroundMargins(int left, int top, int right, int bottom) { margins_ = {left, top, right, bottom}; }

void SkinWindow::SetBackgroundTransparency(int value) {
    // Clamped to 0..255, so 300 gives 255; all three fields start at the same value.
    previousTransparency_ = backgroundTransparency_ = targetTransparency_ = std::clamp(value, 0, 255);
}

// ---- animations ------------------------------------------------------------------------------------------

void SkinWindow::StopAnimation(bool redraw) {
    // Both timers: a close that interrupts a show must not leave the show's timer stepping the same
    // counter.
    if (hwnd_) {
        // Both possible effect ids are killed: the hide or close id (high word 0) and the show id
        // (high word 1).
        KillTimer(hwnd_, kEffectTimer);
        KillTimer(hwnd_, MAKELONG(kEffectTimer, 1));
    }
    effectTimer_ = 0;
    effect_.Stop();
    effectState_ = {};
    if (redraw) Redraw();
}

void SkinWindow::FirstFrameShown() {
    if (!firstFrameHook_) return;
    // The hook is moved out and cleared before it runs, so it fires at most once, and a hook that
    // installs a new one is not wiped afterwards.
    auto hook = std::move(firstFrameHook_);
    firstFrameHook_ = nullptr;
    hook();
}

void SkinWindow::StartSettling(UiRect home) {
    settleRect_ = home;
    settleChecksLeft_ = kSettleChecks;
    // Without a timer, one check is left, so the direct SettleTick call that follows in OnTimer
    // makes a single pass.
    if (hwnd_ && !SetTimer(hwnd_, kSettleTimer, kSettleIntervalMs, nullptr)) settleChecksLeft_ = 1;
}

void SkinWindow::StopSettling() {
    if (settleChecksLeft_ > 0 && hwnd_) KillTimer(hwnd_, kSettleTimer);
    settleChecksLeft_ = 0;
}

// Each tick uses up one check and the last kills the timer; a hidden, maximised or minimised
// window ends settling.
void SkinWindow::SettleTick() {
    if (settleChecksLeft_ <= 0 || !hwnd_) {
        StopSettling();
        return;
    }
    if (--settleChecksLeft_ == 0) KillTimer(hwnd_, kSettleTimer);
    if (!IsWindowVisible(hwnd_) || IsZoomed(hwnd_) || IsIconic(hwnd_)) {
        StopSettling();
        return;
    }
    RECT r;
    if (!GetWindowRect(hwnd_, &r)) return;
    const UiRect now{r.left, r.top, r.right - r.left, r.bottom - r.top};
    // Nothing is done once the window sits at its home rectangle and has been presented at least
    // once.
    if (now == settleRect_ && presentedOnce_) return;
    const bool resized = now.width != settleRect_.width || now.height != settleRect_.height;
    // rect_ is forced to the home rectangle whatever the system reported, then applied by
    // presenting (layered) or by SetWindowPos.
    rect_ = settleRect_;
    if (Layered()) {
        // A layered window takes its place and size from the frame presented to it.
        if (main_.width() != rect_.width || main_.height() != rect_.height) RebuildSurfaces();
        presentedOnce_ = false;
        PresentNow(UiRect{0, 0, rect_.width, rect_.height});
    } else {
        SetWindowPos(hwnd_, nullptr, rect_.x, rect_.y, rect_.width, rect_.height, SWP_NOZORDER | SWP_NOACTIVATE);
        if (resized) Redraw();
    }
}

void SkinWindow::StartEffect(UINT_PTR timerId, int intervalMs) {
    StopAnimation();
    StopSettling();
    effectState_ = {};
    effectState_.running = true;
    effect_.Start(hwnd_, main_.dc(), static_cast<std::uint8_t>(alpha_));
    // The region is removed so effect frames are not clipped by rounded corners; OnTimer restores
    // it when the run finishes.
    SetWindowRgn(hwnd_, nullptr, FALSE);
    effectTimer_ = timerId;
    // On timer failure, running is false again, so RunCloseEffect's loop exits at once.
    if (!SetTimer(hwnd_, timerId, static_cast<UINT>(intervalMs), nullptr)) {
        // No timer, no animation: finish at once rather than leave a close waiting for ever.
        effect_.Stop();
        effectState_ = {};
        effectTimer_ = 0;
    }
}

void SkinWindow::RunCloseEffect() {
    if (closeEffect_ != 0) {
        showEffect_ = 0;  // the close kind plays, and the window has no show effect afterwards
        StartEffect(kEffectTimer, closeInterval_);
    } else {
        // Reached only when showEffect_ is set (WM_CLOSE checks both): with high word 0, OnTimer
        // plays the show effect's hide steps.
        StartEffect(kEffectTimer, showInterval_);
    }
    // Pump until the run ends. Messages of other windows go on meanwhile; a quit message is handed back
    // to the loop that waits for it.
    MSG msg;
    // Ends when the run finishes, when Destroy clears hwnd_, or when the window is destroyed.
    while (effectState_.running && hwnd_ && !destroyed_) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // GetMessageW returns 0 for WM_QUIT; the quit is posted again with its exit code so
            // the outer loop also ends.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void SkinWindow::OnTimer(UINT_PTR id) {
    if (LOWORD(id) == kEffectTimer) {
        if (!effectState_.running) {
            KillTimer(hwnd_, id);
            return;
        }
        const bool showing = HIWORD(id) == 1;
        bool finished;
        // When a show effect is set, it drives both directions; otherwise the close effect's hide
        // step runs.
        if (showEffect_ != 0)
            finished = showing ? effect_.ShowStep(showEffect_, effectState_) : effect_.HideStep(showEffect_, effectState_);
        else
            finished = effect_.HideStep(closeEffect_, effectState_);
        // Called on every show tick, but FirstFrameShown runs its hook only once.
        if (showing && showEffect_ != 0) FirstFrameShown();
        if (finished) {
            KillTimer(hwnd_, id);
            effectTimer_ = 0;
            effectState_.running = false;
            const UiRect home = effect_.Home();
            // Settling follows only a show run whose home rectangle has a positive size.
            const bool settle = showing && home.width > 0 && home.height > 0;
            if (settle) {
                // Presenting was skipped during the run: put the real picture (with whatever the controls
                // drew meanwhile) on screen, at the window's own rectangle whatever the last answer of the
                // window system said.
                StartSettling(home);
                SettleTick();
            }
            // Runs after every finished run, restoring the rounded region removed by StartEffect.
            ApplyRoundRegion();
            if (showing && !settle) {
                presentedOnce_ = false;
                Redraw();
            }
        }
        return;
    }
    // Ids with low word 301 go to OnTitleFadeTick with their high word.
    if (LOWORD(id) == 301) OnTitleFadeTick(HIWORD(id));
    if (id == kSettleTimer) {
        SettleTick();
        return;
    }
    // A pending area with positive width is presented; otherwise the whole window is.
    if (id == kPresentTimer) PresentNow(pendingPresent_.width > 0 ? pendingPresent_ : UiRect{0, 0, rect_.width, rect_.height});
}

// ---- the event method --------------------------------------------------------------------------------------

LRESULT SkinWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd_) return 0;
    // Destroy may clear hwnd_ and kOldProc during handling, so the handle and the original
    // procedure are read up front; after WM_DESTROY the message still reaches the original
    // procedure.
    HWND hwnd = hwnd_;
    const auto oldProc = reinterpret_cast<WNDPROC>(GetUiProperty(hwnd, WindowProperty::kOldProc));
    LRESULT result = 0;
    // A pre hook returning true ends handling with its result, with no chaining.
    if (preHook_ && preHook_(hwnd, message, wParam, lParam, &result)) return result;

    // The casts keep coordinates signed, so 0xFFF6 reads as -10 on screens left of or above the
    // primary one.
    const POINT raw{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_PAINT: {
        PaintDc paint(hwnd);
        main_.Flush();
        // The whole main surface is copied after Flush, whatever region was invalidated.
        BitBlt(paint.get(), 0, 0, rect_.width, rect_.height, main_.dc(), 0, 0, SRCCOPY);
        break;
    }
    case WM_MOVE:
        RefreshWindowRect();
        if (moveCursorShown_) {
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            moveCursorShown_ = false;
        }
        break;
    case WM_SIZE:
        RefreshWindowRect();
        if (!layoutSuspended_) {
            LayoutTitleButtons();
            ComputeCaption();
            RebuildSurfaces();
            Redraw();
        }
        // The region is re-applied on every size change except during an effect run, when it is
        // deliberately removed.
        if (cornerRadius_ >= 1 && !effectState_.running) ApplyRoundRegion();
        break;
    case WM_NCLBUTTONDOWN:
    case WM_ENTERSIZEMOVE:
        StopSettling();  // the user takes the window elsewhere
        if (message == WM_ENTERSIZEMOVE) break;
        // Only a non-client press shows the size-all cursor; the next WM_MOVE puts the arrow back.
        SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
        moveCursorShown_ = true;
        break;
    case WM_TIMER: OnTimer(wParam); break;
    case WM_MOUSEMOVE: OnMouseMove(raw); break;
    case WM_LBUTTONDOWN: OnLeftButtonDown(raw); break;
    case WM_LBUTTONUP: TitleButtonMouse(Shifted(raw), WM_LBUTTONUP); break;
    case WM_LBUTTONDBLCLK: OnLeftDoubleClick(raw); break;
    case WM_MOUSELEAVE:
        TitleButtonMouse(std::nullopt, WM_MOUSELEAVE);
        mouseInside_ = false;
        break;
    case WM_DESTROY:
        // Setting destroyed_ first tells Destroy not to call DestroyWindow again.
        destroyed_ = true;
        Destroy();
        break;
    case WM_SETFOCUS:
        if (followFocus_ == 1) PublishFocusColour();
        break;
    case WM_CLOSE:
        // A close that arrives while a close effect plays (a second click on the close button, say) is
        // taken by the first one: the window is destroyed once, after its animation.
        if (closing_) return 0;
        if (closeEffect_ != 0 || showEffect_ != 0) {
            closing_ = true;
            RunCloseEffect();
            // If the window was destroyed during the run, nothing is chained; otherwise the close
            // continues to the post hook and the original or default procedure, and DefWindowProcW
            // answers WM_CLOSE by destroying the window.
            if (destroyed_ || !hwnd_ || !IsWindow(hwnd)) return 0;
            closing_ = false;
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        // Shown without a show run: the frames skipped while hidden go on screen now.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Covers a layered window shown without an effect run, which would otherwise stay blank
        // until something presents it.
        if (pos && (pos->flags & SWP_SHOWWINDOW) && Layered() && !effectState_.running && !presentedOnce_) {
            RefreshWindowRect();
            PresentNow(UiRect{0, 0, rect_.width, rect_.height});
        }
        break;
    }
    case WM_SHOWWINDOW:
        // lParam != 0: shown or hidden because the owner was minimised or restored; not animated.
        if (showEffect_ != 0 && lParam == 0) StartEffect(MAKELONG(kEffectTimer, wParam ? 1 : 0), showInterval_);
        break;
    // Sent straight to DefWindowProcW, skipping the post hook and the original procedure.
    case WM_IME_CHAR: return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
        // The message != 0 test keeps WM_NULL from matching when UpdateRectMessage yields 0;
        // lParam must point to a UiRect.
        if (message != 0 && message == UpdateRectMessage() && lParam) Present(*reinterpret_cast<const UiRect*>(lParam));
        break;
    }

    if (postHook_ && postHook_(hwnd, message, wParam, lParam, &result)) return result;
    // Chains to the procedure that was in place before subclassing, or to the default procedure
    // when there was none.
    if (oldProc) return CallWindowProcW(oldProc, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
