// Restart — ends the program and brings it back: writes Restart.bat beside the program, starts it hidden
// and, once it runs, ends this process. The script waits a moment, starts the program again and deletes
// itself. Used when the share service insists on a captcha: a fresh process starts with fresh state.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct RestartOptions {
    // The program to start again; default: this process's own executable.
    std::wstring program;
    // Runs after the script has started and before the process ends (the application stops its download
    // there, so the engine keeps its progress for the next run).
    std::function<void()> beforeEnd;
    // Ends the process; default: TerminateProcess with exit code 0. Tests replace it.
    std::function<void()> endProcess;
};

enum class RestartResult { kEnded, kProgramMissing, kScriptNotWritten, kScriptNotStarted };

// Delay in seconds before the program starts again (0 or less, or none: 2). Returns only when the restart
// could not happen (the process then keeps running and the caller can say why), or when a test's
// endProcess returned.
RestartResult Restart(std::optional<int> delaySeconds = std::nullopt, const RestartOptions& options = {});
