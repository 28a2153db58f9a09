// quillet-cli fetch <link or pasted text> [code] [--dir D] [--jobs N] - downloads a whole share: resolves
// it as resolve does, recreates its folders under D (default: the current folder; every name made safe,
// see FetchPlan), and downloads every file through the download engine (xldl.dll), N at a time (default
// 3), showing one progress line: files done of all, bytes, speed, time left.
//
// A rerun is cheap and safe:
//   - a file already there with the share's size is complete and is skipped;
//   - a file with a partial download beside it resumes. The engine resumes only a download of the same
//     address, and the service hands out a new address with every resolution, so the address each file
//     was started from is kept in D/.quillet-fetch until the file is complete, and a rerun starts the
//     file from that address again. When the old address no longer works (they expire), the file is
//     started over from the new one.
// A file of a different size at a file's place is replaced: D holds the share as it is now.
//
// It ends with a summary and exit status 0 when every file is there, 1 when any file failed (each named
// with the engine's reason), a folder could not be listed (named) or the share could not be resolved,
// 2 for usage. Ctrl+C pauses the downloads, keeping their progress for the next run.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "engine/EngineBinding.h"
#include "engine/EngineTaskInfo.h"
#include "engine/EngineTaskParams.h"
#include "app/ProgressFormat.h"
#include "engine/xldl/XldlCodes.h"
#include "share/ShareClient.h"
#include "share/ShareLinkInput.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliFiles.h"
#include "tools/cli/EngineFailureText.h"
#include "tools/cli/FetchPlan.h"

namespace {

constexpr const char kUsage[] = "fetch <link or pasted text> [code] [--dir D] [--jobs N]";
constexpr const wchar_t kManifestName[] = L".quillet-fetch";
constexpr std::size_t kMaxFolderPath = 247;  // CreateDirectoryW's limit (MAX_PATH less an 8.3 name)
constexpr std::size_t kMaxFilePath = 259;    // MAX_PATH less the terminator

std::atomic<bool> g_interrupted{false};

BOOL WINAPI OnConsoleCtrl(DWORD) {
    g_interrupted = true;
    return TRUE;
}

int UsageError(const std::string& why) {
    CliPrintError("quillet-cli fetch: " + why + "\nusage: quillet-cli " + kUsage + "\n");
    return 2;
}

std::wstring AbsoluteFolder(const std::string& given) {
    std::wstring relative = WideFromUtf8(given.empty() ? "." : given);
    DWORD n = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
    if (n == 0) return L"";
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(relative.c_str(), n, full.data(), nullptr);
    full.resize(n);
    if (!full.empty() && full.back() != L'\\') full += L'\\';
    return full;
}

std::wstring Backslashed(const std::string& relativeUtf8) {
    std::wstring w = WideFromUtf8(relativeUtf8);
    std::replace(w.begin(), w.end(), L'/', L'\\');
    return w;
}

// The size of the file at path; nothing when there is no such file (or a folder is there).
std::optional<std::uint64_t> FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// ---- the record of started files: local path TAB size TAB address, one line each ------------------------

struct Started {
    std::uint64_t size = 0;
    std::string url;
};
using Manifest = std::map<std::string, Started>;  // by local path (UTF-8)

Manifest ReadManifest(const std::wstring& path) {
    Manifest m;
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return m;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        std::size_t a = line.find('\t');
        std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (line.empty() || line[0] == '#' || b == std::string::npos) continue;
        char* stop = nullptr;
        std::uint64_t size = std::strtoull(line.c_str() + a + 1, &stop, 10);
        std::string url = line.substr(b + 1);
        if (stop != line.c_str() + b || !UsableAddress(url)) continue;
        m[line.substr(0, a)] = Started{size, url};
    }
    return m;
}

bool WriteManifest(const std::wstring& path, const Manifest& m) {
    if (m.empty()) return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    std::string text = "# quillet-cli fetch: files started and the addresses they were started from\n";
    for (const auto& [local, started] : m) text += local + "\t" + std::to_string(started.size) + "\t" + started.url + "\n";
    return ReplaceFileWith(path, text);
}

