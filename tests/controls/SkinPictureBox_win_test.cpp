// The picture box: stretched without bars or outline, or at its own size centred with only the bars needed.
#include "controls/SkinPictureBox.h"

#include <gtest/gtest.h>

#include "tests/support/GuiTestKit_win.h"

namespace {

// Fixture for the picture box tests; the GUI test environment is started once for the whole suite.
class PictureBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

// Builds a w x h 32-bit ARGB GDI+ bitmap filled with one colour; stride 0 and a null buffer let
// GDI+ allocate the pixels, and the graphics context is released when g leaves scope, before the
// bitmap is returned.
UniqueGpBitmap Solid(int w, int h, ArgbColour c) {
    UniqueGpBitmap b;
    gdip::GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr, b.put());
    UniqueGpGraphics g;
    gdip::GdipGetImageGraphicsContext(b.get(), g.put());
    gdip::GdipGraphicsClear(g.get(), c);
    return b;
}

TEST_F(PictureBox, StretchedFillsTheBoxWithoutBarsOrOutline) {
    TestWindow w;
    SkinPictureBox box;
    // An 8 x 8 picture stretched over a 40 x 40 box.
    ASSERT_TRUE(box.Create(w.id(), {18, 36, 40, 40}, Solid(8, 8, 0xFF2080C0), SkinPictureBox::kStretched));
    // (18, 36) and (57, 75) are the box's first and last pixels (18 + 39, 36 + 39), so the picture
    // colour there shows that no outline is drawn.
    for (POINT p : {POINT{18, 36}, POINT{37, 55}, POINT{57, 75}}) EXPECT_EQ(WindowRgb(w.hwnd(), p.x, p.y), 0x2080C0u);
    EXPECT_FALSE(box.HorizontalBar().Created());
    EXPECT_FALSE(box.VerticalBar().Created());
}

TEST_F(PictureBox, NaturalSizeCentresWhereSmallerAndScrollsWhereLarger) {
    const struct {
        UiSize picture;
        bool horizontal, vertical;
    } cases[] = {{{20, 20}, false, false}, {{300, 20}, true, false}, {{20, 300}, false, true}, {{300, 300}, true, true}};
    for (const auto& c : cases) {
        TestWindow w;
        SkinPictureBox box;
        ASSERT_TRUE(box.Create(w.id(), {10, 10, 100, 80}, Solid(c.picture.width, c.picture.height, 0xFFC02020),
                               SkinPictureBox::kNaturalSize));
        EXPECT_EQ(box.HorizontalBar().Visible(), c.horizontal) << c.picture.width << "x" << c.picture.height;
        EXPECT_EQ(box.VerticalBar().Visible(), c.vertical) << c.picture.width << "x" << c.picture.height;
        if (c.horizontal) {
            // The bar can scroll the part that does not fit: 300 - 100 = 200.
            EXPECT_EQ(box.HorizontalBar().Maximum(), c.picture.width - 100);
        }
        if (!c.vertical) {
            // Centred vertically: the rows above and below the picture show the window, not the picture.
            const int top = 10 + (80 - c.picture.height) / 2;
            EXPECT_EQ(WindowRgb(w.hwnd(), 50, top), 0xC02020u);
            EXPECT_NE(WindowRgb(w.hwnd(), 50, top - 2), 0xC02020u);
        }
    }
}

TEST_F(PictureBox, ItsBarsScrollThePicture) {
    TestWindow w;
    SkinPictureBox box;
    box.Create(w.id(), {10, 10, 100, 80}, Solid(300, 300, 0xFF808080), SkinPictureBox::kNaturalSize);
    box.HorizontalBar().Position(50.f);
    box.VerticalBar().Position(70.f);
    // The offsets are the bar positions negated, moving the picture left and up.
    EXPECT_EQ(box.XOffset(), -50);
    EXPECT_EQ(box.YOffset(), -70);
}

}  // namespace
