/*
 * Runs a program from the test folder as a child process and collects its exit code and output.
 * RunProgramUntil quotes the program path and each UTF-8 argument, after converting it to UTF-16,
 * into one command line. It starts the child with pipes for standard output and error, and two
 * threads drain the pipes while the calling thread waits for exit, a deadline or the kill
 * condition. RunProgram is the same call with no condition. After both reader threads finish, the
 * exit code is read and carriage returns are removed from the text.
 */
#include "tests/support/ChildProcess_win.h"

#include <thread>

#include "base/TextCodec.h"
#include "base/WinOwners.h"

namespace {

// Blocks until ReadFile fails or returns zero bytes, which happens once every write end of the
// pipe is closed.
std::string ReadAll(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

}  // namespace

std::wstring BesideTestProgram(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    // Keeps everything up to and including the last slash or backslash; with none, npos + 1 wraps
    // to 0 and the bare file name is returned.
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

// Backslashes matter only before a quote: a run of n before a quote becomes 2n+1 so the quote
// stays literal (a\"b becomes "a\\\"b"), and a trailing run is doubled because the closing quote
// follows it.
std::wstring QuoteArgument(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

ProgramRun RunProgram(const std::wstring& program, const std::vector<std::string>& utf8Args, DWORD timeoutMs) {
    return RunProgramUntil(program, utf8Args, {}, timeoutMs);
}

ProgramRun RunProgramUntil(const std::wstring& program, const std::vector<std::string>& utf8Args,
                           const std::function<bool()>& killWhen, DWORD timeoutMs) {
    ProgramRun run;
    std::wstring commandLine = QuoteArgument(program);
    for (const std::string& arg : utf8Args) {
        const std::u16string wide = Utf8ToUtf16(arg);
        commandLine += L" " + QuoteArgument(std::wstring(wide.begin(), wide.end()));
    }

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle outRead, outWrite, errRead, errWrite;
    // Both pipes are created inheritable so the child gets the write ends; the read ends are then
    // made non-inheritable so that the child holds none of them.
    if (!CreatePipe(outRead.put(), outWrite.put(), &inherit, 0) || !CreatePipe(errRead.put(), errWrite.put(), &inherit, 0))
        return run;
    SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info))
        return run;
    run.started = true;
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    outWrite.reset();  // our copies closed, so the reads end when the program exits
    errWrite.reset();

    // Both pipes are drained at once, so a child that fills one pipe's buffer is not left blocked
    // while the other is being read.
    std::thread errReader([&] { run.err = ReadAll(errRead.get()); });
    std::thread outReader([&] { run.out = ReadAll(outRead.get()); });
    // With a condition, the wait is cut into 20 ms slices and the condition is checked between
    // them; without one, a single wait covers the whole timeout.
    const DWORD slice = killWhen ? 20 : timeoutMs;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    bool ended = false;
    for (;;) {
        if (WaitForSingleObject(process.get(), slice) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (GetTickCount64() >= deadline) break;
        if (killWhen && killWhen()) {
            // The exit code 0xFFFFFFFE marks a kill by the condition, and GetExitCodeProcess later
            // reads it back.
            TerminateProcess(process.get(), 0xFFFFFFFE);
            WaitForSingleObject(process.get(), INFINITE);
            run.killed = true;
            ended = true;
            break;
        }
    }
    if (!ended) TerminateProcess(process.get(), 0xFFFFFFFF);
    outReader.join();  // the pipes close with the program (and with every process that inherited them)
    errReader.join();
    // After a timeout the exit code is not read, so run.exitCode keeps its default 0xFFFFFFFF.
    if (!ended) return run;
    GetExitCodeProcess(process.get(), &run.exitCode);
    std::erase(run.out, '\r');
    std::erase(run.err, '\r');
    return run;
}