// ---- one file's download ---------------------------------------------------------------------------------

struct Job {
    const FetchFile* file = nullptr;
    std::wstring folder;  // absolute, ending in a backslash
    std::string url;      // the address the task runs with
    bool earlierAddress = false;  // url is the one an earlier run started the file from
    EngineTask task = 0;
    EngineTaskInfo info;
    std::int64_t downloaded = 0;
    std::int32_t speed = 0;
};

class Fetcher {
public:
    Fetcher(EngineBinding& engine, const std::wstring& root, int jobs) : engine_(engine), root_(root), jobs_(jobs) {}

    int Run(const FetchPlan& plan, const std::string& noAddressReason);

private:
    bool Start(Job& job);
    void Progress(bool last);
    void Failed(const FetchFile& file, const std::string& why) {
        failures_.push_back(file.sharePath + ": " + why);
    }

    EngineBinding& engine_;
    std::wstring root_;
    int jobs_;
    Manifest manifest_;
    std::vector<std::string> failures_;
    std::uint64_t totalBytes_ = 0, doneBytes_ = 0;
    std::size_t totalFiles_ = 0, doneFiles_ = 0, skipped_ = 0, downloadedFiles_ = 0;
    std::vector<std::unique_ptr<Job>> active_;
    DWORD started_ = GetTickCount();
    bool console_ = false;
};

bool Fetcher::Start(Job& job) {
    EngineTaskParams params;
    // the name is the plan's safe name; automatic renaming off (a file of another size at its place is
    // replaced, and the partial download keeps its name from run to run); resume on
    if (!params.BuildRecord(Utf8ToText(job.url), "", "", Utf8ToText(job.file->name), TextFromWide(job.folder), false,
                            true, true) ||
        !job.info.BuildRecord())
        return false;
    job.task = engine_.CreateTask(params.RecordAddress());
    if (job.task == 0) return false;
    engine_.StartTask(job.task);
    return true;
}

void Fetcher::Progress(bool last) {
    std::int64_t now = doneBytes_;
    std::int32_t speed = 0;
    for (const auto& job : active_) {
        now += job->downloaded;
        speed += job->speed;
    }
    ProgressFigures f;
    f.total = static_cast<std::int64_t>(totalBytes_);
    f.downloaded = now;
    f.speed = speed;
    ProgressTexts t = MakeProgressTexts(f, static_cast<std::int64_t>((GetTickCount() - started_) / 1000));
    std::string line = std::to_string(doneFiles_) + "/" + std::to_string(totalFiles_) + " files  " +
                       TextToUtf8(t.downloaded) + " / " + TextToUtf8(t.total) + "  " + TextToUtf8(t.speed) +
                       "/s  剩余 " + t.remaining + "  已用 " + t.elapsed;
    // On a console the line is rewritten in place; into a file or a pipe, one line per report.
    if (console_) {
        CliPrint("\r" + line + "   " + (last ? "\n" : ""));
    } else {
        CliPrint(line + "\n");
    }
}

