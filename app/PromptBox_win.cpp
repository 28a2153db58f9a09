/*
 * Builds and runs the one prompt of the process. PromptBox fills in the request's defaults,
 * measures the message and recreates the shared window with its band labels, message label,
 * optional icon and one or two buttons. It then disables the owner and blocks in a nested message
 * loop. A message hook on the window turns clicks, Enter and Escape into ClosePrompt, which stores
 * the result and sends WM_CLOSE. The WM_CLOSE branch gives the owner back its enabled state and
 * posts the quit message that ends the loop, after which PromptBox restores the owner's topmost
 * state and returns the stored result.
 */
#include "app/PromptBox.h"

#include <algorithm>
#include <memory>

#include "app/Application.h"
#include "controls/SkinButton.h"
#include "controls/SkinLabel.h"
#include "controls/SkinPictureBox.h"
#include "skin/ObjectList.h"
#include "skin/SkinImageSet.h"
#include "skin/SkinWindow.h"
#include "skin/TextResources.h"

namespace {

// Converts this file's UTF-8 literals into the program's own text encoding.
std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

// The one prompt of the process: its window and controls, rebuilt for every prompt.
struct PromptState {
    SkinWindow window;
    SkinLabel labels[3];
    SkinButton buttons[2];
    SkinPictureBox icon;
    // Set just before the window is shown and cleared by a close or by a second request;
    // OpenPromptWindow and the re-entry test in PromptBox read it.
    bool open = false;
    HWND owner = nullptr;
    // Recorded when the owner is disabled, so RestoreOwner can give back a disabled state that
    // another modal window had set.
    bool ownerWasEnabled = true;
    bool ownerWasTopmost = false;
    // Written only by ClosePrompt, so a close through the title bar leaves the value of the prompt
    // before.
    int result = 0;
    PromptObserver observer;
};

PromptState& State() {
    // Allocated once and never deleted, so no destructor runs on the window or controls at process
    // exit.
    static PromptState* state = new PromptState;  // lives as long as the process, like the windows it shows
    return *state;
}

// Gives the owner back what it had before the prompt: enabled only if it was.
void RestoreOwner(PromptState& s) {
    // The IsWindow test skips an owner that was destroyed while the prompt was open.
    if (s.owner && IsWindow(s.owner)) EnableWindow(s.owner, s.ownerWasEnabled ? TRUE : FALSE);
}

// The result is stored before WM_CLOSE is sent, because the WM_CLOSE hook posts the quit message
// and PromptBox reads s.result as soon as the loop returns.
void ClosePrompt(PromptState& s, int result) {
    RestoreOwner(s);
    s.result = result;
    s.open = false;
    if (s.window.WindowHandle()) SendMessageW(s.window.WindowHandle(), WM_CLOSE, 0, 0);
}

// The yes/no types are information, question and warning, each plus 4.
bool YesNo(int type) { return type == 68 || type == 36 || type == 52; }

}  // namespace

PromptObserver SetPromptObserver(PromptObserver observer) {
    // Moving the old observer out leaves the slot empty until the new one is stored, and hands the
    // old one back to the caller.
    PromptObserver previous = std::move(State().observer);
    State().observer = std::move(observer);
    return previous;
}

HWND OpenPromptWindow() { return State().open ? State().window.WindowHandle() : nullptr; }

PromptView CurrentPrompt() {
    PromptState& s = State();
    // Pointers into the shared state are returned even for controls this prompt did not create;
    // labels[2] is the message label.
    return {&s.window, {&s.buttons[0], &s.buttons[1]}, &s.labels[2], &s.icon};
}

PromptGeometry MeasurePrompt(std::string_view message) {
    // One line of unlimited width in the default face at 12 (world units), regular.
    TextResources text = MakeTextResources(MakeFontSpec(0, T("微软雅黑"), 12), /*noWrap=*/true);
    const UiSize measured = MeasureText(WideFromText(message), text);
    PromptGeometry g;
    // Example: a message measuring 150 x 20 gives W = 214, H = 64 and a 320 x 140 window; one
    // measuring 300 x 80 gives a 406 x 156 window.
    g.messageWidth = std::max(measured.width, 214);
    g.messageHeight = std::max(measured.height, 64);
    g.windowWidth = g.messageWidth + 106;
    g.windowHeight = g.messageHeight + 76;
    return g;
}

