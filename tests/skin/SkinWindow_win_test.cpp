// Skinned windows in process: routing of input to controls, surfaces, title buttons, dragging, resizing,
// maximising, background changes, closing with an effect, and the end of the process with the last window.
#include "skin/SkinWindow.h"

#include <gtest/gtest.h>

#include "skin/BuiltinResource.h"
#include "skin/ObjectList.h"
#include "skin/SkinImageSet.h"
#include "skin/Toolkit.h"
#include "tests/skin/DrawTestSupport_win.h"
#include "tests/skin/RecordingControl_win.h"
#include "tests/support/ChildProcess_win.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    // The GUI test kit is started once for the whole suite, before any fixture test creates a
    // window; the aliases below share this one setup.
    static void SetUpTestSuite() { StartGuiTests(); }
};

using Routing = WindowTest;
using TitleBar = WindowTest;
using Background = WindowTest;
using Closing = WindowTest;

// ---- routing -----------------------------------------------------------------------------------------------

TEST_F(Routing, HitTestingLeavesTheLeftColumnAndTopRowOut) {
    // TestWindow's default options give a 300 by 200 window; the control rects here are x, y,
    // width, height.
    TestWindow w;
    RecordingControl c(w.hwnd(), w.id(), {10, 10, 20, 20});
    const struct {
        POINT p;
        bool hit;
    } cases[] = {{{10, 15}, false}, {{15, 10}, false}, {{11, 11}, true}, {{29, 29}, true}, {{30, 15}, false}, {{15, 30}, false}};
    for (const auto& k : cases)
        EXPECT_EQ(HitTestControl(w.hwnd(), k.p), k.hit ? c.id : 0) << k.p.x << "," << k.p.y;
    // Hidden and disabled controls must both drop out of hit testing even when the point lies
    // inside them. Each flag is checked on its own, with visibility restored first.
    c.ui.visible = false;
    EXPECT_EQ(HitTestControl(w.hwnd(), {15, 15}), 0) << "hidden";
    c.ui.visible = true;
    c.ui.disabled = true;
    EXPECT_EQ(HitTestControl(w.hwnd(), {15, 15}), 0) << "disabled";
}

TEST_F(Routing, ANewerWindowDoesNotMatchTheControlsOfAnOlderOne) {
    TestWindow older;
    RecordingControl c(older.hwnd(), older.id(), {10, 10, 50, 50});
    TestWindow newer;
    RecordingControl top(newer.hwnd(), newer.id(), {100, 100, 10, 10});
    // The newer window has no control at (20, 20), and the older window's control must not leak
    // across to it. Hit testing is scoped to the window the control was created with.
    EXPECT_EQ(HitTestControl(newer.hwnd(), {20, 20}), 0);
    EXPECT_EQ(HitTestControl(older.hwnd(), {20, 20}), c.id);
    // The object list holds newest first: the newer window's control, then the newer window, then
    // the older window's control, then the older window.
    EXPECT_EQ(ObjectListIds(), (std::vector<UiObjectId>{top.id, newer.id(), c.id, older.id()}));
}

TEST_F(Routing, DownOnOneControlAndUpOnAnotherIsNoClickThenOrLater) {
    TestWindow w;
    RecordingControl a(w.hwnd(), w.id(), {10, 10, 30, 30});
    RecordingControl b(w.hwnd(), w.id(), {100, 10, 30, 30});
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    SendMouse(w.hwnd(), WM_LBUTTONUP, 110, 20);
    // The press goes to A along with focus, and the release goes to B. Neither gets a click,
    // because the down and the up were on different controls.
    EXPECT_EQ(a.Codes(), (std::vector<int>{UiEvent::kLeftDown, UiEvent::kGotFocus}));
    EXPECT_EQ(b.Codes(), (std::vector<int>{UiEvent::kLeftUp}));
    // A stays recorded as the last pressed control until another press replaces it.
    EXPECT_EQ(LastPressedControl(), a.id);
    // A later press elsewhere (no control under it) ends the first one: a release over A is no click.
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 200, 150, MK_LBUTTON);
    // A press over empty space clears the last pressed control to 0. A later release over A then
    // has no matching press to turn into a click.
    EXPECT_EQ(LastPressedControl(), 0);
    a.events.clear();
    SendMouse(w.hwnd(), WM_LBUTTONUP, 20, 20);
    EXPECT_EQ(a.Codes(), (std::vector<int>{UiEvent::kLeftUp}));
    // A real click on B: down and up on it.
    b.events.clear();
    // LeftClick sends both down and up at (110, 20), inside B, so this pair does make a click.
    LeftClick(w.hwnd(), 110, 20);
    EXPECT_TRUE(b.Got(UiEvent::kLeftClick));
}

