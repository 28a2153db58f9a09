// The push button and menu item: every style's look in every state, the cross-fades, clicks, icon strips,
// and the menu items' part in keeping the pop-up windows open.
#include "controls/SkinButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "controls/MenuPlacement.h"
#include "skin/SkinImageSet.h"
#include "skin/Toolkit.h"
#include "tests/controls/PictureBytes_win.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

constexpr WinColour kRedFocus = 0x0000FF;  // the focus colour the tests publish (Windows order: red)
// Opaque colours in 0xAARRGGBB order, as ArgbColour holds them; the strips are built from these
// and read back by exact or near match.
constexpr ArgbColour kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Collects the codes a button reports, leaving out mouse move, enter and leave so the tests can
// compare click sequences exactly. The handler holds `this`, so the log must outlive the button's
// use of it.
struct EventLog {
    std::vector<int> codes;
    EventHandler Handler() {
        return [this](HWND, ControlHandle, int code, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                      std::intptr_t) {
            if (code != ControlEvent::kMouseMove && code != ControlEvent::kMouseEnter && code != ControlEvent::kMouseLeave)
                codes.push_back(code);
            return std::intptr_t(0);
        };
    }
};

class Button : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
    // Saves the shared focus colour and menu pop-up state, then publishes red so every expected
    // colour built from kRedFocus is what the buttons draw. TearDown puts both back for later
    // tests.
    void SetUp() override {
        savedFocus_ = FocusColour();
        savedMenus_ = MenuPopup();
        SetFocusColour(kRedFocus);
    }
    void TearDown() override {
        SetFocusColour(savedFocus_);
        MenuPopup() = savedMenus_;
    }
    // A fade ends in 15 ticks, so the cap of 40 only keeps a fade that never finishes from hanging
    // the test.
    static void EndFade(const SkinButton& b) {
        for (int i = 0; i < 40 && b.Fading(); ++i) TickControl(b.Handle(), -1);
    }
    // The control's surface holds exactly what a paint of its present state gives.
    static ::testing::AssertionResult ShowsItsPresentLook(SkinButton& b) {
        // Paints a fresh, cleared surface of the button's size and compares it exactly, pixel by
        // pixel, with what the control shows; the first difference is reported with its position.
        Surface fresh = Surface::Create(b.Width(), b.Height());
        gdip::GdipGraphicsClear(fresh.graphics(), 0);
        b.Paint(fresh.graphics());
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (fresh.Pixel(x, y) != b.ControlSurface().Pixel(x, y))
                    return ::testing::AssertionFailure() << "differs at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }
    WinColour savedFocus_ = 0;
    MenuPopupState savedMenus_;
};

// A strip of three 5 x 5 frames (red, green, blue) with the two markers in the first row between them.
std::string ThreeFrameStrip(ArgbColour marker1 = 0xC3FE00FE, ArgbColour marker2 = 0xFF7F007F) {
    // 17 = three 5-pixel frames plus the separator columns at x 5 and 11. The separators stay
    // transparent except for their first-row pixel, which is the marker.
    const int w = 17, h = 5;
    std::vector<ArgbColour> pixels(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x == 5 || x == 11) continue;
            pixels[y * w + x] = x < 5 ? kRed : x < 11 ? kGreen : kBlue;
        }
    // Indices 5 and 11 lie in row 0, the only row that holds markers.
    pixels[5] = marker1;
    pixels[11] = marker2;
    return PngBytes(pixels, w, h);
}

