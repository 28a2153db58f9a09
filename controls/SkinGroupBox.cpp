/*
 * Implements the group box. Create stores the style, line and background colours and the caption's
 * text resources. The accessors and the property table change those fields without redrawing.
 * Paint measures the caption and sets the frame's top line half the caption's height down. It
 * fills the frame, strokes its outline with the caption's rectangle cut out, then draws the
 * caption and keeps its box for CaptionBox. OnShow and OnEnable repaint the controls nested in the
 * box, found through the object list.
 */
#include "controls/SkinGroupBox.h"

#include <cmath>

#include "base/WinOwners.h"
#include "skin/Drawing.h"
#include "skin/ObjectList.h"

namespace {

// Where GDI+ places a measured line of that width inside a layout box: by the format's horizontal
// alignment (the first set bit of near, centre, far; none is near). Computed here because not every GDI+
// moves the measured box by the alignment (Wine's leaves it at the box's left).
float AlignedX(std::uint32_t style, float layoutWidth, float width) {
    // The bits are tested in this order, so a style with several alignment bits set takes the
    // first. For example, centre alone with a layout width of 199 and a text width of 59 gives x
    // 70.
    if (style & FontStyle::kAlignNear) return 0;
    if (style & FontStyle::kAlignCentre) return (layoutWidth - width) / 2;
    if (style & FontStyle::kAlignFar) return layoutWidth - width;
    return 0;
}

}  // namespace

SkinGroupBox::~SkinGroupBox() = default;

bool SkinGroupBox::Create(UiObjectId parent, UiRect bounds, std::string_view caption, const FontSpec& textStyle,
                          int captionPosition, int style, int cornerRadius, int lineWidth,
                          std::optional<ArgbColour> lineColour, std::optional<ArgbColour> backColour, bool visible,
                          bool disabled) {
    // When Attach refuses, the function returns before any field is set, so the previous values
    // stay.
    if (!Attach(parent, bounds, WideFromText(caption), true, visible, disabled)) return false;
    style_ = style;
    lineWidth_ = lineWidth;
    lineColour_ = lineColour.value_or(ArgbFromColour(0x808080, 200));
    backColour_ = backColour.value_or(ArgbFromColour(0xFFFFFF, 50));
    round_ = cornerRadius;
    textSpec_ = textStyle;
    textStyle_ = MakeTextResources(textStyle);
    captionPosition_ = captionPosition;
    // Starts at the creation visibility, so that OnShow can tell when a hidden box becomes shown.
    shownBefore_ = visible;
    Redraw();
    return true;
}

void SkinGroupBox::OnDestroy() {
    // The caption box is cleared along with the text resources, so CaptionBox reads as empty after
    // destruction.
    ReleaseTextResources(textStyle_);
    captionBox_ = {};
}

int SkinGroupBox::Style(std::optional<int> style) {
    if (style) style_ = *style;
    return style_;
}

ArgbColour SkinGroupBox::LineColour(std::optional<ArgbColour> colour) {
    if (colour) lineColour_ = *colour;
    return lineColour_;
}

int SkinGroupBox::Round(std::optional<int> radius) {
    if (radius) round_ = *radius;
    return round_;
}

int SkinGroupBox::LineWidth(std::optional<int> width) {
    if (width) lineWidth_ = *width;
    return lineWidth_;
}

ArgbColour SkinGroupBox::BackColour(std::optional<ArgbColour> colour) {
    if (colour) backColour_ = *colour;
    return backColour_;
}

FontSpec SkinGroupBox::StringFormat(std::optional<FontSpec> spec) {
    if (spec) {
        // The old font and format are released before new ones are made. textSpec_ keeps the spec
        // so the getter can hand it back.
        ReleaseTextResources(textStyle_);
        textSpec_ = *spec;
        textStyle_ = MakeTextResources(textSpec_);
    }
    return textSpec_;
}

