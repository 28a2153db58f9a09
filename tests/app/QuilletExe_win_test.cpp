// quillet.exe as a user starts it: it comes up, waits in its message loop, and leaves it with the exit code
// its quit message carries.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess_win.h"

#include <string>

namespace {

struct Process {
    PROCESS_INFORMATION info = {};
    ~Process() {
        if (info.hProcess) {
            if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 99);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
};

// Posts WM_QUIT to the program's user-interface thread (its first thread). The post fails until that thread
// has a message queue, so it is retried, waiting on the process between tries, until it is taken or the
// deadline passes. False when the process ended first or never took the message.
bool PostQuitWhenReady(const Process& p, WPARAM exitCode, DWORD deadlineMs) {
    const ULONGLONG deadline = GetTickCount64() + deadlineMs;
    while (GetTickCount64() < deadline) {
        if (PostThreadMessageW(p.info.dwThreadId, WM_QUIT, exitCode, 0)) return true;
        if (WaitForSingleObject(p.info.hProcess, 20) != WAIT_TIMEOUT) return false;  // it ended by itself
    }
    return false;
}

TEST(QuilletExe, EndsWithTheQuitMessagesCode) {
    const std::wstring exe = BesideTestProgram(L"quillet.exe");
    ASSERT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES) << "quillet.exe is built beside the tests";
    for (WPARAM code : {WPARAM(0), WPARAM(3)}) {
        Process p;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        std::wstring commandLine = L"\"" + exe + L"\"";
        ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                   &p.info))
            << GetLastError();
        ASSERT_TRUE(PostQuitWhenReady(p, code, 60000)) << "the program never took a quit message";
        ASSERT_EQ(WaitForSingleObject(p.info.hProcess, 60000), DWORD(WAIT_OBJECT_0)) << "still running after the quit";
        DWORD exitCode = 12345;
        ASSERT_TRUE(GetExitCodeProcess(p.info.hProcess, &exitCode));
        EXPECT_EQ(exitCode, DWORD(code));
    }
}

}  // namespace
