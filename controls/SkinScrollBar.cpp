/*
 * Implements a skinned scroll bar of three parts: a decrease arrow, a thumb and an increase arrow.
 * Each part is a float box in parts_ with a draw state in partStates_, both indexed by part number
 * minus one. Create orders the range and calls Layout, which sizes every part from its skin
 * picture and derives trackStart_, trackLength_ and trackEnd_; PlaceThumb then maps position_ onto
 * that track. The mouse handlers and the repeat timer change position_, report it through
 * NotifyPosition, move the thumb and call ShowState. PlaceThumb only gives a sensible thumb place
 * after Layout has set the track numbers.
 */
#include "controls/SkinScrollBar.h"

#include <algorithm>
#include <cmath>

#include "skin/Drawing.h"
#include "skin/SkinImageSet.h"

namespace {

// Parts are numbered 1 to kPartCount; every array access subtracts one, so part 3 is index 2.
constexpr int kPartCount = 3;

}  // namespace

// ---- [SECTION] creation and the numbers -------------------------------------------------------------------

bool SkinScrollBar::Create(UiObjectId parent, UiRect bounds, std::optional<float> maximum, float minimum,
                           float position, std::optional<float> lineChange, std::optional<float> pageChange,
                           std::optional<bool> allowTrack, bool horizontal, bool visible) {
    // On failure nothing below runs and the fields keep their defaults.
    if (!Attach(parent, bounds, L"", true, visible, false)) return false;
    type_ = horizontal ? 1 : 2;
    // Arrows start at 0 (not drawn) and the thumb at 1 (normal), the same look OnMouseLeave
    // restores.
    partStates_[0] = 0;
    partStates_[1] = 1;
    partStates_[2] = 0;
    // The untruncated position is clamped afterwards, so a fraction survives unless the position
    // is itself the largest or smallest of the three: position 100.5 with the default maximum
    // truncates to 100, the maximum becomes 100 and the position is clamped to 100. Maximum 10,
    // minimum 50 and position 30 give the range 10..50.
    const float mx = std::trunc(maximum.value_or(100.f)), mn = std::trunc(minimum), p = std::trunc(position);
    maximum_ = std::max({mx, mn, p});
    minimum_ = std::min({mx, mn, p});
    position_ = std::clamp(position, minimum_, maximum_);
    lineChange_ = lineChange.value_or(1.f);
    pageChange_ = pageChange.value_or(10.f);
    allowTrack_ = allowTrack.value_or(true);
    hidden_ = false;
    dragging_ = false;
    // Layout must come before Redraw, or the parts would be drawn at their zeroed boxes.
    Layout();
    Redraw();
    return true;
}

float SkinScrollBar::Position(std::optional<float> value) {
    if (value) {
        // The bounds are ordered here because Maximum and Minimum store any value and can leave
        // minimum_ above maximum_.
        position_ = std::clamp(*value, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
        PlaceThumb();
        NotifyPosition();
    }
    return position_;
}

float SkinScrollBar::Maximum(std::optional<float> value) {
    if (value) {
        // Stored as given: not truncated, not ordered against the minimum, and the position is not
        // clamped into the new range.
        maximum_ = *value;
        PlaceThumb();
    }
    return maximum_;
}

float SkinScrollBar::Minimum(std::optional<float> value) {
    if (value) {
        minimum_ = *value;
        PlaceThumb();
    }
    return minimum_;
}

void SkinScrollBar::SetHidden(bool hidden) {
    // An unchanged flag returns before FadeIn, so no cross-fade restarts.
    if (hidden == hidden_) return;
    hidden_ = hidden;
    FadeIn();
}

// The cast truncates toward zero: 42.9 is reported as 42 and -3.7 as -3.
void SkinScrollBar::NotifyPosition() { FireEvent(ControlEvent::kScrolled, static_cast<std::intptr_t>(position_)); }

void SkinScrollBar::PlaceThumb() {
    // The thumb stands for where the position lies in the range. A range shrunk under the position (an
    // owner lowering the maximum pulls the position back itself) or an empty range still keeps the thumb
    // on its track, never over an arrow.
    const float range = maximum_ - minimum_;
    // An empty or inverted range gives share 0, which puts the thumb at trackStart_.
    float share = range > 0 ? (position_ - minimum_) / range : 0.f;
    share = std::clamp(share, 0.f, 1.f);
    // With minimum 0, maximum 100, position 25, trackStart_ 17 and trackLength_ 132, the share is
    // 0.25 and the leading edge is 50.
    const float leading = share * static_cast<float>(trackLength_) + static_cast<float>(trackStart_);
    PartBox& thumb = parts_[kThumb - 1];
    (Horizontal() ? thumb.x : thumb.y) = std::round(leading);
}

// Out-of-range part numbers read as 0, the same as a part that is not drawn.
int SkinScrollBar::PartState(int part) const { return part >= 1 && part <= kPartCount ? partStates_[part - 1] : 0; }

UiRect SkinScrollBar::PartRect(int part) const {
    if (part < 1 || part > kPartCount) return {};
    const PartBox& b = parts_[part - 1];
    // The float box is truncated to whole pixels.
    return {static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.width), static_cast<int>(b.height)};
}