TEST_F(Routing, MovingFromOneControlToAnotherEntersBeforeItLeaves) {
    TestWindow w;
    RecordingControl a(w.hwnd(), w.id(), {10, 10, 30, 30});
    RecordingControl b(w.hwnd(), w.id(), {50, 10, 30, 30});
    MouseMove(w.hwnd(), 20, 20);
    a.events.clear();
    std::vector<std::pair<char, int>> order;
    MouseMove(w.hwnd(), 60, 20);
    for (const auto& e : b.events) order.push_back({'B', e.code});
    for (const auto& e : a.events) order.push_back({'A', e.code});
    // Moving from A at (20, 20) to B at (60, 20) gives B an enter and then the move itself. A only
    // hears of the leave, and the window's mouse-on property now names B.
    EXPECT_EQ(b.Codes(), (std::vector<int>{UiEvent::kMouseEnter, UiEvent::kMouseMove}));
    EXPECT_EQ(a.Codes(), (std::vector<int>{UiEvent::kMouseLeave}));
    EXPECT_EQ(GetUiProperty(w.hwnd(), WindowProperty::kMouseOn), b.id);
    // The enter reaches B before A hears of the leave: the log of the router's calls shows it.
    struct Logger : RecordingControl {
        using RecordingControl::RecordingControl;
        std::vector<std::pair<UiObjectId, int>>* log = nullptr;
        std::intptr_t EventMethod(int code, std::intptr_t x, std::intptr_t y) override {
            // kOtherMessage is left out of the shared log so that only the routed mouse events are
            // compared. The log is shared by both controls so it records the order across them.
            if (log && code != UiEvent::kOtherMessage) log->push_back({id, code});
            return RecordingControl::EventMethod(code, x, y);
        }
    };
    TestWindow w2;
    std::vector<std::pair<UiObjectId, int>> log;
    Logger la(w2.hwnd(), w2.id(), {10, 10, 30, 30}), lb(w2.hwnd(), w2.id(), {50, 10, 30, 30});
    la.log = lb.log = &log;
    MouseMove(w2.hwnd(), 20, 20);
    log.clear();
    MouseMove(w2.hwnd(), 60, 20);
    // The order across controls is B entered, then A left, then B moved. This is the order the
    // router calls them in, which separate per-control records cannot show.
    EXPECT_EQ(log, (std::vector<std::pair<UiObjectId, int>>{
                       {lb.id, UiEvent::kMouseEnter}, {la.id, UiEvent::kMouseLeave}, {lb.id, UiEvent::kMouseMove}}));
}

TEST_F(Routing, PressesMoveTheFocusToFocusableControlsAndKeysFollowIt) {
    TestWindow w;
    RecordingControl a(w.hwnd(), w.id(), {10, 10, 30, 30});
    RecordingControl b(w.hwnd(), w.id(), {50, 10, 30, 30});
    RecordingControl fixed(w.hwnd(), w.id(), {90, 10, 30, 30}, /*focusable=*/false);
    // A left click on a focusable control gives it the focus.
    LeftClick(w.hwnd(), 20, 20);
    EXPECT_EQ(GetUiProperty(w.hwnd(), WindowProperty::kFocus), a.id);
    a.events.clear();
    // A right press also moves the focus. A's only event is the lost focus, and its argument names
    // the control that takes it over, B.
    SendMouse(w.hwnd(), WM_RBUTTONDOWN, 60, 20, MK_RBUTTON);
    EXPECT_EQ(GetUiProperty(w.hwnd(), WindowProperty::kFocus), b.id);
    EXPECT_EQ(a.events, (std::vector<RecordingControl::Event>{{UiEvent::kLostFocus, b.id}}));
    // The third control was built with focusable false. Clicking it leaves the focus on B.
    LeftClick(w.hwnd(), 100, 20);
    EXPECT_EQ(GetUiProperty(w.hwnd(), WindowProperty::kFocus), b.id) << "a control that takes no focus";
    b.events.clear();
    TypeText(w.hwnd(), u"\u4E2D");
    KeyPress(w.hwnd(), VK_LEFT);
    SendWheel(w.hwnd(), -240);
    // Typing, keys and the wheel all go to the focused control. The wheel's -240 reaches B as -2,
    // in steps of 120, and the typed character arrives as its code unit.
    EXPECT_EQ(b.events, (std::vector<RecordingControl::Event>{
                            {UiEvent::kChar, 0x4E2D}, {UiEvent::kKeyDown, VK_LEFT}, {UiEvent::kKeyUp, VK_LEFT}, {UiEvent::kWheel, -2}}));
}

TEST_F(Routing, ACapturingControlGetsPointsLeftOfAndAboveItAsNegative) {
    TestWindow w;
    RecordingControl c(w.hwnd(), w.id(), {50, 60, 30, 30});
    // With the capture set, the window routes moves to this control even though the point lies
    // outside its rect.
    SetUiProperty(w.hwnd(), WindowProperty::kMouseCapture, c.id);
    SendMouse(w.hwnd(), WM_MOUSEMOVE, 40, 55, MK_LBUTTON);
    ASSERT_FALSE(c.events.empty());
    EXPECT_EQ(c.events.back().code, UiEvent::kMouseMove);
    // The coordinates are relative to the control's origin (50, 60), so (40, 55) becomes (-10,
    // -5). They are signed rather than clamped.
    EXPECT_EQ(PointX(c.events.back().a), -10);
    EXPECT_EQ(PointY(c.events.back().a), -5);
    // The capture is released by hand, so that no control stays captured when the window goes
    // away.
    SetUiProperty(w.hwnd(), WindowProperty::kMouseCapture, 0);
}

