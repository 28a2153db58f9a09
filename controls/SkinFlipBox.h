// SkinFlipBox — a card that turns over in perspective while the pointer is over it, showing a second
// picture on its back, and turns back when the pointer leaves (or while the button is held).
//
// The card turns in steps of 10°, 0 to 180 in 18 ticks, on the control's timer 1000; past 90° its back
// faces the viewer. The picture is mapped onto the turned card in vertical strips, the near side spread
// wider and taller than the far side, as the windows' turn animation does.
#pragma once

#include "base/WinOwners.h"
#include "controls/SkinControl.h"

class SkinFlipBox : public SkinControl {
public:
    static constexpr std::intptr_t kTurnTimer = 1000;

    // mode 3: the control is exactly as tall as `bounds`; any other mode makes it 1.4 times as tall, so the
    // near edge of the turning card fits. Mode 1 draws faces without pictures in full colour with a caption.
    // startTurned 1 shows the back first. The pictures are decoded; either may be null.
    bool Create(UiObjectId parent, UiRect bounds, UniqueGpBitmap front, UniqueGpBitmap back, int mode = 0,
                int startTurned = 0, bool visible = true);
    void SetPicture(UniqueGpBitmap front, bool redraw = false);
    void SetCardSize(int width, int height);

    [[nodiscard]] int Angle() const noexcept { return angle_; }
    [[nodiscard]] bool TurningForward() const noexcept { return forward_; }
    [[nodiscard]] bool ShowingBack() const noexcept { return angle_ >= 91; }
    [[nodiscard]] UiRect CardRect() const noexcept { return card_; }

    void Paint(Gdiplus::GpGraphics* graphics) override;
    void OnLeftDown(std::intptr_t point) override;
    void OnLeftUp(std::intptr_t point) override;
    void OnTimer(std::intptr_t id, std::intptr_t value) override;
    void OnDestroy() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

private:
    void Turn(bool forward, bool fromStart);

    UniqueGpBitmap front_;
    UniqueGpBitmap back_;
    Surface frontFace_;  // the pictures ready for blending column by column
    Surface backFace_;
    int mode_ = 0;
    UiRect card_;
    int angle_ = 0;
    UiRect creationRect_;
    bool forward_ = false;
};
