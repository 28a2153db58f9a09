// SkinWindow: the two surfaces, the frame (background layers, icon, title, border), background changes with
// their fades, and presenting the main surface on screen.
#include <algorithm>

#include "skin/Drawing.h"
#include "skin/ObjectList.h"
#include "skin/SkinImageSet.h"
#include "skin/SkinWindow.h"

namespace {

// Waits about `ms` milliseconds while handling the thread's messages, so the window keeps painting and
// other windows keep working during a fade.
void WaitPumping(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT) == WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that waits for it
                    return;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
}

// The picture's pixel as a Windows colour; 0 outside it or without a picture.
WinColour PicturePixel(Gdiplus::GpBitmap* picture, int x, int y) {
    if (!picture) return 0;
    const UiSize size = ImageSize(picture);
    if (x >= size.width || y >= size.height) return 0;
    Gdiplus::ARGB argb = 0;
    if (gdip::GdipBitmapGetPixel(picture, x, y, &argb) != Gdiplus::Ok) return 0;
    return ColourFromArgb(argb);
}

UiRect Union(const UiRect& a, const UiRect& b) {
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

void EnsureSurface(Surface& surface, int width, int height) {
    if (surface.width() != width || surface.height() != height) surface = Surface::Create(width, height);
}

}  // namespace

void SkinWindow::RebuildSurfaces() {
    if (!hwnd_) return;
    main_.Release();
    background_.Release();
    main_ = Surface::Create(rect_.width, rect_.height);
    background_ = Surface::Create(rect_.width, rect_.height);
    SetUiProperty(hwnd_, WindowProperty::kMainDc, reinterpret_cast<std::intptr_t>(main_.dc()));
    SetUiProperty(hwnd_, WindowProperty::kMainGraphics, reinterpret_cast<std::intptr_t>(main_.graphics()));
    SetUiProperty(hwnd_, WindowProperty::kBackgroundDc, reinterpret_cast<std::intptr_t>(background_.dc()));
    SetUiProperty(hwnd_, WindowProperty::kBackgroundGraphics, reinterpret_cast<std::intptr_t>(background_.graphics()));
    if (!main_.valid() || !background_.valid()) return;
    // The frame is composed once: into the background surface, which the main surface then copies before
    // the title buttons go on it.
    DrawDecor(background_);
    DrawFrame();
    RepaintControls();
}

void SkinWindow::DrawFrame() {
    if (!main_.valid()) return;
    if (background_.valid() && background_.width() == main_.width() && background_.height() == main_.height()) {
        background_.Flush();
        BitBlt(main_.dc(), 0, 0, main_.width(), main_.height(), background_.dc(), 0, 0, SRCCOPY);
    } else {
        DrawDecor(main_);
    }
    DrawTitleButtons();
}

void SkinWindow::ComputeCaption() {
    const UiSize measured = MeasureText(title_, titleText_);
    captionRect_ = {0, 0, std::max(0, rect_.width - TitleButtonsWidth()), measured.height};
    titleTextRect_ = {0, 0, std::max(0, captionRect_.width - (nativeIcon_ ? 21 : 0)), captionRect_.height};
    if (iconShown_ && !nativeIcon_) titleTextRect_.width = std::max(0, titleTextRect_.width - 21);
}

