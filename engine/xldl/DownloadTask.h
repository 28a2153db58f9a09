// DownloadTask — one download of the engine: probe, segmented transfer over several connections, partial
// file with its progress record, and the final rename.
//
// A run starts on Start() on a thread of its own (the caller returns at once) and goes:
//   connecting (5): the first request asks for the first missing bytes (a bounded range). A 206 answer
//     gives the size and proves Range support; the record of an earlier run is kept only when name, size
//     and ETag still match (not the address: a share service's new address for the same file carries a
//     new signature). A 200 answer means one stream from the start.
//   downloading (3): the missing bytes are cut into segments, one per connection (8 unless configured, at
//     most 16); the probe's own response feeds the first. Each connection fetches its segment in bounded
//     pieces, one request each; connections that finish take half of the largest part nobody has asked
//     for yet (SegmentManager), so no byte is ever requested twice. One that stalls while its peers go on
//     loses its range at once. Dropped connections, answers that end short, time-outs and 503/429
//     (honouring Retry-After) are retried with backoff, resuming where the segment stopped; a connection
//     that fails kMaxFailures times in a row without new progress gives up, and the task fails only when
//     no connection is left. Every Content-Range is checked against what was asked; a 200 answer to a
//     range request switches the task to one stream. The record beside the partial file is replaced
//     atomically several times a second and claims only bytes already written, so a killed process
//     loses little work; a record that cannot be written fails the task rather than losing resume
//     silently.
//   finishing (6): close, rename into place (a numbered name when the name is taken, unless
//     automatic renaming is off, then the old file is replaced), record removed; then complete (4).
// Stop() pauses (2) and keeps everything; Delete() cancels (1) and removes partial file and record;
// failures end in state 7 with a FailureCode (XldlCodes.h). A pause takes effect at once: a connection
// still being made when it arrives writes nothing afterwards, and no read after it is written. A server
// without Range support, or without a size, is read as one stream from the start: there a pause or a cut
// means beginning again, and a server that always cuts at the same place makes the task fail rather than
// fetch the same bytes for ever. https certificates that are not trusted fail the task at once.
//
// The partial file and its record are named after the file and a hash of its address (PartialFileName),
// so tasks that save under the same name never touch each other's files; whatever a task writes or
// removes there, it does while it holds the claim on that path in this process.
//
// Nothing here throws to its caller: a failure of memory or of a thread start ends the task in state 7
// (kFailOutOfMemory), never the process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/xldl/FileIo.h"
#include "engine/xldl/HttpStream.h"
#include "engine/xldl/ProgressRecord.h"
#include "engine/xldl/SegmentManager.h"
#include "engine/xldl/XldlCodes.h"

namespace xldl {

class PathClaim;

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
    // How long the first retry of a failed connection waits; every further failure doubles it, up to 32
    // times. (Tests shorten it to see a server that never lets a download progress fail quickly.)
    int retryDelayMs = 250;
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

    void Start() noexcept;
    void Stop() noexcept;
    void Delete() noexcept;
    TaskStatus Status() const;  // may throw std::bad_alloc (the file name)
    // For tests and shutdown: waits until no thread of this task runs.
    bool WaitIdle(int timeoutMs);

    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxFailures = 8;

private:
    enum class Outcome { kComplete, kStopped, kFailed, kRestartAsStream, kRestartFresh };
    // kAborted: this connection's own request was aborted (its range was taken away), nothing failed
    enum class Fetch { kOk, kRetry, kFatal, kAborted, kStopped };

    void RunLoop() noexcept;
    bool EndRun(Outcome outcome, PathClaim& claim) noexcept;
    Outcome Transfer(PathClaim& claim);
    Outcome Finish();
    int Probe(std::unique_ptr<HttpStream>& stream, uint64_t from, bool ranged, ResponseHead* head);
    Fetch OpenFollowing(int id, std::unique_ptr<HttpStream>& stream, const std::string& range, ResponseHead* head,
                        int* failure, int64_t* retryAfterMs);
    Fetch Classify(const ResponseHead& head, int* failure, int64_t* retryAfterMs) const;
    void RangedWorker(int id, std::unique_ptr<HttpStream> stream, int64_t openFrom, uint64_t openUntil,
                      int firstSegment);
    void StreamWorker(std::unique_ptr<HttpStream> stream, bool opened);
    template <typename Body>
    void RunWorker(Body body) noexcept;
    bool Backoff(int* failures, int64_t retryAfterMs, int failure);
    void SetFatal(int failure);
    void Wake();
    FileError SaveRecord();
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