TEST_F(Button, EveryStyleDrawsItsColoursInEveryState) {
    TestWindow w;
    const TextResources text = MakeTextResources(DefaultFontSpec());
    // An 80 x 60 button: x 79 and y 59 are its right and bottom edges, where the outline lies alone;
    // rows 1 and 58 are near the two ends of the vertical gradients.
    constexpr ArgbColour steel = MakeArgb(250, 139, 159, 181), blue = MakeArgb(250, 4, 161, 251);
    constexpr ArgbColour slate = MakeArgb(150, 67, 96, 144);
    const ArgbColour paper170 = ArgbFromColour(0xFFFEFD, 170), mist80 = ArgbFromColour(0xF9E9DB, 80);
    // `tolerance` is per channel: 2 or 3 on outlines and flat fills, 8 or more inside gradients,
    // where the rows read lie near but not on the gradient's ends.
    const struct Case {
        int style, state, x, y;
        ArgbColour colour;
        int tolerance;
    } cases[] = {
        {1, ButtonState::kNormal, 79, 30, steel, 3},
        {1, ButtonState::kNormal, 40, 1, MakeArgb(250, 255, 255, 255), 8},
        {1, ButtonState::kNormal, 40, 58, MakeArgb(250, 217, 223, 228), 8},
        {1, ButtonState::kFocused, 79, 30, steel, 3},
        {1, ButtonState::kHot, 79, 30, MakeArgb(255, 4, 161, 251), 3},
        {1, ButtonState::kHot, 40, 1, MakeArgb(250, 255, 255, 255), 8},
        {1, ButtonState::kHot, 40, 31, MakeArgb(250, 200, 202, 205), 8},  // the shade over the lower half
        {1, ButtonState::kPressed, 79, 30, steel, 3},
        {1, ButtonState::kPressed, 40, 1, MakeArgb(250, 160, 177, 177), 8},
        {1, ButtonState::kPressed, 40, 58, MakeArgb(250, 248, 249, 244), 8},
        {1, ButtonState::kDisabled, 40, 30, MakeArgb(250, 215, 215, 215), 2},
        {1, ButtonState::kDisabled, 79, 30, 0, 0},  // no outline
        {0, ButtonState::kNormal, 79, 30, slate, 3},
        {0, ButtonState::kNormal, 40, 1, paper170, 8},
        {0, ButtonState::kNormal, 40, 58, mist80, 8},
        {0, ButtonState::kFocused, 79, 30, blue, 3},
        {0, ButtonState::kFocused, 40, 1, paper170, 8},
        {0, ButtonState::kHot, 79, 30, blue, 3},
        {0, ButtonState::kHot, 40, 6, ArgbFromColour(0xFFFEFD, 200), 24},
        {0, ButtonState::kPressed, 79, 30, slate, 3},
        {0, ButtonState::kPressed, 40, 1, ArgbFromColour(kRedFocus, 150), 8},
        {0, ButtonState::kPressed, 40, 58, ArgbFromColour(0xFFFEFD, 100), 10},
        {0, ButtonState::kDisabled, 40, 1, ArgbFromColour(0x808080, 100), 8},
        {0, ButtonState::kDisabled, 40, 58, ArgbFromColour(0x808080, 50), 8},
        {0, ButtonState::kDisabled, 79, 30, 0, 0},
        {1001, ButtonState::kNormal, 0, 30, MakeArgb(20, 0, 0, 0), 2},
        {1001, ButtonState::kNormal, 1, 30, MakeArgb(50, 0, 0, 0), 2},
        {1001, ButtonState::kNormal, 77, 30, slate, 3},
        {1001, ButtonState::kNormal, 40, 3, paper170, 8},
        {1001, ButtonState::kHot, 40, 56, ArgbFromColour(kRedFocus, 70), 16},
        {1001, ButtonState::kFocused, 40, 56, ArgbFromColour(0xF9E9DB, 100), 10},
        {1001, ButtonState::kPressed, 40, 3, ArgbFromColour(kRedFocus, 150), 8},
        {1001, ButtonState::kDisabled, 40, 3, ArgbFromColour(0x808080, 100), 8},
        {1001, ButtonState::kDisabled, 1, 30, MakeArgb(50, 0, 0, 0), 2},
        {999, ButtonState::kHot, 40, 30, ArgbFromColour(kRedFocus, 200), 1},
        {999, ButtonState::kHot, 0, 0, ArgbFromColour(kRedFocus, 200), 1},
        {999, ButtonState::kHot, 79, 59, ArgbFromColour(kRedFocus, 200), 1},
        {999, ButtonState::kPressed, 40, 30, ArgbFromColour(kRedFocus, 255), 1},
        {999, ButtonState::kNormal, 40, 30, 0, 0},
        {999, ButtonState::kFocused, 40, 30, 0, 0},
        {999, ButtonState::kDisabled, 40, 30, 0, 0},
        {1000, ButtonState::kHot, 40, 30, ArgbFromColour(kRedFocus, 200), 1},
        {1000, ButtonState::kPressed, 79, 59, ArgbFromColour(kRedFocus, 255), 1},
        {1000, ButtonState::kNormal, 40, 30, 0, 0},
        {1004, ButtonState::kHot, 40, 30, 0, 0},
        {1004, ButtonState::kPressed, 40, 30, 0, 0},
        {82, ButtonState::kPressed, 40, 30, 0, 0},  // follows the mouse state, which is normal here
    };
    // Each case gets a new 80 x 60 button and its own cleared surface, drawn with no text so only
    // the style's shapes are measured. A colour of 0 with tolerance 0 means the pixel must be
    // fully transparent, since Unpremultiplied gives 0 for alpha 0.
    for (const Case& c : cases) {
        SkinButton b;
        ASSERT_TRUE(b.Create(w.id(), {10, 10, 80, 60}, "", DefaultFontSpec(), c.style));
        Surface s = Surface::Create(80, 60);
        gdip::GdipGraphicsClear(s.graphics(), 0);
        b.DrawState(s.graphics(), c.state, text, L"");
        // Read as straight alpha, so the cases can name colours with their own alpha, such as
        // kRedFocus at 150.
        const ArgbColour got = SurfaceColour(s, c.x, c.y);
        EXPECT_TRUE(CloseColour(got, c.colour, c.tolerance))
            << "style " << c.style << " state " << c.state << " at " << c.x << "," << c.y << ": " << std::hex << got
            << " instead of " << c.colour;
    }
}

