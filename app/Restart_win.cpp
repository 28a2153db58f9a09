/*
 * Restarts the program through a batch script. Restart finds the program path and writes the
 * script into the program's folder, using the short ASCII form of the path. It then starts cmd
 * hidden in that folder, runs the caller's beforeEnd hook and ends the process. If a step fails
 * before the end, Restart returns the reason and removes any script it wrote.
 */
#include "app/Restart.h"

#include <windows.h>

#include <vector>

#include "app/RestartScript.h"
#include "base/TextCodec.h"
#include "base/WinHandles.h"

namespace {

std::wstring OwnExecutable() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        // GetModuleFileNameW fills the whole buffer when the path is cut short, so n equal to the
        // size doubles the buffer (260, then 520, then 1040) and tries again.
        buffer.resize(buffer.size() * 2);
    }
}

// The 8.3 form when the system has one that is shorter and plain ASCII: the script stays readable in any
// console code page. Otherwise the path as it is.
std::wstring ScriptFriendlyPath(const std::wstring& path) {
    std::vector<wchar_t> shortPath(path.size() + 1);
    const DWORD n = GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    // A return of 0 means failure, and a count at or above the buffer size means the short form
    // did not fit; either way the long path is kept.
    if (n == 0 || n >= shortPath.size()) return path;
    const std::wstring candidate(shortPath.data(), n);
    // Any non-ASCII unit rules the short form out.
    for (wchar_t c : candidate)
        if (c >= 0x80) return path;
    return candidate.size() < path.size() || candidate != path ? candidate : path;
}

}  // namespace

RestartResult Restart(std::optional<int> delaySeconds, const RestartOptions& options) {
    const std::wstring program = options.program.empty() ? OwnExecutable() : options.program;
    if (program.empty() || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
        return RestartResult::kProgramMissing;
    const size_t slash = program.find_last_of(L"\\/");
    // A path with no separator gives the folder ".", so the script goes into the current folder.
    const std::wstring folder = slash == std::wstring::npos ? L"." : program.substr(0, slash);
    const std::wstring scriptPath = folder + L"\\" + WideFromText(kRestartScriptName);

    const std::string script = MakeRestartScript(TextFromWide(ScriptFriendlyPath(program)), delaySeconds.value_or(2));
    {
        // CREATE_ALWAYS replaces a script left by an earlier restart; the handle closes at the end
        // of this block, before cmd opens the file.
        UniqueFileHandle file(CreateFileW(scriptPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), script.data(), static_cast<DWORD>(script.size()), &written, nullptr) ||
            written != script.size()) {
            DeleteFileW(scriptPath.c_str());
            return RestartResult::kScriptNotWritten;
        }
    }

    // cmd runs the script in the program's folder (where its last line deletes it); both paths quoted, so
    // folders with spaces work.
    std::wstring command = L"cmd.exe /c \"\"" + scriptPath + L"\"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it is given the string's own buffer.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                        &startup, &info)) {
        DeleteFileW(scriptPath.c_str());
        return RestartResult::kScriptNotStarted;  // nothing would bring the program back: keep running
    }
    UniqueHandle process(info.hProcess), thread(info.hThread);
    // Waits at most one second for the new process; the hook and the end follow whether or not it
    // became idle.
    WaitForInputIdle(process.get(), 1000);
    if (options.beforeEnd) options.beforeEnd();
    if (options.endProcess) {
        options.endProcess();
        return RestartResult::kEnded;
    }
    TerminateProcess(GetCurrentProcess(), 0);
    return RestartResult::kEnded;
}
