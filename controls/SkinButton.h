// SkinButton — the push button of the toolkit, and the item of the pop-up menus.
//
// A button is drawn entirely with GDI+ gradients and outlines in one of several looks (its style), with an
// optional icon: one picture, or one frame of a strip of pictures laid side by side. Every change of its
// look is cross-faded (the control base's FadeIn); the click is the base's ControlEvent 1.
//
// Styles: 0 the ordinary translucent button; 1 the light push button of the main window (its old look stays
// opaque under a fade); 82 a flat tool button that only lights up under the mouse; 999 the item of a
// first-level menu and 1000 the item of a submenu (they report ControlEvent 19 when released and keep the
// shared menu pop-up state, MenuPopup(), up to date); 1001 a framed variant of 0; 1004 a picture item. Any
// other style draws nothing.
//
// The mouse state (0 normal, 1 hot, 2 pressed) is changed by the input hooks; the visual state (0 disabled,
// 1 normal, 2 hot, 3 pressed, 4 focused) is worked out from it at paint time and never stored, so whatever
// changed in between, a paint always shows the truth.
//
// Icon strips: frames are separated by one marker pixel in the picture's first row (0xC3FE00FE, 0xFFFF00FF
// or 0xFF7F007F); a picture without markers has 0 frames.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/WinOwners.h"
#include "controls/Properties.h"
#include "controls/SkinControl.h"
#include "skin/TextResources.h"
#include "skin/ToolkitDefaults.h"

namespace ButtonStyle {
inline constexpr int kDefault = 0;
inline constexpr int kRurorIR = 1;
inline constexpr int kFlat = 82;
inline constexpr int kFirstLevelItem = 999;
inline constexpr int kSubmenuItem = 1000;
inline constexpr int kFramed = 1001;
inline constexpr int kPictureItem = 1004;
}  // namespace ButtonStyle

// What DrawState is asked to draw.
namespace ButtonState {
inline constexpr int kDisabled = 0;
inline constexpr int kNormal = 1;
inline constexpr int kHot = 2;
inline constexpr int kPressed = 3;
inline constexpr int kFocused = 4;
}  // namespace ButtonState

// The mouse state a button keeps.
namespace ButtonMouse {
inline constexpr int kNormal = 0;
inline constexpr int kHot = 1;
inline constexpr int kPressed = 2;
}  // namespace ButtonMouse

// The item opens the submenu: it shows the arrow and keeps the submenu up while the mouse is on it.
inline constexpr int kMenuModeSubmenu = 2;

// How many frames a strip picture holds, read from its first row; 0 when it has no marker pixel.
int CountStripFrames(Gdiplus::GpBitmap* picture);

class SkinButton : public SkinControl {
public:
    SkinButton() = default;
    ~SkinButton() override;

    // text: our text; icon: an encoded picture (empty: none); iconFrame 0 draws the picture itself, k >= 1
    // frame k of the strip. False when the control is already created or the parent is not alive.
    bool Create(UiObjectId parent, UiRect bounds, std::string_view text, const FontSpec& textStyle = DefaultFontSpec(),
                int style = ButtonStyle::kDefault, int iconFrame = 0, std::string_view icon = {},
                bool visible = true, bool disabled = false);

    // Draws the whole button for a visual state (ButtonState) with that text style and text.
    void DrawState(Gdiplus::GpGraphics* graphics, int state, const TextResources& textStyle, std::wstring_view text);
    int SetMenuMode(int value);
    // Get or set the style; setting shows the new look at once, without a fade.
    int Style(std::optional<int> style = std::nullopt);
    std::intptr_t Notify(int code, std::intptr_t p1);
    // Get or set the FontSpec the text is drawn with (setting does not redraw).
    FontSpec StringFormat(std::optional<FontSpec> spec = std::nullopt);
    // Properties "Color", "Style", "StringFormat"; returns the number of entries. Nothing is redrawn.
    int ApplyProperties(const PropertyList& list);
    void DescribeProperties(std::vector<PropertyDescriptor>* out) const;

    [[nodiscard]] int MouseState() const noexcept { return mouseState_; }
    [[nodiscard]] int MenuMode() const noexcept { return menuMode_; }
    [[nodiscard]] int IconMode() const noexcept { return iconMode_; }
    [[nodiscard]] int IconFrame() const noexcept { return iconFrame_; }
    [[nodiscard]] int IconFrames() const noexcept { return iconFrames_; }
    [[nodiscard]] UiRect CreationRect() const noexcept { return creationRect_; }

    void Paint(Gdiplus::GpGraphics* graphics) override;

protected:
    void OnLeftDown(std::intptr_t point) override;
    void OnLeftUp(std::intptr_t point) override;
    void OnTimer(std::intptr_t, std::intptr_t) override {}
    void OnDestroy() override;
    void OnGotFocus(UiObjectId previous) override;
    void OnLostFocus(UiObjectId next) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnEnable(bool enabled) override;
    void OnTextChanged() override;

private:
    friend struct ButtonProperties;

    void Fade();
    void FinishFade();
    void DrawBackground(Gdiplus::GpGraphics* g, int state) const;
    void DrawIcon(Gdiplus::GpGraphics* g, int state) const;
    [[nodiscard]] UiRect FrameSource(int frame) const;

    int mouseState_ = ButtonMouse::kNormal;
    TextResources textStyle_;
    FontSpec textSpec_;
    TextResources greyStyle_;
    int colour_ = 0;
    int style_ = ButtonStyle::kDefault;
    UniqueGpBitmap icon_;
    UniqueGpBitmap arrow_;
    int menuMode_ = 0;
    UiRect creationRect_;
    int iconMode_ = 1;
    int iconFrame_ = 0;
    int iconFrames_ = 0;
};
