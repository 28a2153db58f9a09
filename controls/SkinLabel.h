// SkinLabel — a text with an optional translucent frame drawn behind it.
//
// The frame styles are looks rather than borders: 1 a faint white panel with a faint dark edge, 2 the same
// panel with rounded corners (the look of the main window's captions and status texts), 999 a fill that is
// almost invisible (it still covers its area, so the menus use it for their icon column), 9999 a dark bar
// (the menus' separators), 10000 a white wash growing towards the bottom and 10001 an even white wash.
// Any other value draws the text alone. A label takes no keyboard input and raises only the base events.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "controls/Properties.h"
#include "controls/SkinControl.h"
#include "skin/TextResources.h"
#include "skin/ToolkitDefaults.h"

namespace LabelFrame {
inline constexpr int kNone = 0;
inline constexpr int kRect = 1;
inline constexpr int kRoundRect = 2;
inline constexpr int kFaint = 999;
inline constexpr int kDarkBar = 9999;
inline constexpr int kWashDown = 10000;
inline constexpr int kWash = 10001;
}  // namespace LabelFrame

class SkinLabel : public SkinControl {
public:
    SkinLabel() = default;
    ~SkinLabel() override;

    // text: our text. False when the control is already created or the parent is not alive.
    bool Create(UiObjectId parent, UiRect bounds, std::string_view text, int frame = LabelFrame::kNone,
                const FontSpec& textStyle = DefaultFontSpec(), bool visible = true, bool disabled = false);
    // Get or set the frame style; a new one is shown when `redraw` is true.
    int Frame(std::optional<int> frame = std::nullopt, bool redraw = false);
    // Get or set the FontSpec the text is drawn with (setting does not redraw).
    FontSpec StringFormat(std::optional<FontSpec> spec = std::nullopt);
    // Properties "Frame" and "StringFormat"; returns the number of entries. Nothing is redrawn.
    int ApplyProperties(const PropertyList& list);
    void DescribeProperties(std::vector<PropertyDescriptor>* out) const;

    void Paint(Gdiplus::GpGraphics* graphics) override;

protected:
    void OnTimer(std::intptr_t, std::intptr_t) override {}
    void OnDestroy() override;

private:
    friend struct LabelProperties;

    TextResources textStyle_;
    FontSpec textSpec_;
    int frame_ = LabelFrame::kNone;
};