struct GroupBoxProperties {
    static const std::vector<PropertyField<SkinGroupBox>>& Table() {
        static const std::vector<PropertyField<SkinGroupBox>> table = {
            {"Style", "风格", PropertyKind::kChoice,
             {{PropertyText("QeUI_GroupBoxStlye_Rect"), PropertyText("QeUI_分组框风格_矩形"), 0},
              {PropertyText("QeUI_GroupBoxStlye_RoundRect"), PropertyText("QeUI_分组框风格_圆角矩形"), 1}},
             [](const SkinGroupBox& b) { return WriteInteger(b.style_); },
             [](SkinGroupBox& b, std::string_view v) { b.style_ = ReadInteger(v); }},
            {"Round", "圆角度", PropertyKind::kInteger, {},
             [](const SkinGroupBox& b) { return WriteInteger(b.round_); },
             [](SkinGroupBox& b, std::string_view v) { b.round_ = ReadInteger(v); }},
            {"LineWidth", "线条宽度", PropertyKind::kNumber, {},
             [](const SkinGroupBox& b) { return WriteNumber(static_cast<float>(b.lineWidth_)); },
             [](SkinGroupBox& b, std::string_view v) {
                 // The width is whole pixels: a fraction is cut off (and a value out of range ignored).
                 const float number = ReadNumber(v);
                 // The bound sits just under 2^31, so the cast to int stays in range for either
                 // sign; NaN and infinity fail isfinite and leave the width unchanged.
                 if (std::isfinite(number) && std::fabs(number) < 2147483520.0f) b.lineWidth_ = static_cast<int>(number);
             }},
            {"Color", "颜色", PropertyKind::kArgbColour, {},
             [](const SkinGroupBox& b) { return WriteInteger(static_cast<std::int32_t>(b.lineColour_)); },
             [](SkinGroupBox& b, std::string_view v) { b.lineColour_ = static_cast<ArgbColour>(ReadInteger(v)); }},
            {"BkgColor", "背景颜色", PropertyKind::kArgbColour, {},
             [](const SkinGroupBox& b) { return WriteInteger(static_cast<std::int32_t>(b.backColour_)); },
             [](SkinGroupBox& b, std::string_view v) { b.backColour_ = static_cast<ArgbColour>(ReadInteger(v)); }},
            {"StringFormat", "文本格式", PropertyKind::kFontSpec, {},
             [](const SkinGroupBox& b) { return WriteFontSpec(b.textSpec_); },
             [](SkinGroupBox& b, std::string_view v) { b.StringFormat(ReadFontSpec(v)); }},
        };
        return table;
    }
};

int SkinGroupBox::ApplyProperties(const PropertyList& list) {
    return ApplyPropertyTable(*this, GroupBoxProperties::Table(), list);
}

void SkinGroupBox::DescribeProperties(std::vector<PropertyDescriptor>* out) const {
    if (out) DescribePropertyTable(*this, GroupBoxProperties::Table(), out);
}

// ---- [SECTION] nested controls ----------------------------------------------------------------------------

// The controls inside paint nothing while the box is hidden (nor while it is disabled, how they look), so
// whatever they were told meanwhile is painted now; composing the box then lays them over it.
void SkinGroupBox::RedrawNested() {
    // Positions in the object list count from 1, and 0 means the box is not listed. The box's
    // nested entries run from SubtreeStart up to, but not including, its own entry. For example,
    // position 7 with start 4 copies positions 4 to 6.
    const int position = Objects().Find(Handle());
    if (position == 0) return;
    const int start = Objects().SubtreeStart(position);
    std::vector<UiObjectId> nested(Objects().Entries().begin() + (start - 1), Objects().Entries().begin() + (position - 1));
    for (UiObjectId id : nested)
        if (SkinControl* control = FindControl(id)) control->Redraw(false);
}

void SkinGroupBox::OnShow(bool shown) {
    // Only a change from hidden to shown repaints; a second show in a row does nothing.
    if (shown && !shownBefore_) RedrawNested();
    shownBefore_ = shown;
}

void SkinGroupBox::OnEnable(bool) { RedrawNested(); }

// ---- [SECTION] drawing ------------------------------------------------------------------------------------

