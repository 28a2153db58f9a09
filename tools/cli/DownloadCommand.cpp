// quillet-cli download <url> <file name> [save directory] [--connections N] - downloads one file through
// the download engine exactly as the program's "下载" does: the same parameter record (no referrer, no
// cookies, automatic renaming on, resume on), the engine loaded by name through EngineBinding, the task
// followed with the poll tick's labels once a second. The save directory defaults to the desktop.
//
// The engine is asked for its state every 10 ms so the end is noticed at once (timings stay honest);
// the labels are printed once a second, as the window shows them. Ctrl+C pauses the task, which keeps its
// progress: the same command continues it. Exit status: 0 complete, 1 failed, cancelled or paused (also
// when the engine creates no task, or stops answering for it for 10 s), 2 usage.
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/EngineBinding.h"
#include "engine/EngineTaskInfo.h"
#include "engine/EngineTaskParams.h"
#include "app/ProgressFormat.h"
#include "engine/xldl/XldlCodes.h"
#include "base/TextCodec.h"
#include "tools/cli/CliCommand.h"

namespace {

constexpr const char kUsage[] = "download <url> <file name> [save directory] [--connections N]";

std::atomic<bool> g_interrupted{false};
constexpr DWORD kSilentEngineMs = 10000;

BOOL WINAPI OnConsoleCtrl(DWORD) {
    g_interrupted = true;
    return TRUE;
}

int UsageError(const std::string& why) {
    CliPrintError("quillet-cli download: " + why + "\nusage: quillet-cli " + kUsage + "\n");
    return 2;
}

std::wstring WideFromUtf8(const std::string& utf8) {
    std::u16string u = Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string Utf8FromWide(const std::wstring& w) { return Utf16ToUtf8(std::u16string(w.begin(), w.end())); }

// The directory as the engine takes it: absolute, ending in a backslash.
std::wstring SaveDirectory(const std::string& given) {
    std::wstring dir;
    if (given.empty()) {
        wchar_t desktop[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop))) return L"";
        dir = desktop;
    } else {
        std::wstring relative = WideFromUtf8(given);
        DWORD n = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
        if (n == 0) return L"";
        dir.resize(n);
        n = GetFullPathNameW(relative.c_str(), n, dir.data(), nullptr);
        dir.resize(n);
    }
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    return dir;
}

// (plain literals: source and execution character sets are both UTF-8, which is what we print)
std::string StatusText(int32_t state) {
    switch (state) {
        case 1: return "[ 已取消 ]";
        case 2: return "[ 已暂停 ]";
        case 3: return "[ 下载中 ]";
        case 4: return "[ 下载完毕 ]";
        case 5: return "[ 发送请求 ]";
        case 6: return "[ 结束请求 ]";
        case 7: return "[ 下载失败 ]";
        default: return "[ " + std::to_string(state) + " ]";
    }
}

// The engine's failure codes ("失败代码", engine/xldl/XldlCodes.h), in words.
std::string FailureText(int32_t code) {
    if (code > xldl::kFailHttpStatus && code < xldl::kFailHttpStatus + 600)
        return "the server refused with HTTP status " + std::to_string(code - xldl::kFailHttpStatus);
    switch (code) {
        case xldl::kFailBadAddress: return "not an http or https address the engine can fetch";
        case xldl::kFailConnect: return "the server could not be reached";
        case xldl::kFailTimeout: return "connections timed out or were cut, again and again";
        case xldl::kFailProtocol: return "the server's answers were malformed or inconsistent";
        case xldl::kFailTooManyRedirects: return "too many redirects";
        case xldl::kFailRemoteChanged: return "the file changed on the server during the download";
        case xldl::kFailCertificate: return "the server's certificate was refused (unknown authority, expired or for another host)";
        case xldl::kFailOutOfMemory: return "the engine ran out of memory";
        case xldl::kFailDiskFull: return "the disk is full";
        case xldl::kFailWrite: return "the file could not be created or written";
        case xldl::kFailFileBusy: return "another download is writing the same file";
        default: return "failure code " + std::to_string(code);
    }
}