void SkinWindow::DrawDecor(Surface& target) {
    if (!target.valid()) return;
    target.Flush();
    ComposeBackground(target.dc());
    Gdiplus::GpGraphics* g = target.graphics();

    if (iconBytes_.empty() && !iconSuppressed_ && hwnd_)
        nativeIcon_ = reinterpret_cast<HICON>(SendMessageW(hwnd_, WM_GETICON, ICON_SMALL, 0));
    bool iconDrawn = false;
    if (iconImage_) {
        DrawImageTransparent(g, iconImage_.get(), UiRect{7, 6, 16, 16});
        iconDrawn = true;
    } else if (nativeIcon_) {
        DrawIconImage(g, nativeIcon_, 7, 6);
        iconDrawn = true;
    }

    if (!title_.empty() && titleText_.valid())
        DrawSkinText(g, titleText_, title_,
                     UiRect{iconDrawn ? 26 : 5, 7, titleTextRect_.width, std::max(1, titleTextRect_.height)});

    bool border = true;
    if (backgroundStyle_ == 4) {
        backgroundColour_ = ArgbFromColour(FocusColour(), 250);
        border = FocusColour() != 0;
    }
    if (border) {
        const int w = target.width(), h = target.height();
        if (cornerRadius_ > 0) {
            DrawRoundRect(g, shade_, 0, 0, w - 2, h - 2, static_cast<float>(cornerRadius_ - 1));
            DrawRoundRect(g, highlight_, 1, 1, w - 4, h - 4, static_cast<float>(cornerRadius_ - 1));
        } else {
            DrawRect(g, shade_, 0, 0, w - 1, h - 1);
            DrawRect(g, highlight_, 1, 1, w - 3, h - 3);
        }
    }
    target.Flush();
}

void SkinWindow::SetIcon(const ByteSet& encoded) {
    const bool hadIcon = iconShown_ || nativeIcon_;
    iconBytes_ = encoded;
    iconImage_ = DecodeImage(encoded, 16, 16);
    iconShown_ = iconImage_.valid();
    if (iconShown_ && !hadIcon) titleTextRect_.width = std::max(0, titleTextRect_.width - 21);
}

void SkinWindow::ClearIcon() {
    iconBytes_.clear();
    iconImage_.reset();
    iconShown_ = false;
    nativeIcon_ = nullptr;
    iconSuppressed_ = true;
    ComputeCaption();
}

void SkinWindow::ComposeBackground(HDC target) {
    const int w = rect_.width, h = rect_.height;
    EnsureSurface(layerPrevious_, w, h);
    EnsureSurface(layerCurrent_, w, h);
    if (!layerPrevious_.valid() || !layerCurrent_.valid()) return;
    Gdiplus::GpGraphics* p = layerPrevious_.graphics();
    Gdiplus::GpGraphics* c = layerCurrent_.graphics();
    // The layers are kept between compositions, so each starts clear as a new one would.
    gdip::GdipGraphicsClear(p, 0);
    gdip::GdipGraphicsClear(c, 0);
    if (!(backgroundMode_ & BackgroundMode::kNoFill)) {
        FillArgbRect(c, backgroundColour_, 0, 0, w, h);
        FillArgbRect(p, previousColour_, 0, 0, w, h);
    }
    if (margins_.right == 0 && !(backgroundMode_ & BackgroundMode::kNaturalSize)) {
        // A stretched picture keeps 26-pixel corners; they apply to this composition already, so the first
        // frame shows the picture too.
        margins_ = {26, 26, 26, 26};
    }
    if (margins_.right != 0) {
        DrawNineGrid(p, previousImage_.get(), UiRect{0, 0, w, h}, margins_);
        DrawNineGrid(c, backgroundImage_.get(), UiRect{0, 0, w, h}, margins_);
    } else {
        if (previousImage_) {
            DrawImageTransparent(p, previousImage_.get());
            EdgeFade(previousImage_.get(), p, previousColour_);
        }
        if (backgroundImage_) {
            DrawImageTransparent(c, backgroundImage_.get());
            EdgeFade(backgroundImage_.get(), c, backgroundColour_);
        }
    }
    if (followFocus_ == 1) PublishFocusColour();
    layerPrevious_.Flush();
    layerCurrent_.Flush();
    AlphaBlendDc(target, UiRect{0, 0, w, h}, layerPrevious_.dc(), UiRect{0, 0, w, h},
                 static_cast<std::uint8_t>(255 - std::clamp(previousTransparency_, 0, 255)));
    AlphaBlendDc(target, UiRect{0, 0, w, h}, layerCurrent_.dc(), UiRect{0, 0, w, h},
                 static_cast<std::uint8_t>(255 - std::clamp(backgroundTransparency_, 0, 255)));
}

