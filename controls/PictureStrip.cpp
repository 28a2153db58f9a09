/*
 * Runs the scrolling picture. Create decodes the picture, starts the timer and draws once. Each
 * timer tick moves the offset one pixel and asks for a repaint only when AnimationFrameDue says a
 * frame is due, so the position can advance faster than the screen is redrawn. Paint draws the
 * picture at its own size at that offset.
 */
#include "controls/PictureStrip.h"

#include "skin/Drawing.h"
#include "skin/SkinImageSet.h"

PictureStrip::~PictureStrip() = default;

bool PictureStrip::Create(UiObjectId parent, UiRect bounds, std::string_view picture, std::intptr_t value,
                          int intervalMs, bool visible) {
    if (!Attach(parent, bounds, L"", false, visible, false)) return false;
    picture_ = DecodeImage(picture);
    value_ = value;
    spare_ = 0;
    offset_ = 1;
    intervalMs_ = intervalMs;
    StartTimer(kTimerId, intervalMs_, 1);
    Redraw();
    return true;
}

void PictureStrip::OnDestroy() {
    picture_.reset();
    offset_ = 0;
}

void PictureStrip::OnTimer(std::intptr_t id, std::intptr_t) {
    if (id != kTimerId) return;
    // Once the offset reaches the width, it restarts at minus the picture's width. For a 100-wide
    // picture in a 300-wide control the offset goes 299, 300, then -100.
    if (offset_ >= Width())  // also when the control was narrowed past the picture meanwhile
        offset_ = -ImageSize(picture_.get()).width;
    else
        ++offset_;
    if (AnimationFrameDue(lastFrame_)) Refresh();
}

void PictureStrip::Paint(Gdiplus::GpGraphics* g) {
    const UiSize size = ImageSize(picture_.get());
    // A picture that reports no size draws nothing, so the strip stays empty.
    if (size.width <= 0 || size.height <= 0) return;
    gdip::GdipDrawImageRectRectI(g, picture_.get(), offset_, 0, size.width, size.height, 0, 0, size.width, size.height,
                                 Gdiplus::UnitPixel, nullptr, nullptr, nullptr);
}
