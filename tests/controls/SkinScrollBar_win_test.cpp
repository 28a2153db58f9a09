// The scroll bar: held arrows, page clicks, dragging with and without tracking, clamping and reporting to
// the handler and to an owner, the arrows shown only under the mouse, properties.
#include "controls/SkinScrollBar.h"

#include <gtest/gtest.h>

#include "tests/support/GuiTestKit_win.h"

namespace {

// The default skin: arrows 16 x 16, thumb 40 long. A 200-pixel bar leaves a 128-pixel track.
constexpr UiRect kHorizontal{20, 150, 200, 16};
// A 150-pixel vertical bar leaves 150 − 16 − 16 − 40 = 78 pixels of track, so a position of 80 out
// of 100 puts the thumb at 16 + 0.8 × 78 ≈ 78.
constexpr UiRect kVertical{260, 20, 16, 150};
// This is what the window shows where nothing is drawn; AnythingDrawn counts any other pixel as
// drawn.
constexpr WinColour kWindowColour = 0xF0F0F0;

// Collects the first parameter of each scrolled event sent to the bar's handler. That parameter is
// the position cut to an integer, so 23.4375 arrives as 23.
struct ScrollLog {
    std::vector<std::intptr_t> reports;
    // The returned handler captures this, so the log must stay where it is while the handler is
    // installed. Events other than kScrolled are ignored, and every call answers 0.
    EventHandler Handler() {
        return [this](HWND, ControlHandle, int code, std::intptr_t p1, std::intptr_t, std::intptr_t, std::intptr_t,
                      std::intptr_t) {
            if (code == ControlEvent::kScrolled) reports.push_back(p1);
            return std::intptr_t(0);
        };
    }
};

// A composite's stand-in: it draws nothing and keeps what its parts report.
class Owner : public SkinControl {
public:
    void Paint(Gdiplus::GpGraphics*) override {}
    // Every event a child passes to its owner is kept with its source, in order, so a test can
    // compare the whole sequence through the defaulted equality of Heard.
    void OnChildEvent(ControlHandle source, const ControlEventRecord& e) override { heard.push_back({source, e.code, e.p1}); }
    struct Heard {
        ControlHandle source;
        int code;
        std::intptr_t p1;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

// The window point `along` pixels into the bar, on its middle line.
POINT At(const UiRect& bar, bool horizontal, int along) {
    // A horizontal bar is measured from its left edge and a vertical one from its top. The other
    // coordinate is the bar's middle, 150 + 8 = 158 for kHorizontal.
    return horizontal ? POINT{bar.x + along, bar.y + bar.height / 2} : POINT{bar.x + bar.width / 2, bar.y + along};
}

// Scans the area row by row and stops at the first pixel that differs from the window colour; an
// empty area gives false.
bool AnythingDrawn(HWND window, UiRect area) {
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (WindowRgb(window, x, y) != kWindowColour) return true;
    return false;
}

class ScrollBar : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite.
    static void SetUpTestSuite() { StartGuiTests(); }
};

// 192 pixels in lies on the increase arrow (184 to 200), and 8 lies on the decrease arrow. Each
// tick moves one step. From 95, ticks report 96 to 100, one more tick at 100 reports 100 again and
// stops the timer, and the remaining ticks add nothing. From 2, the same happens at 0 after 1, 0,
// 0.
TEST_F(ScrollBar, AHeldArrowStepsOnEveryTickUntilReleasedAndStopsAtTheEnd) {
    const struct {
        const char* what;
        int along;       // where the arrow is pressed
        float start;
        int ticks;
        float position;
        std::vector<std::intptr_t> reports;
        bool repeating;  // the timer still runs before the release
        POINT release;
    } cases[] = {
        {"released away from the bar", 192, 95, 3, 98, {96, 97, 98}, true, {150, 60}},
        {"held at the maximum", 192, 95, 10, 100, {96, 97, 98, 99, 100, 100}, false, {212, 158}},
        {"held at the minimum", 8, 2, 10, 0, {1, 0, 0}, false, {28, 158}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow w;
        SkinScrollBar bar;
        ScrollLog log;
        ASSERT_TRUE(bar.Create(w.id(), kHorizontal, 100, 0, c.start, {}, {}, {}, true));
        bar.SetEventHandler(log.Handler());
        const POINT p = At(kHorizontal, true, c.along);
        SendMouse(w.hwnd(), WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
        EXPECT_EQ(bar.Position(), c.start) << "nothing moves before the first tick";
        TickControl(bar.Handle(), SkinScrollBar::kRepeatTimer, c.ticks);
        EXPECT_EQ(bar.Position(), c.position);
        EXPECT_EQ(log.reports, c.reports);
        EXPECT_EQ(ControlTimerSystemId(bar.Handle(), SkinScrollBar::kRepeatTimer) != 0, c.repeating);
        // {150, 60} lies off the bar, while {212, 158} and {28, 158} lie on the pressed arrows; no
        // release adds a report.
        SendMouse(w.hwnd(), WM_LBUTTONUP, c.release.x, c.release.y);
        EXPECT_EQ(ControlTimerSystemId(bar.Handle(), SkinScrollBar::kRepeatTimer), 0u) << "the release stops it";
        EXPECT_EQ(log.reports.size(), c.reports.size());
    }
}

// With a page change of 10, a click before the thumb subtracts it and one after adds it, clamped
// to 0 and 100: 5 − 10 gives 0 and 95 + 10 gives 100. At 5 the thumb starts at 16 + 0.05 × 128 ≈
// 22, so 19 pixels in is before it.
TEST_F(ScrollBar, APageClickMovesByThePageChangeAndClamps) {
    const struct {
        const char* what;
        bool horizontal;
        float start;
        int along;  // before or after the thumb
        float position;
    } cases[] = {
        {"before the thumb, past the minimum", true, 5, 19, 0},
        {"after the thumb, past the maximum", true, 95, 180, 100},
        {"after the thumb", true, 50, 150, 60},
        {"vertical, before the thumb", false, 80, 30, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow w;
        SkinScrollBar bar;
        ScrollLog log;
        const UiRect rect = c.horizontal ? kHorizontal : kVertical;
        ASSERT_TRUE(bar.Create(w.id(), rect, 100, 0, c.start, {}, {}, {}, c.horizontal));
        bar.SetEventHandler(log.Handler());
        const POINT p = At(rect, c.horizontal, c.along);
        // A full click makes exactly one report, carrying the new position.
        LeftClick(w.hwnd(), p.x, p.y);
        EXPECT_EQ(bar.Position(), c.position);
        EXPECT_EQ(log.reports, (std::vector<std::intptr_t>{static_cast<std::intptr_t>(c.position)}));
        const UiRect thumb = bar.PartRect(SkinScrollBar::kThumb);
        // In bar coordinates the thumb's leading edge is the first arrow's 16 pixels plus the
        // position's share of the track, rounded; for 60 that is 16 + 76.8 ≈ 93.
        EXPECT_EQ(c.horizontal ? thumb.x : thumb.y, static_cast<int>(std::round(16 + c.position / 100 * bar.TrackLength())));
    }
}

TEST_F(ScrollBar, DraggingTheThumbReportsEveryChangeOrOnceAtReleaseWithoutTracking) {
    // Pressed 4 pixels into the thumb at 0; moved so that its leading edge is 30, then 70 pixels down a
    // 128-pixel track, then beyond the bar's end.
    const struct {
        bool track;
        std::vector<std::intptr_t> whileDragging;
        std::vector<std::intptr_t> afterRelease;
    } cases[] = {{true, {23, 54, 100}, {23, 54, 100}}, {false, {}, {100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track ? "tracking" : "not tracking");
        TestWindow w;
        SkinScrollBar bar;
        ScrollLog log;
        ASSERT_TRUE(bar.Create(w.id(), kHorizontal, 100, 0, 0, {}, {}, c.track, true));
        bar.SetEventHandler(log.Handler());
        SendMouse(w.hwnd(), WM_LBUTTONDOWN, kHorizontal.x + 20, 158, MK_LBUTTON);
        SendMouse(w.hwnd(), WM_MOUSEMOVE, kHorizontal.x + 50, 158, MK_LBUTTON);
        // The mouse is pressed 4 pixels into the thumb, so the thumb's edge is at 46, which is 30
        // into the track: 30 / 128 × 100 = 23.4375, reported as 23.
        EXPECT_FLOAT_EQ(bar.Position(), 30.f / 128 * 100);
        SendMouse(w.hwnd(), WM_MOUSEMOVE, kHorizontal.x + 90, 158, MK_LBUTTON);
        // The thumb keeps the 4-pixel grab offset, so its edge is 90 − 4 = 86, giving 70 / 128 ×
        // 100 = 54.6875, reported as 54.
        EXPECT_EQ(bar.PartRect(SkinScrollBar::kThumb).x, 86);
        SendMouse(w.hwnd(), WM_MOUSEMOVE, 295, 190, MK_LBUTTON);  // outside the bar: the mouse is held
        EXPECT_EQ(bar.Position(), 100.f);
        // With tracking every move reports. Without it nothing is reported until the release,
        // which then reports once with the final value.
        EXPECT_EQ(log.reports, c.whileDragging);
        SendMouse(w.hwnd(), WM_LBUTTONUP, 295, 190);
        EXPECT_EQ(log.reports, c.afterRelease);
        // After the release the window no longer holds the mouse capture.
        EXPECT_EQ(GetUiProperty(w.hwnd(), WindowProperty::kMouseCapture), 0);
    }
}

// Setting the position returns the clamped value and sends it to both the handler and the owner
// every time, even when the value does not change.
TEST_F(ScrollBar, PositionClampsAndReportsToTheHandlerAndTheOwner) {
    TestWindow w;
    SkinScrollBar bar;
    Owner owner;
    ScrollLog log;
    ASSERT_TRUE(owner.Attach(w.id(), {0, 0, 10, 10}, L"", false, true, false));
    ASSERT_TRUE(bar.Create(w.id(), kHorizontal, 100, 0, 40, {}, {}, {}, true));
    bar.SetEventHandler(log.Handler());
    bar.SetEventOwner(owner.Handle());
    const struct {
        float set, position;
    } cases[] = {{150, 100}, {-5, 0}, {42.5f, 42.5f}, {42.5f, 42.5f}};
    std::vector<std::intptr_t> expected;
    std::vector<Owner::Heard> heard;
    for (const auto& c : cases) {
        EXPECT_EQ(bar.Position(c.set), c.position) << c.set;
        expected.push_back(static_cast<std::intptr_t>(c.position));
        heard.push_back({bar.Handle(), ControlEvent::kScrolled, static_cast<std::intptr_t>(c.position)});
    }
    EXPECT_EQ(log.reports, expected) << "every setting reports, a repeated one too";
    EXPECT_EQ(owner.heard, heard);
    // Creation orders the three numbers and clamps nothing away.
    SkinScrollBar reversed;
    // The arguments are maximum, minimum and position. Here 10 and 50 are given swapped and come
    // back ordered, with 30 kept between them.
    ASSERT_TRUE(reversed.Create(w.id(), kVertical, 10, 50, 30, {}, {}, {}, false));
    EXPECT_EQ(reversed.Maximum(), 50.f);
    EXPECT_EQ(reversed.Minimum(), 10.f);
    EXPECT_EQ(reversed.Position(), 30.f);
    // A maximum lowered under the position leaves the position to the owner but keeps the thumb on its track.
    bar.Position(80);
    bar.Maximum(50);
    // The thumb stops at the far end of the track, 16 + 128 = 144 for this bar, rather than being
    // drawn past it.
    EXPECT_EQ(bar.PartRect(SkinScrollBar::kThumb).x, 16 + bar.TrackLength());
}

TEST_F(ScrollBar, ArrowsAreDrawnOnlyWhileTheMouseIsOverAndTheThumbFollowsThePosition) {
    TestWindow w;
    SkinScrollBar bar;
    ASSERT_TRUE(bar.Create(w.id(), kHorizontal, 100, 0, 50, {}, {}, {}, true));
    const UiRect increase{kHorizontal.x + 184, kHorizontal.y, 16, 16};
    // At 50 the thumb starts at 16 + 0.5 × 128 = 80 and is 40 long.
    const UiRect thumbAtHalf{kHorizontal.x + 80, kHorizontal.y, 40, 16};
    EXPECT_FALSE(AnythingDrawn(w.hwnd(), increase));
    EXPECT_TRUE(AnythingDrawn(w.hwnd(), thumbAtHalf));
    // Window x 120 is 100 pixels into the bar, inside the thumb's span of 80 to 120.
    MouseMove(w.hwnd(), 120, 158);
    TickControl(bar.Handle(), -1, 11);
    EXPECT_TRUE(AnythingDrawn(w.hwnd(), increase));
    // The part under the mouse reports state 2.
    EXPECT_EQ(bar.PartState(SkinScrollBar::kThumb), 2);
    MouseMove(w.hwnd(), 212, 158);
    EXPECT_EQ(bar.PartState(SkinScrollBar::kIncrease), 2);
    // The decrease arrow, which has not been under the mouse, reports 1.
    EXPECT_EQ(bar.PartState(SkinScrollBar::kDecrease), 1);
    MouseMove(w.hwnd(), 150, 60);
    TickControl(bar.Handle(), -1, 11);
    EXPECT_FALSE(AnythingDrawn(w.hwnd(), increase));
    bar.Position(0);
    // The repaint lets the pixel checks see the thumb moved to the start of the track, 16 pixels
    // in.
    bar.Refresh();
    EXPECT_FALSE(AnythingDrawn(w.hwnd(), thumbAtHalf));
    EXPECT_TRUE(AnythingDrawn(w.hwnd(), {kHorizontal.x + 16, kHorizontal.y, 40, 16}));
    bar.SetHidden(true);
    TickControl(bar.Handle(), -1, 11);
    // Once hidden, the bar leaves its whole rectangle in the window colour.
    EXPECT_FALSE(AnythingDrawn(w.hwnd(), kHorizontal));
}

// ApplyProperties returns 7, one for each pair given, including the lowercase "max", yet Max still
// reads 200 afterwards.
TEST_F(ScrollBar, PropertiesReadAndWriteTheirFields) {
    TestWindow w;
    SkinScrollBar bar;
    ASSERT_TRUE(bar.Create(w.id(), kHorizontal, 100, 0, 0, {}, {}, false, true));
    EXPECT_EQ(bar.ApplyProperties({{"Max", "200"}, {"Pos", "12.5"}, {"LineChange", "2"}, {"PageChange", "25"},
                                   {"AllowTrack", "TRUE"}, {"Type", "2"}, {"max", "7"}}),
              7);
    std::vector<PropertyDescriptor> described;
    bar.DescribeProperties(&described);
    const struct {
        const char* key;
        const char* caption;
        int kind;
        const char* value;
    } expected[] = {{"Max", "最大值", 11, "200"},          {"Min", "最小值", 11, "0"},
                    {"Pos", "当前位置", 11, "12.5"},       {"LineChange", "行改变值", 11, "2"},
                    {"PageChange", "页改变值", 11, "25"},  {"AllowTrack", "拖动追踪", 3, "true"},
                    {"Type", "类型", 4, "2"}};
    ASSERT_EQ(described.size(), std::size(expected));
    for (size_t i = 0; i < described.size(); ++i) {
        EXPECT_EQ(described[i].key, expected[i].key);
        EXPECT_EQ(described[i].caption, PropertyText(expected[i].caption));
        EXPECT_EQ(described[i].kind, expected[i].kind);
        EXPECT_EQ(described[i].value, expected[i].value);
        // Only the kind-4 entry, Type, carries choices, and it carries two of them.
        EXPECT_EQ(described[i].choices.size(), described[i].kind == 4 ? 2u : 0u);
    }
    EXPECT_EQ(described.back().choices[1],
              (PropertyChoice{"QeUI_ScrollBarType_Y", PropertyText("QeUI_滚动条类型_纵向"), 2}));
    EXPECT_EQ(bar.BarType(), 2);
    bar.ApplyProperties({{"AllowTrack", "1"}});
    // "TRUE" above was read as true, but "1" is read as false.
    EXPECT_FALSE(bar.AllowTrack()) << "only the word true is true";
    EXPECT_EQ(bar.ApplyProperties({}), 0);
}

}  // namespace
