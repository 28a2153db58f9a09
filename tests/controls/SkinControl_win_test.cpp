// The control base: attaching and the object list, composing overlapping controls, moving, events for the
// application and for an owner, focus, timers (and what destruction does to them), fades, tooltips.
#include "controls/SkinControl.h"

#include <gtest/gtest.h>

#include "controls/Properties.h"
#include "skin/Drawing.h"
#include "skin/ObjectList.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

// A control that fills itself with one colour and records its hooks.
class Swatch : public SkinControl {
public:
    // Stores the colour before attaching, so the Redraw that follows already paints it; when
    // Attach refuses, as it does for a second creation or for a parent that does not exist, Create
    // returns false without drawing.
    bool Create(UiObjectId parent, UiRect bounds, ArgbColour colour, bool focusable = true) {
        colour_ = colour;
        if (!Attach(parent, bounds, L"", focusable, true, false)) return false;
        Redraw();
        return true;
    }
    // Fills the whole control from its own origin, so every visible pixel of it reads back as
    // colour_ unless a control stacked above covers it.
    void Paint(Gdiplus::GpGraphics* g) override { FillArgbRect(g, colour_, 0, 0, Width(), Height()); }
    void SetColour(ArgbColour c) { colour_ = c; }
    // The hooks only record what they receive, in order, so the tests can compare the sequences;
    // OnTimer keeps the id together with the value the timer was started with.
    void OnTimer(std::intptr_t id, std::intptr_t value) override { ticks.push_back({id, value}); }
    void OnEnable(bool enabled) override { enables.push_back(enabled); }
    void OnGotFocus(UiObjectId) override { ++gotFocus; }
    // PointX and PointY unpack the position relative to the control, which under capture can lie
    // left of or above it and so be negative.
    void OnMouseMove(std::intptr_t p) override { moves.push_back({PointX(p), PointY(p)}); }
    // Only the latest child event and its source are kept; each call overwrites the one before.
    void OnChildEvent(ControlHandle source, const ControlEventRecord& e) override {
        childSource = source;
        child = e;
    }
    std::vector<std::pair<std::intptr_t, std::intptr_t>> ticks;
    std::vector<bool> enables;
    std::vector<std::pair<int, int>> moves;
    int gotFocus = 0;
    ControlHandle childSource = 0;
    ControlEventRecord child;

private:
    ArgbColour colour_ = 0;
};

// Collects (sender, code) pairs, in arrival order, from every control given one of its handlers;
// the handler captures this, so the log must outlive those controls.
struct EventLog {
    std::vector<std::pair<ControlHandle, int>> events;
    EventHandler Handler() {
        return [this](HWND, ControlHandle sender, int code, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                      std::intptr_t) {
            // Mouse moves are dropped so that the expected sequence holds only the button events.
            if (code != ControlEvent::kMouseMove) events.push_back({sender, code});
            return std::intptr_t(0);
        };
    }
};

// StartGuiTests runs once before the suite's first test, not before each one.
class ControlBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

TEST_F(ControlBase, AttachingPlacesTheControlInTreeOrderOnce) {
    TestWindow w;
    Swatch box, inner, second;
    ASSERT_TRUE(box.Create(w.id(), {20, 30, 100, 80}, 0xFFFF0000));
    EXPECT_FALSE(box.Create(w.id(), {0, 0, 10, 10}, 0xFFFF0000)) << "a second creation is refused";
    ASSERT_TRUE(inner.Create(box.Handle(), {90, 70, 40, 40}, 0xFF00FF00));
    ASSERT_TRUE(second.Create(w.id(), {150, 30, 20, 20}, 0xFF0000FF));
    // The list runs from the newest attachment back to the window: second, then inner (a child of
    // box), then box.
    EXPECT_EQ(ObjectListIds(), (std::vector<UiObjectId>{second.Handle(), inner.Handle(), box.Handle(), w.id()}));
    // The parent's position plus the child's offset: box at (20, 30) plus (90, 70) gives (110,
    // 100).
    EXPECT_EQ(inner.WindowRect(), (UiRect{110, 100, 40, 40})) << "placed by its parent's position";
    // Box covers x 20 to 120 and y 30 to 110; inner covers 110 to 150 and 100 to 140, so only a 10
    // by 10 square of it survives the cut.
    EXPECT_EQ(inner.ClipRect(), (UiRect{110, 100, 10, 10})) << "cut to what of the parent can be seen";
    // Hit testing goes by the clipped rectangle: (115, 105) lies in the visible square, while
    // (125, 105) is inside inner's bounds but outside box, so nothing is hit.
    EXPECT_EQ(HitTestControl(w.hwnd(), {115, 105}), inner.Handle());
    EXPECT_EQ(HitTestControl(w.hwnd(), {125, 105}), 0);
    Swatch orphan;
    EXPECT_FALSE(orphan.Create(123456789, {0, 0, 5, 5}, 0)) << "no such parent";
}