TEST_F(Button, AnUnknownStyleDrawsNothingNotEvenItsText) {
    TestWindow w;
    const TextResources text = MakeTextResources(DefaultFontSpec());
    // Styles with no look of their own. Every state from kDisabled through kFocused, stepped as
    // consecutive values, must leave every pixel at 0 even though text is given.
    for (int style : {2, 83, 1002}) {
        SkinButton b;
        b.Create(w.id(), {10, 10, 80, 30}, PropertyText("确定"), DefaultFontSpec(), style);
        Surface s = Surface::Create(80, 30);
        for (int state = ButtonState::kDisabled; state <= ButtonState::kFocused; ++state) {
            gdip::GdipGraphicsClear(s.graphics(), 0);
            b.DrawState(s.graphics(), state, text, L"确定");
            int drawn = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 80; ++x) drawn += s.Pixel(x, y) != 0;
            EXPECT_EQ(drawn, 0) << "style " << style << " state " << state;
        }
    }
}

TEST_F(Button, TheFlatStyleFollowsTheMouse) {
    TestWindow w;
    SkinButton b;
    b.Create(w.id(), {10, 10, 80, 60}, "", DefaultFontSpec(), ButtonStyle::kFlat);
    const Surface& s = b.ControlSurface();
    EXPECT_EQ(s.Pixel(40, 30), 0u) << "nothing while the mouse is away";
    // The button's (40, 30) is the window's (50, 40), since the button is placed at (10, 10); the
    // same offset holds in the mouse tests below.
    MouseMove(w.hwnd(), 50, 40);
    EndFade(b);
    EXPECT_TRUE(CloseColour(SurfaceColour(s, 40, 30), ArgbFromColour(kRedFocus, 60), 2));
    EXPECT_TRUE(CloseColour(SurfaceColour(s, 79, 30), ArgbFromColour(kRedFocus, 150), 2));
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    EndFade(b);
    EXPECT_TRUE(CloseColour(SurfaceColour(s, 79, 30), ArgbFromColour(kRedFocus, 255), 2));
    EXPECT_TRUE(CloseColour(SurfaceColour(s, 2, 30), ArgbFromColour(kRedFocus, 100), 10)) << "a gradient from the left";
    EXPECT_TRUE(CloseColour(SurfaceColour(s, 76, 30), ArgbFromColour(kRedFocus, 220), 10));
}

