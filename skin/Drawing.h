// Drawing — the operations windows and controls draw with: pictures (plain, faded, nine-grid, icons),
// rectangles, rounded rectangles, the edge fade of background pictures, the representative colour of a
// picture, and alpha blending between device contexts.
//
// All of them take a GDI+ graphics (usually a Surface's) and quietly draw nothing when a handle is null or
// a size is not positive: callers draw skin pictures that may be absent from a skin.
#pragma once

#include "skin/Colour.h"
#include "skin/UiRect.h"
#include "base/WinOwners.h"

#include <optional>

// The pixel size of a GDI+ image; {0, 0} for null.
UiSize ImageSize(Gdiplus::GpImage* image);

// Draws `source` of the image (default: all of it) into `destination` (default: the image's size at 0, 0)
// with its alpha scaled by (100 - transparency) / 100; transparency is clamped to 0..100.
void DrawImageTransparent(Gdiplus::GpGraphics* graphics, Gdiplus::GpImage* image, std::optional<UiRect> destination = std::nullopt,
                          std::optional<UiRect> source = std::nullopt, int transparency = 0);

// Nine-slice stretch: the corners are copied unscaled, the edges stretched along their length, the centre
// both ways. Pieces that come out empty (destination smaller than the margins) are skipped; a picture
// smaller than its margins is stretched whole.
void DrawNineGrid(Gdiplus::GpGraphics* graphics, Gdiplus::GpImage* image, UiRect destination, UiMargins margins);

// Draws an icon at (x, y), in its own size unless a width and height are given.
void DrawIconImage(Gdiplus::GpGraphics* graphics, HICON icon, int x, int y, std::optional<int> width = std::nullopt,
                   std::optional<int> height = std::nullopt);

void FillArgbRect(Gdiplus::GpGraphics* graphics, ArgbColour colour, int x, int y, int width, int height);
// A 1-pixel outline; like GDI+'s DrawRectangle it covers columns x..x+width and rows y..y+height.
void DrawRect(Gdiplus::GpGraphics* graphics, ArgbColour colour, int x, int y, int width, int height);
// A 1-pixel outline along RoundRectPath.
void DrawRoundRect(Gdiplus::GpGraphics* graphics, ArgbColour colour, int x, int y, int width, int height, float radius);

// A closed rounded-rectangle path: four quarter arcs in boxes of trunc(2 * radius) (no larger than the
// rectangle) at the corners, joined by straight edges. A radius below 0.5 gives a plain rectangle.
UniqueGpPath RoundRectPath(int x, int y, int width, int height, float radius);

// Blends an image drawn at (0, 0) into `colour` towards its right and bottom edges: each 50-pixel band
// gets a gradient from the colour fully transparent to the colour fully opaque.
void EdgeFade(Gdiplus::GpImage* image, Gdiplus::GpGraphics* graphics, ArgbColour colour);
inline constexpr int kEdgeFadeWidth = 50;

// The image's colour when scaled to one pixel with nearest-neighbour sampling; 0 for null.
ArgbColour RepresentativeColour(Gdiplus::GpImage* image);

// AlphaBlend of `source` in `sourceDc` onto `target` in `targetDc` (stretching when the sizes differ), with
// a constant alpha and, when `sourceHasAlpha`, the source's premultiplied per-pixel alpha. Uses
// msimg32's AlphaBlend when it was found at start-up and blends in software otherwise.
bool AlphaBlendDc(HDC targetDc, UiRect target, HDC sourceDc, UiRect source, std::uint8_t constantAlpha,
                  bool sourceHasAlpha = false);
