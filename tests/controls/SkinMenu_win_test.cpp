// Pop-up menus: the item and separator grid, widths from the longest text, opening flipped at the screen's
// edges and kept on it, closing (item released, Escape, WM_CLOSE keeps the window), the order of events
// for the application, a submenu beside its menu.
#include "controls/SkinMenu.h"

#include <gtest/gtest.h>

#include "controls/MenuPlacement.h"
#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"
#include "skin/Toolkit.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

// Fixture for the pop-up menu tests; StartGuiTests runs once, before the first test of the suite.
class Menu : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};

// Turns a UTF-8 literal into the program's text type through Utf8ToText, so the Chinese captions
// below can be written directly in the source.
std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

TEST_F(Menu, ItemsAndSeparatorsSitOnTheGrid) {
    TestWindow w;
    SkinMenu menu;
    // Once Create has succeeded for a menu, a second Create on it fails.
    ASSERT_TRUE(menu.Create(w.id(), 1));
    EXPECT_FALSE(menu.Create(w.id())) << "created once";
    // Kind 1 adds a separator and kind 0 an item, so positions 5 and 7 are separators.
    const int kinds[] = {0, 0, 0, 0, 1, 0, 1, 0};
    for (int kind : kinds) menu.AddItem(0, T("项目"), std::nullopt, "", 0, kind, nullptr);
    EXPECT_EQ(menu.EntryCount(), 8);
    EXPECT_EQ(menu.SeparatorCount(), 2);
    // Items are 26 high from top 2: 2, 28, 54, 80. Item 4 ends at 106, the separator sits at
    // 107..108 and item 6 starts at 109. Likewise 136..137 and 138, and item 8 ends at 164 under a
    // popup 166 high. The zeros mark separator slots that are skipped.
    const int itemTops[] = {2, 28, 54, 80, 0, 109, 0, 138};
    for (int i = 1; i <= 8; ++i) {
        if (kinds[i - 1] == 1) continue;
        ASSERT_NE(menu.Item(i), nullptr) << i;
        EXPECT_EQ(menu.Item(i)->Top(), itemTops[i - 1]) << i;
        EXPECT_EQ(menu.Item(i)->Height(), 26);
    }
    // Separators are numbered on their own, 1 and 2, apart from the item positions.
    EXPECT_EQ(menu.Separator(1)->Top(), 107);
    EXPECT_EQ(menu.Separator(2)->Top(), 136);
    EXPECT_EQ(menu.Separator(1)->Height(), 2);
    EXPECT_EQ(menu.PopupHeight(), 166);
    // Position 5 holds a separator, so there is no item handle for it.
    EXPECT_EQ(menu.ItemHandle(5), 0) << "a separator's position has no item";
}

TEST_F(Menu, TheWidthFollowsTheLongestText) {
    TestWindow w;
    SkinMenu a, b;
    a.Create(w.id());
    a.AddItem(0, T("下载"), std::nullopt, "", 0, 0, nullptr);
    // A single short caption leaves the menu at its 100-pixel minimum width.
    EXPECT_EQ(a.MenuWidth(), 100);
    a.AddItem(0, T("六个字的项目"), std::nullopt, "", 0, 0, nullptr);
    EXPECT_EQ(a.MenuWidth(), 100) << "15.8 x 6 = 94.8 is not above 100";
    b.Create(w.id());
    b.AddItem(0, T("十个字的菜单项目名称"), std::nullopt, "", 0, 0, nullptr);
    // A ten-character caption widens the menu past that minimum, and the item is 4 pixels narrower
    // than the menu.
    EXPECT_EQ(b.MenuWidth(), 208);
    EXPECT_EQ(b.Item(1)->Width(), 204);
}

