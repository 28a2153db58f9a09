// SkinGroupBox — a framed area with a caption set into its top edge; a container for other controls.
//
// The frame (a rectangle or a rounded rectangle, filled with the background colour and outlined with the
// line colour) starts half the caption's height down, so the caption sits on the top line; the line is
// left out under the caption. Style 2 draws the caption alone. Controls created with the group box as their
// parent are placed relative to it, cut to its area, drawn over it and moved with it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "controls/Properties.h"
#include "controls/SkinControl.h"
#include "skin/TextResources.h"
#include "skin/ToolkitDefaults.h"

namespace GroupBoxStyle {
inline constexpr int kRect = 0;
inline constexpr int kRoundRect = 1;
inline constexpr int kCaptionOnly = 2;
}  // namespace GroupBoxStyle

// Where the caption sits on the top line.
namespace CaptionPosition {
inline constexpr int kLeft = 0;             // 1 means left as well
inline constexpr int kByAlignment = 2;      // where the text style's alignment puts it
inline constexpr int kRight = 3;
}  // namespace CaptionPosition

class SkinGroupBox : public SkinControl {
public:
    SkinGroupBox() = default;
    ~SkinGroupBox() override;

    // caption: our text. Colours left out are ArgbFromColour(0x808080, 200) for the line and
    // ArgbFromColour(0xFFFFFF, 50) for the background. False when the control is already created or the
    // parent is not alive.
    bool Create(UiObjectId parent, UiRect bounds, std::string_view caption = {},
                const FontSpec& textStyle = DefaultFontSpec(), int captionPosition = CaptionPosition::kLeft,
                int style = GroupBoxStyle::kRect, int cornerRadius = 0, int lineWidth = 1,
                std::optional<ArgbColour> lineColour = std::nullopt,
                std::optional<ArgbColour> backColour = std::nullopt, bool visible = true, bool disabled = false);

    // Accessors: set the field when a value is given, return it; none of them redraws.
    int Style(std::optional<int> style = std::nullopt);
    ArgbColour LineColour(std::optional<ArgbColour> colour = std::nullopt);
    int Round(std::optional<int> radius = std::nullopt);
    int LineWidth(std::optional<int> width = std::nullopt);
    ArgbColour BackColour(std::optional<ArgbColour> colour = std::nullopt);
    FontSpec StringFormat(std::optional<FontSpec> spec = std::nullopt);
    // Properties "Style", "Round", "LineWidth", "Color", "BkgColor", "StringFormat"; returns the number of
    // entries. Nothing is redrawn.
    int ApplyProperties(const PropertyList& list);
    void DescribeProperties(std::vector<PropertyDescriptor>* out) const;

    [[nodiscard]] int CaptionPlace() const noexcept { return captionPosition_; }
    // The caption's box as the last paint placed it.
    [[nodiscard]] UiRect CaptionBox() const noexcept { return captionBox_; }

    void Paint(Gdiplus::GpGraphics* graphics) override;

protected:
    void OnTimer(std::intptr_t, std::intptr_t) override {}
    void OnDestroy() override;
    void OnShow(bool shown) override;
    void OnEnable(bool enabled) override;

private:
    friend struct GroupBoxProperties;

    void RedrawNested();

    int style_ = GroupBoxStyle::kRect;
    int lineWidth_ = 0;
    ArgbColour lineColour_ = 0;
    ArgbColour backColour_ = 0;
    int round_ = 0;
    TextResources textStyle_;
    FontSpec textSpec_;
    int captionPosition_ = CaptionPosition::kLeft;
    UiRect captionBox_;
    bool shownBefore_ = false;
};