int PromptBox(HWND owner, std::string_view message, std::string_view title, int showEffect,
              std::optional<int> closeEffect, int type) {
    PromptRequest r;
    r.owner = owner;
    r.message = std::string(message);
    r.title = std::string(title);
    r.showEffect = showEffect;
    r.closeEffect = closeEffect;
    r.type = type;
    return PromptBox(r);
}

int PromptBox(const PromptRequest& request) {
    PromptState& s = State();
    const int type = request.type;
    const std::string caption1 = request.caption1.value_or(YesNo(type) ? T("是") : T("确定"));
    const std::string caption2 = request.caption2.value_or(T("否"));
    const ArgbColour textColour = request.textColour.value_or(DefaultTextColour());
    const ArgbColour secondColour = request.secondColour.value_or(DefaultSecondColour());
    const int closeEffect = request.closeEffect.value_or(request.showEffect);

    // s.owner still names the open prompt's owner here, so that owner is the one that gets its
    // state back; the open prompt's own loop ends through its WM_CLOSE hook.
    if (s.open) {
        // One prompt at a time: the open one closes and the new message is not shown.
        RestoreOwner(s);
        s.open = false;
        if (s.window.WindowHandle()) SendMessageW(s.window.WindowHandle(), WM_CLOSE, 0, 0);
        return 0;
    }
    s.owner = request.owner;
    const PromptGeometry g = MeasurePrompt(request.message);
    const int W = g.messageWidth, H = g.messageHeight;

    // The old window is destroyed first so Create starts afresh; all the child controls below are
    // created on the new window's id.
    if (s.window.WindowHandle()) s.window.Destroy();  // a window left from an earlier prompt
    s.window.SetBackgroundTransparency(20);
    SkinWindowOptions options;
    options.titleFont = MakeFontSpec(0x1021);
    options.title = WideFromText(request.title.value_or(T("QeUI_提示：")));
    options.rect = UiRect{0, 0, g.windowWidth, g.windowHeight};
    options.style = 51;
    options.background = request.background;
    options.backgroundStyle = 4;
    // The owner has not been disabled yet at this point, so a failed Create leaves it untouched.
    if (!s.window.Create(options)) return 0;
    s.window.SetBackgroundColour();
    const UiObjectId id = s.window.Id();

    const FontSpec bandStyle = MakeFontSpec(0x1020);
    // Two full-width bands span W + 104 pixels; with W = 214 and H = 64, the second band starts at
    // y 70 and measures 318 x 69.
    s.labels[0].Create(id, {1, 30, W + 104, 40}, "", 10000, bandStyle);
    s.labels[1].Create(id, {1, 70, W + 104, H + 5}, "", 10001, bandStyle);
    // The message starts at x 72, to the right of the 40-pixel icon at x 18.
    s.labels[2].Create(id, {72, 38, W + 30, H}, request.message, 999,
                       MakeFontSpec(0x1020, std::nullopt, std::nullopt, textColour, secondColour));

    int iconIndex = 0;  // 1 information, 2 question, 3 error, 4 warning
    switch (type) {
    case 64: case 68: iconIndex = 1; break;
    case 32: case 36: iconIndex = 2; break;
    case 16: iconIndex = 3; break;
    case 48: case 52: iconIndex = 4; break;
    default: break;
    }
    // A type outside this table gets no icon and, below, no button.
    if (iconIndex) s.icon.Create(id, {18, 36, 40, 40}, DecodeImage(SkinImages().MessageIcon(iconIndex)), 0);

    FontSpec buttonStyle = MakeFontSpec();
    buttonStyle.colour = ArgbFromColour(0x800000, 254);
    // -1 means no focus and no beep, which is what any unlisted type keeps.
    int focus = -1, beep = -1;
    if (type == 64) {
        s.buttons[0].Create(id, {W + 24, H + 42, 70, 28}, caption1, buttonStyle, 0, 0, request.icon1);
        focus = 0;
        beep = 64;
    } else if (type == 16 || type == 48 || type == 32) {
        // Error, warning and question share the smaller button; a question beeps with the
        // information sound (64), and the others beep with their own type.
        s.buttons[0].Create(id, {W + 24, H + 44, 66, 24}, caption1, buttonStyle, 0, 0, request.icon1);
        focus = 0;
        beep = type == 32 ? 64 : type;
    } else if (YesNo(type)) {
        // buttons[0] carries caption 2 on the right and gives 0; buttons[1] carries caption 1 at W
        // - 48, gets the focus and gives 5. With W = 214 they sit at x 238 and x 166, 6 pixels
        // apart.
        s.buttons[0].Create(id, {W + 24, H + 44, 66, 24}, caption2, buttonStyle, 0, 0, request.icon2);
        s.buttons[1].Create(id, {W - 48, H + 44, 66, 24}, caption1, buttonStyle, 0, 0, request.icon1);
        focus = 1;
        beep = 64;
    }

    // Setting open before Show lets OpenPromptWindow report the window from the moment it appears.
    s.open = true;
    s.window.SetShowEffect(request.showEffect, 10);
    s.window.SetCloseEffect(closeEffect, 10);
    s.window.Relayout();
    s.window.Layered(true);
    s.window.Show(true);
    if (focus >= 0) s.buttons[focus].SetFocus();
    if (beep >= 0) MessageBeep(static_cast<UINT>(beep));
    // The hook compares these copied handles with the pressed or focused control; in a one-button
    // box buttons[1] was not created for this prompt.
    const ControlHandle button0 = s.buttons[0].Handle(), button1 = s.buttons[1].Handle();
    s.window.SetHooks(std::nullopt, std::nullopt,
                      [&s, button0, button1](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
                          if (message == WM_LBUTTONUP) {
                              const UiObjectId pressed = LastPressedControl();
                              // The non-zero test keeps a zero id from matching the handle of a
                              // button that was not created.
                              if (pressed != 0 && pressed == button0) ClosePrompt(s, 0);
                              else if (pressed != 0 && pressed == button1) ClosePrompt(s, 5);
                          } else if (message == WM_CHAR && wParam == 13) {
                              HWND w = s.window.WindowHandle();
                              const std::intptr_t focused = GetUiProperty(w, WindowProperty::kFocus);
                              // Enter counts only while the prompt window itself has keyboard
                              // focus and its focus property names one of the buttons.
                              if (GetFocus() == w && focused != 0 && focused == button0) ClosePrompt(s, 0);
                              else if (GetFocus() == w && focused != 0 && focused == button1) ClosePrompt(s, 5);
                          } else if (message == WM_CHAR && wParam == 27) {
                              ClosePrompt(s, 0);
                          } else if (message == WM_CLOSE) {
                              // Every close ends here, including the title bar's button, which
                              // bypasses ClosePrompt and so leaves s.result unchanged;
                              // PostQuitMessage ends the nested loop below.
                              RestoreOwner(s);
                              s.open = false;
                              PostQuitMessage(0);
                          }
                          return false;  // every message goes on to the window
                      });
    s.window.Topmost(true);
    // The owner's states are read after this prompt's window is up and just before it is disabled,
    // so an owner that was already disabled gets back a disabled state.
    if (s.owner && IsWindow(s.owner)) {
        s.ownerWasEnabled = IsWindowEnabled(s.owner) != FALSE;
        s.ownerWasTopmost = (GetWindowLongW(s.owner, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        EnableWindow(s.owner, FALSE);
    }
    // The observer sees the finished window with the owner already disabled, just before the loop
    // starts.
    if (s.observer) s.observer(s.window.WindowHandle(), request);

    Application::RunMessageLoop();

    // The topmost state is restored here, after the loop, rather than in RestoreOwner;
    // HWND_NOTOPMOST also clears a topmost flag the owner gained in the meantime.
    if (s.owner && IsWindow(s.owner))
        SetWindowPos(s.owner, s.ownerWasTopmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return s.result;
}
