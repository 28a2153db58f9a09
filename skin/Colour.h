// Colour — the two colour forms of the toolkit and the arithmetic between them.
//
// Windows hands colours around as 0x00BBGGRR (COLORREF: red in the low byte); GDI+ and our surfaces use
// 0xAARRGGBB (`ArgbColour`). Converting is a byte swap plus an alpha; getting the order wrong shows up as
// blue skies turning orange, so every conversion goes through the functions here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

using ArgbColour = std::uint32_t;  // 0xAARRGGBB
using WinColour = std::uint32_t;   // 0x00BBGGRR; the top byte is ignored

constexpr ArgbColour MakeArgb(std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return (ArgbColour{alpha} << 24) | (ArgbColour{red} << 16) | (ArgbColour{green} << 8) | ArgbColour{blue};
}
constexpr std::uint8_t ArgbAlpha(ArgbColour c) { return static_cast<std::uint8_t>(c >> 24); }
constexpr std::uint8_t ArgbRed(ArgbColour c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t ArgbGreen(ArgbColour c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t ArgbBlue(ArgbColour c) { return static_cast<std::uint8_t>(c); }

constexpr std::uint8_t WinRed(WinColour c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t WinGreen(WinColour c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t WinBlue(WinColour c) { return static_cast<std::uint8_t>(c >> 16); }

// A Windows colour with an alpha (255 when not given) as an ARGB colour; only the low 8 bits of the alpha
// count.
constexpr ArgbColour ArgbFromColour(WinColour colour, unsigned alpha = 255) {
    return MakeArgb(static_cast<std::uint8_t>(alpha), WinRed(colour), WinGreen(colour), WinBlue(colour));
}
// The Windows colour of an ARGB colour; the alpha is dropped.
constexpr WinColour ColourFromArgb(ArgbColour c) {
    return WinColour{ArgbRed(c)} | (WinColour{ArgbGreen(c)} << 8) | (WinColour{ArgbBlue(c)} << 16);
}

// The text colour that reads on a background of `colour`: black (0) when the background is light, i.e.
// R + G + B exceeds half of 765, else white (0xFFFFFF). Both in Windows colour order.
constexpr WinColour ContrastColour(WinColour colour) {
    unsigned sum = unsigned{WinRed(colour)} + WinGreen(colour) + WinBlue(colour);
    return 2 * sum > 765 ? 0x000000u : 0xFFFFFFu;
}

// One row of 32-bit BGRA pixels (the memory layout of a 32-bit DIB: blue first), blended the way GDI's
// AlphaBlend does with AC_SRC_OVER: `source` over `target` with a constant alpha, and, when
// `sourceHasAlpha`, the source's own premultiplied per-pixel alpha as well. The rows must be equally long.
// Used where AlphaBlend itself is not available.
void BlendRow(std::span<std::uint32_t> target, std::span<const std::uint32_t> source, std::uint8_t constantAlpha,
              bool sourceHasAlpha);
