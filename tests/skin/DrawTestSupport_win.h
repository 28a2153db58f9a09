// Helpers for the drawing tests: the toolkit started once, pictures made pixel by pixel, surfaces read
// back and written out as PNG files for people to look at.
#pragma once

#include "skin/Colour.h"
#include "skin/Surface.h"
#include "base/WinOwners.h"

#include <functional>
#include <string>

// InitToolkit, once per test program (it is idempotent, but reads better at the top of a fixture).
void StartToolkitForTests();

// A 32-bit ARGB GDI+ bitmap whose pixel (x, y) is colourAt(x, y).
UniqueGpBitmap MakeBitmap(int width, int height, const std::function<ArgbColour(int x, int y)>& colourAt);

// The surface's pixels without their alpha byte (GDI+ drawing through a DC leaves the alpha undefined).
inline WinColour Rgb(const Surface& s, int x, int y) { return s.Pixel(x, y) & 0x00FFFFFFu; }

// Writes the surface as an opaque PNG; creates the directory. Returns false with nothing written on failure.
bool SaveSurfacePng(const Surface& surface, const std::wstring& path);