void SkinWindow::PublishFocusColour() {
    SetFocusColour(backgroundImage_ ? PicturePixel(backgroundImage_.get(), 2, 2) : ColourFromArgb(backgroundColour_));
}

void SkinWindow::RebuildTitleText(ArgbColour textColour, ArgbColour glowColour) {
    FontSpec spec = titleFont_;
    spec.colour = textColour;
    spec.secondColour = glowColour;
    titleText_ = MakeTextResources(spec);
}

void SkinWindow::FadeBackgroundIn(bool waitBetweenSteps) {
    HWND hwnd = hwnd_;
    for (int step = 1; step <= 10 && hwnd_ == hwnd && hwnd_; ++step) {
        const ULONGLONG started = GetTickCount64();
        previousTransparency_ = 25 * step;
        backgroundTransparency_ = 250 - 25 * step;
        RebuildSurfaces();
        Redraw();
        if (previousTransparency_ >= 255 - targetTransparency_) break;
        if (waitBetweenSteps) {
            const ULONGLONG spent = GetTickCount64() - started;
            if (spent < 10) WaitPumping(static_cast<DWORD>(10 - spent));
        }
    }
    if (hwnd_ != hwnd || !hwnd_) return;  // closed during the fade
    previousTransparency_ = 255;
    backgroundTransparency_ = targetTransparency_;
}

bool SkinWindow::SetBackgroundImage(const ByteSet& encoded) {
    if (!hwnd_) return false;
    UniqueGpBitmap picture = DecodeImage(encoded);
    if (!picture) return false;  // not a picture: the window keeps the background it has
    // The old picture fades out under the new one.
    previousImage_ = std::move(backgroundImage_);
    previousColour_ = backgroundColour_;
    backgroundImage_ = std::move(picture);
    backgroundColour_ = RepresentativeColour(backgroundImage_.get());
    // The title's colours come from the new background (where the title sits), not the old one.
    const WinColour glow = ContrastColour(PicturePixel(backgroundImage_.get(), 2, 2));
    const WinColour text = glow == 0xFFFFFFu ? 0x000000u : 0xFFFFFFu;
    RebuildTitleText(ArgbFromColour(text, 255), ArgbFromColour(glow, 255));
    FadeBackgroundIn(true);
    if (!hwnd_) return true;
    previousImage_.reset();
    previousColour_ = backgroundColour_;
    if (followFocus_ == 1) PublishFocusColour();
    SetStoredContrastColour(ContrastColour(FocusColour()));
    Relayout();
    return true;
}

ArgbColour SkinWindow::SetBackgroundColour(std::optional<WinColour> colour) {
    if (!colour) {
        backgroundColour_ = ArgbFromColour(FocusColour(), 250);
        return backgroundColour_;
    }
    if (!hwnd_) return backgroundColour_;
    previousImage_ = std::move(backgroundImage_);
    previousColour_ = backgroundColour_;
    backgroundColour_ = ArgbFromColour(*colour, 255);
    const bool light = ContrastColour(*colour) == 0;
    RebuildTitleText(ArgbFromColour(light ? 0x000000u : 0xFFFFFFu, 254), ArgbFromColour(light ? 0xFFFFFFu : 0x000000u, 254));
    FadeBackgroundIn(true);
    if (!hwnd_) return backgroundColour_;
    previousImage_.reset();
    previousColour_ = backgroundColour_;
    Redraw();
    return backgroundColour_;
}

void SkinWindow::RepaintControls() {
    const int position = Objects().Find(ObjectId());
    if (position == 0) return;
    // Bottom-most first, so that overlapping controls end up in their stacking order.
    const int start = Objects().SubtreeStart(position);
    std::vector<UiObjectId> group(Objects().Entries().begin() + (start - 1), Objects().Entries().begin() + (position - 1));
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        if (Objects().Find(*it) != 0) SendUiEvent(*it, UiEvent::kSurfacesRebuilt);
}

