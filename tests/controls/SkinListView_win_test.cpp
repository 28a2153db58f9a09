// The list view: layout sizes, the vertical bar coming and going with the rows, the wheel (whole notches and
// the small deltas of smooth wheels), selection in both modes, right click, column dragging, cells, and
// drawing only the visible rows whatever the number of rows.
#include "controls/SkinListView.h"

#include <gtest/gtest.h>

#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

class ListView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }

    // The program's list: three columns in a 450 x 200 list.
    void Make(TestWindow& w, int rows, bool single = true) {
        ASSERT_TRUE(list.Create(w.id(), {10, 10, 450, 200}, 0, 0, false, 3, single, ArgbFromColour(0xFF8800, 150),
                                ArgbFromColour(0xC080FF, 150), ArgbFromColour(0xFFFFFF, 100)));
        const FontSpec column = MakeFontSpec(0x0220);
        list.InsertColumn(1, L"文件名", column, 100);
        list.InsertColumn(2, L"文件大小", column, 80);
        list.InsertColumn(3, L"下载地址", column, 250);
        for (int i = 1; i <= rows; ++i) {
            const int row = list.AddRow(std::nullopt, std::to_wstring(i), MakeFontSpec(0x1220));
            list.SetItemText(row, 2, std::to_wstring(i * 1000));
        }
        list.Refresh();
    }
    // Client point of the middle of a row (the list is at (10, 10)).
    POINT RowPoint(int row) const {
        const auto r = const_cast<SkinListView&>(list).RowRect(row);
        return {10 + 60, 10 + static_cast<int>(list.RowsArea().y + r.y + r.height / 2)};
    }
    static void Keys(bool ctrl, bool shift) {
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_CONTROL] = ctrl ? 0x80 : 0;
        state[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(state);
    }
    SkinListView list;
};

TEST_F(ListView, RowsAreAtLeast21HighUnderA22PixelHeaderAndTheBarComesWithTheRows) {
    TestWindow w(TestWindow::DefaultOptions());
    w->Move(std::nullopt, std::nullopt, 500, 260);
    Make(w, 3);
    EXPECT_GE(list.RowHeight(), 21);
    EXPECT_EQ(list.HeaderHeight(), list.RowHeight() + 1) << "title height + 4 over a row of title height + 3";
    EXPECT_EQ(list.HeaderHeight(), 22);
    EXPECT_FALSE(list.VerticalBar().Visible());
    const int fit = static_cast<int>((200 - list.HeaderHeight()) / list.RowHeight());
    for (int i = 4; i <= fit + 1; ++i) list.AddRow(std::nullopt, std::to_wstring(i), MakeFontSpec(0x1220));
    list.Refresh();
    EXPECT_TRUE(list.VerticalBar().Visible()) << "more rows than the list shows";
    EXPECT_EQ(list.VerticalBar().Maximum(), list.ContentHeight() - list.RowsArea().height + 16);
    list.Clear();
    EXPECT_FALSE(list.VerticalBar().Visible());
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(list.YOffset(), 0);
}

TEST_F(ListView, TheWheelMovesOneRowPerNotchAndSmallDeltasInTheirOwnDirection) {
    TestWindow w(TestWindow::DefaultOptions());
    w->Move(std::nullopt, std::nullopt, 500, 260);
    Make(w, 100);
    list.SetFocus();
    const int rh = list.RowHeight();
    SendWheel(w.hwnd(), -120);
    EXPECT_EQ(list.YOffset(), -rh) << "one notch towards the user: one row down";
    SendWheel(w.hwnd(), -240);
    EXPECT_EQ(list.YOffset(), -3 * rh);
    SendWheel(w.hwnd(), 120);
    EXPECT_EQ(list.YOffset(), -2 * rh);
    SendWheel(w.hwnd(), 30);  // a touchpad's small step away from the user scrolls up, never down
    EXPECT_GT(list.YOffset(), -2 * rh);
    SendWheel(w.hwnd(), 30);
    SendWheel(w.hwnd(), 30);
    SendWheel(w.hwnd(), 30);
    EXPECT_EQ(list.YOffset(), -rh) << "four quarter notches are one row";
    EXPECT_EQ(list.FirstVisible(), 2);
}

