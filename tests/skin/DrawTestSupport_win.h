// Helpers for the drawing tests: the toolkit started once, pictures made pixel by pixel, surfaces read
// back and written out as PNG files for people to look at.
#pragma once

#include "skin/Colour.h"
#include "skin/Surface.h"
#include "base/WinOwners.h"
#include "tests/support/GuiTestKit_win.h"

#include <functional>
#include <string>

// InitToolkit, once per test program (it is idempotent, but reads better at the top of a fixture).
void StartToolkitForTests();

// A 32-bit ARGB GDI+ bitmap whose pixel (x, y) is colourAt(x, y).
UniqueGpBitmap MakeBitmap(int width, int height, const std::function<ArgbColour(int x, int y)>& colourAt);

// The surface's pixels without their alpha byte (GDI+ drawing through a DC leaves the alpha undefined).
inline WinColour Rgb(const Surface& s, int x, int y) { return s.Pixel(x, y) & 0x00FFFFFFu; }

// SaveSurfacePng and the other picture writers are in the GUI test kit.
