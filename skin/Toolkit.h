// Toolkit — start-up of the skinned UI and the process-wide state that windows and controls take for
// granted afterwards.
//
// InitToolkit runs once on the UI thread before the first window exists: it starts GDI+ (never shut down),
// registers the private message controls use to ask their host window to put a rectangle on screen,
// resolves DefWindowProcW and AlphaBlend by name, registers the four window classes, fills the
// ToolkitDefaults and loads the built-in skin. No step reports failure: whatever fails stays zero and the
// rest carries on.
//
// The three pop-up classes close themselves on focus loss, which is how a click anywhere outside an open
// menu or drop-down closes it. A first-level menu stays open while the focus moves into its submenu; a
// submenu losing the focus to anything else closes its parent menu too.
#pragma once

#include <windows.h>

inline constexpr wchar_t kWindowClassName[] = L"QeSoft.QeUI.WindowClass.Window";
inline constexpr wchar_t kDropDownClassName[] = L"QeSoft.QeUI.WindowClass.ComboBox";
inline constexpr wchar_t kMenuClassName[] = L"QeSoft.QeUI.WindowClass.menu";
inline constexpr wchar_t kSubmenuClassName[] = L"QeSoft.QeUI.WindowClass.menu1";
inline constexpr char kUpdateRectMessageName[] = "Qe_Msg_WM_UPDATERECT";

using AlphaBlendFunction = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

// Sets everything up; later calls do nothing.
void InitToolkit();
bool ToolkitInitialised();

// Whether GDI+ started (its token is kept for the life of the process).
bool GdiplusRunning();
// The id of the registered message "Qe_Msg_WM_UPDATERECT" (lParam points to a RECT-like {x, y, width,
// height} the host window presents); 0 when registration failed.
UINT UpdateRectMessage();
// DefWindowProcW as resolved from user32.dll: the window procedure of kWindowClassName, which windows of
// the framework subclass.
WNDPROC DefaultWindowProcedure();
// AlphaBlend as resolved from msimg32.dll, or null when it is not available. Draw through AlphaBlendDc
// (Drawing.h), which falls back to blending in software, never through this pointer directly.
AlphaBlendFunction AlphaBlendRoutine();
// Replaces the routine (tests use this to run the software fallback); returns the previous one.
AlphaBlendFunction SetAlphaBlendRoutine(AlphaBlendFunction routine);

// Which menu windows are open, kept by the procedures of the two menu classes.
struct MenuPopupState {
    HWND firstLevelMenu = nullptr;
    HWND submenu = nullptr;
    bool submenuActive = false;  // the focus went into a submenu, so its parent must stay open
};
MenuPopupState& MenuPopup();
