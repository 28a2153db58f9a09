// The download flow with an engine that plays a script: the context menu and what its items do, the poll
// tick's texts for every state, one task at a time, what the user is told when the engine is missing or a
// download fails, rows that are no address, the new-task dialog, closing during a download.
#include "app/DownloadFlow.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/EngineTaskInfo.h"
#include "tests/app/AppHarness_win.h"

namespace {

// Answers queries with whatever the test put into `info`, and records the calls it got.
struct ScriptedEngine : EngineApi {
    EngineTaskInfo info;
    std::vector<std::string> calls;
    EngineTask next = 7;
    bool refuse = false;
    ScriptedEngine() { info.BuildRecord(); }
    int32_t Init() override { return 1; }
    EngineTask CreateTask(const void*) override {
        calls.push_back("create");
        return refuse ? 0 : next;
    }
    int32_t StartTask(EngineTask t) override { return calls.push_back("start " + std::to_string(t)), 1; }
    int32_t QueryTaskInfoEx(EngineTask, void* record) override {
        std::memcpy(record, info.RecordAddress(), EngineTaskInfo::kRecordSize);
        return 1;
    }
    int32_t StopTask(EngineTask t) override { return calls.push_back("stop " + std::to_string(t)), 1; }
    int32_t DeleteTask(EngineTask t) override { return calls.push_back("delete " + std::to_string(t)), 1; }
    int32_t CreateTaskByThunder(const void*, const void*, const void*, const void*, const void*) override { return 0; }
    int32_t CreateBtTaskByThunder(const void*) override { return 0; }
    void Playing(int state, int64_t total, int64_t done, int32_t speed, float progress, int32_t failure = 0) {
        info.TaskState(state);
        info.TotalSize(total);
        info.DownloadedSize(done);
        info.OwnAddressBytes(done);
        info.Speed(speed);
        info.Progress(progress);
        info.FailureCode(failure);
        info.SourceCount(1);
        info.UsableSourceCount(1);
    }
};

class DownloadFlowTest : public ::testing::Test {
protected:
    DownloadFlowTest() : h({}, &engine) {}
    DownloadFlow& flow() { return h.app().Download(); }
    std::string Label(int i) { return Utf8(h.main().labels[i].Text()); }
    // The right-click the user makes on row `row`, then the menu item at `position` chosen.
    void Choose(int row, int position) {
        SkinListView& list = h.main().fileList;
        const auto r = list.RowRect(row);
        HWND w = h.main().Handle();
        const UiRect at = list.WindowRect();
        const int x = at.x + 40, y = at.y + static_cast<int>(list.RowsArea().y + r.y + r.height / 2);
        MouseMove(w, x, y);
        RightClick(w, x, y);
        SkinButton* item = h.main().ContextMenu().Item(position);
        ASSERT_NE(item, nullptr);
        HWND popup = h.main().ContextMenu().PopupWindow().WindowHandle();
        const UiRect ir = item->WindowRect();
        MouseMove(popup, ir.x + 20, ir.y + 10);
        LeftClick(popup, ir.x + 20, ir.y + 10);
    }
    ScriptedEngine engine;
    AppHarness h;
};

TEST_F(DownloadFlowTest, TheMenuHasItsEntriesAndTheCopyItemLast) {
    SkinMenu& menu = h.main().ContextMenu();
    const char* texts[] = {"下载", "暂停", "继续", "取消", "", "新建", "", "重启程序", "", "复制下载地址"};
    for (int p = 1; p <= 10; ++p) {
        if (texts[p - 1][0]) {
            EXPECT_EQ(Utf8(menu.ItemText(p)), texts[p - 1]) << p;
        }
    }
    EXPECT_EQ(menu.SeparatorCount(), 3);
    EXPECT_EQ(menu.PopupHeight(), 26 * 10 - 22 * 3 + 2);
    EXPECT_EQ(menu.Item(MenuPosition::kCopyAddress)->Top(), 26 * 9 - 23 * 3 + 2);
}

TEST_F(DownloadFlowTest, AStartedTaskIsFollowedThroughEveryStateWithItsTexts) {
    ASSERT_TRUE(h.Parse(h.Link("locked"), "k7m2"));
    SkinListView& list = h.main().fileList;
    int fileRow = 0;
    for (int r = 1; r <= list.RowCount() && !fileRow; ++r)
        if (!list.GetItemText(r, 3).empty()) fileRow = r;
    ASSERT_GT(fileRow, 0);
    Choose(fileRow, MenuPosition::kDownload);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"create", "start 7"}));
    EXPECT_EQ(flow().CurrentPhase(), DownloadFlow::Phase::kFollowing);
    EXPECT_TRUE(flow().TimerRunning());

    const struct {
        int state;
        const char* status;
        bool timer;
    } states[] = {{5, "[ 发送请求 ]", true}, {3, "[ 下载中 ]", true}, {6, "[ 结束请求 ]", true}, {2, "[ 已暂停 ]", false}};
    for (const auto& s : states) {
        engine.Playing(s.state, 3 << 20, 1 << 20, 1048576, 0.12345f);
        flow().Tick();
        EXPECT_EQ(Label(9), s.status);
        EXPECT_EQ(flow().TimerRunning(), s.timer) << s.status;
    }
    EXPECT_EQ(Label(2), "速度：1MB");
    EXPECT_EQ(Label(3), "总大小：3.00MB");
    EXPECT_EQ(Label(4), "已下载：1.00MB");
    EXPECT_EQ(Label(5), "P2P：0.00MB");
    EXPECT_EQ(Label(7), "00:00:04");
    EXPECT_EQ(h.main().progress.Position(), 12);
    EXPECT_EQ(Utf8(h.main().progress.Text()), "12.35%");
    EXPECT_EQ(Label(8), "00:00:04") << "four ticks";

    Choose(fileRow, MenuPosition::kContinue);  // paused: it goes on
    EXPECT_EQ(engine.calls.back(), "start 7");
    EXPECT_TRUE(flow().TimerRunning());
    // Complete: the bar stays empty after the tick (a new task may start), the timer stops.
    engine.Playing(4, 3 << 20, 3 << 20, 0, 1.0f);
    flow().Tick();
    EXPECT_EQ(Label(9), "[ 下载完毕 ]");
    EXPECT_EQ(h.main().progress.Position(), 0);
    EXPECT_EQ(Utf8(h.main().progress.Text()), "0%");
    EXPECT_FALSE(flow().TimerRunning());
    EXPECT_EQ(Label(7), "00:00:00") << "nothing left";
}

