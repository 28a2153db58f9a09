/*
 * Checks EngineBinding, which loads an engine library by name or full path, either on Load or on
 * its first call, and forwards each call to an export. When the library is missing, every call
 * answers 0 and LastProblem gives the library's name and the system error. When a single export is
 * missing, only that call answers 0 and LastProblem names the export. Two stub libraries, one with
 * plain and one with decorated export names, must give the same results.
 */
#include "engine/EngineBinding.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess_win.h"

#include "engine/EngineTaskInfo.h"
#include "engine/EngineTaskParams.h"
#include "base/TextCodec.h"

namespace {

TEST(EngineBinding, MissingLibraryGivesZeroAndSaysWhich) {
    EngineBinding engine(L"no_such_engine.dll");
    EXPECT_EQ(engine.LastProblem().missing, EngineBinding::Missing::Nothing) << "nothing is loaded before a call";
    // 1429 bytes is the size of the task-info record that EngineTaskInfo builds.
    uint8_t record[1429] = {};
    EXPECT_EQ(engine.Init(), 0);
    EXPECT_EQ(engine.CreateTask(record), 0u);
    EXPECT_EQ(engine.StartTask(1), 0);
    EXPECT_EQ(engine.QueryTaskInfoEx(1, record), 0);
    EXPECT_EQ(engine.StopTask(1), 0);
    EXPECT_EQ(engine.DeleteTask(1), 0);
    EXPECT_EQ(engine.CreateTaskByThunder(u"", u"", u"", "", u""), 0);
    EXPECT_EQ(engine.CreateBtTaskByThunder(u""), 0);
    // The failed calls leave the problem as the library itself, with the system's
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(engine.LastProblem().missing, EngineBinding::Missing::Library);
    EXPECT_EQ(engine.LastProblem().name, "no_such_engine.dll");
    EXPECT_EQ(engine.LastProblem().systemError, DWORD(ERROR_MOD_NOT_FOUND));

    // A full path is reported as given, converted from wide to text.
    EngineBinding byPath(BesideTestProgram(L"missing\\xldl.dll"));
    EXPECT_FALSE(byPath.Load());
    EXPECT_EQ(byPath.LastProblem().name, TextFromWide(BesideTestProgram(L"missing\\xldl.dll")));
}

class EngineBindingStub : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(EngineBindingStub, CallsReachTheLibraryWithTheirArguments) {
    EngineBinding engine(GetParam());
    ASSERT_TRUE(engine.Load()) << engine.LastProblem().systemError;
    EXPECT_EQ(engine.Init(), 1);
    EXPECT_EQ(engine.Init(), 2) << "the library stays loaded between calls";

    EngineTaskParams params;
    ASSERT_NE(params.BuildRecord("http://127.0.0.1/f.bin", "", "", "f.bin", "C:\\d\\", false, false), nullptr);
    const EngineTask task = engine.CreateTask(params.RecordAddress());
    EXPECT_EQ(task, 1000u + 22u);
    // StartTask answers the task plus one, here 1023; the same rule gives 8 for 7 at the end.
    EXPECT_EQ(engine.StartTask(task), int32_t(task) + 1);

    EngineTaskInfo info(&engine);
    ASSERT_NE(info.BuildRecord(), nullptr);
    // Before the query, the record holds only the 2 that BuildRecord writes at offset 0.
    EXPECT_EQ(info.TaskState(), 2);
    EXPECT_EQ(engine.QueryTaskInfoEx(task, info.RecordAddress()), 1);
    // The query writes into the record in place, so the properties read the new state and size
    // without any further step.
    EXPECT_EQ(info.TaskState(), 4);
    EXPECT_EQ(info.TotalSize(), int64_t(task));

    EXPECT_EQ(info.CreateTaskByThunder("abcd", Utf8ToText("\xe6\x96\x87\xe4\xbb\xb6"), "x", "yy", "zzzzz"), 42125);
    EXPECT_EQ(info.CreateTaskByThunder("a", "b"), 11000);
    EXPECT_EQ(info.CreateBtTaskByThunder("t.torrent"), 9 * 0x10000 + 't');
    EXPECT_EQ(engine.LastProblem().missing, EngineBinding::Missing::Nothing);

    // The stub leaves these two out: each says so and the others keep working.
    EXPECT_EQ(engine.StopTask(task), 0);
    // LastProblem switches to Function and names the missing export, while the library stays
    // loaded for the remaining calls.
    EXPECT_EQ(engine.LastProblem().missing, EngineBinding::Missing::Function);
    EXPECT_EQ(engine.LastProblem().name, "XL_StopTask");
    EXPECT_EQ(engine.DeleteTask(task), 0);
    EXPECT_EQ(engine.LastProblem().name, "XL_DeleteTask");
    EXPECT_EQ(engine.StartTask(7), 8);
}

// The third argument names each instantiation by its index.
INSTANTIATE_TEST_SUITE_P(ExportNames, EngineBindingStub,
                         ::testing::Values(L"engine_stub.dll", L"engine_stub_decorated.dll"),
                         [](const auto& param) { return param.index == 0 ? "Plain" : "Decorated"; });

TEST(EngineBinding, LoadsByFullPath) {
    EngineBinding engine(BesideTestProgram(L"engine_stub.dll"));
    // Init without an explicit Load loads the library on demand.
    EXPECT_GE(engine.Init(), 1);
    EXPECT_EQ(engine.LastProblem().missing, EngineBinding::Missing::Nothing);
}

}  // namespace
