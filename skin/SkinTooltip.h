// SkinTooltip — the system tooltip that windows and controls show over a rectangle of their host window.
//
// One tooltip window per owner, made again whenever the text changes; an empty text means no tooltip. The
// text is our text (GBK) and reaches the system as UTF-16, so it never depends on the Windows code page.
// The common controls are initialised once per process before the first tooltip, and a tooltip window the
// system refuses to create simply leaves none (IsOpen is false).
#pragma once

#include <windows.h>

#include <string>

#include "skin/UiRect.h"

class SkinTooltip {
public:
    SkinTooltip() = default;
    ~SkinTooltip() { Hide(); }
    SkinTooltip(const SkinTooltip&) = delete;
    SkinTooltip& operator=(const SkinTooltip&) = delete;

    // Shows `text` whenever the pointer rests over `rect` (client coordinates of `owner`). A balloon has
    // the rounded balloon look; centred puts the tip below the middle of the rectangle.
    void Show(HWND owner, const std::string& text, UiRect rect, bool balloon = false, bool centred = false);
    // Shows again with a new text, when a tooltip exists and the text differs.
    void UpdateText(HWND owner, const std::string& text, UiRect rect);
    // Shows again with the stored text (the rectangle moved), when a tooltip exists.
    void Reshow(HWND owner, UiRect rect);
    void Hide();
    [[nodiscard]] bool IsOpen() const noexcept { return window_ != nullptr; }

    [[nodiscard]] const std::string& Text() const noexcept { return text_; }
    [[nodiscard]] HWND Window() const noexcept { return window_; }

private:
    HWND window_ = nullptr;
    std::string text_;
    UiRect rect_;
};
