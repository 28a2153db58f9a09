/*
 * Follows one engine download at a time from the file list's context menu. OnMenuItem sends each
 * left-clicked item to start, pause, continue, cancel, new task, restart or copy address.
 * StartTask fills the parameter and info records, then creates and starts an engine task and arms
 * a one-second timer on a hidden message-only window. Each WM_TIMER runs Tick, which reads the
 * task's info, maps its state to a status line and a phase, and stops the timer on complete,
 * paused, cancelled or failed. Tick then writes the formatted figures into the statistics labels
 * and the progress bar. Every action checks task_ and phase_, and Pause leaves the change of phase
 * to the next tick.
 */
#include "app/DownloadFlow.h"

#include <shlobj.h>

#include <cstring>

#include "app/DownloadFailureText.h"
#include "app/ProgressFormat.h"
#include "app/PromptBox.h"
#include "app/Restart.h"
#include "app/SafeName.h"
#include "app/TestLog.h"
#include "base/WinHandles.h"
#include "engine/xldl/XldlCodes.h"

namespace {

std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

constexpr wchar_t kTimerClass[] = L"Quillet.PollTimer";
constexpr UINT_PTR kPollTimer = 1;

// Returns the desktop path with a trailing backslash, so a file name can be appended directly. On
// failure the result is empty.
std::string DesktopFolder() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    std::string folder = TextFromWide(path);
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

// Puts UTF-16 text on the clipboard; false when the clipboard could not be had.
bool CopyText(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    bool ok = false;
    EmptyClipboard();
    // The size includes the terminating null, which the memcpy below also copies.
    UniqueHGlobal memory(GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)));
    if (memory) {
        if (void* p = GlobalLock(memory.get())) {
            std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            GlobalUnlock(memory.get());
            if (SetClipboardData(CF_UNICODETEXT, memory.get())) {
                (void)memory.release();  // the clipboard owns it now
                ok = true;
            }
        }
    }
    // Reached on every path once the clipboard has been opened, so the clipboard is always closed
    // again.
    CloseClipboard();
    return ok;
}

}  // namespace