TEST_F(Button, ADisabledButtonDrawsTheDisabledLookWhateverTheMouse) {
    TestWindow w;
    const ArgbColour grey = MakeArgb(250, 215, 215, 215);
    for (bool press : {false, true}) {
        SkinButton b;
        b.Create(w.id(), {10, 10, 80, 60}, "", DefaultFontSpec(), ButtonStyle::kRurorIR);
        // Hovering, plus a press in the second pass, starts a fade that the disabling then
        // interrupts; the end look must be the grey fill whatever the mouse state.
        MouseMove(w.hwnd(), 50, 40);
        if (press) SendMouse(w.hwnd(), WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
        ASSERT_EQ(b.MouseState(), press ? ButtonMouse::kPressed : ButtonMouse::kHot);
        ASSERT_TRUE(b.Fading());
        b.Disabled(true);  // in the middle of the fade
        EndFade(b);
        EXPECT_TRUE(CloseColour(SurfaceColour(b.ControlSurface(), 40, 30), grey, 2)) << "pressed " << press;
        EXPECT_TRUE(ShowsItsPresentLook(b));
        // Moving the mouse off leaves the shared window without a hover before the next pass
        // creates its button.
        MouseMove(w.hwnd(), 200, 150);
    }
}

TEST_F(Button, ChangesMadeDuringAFadeAreNotUndoneByIt) {
    TestWindow w;
    const struct {
        const char* what;
        std::function<void(SkinButton&)> change;
    } changes[] = {
        {"style", [](SkinButton& b) { b.Style(ButtonStyle::kRurorIR); }},
        {"text", [](SkinButton& b) { b.SetText(PropertyText("继续")); b.Refresh(); }},
        {"enabled again", [](SkinButton& b) { b.Disabled(false); }},
    };
    for (const auto& c : changes) {
        SkinButton b;
        b.Create(w.id(), {10, 10, 80, 30}, PropertyText("暂停"));
        MouseMove(w.hwnd(), 50, 25);
        ASSERT_TRUE(b.Fading());
        // Each change is made while the hover fade runs. It must stop the fade at once, and the
        // look reached must be the one the change gives, not the fade's target.
        c.change(b);
        EXPECT_FALSE(b.Fading()) << c.what << ": shown at once";
        EndFade(b);
        EXPECT_TRUE(ShowsItsPresentLook(b)) << c.what;
        MouseMove(w.hwnd(), 200, 150);
    }
}

TEST_F(Button, AStateChangeFadesInFifteenTicks) {
    TestWindow w;
    SkinButton b;
    b.Create(w.id(), {10, 10, 80, 30}, "");
    MouseMove(w.hwnd(), 50, 25);
    int ticks = 0;
    // Counts ticks until the fade ends; the cap of 100 keeps a fade that never ends from looping
    // forever.
    while (b.Fading() && ticks < 100) {
        TickControl(b.Handle(), -1);
        ++ticks;
    }
    EXPECT_EQ(ticks, 15);
    EXPECT_TRUE(CloseColour(SurfaceColour(b.ControlSurface(), 79, 15), MakeArgb(250, 4, 161, 251), 3)) << "ends hot";
    // The window pixel at (89, 25) is the button's (79, 15); its alpha is forced to FF so only the
    // colour is compared with the same blue as above.
    EXPECT_TRUE(CloseColour(WindowPixel(w.hwnd(), 89, 25) | 0xFF000000u, 0xFF04A1FBu, 8)) << "and is on the window";
}

TEST_F(Button, TheFocusShowsWhenItComesAndGoes) {
    TestWindow w(TestWindow::DefaultOptions(), true);
    SkinButton a, b;
    a.Create(w.id(), {10, 10, 80, 30}, "");
    b.Create(w.id(), {10, 50, 80, 30}, "");
    const ArgbColour blue = MakeArgb(250, 4, 161, 251), slate = MakeArgb(150, 67, 96, 144);
    // Focus on a brings its blue outline. Moving the focus to b must fade a back to slate and b to
    // blue, so both fades are run out.
    ASSERT_TRUE(a.SetFocus());
    EndFade(a);
    EXPECT_TRUE(CloseColour(SurfaceColour(a.ControlSurface(), 79, 15), blue, 3)) << "focused";
    ASSERT_TRUE(b.SetFocus());
    EndFade(a);
    EndFade(b);
    EXPECT_TRUE(CloseColour(SurfaceColour(a.ControlSurface(), 79, 15), slate, 3)) << "normal again";
    EXPECT_TRUE(CloseColour(SurfaceColour(b.ControlSurface(), 79, 15), blue, 3));
}

TEST_F(Button, AClickNeedsTheReleaseOverTheButton) {
    TestWindow w;
    SkinButton b;
    EventLog log;
    b.Create(w.id(), {10, 10, 80, 30}, "");
    b.SetEventHandler(log.Handler());
    MouseMove(w.hwnd(), 50, 25);
    LeftClick(w.hwnd(), 50, 25);
    // A press and release over the button report down, up and click in that order, and the button
    // then returns to normal.
    EXPECT_EQ(log.codes, (std::vector<int>{ControlEvent::kLeftDown, ControlEvent::kLeftUp, ControlEvent::kLeftClick}));
    EXPECT_EQ(b.MouseState(), ButtonMouse::kNormal);

    log.codes.clear();
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 50, 25, MK_LBUTTON);
    SendMouse(w.hwnd(), WM_LBUTTONUP, 200, 150);  // released outside, the mouse not yet seen leaving
    EXPECT_EQ(log.codes, (std::vector<int>{ControlEvent::kLeftDown}));
    EXPECT_EQ(b.MouseState(), ButtonMouse::kPressed) << "pressed until the mouse is seen leaving";
    MouseMove(w.hwnd(), 200, 150);
    EXPECT_EQ(b.MouseState(), ButtonMouse::kNormal);
}

