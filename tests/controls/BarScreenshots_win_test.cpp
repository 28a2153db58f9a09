// Pictures for people to look at: scroll bars (at rest, an arrow under the mouse, the thumb held and
// dragged) and progress bars (empty, part-way with the light, full) on the program's background, in both
// built-in skins.
#include <gtest/gtest.h>

#include "controls/SkinProgressBar.h"
#include "controls/SkinScrollBar.h"
#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

class BarScreenshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

// The mouse over one bar without the others hearing it leave: what a person sees of each state at once.
void Hover(SkinScrollBar& bar, int x, int y) {
    SendUiEvent(bar.Handle(), UiEvent::kMouseEnter);
    SendUiEvent(bar.Handle(), UiEvent::kMouseMove, PackPoint(x, y));
    TickControl(bar.Handle(), -1, 11);
}

TEST_F(BarScreenshots, ScrollAndProgressBars) {
    for (int skin = 0; skin < 2; ++skin) {
        LoadSkin(BuiltinResource(skin == 0 ? kDefaultSkinResource : kSecondSkinResource));
        SkinWindowOptions o;
        o.rect = UiRect{100, 100, 500, 350};
        o.style = WindowStyle::kCloseButton | WindowStyle::kMinimiseButton;
        o.title = L"Quillet";
        o.background = ByteSet(BuiltinResource(kBackgroundResource));
        o.backgroundStyle = 2;
        TestWindow w(o);

        // Scroll bars: at rest, the increase arrow under the mouse, the thumb held and dragged.
        SkinScrollBar horizontal[3], vertical[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(horizontal[i].Create(w.id(), {30, 60 + 36 * i, 240, 16}, 100, 0, 30, {}, {}, {}, true));
            ASSERT_TRUE(vertical[i].Create(w.id(), {330 + 44 * i, 50, 16, 150}, 100, 0, 30, {}, {}, {}, false));
        }
        Hover(horizontal[1], 232, 8);
        Hover(vertical[1], 8, 142);
        for (SkinScrollBar* bar : {&horizontal[2], &vertical[2]}) {
            Hover(*bar, 8, 8);
            const UiRect thumb = bar->PartRect(SkinScrollBar::kThumb);
            const UiRect at = bar->WindowRect();
            const POINT press{at.x + thumb.x + thumb.width / 2, at.y + thumb.y + thumb.height / 2};
            const bool across = bar->BarType() == 1;
            SendMouse(w.hwnd(), WM_LBUTTONDOWN, press.x, press.y, MK_LBUTTON);
            SendMouse(w.hwnd(), WM_MOUSEMOVE, press.x + (across ? 60 : 0), press.y + (across ? 0 : 40), MK_LBUTTON);
            if (bar == &horizontal[2]) SendMouse(w.hwnd(), WM_LBUTTONUP, press.x + 60, press.y);
        }
        TickControl(vertical[2].Handle(), -1, 11);
        TickControl(horizontal[2].Handle(), -1, 11);
        EXPECT_EQ(horizontal[1].PartState(SkinScrollBar::kIncrease), 2);
        EXPECT_EQ(vertical[2].PartState(SkinScrollBar::kThumb), 2);

        // Progress bars as the program makes them: empty, part-way with the light in the bar, full.
        const struct {
            float position;
            const char* text;
            int lightTicks;
        } progress[] = {{0, "0%", 0}, {60, "60%", 150}, {100, "100%", 0}};
        SkinProgressBar bars[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(bars[i].Create(w.id(), {25, 230 + 36 * i, 450, 24}, 100, 0, progress[i].position,
                                       progress[i].text, 1, 2, ArgbFromColour(0xFFFFFF, 254),
                                       ArgbFromColour(0xFF8800, 254)));
            TickControl(bars[i].Handle(), SkinProgressBar::kLightTimer, progress[i].lightTicks);
        }
        const std::wstring name = skin == 0 ? L"default" : L"second";
        EXPECT_TRUE(SaveWindowPng(w.hwnd(), L"screenshots\\controls-bars-" + name + L".png"));
        SendMouse(w.hwnd(), WM_LBUTTONUP, 0, 0);
    }
    LoadSkin(BuiltinResource(kDefaultSkinResource));
}

}  // namespace
