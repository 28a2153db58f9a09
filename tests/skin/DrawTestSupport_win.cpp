#include "tests/skin/DrawTestSupport_win.h"

#include "skin/Toolkit.h"

#include <vector>

void StartToolkitForTests() { InitToolkit(); }

UniqueGpBitmap MakeBitmap(int width, int height, const std::function<ArgbColour(int x, int y)>& colourAt) {
    UniqueGpBitmap bitmap;
    if (gdip::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, bitmap.put()) !=
        Gdiplus::Ok)
        return bitmap;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) gdip::GdipBitmapSetPixel(bitmap.get(), x, y, colourAt(x, y));
    return bitmap;
}

bool SaveSurfacePng(const Surface& surface, const std::wstring& path) {
    if (!surface.valid()) return false;
    surface.Flush();
    // Copy top-down and opaque: the PNG shows what the screen would.
    const int w = surface.width(), h = surface.height();
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rows[static_cast<std::size_t>(y) * w + x] = surface.Pixel(x, y) | 0xFF000000u;
    UniqueGpBitmap bitmap;
    if (gdip::GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(rows.data()),
                                        bitmap.put()) != Gdiplus::Ok)
        return false;
    const std::wstring::size_type slash = path.find_last_of(L"/\\");
    if (slash != std::wstring::npos) CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    // The PNG encoder's class id, fixed by GDI+.
    const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    return gdip::GdipSaveImageToFile(bitmap.get(), path.c_str(), &png, nullptr) == Gdiplus::Ok;
}