// ---- [SECTION] layout and painting ------------------------------------------------------------------------

void SkinScrollBar::Layout() {
    // Every part has the size of its normal picture; a skin without one gets a square arrow and a thumb
    // twice as long as the bar is thick, so the bar still works.
    const int thickness = Horizontal() ? Height() : Width();
    const int length = Horizontal() ? Width() : Height();
    const int orientation = Horizontal() ? 1 : 2;
    for (int part = 1; part <= kPartCount; ++part) {
        // The size always comes from the state-1 picture, whatever state the part is currently in.
        UiSize size = ImageSize(SkinImages().ScrollBar(orientation, part, 1));
        if (size.width <= 0 || size.height <= 0) {
            // For a vertical bar 17 pixels wide, each arrow becomes 17 by 17 and the thumb 17 by
            // 34.
            const int along = part == kThumb ? 2 * thickness : thickness;
            size = Horizontal() ? UiSize{along, thickness} : UiSize{thickness, along};
        }
        PartBox& box = parts_[part - 1];
        box.width = static_cast<float>(size.width);
        box.height = static_cast<float>(size.height);
        // Centers the part across the bar: a bar 20 high with a 16-high picture gives 2. A picture
        // larger than the bar gives a negative offset.
        const int across = ((Horizontal() ? Height() - size.height : Width() - size.width)) / 2;
        (Horizontal() ? box.y : box.x) = static_cast<float>(across);
        (Horizontal() ? box.x : box.y) = 0;
    }
    // Every part was set to 0 along the bar above; this moves only the increase arrow to the far
    // end. For length 200 and a 17-long arrow, it lands at 183.
    PartBox& last = parts_[kIncrease - 1];
    (Horizontal() ? last.x : last.y) = static_cast<float>(length) - PartLength(kIncrease);
    trackStart_ = static_cast<int>(PartLength(kDecrease));
    // The thumb's own length is subtracted so that its leading edge stays within
    // trackStart_..trackEnd_ and never covers the increase arrow. For length 200, arrows of 17 and
    // a thumb of 34, the track is 132 long and runs from 17 to 149; a thumb at 149 ends at 183,
    // where the arrow starts. A bar too short for its parts gets a track length of 0.
    trackLength_ = std::max(0, length - static_cast<int>(PartLength(kDecrease) + PartLength(kIncrease) + PartLength(kThumb)));
    trackEnd_ = trackStart_ + trackLength_;
    // The loop reset the thumb to 0 along the bar, so it has to be placed again.
    PlaceThumb();
}

void SkinScrollBar::Paint(Gdiplus::GpGraphics* graphics) {
    if (hidden_) return;
    const int orientation = Horizontal() ? 1 : 2;
    for (int part = 1; part <= kPartCount; ++part) {
        const int state = partStates_[part - 1];
        // State 0 is how the arrows stay invisible while the mouse is outside the bar.
        if (state < 1) continue;
        Gdiplus::GpBitmap* picture = SkinImages().ScrollBar(orientation, part, state);
        if (!picture) continue;
        const PartBox& box = parts_[part - 1];
        const UiSize size = ImageSize(picture);
        // The picture is drawn at its own size; box.width and box.height are not used here.
        DrawImageTransparent(graphics, picture, UiRect{static_cast<int>(box.x), static_cast<int>(box.y), size.width, size.height});
    }
}

void SkinScrollBar::ShowState() {
    if (Fading())
        FadeIn();
    else
        Refresh();
}

// Both hooks only recompute the geometry; any redraw is left to the caller.
void SkinScrollBar::OnMoved() { Layout(); }
void SkinScrollBar::OnResized() { Layout(); }

// These helpers do not check part, so callers pass only 1 to 3.
float SkinScrollBar::LeadingEdge(int part) const {
    const PartBox& b = parts_[part - 1];
    return Horizontal() ? b.x : b.y;
}