TEST_F(ControlBase, OverlappingControlsAreComposedInStackingOrder) {
    TestWindow w;
    Swatch under, over;
    under.Create(w.id(), {20, 20, 60, 60}, 0xFFFF0000);
    over.Create(w.id(), {50, 50, 60, 60}, 0x800000FF);  // newer: on top, half transparent
    under.Refresh();                                       // the lower one redraws: the upper stays on top
    EXPECT_EQ(WindowRgb(w.hwnd(), 30, 30), 0xFF0000u);
    const WinColour mixed = WindowRgb(w.hwnd(), 60, 60);
    // Alpha 0x80 of 0xFF leaves blue at about 0x80 and red at about 0xFF minus 0x80, so at least
    // 0x7E allows for rounding in the blend.
    EXPECT_EQ(mixed & 0xFF, 0x80u) << std::hex << mixed;   // blue over red
    EXPECT_GE((mixed >> 16) & 0xFF, 0x7Eu);
    over.Move(150, std::nullopt);                          // uncovers the red below and the background
    // After the move, over spans x 150 to 210, so (60, 60) shows only the red, and (100, 100),
    // past the red's right edge at 80, shows the window's 0xF0F0F0 background.
    EXPECT_EQ(WindowRgb(w.hwnd(), 60, 60), 0xFF0000u);
    EXPECT_EQ(WindowRgb(w.hwnd(), 100, 100), 0xF0F0F0u);
    over.Visible(false);
    EXPECT_EQ(WindowRgb(w.hwnd(), 160, 60), 0xF0F0F0u);
    // Move reports whether anything changed; x 150 and y 50 are already the position, and being
    // hidden does not count as a change.
    EXPECT_FALSE(over.Move(150, 50)) << "nothing changed";
}

TEST_F(ControlBase, EventsReachTheHandlerAndOnlyCodeAndTwoValuesReachTheOwner) {
    TestWindow w;
    Swatch a, b, owner;
    EventLog log;
    a.Create(w.id(), {10, 10, 30, 30}, 0xFF808080);
    b.Create(w.id(), {60, 10, 30, 30}, 0xFF808080);
    owner.Create(w.id(), {200, 10, 10, 10}, 0xFF000000);
    a.SetEventHandler(log.Handler());
    b.SetEventHandler(log.Handler());
    // The button goes down in a and comes up in b; the up is delivered to b, the control under the
    // point.
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    SendMouse(w.hwnd(), WM_LBUTTONUP, 70, 20);
    EXPECT_EQ(log.events, (std::vector<std::pair<ControlHandle, int>>{{a.Handle(), ControlEvent::kLeftDown},
                                                                       {b.Handle(), ControlEvent::kLeftUp}}));
    // With an owner set, FireEvent hands the record to the owner's OnChildEvent: 7 and 8 arrive,
    // while 9, 10 and 11 arrive as zero.
    a.SetEventOwner(owner.Handle());
    a.FireEvent(42, 7, 8, 9, 10, 11);
    EXPECT_EQ(owner.childSource, a.Handle());
    EXPECT_EQ(owner.child.code, 42);
    EXPECT_EQ(owner.child.p1, 7);
    EXPECT_EQ(owner.child.p2, 8);
    EXPECT_EQ(owner.child.p3 + owner.child.p4 + owner.child.p5, 0);
}