DownloadFlow::DownloadFlow(MainWindow& main, EngineApi& engine, const EngineBinding* binding)
    : main_(main), engine_(engine), binding_(binding), info_(&engine) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TimerProcedure;
    wc.lpszClassName = kTimerClass;
    RegisterClassExW(&wc);
    // HWND_MESSAGE makes the window message-only: it is never shown and exists only to receive the
    // poll timer's WM_TIMER.
    timerWindow_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Lets the static window procedure find this flow. The destructor destroys the window, so the
    // pointer never outlives the flow.
    SetWindowLongPtrW(timerWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

DownloadFlow::~DownloadFlow() {
    if (timerWindow_) DestroyWindow(timerWindow_);
}

LRESULT CALLBACK DownloadFlow::TimerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only this flow's own timer id triggers a tick; every other message gets default handling.
    if (message == WM_TIMER && wParam == kPollTimer) {
        if (auto* flow = reinterpret_cast<DownloadFlow*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            // Exceptions are swallowed so none crosses the window procedure back into system code.
            // A tick that throws just waits for the next one.
            try {
                flow->Tick();
            } catch (...) {
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void DownloadFlow::SetTimerRunning(bool on) {
    // Repeated calls with the same value do nothing, so a running timer's period is not restarted.
    if (on == timerRunning_) return;
    timerRunning_ = on;
    if (on)
        SetTimer(timerWindow_, kPollTimer, 1000, nullptr);
    else
        KillTimer(timerWindow_, kPollTimer);
}

void DownloadFlow::Status(const char* utf8) {
    MainWindow::Show(main_.Status(), T(utf8));
    TestLog("status", T(utf8));
}

void DownloadFlow::ResetBar() {
    main_.progress.Position(0.f);
    main_.progress.SetText("0%");
    main_.progress.Refresh();
}

// ---- the menu ------------------------------------------------------------------------------------------------

void DownloadFlow::PopUpMenu() { main_.ContextMenu().PopUp(150, 30); }

void DownloadFlow::OnMenuItem(ControlHandle sender, int code) {
    // Only left clicks act; any other event from a menu item is ignored.
    if (code != ControlEvent::kLeftClick) return;
    SkinMenu& menu = main_.ContextMenu();
    if (sender == menu.ItemHandle(MenuPosition::kDownload)) StartSelectedRow();
    else if (sender == menu.ItemHandle(MenuPosition::kPause)) Pause();
    else if (sender == menu.ItemHandle(MenuPosition::kContinue)) Continue();
    else if (sender == menu.ItemHandle(MenuPosition::kCancel)) Cancel();
    else if (sender == menu.ItemHandle(MenuPosition::kNew)) OpenNewTask();
    else if (sender == menu.ItemHandle(MenuPosition::kRestart)) RestartProgram();
    else if (sender == menu.ItemHandle(MenuPosition::kCopyAddress)) CopySelectedAddress();
}

void DownloadFlow::StartSelectedRow() {
    SkinListView& list = main_.fileList;
    // Column 3 holds the address and column 1 the name.
    const int row = list.Selection();
    const std::string address = TextFromWide(list.GetItemText(row, 3));
    const std::string name = TextFromWide(list.GetItemText(row, 1));
    // Folders have no address, and a file whose address could not be had shows a sentence instead of one:
    // neither is anything to download.
    if (address.empty() || address == T("用户主动放弃解析或解析失败")) return;
    StartTask(main_.Handle(), address, name);
}

bool DownloadFlow::StartTask(HWND owner, const std::string& address, const std::string& name) {
    // The check covers a paused task too, since it can still be continued or cancelled.
    if (phase_ == Phase::kFollowing || phase_ == Phase::kPaused) {
        // The current download would otherwise run on where nobody can pause or cancel it any more.
        TestLog("prompt", T("先完成当前任务，再新建任务！"));
        PromptBox(owner, T("先完成当前任务，再新建任务！"), T("提示："), 5, 4);
        return false;
    }
    // The save folder is looked up again on each start, so every task goes to the current desktop.
    saveDirectory_ = DesktopFolder();
    params_.BuildRecord(address, "", "", SafeName(name), saveDirectory_, false, false);
    info_.BuildRecord();
    info_.TaskState(2);
    info_.FailureCode(0);
    const EngineTask task = engine_.CreateTask(params_.RecordAddress());
    // A zero handle means the engine refused. binding_ is null when an engine was handed in, and
    // then the generic sentence stays.
    if (task == 0) {
        std::string why = T("无法创建下载任务：下载引擎没有应答。");
        if (binding_) {
            const EngineBinding::Problem& p = binding_->LastProblem();
            if (p.missing == EngineBinding::Missing::Library)
                why = T("无法创建下载任务：找不到下载引擎 ") + p.name + T("（系统错误 ") + std::to_string(p.systemError) + T("）。");
            else if (p.missing == EngineBinding::Missing::Function)
                why = T("无法创建下载任务：下载引擎缺少 ") + p.name + T("。");
        }
        TestLog("prompt", why);
        PromptBox(owner, why, T("失败："), 5, 4, 16);
        return false;
    }
    // task_ and phase_ are set before the engine starts and the timer runs, so the first tick
    // already sees this task.
    task_ = task;
    phase_ = Phase::kFollowing;
    engine_.StartTask(task_);
    TestLog("task", address + "\t" + saveDirectory_ + SafeName(name));
    SetTimerRunning(true);
    return true;
}

void DownloadFlow::Pause() {
    // Acts only while the task is followed. The phase stays kFollowing until a tick reports the
    // engine's paused state.
    if (task_ == 0 || phase_ != Phase::kFollowing) return;
    engine_.StopTask(task_);  // the next tick sees the pause and stops the timer
}

void DownloadFlow::Continue() {
    // Also accepted while still following, for example after Pause was asked but before a tick saw
    // the pause.
    if (task_ == 0 || (phase_ != Phase::kPaused && phase_ != Phase::kFollowing)) return;
    engine_.StartTask(task_);
    phase_ = Phase::kFollowing;
    SetTimerRunning(true);
}

void DownloadFlow::Cancel() {
    // Works in any phase that still has a task, including complete or failed, since those leave
    // task_ set.
    if (task_ == 0) return;
    engine_.StopTask(task_);
    engine_.DeleteTask(task_);
    // The handle is gone with the task: nothing may ask the engine about it any more.
    task_ = 0;
    phase_ = Phase::kCancelled;
    SetTimerRunning(false);
    Status("[ 已取消 ]");
    ResetBar();
}

void DownloadFlow::OpenNewTask() {
    if (phase_ == Phase::kFollowing || phase_ == Phase::kPaused) {
        TestLog("prompt", T("先完成当前任务，再新建任务！"));
        PromptBox(main_.Handle(), T("先完成当前任务，再新建任务！"), T("提示："), 5, 4);
        return;
    }
    // The dialog's window owns any prompt from StartTask, so a refusal appears over the dialog.
    dialog_.Open([this](HWND dialog, const std::string& address, const std::string& name) {
        StartTask(dialog, address, name);
    });
}

void DownloadFlow::CopySelectedAddress() {
    SkinListView& list = main_.fileList;
    const std::wstring address = list.GetItemText(list.Selection(), 3);
    if (address.empty() || TextFromWide(address) == T("用户主动放弃解析或解析失败")) return;
    if (CopyText(main_.Handle(), address)) TestLog("copied", TextFromWide(address));
}

void DownloadFlow::StopForExit() {
    // Only a task being followed is stopped; a paused one is already stopped.
    if (task_ != 0 && phase_ == Phase::kFollowing) engine_.StopTask(task_);
}

void DownloadFlow::RestartProgram() {
    RestartOptions options;
    options.beforeEnd = [this] { StopForExit(); };
    // Only the three named failures produce a prompt; any other result shows nothing here.
    const RestartResult result = Restart(std::nullopt, options);
    const char* why = result == RestartResult::kProgramMissing     ? "无法重启：找不到程序文件。"
                      : result == RestartResult::kScriptNotWritten ? "无法重启：不能在程序所在的文件夹写入 Restart.bat。"
                      : result == RestartResult::kScriptNotStarted ? "无法重启：Restart.bat 没能启动。"
                                                                   : nullptr;
    if (why) {
        TestLog("prompt", T(why));
        PromptBox(main_.Handle(), T(why), T("失败："), 5, 4, 16);
    }
}

bool DownloadFlow::ConfirmClose() {
    // Closing asks nothing when no task is being followed, a paused one included.
    if (task_ == 0 || phase_ != Phase::kFollowing) return true;
    TestLog("prompt", T("下载尚未完成，确定退出吗？"));
    PromptRequest r;
    r.owner = main_.Handle();
    r.message = T("下载尚未完成，确定退出吗？");
    r.title = T("提示：");
    r.type = 36;
    r.showEffect = 5;
    r.closeEffect = 4;
    // Any answer other than 5 keeps the window open.
    if (PromptBox(r) != 5) return false;
    // Stopped, not deleted: the engine keeps what it has, and the next run resumes it.
    StopForExit();
    return true;
}

// ---- the poll tick -------------------------------------------------------------------------------------------

void DownloadFlow::Tick() {
    // With no task, for example after Cancel, the timer is stopped and nothing is queried.
    if (task_ == 0) {
        SetTimerRunning(false);
        return;
    }
    // A failed query skips the whole tick: no labels change and elapsed_ is not counted.
    if (engine_.QueryTaskInfoEx(task_, info_.RecordAddress()) == 0) return;
    const int state = info_.TaskState();
    bool keepBarAtZero = false;
    switch (state) {
    case xldl::kStateComplete:
        Status("[ 下载完毕 ]");
        phase_ = Phase::kComplete;
        SetTimerRunning(false);
        keepBarAtZero = true;
        break;
    case xldl::kStateDownloading: Status("[ 下载中 ]"); break;
    case xldl::kStatePaused:
        Status("[ 已暂停 ]");
        phase_ = Phase::kPaused;
        SetTimerRunning(false);
        break;
    case xldl::kStateConnecting: Status("[ 发送请求 ]"); break;
    case xldl::kStateFinishing: Status("[ 结束请求 ]"); break;
    case xldl::kStateCancelled:
        Status("[ 已取消 ]");
        phase_ = Phase::kCancelled;
        SetTimerRunning(false);
        keepBarAtZero = true;
        break;
    case xldl::kStateFailed: {
        Status("[ 下载失败 ]");
        phase_ = Phase::kFailed;
        SetTimerRunning(false);
        keepBarAtZero = true;
        const std::string reason = DownloadFailureText(info_.FailureCode());
        TestLog("failure", reason);
        // The reason where the remaining time goes, in a few words (the line is narrow), and the panel
        // shown so it is seen. The whole sentence is the progress bar's tooltip: the pointer rests on the
        // bar whenever the panel is up.
        MainWindow::Show(main_.Statistic(7), T("原因：") + DownloadFailureBrief(info_.FailureCode()));
        main_.progress.Tooltip(reason);
        if (!main_.statsPanel.Visible()) main_.statsPanel.Visible(true);
        break;
    }
    default: break;
    }

    ProgressFigures f;
    f.speed = info_.Speed();
    f.total = info_.TotalSize();
    f.downloaded = info_.DownloadedSize();
    f.ownAddress = info_.OwnAddressBytes();
    f.sources = info_.SourceCount();
    f.usableSources = info_.UsableSourceCount();
    f.fraction = info_.Progress();
    // Counts the ticks that got info, about one per second while the timer runs. Time spent paused
    // is not counted.
    ++elapsed_;
    const ProgressTexts t = MakeProgressTexts(f, elapsed_);
    main_.Statistic(2).SetText(t.speed);
    main_.Statistic(3).SetText(t.total);
    main_.Statistic(4).SetText(t.downloaded);
    main_.Statistic(5).SetText(t.peer);
    main_.Statistic(6).SetText(t.resources);
    // On failure, label 7 keeps the short reason and the bar keeps its tooltip. Otherwise the
    // remaining time replaces any old reason and the tooltip is cleared.
    if (state != xldl::kStateFailed) {
        main_.Statistic(7).SetText(t.remaining);
        if (!main_.progress.Tooltip().empty()) main_.progress.Tooltip(std::string());
    }
    main_.Statistic(8).SetText(t.elapsed);
    if (keepBarAtZero) {
        // The finished, cancelled or failed task leaves the bar empty, so that a new task may start.
        main_.progress.Position(0.f);
        main_.progress.SetText("0%");
    } else {
        main_.progress.Position(static_cast<float>(t.barPosition));
        main_.progress.SetText(t.percent);
    }
    main_.progress.Refresh();
    // Labels 2 to 9 are redrawn after all their texts are set, so one tick paints once.
    for (int i = 2; i <= 9; ++i) main_.labels[i].Refresh();
    TestLog("tick", t.speed + "\t" + t.downloaded + "\t" + t.percent);
}