TEST_F(Button, SettingTheStyleRedrawsAtOnce) {
    TestWindow w;
    SkinButton b;
    b.Create(w.id(), {10, 10, 80, 30}, "");
    EXPECT_EQ(b.Style(), ButtonStyle::kDefault);
    // The setter returns the style now in force and redraws without a fade, as the surface and the
    // window pixel both show; 0x8B9FB5 is 139, 159, 181, the steel outline.
    EXPECT_EQ(b.Style(ButtonStyle::kRurorIR), ButtonStyle::kRurorIR);
    EXPECT_FALSE(b.Fading());
    EXPECT_TRUE(CloseColour(SurfaceColour(b.ControlSurface(), 79, 15), MakeArgb(250, 139, 159, 181), 3));
    EXPECT_TRUE(CloseColour(WindowRgb(w.hwnd(), 89, 25), 0x8B9FB5, 4)) << std::hex << WindowRgb(w.hwnd(), 89, 25);
}

TEST_F(Button, IconStripsAreMeasuredByTheirMarkerPixels) {
    TestWindow w;
    // The cases are a strip with no marker and strips with markers, one of them ending its row.
    // The last is a strip whose pixel is near, but not equal to, the marker colours, and it must
    // count as no frames.
    std::vector<ArgbColour> plain(17 * 5, kRed);
    // 12 x 2 with row-0 markers at 5 and 11: two 5-pixel frames, with the second marker ending the
    // row.
    std::vector<ArgbColour> trailing(12 * 2, kRed);
    trailing[5] = 0xFFFF00FF;
    trailing[11] = 0xFFFF00FF;  // the last pixel: no empty frame after it
    std::vector<ArgbColour> nearly(17 * 5, kRed);
    nearly[5] = 0xFFFE00FE;
    const struct {
        const char* what;
        std::string picture;
        int frames;
    } strips[] = {
        {"no marker", PngBytes(plain, 17, 5), 0},
        {"two markers of two kinds", ThreeFrameStrip(), 3},
        {"the third kind", ThreeFrameStrip(0xFFFF00FF, 0xFFFF00FF), 3},
        {"a marker ending the row", PngBytes(trailing, 12, 2), 2},
        {"a colour close to a marker", PngBytes(nearly, 17, 5), 0},
    };
    for (const auto& s : strips) {
        ASSERT_FALSE(s.picture.empty());
        SkinButton b;
        // Style 0, frame 1, and the picture. Every picture given sets IconMode to 2, while a
        // button without one reports 1 and no frames.
        b.Create(w.id(), {10, 10, 80, 30}, "", DefaultFontSpec(), 0, 1, s.picture);
        EXPECT_EQ(b.IconFrames(), s.frames) << s.what;
        EXPECT_EQ(b.IconMode(), 2);
    }
    SkinButton none;
    none.Create(w.id(), {10, 10, 80, 30}, "");
    EXPECT_EQ(none.IconMode(), 1);
    EXPECT_EQ(none.IconFrames(), 0);
}