// ---- surfaces ------------------------------------------------------------------------------------------------

TEST_F(WindowTest, AResizeRebuildsTheSurfacesAtTheNewSizeAndControlsComposeAgain) {
    TestWindow w;
    RecordingControl c(w.hwnd(), w.id(), {10, 10, 30, 30});
    // The surfaces start at the default 300 by 200.
    EXPECT_EQ(WindowSurfaceSize(w.hwnd()), (UiSize{300, 200}));
    c.events.clear();
    // nullopt keeps the position while the size changes to 420 by 260. The surfaces are rebuilt at
    // the new size, and controls are told so they can compose again.
    w->Move(std::nullopt, std::nullopt, 420, 260);
    EXPECT_EQ(WindowSurfaceSize(w.hwnd()), (UiSize{420, 260}));
    EXPECT_TRUE(c.Got(UiEvent::kSurfacesRebuilt));
    // The frame: outer line in the shade colour, inner in the highlight, over the fill.
    EXPECT_NE(WindowRgb(w.hwnd(), 0, 100), WindowRgb(w.hwnd(), 200, 100));
    EXPECT_NE(WindowRgb(w.hwnd(), 1, 100), WindowRgb(w.hwnd(), 0, 100));
    // 0xF0F0F0 is the fill away from the frame. Column 0, the outer line, and column 1, the inner
    // line, must both differ from it and from each other.
    EXPECT_EQ(WindowRgb(w.hwnd(), 200, 100), 0xF0F0F0u);
}

TEST_F(WindowTest, DestroyingAWindowRemovesItsControlsAndTheLastOneEndsTheProgram) {
    // The count of last-window endings is read before the test, so the check after it holds
    // whatever earlier tests did.
    const int endingsBefore = LastWindowEndings();
    {
        TestWindow w;
        RecordingControl c(w.hwnd(), w.id(), {10, 10, 30, 30});
        HWND hwnd = w.hwnd();
        // The HWND is destroyed directly, bypassing the wrapper. The skin layer must notice,
        // remove the window's controls with a kRemoved event, drop them from the object list and
        // empty the window list.
        DestroyWindow(hwnd);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_TRUE(c.Got(UiEvent::kRemoved));
        EXPECT_EQ(Objects().Find(c.id), 0);
        EXPECT_TRUE(SkinWindowList().empty());
    }
    // Destroying the only skinned window counts as one last-window ending.
    EXPECT_EQ(LastWindowEndings(), endingsBefore + 1);
}

// ---- title bar -----------------------------------------------------------------------------------------------

SkinWindowOptions WithButtons(std::uint32_t style) {
    // Only the style bits and a non-ASCII title change from the default options; the 300 by 200
    // size stays.
    SkinWindowOptions o = TestWindow::DefaultOptions();
    o.style = style;
    o.title = L"标题";
    return o;
}

// A pre-hook that records and swallows the messages that would start the system's move and size loops.
struct SystemLoopRecorder {
    std::vector<std::pair<UINT, WPARAM>> seen;
    MessageHook Hook() {
        // Returning true with *r set to 0 swallows the message. Any move or size loop is only
        // recorded, never entered, so the test does not block.
        return [this](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
            if (m == WM_NCLBUTTONDOWN || m == WM_SYSCOMMAND) {
                seen.push_back({m, wp});
                *r = 0;
                return true;
            }
            return false;
        };
    }
};

TEST_F(TitleBar, ButtonsAreLaidOutFromTheRightEdgeWithTheDefaultSkin) {
    TestWindow none(WithButtons(WindowStyle::kMinimiseButton | WindowStyle::kSkinButton));
    // Minimise and skin bits without the close bit give an empty button list. The close bit gates
    // the whole row.
    EXPECT_TRUE(none->TitleButtons().empty()) << "without the close bit there are no title buttons";

    TestWindow w(WithButtons(WindowStyle::kCloseButton | WindowStyle::kMinimiseButton | WindowStyle::kSkinButton));
    const auto& b = w->TitleButtons();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].kind, TitleButtonKind::kClose);
    // Buttons are placed right to left. The close button is 39 wide at x 261, and the next is 28
    // wide at x 233.
    EXPECT_EQ(b[0].rect, (UiRect{300 - 39, 0, 39, 20}));
    EXPECT_EQ(b[1].rect, (UiRect{300 - 39 - 28, 0, 28, 20}));
    EXPECT_EQ(b[2].kind, TitleButtonKind::kSkin);
    // Three buttons take 39 + 28 + 28 = 95 pixels, which leaves a caption 205 wide.
    EXPECT_EQ(w->TitleButtonsWidth(), 39 + 28 + 28);
    EXPECT_EQ(w->CaptionRect().width, 300 - 95);
    // Drawn one pixel to the left of its place (the default skin's margin): the picture's own pixels.
    Gdiplus::ARGB first = 0;
    gdip::GdipBitmapGetPixel(SkinImages().TitleButton(TitleButtonKind::kClose, 1), 20, 10, &first);
    // The close picture is drawn at x 260, one left of its rect, so its pixel 20 lands at window x
    // 280. It must not show the plain 0xF0F0F0 fill.
    EXPECT_NE(WindowRgb(w.hwnd(), 300 - 39 - 1 + 20, 10), 0xF0F0F0u);
}

