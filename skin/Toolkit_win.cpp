#include "skin/Toolkit.h"

#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"
#include "skin/ToolkitDefaults.h"
#include "base/WinOwners.h"

namespace {

struct ToolkitState {
    bool initialised = false;
    ULONG_PTR gdiplusToken = 0;
    bool gdiplusRunning = false;
    UINT updateRectMessage = 0;
    WNDPROC defWindowProc = nullptr;
    AlphaBlendFunction alphaBlend = nullptr;
    MenuPopupState menu;
};

ToolkitState& State() {
    static ToolkitState state;
    return state;
}

// GetProcAddress hands back a generic function pointer; going through void(*)() keeps the conversion to
// the real signature explicit without a cast-function-type warning.
template <typename F>
F ResolveByName(const char* library, const char* function) {
    // The libraries stay loaded for the life of the process (user32 and msimg32 are never unloaded).
    HMODULE module = LoadLibraryA(library);
    if (!module) return nullptr;
    FARPROC proc = GetProcAddress(module, function);
    return proc ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc)) : nullptr;
}

LRESULT CallDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A drop-down list closes when it loses the focus and never by WM_CLOSE (its owner hides it).
LRESULT CALLBACK DropDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KILLFOCUS: ShowWindow(window, SW_HIDE); break;
    case WM_CLOSE: return 0;
    default: break;
    }
    return CallDefault(window, message, wParam, lParam);
}

// A first-level menu. Activating it (or it losing activation) clears the submenu flag; when the focus then
// leaves it for its submenu, the submenu's own activation has set the flag again, so the menu stays open.
LRESULT CALLBACK MenuProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MenuPopupState& menu = State().menu;
    switch (message) {
    case WM_ACTIVATE:
        menu.firstLevelMenu = window;
        menu.submenuActive = false;
        break;
    case WM_KILLFOCUS:
        if (!menu.submenuActive) ShowWindow(window, SW_HIDE);
        break;
    case WM_CLOSE: return 0;
    default: break;
    }
    return CallDefault(window, message, wParam, lParam);
}

// A submenu closes on focus loss and takes its first-level menu with it while the flag says the focus had
// gone into the submenu. Only a new activation of a first-level menu clears the flag.
LRESULT CALLBACK SubmenuProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MenuPopupState& menu = State().menu;
    switch (message) {
    case WM_ACTIVATE:
        menu.submenu = window;
        menu.submenuActive = true;
        break;
    case WM_KILLFOCUS:
        ShowWindow(window, SW_HIDE);
        if (menu.submenuActive && menu.firstLevelMenu && IsWindow(menu.firstLevelMenu))
            ShowWindow(menu.firstLevelMenu, SW_HIDE);
        break;
    case WM_CLOSE: return 0;
    default: break;
    }
    return CallDefault(window, message, wParam, lParam);
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
    if (!procedure) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = name;
    // No instance, icon, cursor or background brush: these windows set their cursor themselves and paint
    // their whole area. A failed registration (already registered, out of atoms) is not fatal.
    RegisterClassExW(&wc);
}

}  // namespace

void InitToolkit() {
    ToolkitState& s = State();
    if (s.initialised) return;  // a second run would reset the application's defaults and re-register
    s.initialised = true;

    Gdiplus::GdiplusStartupInput input{};
    input.GdiplusVersion = 1;
    s.gdiplusRunning = Gdiplus::GdiplusStartup(&s.gdiplusToken, &input, nullptr) == Gdiplus::Ok;

    s.updateRectMessage = RegisterWindowMessageA(kUpdateRectMessageName);

    s.defWindowProc = ResolveByName<WNDPROC>("user32.dll", "DefWindowProcW");
    s.alphaBlend = ResolveByName<AlphaBlendFunction>("msimg32.dll", "AlphaBlend");

    RegisterWindowClass(kWindowClassName, s.defWindowProc);
    RegisterWindowClass(kDropDownClassName, DropDownProcedure);
    RegisterWindowClass(kMenuClassName, MenuProcedure);
    RegisterWindowClass(kSubmenuClassName, SubmenuProcedure);

    DefaultFace(TextFromWide(ChooseDefaultFace(FontFamilyExists)));
    TextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);

    LoadSkin(BuiltinResource(kDefaultSkinResource));  // also sets the title-button margins

    DefaultFontSize(12);
    DefaultTextColour(0xFE000000);
    DefaultSecondColour(0xFEFFFFFF);
    DefaultWindowStyle(43);
    DefaultTextStyle(FontStyle::kShadow | FontStyle::kLineCentre | FontStyle::kAlignCentre | 16);
    TransitionAnimations(true);
}

bool ToolkitInitialised() { return State().initialised; }
bool GdiplusRunning() { return State().gdiplusRunning; }
UINT UpdateRectMessage() { return State().updateRectMessage; }
WNDPROC DefaultWindowProcedure() { return State().defWindowProc; }
AlphaBlendFunction AlphaBlendRoutine() { return State().alphaBlend; }
AlphaBlendFunction SetAlphaBlendRoutine(AlphaBlendFunction routine) {
    AlphaBlendFunction previous = State().alphaBlend;
    State().alphaBlend = routine;
    return previous;
}
MenuPopupState& MenuPopup() { return State().menu; }
