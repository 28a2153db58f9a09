// The label: its frame styles behind the text, and its two properties.
#include "controls/SkinLabel.h"

#include <gtest/gtest.h>

#include "tests/controls/PictureBytes_win.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

class Label : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

int DrawnPixels(const Surface& s) {
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) n += s.Pixel(x, y) != 0;
    return n;
}

bool SameSurfaces(const Surface& a, const Surface& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

// Each row of cases is one probe: a frame style, a pixel of the 60 x 24 label, the colour expected
// there and how far CloseColour may let it stray.
TEST_F(Label, FrameStylesDrawBehindTheText) {
    TestWindow w;
    constexpr ArgbColour panel = MakeArgb(72, 255, 255, 255), edge = MakeArgb(72, 0, 0, 0);
    // A 60 x 24 label without text: x 59 and y 23 are its right and bottom edges.
    const struct Case {
        int frame, x, y;
        ArgbColour colour;
        int tolerance;
        // When set, only the alpha byte is compared, because for that style the test pins how
        // opaque a row is and leaves its colour open.
        bool alphaOnly;
    } cases[] = {
        {1, 30, 12, panel, 1, false},
        {1, 59, 12, edge, 1, false},
        {1, 30, 23, edge, 1, false},
        {2, 30, 12, panel, 1, false},
        {2, 59, 12, panel, 1, false},  // outlined in the panel's own colour
        {2, 0, 0, 0, 0, false},        // a rounded corner
        {2, 59, 23, 0, 0, false},
        {999, 30, 12, MakeArgb(1, 255, 255, 255), 0, false},
        {999, 59, 23, MakeArgb(1, 255, 255, 255), 0, false},
        {9999, 30, 12, MakeArgb(150, 0, 0, 0), 1, false},
        {9999, 0, 0, MakeArgb(150, 0, 0, 0), 1, false},
        {10000, 30, 0, 0, 12, true},
        {10000, 30, 23, MakeArgb(200, 0, 0, 0), 12, true},
        {10000, 30, 12, MakeArgb(100, 0, 0, 0), 12, true},
        {10001, 30, 0, MakeArgb(200, 255, 255, 255), 1, false},
        {10001, 30, 23, MakeArgb(200, 255, 255, 255), 1, false},
        {0, 30, 12, 0, 0, false},
        {5, 30, 12, 0, 0, false},
        {3, 0, 0, 0, 0, false},
        {10002, 30, 12, 0, 0, false},
    };
    // A fresh label per case keeps one style's drawing from showing up under the next.
    for (const Case& c : cases) {
        SkinLabel l;
        // Empty text leaves only the frame on the surface, so each probe sees the frame alone.
        ASSERT_TRUE(l.Create(w.id(), {10, 10, 60, 24}, "", c.frame));
        ArgbColour got = SurfaceColour(l.ControlSurface(), c.x, c.y);
        // Masking with 0xFF000000 keeps the alpha byte only; the expected colours of alphaOnly
        // rows carry their alpha in that same byte, for example 200 from MakeArgb(200, 0, 0, 0).
        if (c.alphaOnly) got &= 0xFF000000u;
        EXPECT_TRUE(CloseColour(got, c.colour, c.tolerance))
            << "frame " << c.frame << " at " << c.x << "," << c.y << ": " << std::hex << got;
    }
}

// Both labels are 80 x 24 and hold the same text, so their surfaces can be compared pixel by pixel
// even though they sit at different places in the window.
TEST_F(Label, FrameFiveAndOtherUnknownStylesDrawOnlyTheText) {
    TestWindow w;
    SkinLabel bare, five;
    bare.Create(w.id(), {10, 10, 80, 24}, PropertyText("速度："), LabelFrame::kNone);
    five.Create(w.id(), {10, 40, 80, 24}, PropertyText("速度："), 5);
    EXPECT_GT(DrawnPixels(five.ControlSurface()), 20) << "the text is there";
    // Identical surfaces show that style 5 adds nothing to what kNone draws.
    EXPECT_TRUE(SameSurfaces(bare.ControlSurface(), five.ControlSurface()));
    // The unknown style number is still reported back as given.
    EXPECT_EQ(five.Frame(), 5);
}

// Frame(value) alone stores the style and returns it without repainting; the second argument true
// asks for the repaint.
TEST_F(Label, TheFrameRedrawsOnlyWhenAsked) {
    TestWindow w;
    SkinLabel l;
    l.Create(w.id(), {10, 10, 60, 24}, "");
    EXPECT_EQ(l.Frame(LabelFrame::kDarkBar), LabelFrame::kDarkBar);
    EXPECT_EQ(l.ControlSurface().Pixel(30, 12), 0u) << "not yet drawn";
    l.Frame(LabelFrame::kDarkBar, true);
    EXPECT_TRUE(CloseColour(SurfaceColour(l.ControlSurface(), 30, 12), MakeArgb(150, 0, 0, 0), 1));
    // Window point (40, 22) is the label's (10, 10) origin plus the probed (30, 12), so this
    // checks the same pixel after it reaches the window.
    EXPECT_TRUE(CloseColour(WindowRgb(w.hwnd(), 40, 22), 0x636363, 3)) << std::hex << WindowRgb(w.hwnd(), 40, 22);
}

TEST_F(Label, PropertiesRoundTrip) {
    TestWindow w;
    SkinLabel l;
    l.Create(w.id(), {10, 10, 80, 24}, PropertyText("状态"), LabelFrame::kRect,
             MakeFontSpec(0x1220, PropertyText("宋体"), 12, 0xFE000080u, 0xFEFFFFFFu));
    std::vector<PropertyDescriptor> d;
    l.DescribeProperties(&d);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].key, "Frame");
    EXPECT_EQ(d[0].caption, PropertyText("边框"));
    EXPECT_EQ(d[0].kind, PropertyKind::kChoice);
    // "1" is the style the label was created with (kRect), which matches the value of the Rect
    // choice below.
    EXPECT_EQ(d[0].value, "1");
    EXPECT_EQ(d[0].choices, (std::vector<PropertyChoice>{{"QeUI_Frame_Null", PropertyText("QeUI_边框_无"), 0},
                                                          {"QeUI_Frame_Rect", PropertyText("QeUI_边框_矩形"), 1},
                                                          {"QeUI_Frame_RoundRect", PropertyText("QeUI_边框_圆角矩形"), 2}}));
    EXPECT_EQ(d[1].key, "StringFormat");
    EXPECT_EQ(d[1].caption, PropertyText("文本格式"));
    EXPECT_EQ(d[1].kind, PropertyKind::kFontSpec);
    // The FontSpec is written as style^face^size^colour^secondColour in decimal, with the colours
    // as signed 32-bit numbers: 0x1220 is 4640, 0xFE000080 is 4261412992 - 4294967296 = -33554304,
    // and 0xFEFFFFFF gives -16777217.
    EXPECT_EQ(d[1].value, PropertyText("4640^宋体^12^-33554304^-16777217"));
    EXPECT_TRUE(d[1].choices.empty());

    const struct {
        const char* what;
        PropertyList list;
        int frame;
    } applied[] = {
        {"nothing", {}, 1},
        {"a key in the wrong case", {{"frame", "2"}}, 1},
        {"the frame", {{"Frame", "2"}}, 2},
        {"the later one wins", {{"Frame", "0"}, {"Frame", "9999"}}, 9999},
        {"digits as atoi reads them", {{"Frame", "1x"}}, 1},
    };
    // The rows act on the same label one after another, so each frame value is what is left after
    // all the rows so far; the wrong-case key changes nothing and the frame stays 1.
    for (const auto& a : applied) {
        std::vector<PropertyDescriptor> before;
        l.DescribeProperties(&before);
        // The count expected back is the number of entries passed, even for the row whose key is
        // ignored.
        EXPECT_EQ(l.ApplyProperties(a.list), static_cast<int>(a.list.size())) << a.what;
        EXPECT_EQ(l.Frame(), a.frame) << a.what;
        std::vector<PropertyDescriptor> after;
        l.DescribeProperties(&after);
        EXPECT_EQ(after[1].value, before[1].value) << a.what << ": the FontSpec untouched";
    }

    // Only style and face given: size and colours read as 0; the text is then drawn in the default font.
    const Surface& s = l.ControlSurface();
    // Frame 0 leaves only the text, so DrawnPixels counts text pixels alone.
    l.Frame(0);
    l.Refresh();
    const int withSongti = DrawnPixels(s);
    EXPECT_EQ(l.ApplyProperties({{"StringFormat", PropertyText("4096^宋体")}}), 1);
    const FontSpec spec = l.StringFormat();
    EXPECT_EQ(spec.style, 4096u);
    EXPECT_EQ(spec.face, L"宋体");
    EXPECT_EQ(spec.size, 0);
    EXPECT_EQ(spec.colour, 0u);
    EXPECT_EQ(spec.secondColour, 0u);
    l.DescribeProperties(&d);
    // Fields missing from the applied text come back as 0 when the FontSpec is written out again.
    EXPECT_EQ(d[1].value, PropertyText("4096^宋体^0^0^0"));
    l.Refresh();
    EXPECT_GT(DrawnPixels(s), 20) << "still readable";
    EXPECT_GT(withSongti, 20);
}

}  // namespace
