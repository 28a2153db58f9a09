// SkinPictureBox — one decoded picture in a control: stretched over the whole control (mode 0), or at its
// own size (mode 1), centred along each direction in which it is smaller than the control and scrollable
// with a scroll bar along each direction in which it is larger. Only the bars that are needed show.
#pragma once

#include "base/WinOwners.h"
#include "controls/SkinControl.h"
#include "controls/SkinScrollBar.h"

class SkinPictureBox : public SkinControl {
public:
    static constexpr int kStretched = 0, kNaturalSize = 1;

    SkinPictureBox();
    ~SkinPictureBox() override;

    // The box owns the picture (may be null).
    bool Create(UiObjectId parent, UiRect bounds, UniqueGpBitmap picture, int mode, bool visible = true);
    void SetPicture(UniqueGpBitmap picture, bool redraw = false);

    [[nodiscard]] int Mode() const noexcept { return mode_; }
    [[nodiscard]] int XOffset() const noexcept { return xOffset_; }
    [[nodiscard]] int YOffset() const noexcept { return yOffset_; }
    [[nodiscard]] SkinScrollBar& HorizontalBar() noexcept { return horizontalBar_; }
    [[nodiscard]] SkinScrollBar& VerticalBar() noexcept { return verticalBar_; }

    void Paint(Gdiplus::GpGraphics* graphics) override;
    void OnDestroy() override;
    void OnChildEvent(ControlHandle source, const ControlEventRecord& event) override;

private:
    void SetUpBars();

    SkinScrollBar horizontalBar_;
    SkinScrollBar verticalBar_;
    UiRect viewRect_;
    UniqueGpBitmap picture_;
    int mode_ = 0;
    int xOffset_ = 0;
    int yOffset_ = 0;
};
