// SkinWindow: title buttons (layout, states with their cross-fade, actions), caption dragging, double-click
// maximise and the eight resize zones of the border.
#include "skin/SkinWindow.h"

#include <shellapi.h>

#include <algorithm>

#include "skin/Drawing.h"
#include "skin/SkinImageSet.h"

namespace {

// Each title button's fade timer id is built with MAKELONG from this value in the low word and the
// button's 1-based position in the high word, so every button fades on its own timer and
// OnTitleFadeTick can kill exactly that one.
constexpr UINT kTitleFadeTimer = 301;
constexpr UINT kTitleFadeIntervalMs = 5;

// Half-open test: the right and bottom edges are outside, so two buttons laid edge to edge never
// both contain a point.
bool Contains(const UiRect& r, POINT p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

// Read from the skin images on every call, so a skin change moves both drawing and hit testing
// without relayout.
TitleButtonMargins Margins() { return SkinImages().titleButtonMargins; }

void SetStandardCursor(LPCWSTR id) { SetCursor(LoadCursorW(nullptr, id)); }

}  // namespace

// Drawing puts a button at rect.x - horizontal and rect.y + vertical; this applies the inverse to
// a client point, so it can be tested directly against the button rects and captionRect_.
POINT SkinWindow::Shifted(POINT client) const {
    const TitleButtonMargins m = Margins();
    return {client.x + m.horizontal, client.y - m.vertical};
}

// ---- layout ----------------------------------------------------------------------------------------------

void SkinWindow::BuildTitleButtons(std::uint32_t style) {
    // Cleared first so a rebuild with a new style never keeps buttons from the old one.
    titleButtons_.clear();
    if (!(style & WindowStyle::kCloseButton)) return;  // no close button, no title buttons at all
    const std::pair<std::uint32_t, int> order[] = {
        {WindowStyle::kCloseButton, TitleButtonKind::kClose},   {WindowStyle::kMaximiseButton, TitleButtonKind::kMaximise},
        {WindowStyle::kMinimiseButton, TitleButtonKind::kMinimise}, {WindowStyle::kMenuButton, TitleButtonKind::kMenu},
        {WindowStyle::kHelpButton, TitleButtonKind::kHelp},     {WindowStyle::kSkinButton, TitleButtonKind::kSkin}};
    // The array order decides placement: the first button added is laid out rightmost, so close
    // always sits at the right edge.
    for (const auto& [bit, kind] : order)
        if (style & bit) {
            TitleButton button;
            button.kind = kind;
            titleButtons_.push_back(button);
        }
    LayoutTitleButtons();
}

void SkinWindow::LayoutTitleButtons() {
    // Buttons are placed right to left from the window's width, each as wide and high as its
    // normal picture. Example: width 400, close 30 wide and maximise 28 wide give close x=370 and
    // maximise x=342.
    int x = rect_.width;
    for (TitleButton& button : titleButtons_) {
        const UiSize size = ImageSize(SkinImages().TitleButton(button.kind, TitleButtonState::kNormal));
        x -= size.width;
        button.rect = {x, 0, size.width, size.height};
    }
}

// Sum of the laid-out widths; ComputeCaption subtracts it from the window width so the caption
// never covers the buttons.
int SkinWindow::TitleButtonsWidth() const {
    int width = 0;
    for (const TitleButton& button : titleButtons_) width += button.rect.width;
    return width;
}

// Bounding box of all buttons, always starting at y 0; empty when there are no buttons, so
// TitleButtonMouse then treats every point as outside.
UiRect SkinWindow::TitleButtonArea() const {
    if (titleButtons_.empty()) return {};
    int left = titleButtons_.front().rect.x, right = left, bottom = 0;
    for (const TitleButton& b : titleButtons_) {
        left = std::min(left, b.rect.x);
        right = std::max(right, b.rect.x + b.rect.width);
        bottom = std::max(bottom, b.rect.y + b.rect.height);
    }
    return {left, 0, right - left, bottom};
}

// ---- drawing ---------------------------------------------------------------------------------------------

void SkinWindow::DrawTitleButton(TitleButton& button, int /*position*/, int transparency, bool previous) {
    // The previous picture is drawn only during a cross-fade; a missing picture or surface simply
    // draws nothing.
    Gdiplus::GpBitmap* picture = SkinImages().TitleButton(button.kind, previous ? button.previousState : button.state);
    if (!picture || !main_.valid()) return;
    const TitleButtonMargins m = Margins();
    DrawImageTransparent(main_.graphics(), picture,
                         UiRect{button.rect.x - m.horizontal, button.rect.y + m.vertical, button.rect.width, button.rect.height},
                         std::nullopt, transparency);
}

// Position 0 draws every button; otherwise only the button at that 1-based position is drawn and
// then presented on its own.
void SkinWindow::DrawTitleButtons(int position) {
    if (!main_.valid()) return;
    for (int i = 0; i < static_cast<int>(titleButtons_.size()); ++i) {
        if (position != 0 && position != i + 1) continue;
        TitleButton& button = titleButtons_[static_cast<size_t>(i)];
        // A button whose state changed starts a fade instead of being drawn here; the first tick
        // runs at once so the change shows without waiting for the timer.
        if (button.needsRedraw && hwnd_) {
            // A state change cross-fades from the old picture to the new one over the next ticks.
            button.needsRedraw = false;
            button.fade = 100;
            SetTimer(hwnd_, MAKELONG(kTitleFadeTimer, i + 1), kTitleFadeIntervalMs, nullptr);
            OnTitleFadeTick(i + 1);
        } else if (button.fade == 0) {
            // Over what lies behind it, not over its last picture: a translucent picture drawn twice
            // would darken.
            const TitleButtonMargins m = Margins();
            const UiRect area{button.rect.x - m.horizontal, button.rect.y + m.vertical, button.rect.width,
                              button.rect.height};
            // Without a background surface the button is drawn over whatever main_ already holds.
            if (background_.valid()) {
                main_.Flush();
                background_.Flush();
                BitBlt(main_.dc(), area.x, area.y, area.width, area.height, background_.dc(), area.x, area.y, SRCCOPY);
            }
            DrawTitleButton(button, i + 1, 0, false);
            // When all buttons are drawn the caller presents the frame; a single button presents
            // only its own area.
            if (position != 0) Present(area);
        }
    }
    titleNeedsRedraw_ = false;
}

void SkinWindow::OnTitleFadeTick(int position) {
    if (position < 1 || position > static_cast<int>(titleButtons_.size()) || !main_.valid()) {
        if (hwnd_) KillTimer(hwnd_, MAKELONG(kTitleFadeTimer, position));
        return;
    }
    TitleButton& button = titleButtons_[static_cast<size_t>(position - 1)];
    // Fade runs 100, 92, 84 … 4, 0: the first tick (called from DrawTitleButtons) plus twelve
    // timer ticks, 13 in all, at 5 ms intervals.
    button.fade = std::max(0, button.fade - 8);
    const TitleButtonMargins m = Margins();
    const UiRect area{button.rect.x - m.horizontal, button.rect.y + m.vertical, button.rect.width, button.rect.height};
    main_.Flush();
    background_.Flush();
    // The area is reset from the background each tick so the two translucent pictures never build
    // up over earlier ticks.
    BitBlt(main_.dc(), area.x, area.y, area.width, area.height, background_.dc(), area.x, area.y, SRCCOPY);
    // Old picture at transparency 100 - fade, new at fade: at fade 0 only the new one shows, at
    // transparency 0 like a resting button.
    DrawTitleButton(button, position, 100 - button.fade, true);
    DrawTitleButton(button, position, button.fade, false);
    Present(area);
    if (button.fade == 0 && hwnd_) KillTimer(hwnd_, MAKELONG(kTitleFadeTimer, position));
}

// ---- mouse -----------------------------------------------------------------------------------------------

void SkinWindow::TitleButtonMouse(std::optional<POINT> point, UINT message) {
    if (titleButtons_.empty()) return;
    // Only a real change of state records the previous state and asks for a redraw, so repeated
    // moves over the same button start no new fade.
    auto setState = [](TitleButton& b, int state) {
        if (b.state == state) return;
        b.previousState = b.state;
        b.state = state;
        b.needsRedraw = true;
    };
    // A leave message counts as outside even with a point, so every button returns to normal when
    // the mouse leaves the window.
    const bool inside = point && Contains(TitleButtonArea(), *point) && message != WM_MOUSELEAVE;
    if (inside) {
        for (TitleButton& b : titleButtons_) {
            const bool under = Contains(b.rect, *point);
            switch (message) {
            case WM_MOUSEMOVE:
                if (under) {
                    SetStandardCursor(IDC_HAND);
                    if (b.state == TitleButtonState::kNormal) setState(b, TitleButtonState::kHot);
                } else if (b.state != TitleButtonState::kNormal) {
                    setState(b, TitleButtonState::kNormal);
                }
                break;
            case WM_LBUTTONDOWN:
                if (under) {
                    setState(b, TitleButtonState::kPressed);
                    // pressed marks the only button a later release may click; a press that
                    // started elsewhere and is released over a button leaves its flag false.
                    b.hot = b.pressed = true;
                } else {
                    // A press elsewhere ends any earlier press: only the button pressed now may click.
                    setState(b, TitleButtonState::kNormal);
                    b.hot = b.pressed = false;
                }
                break;
            case WM_LBUTTONUP:
                if (!under) {
                    setState(b, TitleButtonState::kNormal);
                    b.hot = b.pressed = false;
                }
                break;
            default: break;
            }
        }
        // Only the first button under the release point is handled; it becomes hot again and
        // clicks only if it was the one pressed.
        if (message == WM_LBUTTONUP) {
            for (size_t i = 0; i < titleButtons_.size(); ++i) {
                TitleButton& b = titleButtons_[i];
                if (!Contains(b.rect, *point)) continue;
                setState(b, TitleButtonState::kHot);
                const bool clicked = b.pressed;
                b.pressed = false;
                DrawTitleButtons();
                // The early return also skips the final DrawTitleButtons, which must not touch a
                // window the action may have destroyed.
                if (clicked) TitleButtonAction(b.kind);  // may destroy the window: nothing after this
                return;
            }
        }
    } else {
        for (TitleButton& b : titleButtons_) {
            if (b.state == TitleButtonState::kHot || b.state == TitleButtonState::kPressed) setState(b, TitleButtonState::kNormal);
            b.hot = b.pressed = false;
        }
    }
    DrawTitleButtons();
}

int SkinWindow::CallTitleButtonHook(int kind) { return titleButtonHook_ ? titleButtonHook_(hwnd_, kind) : 0; }

void SkinWindow::TitleButtonAction(int kind) {
    if (!hwnd_) return;
    // A non-zero answer from the hook means the hook handled the button and the built-in action is
    // skipped.
    if (CallTitleButtonHook(kind) != 0) return;
    TitleButton* button = nullptr;
    for (TitleButton& b : titleButtons_)
        if (b.kind == kind) button = &b;
    switch (kind) {
    case TitleButtonKind::kClose: SendMessageW(hwnd_, WM_CLOSE, 0, 0); break;
    case TitleButtonKind::kMinimise: CloseWindow(hwnd_); break;
    case TitleButtonKind::kMaximise: Maximise(button); break;
    case TitleButtonKind::kRestore: Restore(button); break;
    default: break;  // menu, help and skin: only the hook acts on them
    }
}

void SkinWindow::Maximise(TitleButton* button) {
    // Relabelling the button makes its next click restore, and the picture drawn for it now comes
    // from the restore kind.
    if (button) button->kind = TitleButtonKind::kRestore;
    StopSettling();
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    std::optional<RECT> taskbar;
    // Without a taskbar position the optional stays empty and MaximisedRect works from the desktop
    // and work area alone.
    if (SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) taskbar = bar.rc;
    RECT desktop{}, workArea{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0)) workArea = desktop;
    // Layout is suspended only across ShowWindow, so the maximise step does not lay the window out
    // for a size the following MoveWindow replaces.
    layoutSuspended_ = true;
    ShowWindow(hwnd_, SW_MAXIMIZE);
    layoutSuspended_ = false;
    const UiRect to = MaximisedRect(taskbar, desktop, workArea);
    MoveWindow(hwnd_, to.x, to.y, to.width, to.height, FALSE);
    maximised_ = true;
    RefreshWindowRect();
    // The maximised size may already have been reached while layout was suspended, so the move brought no
    // size message: lay out for the size the window has now.
    if (main_.width() != rect_.width || main_.height() != rect_.height) {
        LayoutTitleButtons();
        ComputeCaption();
        RebuildSurfaces();
        Redraw();
    }
}

