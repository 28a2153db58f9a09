/*
 * Starts the toolkit for test fixtures and builds GDI+ bitmaps pixel by pixel from a colour
 * callback.
 */
#include "tests/skin/DrawTestSupport_win.h"

#include "skin/Toolkit.h"


void StartToolkitForTests() { InitToolkit(); }

UniqueGpBitmap MakeBitmap(int width, int height, const std::function<ArgbColour(int x, int y)>& colourAt) {
    UniqueGpBitmap bitmap;
    // On failure the bitmap is returned with no pixels set; tests assert on it before drawing.
    if (gdip::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, bitmap.put()) !=
        Gdiplus::Ok)
        return bitmap;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) gdip::GdipBitmapSetPixel(bitmap.get(), x, y, colourAt(x, y));
    return bitmap;
}
