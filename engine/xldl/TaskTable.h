// TaskTable — the engine's task handles. A handle is an opaque 32-bit number looked up here, never a
// pointer: an unknown handle (0, made up, from an earlier load of the engine) finds nothing and the call is
// refused. A cancelled task stays answerable (state 1, "cancelled") so a caller polling it learns the
// outcome; only the most recent kKeepCancelled cancelled tasks are kept.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "engine/xldl/DownloadTask.h"

namespace xldl {

class TaskTable {
public:
    static TaskTable& Instance();

    uint32_t Add(std::shared_ptr<DownloadTask> task);
    std::shared_ptr<DownloadTask> Find(uint32_t handle) const;
    // Cancels the task (partial file and record removed) and keeps it answerable for a while.
    bool Cancel(uint32_t handle);

    static constexpr size_t kKeepCancelled = 256;

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<DownloadTask>> tasks_;
    std::deque<uint32_t> cancelled_;
    uint32_t next_ = 0;
};

}  // namespace xldl