float SkinScrollBar::PartLength(int part) const {
    const PartBox& b = parts_[part - 1];
    return Horizontal() ? b.width : b.height;
}

bool SkinScrollBar::Inside(int part, int x, int y) const {
    const PartBox& b = parts_[part - 1];
    // Half-open on the far edges: a box at x 0 and width 17 contains x 16 but not x 17.
    return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

// ---- [SECTION] input --------------------------------------------------------------------------------------

void SkinScrollBar::Step(float delta) {
    // The owner is told before the thumb moves. It is told even when the clamp leaves the position
    // where it was.
    position_ = std::clamp(position_ + delta, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    NotifyPosition();
    PlaceThumb();
    ShowState();
}

void SkinScrollBar::OnLeftDown(std::intptr_t point) {
    const int x = PointX(point), y = PointY(point);
    pressPoint_ = {x, y};
    // Along picks x on a horizontal bar and y on a vertical one; Horizontal treats every type
    // other than 2 as horizontal.
    const int along = Along(x, y);
    if (Inside(kDecrease, x, y) || Inside(kIncrease, x, y)) {
        // The first step comes with the first tick, so a press released within 50 ms changes nothing. The
        // mouse is held so that the release ends the repeat wherever the pointer has gone by then.
        StartTimer(kRepeatTimer, kRepeatMs, Inside(kDecrease, x, y) ? -1 : +1);
        CaptureMouse();
        return;
    }
    const float thumbStart = LeadingEdge(kThumb);
    const float thumbEnd = thumbStart + PartLength(kThumb);
    // A press on the track is one page step with no capture and no repeat. With the thumb spanning
    // 66..100, a press at 40 steps back and a press at 100 or beyond steps forward.
    if (along < thumbStart) {
        Step(-pageChange_);
    } else if (along >= thumbEnd) {
        Step(pageChange_);
    } else {
        // The grab point is kept relative to the thumb's leading edge: a press at 80 on a thumb
        // starting at 66 stores 14, so the thumb does not jump under the pointer.
        dragOffset_ = along - static_cast<int>(thumbStart);
        lastPointer_ = along;
        dragging_ = true;
        CaptureMouse();
    }
}

void SkinScrollBar::OnLeftUp(std::intptr_t) {
    // Both are undone on every release, whichever part was pressed.
    StopTimer(kRepeatTimer);
    ReleaseMouse();
    // The flag is read before it is cleared, so the release-time report below still sees that a
    // drag happened.
    const bool dragged = dragging_;
    dragging_ = false;
    // Without tracking the owner hears of a drag once, when it ends (the arrows and the track have
    // reported their steps already).
    if (dragged && !allowTrack_) NotifyPosition();
}

void SkinScrollBar::OnMouseMove(std::intptr_t point) {
    const int x = PointX(point), y = PointY(point);
    bool changed = false;
    for (int part : {kDecrease, kIncrease}) {
        // Arrows are hot (2) under the pointer and normal (1) elsewhere; this also makes them
        // visible again.
        const int state = Inside(part, x, y) ? 2 : 1;
        if (partStates_[part - 1] != state) {
            partStates_[part - 1] = state;
            changed = true;
        }
    }
    if (dragging_) {
        const int pointer = Along(x, y);
        const int leading = pointer - dragOffset_;
        const float before = position_;
        // Past either end, the position snaps to maximum_ or minimum_ even when the pointer has
        // not moved along the bar.
        if (leading > trackEnd_) {
            position_ = maximum_;
        } else if (leading < trackStart_) {
            position_ = minimum_;
        } else if (pointer != lastPointer_) {
            // Not rounded, so the position can be fractional. trackStart_ 17, trackLength_ 132 and
            // a leading edge of 50 give share 0.25, which is position 25 on a 0..100 range.
            const float share = trackLength_ > 0 ? static_cast<float>(leading - trackStart_) / static_cast<float>(trackLength_) : 0.f;
            position_ = share * (maximum_ - minimum_) + minimum_;
        }
        lastPointer_ = pointer;
        // Only a real change moves the thumb, reports (with tracking on) and repaints.
        if (position_ != before) {
            PlaceThumb();
            if (allowTrack_) NotifyPosition();
            changed = true;
        }
    }
    if (changed) ShowState();
}

void SkinScrollBar::OnTimer(std::intptr_t id, std::intptr_t value) {
    // Timers other than the arrow repeat are ignored.
    if (id != kRepeatTimer) return;
    position_ += lineChange_ * static_cast<float>(value);
    const float low = std::min(minimum_, maximum_), high = std::max(minimum_, maximum_);
    // The timer stops only once a step overshoots: with position 99.5, line change 1 and maximum
    // 100, the tick gives 100.5, which is clamped to 100 and ends the repeat. The clamped position
    // is still reported.
    if (position_ > high || position_ < low) {
        position_ = std::clamp(position_, low, high);
        StopTimer(kRepeatTimer);
    }
    NotifyPosition();
    PlaceThumb();
    ShowState();
}

void SkinScrollBar::OnMouseEnter() {
    // Arrows become drawn (1) and the thumb hot (2).
    partStates_[0] = 1;
    partStates_[1] = 2;
    partStates_[2] = 1;
    FadeIn();
}

void SkinScrollBar::OnMouseLeave() {
    partStates_[0] = 0;
    partStates_[1] = 1;
    partStates_[2] = 0;
    FadeIn();
}

void SkinScrollBar::OnDestroy() {
    // type_ 0 counts as horizontal. Zeroed boxes and track make PartRect return empty rectangles
    // and TrackLength return 0 afterwards.
    type_ = 0;
    for (PartBox& b : parts_) b = {};
    trackLength_ = trackStart_ = trackEnd_ = 0;
    dragging_ = false;
}

// ---- [SECTION] properties ---------------------------------------------------------------------------------

namespace {

using Field = PropertyField<SkinScrollBar>;

// Adapts a float getter and setter into the table's text form through WriteNumber and ReadNumber;
// the captureless lambdas in the table convert to these function pointers.
Field NumberField(const char* key, const char* caption, float (*get)(const SkinScrollBar&), void (*set)(SkinScrollBar&, float)) {
    return {key, caption, PropertyKind::kNumber, {},
            [get](const SkinScrollBar& c) { return WriteNumber(get(c)); },
            [set](SkinScrollBar& c, std::string_view v) { set(c, ReadNumber(v)); }};
}

}  // namespace

// The function-local static is built on the first call and shared by every bar.
const std::vector<PropertyField<SkinScrollBar>>& SkinScrollBar::Properties() {
    // Properties set the fields as they are (no clamping, no redraw); the caller refreshes.
    static const std::vector<Field> table = {
        NumberField("Max", "最大值", [](const SkinScrollBar& c) { return c.maximum_; }, [](SkinScrollBar& c, float v) { c.maximum_ = v; }),
        NumberField("Min", "最小值", [](const SkinScrollBar& c) { return c.minimum_; }, [](SkinScrollBar& c, float v) { c.minimum_ = v; }),
        NumberField("Pos", "当前位置", [](const SkinScrollBar& c) { return c.position_; }, [](SkinScrollBar& c, float v) { c.position_ = v; }),
        NumberField("LineChange", "行改变值", [](const SkinScrollBar& c) { return c.lineChange_; }, [](SkinScrollBar& c, float v) { c.lineChange_ = v; }),
        NumberField("PageChange", "页改变值", [](const SkinScrollBar& c) { return c.pageChange_; }, [](SkinScrollBar& c, float v) { c.pageChange_ = v; }),
        {"AllowTrack", "拖动追踪", PropertyKind::kBool, {},
         [](const SkinScrollBar& c) { return WriteBool(c.allowTrack_); },
         [](SkinScrollBar& c, std::string_view v) { c.allowTrack_ = ReadBool(v); }},
        {"Type", "类型", PropertyKind::kChoice,
         {{PropertyText("QeUI_ScrollBarType_X"), PropertyText("QeUI_滚动条类型_横向"), 1},
          {PropertyText("QeUI_ScrollBarType_Y"), PropertyText("QeUI_滚动条类型_纵向"), 2}},
         [](const SkinScrollBar& c) { return WriteInteger(c.type_); },
         [](SkinScrollBar& c, std::string_view v) { c.type_ = ReadInteger(v); }},
    };
    return table;
}

int SkinScrollBar::ApplyProperties(const PropertyList& list) {
    // Returns whatever ApplyPropertyTable returns for this list.
    const int count = ApplyPropertyTable(*this, Properties(), list);
    Layout();  // a new type or range places the parts anew; drawing is left to the caller's Refresh
    return count;
}

void SkinScrollBar::DescribeProperties(std::vector<PropertyDescriptor>* out) const {
    // Describes the same table ApplyProperties reads, so the keys match.
    DescribePropertyTable(*this, Properties(), out);
}
