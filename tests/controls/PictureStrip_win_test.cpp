// The picture strip: one pixel to the right per tick of its timer, and back in from the left.
#include "controls/PictureStrip.h"

#include <gtest/gtest.h>

#include "tests/controls/PictureBytes_win.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

class Strip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

constexpr ArgbColour kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// 20 x 4: the first column red, the last green, blue between.
std::string Banner() {
    std::vector<ArgbColour> pixels(20 * 4, kBlue);
    for (int y = 0; y < 4; ++y) {
        pixels[y * 20] = kRed;
        pixels[y * 20 + 19] = kGreen;
    }
    return PngBytes(pixels, 20, 4);
}

// The columns of the strip's first row that show the picture's red and green columns (-1: not shown).
std::pair<int, int> EdgesShown(const PictureStrip& s) {
    int red = -1, green = -1;
    for (int x = 0; x < s.Width(); ++x) {
        const ArgbColour c = s.ControlSurface().Pixel(x, 1);
        if (c == kRed) red = x;
        if (c == kGreen) green = x;
    }
    return {red, green};
}

TEST_F(Strip, MovesOnePixelPerTickAndWrapsOnceItHasLeft) {
    TestWindow w;
    PictureStrip s;
    ASSERT_TRUE(s.Create(w.id(), {10, 10, 20, 4}, Banner(), 0));  // as wide as its picture
    EXPECT_EQ(s.Interval(), 50);
    EXPECT_NE(ControlTimerSystemId(s.Handle(), PictureStrip::kTimerId), 0u);
    EXPECT_EQ(s.Offset(), 1);
    EXPECT_EQ(EdgesShown(s), (std::pair<int, int>{1, -1}));
    EXPECT_EQ(WindowPixel(w.hwnd(), 11, 11), kRed) << "on the window";
    const struct {
        int ticks, offset;
        std::pair<int, int> shown;
    } steps[] = {
        {1, 2, {2, -1}},
        {17, 19, {19, -1}},   // the left edge at the last column
        {1, 20, {-1, -1}},    // gone at the right
        {1, -20, {-1, -1}},   // and placed fully hidden at the left
        {1, -19, {-1, 0}},    // the last column comes in first
        {19, 0, {0, 19}},
        {1, 1, {1, -1}},
    };
    for (const auto& step : steps) {
        TickControl(s.Handle(), PictureStrip::kTimerId, step.ticks);
        EXPECT_EQ(s.Offset(), step.offset);
        EXPECT_EQ(EdgesShown(s), step.shown) << "at offset " << step.offset;
    }
    s.EventMethod(UiEvent::kTimer, 7, 1);
    EXPECT_EQ(s.Offset(), 1) << "another timer moves nothing";
}

TEST_F(Strip, AWiderStripLetsThePictureCrossItWhole) {
    TestWindow w;
    PictureStrip s;
    s.Create(w.id(), {10, 10, 50, 4}, Banner(), 0, 10);
    EXPECT_EQ(s.Interval(), 10);
    TickControl(s.Handle(), PictureStrip::kTimerId, 49);
    EXPECT_EQ(s.Offset(), 50);
    TickControl(s.Handle(), PictureStrip::kTimerId, 1);
    EXPECT_EQ(s.Offset(), -20);
    s.Destroy();
    EXPECT_EQ(ControlTimerCount(s.Handle()), 0);
}

}  // namespace