void SkinGroupBox::Paint(Gdiplus::GpGraphics* g) {
    const int w = Width(), h = Height();
    gdip::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeHighQuality);

    // The caption's box, as GDI+ measures it inside the whole area.
    Gdiplus::RectF measured(0, 0, 0, 0);
    if (!text_.empty() && textStyle_.valid()) {
        Gdiplus::TextRenderingHint previous{};
        gdip::GdipGetTextRenderingHint(g, &previous);
        // The string is measured under the control's rendering hint, and the graphics' own hint is
        // put back afterwards.
        gdip::GdipSetTextRenderingHint(g, static_cast<Gdiplus::TextRenderingHint>(TextRenderingHint()));
        Gdiplus::RectF layout(0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1));
        gdip::GdipMeasureString(g, text_.c_str(), static_cast<INT>(text_.size()), textStyle_.font.get(), &layout,
                                textStyle_.format.get(), &measured, nullptr, nullptr);
        gdip::GdipSetTextRenderingHint(g, previous);
    }
    // One pixel below half the caption's height; with no caption the measured height is 0 and the
    // top is 1. For example, height 16 gives top 9, and with h 100 the frame is 89 tall.
    const int top = static_cast<int>(measured.Height / 2 + 1);
    const UiRect frame{0, top, w - 1, (h - 1) - top - 1};
    float captionX = AlignedX(textStyle_.spec.style, static_cast<float>(w - 1), measured.Width);
    // Positions 0 and 1 put the caption 10 pixels in, and kRight puts it 10 pixels from the right
    // edge. For example, w 200 and width 50 give x 139. Any other value keeps the alignment's
    // place.
    if (captionPosition_ == 0 || captionPosition_ == 1)
        captionX = 10;
    else if (captionPosition_ == CaptionPosition::kRight)
        captionX = static_cast<float>(w - 1) - 10 - measured.Width;
    const Gdiplus::RectF caption(captionX, 0, measured.Width, measured.Height);

    // Style 2 and any unknown style skip the frame, so only the caption is drawn.
    if (style_ == GroupBoxStyle::kRect || style_ == GroupBoxStyle::kRoundRect) {
        const float radius = style_ == GroupBoxStyle::kRoundRect ? static_cast<float>(round_) : 0.0f;
        UniqueGpPath path = RoundRectPath(frame.x, frame.y, frame.width, frame.height, radius);
        UniqueGpSolidFill fill;
        UniqueGpPen pen;
        if (path && gdip::GdipCreateSolidFill(backColour_, fill.put()) == Gdiplus::Ok)
            gdip::GdipFillPath(g, fill.get(), path.get());
        // The fill was drawn first, so it still covers the area under the caption; the exclusion
        // only keeps the outline from crossing the text.
        if (caption.Width > 0 && caption.Height > 0)
            gdip::GdipSetClipRect(g, caption.X, caption.Y, caption.Width, caption.Height, Gdiplus::CombineModeExclude);
        if (path && gdip::GdipCreatePen1(lineColour_, static_cast<float>(lineWidth_), Gdiplus::UnitWorld, pen.put()) ==
                        Gdiplus::Ok)
            gdip::GdipDrawPath(g, pen.get(), path.get());
        // The clip is cleared before the caption is drawn, so the text itself is not cut out.
        gdip::GdipResetClip(g);
    }
    gdip::GdipResetClip(g);

    if (caption.Width > 0 && caption.Height > 0) {
        // The caption's box is widened outward to whole pixels. For example, X 10.4 and width 50.3
        // give left 10, right 61 and width 51.
        const int left = static_cast<int>(std::floor(caption.X));
        const int right = static_cast<int>(std::ceil(caption.X + caption.Width));
        captionBox_ = {left, 0, right - left, static_cast<int>(std::ceil(caption.Height))};
        DrawSkinText(g, textStyle_, text_, captionBox_);
    } else {
        // With no caption or no valid font, nothing is drawn and CaptionBox reports an empty box.
        captionBox_ = {};
    }
}