void SkinWindow::Restore(TitleButton* button) {
    if (button) button->kind = TitleButtonKind::kMaximise;
    StopSettling();
    ShowWindow(hwnd_, SW_RESTORE);
    maximised_ = false;
    RefreshWindowRect();
}

int SkinWindow::BorderHitTest(POINT p) {
    // Zones are numbered 1 to 8 clockwise from the top-left corner; 0 means no zone, and always 0
    // for a fixed-size or maximised window. Corners come first, so a point in a corner wins over
    // the edge it also touches. Example: width 400, point (398, 2) fails zones 1 and 2 and hits
    // zone 3.
    if (!resizable_ || maximised_) return 0;
    const int w = rect_.width, h = rect_.height, x = p.x, y = p.y;
    struct Zone {
        bool hit;
        LPCWSTR cursor;
    };
    const Zone zones[] = {
        {x <= 6 && y <= 6, IDC_SIZENWSE},
        {x >= 6 && x <= w - 6 && y <= 3, IDC_SIZENS},
        {x >= w - 6 && y <= 6, IDC_SIZENESW},
        {x > w - 3 && y > 3 && y < h - 3, IDC_SIZEWE},
        {x >= w - 6 && y >= h - 6, IDC_SIZENWSE},
        {x >= 7 && x < w - 6 && y >= h - 3, IDC_SIZENS},
        {x <= 6 && y >= h - 6, IDC_SIZENESW},
        {x <= 3 && y > 6 && y < h - 6, IDC_SIZEWE},
    };
    for (int i = 0; i < 8; ++i)
        if (zones[i].hit) {
            // Setting the cursor is a side effect of the test, so OnMouseMove and BorderPress both
            // show the sizing cursor.
            SetStandardCursor(zones[i].cursor);
            return i + 1;
        }
    return 0;
}