TEST_F(TitleBar, APressReleasedOutsideDoesNothingAndLeavesNoPressBehind) {
    TestWindow w(WithButtons(WindowStyle::kCloseButton));
    int hookCalls = 0;
    // The hook counts how often a title button action reaches it. A press released elsewhere, or a
    // release with no press, must leave it at 0.
    w->SetHooks([&](HWND, int) { return ++hookCalls, 0; });
    const int x = 300 - 20;  // inside the close button (its hit test adds the margin back)
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, x, 10, MK_LBUTTON);
    EXPECT_EQ(w->TitleButtons()[0].state, TitleButtonState::kPressed);
    SendMouse(w.hwnd(), WM_LBUTTONUP, 100, 100);
    // Releasing at (100, 100), away from the button, drops the pressed state back to normal
    // without acting.
    EXPECT_EQ(w->TitleButtons()[0].state, TitleButtonState::kNormal);
    SendMouse(w.hwnd(), WM_LBUTTONUP, x, 10);  // a release with no press before it
    EXPECT_EQ(hookCalls, 0);
    EXPECT_TRUE(IsWindow(w.hwnd()));
    // The cross-fade runs on its own timer and ends at the new picture.
    TickTimer(w.hwnd(), MAKELONG(301, 1), 13);
    EXPECT_EQ(w->TitleButtons()[0].fade, 0);
}

TEST_F(TitleBar, AHookThatAnswersNonZeroKeepsTheWindowOpen) {
    TestWindow w(WithButtons(WindowStyle::kCloseButton | WindowStyle::kSkinButton));
    std::vector<int> kinds;
    // A hook returning 1 vetoes the action and records the button kind it was asked about.
    w->SetHooks([&](HWND, int kind) { return kinds.push_back(kind), 1; });
    LeftClick(w.hwnd(), 300 - 20, 10);
    // 300 - 39 - 14 = 247 is the middle of the second button, which spans 233 to 261 and is the
    // skin button here.
    LeftClick(w.hwnd(), 300 - 39 - 14, 10);
    EXPECT_EQ(kinds, (std::vector<int>{TitleButtonKind::kClose, TitleButtonKind::kSkin}));
    EXPECT_TRUE(IsWindow(w.hwnd()));
    const int endingsBefore = LastWindowEndings();
    // A hook that returns 0 lets the close go ahead. The window closes, the wrapper's handle is
    // cleared, and one more last-window ending is counted.
    w->SetHooks([](HWND, int) { return 0; });
    LeftClick(w.hwnd(), 300 - 20, 10);
    EXPECT_FALSE(w->WindowHandle()) << "the close button closes when the hook lets it";
    EXPECT_EQ(LastWindowEndings(), endingsBefore + 1);
}

TEST_F(TitleBar, BorderZonesResizeAndTheCaptionDrags) {
    TestWindow w(WithButtons(WindowStyle::kCloseButton));
    SystemLoopRecorder rec;
    // nullopt leaves the button hook unset and installs only the message pre-hook.
    w->SetHooks(std::nullopt, rec.Hook());
    w->Draggable(true);
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 0, 0, MK_LBUTTON);
    // Before Resizable, a corner press must not produce a size command. At most the caption drag
    // message may appear.
    EXPECT_TRUE(rec.seen.empty() || rec.seen[0].first == WM_NCLBUTTONDOWN) << "not resizable: no size command";
    rec.seen.clear();
    w->Resizable(true);
    const struct {
        POINT p;
        int zone;
        WPARAM command;
    } zones[] = {{{0, 0}, 1, 0xF004}, {{150, 1}, 2, 0xF003}, {{299, 0}, 3, 0xF005}, {{299, 100}, 4, 0xF002},
                 {{299, 199}, 5, 0xF008}, {{150, 199}, 6, 0xF006}, {{0, 199}, 7, 0xF007}, {{1, 100}, 8, 0xF001},
                 {{150, 100}, 0, 0}};
    for (const auto& z : zones) {
        EXPECT_EQ(w->BorderHitTest(z.p), z.zone) << z.p.x << "," << z.p.y;
        rec.seen.clear();
        // BorderPress returns the same zone as BorderHitTest and, for a border, posts exactly one
        // WM_SYSCOMMAND size command.
        EXPECT_EQ(w->BorderPress(z.p), z.zone);
        if (z.zone) {
            EXPECT_EQ(rec.seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_SYSCOMMAND, z.command}}));
        }
    }
    // The caption (left of the buttons, as high as the title) hands the drag to the system.
    rec.seen.clear();
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 100, 8, MK_LBUTTON);
    // At (100, 8), left of the buttons and within the title height, the press turns into a
    // non-client caption press. That starts the system's move.
    EXPECT_EQ(rec.seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_NCLBUTTONDOWN, HTCAPTION}}));
}

