/*
 * Shows one owned picture, either stretched over the control or at its own size with two child
 * scroll bars. In natural-size mode, Create makes the bars and sends their events back to the box.
 * SetUpBars sizes the bars from the picture and resets scrolling. OnChildEvent turns a bar
 * position into a drawing offset, and Paint draws the picture shifted by those offsets or centred.
 */
#include "controls/SkinPictureBox.h"

#include "skin/Drawing.h"

SkinPictureBox::SkinPictureBox() = default;
SkinPictureBox::~SkinPictureBox() { Destroy(); }

bool SkinPictureBox::Create(UiObjectId parent, UiRect bounds, UniqueGpBitmap picture, int mode, bool visible) {
    if (!Attach(parent, bounds, L"", true, visible, false)) return false;
    picture_ = std::move(picture);
    mode_ = mode;
    viewRect_ = bounds;
    xOffset_ = yOffset_ = 0;
    // Each bar is 16 pixels thick along the bottom or right edge and stops 16 short of the corner.
    // Making the box their event owner is what brings kScrolled to OnChildEvent.
    if (mode_ == kNaturalSize) {
        const int w = bounds.width, h = bounds.height;
        horizontalBar_.Create(Handle(), {0, h - 16, w - 16, 16}, 0.f, 0.f, 0.f, std::nullopt, std::nullopt, true, true, false);
        verticalBar_.Create(Handle(), {w - 16, 0, 16, h - 16}, 0.f, 0.f, 0.f, std::nullopt, std::nullopt, true, false, false);
        horizontalBar_.SetEventOwner(Handle());
        verticalBar_.SetEventOwner(Handle());
        SetUpBars();
    }
    Redraw();
    return true;
}

void SkinPictureBox::SetUpBars() {
    const UiSize picture = ImageSize(picture_.get());
    const int w = Width(), h = Height();
    // Along each direction the picture is larger than the box, a bar scrolls over the rest of it.
    const bool wide = w < picture.width, tall = h < picture.height;
    // The maximum is the overflow. A 500-wide picture in a 300-wide box scrolls from 0 to 200,
    // while a picture that fits gets 0 and a hidden bar.
    horizontalBar_.Maximum(wide ? static_cast<float>(picture.width - w) : 0.f);
    verticalBar_.Maximum(tall ? static_cast<float>(picture.height - h) : 0.f);
    if (horizontalBar_.Position() != 0) horizontalBar_.Position(0.f);
    if (verticalBar_.Position() != 0) verticalBar_.Position(0.f);
    horizontalBar_.Visible(wide);
    verticalBar_.Visible(tall);
    xOffset_ = yOffset_ = 0;
}

void SkinPictureBox::SetPicture(UniqueGpBitmap picture, bool redraw) {
    picture_ = std::move(picture);
    // The bars exist only after Create in natural-size mode. A new picture always starts
    // unscrolled.
    if (mode_ == kNaturalSize && Created()) {
        SetUpBars();
        horizontalBar_.Refresh();
        verticalBar_.Refresh();
    }
    if (redraw) Refresh();
}

void SkinPictureBox::OnDestroy() {
    picture_.reset();
    mode_ = 0;
}

void SkinPictureBox::Paint(Gdiplus::GpGraphics* g) {
    if (!picture_) return;
    if (mode_ != kNaturalSize) {
        gdip::GdipSetInterpolationMode(g, Gdiplus::InterpolationModeHighQualityBicubic);
        DrawImageTransparent(g, picture_.get(), UiRect{0, 0, Width(), Height()});
        return;
    }
    const UiSize p = ImageSize(picture_.get());
    const int w = viewRect_.width, h = viewRect_.height;
    // Each direction is handled on its own. A 100-wide picture in a 300-wide view is drawn at x
    // 100; a larger one is drawn at the scroll offset, which is 0 or negative.
    const int x = p.width < w ? (w - p.width) / 2 : xOffset_;
    const int y = p.height < h ? (h - p.height) / 2 : yOffset_;
    DrawImageTransparent(g, picture_.get(), UiRect{x, y, p.width, p.height});
    DrawRect(g, MakeArgb(100, 0, 0, 0), 0, 0, Width() - 1, Height() - 1);
}

void SkinPictureBox::OnChildEvent(ControlHandle source, const ControlEventRecord& event) {
    if (event.code != ControlEvent::kScrolled) return;
    // A bar at position 120 gives offset −120, so the picture is drawn from 120 pixels left of the
    // box.
    if (source == horizontalBar_.Handle())
        xOffset_ = -static_cast<int>(event.p1);
    else if (source == verticalBar_.Handle())
        yOffset_ = -static_cast<int>(event.p1);
    else
        return;
    Refresh();
}
