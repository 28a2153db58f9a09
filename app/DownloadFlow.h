// DownloadFlow — downloads driven from the file list's context menu: start the selected file, pause,
// continue, cancel, a new task from a typed address, restart the program, copy a row's address.
//
// A started download is an engine task that a one-second poll follows, writing status, speed, sizes, peer
// traffic, resources, percentage, remaining and elapsed time into the main window until the task is
// complete, paused, cancelled or failed. One task at a time: another is refused while the current one is
// followed or paused, so no download ever runs on where the user can no longer reach it. A failure says
// why; a start that cannot reach the engine says what is missing.
#pragma once

#include <windows.h>

#include <string>

#include "app/MainWindow.h"
#include "app/NewTaskDialog.h"
#include "engine/EngineBinding.h"
#include "engine/EngineTaskInfo.h"
#include "engine/EngineTaskParams.h"

class DownloadFlow {
public:
    enum class Phase { kNone, kFollowing, kPaused, kComplete, kCancelled, kFailed };

    DownloadFlow(MainWindow& main, EngineApi& engine, const EngineBinding* binding = nullptr);
    ~DownloadFlow();
    DownloadFlow(const DownloadFlow&) = delete;
    DownloadFlow& operator=(const DownloadFlow&) = delete;

    // The list was right-clicked: the context menu opens.
    void PopUpMenu();
    // An item of the context menu reported ControlEvent `code`.
    void OnMenuItem(ControlHandle sender, int code);
    // Starts a task; `owner` is the window any prompt belongs to. False when it was refused or the engine
    // could not be reached (the user has been told why).
    bool StartTask(HWND owner, const std::string& address, const std::string& name);
    void Pause();
    void Continue();
    void Cancel();
    // One poll of the engine (the timer's tick).
    void Tick();
    // The main window is about to close: asks while a download runs. True when it may close.
    bool ConfirmClose();
    // Stops the current task so that the engine keeps its progress (before a restart or an exit).
    void StopForExit();

    [[nodiscard]] Phase CurrentPhase() const noexcept { return phase_; }
    [[nodiscard]] EngineTask Task() const noexcept { return task_; }
    [[nodiscard]] bool TimerRunning() const noexcept { return timerRunning_; }
    [[nodiscard]] int ElapsedSeconds() const noexcept { return elapsed_; }
    [[nodiscard]] const std::string& SaveDirectory() const noexcept { return saveDirectory_; }
    NewTaskDialog& Dialog() noexcept { return dialog_; }

private:
    static LRESULT CALLBACK TimerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void SetTimerRunning(bool on);
    void ResetBar();
    void Status(const char* utf8);
    void StartSelectedRow();
    void OpenNewTask();
    void CopySelectedAddress();
    void RestartProgram();

    MainWindow& main_;
    EngineApi& engine_;
    const EngineBinding* binding_;
    EngineTaskParams params_;
    EngineTaskInfo info_;
    EngineTask task_ = 0;
    Phase phase_ = Phase::kNone;
    HWND timerWindow_ = nullptr;
    bool timerRunning_ = false;
    int elapsed_ = 0;
    std::string saveDirectory_;
    NewTaskDialog dialog_;
};