TEST_F(Button, TheChosenFrameOfAStripIsDrawnInItsPlace) {
    TestWindow w;
    std::vector<ArgbColour> markerless(9 * 4, kBlue);
    markerless[0] = kGreen;
    const struct {
        const char* what;
        int style, height, frame;
        std::string picture;
        UiRect place;  // filled with the colour (its outermost ring not looked at)
        ArgbColour colour;
        POINT outside;  // beside it: nothing of the strip
    } cases[] = {
        {"frame 1", 0, 30, 1, ThreeFrameStrip(), {6, 6, 5, 5}, kRed, {11, 8}},
        {"frame 2", 0, 30, 2, ThreeFrameStrip(), {6, 6, 5, 5}, kGreen, {11, 8}},
        {"frame 3 on style 1", 1, 30, 3, ThreeFrameStrip(), {6, 6, 5, 5}, kBlue, {11, 8}},
        {"frame 2, left side", 0, 30, 2, ThreeFrameStrip(), {6, 6, 5, 5}, kGreen, {5, 8}},
        {"the picture itself", 0, 30, 0, ThreeFrameStrip(), {6, 11, 5, 5}, kRed, {5, 13}},  // (6, (h - ih - 2) / 2)
        {"frame 2 of a menu item, scaled", 999, 26, 2, ThreeFrameStrip(), {6, 4, 18, 18}, kGreen, {26, 13}},
        {"no frames found: the whole picture", 0, 30, 2, PngBytes(markerless, 9, 4), {7, 6, 8, 4}, kBlue, {16, 7}},
    };
    for (const auto& c : cases) {
        SkinButton b;
        // Frame 0 draws the whole strip; its top of 11 comes from (30 - 5 - 2) / 2 with integer
        // division.
        b.Create(w.id(), {10, 10, 80, c.height}, "", DefaultFontSpec(), c.style, c.frame, c.picture);
        const Surface& s = b.ControlSurface();
        const UiRect& p = c.place;
        for (int y = p.y + 1; y < p.y + p.height - 1; ++y)
            for (int x = p.x + 1; x < p.x + p.width - 1; ++x)
                ASSERT_TRUE(CloseColour(SurfaceColour(s, x, y), c.colour, 2))
                    << c.what << " at " << x << "," << y << ": " << std::hex << SurfaceColour(s, x, y);
        // The pixel beside the frame must differ by more than 40 in some channel from every strip
        // colour, markers included, so no neighbouring frame or separator shows there.
        const ArgbColour beside = SurfaceColour(s, c.outside.x, c.outside.y);
        for (ArgbColour strip : {kRed, kGreen, kBlue, 0xC3FE00FEu, 0xFF7F007Fu})
            EXPECT_FALSE(CloseColour(beside, strip, 40)) << c.what << ": " << std::hex << beside;
    }
}