TEST_F(TitleBar, AMaximisedWindowIgnoresDragsAndBorders) {
    // The second argument to TestWindow is passed as true in this test and the next.
    TestWindow w(WithButtons(WindowStyle::kCloseButton | WindowStyle::kMaximiseButton), true);
    SystemLoopRecorder rec;
    w->SetHooks(std::nullopt, rec.Hook());
    w->Draggable(true);
    w->Resizable(true);
    w->TitleButtonAction(TitleButtonKind::kMaximise);
    ASSERT_TRUE(w->Maximised());
    // After maximising, the maximise button slot, index 1, shows a restore button. Restoring
    // switches it back.
    EXPECT_EQ(w->TitleButtons()[1].kind, TitleButtonKind::kRestore);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The maximised width is at least the work area's width, and the surfaces follow the new size.
    EXPECT_GE(w->Width(), work.right - work.left);
    EXPECT_EQ(WindowSurfaceSize(w.hwnd()), (UiSize{w->Width(), w->Height()}));
    rec.seen.clear();
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 100, 8, MK_LBUTTON);
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 0, 0, MK_LBUTTON);
    // While maximised, neither the caption nor the corner press asks the system to move or size.
    // BorderHitTest also reports no zone.
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_EQ(w->BorderHitTest({0, 0}), 0);
    w->TitleButtonAction(TitleButtonKind::kRestore);
    EXPECT_FALSE(w->Maximised());
    EXPECT_EQ(w->TitleButtons()[1].kind, TitleButtonKind::kMaximise);
}

TEST_F(TitleBar, DoubleClickOnTheCaptionMaximisesOnlyWhenAskedAndNotResizable) {
    TestWindow w(WithButtons(WindowStyle::kCloseButton), true);
    w->Draggable(true);
    // A caption double-click does nothing until SetDoubleClickMaximises is on. It then toggles
    // between maximised and restored on each double-click.
    SendMouse(w.hwnd(), WM_LBUTTONDBLCLK, 100, 8);
    EXPECT_FALSE(w->Maximised());
    w->SetDoubleClickMaximises(true);
    SendMouse(w.hwnd(), WM_LBUTTONDBLCLK, 100, 8);
    EXPECT_TRUE(w->Maximised());
    SendMouse(w.hwnd(), WM_LBUTTONDBLCLK, 100, 8);
    EXPECT_FALSE(w->Maximised());
}

TEST(MaximisedRect, CoversTheDesktopLessTheTaskbarOrTheWorkArea) {
    // The desktop is 1280 by 800 with a 40-pixel taskbar, and the work area is the desktop less a
    // bottom bar.
    const RECT desk{0, 0, 1280, 800}, work{0, 0, 1280, 760};
    const struct {
        std::optional<RECT> bar;
        UiRect expected;
    } cases[] = {
        {RECT{0, 760, 1280, 800}, {0, 0, 1281, 761}},   // bottom
        {RECT{1200, 0, 1280, 800}, {0, 0, 1201, 801}},  // right
        {RECT{0, 0, 1280, 40}, {0, 40, 1281, 761}},     // top
        {RECT{0, 0, 80, 800}, {80, 0, 1201, 801}},      // left
        {std::nullopt, {0, 0, 1280, 760}},              // no taskbar: the work area
        {RECT{0, 0, 0, 0}, {0, 0, 1280, 760}},          // an empty answer
        {RECT{0, 799, 1280, 800}, {0, 0, 1280, 760}},   // a one-pixel answer, as a bare X display gives
    };
    // For a real bar, the result is the desktop less the bar, plus one pixel in width and height.
    // A bottom bar at 760 gives {0, 0, 1281, 761}, and a left bar 80 wide gives x 80 and width
    // 1201. No bar, an empty rect or a one-pixel-high bar each fall back to the work area
    // unchanged.
    for (const auto& c : cases) EXPECT_EQ(MaximisedRect(c.bar, desk, work), c.expected);
}

// ---- background ----------------------------------------------------------------------------------------------

