#include "skin/SkinImageSet.h"
#include "skin/Toolkit.h"
#include "skin/ToolkitDefaults.h"
#include "tests/skin/DrawTestSupport_win.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Toolkit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartToolkitForTests(); }

    void TearDown() override {
        for (HWND w : windows_) DestroyWindow(w);
    }

    // A visible pop-up of that class, not activated. (Wine hands activated windows to the window manager,
    // and without one, hiding or destroying such a window waits two seconds for it; tests that need the
    // focus pay that, the others avoid it.)
    HWND Popup(const wchar_t* className) {
        HWND w = CreateWindowExW(0, className, L"", WS_POPUP, 100 + 30 * int(windows_.size()), 100, 80, 60, nullptr,
                                 nullptr, nullptr, nullptr);
        if (w) {
            windows_.push_back(w);
            SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        return w;
    }

    // Makes `w` the active, focused window of this thread the way a click would, and lets the resulting
    // messages be delivered.
    static void Activate(HWND w) {
        SetForegroundWindow(w);
        SetActiveWindow(w);
        SetFocus(w);
        Pump();
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    // A pop-up of `className` beside an ordinary window (`*other`), activated; null when either could not be
    // made.
    HWND ActivatedBesideAnother(const wchar_t* className, HWND* other) {
        *other = Popup(kWindowClassName);
        HWND w = Popup(className);
        if (!*other || !w) return nullptr;
        Activate(w);
        return w;
    }

    // Runs a focus scenario until no window outside this thread took the focus while it ran, and gives what
    // it saw. On the X display the window manager answers activations asynchronously; when it lags (the
    // machine busy with other tests), it now and then hands the focus to a window of its own for a moment,
    // which closes menus exactly as a click elsewhere would, and is no part of the scenario. Each attempt
    // gets fresh windows.
    template <class Scenario>
    auto Undisturbed(Scenario scenario) {
        constexpr int kAttempts = 5;
        for (int attempt = 1;; ++attempt) {
            focusLostOutside_ = 0;
            HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchFocus, nullptr, GetCurrentThreadId());
            auto seen = scenario();
            Pump();
            if (hook) UnhookWindowsHookEx(hook);
            if (!hook) ADD_FAILURE() << "no hook to watch the focus with";
            if (focusLostOutside_ == 0 || !hook) return seen;
            if (attempt == kAttempts) {
                ADD_FAILURE() << "the focus was taken by another program in every one of " << kAttempts << " runs";
                return seen;
            }
            for (HWND w : windows_) DestroyWindow(w);
            windows_.clear();
            Pump();
        }
    }

    std::vector<HWND> windows_;

private:
    // WM_KILLFOCUS names the window that gets the focus when it is one of this thread's; none means the
    // focus left for another program.
    static LRESULT CALLBACK WatchFocus(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_KILLFOCUS && call->wParam == 0) ++focusLostOutside_;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline int focusLostOutside_ = 0;
};

}  // namespace

TEST_F(Toolkit, InitialisationSetsUpTheProcessWideState) {
    EXPECT_TRUE(ToolkitInitialised());
    EXPECT_TRUE(GdiplusRunning());
    EXPECT_EQ(UpdateRectMessage(), RegisterWindowMessageA("Qe_Msg_WM_UPDATERECT"));
    EXPECT_GE(UpdateRectMessage(), 0xC000u) << "a registered message id";
    EXPECT_NE(DefaultWindowProcedure(), nullptr);
    EXPECT_NE(AlphaBlendRoutine(), nullptr);

    for (const wchar_t* name : {kWindowClassName, kDropDownClassName, kMenuClassName, kSubmenuClassName}) {
        WNDCLASSEXW wc{sizeof wc};
        ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), name, &wc)) << "class registered";
        EXPECT_EQ(wc.style, UINT(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
        EXPECT_EQ(wc.hCursor, nullptr) << "windows set their cursor themselves";
        EXPECT_EQ(wc.hbrBackground, nullptr) << "windows paint their whole area";
    }
    WNDCLASSEXW window{sizeof window};
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kWindowClassName, &window));
    EXPECT_EQ(window.lpfnWndProc, DefaultWindowProcedure());

    // The built-in default skin is loaded.
    EXPECT_EQ(SkinImages().DecodedCount(), SkinImageSet::kDecodedCount);
    EXPECT_EQ(SkinImages().titleButtonMargins, (TitleButtonMargins{1, 0}));

    InitToolkit();  // a second call changes nothing
    EXPECT_EQ(DefaultFontSize(), 12);
}