TEST_F(Button, EnteringAFirstLevelItemKeepsOrHidesTheSubmenu) {
    TestWindow w;
    TestWindow submenu(TestWindow::DefaultOptions(), true);
    // Runs once with submenu mode and once with 0. submenuActive is preset to the opposite of the
    // expected result and the anchor to -1, so the item must write both itself.
    for (int mode : {kMenuModeSubmenu, 0}) {
        ShowWindow(submenu.hwnd(), SW_SHOWNOACTIVATE);
        MenuPopup().submenu = submenu.hwnd();
        MenuPopup().submenuActive = mode != kMenuModeSubmenu;
        Menus().submenuAnchorY = -1;
        SkinButton item;
        item.SetMenuMode(mode);
        item.Create(w.id(), {2, 28, 120, 26}, PropertyText("打开"), DefaultFontSpec(), ButtonStyle::kFirstLevelItem);
        MouseMove(w.hwnd(), 50, 40);
        // Only the submenu-mode item keeps the submenu shown; a plain first-level item hides it.
        EXPECT_EQ(IsWindowVisible(submenu.hwnd()) != FALSE, mode == kMenuModeSubmenu) << "menu mode " << mode;
        EXPECT_EQ(MenuPopup().submenuActive, mode == kMenuModeSubmenu);
        EXPECT_EQ(Menus().submenuAnchorY, 28) << "the item's top";
        EXPECT_FALSE(item.Fading()) << "menu items light up at once";
        EXPECT_TRUE(CloseColour(SurfaceColour(item.ControlSurface(), 2, 2), ArgbFromColour(kRedFocus, 200), 1));
        MouseMove(w.hwnd(), 250, 150);
        EXPECT_FALSE(MenuPopup().submenuActive) << "leaving clears the flag";
    }
}

TEST_F(Button, MenuItemsReportTheirReleaseAsEvent19) {
    TestWindow w;
    TestWindow firstLevel(TestWindow::DefaultOptions(), true);
    // The menu item styles report 19 between the release and the click, and the default style does
    // not. A submenu item sets submenuActive and hides the first-level window; a first-level item
    // sets it only in submenu mode and leaves that window shown.
    const struct {
        int style, menuMode;
        std::vector<int> codes;
        bool submenuActive, firstLevelShown;
    } cases[] = {
        {ButtonStyle::kFirstLevelItem, 0, {2, 3, 19, 1}, false, true},
        {ButtonStyle::kFirstLevelItem, kMenuModeSubmenu, {2, 3, 19, 1}, true, true},
        {ButtonStyle::kSubmenuItem, 0, {2, 3, 19, 1}, true, false},
        {ButtonStyle::kDefault, 0, {2, 3, 1}, false, true},
    };
    for (const auto& c : cases) {
        // The first-level window is shown again and the pop-up state reset for each case, since
        // the previous item may have hidden or changed them.
        ShowWindow(firstLevel.hwnd(), SW_SHOWNOACTIVATE);
        MenuPopup().firstLevelMenu = firstLevel.hwnd();
        MenuPopup().submenu = nullptr;
        MenuPopup().submenuActive = false;
        SkinButton item;
        EventLog log;
        item.SetMenuMode(c.menuMode);
        item.Create(w.id(), {2, 2, 120, 26}, PropertyText("下载"), DefaultFontSpec(), c.style);
        item.SetEventHandler(log.Handler());
        LeftClick(w.hwnd(), 50, 15);
        EXPECT_EQ(log.codes, c.codes) << "style " << c.style;
        EXPECT_EQ(MenuPopup().submenuActive, c.submenuActive) << "style " << c.style << " mode " << c.menuMode;
        EXPECT_EQ(IsWindowVisible(firstLevel.hwnd()) != FALSE, c.firstLevelShown) << "style " << c.style;
        MouseMove(w.hwnd(), 250, 150);
    }
}