int SkinWindow::BorderPress(POINT p) {
    const int zone = BorderHitTest(p);
    if (zone == 0) return 0;
    // The system's sizing command for each zone: SC_SIZE plus the edge it drags.
    static constexpr WPARAM kCommand[] = {0xF004, 0xF003, 0xF005, 0xF002, 0xF008, 0xF006, 0xF007, 0xF001};
    // zone is 1-based, hence the index zone - 1 into the eight-entry table.
    SendMessageW(hwnd_, WM_SYSCOMMAND, kCommand[zone - 1], 0);
    return zone;
}

void SkinWindow::TrackMouseLeave() {
    if (!hwnd_) return;
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = hwnd_;
    // mouseInside_ is set only when tracking starts, so a failed request is retried on the next
    // mouse move.
    if (TrackMouseEvent(&track)) mouseInside_ = true;
}

void SkinWindow::OnMouseMove(POINT raw) {
    if (!mouseInside_) TrackMouseLeave();
    // The border takes priority: over a resize zone the title buttons get no move message and keep
    // their state.
    if (BorderHitTest(raw) != 0) return;
    const POINT shifted = Shifted(raw);
    TitleButtonMouse(shifted, WM_MOUSEMOVE);
    if (Contains(captionRect_, shifted)) SetStandardCursor(IDC_ARROW);
}

void SkinWindow::OnLeftButtonDown(POINT raw) {
    const POINT shifted = Shifted(raw);
    if (draggable_ && Contains(captionRect_, shifted)) {
        TitleButtonMouse(std::nullopt, WM_LBUTTONDOWN);  // ends any earlier press on a title button
        // The caption press is handed to the system as a caption drag, except on a maximised
        // window, which stays in place.
        if (BorderPress(raw) == 0 && !maximised_) SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return;
    }
    // Outside the caption a border press wins; only a point in no resize zone reaches the title
    // buttons.
    if (BorderPress(raw) == 0) TitleButtonMouse(shifted, WM_LBUTTONDOWN);
}

void SkinWindow::OnLeftDoubleClick(POINT raw) {
    if (!doubleClickMaximises_ || resizable_) return;
    const POINT p{raw.x + 10, raw.y - 1};  // a fixed shift, whatever the skin's margins
    // The shifted point is tested against the caption rect, so a double click on the title
    // buttons, which captionRect_ excludes, does not maximise.
    if (!draggable_ || !Contains(captionRect_, p)) return;
    TitleButtonAction(maximised_ ? TitleButtonKind::kRestore : TitleButtonKind::kMaximise);
}
