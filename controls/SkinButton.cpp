/*
 * Draws and drives a skinned button in seven looks, two of which are items of first-level menus
 * and submenus. Create decodes the icon and the submenu arrow, counts the icon strip's frames and
 * builds the text resources. The mouse and focus handlers set mouseState_ and then either repaint
 * at once (menu items) or start a fade. Paint folds the disabled flag, mouseState_ and focus into
 * one state, which DrawState hands to DrawBackground and DrawIcon to pick colours, rectangles and
 * frames per style. Menu items also update the shared MenuPopup record and Menus().submenuAnchorY,
 * and a static property table lets design tools read and set the colour, style and text format.
 */
#include "controls/SkinButton.h"

#include <algorithm>

#include "controls/MenuPlacement.h"
#include "skin/Drawing.h"
#include "skin/SkinImageSet.h"
#include "skin/SkinWindow.h"
#include "skin/Toolkit.h"

using Gdiplus::GpGraphics;

namespace {

// The colours of the looks that share them. Windows colours (0x00BBGGRR) go through ArgbFromColour.
constexpr ArgbColour kBlueOutline = MakeArgb(250, 4, 161, 251);
constexpr ArgbColour kSlateOutline = MakeArgb(150, 67, 96, 144);
constexpr ArgbColour kSteelOutline = MakeArgb(250, 139, 159, 181);
constexpr WinColour kPaper = 0xFFFEFD;
constexpr WinColour kMist = 0xF9E9DB;
constexpr WinColour kGrey = 0x808080;

// The marker pixels that end a frame of an icon strip.
constexpr ArgbColour kStripMarkers[] = {0xC3FE00FEu, 0xFFFF00FFu, 0xFF7F007Fu};

// The top and bottom colours of one look's fill plus its outline, as chosen per state by
// StyleZeroColours and StyleOneColours.
struct Gradient {
    ArgbColour top = 0;
    ArgbColour bottom = 0;
    ArgbColour outline = 0;  // 0: none
};

// Fills `path` with a linear gradient laid over `across`. Mirrored wrapping: with plain tiling GDI+ may
// paint the first row of the gradient in its far colour.
void FillGradient(GpGraphics* g, Gdiplus::GpPath* path, UiRect across, ArgbColour from, ArgbColour to,
                  bool vertical = true) {
    // Nothing is filled for a null graphics or path or an empty area. A brush that cannot be made
    // is skipped without notice.
    if (!g || !path || across.width <= 0 || across.height <= 0) return;
    Gdiplus::Rect rect(across.x, across.y, across.width, across.height);
    UniqueGpLineGradient brush;
    if (gdip::GdipCreateLineBrushFromRectI(&rect, from, to,
                                           vertical ? Gdiplus::LinearGradientModeVertical
                                                    : Gdiplus::LinearGradientModeHorizontal,
                                           Gdiplus::WrapModeTileFlipXY, brush.put()) != Gdiplus::Ok)
        return;
    gdip::GdipFillPath(g, brush.get(), path);
}

void FillRoundGradient(GpGraphics* g, UiRect r, float radius, ArgbColour from, ArgbColour to) {
    // The gradient spans the same rectangle as the rounded path, so it runs exactly from the top
    // edge to the bottom edge.
    UniqueGpPath path = RoundRectPath(r.x, r.y, r.width, r.height, radius);
    FillGradient(g, path.get(), r, from, to);
}

void OutlineRound(GpGraphics* g, ArgbColour colour, UiRect r, float radius, float penWidth = 1.0f) {
    // A colour of 0 means no outline, matching Gradient::outline, which is why the disabled looks
    // draw none.
    if (!g || colour == 0) return;
    UniqueGpPath path = RoundRectPath(r.x, r.y, r.width, r.height, radius);
    UniqueGpPen pen;
    if (!path || gdip::GdipCreatePen1(colour, penWidth, Gdiplus::UnitWorld, pen.put()) != Gdiplus::Ok) return;
    gdip::GdipDrawPath(g, pen.get(), path.get());
}

// Rectangles need no smoothing, and with it their edges would come out half transparent.
void FillSharpRect(GpGraphics* g, ArgbColour colour, UiRect r) {
    // The caller's mode is restored afterwards, so rounded shapes drawn later in the same paint
    // keep their smoothing.
    Gdiplus::SmoothingMode previous = Gdiplus::SmoothingModeDefault;
    gdip::GdipGetSmoothingMode(g, &previous);
    gdip::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeNone);
    FillArgbRect(g, colour, r.x, r.y, r.width, r.height);
    gdip::GdipSetSmoothingMode(g, previous);
}

