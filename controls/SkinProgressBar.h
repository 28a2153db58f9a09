// SkinProgressBar — a position between a minimum and a maximum shown as a gradient bar, horizontal or
// vertical, with its caption (a percentage, say) drawn over it. The horizontal bar growing from the left
// also carries a moving light, the skin's "进度图片", that sweeps along the filled part one pixel every
// 10 ms for as long as the bar exists.
//
// The bar's length is length × position / (maximum − minimum): the minimum is not taken off the position
// (minimum 20, maximum 120 and position 70 fill 70 %). An empty range, a position of 0 or below, and any
// length beyond the control are drawn as no bar and a full bar respectively.
//
// Drawing is layered so that the light costs little: what lies under the light (background, bar, gloss)
// and what lies over it (outlines, caption) are kept as two pictures, made again only when something they
// show has changed. A frame of the light then restores the strip the light left and covers, blends the
// light and the upper layer there, and hands the host only the bar's rectangle to put on screen; a frame
// that changes nothing visible (no bar, or the light outside it) draws nothing at all. Handing a layered
// window to the screen has a fixed cost however small the change (under Wine about half a millisecond
// for the main window), so the light, which moves a pixel every 10 ms tick, is shown every fourth tick;
// anything else that changed shows at the next tick.
//
// The bar takes no input of its own; the application watches the base's mouse events on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/Properties.h"
#include "controls/SkinControl.h"
#include "skin/TextResources.h"

class SkinProgressBar : public SkinControl {
public:
    static constexpr int kHorizontal = 1, kVertical = 2;
    // Style 1: grows from the right (horizontal) or the top (vertical); 2: from the left or the bottom.
    static constexpr int kFromRightOrTop = 1, kFromLeftOrBottom = 2;
    static constexpr std::intptr_t kLightTimer = 100;
    static constexpr int kLightIntervalMs = 10;
    static constexpr int kLightStart = -4;
    static constexpr int kLightWidth = 90, kLightHeight = 24;
    // The light moves a pixel every tick and is drawn and put on screen every fourth: 25 frames a second.
    static constexpr int kTicksPerFrame = 4;

    // The three numbers are ordered (as integers) into minimum and maximum around the position, so a
    // position beyond the maximum raises it; the position is kept as given. `text` is our text (GBK).
    // Omitted colours are 0 (nothing drawn); an omitted text style is the default one.
    bool Create(UiObjectId parent, UiRect bounds, float maximum, float minimum, float position, std::string_view text,
                int type, int style, ArgbColour colour1, ArgbColour colour2,
                std::optional<ArgbColour> background = std::nullopt, std::optional<ArgbColour> border = std::nullopt,
                std::optional<FontSpec> textStyle = std::nullopt, bool visible = true);

    // Set: the value truncated to an integer becomes the position; with redraw, Refresh. Returns the
    // position truncated to an integer.
    int Position(std::optional<float> value = std::nullopt, bool redraw = false);
    void SetColours(std::optional<ArgbColour> colour1, std::optional<ArgbColour> colour2 = std::nullopt,
                    std::optional<ArgbColour> background = std::nullopt);
    int BarType(std::optional<int> value = std::nullopt, bool redraw = false);
    int Style(std::optional<int> value = std::nullopt, bool redraw = false);
    [[nodiscard]] ArgbColour Colour1() const noexcept { return colours_[0]; }
    [[nodiscard]] ArgbColour Colour2() const noexcept { return colours_[1]; }
    [[nodiscard]] ArgbColour BackColour() const noexcept { return background_; }
    // Set: the caption's drawing objects are made from the given font description (no redraw). Returns the
    // font description in use.
    FontSpec StringFormat(std::optional<FontSpec> spec = std::nullopt);
    int ApplyProperties(const PropertyList& list);
    void DescribeProperties(std::vector<PropertyDescriptor>* out) const;

    // ---- reading the state ----------------------------------------------------------------------------
    [[nodiscard]] float Maximum() const noexcept { return maximum_; }
    [[nodiscard]] float Minimum() const noexcept { return minimum_; }
    [[nodiscard]] float ExactPosition() const noexcept { return position_; }
    [[nodiscard]] ArgbColour BorderColour() const noexcept { return border_; }
    [[nodiscard]] int LightOffset() const noexcept { return lightOffset_; }
    // The filled part in control coordinates (empty when no bar is drawn).
    [[nodiscard]] UiRect BarRect() const;

    // ---- hooks ------------------------------------------------------------------------------------------
    void Paint(Gdiplus::GpGraphics* graphics) override;
    void OnTimer(std::intptr_t id, std::intptr_t value) override;
    void OnDestroy() override;

private:
    static const std::vector<PropertyField<SkinProgressBar>>& Properties();

    // What the two cached layers show; they are made again when it differs from the last one used.
    struct LayerKey {
        int width = 0, height = 0;
        float position = 0, maximum = 0, minimum = 0;
        int type = 0, style = 0;
        ArgbColour colours[2] = {0, 0};
        ArgbColour background = 0, border = 0;
        std::wstring text;
        FontSpec spec;
    };

    [[nodiscard]] LayerKey CurrentKey() const;
    [[nodiscard]] bool LayersCurrent() const;
    [[nodiscard]] bool HasLight() const noexcept;
    // The part of the light at `offset` that is drawn (inside the bar), control coordinates.
    [[nodiscard]] UiRect VisibleLight(int offset) const;
    void BuildLayers();
    void DrawUnderLight(Gdiplus::GpGraphics* g) const;
    void DrawOverLight(Gdiplus::GpGraphics* g) const;
    // Puts the layers and the light at the current offset into `target` over `area` (control coordinates).
    void ComposeLayers(HDC target, UiRect area, bool replace) const;

    float position_ = 0;
    float maximum_ = 0;
    float minimum_ = 0;
    int type_ = 0;
    int style_ = 0;
    TextResources textStyle_;
    ArgbColour colours_[2] = {0, 0};
    ArgbColour background_ = 0;
    ArgbColour border_ = 0;
    int lightOffset_ = kLightStart;
    UniqueGpBitmap lightPicture_;

    Surface light_;       // the light at 90 x 24, premultiplied, for blending
    Surface underLight_;  // background, bar and gloss
    Surface overLight_;   // outlines and caption on a transparent ground
    int drawnOffset_ = kLightStart;  // where the light is in the control's picture
    int ticksSinceFrame_ = 0;
    LayerKey layerKey_;
    bool layersValid_ = false;
};
