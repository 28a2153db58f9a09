// ChildProcess — Windows tests that run our own programs as a user would: find them beside the test
// program (all programs and DLLs land in bin/), start them with quoted arguments and collect what they print.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The full path of a file in the test program's own folder.
std::wstring BesideTestProgram(const wchar_t* file);

// One argument quoted the way CommandLineToArgvW and the C runtime read it back.
std::wstring QuoteArgument(const std::wstring& arg);

struct ProgramRun {
    bool started = false;
    bool killed = false;  // ended by RunProgramUntil's condition
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;  // as printed, "\r" removed
    std::string err;
};

// Runs program (a full path) with UTF-8 arguments, waits up to timeoutMs for it to end and returns its exit
// code and output. A program that does not end in time is terminated and reported with exit code 0xFFFFFFFF.
ProgramRun RunProgram(const std::wstring& program, const std::vector<std::string>& utf8Args, DWORD timeoutMs = 120000);

// The same, but the program is killed (TerminateProcess, as a user's kill or a crash ends it) as soon as
// killWhen() returns true; it is asked every 20 ms while the program runs.
ProgramRun RunProgramUntil(const std::wstring& program, const std::vector<std::string>& utf8Args,
                           const std::function<bool()>& killWhen, DWORD timeoutMs = 120000);
