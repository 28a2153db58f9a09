// ParseFlow — from what the user typed (a share link and its extraction code) to rows of the file list, one
// per shared file with its name, size and download address.
//
// The network work runs on a worker thread that does nothing but run the share client: the texts are read
// on the user-interface thread before it starts, and every result (progress, the outcome, a captcha
// picture) comes back as a message to a window of the user-interface thread, which alone shows prompts and
// fills the list. While a parse runs the parse button reads "取消" and the status text counts the entries
// found; pressing the button stops the worker after its current request and keeps what it found. Two parses
// never run at once.
//
// When the service wants a captcha (-62 opening the share, -20 fetching an address), the user is told as
// the program always told them and is then asked for the characters; the parse continues from where it
// stopped, with the records and the position kept.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CaptchaDialog.h"
#include "app/MainWindow.h"
#include "app/TestLog.h"
#include "share/ShareClient.h"
#include "share/ShareFileRecord.h"

class ParseFlow {
public:
    // What a parse found when it ended (for the program's callers and tests).
    struct Outcome {
        int result = 1;          // the share client's answer, or ShareClient::kCancelled
        int resolveCounter = 1;  // records before this position have their address
        std::vector<ShareFileRecord> records;
    };

    ParseFlow(MainWindow& main, ShareClient& client);
    ~ParseFlow();
    ParseFlow(const ParseFlow&) = delete;
    ParseFlow& operator=(const ParseFlow&) = delete;

    // The parse button was clicked (or Enter pressed in a box): starts a parse, or stops the running one.
    void OnParseButton();
    void Start();
    void Cancel();
    [[nodiscard]] bool Running() const noexcept { return job_ != nullptr; }
    // The address box changed: a paste of text holding a link and its code ("链接: … 提取码: …",
    // "…?pwd=…") is split into both boxes. Typing is left alone (a code half typed is no code).
    void OnAddressChanged();

    [[nodiscard]] const Outcome& LastOutcome() const noexcept { return outcome_; }
    // Called once a parse has ended and its rows are in the list.
    void SetFinishedObserver(std::function<void(const Outcome&)> observer) { finished_ = std::move(observer); }
    CaptchaDialog& Captcha() noexcept { return captcha_; }

private:
    struct Job;
    static LRESULT CALLBACK SinkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RunWorker(const std::shared_ptr<Job>& job);
    void OnProgress();
    void OnDone();
    void OnCaptchaPicture();
    void RefreshCaptcha();
    void FillRows(const Job& job);
    void ShowRunning(bool running);

    MainWindow& main_;
    ShareClient& client_;
    HWND sink_ = nullptr;  // a message-only window of the UI thread: the workers' messages arrive here
    std::shared_ptr<Job> job_;
    unsigned long long startedAt_ = 0;      // tick count when the running parse began
    ProcessMemory memoryAtStart_;           // the process's memory then
    std::shared_ptr<Job> captchaJob_;
    CaptchaDialog captcha_;
    size_t addressLength_ = 0;  // characters in the address box at its last change
    Outcome outcome_;
    std::function<void(const Outcome&)> finished_;
};