TEST_F(DownloadFlowTest, AFailedTaskSaysWhyAndEmptiesTheBar) {
    ASSERT_TRUE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/x.bin", Ours("x.bin")));
    engine.Playing(7, 0, 0, 0, 0.5f, 1404);
    flow().Tick();
    EXPECT_EQ(Label(9), "[ 下载失败 ]");
    EXPECT_EQ(Label(7), "原因：HTTP 404") << "one line of the panel";
    EXPECT_EQ(Utf8(h.main().progress.Tooltip()), "服务器拒绝下载（HTTP 404）");
    EXPECT_TRUE(h.main().statsPanel.Visible());
    EXPECT_FALSE(flow().TimerRunning());
    EXPECT_EQ(h.main().progress.Position(), 0);
    EXPECT_EQ(flow().CurrentPhase(), DownloadFlow::Phase::kFailed);
    // A failed task leaves the way free for the next one.
    EXPECT_TRUE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/y.bin", Ours("y.bin")));
}

TEST_F(DownloadFlowTest, OneTaskAtATime) {
    ASSERT_TRUE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/a.bin", Ours("a.bin")));
    EXPECT_FALSE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/b.bin", Ours("b.bin")));
    EXPECT_EQ(h.prompts.back(), "先完成当前任务，再新建任务！");
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "create"), 1) << "no second task was made";
    // Paused, the task still holds the place.
    engine.Playing(2, 10, 5, 0, 0.5f);
    flow().Tick();
    EXPECT_FALSE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/b.bin", Ours("b.bin")));
    // Cancelled, the place is free: the task is forgotten, the timer stopped and the bar empty.
    flow().Cancel();
    EXPECT_EQ(engine.calls[engine.calls.size() - 2], "stop 7");
    EXPECT_EQ(engine.calls.back(), "delete 7");
    EXPECT_EQ(flow().Task(), 0u);
    EXPECT_FALSE(flow().TimerRunning());
    EXPECT_EQ(Label(9), "[ 已取消 ]");
    EXPECT_EQ(Utf8(h.main().progress.Text()), "0%");
    const size_t calls = engine.calls.size();
    flow().Pause();
    flow().Continue();
    flow().Cancel();
    EXPECT_EQ(engine.calls.size(), calls) << "no task: pause, continue and cancel do nothing";
    EXPECT_TRUE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/b.bin", Ours("b.bin")));
}

