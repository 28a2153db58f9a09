// quillet-cli download against an engine that creates no task: the command ends with a message instead of
// asking the engine about a task that does not exist for ever. quillet-cli is copied into a folder of its
// own beside the stand-in engine (tests/engine/stub) under the engine's name, where it loads it from.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChildProcess_win.h"

TEST(CliDownload, ATaskTheEngineCannotCreateEndsTheCommand) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    std::wstring folder = std::wstring(temp) + L"quillet-cli-download-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    std::wstring cli = folder + L"quillet-cli.exe", engine = folder + L"xldl.dll";
    ASSERT_TRUE(CopyFileW(BesideTestProgram(L"quillet-cli.exe").c_str(), cli.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(BesideTestProgram(L"engine_stub.dll").c_str(), engine.c_str(), FALSE));

    std::string saveDir(folder.begin(), folder.end());  // ASCII: the temp folder of the prefix
    ProgramRun run = RunProgram(cli, {"download", "refuse:no-such-task", "x.bin", saveDir}, 30000);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1u) << "still waiting after 30 s, or: " << run.out;
    EXPECT_NE(run.err.find("could not create the task"), std::string::npos) << run.err;

    DeleteFileW(cli.c_str());
    DeleteFileW(engine.c_str());
    RemoveDirectoryW(folder.c_str());
}
