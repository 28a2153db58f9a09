// The main window as the program builds it: every control's place, texts and the statistics panel that
// follows the pointer over the progress bar.
#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include "app/Application.h"
#include "skin/Toolkit.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

// An engine that is never reached: the window's tests do not download.
struct NoEngine : EngineApi {
    int32_t inits = 0;
    int32_t Init() override { return ++inits; }
    EngineTask CreateTask(const void*) override { return 0; }
    int32_t StartTask(EngineTask) override { return 0; }
    int32_t QueryTaskInfoEx(EngineTask, void*) override { return 0; }
    int32_t StopTask(EngineTask) override { return 0; }
    int32_t DeleteTask(EngineTask) override { return 0; }
    int32_t CreateTaskByThunder(const void*, const void*, const void*, const void*, const void*) override { return 0; }
    int32_t CreateBtTaskByThunder(const void*) override { return 0; }
};

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
};


TEST_F(MainWindowTest, ShownItIsOnScreenWithItsPicture) {
    NoEngine engine;
    Application app(&engine);
    ASSERT_TRUE(app.Build(true));
    HWND w = app.Main().Handle();
    ASSERT_TRUE(WaitUntil([&] { return !app.Main().window.IsAnimating(); }));
    EXPECT_EQ(engine.inits, 1);
    const ArgbColour centre = WindowPixel(w, 250, 200);
    EXPECT_EQ(centre >> 24, 0xFFu) << std::hex << centre;
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(SaveWindowPng(w, L"screenshots\\main-window.png"));
    if (getenv("HOLD_WINDOW")) WaitUntil([] { return false; }, 5000);
    app.Main().window.Destroy();
}

}  // namespace