std::string TickLine(EngineTaskInfo& info, int64_t elapsed) {
    ProgressFigures f;
    f.speed = info.Speed();
    f.total = info.TotalSize();
    f.downloaded = info.DownloadedSize();
    f.ownAddress = info.OwnAddressBytes();
    f.sources = info.SourceCount();
    f.usableSources = info.UsableSourceCount();
    f.fraction = info.Progress();
    ProgressTexts t = MakeProgressTexts(f, elapsed);
    return StatusText(info.TaskState()) + "  " + TextToUtf8(t.speed) + "  " + TextToUtf8(t.total) + "  " +
           TextToUtf8(t.downloaded) + "  " + TextToUtf8(t.peer) + "  " + TextToUtf8(t.resources) + "  " + t.percent +
           "  剩余 " + t.remaining + "  已用 " + t.elapsed + "\n";
}

int RunDownload(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--connections" && i + 1 < args.size()) {
            int n = std::atoi(args[++i].c_str());
            if (n < 1 || n > 16) return UsageError("--connections takes 1 to 16");
            SetEnvironmentVariableW(L"XLDL_MAX_CONNECTIONS", std::to_wstring(n).c_str());
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() < 2 || positional.size() > 3) return UsageError("expected an address and a file name");
    std::wstring dir = SaveDirectory(positional.size() == 3 ? positional[2] : "");
    if (dir.empty()) return UsageError("cannot make out the save directory");

    EngineBinding engine;
    engine.Init();
    if (engine.LastProblem().missing != EngineBinding::Missing::Nothing) {
        CliPrintError("quillet-cli download: the download engine cannot be used: " +
                      TextToUtf8(engine.LastProblem().name) + " (error " +
                      std::to_string(engine.LastProblem().systemError) + ")\n");
        return 1;
    }
    EngineTaskParams params;
    EngineTaskInfo info;
    // as the program's "下载": no referrer, no cookies, not own-address-only, automatic renaming, resume
    if (!params.BuildRecord(Utf8ToText(positional[0]), "", "", Utf8ToText(positional[1]), TextFromWide(dir), false,
                            false) ||
        !info.BuildRecord()) {
        CliPrintError("quillet-cli download: out of memory\n");
        return 1;
    }
    LARGE_INTEGER frequency, started, ended;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    EngineTask task = engine.CreateTask(params.RecordAddress());
    if (task == 0) {  // no task to follow: there is nothing to wait for
        CliPrintError("quillet-cli download: the download engine could not create the task\n");
        return 1;
    }
    engine.StartTask(task);
    SetConsoleCtrlHandler(OnConsoleCtrl, TRUE);

    int64_t elapsed = 0;
    DWORD nextTick = GetTickCount() + 1000;
    DWORD lastAnswer = GetTickCount();
    bool stopping = false;
    for (;;) {
        Sleep(10);
        if (g_interrupted && !stopping) {
            engine.StopTask(task);
            stopping = true;
        }
        bool tick = static_cast<int32_t>(GetTickCount() - nextTick) >= 0;
        if (!engine.QueryTaskInfoEx(task, info.RecordAddress())) {
            // the window skips a tick that fails; a command that no tick ever answers gives up
            if (GetTickCount() - lastAnswer > kSilentEngineMs) {
                CliPrintError("quillet-cli download: the download engine no longer answers for the task\n");
                return 1;
            }
            if (tick) nextTick += 1000;
            continue;
        }
        lastAnswer = GetTickCount();
        int32_t state = info.TaskState();
        bool final = state == 1 || state == 2 || state == 4 || state == 7;
        if (tick || final) {
            ++elapsed;
            nextTick = GetTickCount() + 1000;
            CliPrint(TickLine(info, elapsed));
        }
        if (!final) continue;
        if (state == 4) {
            QueryPerformanceCounter(&ended);
            char took[64];
            std::snprintf(took, sizeof took, "%.3f", static_cast<double>(ended.QuadPart - started.QuadPart) /
                                                         static_cast<double>(frequency.QuadPart));
            CliPrint("saved as " + Utf8FromWide(dir) + TextToUtf8(info.FileName()) + " (" +
                     std::to_string(info.TotalSize()) + " bytes in " + took + " s)\n");
            return 0;
        }
        if (state == 7) {
            CliPrintError("quillet-cli download: failed: " + FailureText(info.FailureCode()) + "\n");
        } else if (state == 2) {
            CliPrintError("quillet-cli download: paused; the same command continues where it stopped\n");
        }
        return 1;
    }
}

const CliCommand kDownload("download", kUsage, RunDownload);

}  // namespace
