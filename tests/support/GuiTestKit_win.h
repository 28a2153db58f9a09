// GuiTestKit — in-process tests of skinned windows and controls, under Wine or Windows.
//
// Windows and controls are created in the test program itself; input arrives as the synthetic messages
// the system would send (through the window procedure, so the host router and the window's event method
// see exactly what a user's input produces); animations and blinking are advanced by delivering WM_TIMER
// ticks instead of waiting; what is drawn is read back from the window's own main surface (the "QEUI_MDC"
// property), not from the screen. See tests/support/README.md for one example of each use.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/SkinControl.h"
#include "skin/Colour.h"
#include "skin/SkinWindow.h"
#include "skin/Surface.h"
#include "skin/UiObject.h"

// Starts the toolkit once per test program, makes "the last window was destroyed" count instead of ending
// the test program, and lets every animation tick draw (the program draws fast animations at most 25 times
// a second).
void StartGuiTests();
// How often the last SkinWindow went since the program started (the program itself would have ended).
int LastWindowEndings();

// A SkinWindow for one test: created at construction (not shown unless asked), destroyed at the end of
// the scope if still alive. The default is a 300 x 200 window at (100, 100) without title buttons.
class TestWindow {
public:
    explicit TestWindow(SkinWindowOptions options = DefaultOptions(), bool show = false);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    static SkinWindowOptions DefaultOptions();
    SkinWindow& operator*() noexcept { return window_; }
    SkinWindow* operator->() noexcept { return &window_; }
    [[nodiscard]] HWND hwnd() const noexcept { return window_.WindowHandle(); }
    [[nodiscard]] UiObjectId id() const noexcept { return window_.Id(); }

private:
    SkinWindow window_;
};

// ---- input, as the system delivers it ------------------------------------------------------------------
// A mouse message at a client point (wParam: MK_ flags).
LRESULT SendMouse(HWND window, UINT message, int x, int y, WPARAM keys = 0);
void MouseMove(HWND window, int x, int y);
void LeftClick(HWND window, int x, int y);                 // down then up at the point
void LeftDrag(HWND window, int fromX, int fromY, int toX, int toY);  // down, one move, up
void RightClick(HWND window, int x, int y);
void SendWheel(HWND window, int delta);
void KeyPress(HWND window, UINT virtualKey);               // WM_KEYDOWN then WM_KEYUP
// WM_CHAR for every UTF-16 unit (surrogate pairs as two messages, as the system sends them).
void TypeText(HWND window, std::u16string_view text);

// ---- time ----------------------------------------------------------------------------------------------
// Delivers `count` WM_TIMER messages with that id to the window, as if the timer had fired.
void TickTimer(HWND window, UINT_PTR id, int count = 1);
// Delivers `count` ticks of a control's timer (its own id, e.g. -1 for the fade-in) through the timer table,
// as the system's timer would. Nothing happens when the control has no such timer.
void TickControl(ControlHandle control, std::intptr_t timerId, int count = 1);
// Handles every message waiting for this thread (no waiting).
void PumpMessages();
// Handles messages until `condition` holds or `timeoutMs` passes; true when it held. For what only the
// system can finish (a close effect driven by real timers, another thread's work) — never a fixed sleep.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

// ---- reading what was drawn ------------------------------------------------------------------------------
// The pixel (x, y) of the window's main surface as 0xAARRGGBB (premultiplied alpha); 0 outside.
ArgbColour WindowPixel(HWND window, int x, int y);
// The same without the alpha byte.
inline WinColour WindowRgb(HWND window, int x, int y) { return WindowPixel(window, x, y) & 0x00FFFFFFu; }
// The size of the bitmap selected into the window's main surface DC.
UiSize WindowSurfaceSize(HWND window);
// Writes the window's main surface as a PNG, composed over a desktop-like colour as a layered window would
// be seen, whole or only the part `crop`. Creates the folder. False when nothing could be written.
bool SaveWindowPng(HWND window, const std::wstring& path, std::optional<UiRect> crop = std::nullopt);
// Writes a surface as an opaque PNG (premultiplied pixels as they are). Creates the folder.
bool SaveSurfacePng(const Surface& surface, const std::wstring& path);
// Places pictures side by side (left to right, top aligned) into one PNG with a gap between them.
bool SavePngStrip(const std::vector<std::wstring>& pictures, const std::wstring& path);

// ---- the object list -----------------------------------------------------------------------------------
std::vector<UiObjectId> ObjectListIds();
