/*
 * Makes one Win32 tooltip control per SkinTooltip for a rectangle of the owner window. Every show
 * goes through Show, which calls Hide first, so an old window is destroyed before a new one is
 * made.
 */
#include "skin/SkinTooltip.h"

#include <commctrl.h>

#include "base/TextCodec.h"

namespace {

// The tooltip class comes from the common controls, which must be initialised before its first window.
void InitCommonControlsOnce() {
    // Runs only on the first call; a failed initialisation is not retried.
    static const bool done = [] {
        INITCOMMONCONTROLSEX init{};
        init.dwSize = sizeof init;
        init.dwICC = ICC_WIN95_CLASSES;
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)done;
}

}  // namespace

void SkinTooltip::Show(HWND owner, const std::string& text, UiRect rect, bool balloon, bool centred) {
    // Hide clears text_, so the new text and rectangle are stored after it; an empty text or no
    // owner then leaves no window.
    Hide();
    rect_ = rect;
    text_ = text;
    if (text.empty() || !owner) return;
    InitCommonControlsOnce();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"",
                              balloon ? TTS_BALLOON : (TTS_ALWAYSTIP | TTS_NOPREFIX), CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
    if (!window_) return;
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::wstring wide = WideFromText(text);
    TTTOOLINFOW tool{};
    // The size of the tool record the oldest common controls know: it works with every version.
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    // TTF_SUBCLASS lets the tooltip watch the owner's mouse messages itself; uId 0 names the one
    // tool.
    tool.uFlags = TTF_SUBCLASS | (centred ? TTF_CENTERTIP : 0);
    tool.hwnd = owner;
    tool.uId = 0;
    tool.rect = RECT{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    tool.hinst = instance;
    tool.lpszText = wide.data();
    SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void SkinTooltip::UpdateText(HWND owner, const std::string& text, UiRect rect) {
    // Uses the default look: no balloon, not centred.
    if (window_ && text != text_) Show(owner, text, rect);
}

void SkinTooltip::Reshow(HWND owner, UiRect rect) {
    if (window_) {
        // Copied first because Hide inside Show clears text_, which a reference to text_ would
        // then read as empty.
        std::string text = text_;
        Show(owner, text, rect);
    }
}

void SkinTooltip::Hide() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    text_.clear();
}