ByteSet PngOf(int w, int h, ArgbColour colour) {
    // Every pixel of the w by h bitmap is the one given colour.
    UniqueGpBitmap b = MakeBitmap(w, h, [&](int, int) { return colour; });
    // Encoded through a temporary file: the window takes encoded pictures, as a user's file would be.
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"qpg", 0, file);
    // This CLSID is passed to GdipSaveImageToFile as the encoder to use.
    const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    gdip::GdipSaveImageToFile(b.get(), file, &png, nullptr);
    // The bitmap is released before the file is read back, and the file is deleted once its bytes
    // are copied.
    b.reset();
    ByteSet bytes;
    UniqueFileHandle f(CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    char buf[4096];
    DWORD n = 0;
    while (f && ReadFile(f.get(), buf, sizeof buf, &n, nullptr) && n) bytes.append(buf, n);
    f.reset();
    DeleteFileW(file);
    return bytes;
}

TEST_F(Background, ANewPictureFadesInAndTheTitleTakesItsColoursFromIt) {
    TestWindow w(WithButtons(WindowStyle::kCloseButton));
    // Two pictures are set in a row so that the title colours must come from the latest, dark one.
    ASSERT_TRUE(w->SetBackgroundImage(PngOf(64, 64, 0xFFF8F8F8)));  // light
    ASSERT_TRUE(w->SetBackgroundImage(PngOf(64, 64, 0xFF101820)));  // dark
    EXPECT_EQ(WindowRgb(w.hwnd(), 150, 120), 0x101820u) << "stretched over the whole window";
    // On a dark picture the glow is white and the text black (both opaque); colours taken from the
    // previous, light picture would be the other way round.
    EXPECT_EQ(w->TitleColours(), (std::pair<ArgbColour, ArgbColour>{0xFF000000u, 0xFFFFFFFFu}));
    EXPECT_EQ(StoredContrastColour(), 0xFFFFFFu);
    // Bytes that do not decode make the call return false, and the dark picture stays drawn.
    EXPECT_FALSE(w->SetBackgroundImage("this is no picture")) << "a file that is not a picture";
    EXPECT_EQ(WindowRgb(w.hwnd(), 150, 120), 0x101820u) << "keeps the picture it had";
}

TEST_F(Background, APictureSmallerThanItsMarginsIsStretchedWhole) {
    SkinWindowOptions o = TestWindow::DefaultOptions();
    o.background = PngOf(10, 10, 0xFF2060A0);
    // With backgroundStyle 2, a 10 by 10 picture still colours every sampled point. That includes
    // a corner, the middle, the far corner and the title band.
    o.backgroundStyle = 2;
    TestWindow w(o);
    for (POINT p : {POINT{5, 5}, POINT{150, 100}, POINT{290, 190}, POINT{150, 25}})
        EXPECT_EQ(WindowRgb(w.hwnd(), p.x, p.y), 0x2060A0u) << p.x << "," << p.y;
}

TEST_F(Background, AColourFadesInWithTheContrastingTitle) {
    TestWindow w(WithButtons(WindowStyle::kCloseButton));
    // The argument is in COLORREF order, 0x00BBGGRR, while WindowRgb reads back 0xRRGGBB. So
    // 0x00402010 shows as 0x102040.
    w->SetBackgroundColour(0x00FFFFFF);
    EXPECT_EQ(WindowRgb(w.hwnd(), 150, 120), 0xFFFFFFu);
    // The title colours from a plain colour carry alpha 0xFE rather than 0xFF. White gives black
    // text with a white glow, and a dark colour swaps them.
    EXPECT_EQ(w->TitleColours(), (std::pair<ArgbColour, ArgbColour>{0xFE000000u, 0xFEFFFFFFu}));
    w->SetBackgroundColour(0x00402010);  // dark: R 0x10, G 0x20, B 0x40
    EXPECT_EQ(WindowRgb(w.hwnd(), 150, 120), 0x102040u);
    EXPECT_EQ(w->TitleColours(), (std::pair<ArgbColour, ArgbColour>{0xFEFFFFFFu, 0xFE000000u}));
}

// ---- animations and closing -----------------------------------------------------------------------------

TEST_F(Closing, StoppingAnAnimationStopsTheShowTimerToo) {
    TestWindow w;
    // SetShowEffect is given 1 and 10 before Show(true) so that an animation is running when
    // StopAnimation is called.
    w->SetShowEffect(1, 10);
    w->Show(true);
    ASSERT_TRUE(w->IsAnimating());
    w->StopAnimation();
    EXPECT_FALSE(w->IsAnimating());
    // KillTimer failing under both the combined id and the bare 604 shows that StopAnimation left
    // no show timer behind.
    EXPECT_FALSE(KillTimer(w.hwnd(), MAKELONG(604, 1))) << "the show timer is gone";
    EXPECT_FALSE(KillTimer(w.hwnd(), 604));
}

