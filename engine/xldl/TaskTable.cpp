#include "engine/xldl/TaskTable.h"

#include <algorithm>
#include <chrono>

namespace xldl {

TaskTable& TaskTable::Instance() {
    // never destroyed: at process exit the system has already stopped the tasks' threads in the middle of
    // whatever they did, and tearing their objects down then could only fail
    static TaskTable* table = new TaskTable;
    return *table;
}

uint32_t TaskTable::Add(std::shared_ptr<DownloadTask> task) {
    std::lock_guard lock(mutex_);
    if (next_ == 0) {
        // start somewhere unpredictable, so a handle kept from an earlier load of the engine or made up by
        // a caller is very unlikely to name a task of ours
        auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        next_ = 0x10000u + (static_cast<uint32_t>(t) & 0x3FFFFFF0u);
    }
    uint32_t handle = next_++;
    if (next_ == 0) next_ = 0x10000u;
    tasks_[handle] = std::move(task);
    return handle;
}

std::shared_ptr<DownloadTask> TaskTable::Find(uint32_t handle) const {
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(handle);
    return it == tasks_.end() ? nullptr : it->second;
}

bool TaskTable::Cancel(uint32_t handle) {
    std::shared_ptr<DownloadTask> task;
    {
        std::lock_guard lock(mutex_);
        auto it = tasks_.find(handle);
        if (it == tasks_.end()) return false;
        task = it->second;
        // queued once, however often it is cancelled: the queue counts tasks, and a second entry would
        // drop the task (and push others out) while it still ranks among the most recent
        if (std::find(cancelled_.begin(), cancelled_.end(), handle) == cancelled_.end()) cancelled_.push_back(handle);
        while (cancelled_.size() > kKeepCancelled) {
            tasks_.erase(cancelled_.front());
            cancelled_.pop_front();
        }
    }
    task->Delete();
    return true;
}

}  // namespace xldl
