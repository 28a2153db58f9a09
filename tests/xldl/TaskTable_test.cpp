/*
 * Checks that cancelled tasks stay findable with state kStateCancelled. The check holds even when
 * one task is cancelled again more times than the table's limit on kept cancelled tasks.
 */
#include "engine/xldl/TaskTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/xldl/TestSupport.h"

TEST(TaskTable, ACancelledTaskStaysAnswerableHoweverOftenItIsCancelled) {
    xldl::TaskTable& table = xldl::TaskTable::Instance();
    std::string dir = xldltest::FreshDir("");
    std::vector<uint32_t> handles;
    for (int i = 0; i < 10; ++i) {
        xldl::TaskParams p;
        p.url = "http://127.0.0.1:9/never-started-" + std::to_string(i);
        p.saveDir = dir;
        handles.push_back(table.Add(std::make_shared<xldl::DownloadTask>(p)));
    }
    // The first cancel of each handle must succeed.
    for (uint32_t h : handles) EXPECT_TRUE(table.Cancel(h));
    // Cancelling the same task again, kKeepCancelled + 10 times, must not push the other nine
    // cancelled tasks out of the table.
    for (size_t i = 0; i < xldl::TaskTable::kKeepCancelled + 10; ++i) table.Cancel(handles.back());
    // ten cancelled tasks are well within the most recent the table keeps
    for (uint32_t h : handles) {
        ASSERT_NE(table.Find(h), nullptr) << h;
        EXPECT_EQ(table.Find(h)->Status().state, xldl::kStateCancelled);
    }
}
