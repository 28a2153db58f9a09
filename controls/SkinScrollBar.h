// SkinScrollBar — a horizontal or vertical scroll bar drawn only from the skin's pictures: a decrease arrow,
// a thumb and an increase arrow, each at the size of its picture.
//
// The position is a number between the minimum and the maximum. Every change the user makes is reported as
// ControlEvent 16 (p1 = the position as an integer), to the event handler and, through the base's child
// events, to an event owner: the list view and the picture box own their bars that way and scroll when they
// hear it. Setting `Position` clamps and reports too; `Maximum` and `Minimum` only move the thumb, and an
// owner that shrinks the range pulls its own offset back.
//
// Input: a held arrow steps by the line change with the first tick of a 50 ms repeat timer and keeps
// stepping until the button comes up (or the end is reached, which stops the timer); a press on the track
// moves by the page change; the thumb is dragged with the mouse captured, reporting at every change with
// "AllowTrack" on and once at release with it off. The arrows are shown only while the mouse is over the
// bar, and the thumb lights up; both cross-fade.
#pragma once

#include <optional>
#include <vector>

#include "controls/Properties.h"
#include "controls/SkinControl.h"

class SkinScrollBar : public SkinControl {
public:
    // Part numbers: 1 the decrease arrow (left or up), 2 the thumb, 3 the increase arrow (right or down).
    static constexpr int kDecrease = 1, kThumb = 2, kIncrease = 3;
    // Timer of the held arrow.
    static constexpr std::intptr_t kRepeatTimer = 1;
    static constexpr int kRepeatMs = 50;

    // The three numbers are ordered into minimum <= position <= maximum (the largest of them becomes the
    // maximum, the smallest the minimum, compared as integers) and the position clamped into the range.
    // Omitted: maximum 100, line change 1, page change 10, allow track true.
    bool Create(UiObjectId parent, UiRect bounds, std::optional<float> maximum, float minimum, float position,
                std::optional<float> lineChange, std::optional<float> pageChange, std::optional<bool> allowTrack,
                bool horizontal, bool visible = true);

    // Set: clamped into [minimum, maximum], the thumb placed, then reported (ControlEvent 16) even when the
    // value did not change. Does not redraw: the caller refreshes. Returns the position.
    float Position(std::optional<float> value = std::nullopt);
    float Maximum(std::optional<float> value = std::nullopt);
    float Minimum(std::optional<float> value = std::nullopt);
    // When the flag changes: nothing is painted while hidden; cross-fades to the new look.
    void SetHidden(bool hidden);
    void NotifyPosition();
    void PlaceThumb();
    int ApplyProperties(const PropertyList& list);
    void DescribeProperties(std::vector<PropertyDescriptor>* out) const;

    // ---- reading the state ----------------------------------------------------------------------------
    [[nodiscard]] int BarType() const noexcept { return type_; }  // 1 horizontal, 2 vertical
    [[nodiscard]] float LineChange() const noexcept { return lineChange_; }
    [[nodiscard]] float PageChange() const noexcept { return pageChange_; }
    [[nodiscard]] bool AllowTrack() const noexcept { return allowTrack_; }
    [[nodiscard]] bool Hidden() const noexcept { return hidden_; }
    // 0 not drawn, 1 normal, 2 hot; part 1..3.
    [[nodiscard]] int PartState(int part) const;
    [[nodiscard]] UiRect PartRect(int part) const;
    [[nodiscard]] int TrackLength() const noexcept { return trackLength_; }

    // ---- hooks ------------------------------------------------------------------------------------------
    void OnLeftDown(std::intptr_t point) override;
    void OnLeftUp(std::intptr_t point) override;
    void OnMouseMove(std::intptr_t point) override;
    void Paint(Gdiplus::GpGraphics* graphics) override;
    void OnMoved() override;
    void OnResized() override;
    void OnTimer(std::intptr_t id, std::intptr_t value) override;
    void OnDestroy() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

private:
    static const std::vector<PropertyField<SkinScrollBar>>& Properties();

    struct PartBox {
        float x = 0, y = 0, width = 0, height = 0;
    };

    void Layout();
    // Shows the current state: a cross-fade that is running restarts towards it, else a plain refresh.
    void ShowState();
    [[nodiscard]] bool Horizontal() const noexcept { return type_ != 2; }
    [[nodiscard]] int Along(int x, int y) const noexcept { return Horizontal() ? x : y; }
    [[nodiscard]] float LeadingEdge(int part) const;
    [[nodiscard]] float PartLength(int part) const;
    [[nodiscard]] bool Inside(int part, int x, int y) const;
    void Step(float delta);  // a page step from a press on the track

    float maximum_ = 0;
    float minimum_ = 0;
    float position_ = 0;
    int type_ = 0;
    int partStates_[3] = {0, 0, 0};
    POINT pressPoint_{};
    PartBox parts_[3];
    int trackLength_ = 0;
    int trackEnd_ = 0;
    int trackStart_ = 0;
    int dragOffset_ = 0;
    float lineChange_ = 1;
    float pageChange_ = 10;
    bool allowTrack_ = true;
    bool hidden_ = false;
    bool dragging_ = false;     // the thumb is held
    int lastPointer_ = 0;       // along the bar, at the last drag move
};