TEST_F(ControlBase, DisablingReportsEnabledZeroAndFocusMovesOnlyOnce) {
    TestWindow w(TestWindow::DefaultOptions(), true);
    Swatch a;
    a.Create(w.id(), {10, 10, 30, 30}, 0xFF808080);
    // Each change of the disabled state calls OnEnable with the opposite value: true gives false,
    // and false gives true.
    a.Disabled(true);
    a.Disabled(false);
    EXPECT_EQ(a.enables, (std::vector<bool>{false, true}));
    // SetFocus returns true only when the focus actually moves, and OnGotFocus runs just for that
    // move.
    EXPECT_TRUE(a.SetFocus());
    EXPECT_FALSE(a.SetFocus()) << "already has it";
    EXPECT_EQ(a.gotFocus, 1);
}

TEST_F(ControlBase, ACapturedControlSeesPointsPastItsTopLeftEdgeAsNegative) {
    TestWindow w;
    Swatch a;
    a.Create(w.id(), {100, 100, 40, 40}, 0xFF808080);
    // The down inside a comes first; capture then keeps later moves on a even outside it, and (90,
    // 95) minus a's origin (100, 100) gives (-10, -5).
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, 110, 110, MK_LBUTTON);
    a.CaptureMouse();
    SendMouse(w.hwnd(), WM_MOUSEMOVE, 90, 95, MK_LBUTTON);
    a.ReleaseMouse();
    ASSERT_FALSE(a.moves.empty());
    EXPECT_EQ(a.moves.back(), (std::pair<int, int>{-10, -5}));
}

TEST_F(ControlBase, ATimerStartedAgainReplacesItsRecordAndTheOldSystemTimerDies) {
    TestWindow w;
    Swatch a;
    a.Create(w.id(), {10, 10, 30, 30}, 0xFF808080);
    // Timers are kept per control and id; each start makes a new system timer, which
    // ControlTimerSystemId reads back.
    ASSERT_TRUE(a.StartTimer(5, 1000, 11));
    const UINT_PTR first = ControlTimerSystemId(a.Handle(), 5);
    ASSERT_TRUE(a.StartTimer(5, 1000, 22));
    // Restarting id 5 replaces its record, so the count stays at one and the system id changes.
    EXPECT_NE(ControlTimerSystemId(a.Handle(), 5), first);
    EXPECT_EQ(ControlTimerCount(a.Handle()), 1);
    DispatchControlTimer(first, false);  // the stale timer fires: no record, so it is killed
    EXPECT_TRUE(a.ticks.empty());
    EXPECT_FALSE(KillTimer(nullptr, first)) << "already killed";
    // TickControl delivers id 5 through the record, so OnTimer sees the newest value, 22, not 11.
    TickControl(a.Handle(), 5);
    EXPECT_EQ(a.ticks, (std::vector<std::pair<std::intptr_t, std::intptr_t>>{{5, 22}}));
}

TEST_F(ControlBase, DestroyingAControlKillsItsTimersAndResetsIt) {
    TestWindow w;
    Swatch a;
    a.Create(w.id(), {10, 10, 30, 30}, 0xFF808080);
    // Fades run on a timer kept under id -1, beside the control's own ones.
    a.StartTimer(5, 1000, 1);
    a.FadeIn();
    const ControlHandle handle = a.Handle();
    const UINT_PTR fade = ControlTimerSystemId(handle, -1);
    ASSERT_NE(fade, 0u);
    // Marks this control as the one under the mouse, so Destroy has a window property to clear.
    SetUiProperty(w.hwnd(), WindowProperty::kMouseOn, handle);
    // Destroy kills both timers, clears the mouse-on property that names this handle, and resets
    // the handle to 0.
    a.Destroy();
    EXPECT_EQ(ControlTimerCount(handle), 0);
    EXPECT_FALSE(KillTimer(nullptr, fade)) << "the fade's system timer is gone";
    EXPECT_EQ(GetUiProperty(w.hwnd(), WindowProperty::kMouseOn), 0);
    EXPECT_FALSE(a.Created());
    EXPECT_EQ(a.Handle(), 0);
    DispatchControlTimer(fade, false);  // a late tick finds nobody and does nothing
    EXPECT_TRUE(a.Create(w.id(), {10, 10, 30, 30}, 0xFF808080)) << "it can be created again";
}

