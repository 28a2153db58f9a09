// The application in a test: its main window built in process, the share-service simulator serving a
// scenario on loopback, every prompt recorded and closed (Escape) the moment it shows, and helpers that
// type into the boxes and run a parse to its end as the user would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/CaptchaDialog.h"
#include "app/PromptBox.h"
#include "engine/EngineApi.h"
#include "tests/support/GuiTestKit_win.h"
#include "tools/simulator/ShareSimulator.h"

std::string Utf8(const std::string& text);   // our text -> UTF-8
std::string Ours(const char* utf8);          // UTF-8 -> our text

// An engine that is never reached unless a test asks for it.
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

class AppHarness {
public:
    // scenarioJson: the simulator's scenario; empty: the demo scenario of the source tree.
    explicit AppHarness(const std::string& scenarioJson = {}, EngineApi* engine = nullptr, bool show = false);
    ~AppHarness();

    Application& app() { return *app_; }
    MainWindow& main() { return app_->Main(); }
    simulator::ShareSimulator& sim() { return *sim_; }
    std::string Link(const std::string& shareId) const { return sim_->ShareLink(shareId); }

    // Puts texts (UTF-8) into the two boxes, clicks "解析" and waits until the parse has ended (false when it
    // did not end in time). Prompts are answered with Escape meanwhile; a captcha with `captchaAnswer`
    // (empty: the simulator's right characters; "-": cancel).
    bool Parse(const std::string& linkUtf8, const std::string& codeUtf8, std::string captchaAnswer = {});
    // Clicks the parse button once more (stop a running parse).
    void ClickParse();

    std::vector<std::string> prompts;   // UTF-8, in order
    int captchasAsked = 0;
    int parsesFinished = 0;

private:
    NoEngine noEngine_;
    std::unique_ptr<simulator::ShareSimulator> sim_;
    std::unique_ptr<Application> app_;
    std::string captchaAnswer_;
};