TEST_F(Menu, OpensFlippedAtTheEdgesAndStaysOnTheScreen) {
    SkinWindowOptions o = TestWindow::DefaultOptions();
    TestWindow w(o, true);
    SkinMenu menu;
    menu.Create(w.id());
    for (int i = 0; i < 4; ++i) menu.AddItem(0, T("项目"), std::nullopt, "", 0, 0, nullptr);
    // Size of the primary screen in pixels, used to aim the pointer at its right and bottom edges.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT r;
    // Near the right edge: to the left of the pointer.
    SetCursorPos(sw - 20, 300);
    // PopUp takes a point relative to the window, so the screen point has the window's left and
    // top taken off.
    menu.PopUp(sw - 20 - w->Left(), 300 - w->Top());
    GetWindowRect(menu.PopupWindow().WindowHandle(), &r);
    EXPECT_EQ(r.right, sw - 20) << "its right edge at the point";
    menu.Close();
    // Near the bottom: above the point, 5 pixels higher than its height.
    SetCursorPos(300, sh - 10);
    menu.PopUp(300 - w->Left(), sh - 10 - w->Top());
    GetWindowRect(menu.PopupWindow().WindowHandle(), &r);
    // For example, with a screen 1080 high and a popup 166 high, the top is 1080 - 10 - 5 - 166 =
    // 899.
    EXPECT_EQ(r.top, sh - 10 - 5 - menu.PopupHeight());
    menu.Close();
    // Far outside: kept inside the work area.
    menu.PopUp(5000, 5000);
    GetWindowRect(menu.PopupWindow().WindowHandle(), &r);
    RECT work;
    // SPI_GETWORKAREA gives the desktop minus the taskbar, which is the rectangle the popup must
    // stay inside.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    menu.Close();
}

TEST_F(Menu, ReleasingAnItemClosesThePopupBeforeTheApplicationHearsTheClick) {
    TestWindow w(TestWindow::DefaultOptions(), true);
    SkinMenu menu;
    menu.Create(w.id());
    std::vector<std::string> order;
    // Filled in after PopUp; the callback reads it only when the click arrives, by which time it
    // is set.
    HWND popup = nullptr;
    menu.AddItem(0, T("下载"), std::nullopt, "", 0, 0,
                 [&](HWND, ControlHandle, int code, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
                     // Records whether the popup was still visible at the moment the application
                     // received kLeftClick.
                     if (code == ControlEvent::kLeftClick)
                         order.push_back(IsWindowVisible(popup) ? "click while open" : "click after close");
                     return std::intptr_t(0);
                 });
    menu.PopUp(20, 20);
    popup = menu.PopupWindow().WindowHandle();
    ASSERT_TRUE(IsWindowVisible(popup));
    ASSERT_TRUE(menu.IsOpen());
    // Client point (40, 14) falls inside the first item, which spans rows 2 to 27.
    LeftClick(popup, 40, 14);
    // Exactly one entry is expected: the click is reported once, and only after the popup has been
    // hidden.
    EXPECT_EQ(order, (std::vector<std::string>{"click after close"}));
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_TRUE(IsWindow(popup)) << "hidden, not destroyed";
}

TEST_F(Menu, CloseMessagesHideAndEscapeCloses) {
    TestWindow w(TestWindow::DefaultOptions(), true);
    SkinMenu menu;
    menu.Create(w.id());
    menu.AddItem(0, T("下载"), std::nullopt, "", 0, 0, nullptr);
    menu.PopUp(20, 20);
    HWND popup = menu.PopupWindow().WindowHandle();
    // WM_CLOSE is sent straight to the popup's window procedure, the way a system close request
    // would reach it.
    SendMessageW(popup, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(popup)) << "WM_CLOSE never destroys a menu";
    // Re-opening uses the same window, which shows it survived WM_CLOSE.
    menu.PopUp(20, 20);
    ASSERT_TRUE(IsWindowVisible(popup));
    KeyPress(popup, VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_FALSE(menu.IsOpen());
    // A click elsewhere takes the focus away, which hides it.
    menu.PopUp(20, 20);
    ASSERT_TRUE(IsWindowVisible(popup));
    SetForegroundWindow(w.hwnd());
    SetFocus(w.hwnd());
    // PumpMessages lets the focus-change messages run before visibility is checked.
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(popup));
}

