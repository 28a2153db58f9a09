// The group box: its frame with the caption set into the top line, its accessors and properties, and the
// controls it holds.
#include "controls/SkinGroupBox.h"

#include <gtest/gtest.h>

#include "controls/SkinLabel.h"
#include "tests/controls/PictureBytes_win.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

// Every box is given this line colour, so line pixels can be found by colour alone.
constexpr ArgbColour kRed = 0xFFFF0000;

class GroupBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

// A pixel counts as line when it is within a tolerance of 4 of kRed.
bool IsLine(const Surface& s, int x, int y) { return CloseColour(SurfaceColour(s, x, y), kRed, 4); }

// The first row of column x where the line is drawn; -1 when none.
int LineRow(const Surface& s, int x) {
    for (int y = 0; y < s.height(); ++y)
        if (IsLine(s, x, y)) return y;
    return -1;
}

TEST_F(GroupBox, TheCaptionSitsInAGapOfTheTopLine) {
    TestWindow w;
    SkinGroupBox box;
    // The arguments after the font are position, style, radius 0, line width 1, red line and
    // background 0, so pixels with nothing drawn on them stay 0.
    ASSERT_TRUE(box.Create(w.id(), {20, 20, 200, 100}, PropertyText("状态"), DefaultFontSpec(), CaptionPosition::kLeft,
                           GroupBoxStyle::kRect, 0, 1, kRed, 0));
    const Surface& s = box.ControlSurface();
    const UiRect caption = box.CaptionBox();
    // A left caption is set 10 pixels in from the frame's left edge, at the top of the surface.
    EXPECT_EQ(caption.x, 10);
    EXPECT_EQ(caption.y, 0);
    ASSERT_GT(caption.height, 8);
    const int top = LineRow(s, 5);
    // The top line runs through the middle of the caption; for example, a caption 16 high puts the
    // line on row 9, give or take 1.
    EXPECT_NEAR(top, caption.height / 2 + 1, 1) << "half the caption down";
    EXPECT_EQ(LineRow(s, 150), top);
    // Only the pixels strictly inside the caption's span are checked, leaving one pixel at each
    // end where the line may touch the caption.
    for (int x = caption.x + 1; x < caption.x + caption.width - 1; ++x)
        EXPECT_FALSE(IsLine(s, x, top)) << "under the caption at x " << x;
    EXPECT_TRUE(IsLine(s, 0, 50)) << "left edge";
    EXPECT_TRUE(IsLine(s, 199, 50)) << "right edge";
    EXPECT_TRUE(IsLine(s, 100, 98)) << "bottom edge";
    // A one-pixel line at the bottom sits on row 98, so row 99 keeps the empty background.
    EXPECT_EQ(s.Pixel(100, 99), 0u);
}

TEST_F(GroupBox, CaptionPositionsAndStyles) {
    TestWindow w;
    const FontSpec centred = MakeFontSpec(FontStyle::kAlignCentre | FontStyle::kLineNear);
    // In frameTop, -2 matches neither check, so the line row is not tested for that case.
    const struct {
        const char* what;
        std::string caption;
        int position, style, radius;
        int frameTop;                 // first line row in column 100; -1: no line at all
        int captionLeft, captionRight;  // expected caption box edges (-1: not checked)
    } cases[] = {
        {"empty caption: the frame from y = 1", "", 0, GroupBoxStyle::kRect, 0, 1, -1, -1},
        {"right", PropertyText("状态"), CaptionPosition::kRight, GroupBoxStyle::kRect, 0, -2, -1, 199 - 10},
        {"by alignment, centred", PropertyText("状态"), CaptionPosition::kByAlignment, GroupBoxStyle::kRect, 0, -2, -1, -1},
        {"caption only", PropertyText("状态"), 0, GroupBoxStyle::kCaptionOnly, 0, -1, 10, -1},
        {"an unknown style: caption only", PropertyText("状态"), 0, 7, 0, -1, 10, -1},
        {"rounded, empty caption", "", 0, GroupBoxStyle::kRoundRect, 8, 1, -1, -1},
    };
    // Each case builds a fresh box on the same window; it is destroyed at the end of its
    // iteration.
    for (const auto& c : cases) {
        SkinGroupBox box;
        box.Create(w.id(), {20, 20, 200, 100}, c.caption, centred, c.position, c.style, c.radius, 1, kRed, 0);
        const Surface& s = box.ControlSurface();
        const UiRect caption = box.CaptionBox();
        if (c.frameTop >= 0) {
            EXPECT_EQ(LineRow(s, 100), c.frameTop) << c.what;
        }
        if (c.frameTop == -1) {
            EXPECT_EQ(LineRow(s, 100), -1) << c.what;
            EXPECT_EQ(LineRow(s, 0), -1) << c.what;
            int drawn = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x) drawn += s.Pixel(x, y) != 0 && (x < caption.x || x >= caption.x + caption.width || y >= caption.height);
            EXPECT_EQ(drawn, 0) << c.what << ": nothing outside the caption";
            EXPECT_GT(caption.width, 0) << c.what;
        }
        if (c.captionLeft >= 0) {
            EXPECT_EQ(caption.x, c.captionLeft) << c.what;
        }
        if (c.captionRight >= 0) {
            // For a right caption, the box should end 10 pixels in from the right edge, at 189.
            EXPECT_NEAR(caption.x + caption.width, c.captionRight, 1) << c.what;
        }
        if (c.position == CaptionPosition::kByAlignment) {
            EXPECT_NEAR(caption.x + caption.width / 2, 100, 2) << c.what;
        }
        if (c.radius > 0) {
            // With radius 8, the corner pixel (0, 1) is left empty while the straight top line is
            // on row 1 at column 100.
            EXPECT_EQ(s.Pixel(0, 1), 0u) << c.what << ": a rounded corner";
            EXPECT_TRUE(IsLine(s, 100, 1)) << c.what;
        }
    }
}

