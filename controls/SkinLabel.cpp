/*
 * Draws a text over one of several translucent frame looks and keeps the GDI+ text resources that
 * draw it in step with its FontSpec. Create attaches the control, stores the frame number and the
 * spec, and builds the resources; StringFormat and OnDestroy release them, so one set is held at a
 * time. Paint picks the look from frame_, then draws text_ over the whole client area. The
 * property table reads and writes the same two fields for ApplyProperties and DescribeProperties.
 */
#include "controls/SkinLabel.h"

#include "base/WinOwners.h"
#include "skin/Drawing.h"

namespace {

constexpr ArgbColour kPanel = MakeArgb(72, 255, 255, 255);
constexpr ArgbColour kPanelEdge = MakeArgb(72, 0, 0, 0);

// Fills the area from 0,0 to width,height with a vertical gradient from top to bottom. Empty sizes
// and a failed brush draw nothing, and the wrapper releases the brush when it goes out of scope.
void FillVertical(Gdiplus::GpGraphics* g, int width, int height, ArgbColour top, ArgbColour bottom) {
    if (width <= 0 || height <= 0) return;
    Gdiplus::Rect rect(0, 0, width, height);
    UniqueGpLineGradient brush;
    // Mirrored wrapping: with plain tiling GDI+ may paint the first row in the far colour.
    if (gdip::GdipCreateLineBrushFromRectI(&rect, top, bottom, Gdiplus::LinearGradientModeVertical,
                                           Gdiplus::WrapModeTileFlipXY, brush.put()) != Gdiplus::Ok)
        return;
    gdip::GdipFillRectangleI(g, brush.get(), 0, 0, width, height);
}

}  // namespace

SkinLabel::~SkinLabel() = default;

bool SkinLabel::Create(UiObjectId parent, UiRect bounds, std::string_view text, int frame, const FontSpec& textStyle,
                       bool visible, bool disabled) {
    // A failed attach returns before frame_ or the text resources are touched, so there is nothing
    // to release.
    if (!Attach(parent, bounds, WideFromText(text), true, visible, disabled)) return false;
    frame_ = frame;
    textSpec_ = textStyle;
    textStyle_ = MakeTextResources(textStyle);
    Redraw();
    return true;
}

void SkinLabel::OnDestroy() { ReleaseTextResources(textStyle_); }

int SkinLabel::Frame(std::optional<int> frame, bool redraw) {
    if (frame) {
        frame_ = *frame;
        if (redraw) Refresh();
    }
    return frame_;
}

FontSpec SkinLabel::StringFormat(std::optional<FontSpec> spec) {
    if (spec) {
        // The old resources are released before new ones are built from the stored copy, so only
        // one set is held.
        ReleaseTextResources(textStyle_);
        textSpec_ = *spec;
        textStyle_ = MakeTextResources(textSpec_);
    }
    return textSpec_;
}

struct LabelProperties {
    static const std::vector<PropertyField<SkinLabel>>& Table() {
        static const std::vector<PropertyField<SkinLabel>> table = {
            {"Frame", "边框", PropertyKind::kChoice,
             {{PropertyText("QeUI_Frame_Null"), PropertyText("QeUI_边框_无"), 0},
              {PropertyText("QeUI_Frame_Rect"), PropertyText("QeUI_边框_矩形"), 1},
              {PropertyText("QeUI_Frame_RoundRect"), PropertyText("QeUI_边框_圆角矩形"), 2}},
             [](const SkinLabel& l) { return WriteInteger(l.frame_); },
             [](SkinLabel& l, std::string_view v) { l.frame_ = ReadInteger(v); }},
            {"StringFormat", "文本格式", PropertyKind::kFontSpec, {},
             [](const SkinLabel& l) { return WriteFontSpec(l.textSpec_); },
             [](SkinLabel& l, std::string_view v) { l.StringFormat(ReadFontSpec(v)); }},
        };
        return table;
    }
};

int SkinLabel::ApplyProperties(const PropertyList& list) { return ApplyPropertyTable(*this, LabelProperties::Table(), list); }

void SkinLabel::DescribeProperties(std::vector<PropertyDescriptor>* out) const {
    if (out) DescribePropertyTable(*this, LabelProperties::Table(), out);
}

void SkinLabel::Paint(Gdiplus::GpGraphics* g) {
    const int w = Width(), h = Height();
    switch (frame_) {
    case LabelFrame::kRect:
        // The fill and outline stop at w-1 and h-1, so the right and bottom edge pixels stay
        // inside the control.
        FillArgbRect(g, kPanel, 0, 0, w - 1, h - 1);
        DrawRect(g, kPanelEdge, 0, 0, w - 1, h - 1);
        break;
    case LabelFrame::kRoundRect: {
        // Smoothed, or the corners come out as stairs.
        Gdiplus::SmoothingMode previous = Gdiplus::SmoothingModeDefault;
        gdip::GdipGetSmoothingMode(g, &previous);
        gdip::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeHighQuality);
        UniqueGpPath path = RoundRectPath(0, 0, w - 1, h - 1, 5);
        UniqueGpSolidFill brush;
        if (path && gdip::GdipCreateSolidFill(kPanel, brush.put()) == Gdiplus::Ok)
            gdip::GdipFillPath(g, brush.get(), path.get());
        DrawRoundRect(g, kPanel, 0, 0, w - 1, h - 1, 5);
        gdip::GdipSetSmoothingMode(g, previous);
        break;
    }
    case LabelFrame::kFaint: FillArgbRect(g, MakeArgb(1, 255, 255, 255), 0, 0, w, h); break;
    case LabelFrame::kDarkBar: FillArgbRect(g, MakeArgb(150, 0, 0, 0), 0, 0, w, h); break;
    // This fades from transparent at the top to alpha 200 at the bottom. kWash passes the same
    // colour twice, so its fill is even.
    case LabelFrame::kWashDown: FillVertical(g, w, h, ArgbFromColour(0xFFFFFF, 0), ArgbFromColour(0xFFFFFF, 200)); break;
    case LabelFrame::kWash: FillVertical(g, w, h, ArgbFromColour(0xFFFFFF, 200), ArgbFromColour(0xFFFFFF, 200)); break;
    default: break;
    }
    // The text is laid out in the full control rectangle, whatever frame was drawn.
    DrawSkinText(g, textStyle_, text_, UiRect{0, 0, w, h});
}
