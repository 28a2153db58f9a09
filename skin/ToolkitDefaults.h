// ToolkitDefaults — the text and window settings every window, control and text drawing starts from, and
// `FontSpec`, the description of how a text is drawn.
//
// The defaults are process-wide and belong to the UI thread. They are zero until InitToolkit fills them;
// the application may change them at any time through the accessors, which affects only what is created
// afterwards (a FontSpec copies the defaults at the moment it is made).
#pragma once

#include "base/TextCodec.h"
#include "skin/Colour.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// FontSpec style bits. Bits not listed here have no effect on text drawing.
namespace FontStyle {
inline constexpr std::uint32_t kBold = 1;
inline constexpr std::uint32_t kItalic = 2;
inline constexpr std::uint32_t kStrikeOut = 4;
inline constexpr std::uint32_t kUnderline = 8;
// Horizontal alignment: the first set bit in the order near, centre, far wins; none means near.
inline constexpr std::uint32_t kAlignNear = 32;
inline constexpr std::uint32_t kAlignCentre = 64;
inline constexpr std::uint32_t kAlignFar = 128;
// Vertical alignment, same rule.
inline constexpr std::uint32_t kLineNear = 256;
inline constexpr std::uint32_t kLineCentre = 512;
inline constexpr std::uint32_t kLineFar = 1024;
inline constexpr std::uint32_t kVertical = 2048;
// A glow (blurred shadow) in the second colour behind the text.
inline constexpr std::uint32_t kShadow = 4096;
}  // namespace FontStyle

struct FontSpec {
    std::uint32_t style = 0;
    std::wstring face;          // font family name
    int size = 0;               // em size in GDI+ world units
    ArgbColour colour = 0;      // text brush
    ArgbColour secondColour = 0;  // glow brush, used only with FontStyle::kShadow
};

// Accessors of the defaults, one per member: each returns the member and, when a value is given, first
// replaces it with that value.
std::string DefaultFace(std::optional<std::string_view> face = std::nullopt);  // our text encoding
int DefaultFontSize(std::optional<int> size = std::nullopt);
ArgbColour DefaultTextColour(std::optional<ArgbColour> colour = std::nullopt);
ArgbColour DefaultSecondColour(std::optional<ArgbColour> colour = std::nullopt);
std::uint32_t DefaultTextStyle(std::optional<std::uint32_t> style = std::nullopt);
int TextRenderingHint(std::optional<int> hint = std::nullopt);  // a GDI+ TextRenderingHint value
std::uint32_t DefaultWindowStyle(std::optional<std::uint32_t> style = std::nullopt);
bool TransitionAnimations(std::optional<bool> on = std::nullopt);
ByteSet DefaultWindowBackground(std::optional<ByteSet> image = std::nullopt);  // an encoded image

// A FontSpec with every member that is not given taken from the defaults as they are now. The face is
// text in our encoding and is stored as wide text.
FontSpec MakeFontSpec(std::optional<std::uint32_t> style = std::nullopt,
                      std::optional<std::string_view> face = std::nullopt, std::optional<int> size = std::nullopt,
                      std::optional<ArgbColour> colour = std::nullopt,
                      std::optional<ArgbColour> secondColour = std::nullopt);
// The FontSpec made entirely from the defaults.
FontSpec DefaultFontSpec();

// The default face: "微软雅黑" when that family exists, else "宋体" (recorded even when it does not exist
// either: it is what every text asks for).
std::wstring ChooseDefaultFace(const std::function<bool(std::wstring_view)>& familyExists);

// True when GDI+ can make a font family of that name from the installed fonts (GDI+ must be running).
bool FontFamilyExists(std::wstring_view face);
