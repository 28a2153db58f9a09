// PictureStrip — a picture that scrolls to the right across the control for ever (the moving banners).
//
// Every tick of its timer (id 102) moves the picture one pixel to the right; once its left edge has reached
// the control's right edge it starts again fully hidden beyond the left edge, so it glides back in. The
// picture is drawn at its own size; the control cuts it to its area.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/WinOwners.h"
#include "controls/SkinControl.h"

class PictureStrip : public SkinControl {
public:
    static constexpr std::intptr_t kTimerId = 102;

    PictureStrip() = default;
    ~PictureStrip() override;

    // picture: encoded (PNG, JPEG, ...); value is kept for the caller. False when the control is already
    // created or the parent is not alive.
    bool Create(UiObjectId parent, UiRect bounds, std::string_view picture, std::intptr_t value, int intervalMs = 50,
                bool visible = true);

    [[nodiscard]] int Offset() const noexcept { return offset_; }
    [[nodiscard]] int Interval() const noexcept { return intervalMs_; }
    [[nodiscard]] std::intptr_t Value() const noexcept { return value_; }

    void Paint(Gdiplus::GpGraphics* graphics) override;

protected:
    void OnTimer(std::intptr_t id, std::intptr_t value) override;
    void OnDestroy() override;

private:
    UniqueGpBitmap picture_;
    int spare_ = 0;
    std::intptr_t value_ = 0;
    int offset_ = 0;
    unsigned long long lastFrame_ = 0;  // when the strip was last drawn (it may move faster than it is drawn)
    int intervalMs_ = 50;
};