TEST_F(GroupBox, AccessorsKeepTheirFieldsAndDrawNothing) {
    TestWindow w;
    SkinGroupBox box;
    // No colours are given here, so the line and background take the defaults checked below.
    box.Create(w.id(), {20, 20, 200, 100}, "", DefaultFontSpec(), 0, GroupBoxStyle::kRoundRect, 4, 2);
    EXPECT_EQ(box.Style(), GroupBoxStyle::kRoundRect);
    EXPECT_EQ(box.Round(), 4);
    EXPECT_EQ(box.LineWidth(), 2);
    EXPECT_EQ(box.LineColour(), ArgbFromColour(0x808080, 200)) << "the default line";
    EXPECT_EQ(box.BackColour(), ArgbFromColour(0xFFFFFF, 50)) << "the default background";
    // The pixel is captured before the setters run, to show that they repaint nothing.
    const ArgbColour before = box.ControlSurface().Pixel(100, 1);
    // Each setter returns the value it stored.
    EXPECT_EQ(box.Style(GroupBoxStyle::kRect), GroupBoxStyle::kRect);
    EXPECT_EQ(box.Style(), GroupBoxStyle::kRect);
    EXPECT_EQ(box.LineColour(kRed), kRed);
    EXPECT_EQ(box.Round(9), 9);
    EXPECT_EQ(box.LineWidth(3), 3);
    EXPECT_EQ(box.BackColour(0x80000000u), 0x80000000u);
    EXPECT_EQ(box.ControlSurface().Pixel(100, 1), before) << "not redrawn";
    box.Refresh();
    // After Refresh, the new rect style and red line appear on row 1.
    EXPECT_TRUE(IsLine(box.ControlSurface(), 100, 1));
}