TEST_F(ListView, SingleSelectionFollowsClicksAndARightClickSelectsTheRowUnderThePointer) {
    TestWindow w(TestWindow::DefaultOptions());
    w->Move(std::nullopt, std::nullopt, 500, 260);
    Make(w, 5);
    const POINT p2 = RowPoint(2), p4 = RowPoint(4);
    MouseMove(w.hwnd(), p2.x, p2.y);
    EXPECT_EQ(list.HotRow(), 2);
    EXPECT_EQ(list.RowState(2), SkinListView::kHot);
    LeftClick(w.hwnd(), p2.x, p2.y);
    EXPECT_EQ(list.Selection(), 2);
    EXPECT_TRUE(list.IsSelected(2));
    // The right button on another row: that row is the one a menu will act on.
    MouseMove(w.hwnd(), p4.x, p4.y);
    RightClick(w.hwnd(), p4.x, p4.y);
    EXPECT_EQ(list.Selection(), 4);
    EXPECT_FALSE(list.IsSelected(2));
    EXPECT_EQ(list.GetItemText(4, 2), L"4000");
    // The keyboard moves the selection.
    KeyPress(w.hwnd(), VK_DOWN);
    EXPECT_EQ(list.Selection(), 5);
    KeyPress(w.hwnd(), VK_DOWN);
    EXPECT_EQ(list.Selection(), 5) << "the last row";
    list.Selection(0);
    EXPECT_EQ(list.Selection(), 0);
    list.Selection(99);
    EXPECT_EQ(list.Selection(), 0) << "no such row: nothing selected";
}

TEST_F(ListView, MultipleSelectionWithControlAndShift) {
    TestWindow w(TestWindow::DefaultOptions());
    w->Move(std::nullopt, std::nullopt, 500, 260);
    Make(w, 6, /*single=*/false);
    auto click = [&](int row, bool ctrl, bool shift) {
        Keys(ctrl, shift);
        const POINT p = RowPoint(row);
        MouseMove(w.hwnd(), p.x, p.y);
        LeftClick(w.hwnd(), p.x, p.y);
        Keys(false, false);
    };
    click(2, false, false);
    click(5, false, true);  // Shift: from the current row (2) to 5; the current row stays
    EXPECT_EQ(list.MultiSelectionCount(), 4);
    for (int r = 2; r <= 5; ++r) EXPECT_TRUE(list.IsSelected(r)) << r;
    EXPECT_FALSE(list.IsSelected(6));
    EXPECT_EQ(list.Selection(), 2);
    click(4, true, false);  // Ctrl on a selected row takes it out
    EXPECT_FALSE(list.IsSelected(4));
    EXPECT_EQ(list.MultiSelectionCount(), 3);
    click(6, true, false);  // and on another one adds it
    EXPECT_TRUE(list.IsSelected(6));
    EXPECT_EQ(list.MultiSelectionCount(), 4);
    click(6, false, false);  // a plain click on a selected row keeps the selection (a drag may follow)
    EXPECT_EQ(list.MultiSelectionCount(), 4);
    click(1, false, false);  // on another row it starts a new one
    EXPECT_EQ(list.MultiSelectionCount(), 1);
    EXPECT_TRUE(list.AddToSelection(3));
    EXPECT_FALSE(list.AddToSelection(3)) << "already in it";
}

TEST_F(ListView, DraggingAHeaderBorderResizesItsColumnButNotBelowTwoPixels) {
    TestWindow w(TestWindow::DefaultOptions());
    w->Move(std::nullopt, std::nullopt, 500, 260);
    Make(w, 3);
    const int y = 10 + list.HeaderHeight() / 2;
    const int border = 10 + 100 - 1;  // within 3 pixels of column 1's right edge
    SendMouse(w.hwnd(), WM_LBUTTONDOWN, border, y, MK_LBUTTON);
    SendMouse(w.hwnd(), WM_MOUSEMOVE, border + 40, y, MK_LBUTTON);
    EXPECT_EQ(list.ColumnWidth(1), 139);
    SendMouse(w.hwnd(), WM_MOUSEMOVE, 10 + 1, y, MK_LBUTTON);  // a width of 1: ignored
    EXPECT_EQ(list.ColumnWidth(1), 139);
    SendMouse(w.hwnd(), WM_MOUSEMOVE, 10 + 30, y, MK_LBUTTON);
    SendMouse(w.hwnd(), WM_LBUTTONUP, 10 + 30, y);
    EXPECT_EQ(list.ColumnWidth(1), 30);
    EXPECT_EQ(list.ContentWidth(), std::max(30 + 80 + 250, static_cast<int>(list.RowsArea().width)));
    // The columns now pass the list's width: the horizontal bar takes the rest.
    list.SetColumnWidth(3, 500);
    list.Relayout();
    EXPECT_GT(list.HorizontalBar().Maximum(), 0.f);
}