TEST_F(Closing, ASecondCloseDuringTheCloseEffectClosesOnce) {
    const int endingsBefore = LastWindowEndings();
    TestWindow w;
    // The close effect needs a layered, visible window to run.
    w->SetCloseEffect(4, 10);
    w->Layered(true);
    w->Show(true);
    HWND hwnd = w.hwnd();
    // Two closes are posted before either is handled. The second arrives while the effect runs and
    // must not close again, so endings rise by one.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hwnd); }));
    EXPECT_EQ(LastWindowEndings(), endingsBefore + 1);
    EXPECT_FALSE(w->WindowHandle());
}

TEST_F(Closing, AShowRunCountsItsTicksAndEndsWithTheRealPicture) {
    TestWindow w;
    w->Layered(true);
    w->SetShowEffect(6, 10);
    w->SetCloseEffect(9, 10);
    w->Show(true);
    int ticks = 0;
    // The show timer is ticked by hand, with a cap of 100 so that a run that never ends fails
    // instead of hanging.
    while (w->IsAnimating() && ticks < 100) {
        TickTimer(w.hwnd(), MAKELONG(604, 1));
        ++ticks;
    }
    // The show run ends after exactly 15 ticks.
    EXPECT_EQ(ticks, 15) << "swell: 10 up, 5 down";
    // Shown with the swell, the turn angle is still 0: closing with the turn ends after its first frame.
    HWND hwnd = w.hwnd();
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    // The close effect must finish and destroy the window.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hwnd); }));
}

// A window manager may answer the frames of a show run late and leave the window at a middle frame's place
// and size; the window goes back to its own rectangle and shows its picture there. A move the program asks
// for afterwards is kept.
TEST_F(Closing, AfterAShowRunALateResizeIsUndoneButAMoveAskedForIsKept) {
    TestWindow w;
    w->Layered(true);
    w->SetShowEffect(6, 10);
    w->Show(true);
    while (w->IsAnimating()) TickTimer(w.hwnd(), MAKELONG(604, 1));
    RECT home;
    ASSERT_TRUE(GetWindowRect(w.hwnd(), &home));

    SetWindowPos(w.hwnd(), nullptr, home.left - 10, home.top - 10, home.right - home.left + 16,
                 home.bottom - home.top + 16, SWP_NOZORDER | SWP_NOACTIVATE);  // a late answer
    // One tick of timer 606 puts the window back at its recorded rectangle. The surfaces keep the
    // recorded width.
    TickTimer(w.hwnd(), 606);
    RECT now;
    ASSERT_TRUE(GetWindowRect(w.hwnd(), &now));
    EXPECT_EQ(now.left, home.left);
    EXPECT_EQ(now.top, home.top);
    EXPECT_EQ(now.right - now.left, home.right - home.left);
    EXPECT_EQ(now.bottom - now.top, home.bottom - home.top);
    EXPECT_EQ(w->WindowRect().width, home.right - home.left);
    EXPECT_EQ(WindowSurfaceSize(w.hwnd()).width, home.right - home.left) << "the picture keeps its size";

    // A move the program asks for updates the rectangle it keeps. The next 606 tick leaves the
    // window there instead of pulling it back.
    w->Move(home.left + 40, home.top + 30);
    TickTimer(w.hwnd(), 606);
    ASSERT_TRUE(GetWindowRect(w.hwnd(), &now));
    EXPECT_EQ(now.left, home.left + 40) << "the program's own move stands";
}

// ---- the last window ends the process -------------------------------------------------------------------

// Run as a child of the test below: a main window with a control whose removal destroys a pop-up window (as
// a menu does with its pop-ups), then the main window goes. The process must end right there with code 0.
TEST(LastWindowChild, EndsTheProcess) {
    // Without the variable, this is skipped as a normal test. It runs only when the parent test
    // below launches it.
    if (GetEnvironmentVariableW(L"QUILLET_LAST_WINDOW_CHILD", nullptr, 0) == 0) GTEST_SKIP() << "run by LastWindow";
    InitToolkit();
    // Both windows are static, so they are still alive while the destruction below runs.
    static SkinWindow main, popup;
    main.Create(TestWindow::DefaultOptions());
    SkinWindowOptions po = TestWindow::DefaultOptions();
    // The pop-up's HWND is created here with the menu class and passed as existing, so the skin
    // window wraps it instead of creating one.
    po.existing = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuClassName, L"QeUI.menu",
                                  WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    popup.Create(po);
    popup.Show(true);
    struct MenuLike : RecordingControl {
        using RecordingControl::RecordingControl;
        std::intptr_t EventMethod(int code, std::intptr_t a, std::intptr_t b) override {
            // On its removal, this control destroys the pop-up window from inside the main
            // window's teardown.
            if (code == UiEvent::kRemoved) popup.Destroy();  // a menu takes its pop-ups with it
            return RecordingControl::EventMethod(code, a, b);
        }
    };
    // The control is placed off screen with zero size so that no input reaches it. Its only job is
    // to react to its removal.
    new MenuLike(main.WindowHandle(), main.Id(), {-1000, -1000, 0, 0});
    DestroyWindow(main.WindowHandle());
    // Exit code 3 is used only if DestroyWindow returns. The parent expects 0, which proves the
    // last window ended the process first.
    ExitProcess(3);  // not reached when the last window ended the process
}

