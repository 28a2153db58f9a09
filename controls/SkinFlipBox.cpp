#include "controls/SkinFlipBox.h"

#include <algorithm>
#include <cmath>

#include "skin/Drawing.h"
#include "skin/EffectMath.h"
#include "skin/TextResources.h"
#include "skin/ToolkitDefaults.h"

namespace {

// The picture on a surface of its own, so that columns of it can be blended with the system's blending.
Surface FaceOf(Gdiplus::GpBitmap* picture) {
    const UiSize size = ImageSize(picture);
    Surface face = Surface::Create(size.width, size.height);
    if (face.valid()) {
        gdip::GdipGraphicsClear(face.graphics(), 0);
        gdip::GdipDrawImageRectI(face.graphics(), picture, 0, 0, size.width, size.height);
        face.Flush();
    }
    return face;
}

}  // namespace

bool SkinFlipBox::Create(UiObjectId parent, UiRect bounds, UniqueGpBitmap front, UniqueGpBitmap back, int mode,
                         int startTurned, bool visible) {
    UiRect rect = bounds;
    if (mode != 3) rect.height = bounds.height + bounds.height / 10 * 4;
    if (!Attach(parent, rect, L"", true, visible, false)) return false;
    front_ = std::move(front);
    back_ = std::move(back);
    frontFace_ = FaceOf(front_.get());
    backFace_ = FaceOf(back_.get());
    mode_ = mode;
    creationRect_ = bounds;
    angle_ = startTurned == 1 ? 180 : 0;
    forward_ = startTurned == 1;
    StartTimer(kTurnTimer, 1, 1);
    SetCardSize(bounds.width, bounds.height);
    Redraw();
    return true;
}


void SkinFlipBox::SetPicture(UniqueGpBitmap front, bool redraw) {
    front_ = std::move(front);
    frontFace_ = FaceOf(front_.get());
    if (redraw) Refresh();
}

void SkinFlipBox::SetCardSize(int width, int height) {
    // Centred in the control, so the near edge of the turning card has room above and below it.
    card_ = {(Width() - width) / 2, (Height() - height) / 2, width, height};
}

void SkinFlipBox::Turn(bool forward, bool fromStart) {
    if (fromStart) angle_ = 0;
    forward_ = forward;
    StartTimer(kTurnTimer, 1, 1);
}

void SkinFlipBox::OnMouseEnter() { Turn(true, true); }
void SkinFlipBox::OnMouseLeave() { Turn(false, false); }
void SkinFlipBox::OnLeftDown(std::intptr_t) { Turn(false, false); }
void SkinFlipBox::OnLeftUp(std::intptr_t) { Turn(true, false); }

void SkinFlipBox::OnTimer(std::intptr_t id, std::intptr_t) {
    if (id != kTurnTimer) return;
    if (angle_ < 180 && forward_)
        angle_ = std::min(180, angle_ + 10);
    else if (angle_ >= 1 && !forward_)
        angle_ = std::max(0, angle_ - 10);
    else
        StopTimer(kTurnTimer);
    Refresh();
}

void SkinFlipBox::OnDestroy() {
    front_.reset();
    back_.reset();
    frontFace_.Release();
    backFace_.Release();
}

void SkinFlipBox::Paint(Gdiplus::GpGraphics* g) {
    const bool back = ShowingBack();
    Gdiplus::GpBitmap* picture = back ? back_.get() : front_.get();
    if (card_.width <= 0 || card_.height <= 0) return;
    if (picture) {
        const Surface& face = back ? backFace_ : frontFace_;
        if (!face.valid()) return;
        // Column by column of the control: every column inside the turned card takes the picture's column
        // that perspective puts there (the inverse of the projection), as tall as its distance makes it, so
        // the card narrows smoothly towards its far side without steps or gaps.
        const double phi = -(DrawnTurnAngle(angle_) * 3.141592 / 180);
        const double c = std::cos(phi), s = std::sin(phi), d = 1.2 * (card_.width + card_.height);
        const double cx = card_.x + card_.width / 2.0, cy = card_.y + card_.height / 2.0;
        const double half = card_.width / 2.0;
        HDC dc = nullptr;
        if (gdip::GdipGetDC(g, &dc) != Gdiplus::Ok || !dc) return;
        for (int px = 0; px < Width(); ++px) {
            const double X = px + 0.5 - cx;
            const double denominator = d * c + X * s;
            if (std::abs(denominator) < 1e-9) continue;
            const double x = X * d / denominator;  // where on the flat card this column comes from
            if (x < -half || x >= half) continue;
            const double k = d / (d - x * s);
            if (k <= 0) continue;
            const int u = std::clamp(static_cast<int>((x + half) / card_.width * face.width()), 0, face.width() - 1);
            const int height = static_cast<int>(card_.height * k + 0.5);
            AlphaBlendDc(dc, UiRect{px, static_cast<int>(cy - height / 2.0 + 0.5), 1, height}, face.dc(),
                         UiRect{u, 0, 1, face.height()}, 255, true);
        }
        gdip::GdipReleaseDC(g, dc);
        return;
    }
    // No picture: a coloured face on the turned card.
    const std::array<TurnPoint, 4> corners = TurnCorners(card_.width, card_.height, angle_);
    const double cx = card_.x + card_.width / 2.0, cy = card_.y + card_.height / 2.0;
    Gdiplus::GpPointF points[4];
    float top = 1e9f, bottom = -1e9f;
    for (int i = 0; i < 4; ++i) {
        points[i] = {static_cast<float>(cx + corners[static_cast<size_t>(i)].x),
                     static_cast<float>(cy + corners[static_cast<size_t>(i)].y)};
        top = std::min(top, points[i].Y);
        bottom = std::max(bottom, points[i].Y);
    }
    if (bottom - top < 1) return;
    const WinColour face = back ? 0x0000FFu : 0x00FF00u;
    const unsigned alpha = mode_ == 1 ? 255u : 150u;
    UniqueGpLineGradient brush;
    Gdiplus::GpPointF from{0, top}, to{0, bottom};
    gdip::GdipCreateLineBrush(&from, &to, ArgbFromColour(face, alpha), ArgbFromColour(face, alpha / 3),
                              Gdiplus::WrapModeTileFlipXY, brush.put());
    gdip::GdipFillPolygon(g, brush.get(), points, 4, Gdiplus::FillModeAlternate);
    if (mode_ == 1) {
        TextResources text = MakeTextResources(DefaultFontSpec());
        DrawSkinText(g, text, back ? L"QeUI_哈哈哈哈" : L"QeUI_翻转组件", UiRect{0, 4, Width(), 12});
    }
}
