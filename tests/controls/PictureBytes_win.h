// Pictures made by the controls' tests: pixels in, encoded PNG bytes out (what controls are given), and
// colour checks on the premultiplied pixels of a control's surface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/WinOwners.h"
#include "skin/Colour.h"
#include "skin/Surface.h"

// A PNG of `width` x `height` pixels (0xAARRGGBB, straight alpha, rows top to bottom); empty on failure.
std::string PngBytes(const std::vector<ArgbColour>& pixels, int width, int height);
// A GDI+ bitmap as PNG bytes; empty on failure.
std::string PngBytes(Gdiplus::GpBitmap* bitmap);
// The straight-alpha colour of a premultiplied pixel.
ArgbColour Unpremultiplied(ArgbColour premultiplied);
// Whether two straight-alpha colours differ by at most `tolerance` in every channel.
bool CloseColour(ArgbColour a, ArgbColour b, int tolerance);
// The straight-alpha colour of a surface pixel.
inline ArgbColour SurfaceColour(const Surface& surface, int x, int y) { return Unpremultiplied(surface.Pixel(x, y)); }