TEST_F(Toolkit, DefaultsAfterInitialisation) {
    // The test prefix maps 微软雅黑 to an installed CJK font, so the first choice is taken.
    EXPECT_TRUE(FontFamilyExists(L"微软雅黑"));
    EXPECT_EQ(DefaultFace(), TextFromWide(L"微软雅黑"));
    EXPECT_EQ(DefaultFontSize(), 12);
    EXPECT_EQ(DefaultTextColour(), 0xFE000000u);
    EXPECT_EQ(DefaultSecondColour(), 0xFEFFFFFFu);
    EXPECT_EQ(DefaultTextStyle(), 0x1250u);
    EXPECT_EQ(TextRenderingHint(), 3);
    EXPECT_EQ(DefaultWindowStyle(), 43u);
    EXPECT_TRUE(TransitionAnimations());
    EXPECT_TRUE(DefaultWindowBackground().empty());

    const FontSpec spec = MakeFontSpec();
    EXPECT_EQ(spec.style, 0x1250u);
    EXPECT_EQ(spec.size, 12);
    EXPECT_EQ(spec.colour, 0xFE000000u);
    EXPECT_EQ(spec.secondColour, 0xFEFFFFFFu);
    EXPECT_EQ(spec.face, L"微软雅黑");
    EXPECT_EQ(DefaultFontSpec().face, spec.face);
}

TEST_F(Toolkit, FaceFallsBackToSongTi) {
    EXPECT_EQ(ChooseDefaultFace([](std::wstring_view) { return false; }), L"宋体");
    EXPECT_EQ(ChooseDefaultFace([](std::wstring_view face) { return face == L"微软雅黑"; }), L"微软雅黑");
    EXPECT_FALSE(FontFamilyExists(L"Quillet No Such Family"));
    EXPECT_FALSE(FontFamilyExists(L""));
}

TEST_F(Toolkit, AccessorsReplaceOnlyWhatIsGivenAndFontSpecsCopyTheDefaultsOfTheirMoment) {
    const int savedSize = DefaultFontSize();
    const std::string savedFace = DefaultFace();
    const ArgbColour savedColour = DefaultTextColour();

    EXPECT_EQ(DefaultFontSize(20), 20) << "the new value is returned";
    EXPECT_EQ(DefaultFontSize(), 20);
    const std::string song = TextFromWide(L"宋体");
    EXPECT_EQ(DefaultFace(song), song);
    const FontSpec before = MakeFontSpec();
    DefaultFontSize(savedSize);
    DefaultFace(savedFace);
    EXPECT_EQ(before.size, 20) << "a FontSpec keeps the defaults it was made with";
    EXPECT_EQ(before.face, L"宋体");

    // Every member given: nothing from the defaults.
    const FontSpec given = MakeFontSpec(FontStyle::kBold, TextFromWide(L"宋体"), 30, 0xFF112233, 0x80445566);
    EXPECT_EQ(given.style, FontStyle::kBold);
    EXPECT_EQ(given.face, L"宋体");
    EXPECT_EQ(given.size, 30);
    EXPECT_EQ(given.colour, 0xFF112233u);
    EXPECT_EQ(given.secondColour, 0x80445566u);
    // Some given: the rest from the defaults.
    const FontSpec some = MakeFontSpec(std::nullopt, std::nullopt, 16, std::nullopt, 0xFF0000FF);
    EXPECT_EQ(some.style, DefaultTextStyle());
    EXPECT_EQ(some.size, 16);
    EXPECT_EQ(some.colour, savedColour);
    EXPECT_EQ(some.secondColour, 0xFF0000FFu);

    const ByteSet picture("\x89PNG\r\n\x1a\n", 8);
    EXPECT_EQ(DefaultWindowBackground(picture), picture);
    EXPECT_EQ(DefaultWindowBackground(ByteSet()), ByteSet());
    EXPECT_FALSE(TransitionAnimations(false));
    EXPECT_TRUE(TransitionAnimations(true));
}