void SkinWindow::Present(UiRect rect) {
    if (!hwnd_ || effectState_.running || !main_.valid()) return;
    if (rect.width <= 0 || rect.height <= 0) return;
    if (Layered() && presentedOnce_) {
        // A frame of a layered window costs about the same whatever the size of its change, and several
        // controls may each change a little every 10 ms (a moving banner, a progress light): changes that
        // come closer together than a frame are gathered and shown together.
        const ULONGLONG now = GetTickCount64();
        pendingPresent_ = pendingPresent_.width > 0 ? Union(pendingPresent_, rect) : rect;
        if (now - lastPresentTick_ < kMinFrameMs) {
            if (!presentTimerArmed_) {
                presentTimerArmed_ = true;
                SetTimer(hwnd_, kPresentTimer, static_cast<UINT>(kMinFrameMs - (now - lastPresentTick_)), nullptr);
            }
            return;
        }
        rect = pendingPresent_;
    }
    PresentNow(rect);
}

void SkinWindow::PresentNow(UiRect rect) {
    if (presentTimerArmed_) {
        KillTimer(hwnd_, kPresentTimer);
        presentTimerArmed_ = false;
    }
    pendingPresent_ = {};
    if (!hwnd_ || effectState_.running || !main_.valid()) return;
    lastPresentTick_ = GetTickCount64();
    main_.Flush();
    if (Layered()) {
        if (!IsWindowVisible(hwnd_)) {
            // Nothing to see: a hidden window being built (a menu gaining items, each one resizing it)
            // would otherwise hand the window system a whole frame per change. It is presented whole once
            // shown.
            presentedOnce_ = false;
            return;
        }
        POINT position{rect_.x, rect_.y};
        SIZE size{rect_.width, rect_.height};        POINT source{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha_), AC_SRC_ALPHA};
        // Only the changed rectangle is copied once the whole window has been presented at this size: a
        // control that redraws often (a moving light every 10 ms) then costs its own area, not the window's.
        RECT dirty{std::max(0, rect.x), std::max(0, rect.y), std::min(rect_.width, rect.x + rect.width),
                   std::min(rect_.height, rect.y + rect.height)};
        UPDATELAYEREDWINDOWINFO info{};
        info.cbSize = sizeof info;
        info.pptDst = &position;
        info.psize = &size;
        info.hdcSrc = main_.dc();
        info.pptSrc = &source;
        info.pblend = &blend;
        info.dwFlags = ULW_ALPHA;
        const bool whole = !presentedOnce_ || presentedSize_.width != rect_.width || presentedSize_.height != rect_.height;
        info.prcDirty = whole ? nullptr : &dirty;
        if (!whole && (dirty.right <= dirty.left || dirty.bottom <= dirty.top)) return;
        bool shown = UpdateLayeredWindowIndirect(hwnd_, &info) != FALSE;
        if (!shown && (main_.width() != rect_.width || main_.height() != rect_.height)) {
            // The window system changed the window's size behind our back (a late answer to an earlier
            // frame): the picture keeps the size we laid out for, and presenting it puts the size back.
            size = {main_.width(), main_.height()};
            info.prcDirty = nullptr;
            shown = UpdateLayeredWindowIndirect(hwnd_, &info) != FALSE;
            if (shown) RefreshWindowRect();
        }
        if (shown) {
            presentedOnce_ = true;
            FirstFrameShown();  // visible: a hidden window returned above
            presentedSize_ = {rect_.width, rect_.height};
        }
    } else {
        BitBlt(windowDc_.get(), rect.x, rect.y, rect.width, rect.height, main_.dc(), rect.x, rect.y, SRCCOPY);
        if (IsWindowVisible(hwnd_)) FirstFrameShown();
    }
}
