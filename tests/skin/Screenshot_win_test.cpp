// Renderings for people to look at, written into the build tree (screenshots/ under the directory the
// tests run in, which ctest makes the build directory):
//   scripts/dev NAME win32 Screenshots     then open <build>/screenshots/*.png
#include "skin/Drawing.h"
#include "skin/TextResources.h"
#include "tests/skin/DrawTestSupport_win.h"

#include <gtest/gtest.h>

namespace {

class Screenshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartToolkitForTests(); }
};

const wchar_t kSample[] = L"解析百度云内容";

// A nearest-neighbour enlargement, so single pixels can be judged.
Surface Zoom(const Surface& s, int factor) {
    Surface big = Surface::Create(s.width() * factor, s.height() * factor);
    s.Flush();
    StretchBlt(big.dc(), 0, 0, big.width(), big.height(), s.dc(), 0, 0, s.width(), s.height(), SRCCOPY);
    return big;
}

int CountInk(const Surface& s, UiRect r, WinColour background) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) n += Rgb(s, x, y) != background;
    return n;
}

}  // namespace

TEST_F(Screenshots, GlowText) {
    // Three backgrounds side by side (light photo-like gradient, the accent blue, a dark colour); the top
    // row without glow, the bottom row with it, both in the default font and colours.
    const int cellW = 150, cellH = 36, w = 3 * cellW, h = 2 * cellH;
    Surface s = Surface::Create(w, h);
    UniqueGpLineGradient sky;
    Gdiplus::Rect first(0, 0, cellW, h);
    gdip::GdipCreateLineBrushFromRectI(&first, 0xFFE8F1FA, 0xFF7FA7C9, Gdiplus::LinearGradientModeForwardDiagonal,
                                       Gdiplus::WrapModeTileFlipXY, sky.put());
    gdip::GdipFillRectangleI(s.graphics(), sky.get(), 0, 0, cellW, h);
    FillArgbRect(s.graphics(), 0xFF04A1FB, cellW, 0, cellW, h);
    FillArgbRect(s.graphics(), 0xFF34495E, 2 * cellW, 0, cellW, h);

    TextResources plain = MakeTextResources(MakeFontSpec(DefaultTextStyle() & ~FontStyle::kShadow));
    TextResources glow = MakeTextResources(DefaultFontSpec());
    ASSERT_TRUE(plain.valid() && glow.valid());
    ASSERT_TRUE(glow.shadow) << "the default style has the glow";
    for (int column = 0; column < 3; ++column) {
        DrawSkinText(s.graphics(), plain, kSample, UiRect{column * cellW, 0, cellW, cellH});
        DrawSkinText(s.graphics(), glow, kSample, UiRect{column * cellW, cellH, cellW, cellH});
    }
    EXPECT_GT(CountInk(s, {cellW, 0, cellW, cellH}, 0xFBA104), 150) << "CJK glyphs drawn, not missing";

    EXPECT_TRUE(SaveSurfacePng(s, L"screenshots\\glow-text.png"));
    EXPECT_TRUE(SaveSurfacePng(Zoom(s, 4), L"screenshots\\glow-text-zoom.png"));
}

TEST_F(Screenshots, DrawingOperations) {
    // Nine-grid, rounded and square borders and the edge fade, as a window frame would use them.
    Surface s = Surface::Create(420, 160);
    FillArgbRect(s.graphics(), 0xFFF4F6F8, 0, 0, 420, 160);

    UniqueGpBitmap button = MakeBitmap(24, 24, [](int x, int y) -> ArgbColour {
        const bool border = x == 0 || y == 0 || x == 23 || y == 23;
        if ((x < 3 || x > 20) && (y < 3 || y > 20) && (x + y < 3 || x - y > 20 || y - x > 20 || x + y > 43))
            return 0;  // rounded-off corners
        if (border) return 0xFF0383C9;
        return MakeArgb(255, 4, static_cast<std::uint8_t>(161 + y), 251);
    });
    DrawNineGrid(s.graphics(), button.get(), {10, 10, 120, 40}, {6, 6, 6, 6});
    DrawNineGrid(s.graphics(), button.get(), {10, 60, 60, 90}, {6, 6, 6, 6});

    gdip::GdipSetSmoothingMode(s.graphics(), Gdiplus::SmoothingModeAntiAlias);
    DrawRoundRect(s.graphics(), 0x60000000, 150, 10, 110, 70, 8);
    DrawRoundRect(s.graphics(), 0x60FFFFFF, 151, 11, 108, 68, 7);
    gdip::GdipSetSmoothingMode(s.graphics(), Gdiplus::SmoothingModeNone);
    DrawRect(s.graphics(), 0x60000000, 150, 90, 110, 60);
    DrawRect(s.graphics(), 0xFFFFFFFF, 151, 91, 108, 58);

    UniqueGpBitmap photo = MakeBitmap(130, 140, [](int x, int y) {
        return MakeArgb(255, static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(100 + y / 2), 180);
    });
    Surface picture = Surface::Create(130, 140);
    FillArgbRect(picture.graphics(), 0xFFF4F6F8, 0, 0, 130, 140);
    DrawImageTransparent(picture.graphics(), photo.get());
    EdgeFade(photo.get(), picture.graphics(), 0xFFF4F6F8);
    picture.Flush();
    BitBlt(s.dc(), 280, 10, 130, 140, picture.dc(), 0, 0, SRCCOPY);

    EXPECT_TRUE(SaveSurfacePng(s, L"screenshots\\drawing-operations.png"));
    EXPECT_TRUE(SaveSurfacePng(Zoom(s, 3), L"screenshots\\drawing-operations-zoom.png"));
}