TEST_F(Button, MenuItemsShowTheArrowAndGreyDisabledText) {
    TestWindow w;
    ASSERT_FALSE(SkinImages().submenuArrow.empty());
    SkinButton opener, plain, disabled, enabled;
    opener.SetMenuMode(kMenuModeSubmenu);
    opener.Create(w.id(), {2, 2, 120, 26}, "", DefaultFontSpec(), ButtonStyle::kFirstLevelItem);
    plain.Create(w.id(), {2, 30, 120, 26}, "", DefaultFontSpec(), ButtonStyle::kFirstLevelItem);
    // Counts the non-transparent pixels of `area`; (96, 1, 24, 24) is the right end of the
    // 120-wide item, where the submenu arrow is drawn.
    auto drawn = [](const SkinButton& b, UiRect area) {
        int n = 0;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x) n += b.ControlSurface().Pixel(x, y) != 0;
        return n;
    };
    EXPECT_GT(drawn(opener, {96, 1, 24, 24}), 0) << "the arrow at the right";
    EXPECT_EQ(drawn(plain, {96, 1, 24, 24}), 0);

    // The disabled item's text is grey whatever the text style says (here: pure red, no glow).
    const FontSpec red = MakeFontSpec(FontStyle::kLineCentre, std::nullopt, 14, 0xFFFF0000u);
    // The final true gives the disabled item; both items use the red spec.
    disabled.Create(w.id(), {2, 60, 120, 26}, PropertyText("取消"), red, ButtonStyle::kSubmenuItem, 0, {}, true, true);
    enabled.Create(w.id(), {2, 90, 120, 26}, PropertyText("取消"), red, ButtonStyle::kSubmenuItem);
    // The largest red-minus-green value over pixels with alpha above 100, right of the 34-pixel
    // icon column. Red text gives over 150 and grey text under 20.
    auto reddest = [](const SkinButton& b) {
        int best = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 34; x < 120; ++x) {
                const ArgbColour c = SurfaceColour(b.ControlSurface(), x, y);
                if (ArgbAlpha(c) > 100) best = std::max(best, ArgbRed(c) - ArgbGreen(c));
            }
        return best;
    };
    EXPECT_GT(reddest(enabled), 150);
    EXPECT_LT(reddest(disabled), 20) << "grey text";
}

TEST_F(Button, PropertiesRoundTrip) {
    TestWindow w;
    SkinButton b;
    b.Create(w.id(), {10, 10, 80, 30}, "", MakeFontSpec(0, PropertyText("宋体"), 12, 0xFF000000u, 0xFFFFFFFFu));
    // Four pairs give 4. The two Style values apply in order, so 1001 remains, and the lower-case
    // key changes nothing.
    EXPECT_EQ(b.ApplyProperties({{"Style", "1"}, {"Color", "-16777216"}, {"style", "0"}, {"Style", "1001"}}), 4);
    EXPECT_EQ(b.Style(), 1001) << "the later value wins; the lower-case key is nobody's";
    std::vector<PropertyDescriptor> d;
    // Descriptors come as Color, Style and StringFormat; Color shows -16777216, the signed decimal
    // of 0xFF000000.
    b.DescribeProperties(&d);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].key, "Color");
    EXPECT_EQ(d[0].caption, PropertyText("颜色"));
    EXPECT_EQ(d[0].kind, PropertyKind::kPlainColour);
    EXPECT_EQ(d[0].value, "-16777216");
    EXPECT_TRUE(d[0].choices.empty());
    EXPECT_EQ(d[1].key, "Style");
    EXPECT_EQ(d[1].caption, PropertyText("风格"));
    EXPECT_EQ(d[1].kind, PropertyKind::kChoice);
    EXPECT_EQ(d[1].value, "1001");
    // Only these two styles are offered as choices, although the style in force, 1001, is not one
    // of them.
    EXPECT_EQ(d[1].choices,
              (std::vector<PropertyChoice>{{"QeUI_ButtonStyle_Default", PropertyText("QeUI_按钮风格_默认"), 0},
                                           {"QeUI_ButtonStyle_RurorIR", PropertyText("QeUI_按钮风格_RurorIR"), 1}}));
    EXPECT_EQ(d[2].key, "StringFormat");
    EXPECT_EQ(d[2].caption, PropertyText("文本格式"));
    EXPECT_EQ(d[2].kind, PropertyKind::kFontSpec);
    // The font spec reads style^face^size^colour^glow, with colours as signed decimals: 0xFF000000
    // is -16777216 and 0xFFFFFFFF is -1.
    EXPECT_EQ(d[2].value, PropertyText("0^宋体^12^-16777216^-1"));
    // Read back, -65536 is 0xFFFF0000, opaque red, and 4097 is kept as the style.
    b.ApplyProperties({{"StringFormat", PropertyText("4097^微软雅黑^15^-65536^0")}});
    const FontSpec now = b.StringFormat();
    EXPECT_EQ(now.style, 4097u);
    EXPECT_EQ(now.face, L"微软雅黑");
    EXPECT_EQ(now.size, 15);
    EXPECT_EQ(now.colour, 0xFFFF0000u);
}

}  // namespace
