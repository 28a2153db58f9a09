// The progress bar: the range creation orders, the filled length (read back from the window), the moving
// light and what it leaves behind, a position set without redraw, properties.
#include "controls/SkinProgressBar.h"

#include <gtest/gtest.h>

#include "tests/support/GuiTestKit_win.h"

namespace {

// A bar 40 high: its rows 5 and below the gloss (20..33) are plain bar colour, and the light (rows 18 and
// down) leaves row 5 alone.
constexpr UiRect kBar{20, 20, 450, 40};
// The bar is created with red for both of its colours and green as the third colour, which shows
// past the filled length.
constexpr ArgbColour kRed = 0xFFFF0000;
constexpr ArgbColour kGreen = 0xFF00FF00;

// A 500 x 100 window leaves room for the 450-wide bar placed at x 20.
SkinWindowOptions WideWindow() {
    SkinWindowOptions o = TestWindow::DefaultOptions();
    o.rect = UiRect{100, 100, 500, 100};
    return o;
}

// WindowRgb gives 0xRRGGBB.
bool IsRed(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60; }

// Columns of the bar's row 5 in the plain bar colour: the bar's length less its two inner outline columns.
int RedColumns(HWND window) {
    // Counts the red pixels along row 5 of the bar.
    int count = 0;
    for (int x = 0; x < kBar.width; ++x) count += IsRed(WindowRgb(window, kBar.x + x, kBar.y + 5)) ? 1 : 0;
    return count;
}

// Creates a horizontal bar filled from the left at kBar, with maximum, minimum and position in
// that order.
bool CreateBar(SkinProgressBar& bar, UiObjectId window, float maximum, float minimum, float position, const char* text = "") {
    return bar.Create(window, kBar, maximum, minimum, position, text, SkinProgressBar::kHorizontal,
                      SkinProgressBar::kFromLeftOrBottom, kRed, kRed, kGreen);
}

class ProgressBar : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

// The length is width x position / (maximum - minimum), with the range first widened to take the
// position in. For example, 450 x 70 / (120 - 20) = 315, and with the minimum lowered to 5, 450 x
// 5 / 95 = 23.68 gives 23.
TEST_F(ProgressBar, TheBarCoversWidthTimesPositionOverTheRange) {
    const struct {
        const char* what;
        float maximum, minimum, position;
        float orderedMaximum, orderedMinimum;
        int length;
    } cases[] = {
        {"a position over the maximum raises it", 100, 0, 150, 150, 0, 450},
        {"the minimum is not taken off: 70 % of the width", 120, 20, 70, 120, 20, 315},
        {"a position under the minimum lowers it", 100, 20, 5, 100, 5, 23},
        {"position 0 draws no bar", 100, 0, 0, 100, 0, 0},
        {"an empty range draws no bar", 50, 50, 50, 50, 50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow w(WideWindow());
        SkinProgressBar bar;
        ASSERT_TRUE(CreateBar(bar, w.id(), c.maximum, c.minimum, c.position));
        EXPECT_EQ(bar.Maximum(), c.orderedMaximum);
        EXPECT_EQ(bar.Minimum(), c.orderedMinimum);
        // Position reads back as the integer part of what was passed in.
        EXPECT_EQ(bar.Position(), static_cast<int>(c.position));
        EXPECT_EQ(bar.BarRect().width, c.length);
        // The two inner outline columns are not red, so a length of 0 gives 0 rather than -2.
        EXPECT_EQ(RedColumns(w.hwnd()), std::max(0, c.length - 2));
        if (c.length < kBar.width) {
            // One column past the filled length plus its outline, the green third colour shows.
            EXPECT_EQ(WindowRgb(w.hwnd(), kBar.x + c.length + 1, kBar.y + 5), 0x00FF00u);
        }
    }
}

TEST_F(ProgressBar, TheLightMovesAPixelATickWrapsAtTheWidthAndLeavesNothingBehind) {
    TestWindow w(WideWindow());
    SkinProgressBar bar;
    ASSERT_TRUE(CreateBar(bar, w.id(), 100, 0, 100));
    // The light starts 4 pixels left of the bar.
    EXPECT_EQ(bar.LightOffset(), -4);
    // Row 30 of the bar lies in the gloss and under the light; far from the light it is the plain colour.
    const int row = kBar.y + 30;
    // Plain reference colour, taken at x 420, far from where the light will be when it is
    // compared.
    const WinColour plain = WindowRgb(w.hwnd(), kBar.x + 420, row);
    const struct {
        int ticks, offset;
    } steps[] = {{4, 0}, {100, 100}, {350, 450}, {1, -450}, {1, -449}};
    for (const auto& s : steps) {
        TickControl(bar.Handle(), SkinProgressBar::kLightTimer, s.ticks);
        EXPECT_EQ(bar.LightOffset(), s.offset);
        if (s.offset == 100) {
            // At offset 100 the light changes the colour 45 pixels further right.
            EXPECT_NE(WindowRgb(w.hwnd(), kBar.x + 145, row), plain) << "the light's middle";
            EXPECT_EQ(WindowRgb(w.hwnd(), kBar.x + 50, row), plain) << "where the light was";
        }
    }
    // After wrapping to the left, nothing of the light remains at x 400.
    EXPECT_EQ(WindowRgb(w.hwnd(), kBar.x + 400, row), plain) << "the light went out at the end";
}

TEST_F(ProgressBar, APositionSetWithoutRedrawShowsAtTheNextTick) {
    TestWindow w(WideWindow());
    SkinProgressBar bar;
    ASSERT_TRUE(CreateBar(bar, w.id(), 100, 0, 0));
    // Set without redraw: the stored value changes but the window keeps its old picture.
    EXPECT_EQ(bar.Position(70.9f), 70) << "the integer part is kept";
    EXPECT_EQ(RedColumns(w.hwnd()), 0);
    TickControl(bar.Handle(), SkinProgressBar::kLightTimer);
    // The next tick repaints: 450 x 70 / 100 = 315, less the 2 outline columns.
    EXPECT_EQ(RedColumns(w.hwnd()), 315 - 2);
    // true repaints at once: 450 x 10 / 100 = 45.
    bar.Position(10, true);
    EXPECT_EQ(RedColumns(w.hwnd()), 45 - 2);
}

TEST_F(ProgressBar, PropertiesReadAndWriteTheirFields) {
    TestWindow w(WideWindow());
    SkinProgressBar bar;
    ASSERT_TRUE(CreateBar(bar, w.id(), 100, 0, 0));
    // The last key, "Colour [1]", is not one of the described properties, yet it still counts
    // toward the 11 returned.
    const PropertyList list = {{"Max", "250"},
                               {"Min", "10"},
                               {"Pos", "12.5"},
                               {"Type", "2"},
                               {"Style", "1"},
                               {"Color [1]", "-33554432"},
                               {"Color [2]", "4278190335"},
                               {"BkgColor", "0"},
                               {"BorderColor", "-1"},
                               {"StringFormat", PropertyText("4096^宋体^14^-16777216^-1")},
                               {"Colour [1]", "5"}};
    EXPECT_EQ(bar.ApplyProperties(list), 11);
    std::vector<PropertyDescriptor> described;
    bar.DescribeProperties(&described);
    const struct {
        const char* key;
        const char* caption;
        int kind;
        std::string value;
        size_t choices;
    } expected[] = {{"Max", "最大位置", 11, "250", 0},
                    {"Min", "最小位置", 11, "10", 0},
                    {"Pos", "当前位置", 11, "12.5", 0},
                    {"Type", "类型", 4, "2", 2},
                    {"Style", "风格", 4, "1", 2},
                    {"Color [1]", "颜色 [1]", 6, "-33554432", 0},
                    {"Color [2]", "颜色 [2]", 6, "-16776961", 0},
                    {"BkgColor", "背景颜色", 6, "0", 0},
                    {"BorderColor", "边框颜色", 6, "-1", 0},
                    {"StringFormat", "文本格式", 10, PropertyText("4096^宋体^14^-16777216^-1"), 0}};
    // Ten descriptors come back: the unknown key adds none.
    ASSERT_EQ(described.size(), std::size(expected));
    for (size_t i = 0; i < described.size(); ++i) {
        EXPECT_EQ(described[i].key, expected[i].key);
        EXPECT_EQ(described[i].caption, PropertyText(expected[i].caption));
        EXPECT_EQ(described[i].kind, expected[i].kind);
        // "Color [2]" was applied as unsigned 4278190335 (0xFF0000FF) and is written back as
        // signed, 4278190335 - 4294967296 = -16776961.
        EXPECT_EQ(described[i].value, expected[i].value);
        EXPECT_EQ(described[i].choices.size(), expected[i].choices);
    }
    // Descriptor 4 is Style, and its second choice carries the value 2.
    EXPECT_EQ(described[4].choices[1],
              (PropertyChoice{"QeUI_ProcessBarStyle_LeftToRight_Or_BottomToTop",
                              PropertyText("QeUI_进度条风格_从左到右或从下到上渐变"), 2}));
    // -33554432 + 4294967296 = 4261412864, which is 0xFE000000.
    EXPECT_EQ(bar.Colour1(), 0xFE000000u);
    EXPECT_EQ(bar.Colour2(), 0xFF0000FFu);
    EXPECT_EQ(bar.StringFormat().face, L"宋体");
    // An empty list applies nothing and returns 0.
    EXPECT_EQ(bar.ApplyProperties({}), 0);
}

}  // namespace