// Colours of the default look, also used by the framed look. The hot and pressed gradients mix in
// `focus`. Focused differs from normal only in its blue outline, and disabled has no outline.
Gradient StyleZeroColours(int state, WinColour focus) {
    switch (state) {
    case ButtonState::kDisabled: return {ArgbFromColour(kGrey, 100), ArgbFromColour(kGrey, 50), 0};
    case ButtonState::kHot: return {ArgbFromColour(kPaper, 200), ArgbFromColour(focus, 50), kBlueOutline};
    case ButtonState::kPressed: return {ArgbFromColour(focus, 150), ArgbFromColour(kPaper, 100), kSlateOutline};
    case ButtonState::kFocused: return {ArgbFromColour(kPaper, 170), ArgbFromColour(kMist, 80), kBlueOutline};
    default: return {ArgbFromColour(kPaper, 170), ArgbFromColour(kMist, 80), kSlateOutline};
    }
}

// Colours of the RurorIR look, all fixed values that ignore the focus colour. Focused falls into
// the default case, so a focused button looks like a normal one.
Gradient StyleOneColours(int state) {
    switch (state) {
    case ButtonState::kDisabled: return {MakeArgb(250, 215, 215, 215), MakeArgb(250, 215, 215, 215), 0};
    case ButtonState::kHot: return {MakeArgb(250, 255, 255, 255), MakeArgb(250, 217, 223, 228), MakeArgb(255, 4, 161, 251)};
    case ButtonState::kPressed: return {MakeArgb(250, 160, 177, 177), MakeArgb(250, 248, 249, 244), kSteelOutline};
    default: return {MakeArgb(250, 255, 255, 255), MakeArgb(250, 217, 223, 228), kSteelOutline};
    }
}

bool IsMenuStyle(int style) { return style == ButtonStyle::kFirstLevelItem || style == ButtonStyle::kSubmenuItem; }

// DrawState draws nothing at all, text included, for a style outside this list.
bool IsKnownStyle(int style) {
    switch (style) {
    case ButtonStyle::kDefault:
    case ButtonStyle::kRurorIR:
    case ButtonStyle::kFlat:
    case ButtonStyle::kFirstLevelItem:
    case ButtonStyle::kSubmenuItem:
    case ButtonStyle::kFramed:
    case ButtonStyle::kPictureItem: return true;
    default: return false;
    }
}

// Draws `source` of the picture into `destination`, scaling when the sizes differ; parts of the source that
// lie outside the picture are left out (drawn unscaled, the destination shrinks with them).
void DrawPart(GpGraphics* g, Gdiplus::GpBitmap* picture, UiRect destination, UiRect source, bool scaled) {
    // Unscaled, the source is clipped at the picture's right and bottom edges, and the destination
    // takes the clipped size, so callers may pass 0 x 0. A 24-wide source at x 10 of a 30-wide
    // picture draws 20 wide.
    const UiSize size = ImageSize(picture);
    if (!scaled) {
        source.width = std::min(source.width, size.width - source.x);
        source.height = std::min(source.height, size.height - source.y);
        destination.width = source.width;
        destination.height = source.height;
    }
    // A source wholly outside the picture draws nothing. So does the empty rectangle FrameSource
    // returns for a frame past the strip.
    if (source.width <= 0 || source.height <= 0 || destination.width <= 0 || destination.height <= 0) return;
    if (scaled) {
        // Cut out first: scaling samples a little beyond the source, which would pull in the neighbouring
        // frame and the marker pixel; the cut-out is drawn with mirrored edges and only samples itself.
        UniqueGpBitmap frame;
        // If the clone fails, the scaled draw still happens, straight from the whole picture with
        // the source rectangle.
        if (gdip::GdipCloneBitmapAreaI(source.x, source.y, source.width, source.height, PixelFormat32bppARGB, picture,
                                       frame.put()) == Gdiplus::Ok) {
            DrawImageTransparent(g, frame.get(), destination);
            return;
        }
    }
    DrawImageTransparent(g, picture, destination, source);
}