TEST_F(ControlBase, AFadeInRunsElevenTicksOfTenPercentAndEndsAtTheNewPicture) {
    TestWindow w;
    Swatch a;
    a.Create(w.id(), {10, 10, 30, 30}, 0xFFFF0000);
    a.SetColour(0xFF0000FF);
    // The fade runs toward the blue picture that SetColour set; each TickControl on id -1 advances
    // it one step.
    a.FadeIn(0, 0);
    std::vector<int> levels;
    // The cap of 20 ends the loop even if the fade never finishes.
    while (a.Fading() && levels.size() < 20) {
        TickControl(a.Handle(), -1);
        levels.push_back(a.FadeLevel());
    }
    // Each tick adds 25: ten ticks reach 250, and an eleventh would give 275, so it is clamped to
    // 255 and the fade ends.
    EXPECT_EQ(levels, (std::vector<int>{25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 255}));
    EXPECT_EQ(WindowRgb(w.hwnd(), 20, 20), 0x0000FFu);
    // The finished fade removes its timer record.
    EXPECT_EQ(ControlTimerCount(a.Handle()), 0);
}

TEST_F(ControlBase, TheTooltipWindowExists) {
    TestWindow w;
    Swatch a;
    a.Create(w.id(), {10, 10, 30, 30}, 0xFF808080);
    a.Tooltip(PropertyText("解析百度云内容"));
    EXPECT_EQ(a.Tooltip(), PropertyText("解析百度云内容"));
    // Searches the top-level windows of the common-controls tooltip class; only the existence of
    // one is checked.
    HWND tip = FindWindowExW(nullptr, nullptr, L"tooltips_class32", nullptr);
    EXPECT_NE(tip, nullptr);
}

TEST(PropertyTexts, ReadAndWriteByKind) {
    // Fields are separated by ^; a text with only style and face leaves size and both colours at
    // zero.
    const FontSpec spec = ReadFontSpec(PropertyText("4096^宋体"));
    EXPECT_EQ(spec.style, 4096u);
    EXPECT_EQ(spec.face, L"宋体");
    EXPECT_EQ(spec.size, 0);
    EXPECT_EQ(spec.colour, 0u);
    EXPECT_EQ(spec.secondColour, 0u);
    // Colours are written as signed 32-bit decimals: 0xFE000000 is 4261412864, and minus 2^32 that
    // gives -33554432.
    EXPECT_EQ(WriteInteger(static_cast<std::int32_t>(0xFE000000u)), "-33554432");
    EXPECT_EQ(static_cast<std::uint32_t>(ReadInteger("-33554432")), 0xFE000000u);
    // ReadInteger also accepts the unsigned spelling and wraps it to the same 32 bits.
    EXPECT_EQ(static_cast<std::uint32_t>(ReadInteger("4261412864")), 0xFE000000u) << "the unsigned spelling too";
    const struct {
        const char* text;
        bool value;
    } bools[] = {{"TRUE", true}, {"True", true}, {"true", true}, {"1", false}, {"yes", false}, {"", false}};
    for (const auto& b : bools) EXPECT_EQ(ReadBool(b.text), b.value) << b.text;
    // Leading spaces are skipped and reading stops at the first non-digit; text with no digits
    // reads as 0.
    EXPECT_EQ(ReadInteger("  42abc"), 42);
    EXPECT_EQ(ReadInteger("abc"), 0);
    // WriteNumber writes enough digits for 0.1f to read back exactly, and drops the fraction of a
    // whole number.
    EXPECT_EQ(ReadNumber(WriteNumber(0.1f)), 0.1f);
    EXPECT_EQ(WriteNumber(100.f), "100");
    // A spec with all five fields, style, face, size, colour and second colour, round-trips
    // through write and read.
    const FontSpec full = ReadFontSpec(WriteFontSpec(MakeFontSpec(0x1001, PropertyText("微软雅黑"), 14, 0xFE000000u, 0xFEFFFFFFu)));
    EXPECT_EQ(full.style, 0x1001u);
    EXPECT_EQ(full.face, L"微软雅黑");
    EXPECT_EQ(full.size, 14);
    EXPECT_EQ(full.colour, 0xFE000000u);
    EXPECT_EQ(full.secondColour, 0xFEFFFFFFu);
}

}  // namespace