TEST_F(DownloadFlowTest, AnEngineThatMakesNoTaskIsReportedAndNothingIsFollowed) {
    engine.refuse = true;
    EXPECT_FALSE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/a.bin", Ours("a.bin")));
    ASSERT_FALSE(h.prompts.empty());
    EXPECT_NE(h.prompts.back().find("无法创建下载任务"), std::string::npos);
    EXPECT_FALSE(flow().TimerRunning());
    EXPECT_EQ(flow().CurrentPhase(), DownloadFlow::Phase::kNone);
}

TEST_F(DownloadFlowTest, FoldersAndRowsWithoutAnAddressStartNothing) {
    SkinListView& list = h.main().fileList;
    const FontSpec style = MakeFontSpec(0x1220);
    list.AddRow(std::nullopt, L"1", style);
    list.SetItemText(1, 1, L"资料");  // a folder: name only
    list.AddRow(std::nullopt, L"2", style);
    list.SetItemText(2, 1, L"坏.bin");
    list.SetItemText(2, 2, L"10");
    list.SetItemText(2, 3, L"用户主动放弃解析或解析失败");
    list.Refresh();
    Choose(1, MenuPosition::kDownload);
    Choose(2, MenuPosition::kDownload);
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(DownloadFlowTest, NewTaskRefusalsAndTheDialogComingBack) {
    ASSERT_TRUE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/a.bin", Ours("a.bin")));
    Choose(1, MenuPosition::kNew);  // the list is empty, the menu still opens
    EXPECT_EQ(h.prompts.back(), "先完成当前任务，再新建任务！");
    EXPECT_FALSE(flow().Dialog().Exists());
    flow().Cancel();
    Choose(1, MenuPosition::kNew);
    ASSERT_TRUE(flow().Dialog().Exists());
    NewTaskDialog& d = flow().Dialog();
    d.OnCreate();
    EXPECT_EQ(h.prompts.back(), "地址不能为空！");
    d.address.SetText("http://127.0.0.1:9/c.bin");
    d.OnCreate();
    EXPECT_EQ(h.prompts.back(), "文件名不能为空！");
    d.name.SetText(Ours("文件:名?.bin"));
    d.OnCreate();
    EXPECT_EQ(flow().CurrentPhase(), DownloadFlow::Phase::kFollowing);
    EXPECT_TRUE(d.Exists()) << "the dialog stays open";
    // Opened again while it exists (minimised meanwhile): it comes back.
    flow().Cancel();
    ShowWindow(d.window.WindowHandle(), SW_MINIMIZE);
    Choose(1, MenuPosition::kNew);
    EXPECT_FALSE(IsIconic(d.window.WindowHandle()));
    d.window.Destroy();
}

TEST_F(DownloadFlowTest, ClosingDuringADownloadAsksAndStopsTheTaskOnYes) {
    ASSERT_TRUE(flow().StartTask(h.main().Handle(), "http://127.0.0.1:9/a.bin", Ours("a.bin")));
    // Downloading, whenever the poll timer fires while a prompt is up.
    engine.Playing(3, 3 << 20, 1 << 20, 1048576, 0.3f);
    // The user answers "否": the window stays.
    SetPromptObserver([&](HWND w, const PromptRequest& r) {
        h.prompts.push_back(Utf8(r.message));
        PostMessageW(w, WM_CHAR, 27, 0);
    });
    EXPECT_EQ(h.app().Dispatch(h.main().Handle(), 0, 0, SkinWindow::CloseKind()), 1);
    EXPECT_EQ(h.prompts.back(), "下载尚未完成，确定退出吗？");
    EXPECT_TRUE(std::find(engine.calls.begin(), engine.calls.end(), "stop 7") == engine.calls.end());
    // "是": the task is stopped (kept for next time) and the window may close.
    SetPromptObserver([&](HWND w, const PromptRequest&) { PostMessageW(w, WM_CHAR, 13, 0); });
    EXPECT_EQ(h.app().Dispatch(h.main().Handle(), 0, 0, SkinWindow::CloseKind()), 0);
    EXPECT_EQ(engine.calls.back(), "stop 7");
}

}  // namespace
