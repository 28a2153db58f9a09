// The prompt box: its size from the message, its buttons by type, the results of buttons and keys, the
// owner's state given back, a second prompt while one is open.
#include "app/PromptBox.h"

#include <gtest/gtest.h>

#include "controls/SkinButton.h"
#include "controls/SkinLabel.h"
#include "controls/SkinPictureBox.h"
#include "tests/app/AppHarness_win.h"

namespace {

class PromptBoxTest : public ::testing::Test {
protected:
    // GUI support is started once for the whole suite. TearDown drops the observer so a lambda
    // holding a finished test's locals is never called again.
    static void SetUpTestSuite() { StartGuiTests(); }
    void TearDown() override { SetPromptObserver(nullptr); }
};

// Shows a prompt, lets `whileOpen` look at it and act, and returns the result.
int Prompt(HWND owner, int type, const std::function<void(HWND)>& whileOpen) {
    // The observer fires inside PromptBox while the box is open, so whileOpen sees the live
    // window. Capturing whileOpen by reference holds because PromptBox returns before Prompt does.
    SetPromptObserver([&](HWND window, const PromptRequest&) { whileOpen(window); });
    PromptRequest r;
    r.owner = owner;
    r.message = Ours("短消息");
    r.title = Ours("提示：");
    r.type = type;
    r.showEffect = 1;
    return PromptBox(r);
}

TEST_F(PromptBoxTest, AShortMessageGivesA320By140BoxWithItsButtonInPlace) {
    TestWindow owner(TestWindow::DefaultOptions(), true);
    const PromptGeometry g = MeasurePrompt(Ours("短消息"));
    // A short message measures to 320 by 140, and the window shown has exactly those outer sizes.
    EXPECT_EQ(g.windowWidth, 320);
    EXPECT_EQ(g.windowHeight, 140);
    int result = Prompt(owner.hwnd(), 64, [&](HWND window) {
        PromptView v = CurrentPrompt();
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_EQ(r.right - r.left, 320);
        EXPECT_EQ(r.bottom - r.top, 140);
        EXPECT_EQ(v.buttons[0]->Bounds(), (UiRect{238, 106, 70, 28}));
        EXPECT_EQ(Utf8(v.buttons[0]->Text()), "确定");
        // Type 64 shows one button in slot 0 and an icon; slot 1 is never created.
        EXPECT_FALSE(v.buttons[1]->Created());
        EXPECT_TRUE(v.icon->Created());
        EXPECT_EQ(v.icon->Bounds(), (UiRect{18, 36, 40, 40}));
        EXPECT_FALSE(IsWindowEnabled(owner.hwnd())) << "the owner waits";
        // Posted rather than sent, so the box's own message loop handles the key after the
        // observer returns, and the result comes back from PromptBox.
        PostMessageW(window, WM_CHAR, 13, 0);  // Enter on the focused button
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

TEST_F(PromptBoxTest, YesAndNoWithYesFocusedAndTheirResults) {
    TestWindow owner(TestWindow::DefaultOptions(), true);
    for (int type : {68, 36, 52}) {
        int result = Prompt(owner.hwnd(), type, [&](HWND window) {
            PromptView v = CurrentPrompt();
            EXPECT_EQ(Utf8(v.buttons[1]->Text()), "是");
            EXPECT_EQ(Utf8(v.buttons[0]->Text()), "否");
            // The 是 button's position is written as 214 - 48 and 64 + 44, that is (166, 108), with
            // a size of 66 by 24.
            EXPECT_EQ(v.buttons[1]->Bounds(), (UiRect{214 - 48, 64 + 44, 66, 24}));
            EXPECT_EQ(GetUiProperty(window, WindowProperty::kFocus), v.buttons[1]->Handle()) << "是 has the focus";
            PostMessageW(window, WM_CHAR, 13, 0);
        });
        // Enter on the focused 是 gives 5 for each of the three types, while clicking 否 or pressing
        // Escape gives 0.
        EXPECT_EQ(result, 5) << type;
    }
    // Clicking "否".
    int result = Prompt(owner.hwnd(), 36, [&](HWND window) {
        const UiRect r = CurrentPrompt().buttons[0]->WindowRect();
        // Button-down and button-up are posted 10 pixels into 否's rect, in window coordinates,
        // making one full click.
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.x + 10, r.y + 10));
        PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(r.x + 10, r.y + 10));
    });
    EXPECT_EQ(result, 0);
    // Escape gives 0 whatever has the focus.
    result = Prompt(owner.hwnd(), 68, [&](HWND window) { PostMessageW(window, WM_CHAR, 27, 0); });
    EXPECT_EQ(result, 0);
}

TEST_F(PromptBoxTest, AnUnknownTypeShowsOnlyTheMessageAndEscapeEndsIt) {
    TestWindow owner(TestWindow::DefaultOptions(), true);
    // The box does not know type 100, so only the message label appears and Escape is the way out.
    int result = Prompt(owner.hwnd(), 100, [&](HWND window) {
        PromptView v = CurrentPrompt();
        EXPECT_FALSE(v.icon->Created());
        EXPECT_FALSE(v.buttons[0]->Created());
        EXPECT_FALSE(v.buttons[1]->Created());
        EXPECT_EQ(Utf8(v.message->Text()), "短消息");
        PostMessageW(window, WM_CHAR, 27, 0);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(PromptBoxTest, TheOwnerGetsBackTheStateItHad) {
    TestWindow owner(TestWindow::DefaultOptions(), true);
    // Another modal window had disabled the owner already: the prompt must not enable it.
    EnableWindow(owner.hwnd(), FALSE);
    Prompt(owner.hwnd(), 64, [&](HWND window) { PostMessageW(window, WM_CHAR, 27, 0); });
    EXPECT_FALSE(IsWindowEnabled(owner.hwnd()));
    EnableWindow(owner.hwnd(), TRUE);
    // The topmost flag is given back as well as the enabled state.
    owner->Topmost(true);
    Prompt(owner.hwnd(), 64, [&](HWND window) { PostMessageW(window, WM_CHAR, 27, 0); });
    EXPECT_TRUE(owner->Topmost());
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

TEST_F(PromptBoxTest, AskingWhileOneIsOpenClosesItAndShowsNothing) {
    TestWindow owner(TestWindow::DefaultOptions(), true);
    int inner = -1;
    int shown = 0;
    SetPromptObserver([&](HWND, const PromptRequest&) {
        ++shown;
        // Runs while the first prompt is open. The inner call returns 0 at once, and the observer
        // is not called for it, so shown stays 1.
        inner = PromptBox(owner.hwnd(), Ours("第二个"), Ours("提示："));
    });
    PromptBox(owner.hwnd(), Ours("第一个"), Ours("提示："));
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(shown, 1) << "the second message was not shown";
    // Once both calls have returned, no prompt window remains open.
    EXPECT_EQ(OpenPromptWindow(), nullptr);
}

}  // namespace