TEST_F(GroupBox, PropertiesRoundTrip) {
    TestWindow w;
    SkinGroupBox box;
    box.Create(w.id(), {20, 20, 200, 100}, "", MakeFontSpec(0, PropertyText("宋体"), 12, 0xFF000000u, 0xFFFFFFFFu), 0,
               GroupBoxStyle::kRoundRect, 4, 1);
    // The result, 6, counts every pair, while LineWidth staying 2 shows that the lowercase
    // "linewidth" key changed nothing; "2.9" is truncated to 2.
    EXPECT_EQ(box.ApplyProperties({{"LineWidth", "2.9"}, {"Color", "-33554432"}, {"BkgColor", "16777215"},
                                   {"Round", "7"}, {"Style", "0"}, {"linewidth", "5"}}),
              6);
    EXPECT_EQ(box.LineWidth(), 2) << "truncated";
    // As a signed 32-bit value, -33554432 is 0xFE000000; 16777215 is 0x00FFFFFF, a colour with
    // alpha 0.
    EXPECT_EQ(box.LineColour(), 0xFE000000u);
    EXPECT_EQ(box.BackColour(), 0x00FFFFFFu);
    EXPECT_EQ(box.Round(), 7);
    EXPECT_EQ(box.Style(), 0);
    std::vector<PropertyDescriptor> d;
    box.DescribeProperties(&d);
    // These are the expected descriptors in order; the StringFormat value joins the font fields
    // with ^, where -16777216 is 0xFF000000 and -1 is 0xFFFFFFFF.
    const struct {
        const char* key;
        const char* caption;
        int kind;
        const char* value;
    } rows[] = {
        {"Style", "风格", PropertyKind::kChoice, "0"},
        {"Round", "圆角度", PropertyKind::kInteger, "7"},
        {"LineWidth", "线条宽度", PropertyKind::kNumber, "2"},
        {"Color", "颜色", PropertyKind::kArgbColour, "-33554432"},
        {"BkgColor", "背景颜色", PropertyKind::kArgbColour, "16777215"},
        {"StringFormat", "文本格式", PropertyKind::kFontSpec, "0^宋体^12^-16777216^-1"},
    };
    ASSERT_EQ(d.size(), std::size(rows));
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].key, rows[i].key);
        EXPECT_EQ(d[i].caption, PropertyText(rows[i].caption)) << rows[i].key;
        EXPECT_EQ(d[i].kind, rows[i].kind) << rows[i].key;
        EXPECT_EQ(d[i].value, PropertyText(rows[i].value)) << rows[i].key;
        // Only rows of the choice kind carry a list of choices.
        EXPECT_EQ(d[i].choices.empty(), d[i].kind != PropertyKind::kChoice) << rows[i].key;
    }
    EXPECT_EQ(d[0].choices,
              (std::vector<PropertyChoice>{{"QeUI_GroupBoxStlye_Rect", PropertyText("QeUI_分组框风格_矩形"), 0},
                                           {"QeUI_GroupBoxStlye_RoundRect", PropertyText("QeUI_分组框风格_圆角矩形"), 1}}));
}

TEST_F(GroupBox, ControlsInsideAreDrawnOverItAndMoveWithIt) {
    TestWindow w;
    SkinGroupBox box;
    SkinLabel bar;
    // The label is created as a child of the box, so its position is relative to the box.
    box.Create(w.id(), {20, 20, 150, 100}, "", DefaultFontSpec(), 0, 0, 0, 1, kRed, 0xFF0000FFu);  // opaque blue
    bar.Create(box.Handle(), {10, 30, 40, 20}, "", LabelFrame::kDarkBar);
    // The 150-alpha black leaves 255 * 105 / 255 = 105 of the blue, which is 0x69.
    const ArgbColour dark = 0x000069;  // 150-alpha black over the blue (0xRRGGBB)
    EXPECT_NEAR(static_cast<int>(WindowRgb(w.hwnd(), 50, 60)), static_cast<int>(dark), 2) << "over the box";
    box.Refresh();
    EXPECT_NEAR(static_cast<int>(WindowRgb(w.hwnd(), 50, 60)), static_cast<int>(dark), 2) << "still over it";

    // After the move, the label at 10, 30 inside the box lands at 130, 110 in the window, and the
    // old spot shows the window's 0xF0F0F0.
    box.Move(120, 80);
    EXPECT_EQ(WindowRgb(w.hwnd(), 50, 60), 0xF0F0F0u) << "nothing left behind";
    EXPECT_EQ(bar.WindowRect(), (UiRect{130, 110, 40, 20}));
    // The point 150, 120 lies inside the moved label, which spans 130 to 170 by 110 to 130.
    EXPECT_NEAR(static_cast<int>(WindowRgb(w.hwnd(), 150, 120)), static_cast<int>(dark), 2) << "moved along";

    // Told to change while the box is hidden, the label shows its new look when the box comes back.
    box.Visible(false);
    // While hidden, neither the box nor its label is drawn, so the window background shows
    // through.
    EXPECT_EQ(WindowRgb(w.hwnd(), 150, 120), 0xF0F0F0u);
    bar.Frame(LabelFrame::kNone, true);
    box.Visible(true);
    EXPECT_EQ(WindowRgb(w.hwnd(), 150, 120), 0x0000FFu) << "the box's blue, no dark bar";
}

}  // namespace