TEST_F(Menu, DestroyingTheMenuTakesItsPopupWithIt) {
    TestWindow w;
    // Held in a unique_ptr, so Destroy runs while the object still exists and its destructor
    // follows at the end of the test.
    auto menu = std::make_unique<SkinMenu>();
    menu->Create(w.id());
    menu->AddItem(0, T("下载"), std::nullopt, "", 0, 0, nullptr);
    HWND popup = menu->PopupWindow().WindowHandle();
    // The popup is one of the program's skin windows, so destroying the menu should take exactly
    // one window out of SkinWindowList.
    const int windowsBefore = static_cast<int>(SkinWindowList().size());
    menu->Destroy();
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(static_cast<int>(SkinWindowList().size()), windowsBefore - 1);
}

// The program's context menu with its icons, and a submenu opened from an item, in both skins.
TEST_F(Menu, Screenshots) {
    // Empty strings mark the positions that become separators.
    const char* texts[] = {"下载", "暂停", "继续", "取消", "", "新建", "", "重启程序"};
    const std::string_view icons[] = {kMenuDownloadResource, kMenuPauseResource, kMenuContinueResource,
                                      kMenuCancelResource,   {},                 kMenuNewResource,
                                      {},                    kMenuRestartResource};
    for (int skin = 0; skin < 2; ++skin) {
        LoadSkin(BuiltinResource(skin == 0 ? kDefaultSkinResource : kSecondSkinResource));
        SkinWindowOptions o = TestWindow::DefaultOptions();
        o.background = ByteSet(BuiltinResource(kBackgroundResource));
        o.backgroundStyle = 2;
        TestWindow w(o, true);
        SkinMenu menu, sub;
        menu.Create(w.id(), 1);
        sub.CreateSubmenu(w.id());
        for (int i = 0; i < 8; ++i) {
            // A caption whose first character is zero marks a separator.
            const bool separator = texts[i][0] == 0;
            // Index 5 is position 6, the "新建" item, and it alone gets kind 2; that is also the
            // item hovered below before the submenu opens.
            menu.AddItem(i, T(texts[i]), MakeFontSpec(0x1220), icons[i].empty() ? std::string_view() : BuiltinResource(icons[i]), 0,
                         separator ? 1 : (i == 5 ? 2 : 0), nullptr);
        }
        sub.AddSubmenuItem(0, T("从地址新建"), MakeFontSpec(0x1220), BuiltinResource(kMenuNewResource), 0, 0, nullptr);
        sub.AddSubmenuItem(0, T("从剪贴板新建"), MakeFontSpec(0x1220), "", 0, 3, nullptr);
        menu.PopUp(30, 30);
        HWND popup = menu.PopupWindow().WindowHandle();
        // 12 pixels under item 6's top is inside its 26-pixel height.
        const POINT hover{40, menu.Item(6)->Top() + 12};
        MouseMove(popup, hover.x, hover.y);
        TickControl(menu.Item(6)->Handle(), -1, 20);
        sub.PopUpSubmenu();
        EXPECT_TRUE(IsWindowVisible(popup)) << "the submenu keeps its menu open";
        const std::wstring name = skin == 0 ? L"default" : L"second";
        EXPECT_TRUE(SaveWindowPng(popup, L"screenshots\\parts\\menu-" + name + L".png"));
        EXPECT_TRUE(SaveWindowPng(sub.PopupWindow().WindowHandle(), L"screenshots\\parts\\submenu-" + name + L".png"));
        // Joins the two saved images into one strip per skin.
        EXPECT_TRUE(SavePngStrip({L"screenshots\\parts\\menu-" + name + L".png", L"screenshots\\parts\\submenu-" + name + L".png"},
                                 L"screenshots\\menu-" + name + L".png"));
        sub.Close();
        // Clearing the shared submenuActive flag after the submenu closes keeps it from carrying
        // over into the next skin's menu.
        MenuPopup().submenuActive = false;
        menu.Close();
    }
    // Puts the default skin back for the tests that follow.
    LoadSkin(BuiltinResource(kDefaultSkinResource));
}

}  // namespace
