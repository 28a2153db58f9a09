/*
 * Runs the application inside a test process. The constructor loads a scenario, starts the
 * simulator on it, and builds the Application over the given engine or a NoEngine. It then
 * installs observers that count finished parses, record and dismiss prompts, and answer captchas.
 * Parse types into the boxes, clicks, and waits on that counter. The destructor removes the
 * observers, ends any running parse, then destroys the window and stops the simulator.
 */
#include "tests/app/AppHarness_win.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/TextCodec.h"

#ifndef QUILLET_SOURCE_DIR
// Without a defined source directory, the demo scenario path is taken relative to the working
// directory.
#define QUILLET_SOURCE_DIR "."
#endif

std::string Utf8(const std::string& text) { return TextToUtf8(text); }
std::string Ours(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

AppHarness::AppHarness(const std::string& scenarioJson, EngineApi* engine, bool show) {
    StartGuiTests();
    std::string json = scenarioJson;
    if (json.empty()) {
        // A missing file gives an empty string; LoadScenario then fails and the EXPECT below
        // reports its error.
        std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/tools/simulator/scenarios/demo.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        json = ss.str();
    }
    std::string error;
    std::optional<simulator::Scenario> scenario = simulator::LoadScenario(json, &error);
    EXPECT_TRUE(scenario) << error;
    if (scenario) {
        // Left null when the scenario did not load; the captcha observer checks it before use.
        sim_ = std::make_unique<simulator::ShareSimulator>(std::move(*scenario));
        EXPECT_TRUE(sim_->Start());
    }
    app_ = std::make_unique<Application>(engine ? engine : &noEngine_);
    EXPECT_TRUE(app_->Build(show));
    app_->Parse().SetFinishedObserver([this](const ParseFlow::Outcome&) { ++parsesFinished; });
    SetPromptObserver([this](HWND window, const PromptRequest& request) {
        prompts.push_back(Utf8(request.message));
        // WM_CHAR 27 is Escape, so every prompt closes as soon as it shows.
        PostMessageW(window, WM_CHAR, 27, 0);  // the user reads it and presses Escape
    });
    CaptchaDialog::SetObserver([this](CaptchaDialog& dialog) {
        ++captchasAsked;
        // "-" cancels the dialog; an empty answer is replaced by the text of the simulator's last
        // captcha.
        if (captchaAnswer_ == "-") {
            dialog.Cancel();
            return;
        }
        std::string answer = captchaAnswer_;
        if (answer.empty() && sim_ && sim_->LastCaptcha()) answer = sim_->LastCaptcha()->text;
        dialog.TypeAndConfirm(answer);
    });
}

AppHarness::~AppHarness() {
    // Both observers capture this, so they are removed before anything else is torn down.
    SetPromptObserver(nullptr);
    CaptchaDialog::SetObserver(nullptr);
    if (app_->Parse().Running()) {
        app_->Parse().Cancel();
        WaitUntil([&] { return !app_->Parse().Running(); }, 30000);
    }
    if (app_->Main().window.WindowHandle()) app_->Main().window.Destroy();
    if (sim_) sim_->Stop();
}

bool AppHarness::Parse(const std::string& linkUtf8, const std::string& codeUtf8, std::string captchaAnswer) {
    captchaAnswer_ = std::move(captchaAnswer);
    main().AddressBox().SetText(Utf8ToText(linkUtf8));
    main().CodeBox().SetText(Utf8ToText(codeUtf8));
    // Taken before the click, so a parse that finished earlier is not counted as this one.
    const int before = parsesFinished;
    ClickParse();
    // Not running right after the click means the parse was refused and there is nothing to wait
    // for.
    if (!app_->Parse().Running()) return true;  // refused at once (an empty address)
    return WaitUntil([&] { return parsesFinished > before && !app_->Parse().Running(); }, 60000);
}

void AppHarness::ClickParse() {
    const UiRect r = main().ParseButton().WindowRect();
    HWND w = main().Handle();
    // Moves onto the button before clicking, at its centre; a rect {400, 47, 60, 30} gives (430,
    // 62).
    MouseMove(w, r.x + r.width / 2, r.y + r.height / 2);
    LeftClick(w, r.x + r.width / 2, r.y + r.height / 2);
}
