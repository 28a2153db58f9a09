// The flip box: turning on hover in 18 steps, the back picture from 100°, pressing turns it back, the
// height by mode; and what a turned card looks like.
#include "controls/SkinFlipBox.h"

#include <gtest/gtest.h>

#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

// Starts the shared GUI test environment once for the whole suite, before any test in it runs.
class FlipBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

// Builds a w by h 32-bit ARGB bitmap cleared to one colour, so a single sampled pixel shows which
// face of the card is visible.
UniqueGpBitmap Solid(int w, int h, ArgbColour c) {
    UniqueGpBitmap b;
    gdip::GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr, b.put());
    UniqueGpGraphics g;
    gdip::GdipGetImageGraphicsContext(b.get(), g.put());
    gdip::GdipGraphicsClear(g.get(), c);
    return b;
}

TEST_F(FlipBox, HoveringTurnsTheCardInEighteenStepsWithTheBackFromOneHundredDegrees) {
    TestWindow w;
    SkinFlipBox flip;
    ASSERT_TRUE(flip.Create(w.id(), {100, 20, 70, 29}, Solid(70, 29, 0xFFFF0000), Solid(70, 29, 0xFF0000FF)));
    // The height adds a strip to the picture height: 29 / 10 is 2 in integer division, so the
    // expected height is 29 + 2 * 4 = 37.
    EXPECT_EQ(flip.Height(), 29 + 29 / 10 * 4);
    // The sample point is the card's middle: x 135 is 100 plus half of 70, and y is 14 rows, about
    // half of 29, below the card's top.
    EXPECT_EQ(WindowRgb(w.hwnd(), 135, 20 + flip.CardRect().y + 14), 0xFF0000u) << "the front picture";
    MouseMove(w.hwnd(), 130, 30);
    ASSERT_TRUE(flip.TurningForward());
    std::vector<int> angles;
    std::vector<bool> back;
    // Each tick turns the card 10 degrees, so index 8 (the ninth tick) reads 90, index 9 reads 100
    // and index 17 reads 180.
    for (int i = 0; i < 18; ++i) {
        TickControl(flip.Handle(), SkinFlipBox::kTurnTimer);
        angles.push_back(flip.Angle());
        back.push_back(flip.ShowingBack());
    }
    EXPECT_EQ(angles.back(), 180);
    EXPECT_EQ(angles[8], 90);
    EXPECT_FALSE(back[8]);
    EXPECT_TRUE(back[9]) << "100°: the back faces the viewer";
    EXPECT_EQ(WindowRgb(w.hwnd(), 135, 20 + flip.CardRect().y + 14), 0x0000FFu) << "the back picture";
    TickControl(flip.Handle(), SkinFlipBox::kTurnTimer);  // nothing left to turn: the timer stops
    // A system timer id of 0 means the control has no turn timer left running.
    EXPECT_EQ(ControlTimerSystemId(flip.Handle(), SkinFlipBox::kTurnTimer), 0u);

    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 130, 30, MK_LBUTTON);  // pressing turns it back
    // From 180, three ticks back give 150, so turning back also moves 10 degrees per tick.
    TickControl(flip.Handle(), SkinFlipBox::kTurnTimer, 3);
    EXPECT_EQ(flip.Angle(), 150);
    SendMouse(w.hwnd(), WM_LBUTTONUP, 130, 30);  // releasing turns it forward again
    // Two forward ticks from 150 give 170.
    TickControl(flip.Handle(), SkinFlipBox::kTurnTimer, 2);
    EXPECT_EQ(flip.Angle(), 170);
    MouseMove(w.hwnd(), 250, 150);  // leaving turns it back all the way
    // Seventeen ticks back from 170 reach exactly 0.
    TickControl(flip.Handle(), SkinFlipBox::kTurnTimer, 17);
    EXPECT_EQ(flip.Angle(), 0);
}

TEST_F(FlipBox, ModeThreeKeepsTheGivenHeight) {
    TestWindow w;
    SkinFlipBox flip;
    // The pictures are empty here; with a last argument of 1, the card starts at 180.
    ASSERT_TRUE(flip.Create(w.id(), {10, 10, 70, 29}, UniqueGpBitmap(), UniqueGpBitmap(), 3, 1));
    EXPECT_EQ(flip.Height(), 29);
    EXPECT_EQ(flip.Angle(), 180) << "started turned";
}

TEST_F(FlipBox, ScreenshotsMidTurn) {
    // Draws one row of boxes under each skin and saves a screenshot for each.
    for (int skin = 0; skin < 2; ++skin) {
        LoadSkin(BuiltinResource(skin == 0 ? kDefaultSkinResource : kSecondSkinResource));
        SkinWindowOptions o = TestWindow::DefaultOptions();
        o.rect = UiRect{100, 100, 330, 60};
        o.background = ByteSet(BuiltinResource(kBackgroundResource));
        o.backgroundStyle = 2;
        TestWindow w(o);
        const int angles[] = {0, 40, 80, 120, 160};
        std::vector<std::unique_ptr<SkinFlipBox>> boxes;
        for (int i = 0; i < 5; ++i) {
            auto flip = std::make_unique<SkinFlipBox>();
            flip->Create(w.id(), {10 + 64 * i, 8, 56, 29}, DecodeImage(BuiltinResource(kFlipFrontResource), 56, 29),
                         DecodeImage(BuiltinResource(kFlipBackResource), 56, 29));
            MouseMove(w.hwnd(), 20 + 64 * i, 20);
            // angles[i] / 10 ticks turn box i to its listed angle, for example 4 ticks for 40
            // degrees.
            TickControl(flip->Handle(), SkinFlipBox::kTurnTimer, angles[i] / 10);
            // Moving the pointer away starts the turn back, but no tick follows, so each box keeps
            // the angle it reached for the screenshot.
            MouseMove(w.hwnd(), 5, 55);
            // The boxes are kept alive until the screenshot, because a destroyed box would not be
            // drawn.
            boxes.push_back(std::move(flip));
        }
        EXPECT_TRUE(SaveWindowPng(w.hwnd(), skin == 0 ? L"screenshots\\flipbox-default.png" : L"screenshots\\flipbox-second.png"));
    }
    // Restores the default skin so that later tests do not inherit the second one.
    LoadSkin(BuiltinResource(kDefaultSkinResource));
}

}  // namespace
