// DownloadTask — one download of the engine: probe, segmented transfer over several connections, partial
// file with its progress record, and the final rename.
//
// A run starts on Start() on a thread of its own (the caller returns at once) and goes:
//   connecting (5): the first request asks for "bytes=P-" (P = first missing byte, 0 when fresh). A 206
//     answer gives the size and proves Range support; the record of an earlier run is kept only when
//     address, size and ETag still match. A 200 answer means one stream from the start.
//   downloading (3): the missing bytes are cut into segments, one per connection (8 unless configured, at
//     most 16); the probe's own response feeds the first. Connections that finish steal half of the
//     largest remaining segment (SegmentManager); one that stalls while its peers go on loses its range at
//     once. Dropped connections, time-outs, 503/429 (honouring Retry-After) are retried with backoff,
//     resuming where the segment stopped; a connection that fails kMaxFailures times in a row without
//     progress gives up, and the task fails only when no connection is left. Every Content-Range is
//     checked against what was asked; a 200 answer to a range request switches the task to one stream.
//     The record beside the partial file is replaced atomically four times a second and claims only bytes
//     already written, so a killed process loses at most a quarter of a second of work.
//   finishing (6): close, rename into place (a numbered name when the name is taken, unless
//     automatic renaming is off, then the old file is replaced), record removed; then complete (4).
// Stop() pauses (2) and keeps everything; Delete() cancels (1) and removes partial file and record;
// failures end in state 7 with a FailureCode (XldlCodes.h). A server without Range support, or without a
// size, is read as one stream from the start: there a pause or a cut means beginning again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/xldl/HttpStream.h"
#include "engine/xldl/ProgressRecord.h"
#include "engine/xldl/SegmentManager.h"
#include "engine/xldl/XldlCodes.h"

namespace xldl {

struct TaskParams {  // texts in UTF-8
    std::string url;
    std::string referrer;
    std::string cookies;
    std::string fileName;
    std::string saveDir;
    bool ownAddressOnly = false;  // always true here: there are no peers or mirrors
    bool noAutoRename = false;
    bool resume = true;
    int maxConnections = 8;
};

struct TaskStatus {
    int state = kStatePaused;
    int failure = kFailNone;
    std::string fileName;  // UTF-8: the name the file has (or will have) in the save directory
    uint64_t total = 0;
    uint64_t downloaded = 0;
    uint64_t fromOrigin = 0;
    float fraction = 0;
    int planned = 0;
    int active = 0;
    uint32_t speed = 0;  // bytes per second over the last few seconds
    bool originValid = true;
    bool creatingFile = false;
};

class DownloadTask : public std::enable_shared_from_this<DownloadTask> {
public:
    explicit DownloadTask(TaskParams params);
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    void Start();
    void Stop();
    void Delete();
    TaskStatus Status() const;
    // For tests and shutdown: waits until no thread of this task runs.
    bool WaitIdle(int timeoutMs);

    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxFailures = 8;

private:
    enum class Outcome { kComplete, kStopped, kFailed, kRestartAsStream, kRestartFresh };
    enum class Fetch { kOk, kRetry, kFatal, kNoRange, kStopped };

    void RunLoop();
    Outcome Transfer();
    Outcome Finish();
    int Probe(std::unique_ptr<HttpStream>& stream, uint64_t from, bool ranged, ResponseHead* head);
    Fetch OpenFollowing(int id, std::unique_ptr<HttpStream>& stream, const std::string& range, ResponseHead* head,
                        int* failure, int64_t* retryAfterMs);
    Fetch Classify(const ResponseHead& head, int* failure, int64_t* retryAfterMs) const;
    void RangedWorker(int id, std::unique_ptr<HttpStream> stream, int64_t openFrom, int firstSegment);
    void StreamWorker(std::unique_ptr<HttpStream> stream, bool opened);
    bool Backoff(int* failures, int64_t retryAfterMs, int failure);
    void SetFatal(int failure);
    void SaveRecord(bool flush);
    void RemoveFiles();
    bool Stopping() const { return stop_.load() || fatal_.load() != 0 || noRange_.load(); }
    std::string RequestHeaders(const Url& url) const;
    Url Effective() const;
    void AbortStreams();

    const TaskParams params_;
    Url url_;            // the task's address
    mutable std::mutex urlMutex_;
    Url effective_;      // after redirects: where every connection goes (under urlMutex_)
    std::string safeName_, finalName_;
    std::string partialPath_, recordPath_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false, restart_ = false, deleted_ = false, filesRemoved_ = false;
    int state_ = kStatePaused;
    int failure_ = kFailNone;

    // per run
    std::atomic<bool> stop_{false};
    std::atomic<int> fatal_{0};
    std::atomic<bool> noRange_{false};
    std::atomic<int> lastFailure_{0};
    std::atomic<int> liveWorkers_{0};
    std::atomic<uint64_t> streamed_{0};
    std::atomic<uint64_t> received_{0};  // bytes received this run (speed)
    bool ranged_ = false;
    bool forceStream_ = false;
    std::atomic<int64_t> size_{-1};
    std::string etag_, lastModified_;
    SegmentManager segments_;
    std::unique_ptr<class OutputFile> file_;
    std::mutex streamsMutex_;
    std::vector<HttpStream*> streams_;  // by worker id, for Abort

    // figures for Status, refreshed by the run's controller
    uint64_t total_ = 0, downloaded_ = 0;
    int planned_ = 0, active_ = 0;
    uint32_t speed_ = 0;
    bool creating_ = false;
};

}  // namespace xldl