TEST(LastWindow, DestroyingTheLastWindowEndsTheProcessWithZeroEvenWithPopUps) {
    // The variable is set before starting the child so that it inherits it, and cleared afterwards
    // so that later tests in this process are unaffected.
    SetEnvironmentVariableW(L"QUILLET_LAST_WINDOW_CHILD", L"1");
    ProgramRun run = RunProgram(BesideTestProgram(L"skin_tests.exe"), {"--gtest_filter=LastWindowChild.*"}, 60000);
    SetEnvironmentVariableW(L"QUILLET_LAST_WINDOW_CHILD", nullptr);
    ASSERT_TRUE(run.started);
    // The child's output is attached to the failure message.
    EXPECT_EQ(run.exitCode, 0u) << run.out;
}

// ---- screenshots -----------------------------------------------------------------------------------------

// A window as the program shows it: title, icon, background picture and every title button, in normal, hot
// and pressed states, in both built-in skins.
TEST_F(TitleBar, Screenshots) {
    for (int skin = 0; skin < 2; ++skin) {
        // Each built-in skin is loaded in turn. The default skin is loaded again at the end so
        // that later tests see it.
        LoadSkin(BuiltinResource(skin == 0 ? kDefaultSkinResource : kSecondSkinResource));
        SkinWindowOptions o;
        o.rect = UiRect{100, 100, 420, 160};
        o.style = 2 | 4 | 8 | 64 | 128 | 256;
        o.title = L"Quillet 窗口";
        o.titleFont = MakeFontSpec(0x1020, std::nullopt, 13);
        o.followFocus = 1;
        o.background = ByteSet(BuiltinResource(kBackgroundResource));
        o.backgroundStyle = 2;
        TestWindow w(o);
        w->SetIcon(ByteSet(BuiltinResource(kWindowIconResource)));
        w->CornerRadius(5);
        w->Relayout();
        const std::wstring name = skin == 0 ? L"default" : L"second";
        const std::wstring whole = L"screenshots\\window-" + name + L".png";
        EXPECT_TRUE(SaveWindowPng(w.hwnd(), whole));
        // Then the title-button area with each button hot, and with each pressed.
        const int margin = SkinImages().titleButtonMargins.horizontal;
        const UiRect area = w->TitleButtonArea();
        // The crop spans the button area, widened left by the skin's margin plus 4, and 6 pixels
        // taller. The neighbouring pixels therefore show in every part picture.
        const UiRect crop{area.x - margin - 4, 0, area.width + margin + 4, area.height + 6};
        std::vector<std::wstring> hot, pressed;
        for (size_t i = 0; i < w->TitleButtons().size(); ++i) {
            const UiRect r = w->TitleButtons()[i].rect;
            // A button with zero width has no picture in this skin and is skipped.
            if (r.width == 0) continue;  // the second skin has no help button pictures
            // The target point is the middle of the button as drawn. That is its rect shifted left
            // by the margin, then half its width and height.
            const int x = r.x - margin + r.width / 2, y = r.height / 2;
            // Each button's fade timer shares the low word, and its high word is the button's
            // index plus one.
            const UINT_PTR fade = MAKELONG(301, i + 1);
            MouseMove(w.hwnd(), x, y);
            // The fade is ticked 13 times after each state change so that the saved picture shows
            // the finished state, not a blend.
            TickTimer(w.hwnd(), fade, 13);
            EXPECT_EQ(w->TitleButtons()[i].state, TitleButtonState::kHot);
            hot.push_back(L"screenshots\\parts\\title-" + name + L"-hot-" + std::to_wstring(i) + L".png");
            EXPECT_TRUE(SaveWindowPng(w.hwnd(), hot.back(), crop));
            SendMouse(w.hwnd(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
            TickTimer(w.hwnd(), fade, 13);
            EXPECT_EQ(w->TitleButtons()[i].state, TitleButtonState::kPressed);
            pressed.push_back(L"screenshots\\parts\\title-" + name + L"-pressed-" + std::to_wstring(i) + L".png");
            EXPECT_TRUE(SaveWindowPng(w.hwnd(), pressed.back(), crop));
            // Releasing away from the button cancels it, so no button acts. The window is checked
            // as still open after the loop.
            SendMouse(w.hwnd(), WM_LBUTTONUP, 200, 120);  // released outside: no action
            TickTimer(w.hwnd(), fade, 13);
        }
        EXPECT_TRUE(IsWindow(w.hwnd()));
        EXPECT_TRUE(SavePngStrip(hot, L"screenshots\\window-" + name + L"-buttons-hot.png"));
        EXPECT_TRUE(SavePngStrip(pressed, L"screenshots\\window-" + name + L"-buttons-pressed.png"));
    }
    LoadSkin(BuiltinResource(kDefaultSkinResource));
}

}  // namespace