TEST_F(ListView, CellsOfMissingRowsAndNewColumns) {
    TestWindow w(TestWindow::DefaultOptions());
    Make(w, 2);
    EXPECT_EQ(list.SetItemText(9, 1, L"x"), L"");
    EXPECT_EQ(list.GetItemText(9, 1), L"");
    EXPECT_FALSE(list.IsValidCell(3, std::nullopt));
    list.InsertColumn(2, L"新", MakeFontSpec(0x0220), 40);
    EXPECT_EQ(list.ColumnCount(), 4);
    EXPECT_EQ(list.GetItemText(1, 2), L"") << "every row gets an empty cell";
    EXPECT_EQ(list.GetItemText(1, 3), L"1000");
    list.DeleteColumn(2);
    EXPECT_EQ(list.GetItemText(1, 2), L"1000");
    list.DeleteRow(1);
    EXPECT_EQ(list.GetItemText(1, 1), L"2");
}

TEST_F(ListView, ARepaintDrawsOnlyTheVisibleRowsHoweverManyThereAre) {
    TestWindow w(TestWindow::DefaultOptions());
    w->Move(std::nullopt, std::nullopt, 500, 260);
    Make(w, 10000);
    const int visible = list.RowsDrawnLastTime();
    EXPECT_LE(visible, 10);
    EXPECT_GT(visible, 0);
    list.SetFocus();
    for (int i = 0; i < 50; ++i) SendWheel(w.hwnd(), -120);
    EXPECT_EQ(list.FirstVisible(), 51);
    EXPECT_LE(list.RowsDrawnLastTime(), visible + 1);
    list.VerticalBar().Position(list.VerticalBar().Maximum());
    EXPECT_EQ(list.LastVisible(), 10000);
}

// A populated list as the program shows it: Chinese, emoji and Hangul names, both bars, a hot row and a
// selection, in both skins.
TEST_F(ListView, Screenshots) {
    const wchar_t* names[] = {L"报告.pdf", L"照片 🌊.jpg", L"한글 문서.hwp", L"资料", L"视频 🎬 2026.mp4", L"音乐.flac",
                              L"설명서.txt", L"压缩包.zip", L"表格 📊.xlsx", L"笔记.md", L"더 많은 파일.bin", L"最后一个.iso"};
    for (int skin = 0; skin < 2; ++skin) {
        LoadSkin(BuiltinResource(skin == 0 ? kDefaultSkinResource : kSecondSkinResource));
        SkinWindowOptions o = TestWindow::DefaultOptions();
        o.rect = UiRect{100, 100, 470, 220};
        o.background = ByteSet(BuiltinResource(kBackgroundResource));
        o.backgroundStyle = 2;
        TestWindow w(o);
        SkinListView l;
        ASSERT_TRUE(l.Create(w.id(), {10, 10, 450, 200}, 0, 0, false, 3, true, ArgbFromColour(0xFF8800, 150),
                             ArgbFromColour(0xC080FF, 150), ArgbFromColour(0xFFFFFF, 100)));
        const FontSpec column = MakeFontSpec(0x0220);
        l.InsertColumn(1, L"文件名", column, 140);
        l.InsertColumn(2, L"文件大小", column, 80);
        l.InsertColumn(3, L"下载地址", column, 300);
        int n = 0;
        for (const wchar_t* name : names) {
            const int row = l.AddRow(std::nullopt, std::to_wstring(++n) + L" " + name, MakeFontSpec(0x1220));
            l.SetItemText(row, 2, std::to_wstring(n * 1234567));
            l.SetItemText(row, 3, L"http://127.0.0.1:8123/file/" + std::to_wstring(n) + L"?sign=ab12cd34ef&expires=8h");
        }
        l.Refresh();
        const UiRect r = w->WindowRect();
        (void)r;
        auto point = [&](int row) {
            const auto rr = l.RowRect(row);
            return POINT{10 + 60, 10 + static_cast<int>(l.RowsArea().y + rr.y + rr.height / 2)};
        };
        const POINT selected = point(3), hot = point(5);
        MouseMove(w.hwnd(), selected.x, selected.y);
        LeftClick(w.hwnd(), selected.x, selected.y);
        MouseMove(w.hwnd(), hot.x, hot.y);
        l.HorizontalBar().Visible(true);
        l.Refresh();
        EXPECT_TRUE(SaveWindowPng(w.hwnd(), skin == 0 ? L"screenshots\\list-default.png" : L"screenshots\\list-second.png"));
    }
    LoadSkin(BuiltinResource(kDefaultSkinResource));
}

}  // namespace