int Fetcher::Run(const FetchPlan& plan, const std::string& noAddressReason) {
    DWORD mode = 0;
    console_ = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    const std::wstring manifestPath = root_ + kManifestName;
    manifest_ = ReadManifest(manifestPath);

    for (const std::string& dir : plan.dirs) {
        std::wstring folder = root_ + Backslashed(dir);
        if (folder.size() <= kMaxFolderPath) CreateFolders(folder);
    }

    // What is there already, what resumes, what starts.
    std::vector<std::unique_ptr<Job>> pending;
    totalFiles_ = plan.files.size();
    for (const FetchFile& file : plan.files) {
        totalBytes_ += file.size.value_or(0);
        std::wstring folder = root_ + (file.dir.empty() ? L"" : Backslashed(file.dir) + L"\\");
        std::wstring target = folder + WideFromUtf8(file.name);
        if (file.url.empty()) {
            Failed(file, "no download address (" + noAddressReason + ")");
            continue;
        }
        if (folder.size() > kMaxFolderPath || target.size() + 5 > kMaxFilePath) {  // + ".part"
            Failed(file, "its path would be longer than Windows allows (" + std::to_string(target.size()) + " characters)");
            continue;
        }
        std::optional<std::uint64_t> have = FileSize(target);
        if (have && file.size && *have == *file.size) {
            ++doneFiles_;
            ++skipped_;
            doneBytes_ += *have;
            manifest_.erase(file.LocalPath());
            continue;
        }
        auto job = std::make_unique<Job>();
        job->file = &file;
        job->folder = folder;
        job->url = file.url;
        auto earlier = manifest_.find(file.LocalPath());
        if (earlier != manifest_.end() && file.size && earlier->second.size == *file.size &&
            earlier->second.url != file.url && FileSize(target + L".part")) {
            job->url = earlier->second.url;
            job->earlierAddress = true;
        }
        if (UsableAddress(job->url)) manifest_[file.LocalPath()] = Started{file.size.value_or(0), job->url};
        pending.push_back(std::move(job));
    }
    if (!WriteManifest(manifestPath, manifest_))
        CliPrintError("quillet-cli fetch: cannot write " + Utf8FromWide(manifestPath) + "; a rerun will start partial files over\n");
    CliPrint(std::to_string(totalFiles_) + " files in " + std::to_string(plan.dirs.size()) + " folders: " +
             std::to_string(skipped_) + " already complete, " + std::to_string(pending.size()) + " to download into " +
             Utf8FromWide(root_) + "\n");

    SetConsoleCtrlHandler(OnConsoleCtrl, TRUE);
    std::size_t next = 0;
    bool stopping = false;
    DWORD stopAsked = 0, nextReport = GetTickCount() + 1000;
    while (next < pending.size() || !active_.empty()) {
        while (!g_interrupted && active_.size() < static_cast<std::size_t>(jobs_) && next < pending.size()) {
            std::unique_ptr<Job> job = std::move(pending[next++]);
            if (!Start(*job)) {
                Failed(*job->file, "the engine did not take the task");
                continue;
            }
            active_.push_back(std::move(job));
        }
        if (g_interrupted && !stopping) {
            for (const auto& job : active_) engine_.StopTask(job->task);
            stopping = true;
            stopAsked = GetTickCount();
        }
        Sleep(50);
        for (std::size_t i = 0; i < active_.size();) {
            Job& job = *active_[i];
            if (!engine_.QueryTaskInfoEx(job.task, job.info.RecordAddress())) {
                ++i;
                continue;
            }
            const std::int32_t state = job.info.TaskState();
            job.downloaded = job.info.DownloadedSize();
            job.speed = job.info.Speed();
            bool finished = true;
            if (state == xldl::kStateComplete) {
                ++doneFiles_;
                ++downloadedFiles_;
                doneBytes_ += static_cast<std::uint64_t>(std::max<std::int64_t>(job.info.TotalSize(), 0));
                engine_.DeleteTask(job.task);  // a complete task keeps its file; this only frees the engine's entry
                manifest_.erase(job.file->LocalPath());
            } else if (state == xldl::kStateFailed && job.earlierAddress && !g_interrupted) {
                // the address of the earlier run no longer serves the file: start over from today's
                job.url = job.file->url;
                job.earlierAddress = false;
                manifest_[job.file->LocalPath()] = Started{job.file->size.value_or(0), job.url};
                WriteManifest(manifestPath, manifest_);
                finished = !Start(job);
                if (finished) Failed(*job.file, "the engine did not take the task");
            } else if (state == xldl::kStateFailed) {
                // the partial download stays (the task is not deleted, which would remove it) for a rerun
                Failed(*job.file, EngineFailureText(job.info.FailureCode()));
            } else if (state == xldl::kStatePaused || state == xldl::kStateCancelled) {
                if (!stopping) Failed(*job.file, "the engine stopped the download");
            } else {
                finished = stopping && GetTickCount() - stopAsked > 15000;  // a pause that never comes
            }
            if (finished) {
                active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        if (stopping) next = pending.size();
        if (static_cast<std::int32_t>(GetTickCount() - nextReport) >= 0) {
            nextReport = GetTickCount() + 1000;
            Progress(false);
        }
    }
    Progress(true);
    WriteManifest(manifestPath, manifest_);

    char took[32];
    std::snprintf(took, sizeof took, "%.1f", static_cast<double>(GetTickCount() - started_) / 1000.0);
    std::string summary = "fetched " + std::to_string(downloadedFiles_) + " files, " + std::to_string(skipped_) +
                          " already complete, " + std::to_string(failures_.size()) + " failed";
    if (g_interrupted) summary += ", " + std::to_string(totalFiles_ - doneFiles_ - failures_.size()) + " left for the next run";
    CliPrint(summary + " (" + took + " s)\n");
    for (const std::string& f : failures_) CliPrintError("failed: " + f + "\n");
    if (g_interrupted) {
        CliPrintError("quillet-cli fetch: interrupted; the same command continues where it stopped\n");
        return 1;
    }
    return failures_.empty() ? 0 : 1;
}

int RunFetch(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string dir;
    int jobs = 3;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dir") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError("--dir takes a folder");
            dir = args[++i];
        } else if (args[i] == "--jobs") {
            if (i + 1 >= args.size()) return UsageError("--jobs takes 1 to 16");
            char* end = nullptr;
            long n = std::strtol(args[++i].c_str(), &end, 10);
            if (!end || *end != '\0' || n < 1 || n > 16) return UsageError("--jobs takes 1 to 16");
            jobs = static_cast<int>(n);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty()) return UsageError("no link given");
    if (positional.size() > 2) return UsageError("too many arguments (quote a pasted text that has spaces)");
    ShareLinkInput input = ParseShareLinkInput(Utf8ToText(positional[0]),
                                               positional.size() > 1 ? Utf8ToText(positional[1]) : std::string());
    if (input.link.empty()) return UsageError("no link given");
    const std::wstring root = AbsoluteFolder(dir);
    if (root.empty() || !CreateFolders(root)) return UsageError("cannot make out or create the folder " + dir);

    ShareClient client;
    client.ClearCookies();
    std::vector<ShareFileRecord> records;
    int index = 1;
    std::string shareUrl = input.link;
    const int result = client.ResolveShare(shareUrl, records, index, input.code, "");
    const std::string message = TextToUtf8(client.ErrorMessage(result));
    const ShareClient::ListingFailure& missing = client.FirstListingFailure();
    if (records.empty() && result != 0) {
        CliPrintError("quillet-cli fetch: the share cannot be resolved: " + message + " (" + std::to_string(result) + ")\n");
        return 1;
    }

    EngineBinding engine;
    engine.Init();
    if (engine.LastProblem().missing != EngineBinding::Missing::Nothing) {
        CliPrintError("quillet-cli fetch: the download engine cannot be used: " + TextToUtf8(engine.LastProblem().name) +
                      " (error " + std::to_string(engine.LastProblem().systemError) + ")\n");
        return 1;
    }
    const FetchPlan plan = PlanFetch(records);
    Fetcher fetcher(engine, root, jobs);
    int status = fetcher.Run(plan, message);
    if (missing.error != 0) {
        CliPrintError("quillet-cli fetch: the share is incomplete: the folder " + TextToUtf8(missing.dir) +
                      " could not be listed (" + TextToUtf8(client.ErrorMessage(missing.error)) + ")\n");
        status = 1;
    }
    return status;
}

const CliCommand kFetch("fetch", kUsage, &RunFetch);

}  // namespace