// A menu window that does not exist has a null handle, and hiding is skipped for it.
void HideWindow(HWND window) {
    if (window) ShowWindow(window, SW_HIDE);
}

}  // namespace

// Counts an icon strip's frames by scanning only its top row for marker pixels. A 50-wide row with
// markers at x 16 and 33 holds three frames, while a marker in the last column adds no frame after
// it. A row with no marker gives 0, which FrameSource treats as no strip.
int CountStripFrames(Gdiplus::GpBitmap* picture) {
    const UiSize size = ImageSize(picture);
    if (size.width <= 0 || size.height <= 0) return 0;
    Gdiplus::GpRect row(0, 0, size.width, 1);
    Gdiplus::BitmapData data{};
    // The row is read as 32-bit ARGB whatever the stored format, so pixels compare directly with
    // the marker values. A failed lock counts as no strip.
    if (gdip::GdipBitmapLockBits(picture, &row, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return 0;
    const auto* pixels = static_cast<const std::uint32_t*>(data.Scan0);
    int markers = 0;
    int lastMarker = -1;
    for (int x = 0; x < size.width; ++x)
        if (std::find(std::begin(kStripMarkers), std::end(kStripMarkers), pixels[x]) != std::end(kStripMarkers)) {
            ++markers;
            lastMarker = x;
        }
    gdip::GdipBitmapUnlockBits(picture, &data);
    if (markers == 0) return 0;
    // Every marker ends a frame; what follows the last one is the final frame, unless the row ends there.
    return markers + (lastMarker < size.width - 1 ? 1 : 0);
}

// ---- [SECTION] life ---------------------------------------------------------------------------------------

SkinButton::~SkinButton() = default;

bool SkinButton::Create(UiObjectId parent, UiRect bounds, std::string_view text, const FontSpec& textStyle, int style,
                        int iconFrame, std::string_view icon, bool visible, bool disabled) {
    // When Attach fails, nothing is decoded or set up and false is returned.
    if (!Attach(parent, bounds, WideFromText(text), true, visible, disabled)) return false;
    mouseState_ = ButtonMouse::kNormal;
    textSpec_ = textStyle;
    textStyle_ = MakeTextResources(textStyle);
    // A fixed grey text look that disabled menu items use in place of the caller's style.
    greyStyle_ = MakeTextResources(MakeFontSpec(0x1220u, std::nullopt, std::nullopt, ArgbFromColour(kGrey, 200)));
    style_ = style;
    icon_ = DecodeImage(icon);
    arrow_ = DecodeImage(SkinImages().submenuArrow);
    creationRect_ = bounds;
    // Mode 2 records that an icon was given. DrawState draws an icon only in mode 2, and only when
    // the picture decoded.
    iconMode_ = icon.empty() ? 1 : 2;
    iconFrame_ = iconFrame;
    // Counted once here. FrameSource and DrawIcon rely on this count, so it must be recounted if
    // icon_ changes.
    iconFrames_ = CountStripFrames(icon_.get());
    Redraw();
    return true;
}

// Releases the text resources and pictures Create made and resets the mouse state, style and
// colour.
void SkinButton::OnDestroy() {
    ReleaseTextResources(textStyle_);
    ReleaseTextResources(greyStyle_);
    icon_.reset();
    arrow_.reset();
    mouseState_ = ButtonMouse::kNormal;
    style_ = 0;
    colour_ = 0;
}

// ---- [SECTION] operations ---------------------------------------------------------------------------------

int SkinButton::SetMenuMode(int value) {
    // kMenuModeSubmenu makes an item open a submenu on entry and draw the arrow. Any other value
    // hides an open submenu when a first-level item is entered.
    menuMode_ = value;
    return menuMode_;
}

// A new style first ends a running fade, so the fade cannot finish on the old look. With no
// argument, only the current style is returned.
int SkinButton::Style(std::optional<int> style) {
    if (style) {
        FinishFade();
        style_ = *style;
        Refresh();
    }
    return style_;
}

std::intptr_t SkinButton::Notify(int code, std::intptr_t p1) { return FireEvent(code, p1); }

FontSpec SkinButton::StringFormat(std::optional<FontSpec> spec) {
    if (spec) {
        // The old resources are released before new ones are built, so repeated calls do not
        // accumulate them.
        ReleaseTextResources(textStyle_);
        textSpec_ = *spec;
        textStyle_ = MakeTextResources(textSpec_);
    }
    return textSpec_;
}

struct ButtonProperties {
    static const std::vector<PropertyField<SkinButton>>& Table() {
        // Built once on first use. The Style setter writes style_ directly, so unlike Style() it
        // neither ends a fade nor repaints. The choices list only 0 and 1.
        static const std::vector<PropertyField<SkinButton>> table = {
            {"Color", "颜色", PropertyKind::kPlainColour, {},
             [](const SkinButton& b) { return WriteInteger(b.colour_); },
             [](SkinButton& b, std::string_view v) { b.colour_ = ReadInteger(v); }},
            {"Style", "风格", PropertyKind::kChoice,
             {{PropertyText("QeUI_ButtonStyle_Default"), PropertyText("QeUI_按钮风格_默认"), 0},
              {PropertyText("QeUI_ButtonStyle_RurorIR"), PropertyText("QeUI_按钮风格_RurorIR"), 1}},
             [](const SkinButton& b) { return WriteInteger(b.style_); },
             [](SkinButton& b, std::string_view v) { b.style_ = ReadInteger(v); }},
            {"StringFormat", "文本格式", PropertyKind::kFontSpec, {},
             [](const SkinButton& b) { return WriteFontSpec(b.textSpec_); },
             [](SkinButton& b, std::string_view v) { b.StringFormat(ReadFontSpec(v)); }},
        };
        return table;
    }
};

// Returns the number of entries given, whether or not any key matched.
int SkinButton::ApplyProperties(const PropertyList& list) { return ApplyPropertyTable(*this, ButtonProperties::Table(), list); }

// A null `out` is ignored and nothing is written.
void SkinButton::DescribeProperties(std::vector<PropertyDescriptor>* out) const {
    if (out) DescribePropertyTable(*this, ButtonProperties::Table(), out);
}

// ---- [SECTION] state changes ------------------------------------------------------------------------------

void SkinButton::Fade() { FadeIn(5, 7, style_ == ButtonStyle::kRurorIR ? 1 : 0); }

// A fade still running would end on the picture it started with, hiding a change made meanwhile (a new
// text, a disabled button, a new style): it ends at once instead, and the change is painted over it.
void SkinButton::FinishFade() {
    if (Fading()) EventMethod(UiEvent::kTimer, -1, 200);  // a step of 200 % reaches the end in one tick
}

void SkinButton::OnLeftDown(std::intptr_t) {
    mouseState_ = ButtonMouse::kPressed;
    // Menu items repaint at once instead of fading. A first-level item marks the submenu active
    // only when it opens one, while a submenu item always keeps it active.
    if (style_ == ButtonStyle::kFirstLevelItem) {
        MenuPopup().submenuActive = menuMode_ == kMenuModeSubmenu;
        Refresh();
    } else if (style_ == ButtonStyle::kSubmenuItem) {
        MenuPopup().submenuActive = true;
        Refresh();
    } else {
        Fade();
    }
}

void SkinButton::OnLeftUp(std::intptr_t) {
    // Menu items send their release event before the common ending below, which is why a handler
    // that destroys the item must be checked for.
    if (IsMenuStyle(style_)) {
        mouseState_ = ButtonMouse::kHot;
        if (style_ == ButtonStyle::kFirstLevelItem) {
            MenuPopup().submenuActive = menuMode_ == kMenuModeSubmenu;
        } else {
            MenuPopup().submenuActive = true;
            // Releasing a submenu item hides the first-level menu window before its event goes
            // out.
            HideWindow(MenuPopup().firstLevelMenu);
        }
        Refresh();
        Notify(ControlEvent::kMenuItemReleased, 0);
        if (!Created()) return;  // the menu's handler may have taken the item down
    }
    // The fade starts while the state is hot; the state then returns to normal and is repainted,
    // so the button does not stay hot after a click.
    mouseState_ = ButtonMouse::kHot;
    Fade();
    mouseState_ = ButtonMouse::kNormal;
    Refresh();
}

void SkinButton::OnMouseEnter() {
    mouseState_ = ButtonMouse::kHot;
    if (style_ == ButtonStyle::kFirstLevelItem) {
        // Written on every entry, so the first-level item entered last sets the height where a
        // submenu opens.
        Menus().submenuAnchorY = Top();
        if (menuMode_ == kMenuModeSubmenu) {
            MenuPopup().submenuActive = true;
        } else {
            // Entering an item without a submenu hides any submenu window still open from a
            // neighbour.
            MenuPopup().submenuActive = false;
            HideWindow(MenuPopup().submenu);
        }
        Refresh();
    } else if (style_ == ButtonStyle::kSubmenuItem) {
        Refresh();
    } else {
        Fade();
    }
}

void SkinButton::OnMouseLeave() {
    mouseState_ = ButtonMouse::kNormal;
    if (style_ == ButtonStyle::kFirstLevelItem) {
        // Leaving a first-level item clears the active mark, while leaving a submenu item keeps
        // it. For menu styles FadeIn(5, 7, 0) is the fade Fade() would start, since Fade() passes
        // 1 only for RurorIR.
        MenuPopup().submenuActive = false;
        FadeIn(5, 7, 0);
    } else if (style_ == ButtonStyle::kSubmenuItem) {
        MenuPopup().submenuActive = true;
        FadeIn(5, 7, 0);
    } else {
        Fade();
    }
}

// Gaining the focus shows as losing it does: a button given the focus by the program (a prompt's default
// button) shows it at once, not first when the mouse passes over it.
void SkinButton::OnGotFocus(UiObjectId) {
    // SetFocus tells the control before it records the control as the host's focus; the fade paints the
    // new look now, so the record is made first (it holds this handle a moment later anyway).
    if (HostWindow() && GetFocus() == HostWindow()) SetUiProperty(HostWindow(), WindowProperty::kFocus, Handle());
    Fade();
}

void SkinButton::OnLostFocus(UiObjectId) { Fade(); }

void SkinButton::OnEnable(bool) { FinishFade(); }

void SkinButton::OnTextChanged() { FinishFade(); }

// ---- [SECTION] drawing ------------------------------------------------------------------------------------

void SkinButton::Paint(GpGraphics* graphics) {
    // Disabled outranks pressed, pressed outranks hot, and hot outranks focus, so a focused button
    // under the mouse shows as hot.
    int state = ButtonState::kNormal;
    if (IsDisabled())
        state = ButtonState::kDisabled;
    else if (mouseState_ == ButtonMouse::kPressed)
        state = ButtonState::kPressed;
    else if (mouseState_ == ButtonMouse::kHot)
        state = ButtonState::kHot;
    else if (HasFocus())
        state = ButtonState::kFocused;
    DrawState(graphics, state, textStyle_, text_);
}

void SkinButton::DrawState(GpGraphics* g, int state, const TextResources& textStyle, std::wstring_view text) {
    if (!g || !IsKnownStyle(style_)) return;
    gdip::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeHighQuality);
    gdip::GdipSetInterpolationMode(g, Gdiplus::InterpolationModeHighQualityBicubic);
    const int w = Width(), h = Height();
    // Without an icon, or when it failed to decode, the text keeps the full rectangle.
    const bool withIcon = iconMode_ == 2 && icon_;

    DrawBackground(g, state);

    UiRect textRect{0, 0, w, h};
    const TextResources* style = &textStyle;
    switch (style_) {
    case ButtonStyle::kDefault:
    case ButtonStyle::kRurorIR:
    case ButtonStyle::kFramed:
        // With an icon, the text rectangle is widened to w + h - 10, which is 120 for a 100 x 30
        // button.
        if (withIcon) textRect = {0, 0, w + h - 10, h};
        break;
    case ButtonStyle::kFirstLevelItem:
    case ButtonStyle::kSubmenuItem:
        // Menu items keep 34 pixels on the left for the icon column. Disabled ones swap in the
        // grey text.
        textRect = {34, 0, w, h};
        if (state == ButtonState::kDisabled) style = &greyStyle_;
        break;
    case ButtonStyle::kPictureItem: textRect = {24, 0, w, h}; break;
    case ButtonStyle::kFlat: textRect = {50, 0, w, h}; break;
    default: break;
    }
    DrawSkinText(g, *style, text, textRect);
    // The icon is drawn after the text, so it lies over any text it overlaps.
    if (withIcon) DrawIcon(g, state);

    // Three nested outlines, the outer two translucent black, frame the background, which
    // DrawBackground draws inset by 2 pixels.
    if (style_ == ButtonStyle::kFramed) {
        OutlineRound(g, ArgbFromColour(0, 20), {0, 0, w - 1, h - 1}, 2);
        OutlineRound(g, ArgbFromColour(0, 50), {1, 1, w - 3, h - 3}, 2);
        OutlineRound(g, kSlateOutline, {2, 2, w - 5, h - 5}, 1);
    }
    // The submenu arrow fills the right 24 pixels, drawn unscaled from the top-left 24 x 24 of the
    // arrow picture.
    if (menuMode_ == kMenuModeSubmenu &&
        (IsMenuStyle(style_) || style_ == ButtonStyle::kPictureItem))
        DrawPart(g, arrow_.get(), {w - 24, 1, 24, 24}, {0, 0, 24, 24}, false);
}

void SkinButton::DrawBackground(GpGraphics* g, int state) const {
    const int w = Width(), h = Height();
    const WinColour focus = FocusColour();
    // One pixel less than the size, so a one-pixel outline at the right and bottom edges stays
    // inside the control.
    const UiRect all{0, 0, w - 1, h - 1};
    switch (style_) {
    case ButtonStyle::kDefault: {
        const Gradient c = StyleZeroColours(state, focus);
        FillRoundGradient(g, all, 3, c.top, c.bottom);
        OutlineRound(g, c.outline, all, 3);
        // The hot default look adds two soft blue rings inside the outline.
        if (state == ButtonState::kHot) {
            OutlineRound(g, MakeArgb(50, 4, 161, 251), {1, 1, w - 3, h - 3}, 3, 2);
            OutlineRound(g, MakeArgb(20, 4, 161, 251), {3, 3, w - 7, h - 7}, 3, 2);
        }
        break;
    }
    case ButtonStyle::kRurorIR: {
        const Gradient c = StyleOneColours(state);
        FillRoundGradient(g, all, 3, c.top, c.bottom);
        if (state == ButtonState::kHot) {
            // A shade over the lower half: the gradient runs over the whole height, only its lower half shows.
            UniqueGpPath lower = RoundRectPath(0, h / 2, w - 1, h / 2, 3);
            FillGradient(g, lower.get(), {0, 0, w, h}, MakeArgb(80, 0, 0, 0), MakeArgb(0, 0, 0, 0));
        }
        OutlineRound(g, c.outline, all, 3);
        break;
    }
    case ButtonStyle::kFramed: {
        Gradient c = StyleZeroColours(state, focus);
        // The framed look overrides the hot and focused colours and never outlines its fill here;
        // its outlines come from DrawState.
        if (state == ButtonState::kHot) c = {ArgbFromColour(kPaper, 200), ArgbFromColour(focus, 70), 0};
        if (state == ButtonState::kFocused) c = {ArgbFromColour(kPaper, 200), ArgbFromColour(kMist, 100), 0};
        FillRoundGradient(g, {2, 2, w - 5, h - 5}, 1, c.top, c.bottom);
        break;
    }
    case ButtonStyle::kFlat: {
        // The flat look follows the mouse, not the focus; a disabled button shows none of it. Square edges,
        // drawn without smoothing so they stay crisp.
        const int mouse = state == ButtonState::kDisabled ? ButtonMouse::kNormal : mouseState_;
        gdip::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeNone);
        if (mouse == ButtonMouse::kHot) {
            FillArgbRect(g, ArgbFromColour(focus, 60), all.x, all.y, all.width, all.height);
            DrawRect(g, ArgbFromColour(focus, 150), all.x, all.y, all.width, all.height);
        } else if (mouse == ButtonMouse::kPressed) {
            UniqueGpPath path = RoundRectPath(all.x, all.y, all.width, all.height, 0);
            FillGradient(g, path.get(), all, ArgbFromColour(focus, 100), ArgbFromColour(focus, 220), false);
            DrawRect(g, ArgbFromColour(focus, 255), all.x, all.y, all.width, all.height);
        }
        gdip::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeHighQuality);
        break;
    }
    case ButtonStyle::kFirstLevelItem:
    case ButtonStyle::kSubmenuItem:
        // Menu items have no background when normal, focused or disabled. Hot and pressed fill the
        // whole item, sharp-edged, in the focus colour.
        if (state == ButtonState::kHot)
            FillSharpRect(g, ArgbFromColour(focus, 200), {0, 0, w, h});
        else if (state == ButtonState::kPressed)
            FillSharpRect(g, ArgbFromColour(focus, 255), {0, 0, w, h});
        break;
    default: break;  // 1004: no background
    }
}

