// The main window as the program builds it: every control's place, texts and the statistics panel that
// follows the pointer over the progress bar.
#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include "app/Application.h"
#include "tests/app/AppHarness_win.h"
#include "skin/Toolkit.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

// Has no per-test state; each test builds its own harness or application.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite.
    static void SetUpTestSuite() { StartGuiTests(); }
};


TEST_F(MainWindowTest, EveryControlInItsPlaceWithItsText) {
    // A default harness: the demo scenario, a NoEngine and a hidden window.
    AppHarness h;
    MainWindow& m = h.main();
    EXPECT_EQ(m.window.Width(), 500);
    EXPECT_EQ(m.window.Height(), 350);
    EXPECT_EQ(Utf8(m.Status().Text()), "[ 初始化完毕 ]");
    // Bounds compare as {x, y, width, height}, not as two corners.
    EXPECT_EQ(m.Status().Bounds(), (UiRect{210, 80, 120, 24}));
    EXPECT_EQ(Utf8(m.labels[0].Text()), "地址：");
    EXPECT_EQ(Utf8(m.labels[1].Text()), "提取码：");
    EXPECT_EQ(m.AddressBox().Bounds(), (UiRect{86, 50, 300, 24}));
    EXPECT_EQ(m.CodeBox().Bounds(), (UiRect{97, 80, 80, 24}));
    EXPECT_EQ(m.ParseButton().Bounds(), (UiRect{400, 47, 60, 30}));
    EXPECT_EQ(Utf8(m.ParseButton().Text()), "解析");
    EXPECT_EQ(m.ParseButton().Style(), 1);
    EXPECT_EQ(Utf8(m.ParseButton().Tooltip()), "解析百度云内容");
    EXPECT_EQ(m.progress.Bounds(), (UiRect{30, 317, 450, 24}));
    EXPECT_EQ(Utf8(m.progress.Text()), "0%");
    EXPECT_EQ(m.fileList.Bounds(), (UiRect{30, 108, 450, 200}));
    EXPECT_EQ(m.fileList.ColumnCount(), 3);
    const struct {
        const char* title;
        int width;
    } columns[] = {{"文件名", 100}, {"文件大小", 80}, {"下载地址", 250}};
    // Columns are numbered from 1, so column c takes entry c - 1 of the table.
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(TextToUtf8(TextFromWide(m.fileList.ColumnTitle(c))), columns[c - 1].title);
        EXPECT_EQ(m.fileList.ColumnWidth(c), columns[c - 1].width);
    }
    EXPECT_EQ(m.statsPanel.Bounds(), (UiRect{348, 122, 130, 188}));
    const char* statistics[] = {"速度：", "总大小：", "已下载：", "P2P：", "资源数：", "", ""};
    const int tops[] = {5, 30, 57, 82, 108, 134, 159};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Utf8(m.labels[2 + i].Text()), statistics[i]);
        // Every statistics label sits at x 5, 120 by 24, with tops from the table.
        EXPECT_EQ(m.labels[2 + i].Bounds(), (UiRect{5, tops[i], 120, 24}));
        // The labels belong to the panel, so their bounds are relative to it rather than to the
        // window.
        EXPECT_EQ(m.labels[2 + i].Parent(), m.statsPanel.Handle());
    }
    EXPECT_EQ(m.strips[0].Bounds(), (UiRect{0, 40, 500, 60}));
    EXPECT_EQ(m.strips[1].Bounds(), (UiRect{0, 220, 500, 60}));
    EXPECT_EQ(m.flip.Left(), 300);
    EXPECT_EQ(m.flip.Width(), 70);
    EXPECT_EQ(m.flip.Angle(), 180) << "starts turned";
}

TEST_F(MainWindowTest, TheStatisticsPanelFollowsThePointerOverTheProgressBar) {
    AppHarness h;
    MainWindow& m = h.main();
    HWND w = m.Handle();
    // Starts at y 200, inside the file list (108 to 308) and off the progress bar.
    MouseMove(w, 250, 200);
    // Y 330 is inside the bar, whose rows run from 317 to 341.
    MouseMove(w, 250, 330);  // onto the progress bar
    EXPECT_TRUE(m.statsPanel.Visible());
    MouseMove(w, 250, 200);  // off it
    EXPECT_FALSE(m.statsPanel.Visible());
    // X 100 is still within the bar's 30 to 480, so the panel shows again.
    MouseMove(w, 100, 330);
    EXPECT_TRUE(m.statsPanel.Visible());
}

TEST_F(MainWindowTest, AFileThatIsNoPictureKeepsTheBackgroundAndSaysWhy) {
    AppHarness h;
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // Creates an empty file with a unique name in the temporary folder.
    GetTempFileNameW(dir, L"qbg", 0, file);
    HANDLE f = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    // Writes the 20 bytes of the text, which are not any picture format.
    WriteFile(f, "not a picture at all", 20, &n, nullptr);
    CloseHandle(f);
    // Samples a pixel above the first strip (which starts at y 40) before the attempt, so a
    // changed background would show as a difference.
    const WinColour before = WindowRgb(h.main().Handle(), 250, 25);
    EXPECT_FALSE(h.app().UseBackgroundFile(file));
    // Exactly one prompt, with no others before or after it.
    EXPECT_EQ(h.prompts, (std::vector<std::string>{"这不是一张图片，背景没有改变。"}));
    EXPECT_EQ(WindowRgb(h.main().Handle(), 250, 25), before);
    DeleteFileW(file);
}

TEST_F(MainWindowTest, ShownItIsOnScreenWithItsPicture) {
    NoEngine engine;
    // Its own Application rather than a harness, so Build(true) shows the window; no simulator
    // runs.
    Application app(&engine);
    ASSERT_TRUE(app.Build(true));
    HWND w = app.Main().Handle();
    // Pixels are read only after the window's animation has ended.
    ASSERT_TRUE(WaitUntil([&] { return !app.Main().window.IsAnimating(); }));
    // Building calls the engine's Init exactly once.
    EXPECT_EQ(engine.inits, 1);
    const ArgbColour centre = WindowPixel(w, 250, 200);
    // The top byte is alpha; 0xFF means the centre pixel is fully opaque.
    EXPECT_EQ(centre >> 24, 0xFFu) << std::hex << centre;
    EXPECT_TRUE(IsWindowVisible(w));
    // Written relative to the working directory.
    EXPECT_TRUE(SaveWindowPng(w, L"screenshots\\main-window.png"));
    app.Main().window.Destroy();
}

}  // namespace
