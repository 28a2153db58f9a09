/*
 * Draws a progress bar as two cached layers with a moving light blended between them. Create sets
 * the numbers and colours, decodes the light and starts the tick timer. The setters only store
 * values. Paint rebuilds the layers whenever CurrentKey no longer matches the stored key, then
 * composes them. OnTimer moves the light each tick and either asks for a full Refresh or
 * recomposes just the strip the light moved through. The property table reads and writes the same
 * fields.
 */
#include "controls/SkinProgressBar.h"

#include <algorithm>
#include <cmath>

#include "skin/Drawing.h"
#include "skin/SkinImageSet.h"

namespace {

constexpr ArgbColour kFrame = ArgbFromColour(0, 80);
constexpr ArgbColour kGlossTop = MakeArgb(50, 0, 0, 0);
constexpr ArgbColour kGlossBottom = MakeArgb(0, 255, 255, 255);
constexpr ArgbColour kInnerOutline = MakeArgb(80, 255, 255, 255);

// A rectangle with zero or negative width or height counts as empty.
bool Empty(const UiRect& r) { return r.width <= 0 || r.height <= 0; }

UiRect Intersection(const UiRect& a, const UiRect& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not overlap, or only touch, give an empty rectangle.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

UiRect Union(const UiRect& a, const UiRect& b) {
    // Empty operands are ignored, so the union of an empty old strip and a new one is the new one.
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// Fills `area` with a two-colour gradient laid over `span`. The gradient mirrors beyond its span, so the
// last column or row of a full bar keeps the end colour instead of starting over.
void FillGradient(Gdiplus::GpGraphics* g, UiRect area, UiRect span, ArgbColour from, ArgbColour to, bool vertical) {
    if (Empty(area) || Empty(span)) return;
    UniqueGpLineGradient brush;
    const Gdiplus::Rect rect(span.x, span.y, span.width, span.height);
    // If the brush cannot be made, nothing is filled.
    if (gdip::GdipCreateLineBrushFromRectI(&rect, from, to,
                                           vertical ? Gdiplus::LinearGradientModeVertical : Gdiplus::LinearGradientModeHorizontal,
                                           Gdiplus::WrapModeTileFlipXY, brush.put()) != Gdiplus::Ok)
        return;
    gdip::GdipFillRectangleI(g, brush.get(), area.x, area.y, area.width, area.height);
}

}  // namespace

// ---- [SECTION] creation and the numbers -------------------------------------------------------------------

bool SkinProgressBar::Create(UiObjectId parent, UiRect bounds, float maximum, float minimum, float position,
                             std::string_view text, int type, int style, ArgbColour colour1, ArgbColour colour2,
                             std::optional<ArgbColour> background, std::optional<ArgbColour> border,
                             std::optional<FontSpec> textStyle, bool visible) {
    if (!Attach(parent, bounds, WideFromText(text), true, visible, false)) return false;
    // The three values are truncated before ordering. Maximum 100, minimum 0 and position 150.7
    // give maximum 150 and minimum 0, while the position stays 150.7.
    const float mx = std::trunc(maximum), mn = std::trunc(minimum), p = std::trunc(position);
    maximum_ = std::max({mx, mn, p});
    minimum_ = std::min({mx, mn, p});
    position_ = position;
    textStyle_ = MakeTextResources(textStyle.value_or(FontSpec{}));
    type_ = type;
    style_ = style;
    colours_[0] = colour1;
    colours_[1] = colour2;
    background_ = background.value_or(0);
    border_ = border.value_or(0);
    // Both offsets start equal, so the first timer frame has no old strip to restore.
    lightOffset_ = drawnOffset_ = kLightStart;
    ticksSinceFrame_ = 0;
    // Decoded once at the size it is drawn, so every tick blends it unscaled.
    lightPicture_ = DecodeImage(std::string_view(SkinImages().progressPicture), kLightWidth, kLightHeight);
    // The light surface is cleared first, so a picture that fails to decode leaves a transparent
    // light.
    light_ = Surface::Create(kLightWidth, kLightHeight);
    if (light_.valid()) {
        gdip::GdipGraphicsClear(light_.graphics(), 0);
        if (lightPicture_)
            gdip::GdipDrawImageRectI(light_.graphics(), lightPicture_.get(), 0, 0, kLightWidth, kLightHeight);
        light_.Flush();
    }
    // This forces the first Paint to build the layers.
    layersValid_ = false;
    // Each tick of this timer moves the light one pixel (see OnTimer).
    StartTimer(kLightTimer, kLightIntervalMs, 1);
    Redraw();
    return true;
}

int SkinProgressBar::Position(std::optional<float> value, bool redraw) {
    if (value) {
        // Unlike Create, setting the position here truncates it.
        position_ = std::trunc(*value);
        if (redraw) Refresh();
    }
    return static_cast<int>(position_);
}

// Nothing is redrawn here. The next light tick finds the layers stale and refreshes.
void SkinProgressBar::SetColours(std::optional<ArgbColour> colour1, std::optional<ArgbColour> colour2,
                                 std::optional<ArgbColour> background) {
    if (colour1) colours_[0] = *colour1;
    if (colour2) colours_[1] = *colour2;
    if (background) background_ = *background;
}

int SkinProgressBar::BarType(std::optional<int> value, bool redraw) {
    if (value) {
        type_ = *value;
        if (redraw) Refresh();
    }
    return type_;
}

int SkinProgressBar::Style(std::optional<int> value, bool redraw) {
    if (value) {
        style_ = *value;
        if (redraw) Refresh();
    }
    return style_;
}

FontSpec SkinProgressBar::StringFormat(std::optional<FontSpec> spec) {
    if (spec) {
        // The old drawing objects are released before new ones are made from the given
        // description.
        ReleaseTextResources(textStyle_);
        textStyle_ = MakeTextResources(*spec);
    }
    return textStyle_.spec;
}

UiRect SkinProgressBar::BarRect() const {
    const int w = Width(), h = Height();
    const float range = maximum_ - minimum_;
    // An empty (or upside-down) range has no share to show; the length is kept within the control.
    if (!(range > 0) || !(position_ > 0) || w <= 0 || h <= 0) return {};
    const int along = type_ == kVertical ? h : w;
    // The length is the control's extent times position over range, capped at that extent. With
    // width 200, range 100 and position 30, the length is 60. A style other than 1 or 2 gives no
    // bar.
    const double share = static_cast<double>(along) * position_ / range;
    const int length = static_cast<int>(std::min<double>(along, share));
    if (length <= 0) return {};
    if (type_ == kVertical) {
        if (style_ == kFromRightOrTop) return {0, 0, w, length};
        if (style_ == kFromLeftOrBottom) return {0, h - length, w, length};
        return {};
    }
    // Growing from the right, the bar is inset one row at top and bottom. A 60-long bar in a
    // 200×20 control is {140, 1, 60, 18}.
    if (style_ == kFromRightOrTop) return {w - length, 1, length, h - 2};
    if (style_ == kFromLeftOrBottom) return {0, 0, length, h};
    return {};
}

// ---- [SECTION] drawing ------------------------------------------------------------------------------------

SkinProgressBar::LayerKey SkinProgressBar::CurrentKey() const {
    // Snapshots every value the two layers depend on; BuildLayers stores it after drawing.
    LayerKey k;
    k.width = Width();
    k.height = Height();
    k.position = position_;
    k.maximum = maximum_;
    k.minimum = minimum_;
    k.type = type_;
    k.style = style_;
    k.colours[0] = colours_[0];
    k.colours[1] = colours_[1];
    k.background = background_;
    k.border = border_;
    k.text = text_;
    k.spec = textStyle_.spec;
    return k;
}

bool SkinProgressBar::LayersCurrent() const {
    const LayerKey& k = layerKey_;
    // The layers are reused only when they were built successfully and every keyed value,
    // including each font-description field, still matches.
    return layersValid_ && k.width == Width() && k.height == Height() && k.position == position_ &&
           k.maximum == maximum_ && k.minimum == minimum_ && k.type == type_ && k.style == style_ &&
           k.colours[0] == colours_[0] && k.colours[1] == colours_[1] && k.background == background_ &&
           k.border == border_ && k.text == text_ && k.spec.style == textStyle_.spec.style &&
           k.spec.face == textStyle_.spec.face && k.spec.size == textStyle_.spec.size &&
           k.spec.colour == textStyle_.spec.colour && k.spec.secondColour == textStyle_.spec.secondColour;
}

// Only a horizontal bar growing from the left carries the light.
bool SkinProgressBar::HasLight() const noexcept { return type_ != kVertical && style_ == kFromLeftOrBottom; }

UiRect SkinProgressBar::VisibleLight(int offset) const {
    if (!HasLight()) return {};
    // The light sits 22 rows above the bottom edge, clipped to the bar. In a 30-high control with
    // a 100-wide bar, offset 50 gives {50, 8, 50, 22}.
    return Intersection({offset, Height() - 22, kLightWidth, kLightHeight}, BarRect());
}

void SkinProgressBar::DrawUnderLight(Gdiplus::GpGraphics* g) const {
    const int w = Width(), h = Height();
    FillArgbRect(g, background_, 0, 0, w - 1, h - 1);
    DrawRect(g, kFrame, 0, 0, w - 1, h - 1);
    const UiRect bar = BarRect();
    if (Empty(bar)) return;
    // The gradient spans the whole control, not the bar. A pixel keeps its colour as the bar
    // grows, so a longer bar shows more of the same gradient.
    const UiRect span{0, 0, w - 1, h - 1};
    if (type_ == kVertical) {
        const bool fromTop = style_ == kFromRightOrTop;
        FillGradient(g, bar, span, fromTop ? colours_[1] : colours_[0], fromTop ? colours_[0] : colours_[1], true);
    } else if (style_ == kFromRightOrTop) {
        FillGradient(g, bar, span, colours_[1], colours_[0], false);
    } else {
        FillGradient(g, bar, span, colours_[0], colours_[1], false);
        // The gloss band runs from half the height for a third of it, across the filled length
        // only.
        FillGradient(g, {0, h / 2, bar.width, h / 3}, span, kGlossTop, kGlossBottom, true);
    }
}

void SkinProgressBar::DrawOverLight(Gdiplus::GpGraphics* g) const {
    const UiRect bar = BarRect();
    // The outlines are drawn for vertical bars and left-growing horizontal bars, but not for
    // right-growing ones. The caption is drawn in every case.
    if (!Empty(bar) && (type_ == kVertical || style_ == kFromLeftOrBottom)) {
        DrawRect(g, kInnerOutline, bar.x + 1, bar.y + 1, bar.width - 3, bar.height - 3);
        DrawRect(g, border_, bar.x, bar.y, bar.width - 1, bar.height - 1);
    }
    DrawSkinText(g, textStyle_, text_, UiRect{0, 0, Width() - 1, Height() - 1});
}

void SkinProgressBar::BuildLayers() {
    const int w = Width(), h = Height();
    // Both surfaces are remade only when the control size changes; otherwise they are cleared and
    // redrawn.
    if (underLight_.width() != w || underLight_.height() != h) {
        underLight_ = Surface::Create(w, h);
        overLight_ = Surface::Create(w, h);
    }
    // The flag is cleared first. If a surface could not be made, it stays false and Paint draws
    // directly instead.
    layersValid_ = false;
    if (!underLight_.valid() || !overLight_.valid()) return;
    gdip::GdipGraphicsClear(underLight_.graphics(), 0);
    DrawUnderLight(underLight_.graphics());
    underLight_.Flush();
    gdip::GdipGraphicsClear(overLight_.graphics(), 0);
    DrawOverLight(overLight_.graphics());
    overLight_.Flush();
    layerKey_ = CurrentKey();
    layersValid_ = true;
}

void SkinProgressBar::ComposeLayers(HDC target, UiRect area, bool replace) const {
    if (replace)
        BitBlt(target, area.x, area.y, area.width, area.height, underLight_.dc(), area.x, area.y, SRCCOPY);
    else
        AlphaBlendDc(target, area, underLight_.dc(), area, 255, true);
    const UiRect light = Intersection(VisibleLight(lightOffset_), area);
    if (!Empty(light) && light_.valid())
        AlphaBlendDc(target, light, light_.dc(),
                     {light.x - lightOffset_, light.y - (Height() - 22), light.width, light.height}, 255, true);
    // The upper layer goes on last, so outlines and caption stay above the light.
    AlphaBlendDc(target, area, overLight_.dc(), area, 255, true);
}

void SkinProgressBar::Paint(Gdiplus::GpGraphics* graphics) {
    if (!LayersCurrent()) BuildLayers();
    // A full paint shows the light at the current offset and restarts the frame count.
    drawnOffset_ = lightOffset_;
    ticksSinceFrame_ = 0;
    HDC dc = nullptr;
    // The fast path needs valid layers and a device context from the graphics object.
    if (layersValid_ && gdip::GdipGetDC(graphics, &dc) == Gdiplus::Ok && dc) {
        ComposeLayers(dc, {0, 0, Width(), Height()}, false);
        gdip::GdipReleaseDC(graphics, dc);
        return;
    }
    // No layers (out of memory) or a graphics without a device context: draw straight into it.
    DrawUnderLight(graphics);
    const UiRect light = VisibleLight(lightOffset_);
    if (!Empty(light) && lightPicture_) {
        gdip::GdipSetClipRectI(graphics, light.x, light.y, light.width, light.height, Gdiplus::CombineModeReplace);
        gdip::GdipDrawImageRectI(graphics, lightPicture_.get(), lightOffset_, Height() - 22, kLightWidth, kLightHeight);
        gdip::GdipResetClip(graphics);
    }
    DrawOverLight(graphics);
}

void SkinProgressBar::OnTimer(std::intptr_t id, std::intptr_t) {
    if (id != kLightTimer) return;
    // The light advances until its offset reaches the width, then jumps back to −Width(). With
    // width 200 and a 90-wide light, the light is off the bar from −200 until about −90, which
    // gives a pause between sweeps.
    lightOffset_ = lightOffset_ < Width() ? lightOffset_ + 1 : -Width();
    if (!IsShown() || Fading()) return;
    // Anything else that changed since the last drawing (a position set without redraw) shows now.
    if (!LayersCurrent()) {
        Refresh();
        return;
    }
    // Putting a frame on screen costs the same whatever its size (a layered window is handed over whole),
    // so the light moves every tick but is shown every few ticks.
    if (++ticksSinceFrame_ < kTicksPerFrame) return;
    ticksSinceFrame_ = 0;
    // The strip covers where the light was last drawn and where it is now, so one composition both
    // erases the old light and draws the new one.
    const UiRect strip = Union(VisibleLight(drawnOffset_), VisibleLight(lightOffset_));
    drawnOffset_ = lightOffset_;
    if (Empty(strip) || !ControlSurface().valid()) return;  // no bar, or the light outside it: nothing moves
    // Flushing before drawing through the device context keeps earlier drawing on the surface in
    // order.
    ControlSurface().Flush();
    ComposeLayers(SurfaceDc(), strip, true);
    // Only the recomposed control picture is handed to the host to be shown.
    Compose();
    UpdateHost();
}

void SkinProgressBar::OnDestroy() {
    // Clearing all state and releasing the surfaces means a later Create starts from scratch, with
    // the light back at its start.
    type_ = style_ = 0;
    colours_[0] = colours_[1] = 0;
    background_ = border_ = 0;
    maximum_ = minimum_ = position_ = 0;
    ReleaseTextResources(textStyle_);
    lightPicture_.reset();
    light_.Release();
    underLight_.Release();
    overLight_.Release();
    layersValid_ = false;
    lightOffset_ = drawnOffset_ = kLightStart;
    ticksSinceFrame_ = 0;
}

// ---- [SECTION] properties ---------------------------------------------------------------------------------

namespace {

using Field = PropertyField<SkinProgressBar>;

Field NumberField(const char* key, const char* caption, float (*get)(const SkinProgressBar&),
                  void (*set)(SkinProgressBar&, float)) {
    // Number fields are written and read as text through the number helpers; the setter stores the
    // value unchecked.
    return {key, caption, PropertyKind::kNumber, {}, [get](const SkinProgressBar& c) { return WriteNumber(get(c)); },
            [set](SkinProgressBar& c, std::string_view v) { set(c, ReadNumber(v)); }};
}

Field ColourField(const char* key, const char* caption, ArgbColour (*get)(const SkinProgressBar&),
                  void (*set)(SkinProgressBar&, ArgbColour)) {
    return {key, caption, PropertyKind::kArgbColour, {},
            [get](const SkinProgressBar& c) { return WriteInteger(static_cast<std::int32_t>(get(c))); },
            [set](SkinProgressBar& c, std::string_view v) { set(c, static_cast<ArgbColour>(ReadInteger(v))); }};
}

Field ChoiceField(const char* key, const char* caption, std::vector<PropertyChoice> choices,
                  int (*get)(const SkinProgressBar&), void (*set)(SkinProgressBar&, int)) {
    return {key, caption, PropertyKind::kChoice, std::move(choices),
            [get](const SkinProgressBar& c) { return WriteInteger(get(c)); },
            [set](SkinProgressBar& c, std::string_view v) { set(c, ReadInteger(v)); }};
}

}  // namespace

const std::vector<PropertyField<SkinProgressBar>>& SkinProgressBar::Properties() {
    // Properties set the fields as they are; nothing is redrawn until the caller refreshes.
    static const std::vector<Field> table = {
        NumberField("Max", "最大位置", [](const SkinProgressBar& c) { return c.maximum_; },
                    [](SkinProgressBar& c, float v) { c.maximum_ = v; }),
        NumberField("Min", "最小位置", [](const SkinProgressBar& c) { return c.minimum_; },
                    [](SkinProgressBar& c, float v) { c.minimum_ = v; }),
        NumberField("Pos", "当前位置", [](const SkinProgressBar& c) { return c.position_; },
                    [](SkinProgressBar& c, float v) { c.position_ = v; }),
        ChoiceField("Type", "类型",
                    {{PropertyText("QeUI_ProcessBarType_X"), PropertyText("QeUI_进度条类型_横向"), 1},
                     {PropertyText("QeUI_ProcessBarType_Y"), PropertyText("QeUI_进度条类型_纵向"), 2}},
                    [](const SkinProgressBar& c) { return c.type_; }, [](SkinProgressBar& c, int v) { c.type_ = v; }),
        ChoiceField("Style", "风格",
                    {{PropertyText("QeUI_ProcessBarStyle_RightToLeft_Or_TopToBottom"),
                      PropertyText("QeUI_进度条风格_从右到左或从上到下渐变"), 1},
                     {PropertyText("QeUI_ProcessBarStyle_LeftToRight_Or_BottomToTop"),
                      PropertyText("QeUI_进度条风格_从左到右或从下到上渐变"), 2}},
                    [](const SkinProgressBar& c) { return c.style_; }, [](SkinProgressBar& c, int v) { c.style_ = v; }),
        ColourField("Color [1]", "颜色 [1]", [](const SkinProgressBar& c) { return c.colours_[0]; },
                    [](SkinProgressBar& c, ArgbColour v) { c.colours_[0] = v; }),
        ColourField("Color [2]", "颜色 [2]", [](const SkinProgressBar& c) { return c.colours_[1]; },
                    [](SkinProgressBar& c, ArgbColour v) { c.colours_[1] = v; }),
        ColourField("BkgColor", "背景颜色", [](const SkinProgressBar& c) { return c.background_; },
                    [](SkinProgressBar& c, ArgbColour v) { c.background_ = v; }),
        ColourField("BorderColor", "边框颜色", [](const SkinProgressBar& c) { return c.border_; },
                    [](SkinProgressBar& c, ArgbColour v) { c.border_ = v; }),
        {"StringFormat", "文本格式", PropertyKind::kFontSpec, {},
         [](const SkinProgressBar& c) { return WriteFontSpec(c.textStyle_.spec); },
         [](SkinProgressBar& c, std::string_view v) { c.StringFormat(ReadFontSpec(v)); }},
    };
    return table;
}

// The shared table drives both applying a property list and describing the properties.
int SkinProgressBar::ApplyProperties(const PropertyList& list) { return ApplyPropertyTable(*this, Properties(), list); }

void SkinProgressBar::DescribeProperties(std::vector<PropertyDescriptor>* out) const {
    DescribePropertyTable(*this, Properties(), out);
}