// Source rectangle of 1-based frame `frame`: frames are equal widths, each followed by one marker
// column. In a 50-wide strip of 3 frames, fw = (50 - 2) / 3 = 16, so frame 2 starts at 17 and is
// 16 wide. A frame past the count gives an empty rectangle.
UiRect SkinButton::FrameSource(int frame) const {
    const UiSize size = ImageSize(icon_.get());
    const int n = iconFrames_;
    if (n <= 0) return {0, 0, size.width, size.height};  // no strip: the whole picture
    if (frame > n) return {};
    const int fw = (size.width - (n - 1)) / n;
    return {(frame - 1) * (fw + 1), 0, fw, size.height};
}

void SkinButton::DrawIcon(GpGraphics* g, int state) const {
    const int h = Height();
    const UiSize size = ImageSize(icon_.get());
    const int iw = size.width, ih = size.height;
    Gdiplus::GpBitmap* icon = icon_.get();
    switch (style_) {
    case ButtonStyle::kDefault:
    case ButtonStyle::kRurorIR:
    case ButtonStyle::kFramed:
        // Frame 0 draws the picture's top-left (h - 6)-square unscaled, placed vertically by the
        // picture's own height. Any other frame is cut from the strip and drawn at 6, 6 at its own
        // size.
        if (iconFrame_ == 0)
            DrawPart(g, icon, {6, (h - ih - 2) / 2, h - 6, h - 6}, {0, 0, h - 6, h - 6}, false);
        else
            DrawPart(g, icon, {6, 6, 0, 0}, FrameSource(iconFrame_), false);
        break;
    case ButtonStyle::kFirstLevelItem:
    case ButtonStyle::kSubmenuItem:
        if (iconFrame_ != 0) {
            // With a frame number but no strip, the whole picture is drawn unscaled. With a strip,
            // the frame is scaled to an (h - 8) square.
            if (iconFrames_ <= 0)
                DrawPart(g, icon, {6, 6, 0, 0}, FrameSource(iconFrame_), false);
            else
                DrawPart(g, icon, {6, 4, h - 8, h - 8}, FrameSource(iconFrame_), true);
        } else if (style_ == ButtonStyle::kSubmenuItem) {
            DrawPart(g, icon, {(h - ih) / 2 + 2, (h - ih) / 2, 24, 24}, {0, 0, 24, 24}, false);
        } else if (iw <= 23 && ih <= 23) {
            DrawPart(g, icon, {(h - iw) / 2 + 2, (h - ih - 1) / 2, iw, ih}, {0, 0, iw, ih}, false);
        } else {
            // A larger picture is scaled to 24 x 24 and centred as one of that size, so it stays inside
            // the item.
            DrawPart(g, icon, {(h - 24) / 2 + 2, (h - 24 - 1) / 2, 24, 24}, {0, 0, iw, ih}, true);
        }
        break;
    case ButtonStyle::kPictureItem: DrawPart(g, icon, {4, 1, 24, 24}, {0, 0, 24, 24}, false); break;
    case ButtonStyle::kFlat: {
        // The flat look reads a strip with the plain 17 x 17 image at x 0 and the lit one at x 19.
        // It is lit while the mouse is over or pressing an enabled button.
        const bool lit = state != ButtonState::kDisabled &&
                         (mouseState_ == ButtonMouse::kHot || mouseState_ == ButtonMouse::kPressed);
        DrawPart(g, icon, {24, 6, 17, 17}, {lit ? 19 : 0, 0, 17, 17}, false);
        break;
    }
    default: break;
    }
}