TEST_F(Toolkit, PopupsIgnoreWmClose) {
    for (const wchar_t* name : {kDropDownClassName, kMenuClassName, kSubmenuClassName}) {
        HWND w = Popup(name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 0);
        EXPECT_TRUE(IsWindow(w));
        EXPECT_TRUE(IsWindowVisible(w));
    }
}

TEST_F(Toolkit, DropDownHidesWhenItLosesTheFocus) {
    struct Seen {
        bool focused = false, visibleAfter = true, existsAfter = false;
    };
    const Seen seen = Undisturbed([&] {
        Seen s;
        HWND other = nullptr;
        HWND dropDown = ActivatedBesideAnother(kDropDownClassName, &other);
        if (!dropDown) return s;
        s.focused = GetFocus() == dropDown;
        Activate(other);
        s.visibleAfter = IsWindowVisible(dropDown);
        s.existsAfter = IsWindow(dropDown);
        return s;
    });
    EXPECT_TRUE(seen.focused);
    EXPECT_FALSE(seen.visibleAfter);
    EXPECT_TRUE(seen.existsAfter);
}

TEST_F(Toolkit, MenuStaysOpenWhileTheFocusIsInItsSubmenuAndBothCloseTogether) {
    struct Seen {
        bool menuFocused = false, menuIsFirstLevel = false, flagAfterMenu = true;
        bool submenuFocused = false, menuOpenWithSubmenu = false, submenuOpen = false, submenuRecorded = false;
        bool submenuOpenAfterOther = true, menuOpenAfterOther = true;
        bool flagAfterReactivation = true, menuOpenAtTheEnd = true;
    };
    const Seen seen = Undisturbed([&] {
        Seen s;
        HWND other = nullptr;
        HWND menu = ActivatedBesideAnother(kMenuClassName, &other);
        if (!menu) return s;
        s.menuFocused = GetFocus() == menu;
        s.menuIsFirstLevel = MenuPopup().firstLevelMenu == menu;
        s.flagAfterMenu = MenuPopup().submenuActive;

        // The focus moves into a submenu: both stay open.
        HWND submenu = Popup(kSubmenuClassName);
        if (!submenu) return s;
        Activate(submenu);
        s.submenuFocused = GetFocus() == submenu;
        s.menuOpenWithSubmenu = IsWindowVisible(menu);
        s.submenuOpen = IsWindowVisible(submenu);
        s.submenuRecorded = MenuPopup().submenu == submenu;

        // The focus moves anywhere else: both close.
        Activate(other);
        s.submenuOpenAfterOther = IsWindowVisible(submenu);
        s.menuOpenAfterOther = IsWindowVisible(menu);

        // A menu losing the focus to anything but a submenu closes by itself.
        ShowWindow(menu, SW_SHOW);
        Activate(menu);
        s.flagAfterReactivation = MenuPopup().submenuActive;
        Activate(other);
        s.menuOpenAtTheEnd = IsWindowVisible(menu);
        return s;
    });
    EXPECT_TRUE(seen.menuFocused);
    EXPECT_TRUE(seen.menuIsFirstLevel);
    EXPECT_FALSE(seen.flagAfterMenu);
    EXPECT_TRUE(seen.submenuFocused);
    EXPECT_TRUE(seen.menuOpenWithSubmenu);
    EXPECT_TRUE(seen.submenuOpen);
    EXPECT_TRUE(seen.submenuRecorded);
    EXPECT_FALSE(seen.submenuOpenAfterOther);
    EXPECT_FALSE(seen.menuOpenAfterOther);
    EXPECT_FALSE(seen.flagAfterReactivation) << "activating a first-level menu clears the flag";
    EXPECT_FALSE(seen.menuOpenAtTheEnd);
}

TEST_F(Toolkit, SubmenuClosingBackIntoItsMenuKeepsTheMenu) {
    struct Seen {
        bool submenuOpen = true, menuOpen = false;
    };
    const Seen seen = Undisturbed([&] {
        Seen s;
        HWND menu = Popup(kMenuClassName);
        Activate(menu);
        HWND submenu = Popup(kSubmenuClassName);
        Activate(submenu);
        Activate(menu);  // back to the parent: the parent's activation clears the flag first
        s.submenuOpen = IsWindowVisible(submenu);
        s.menuOpen = IsWindowVisible(menu);
        return s;
    });
    EXPECT_FALSE(seen.submenuOpen);
    EXPECT_TRUE(seen.menuOpen);
}
