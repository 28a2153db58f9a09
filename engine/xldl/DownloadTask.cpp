#include "engine/xldl/DownloadTask.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <random>
#include <set>

#include "base/ScopeExit.h"
#include "engine/xldl/ContentRange.h"
#include "engine/xldl/FileIo.h"
#include "engine/xldl/SafeFileName.h"
#include "engine/xldl/ThreadLauncher.h"

namespace xldl {
namespace {

// Per connection: memory stays bounded whatever the file size. In a 32-bit process whose address space
// is fragmented a megabyte may not be had: a connection then makes do with a smaller buffer.
constexpr size_t kBufferSizes[] = {1 << 20, 256 << 10, 64 << 10};
constexpr int64_t kStallMs = 2000;
// How often the progress record is replaced: a process killed meanwhile re-fetches what was written
// since. A record is a few hundred bytes written beside the file, so this costs little: at least every
// kRecordEveryMs, and also as soon as 1/256 of the file (at least 256 KiB) has arrived since the last one,
// though never more often than every kMinRecordGapMs. At 16 MiB/s a kill then costs about 0.3 MiB.
constexpr int64_t kRecordEveryMs = 250;
constexpr int64_t kMinRecordGapMs = 20;
constexpr int64_t kControllerTickMs = 20;
constexpr int kMaxRedirects = 10;
constexpr int64_t kMaxRetryAfterMs = 60000;
// The first request only asks for a bounded range: it learns size and Range support without making the
// server push the whole file into the socket when the first segment is short.
constexpr uint64_t kProbeBytes = 1 << 20;
constexpr uint64_t kProgressWorthARetry = 64 << 10;
// Reads that come back small mean the connection is slower than we read (a throttled server): waiting a
// little before the next read lets a few of its chunks gather, so each wake-up moves a useful amount
// instead of one chunk. Sixteen connections paced at 2 MiB/s otherwise cost hundreds of wake-ups and
// system calls a second; the kernel's socket buffer holds the data meanwhile, so nothing is slowed.
constexpr size_t kGatherBytes = 256 << 10;
constexpr int64_t kMaxGatherMs = 20;

// Sleeps long enough for kGatherBytes to arrive at the connection's recent speed (bytes per ms).
void GatherPause(size_t got, double bytesPerMs) {
    if (got >= kGatherBytes || bytesPerMs <= 0) return;
    int64_t ms = std::min<int64_t>(kMaxGatherMs, static_cast<int64_t>(static_cast<double>(kGatherBytes - got) / bytesPerMs));
    if (ms >= 2) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Partial files being written by some task of this process: two tasks must never write the same one.
struct PathRegistry {
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> busy;
};
PathRegistry& Paths() {
    static PathRegistry* registry = new PathRegistry;  // never destroyed: detached runs may outlive statics
    return *registry;
}

std::string PathKey(const std::string& path) {
    std::string key = path;
    if (PathSeparator() == '\\')
        for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : (c == '/' ? '\\' : c);
    return key;
}

// Retry-After in seconds (an HTTP date is not worth parsing here: two seconds then).
int64_t RetryAfterMs(const ResponseHead& head) {
    const std::string* v = head.Find("Retry-After");
    if (!v) return 0;
    int64_t seconds = 0;
    bool digits = !v->empty();
    for (char c : *v) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        seconds = std::min<int64_t>(seconds * 10 + (c - '0'), 3600);
    }
    return digits ? std::min(seconds * 1000, kMaxRetryAfterMs) : 2000;
}

std::string HeaderValue(const std::string& text) {  // a header value can never carry a line break
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

int FailureFor(NetError e) {
    switch (e) {
        case NetError::kResolve:
        case NetError::kRefused: return kFailConnect;
        case NetError::kCertificate: return kFailCertificate;
        case NetError::kOther: return kFailProtocol;
        default: return kFailTimeout;
    }
}

int FailureFor(FileError e) { return e == FileError::kDiskFull ? kFailDiskFull : kFailWrite; }

// A connection's read buffer: the largest of kBufferSizes that memory allows, or none.
struct ReadBuffer {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    ReadBuffer() {
        for (size_t want : kBufferSizes) {
            data.reset(new (std::nothrow) char[want]);
            if (data) {
                size = want;
                return;
            }
        }
    }
};

}  // namespace

// The claim of a partial file's path for one run of one task (see PathRegistry).
class PathClaim {
public:
    PathClaim() = default;
    PathClaim(const PathClaim&) = delete;
    PathClaim& operator=(const PathClaim&) = delete;
    ~PathClaim() { Release(); }

    // Waits up to timeoutMs while another run (of this or an earlier task) still holds the path.
    bool Acquire(const std::string& path, int timeoutMs, const std::atomic<bool>& stop) {
        PathRegistry& r = Paths();
        std::string key = PathKey(path);
        std::unique_lock lock(r.mutex);
        int64_t deadline = NowMs() + timeoutMs;
        while (r.busy.count(key)) {
            if (stop.load() || NowMs() >= deadline) return false;
            r.released.wait_for(lock, std::chrono::milliseconds(50));
        }
        r.busy.insert(key);
        key_ = std::move(key);
        return true;
    }
    bool Held() const { return !key_.empty(); }
    void Release() noexcept {
        if (key_.empty()) return;
        PathRegistry& r = Paths();
        std::lock_guard lock(r.mutex);
        r.busy.erase(key_);
        key_.clear();
        r.released.notify_all();
    }

private:
    std::string key_;
};

DownloadTask::DownloadTask(TaskParams params) : params_(std::move(params)) {
    std::string name = params_.fileName;
    ParseUrl(params_.url, &url_);
    if (name.empty()) {  // no name given: the last part of the address
        std::string path = url_.target.substr(0, url_.target.find('?'));
        name = path.substr(path.rfind('/') + 1);
    }
    safeName_ = SafeFileName(name);
    finalName_ = safeName_;
    partialPath_ = JoinPath(params_.saveDir, PartialFileName(url_, safeName_));
    recordPath_ = partialPath_ + ".progress";
}

DownloadTask::~DownloadTask() = default;

void DownloadTask::Start() noexcept {
    std::lock_guard lock(mutex_);
    if (deleted_ || state_ == kStateComplete) return;
    if (running_) {
        if (stop_.load()) {  // still winding down from a pause: run again right after
            restart_ = true;
            state_ = kStateConnecting;
        }
        return;
    }
    restart_ = false;
    stop_ = false;
    failure_ = kFailNone;
    bool launched = false;
    try {
        std::shared_ptr<DownloadTask> self = shared_from_this();
        launched = LaunchDetached([self] { self->RunLoop(); });
    } catch (...) {  // no memory for the thread's state: nothing was started
    }
    if (launched) {
        running_ = true;
        state_ = kStateConnecting;
    } else {  // never left looking as if it ran
        state_ = kStateFailed;
        failure_ = kFailOutOfMemory;
    }
}

void DownloadTask::Stop() noexcept {
    std::lock_guard lock(mutex_);
    if (deleted_) return;
    restart_ = false;
    if (!running_) {
        if (state_ == kStateConnecting || state_ == kStateDownloading) state_ = kStatePaused;
        return;
    }
    if (state_ == kStateFinishing || state_ == kStateComplete) return;  // the file is being put in place
    stop_ = true;
    state_ = kStatePaused;
    AbortStreams();
    wake_.notify_all();
}

void DownloadTask::Delete() noexcept {
    bool removeNow = false;
    {
        std::lock_guard lock(mutex_);
        if (deleted_) return;
        deleted_ = true;
        restart_ = false;
        if (state_ != kStateComplete) {
            state_ = kStateCancelled;
            stop_ = true;
            AbortStreams();
            wake_.notify_all();
            removeNow = !running_;
            filesRemoved_ = removeNow;
        }
    }
    if (!removeNow) return;  // the run removes them as it ends
    // No run of ours holds the files: a few unlinks, done on the caller's thread. Only under the claim of
    // the path, though: when another task is writing the same partial file (the same address), the files
    // are that task's now and stay.
    try {
        PathClaim claim;
        std::atomic<bool> never{false};
        if (claim.Acquire(partialPath_, 0, never)) RemoveFiles();
    } catch (...) {  // no memory to even compare paths: the files stay, as after a crash
    }
}

void DownloadTask::RemoveFiles() {
    RemoveFile(partialPath_);
    RemoveFile(recordPath_);
    RemoveFile(recordPath_ + ".tmp");
}

void DownloadTask::AbortStreams() {
    std::lock_guard lock(streamsMutex_);
    for (HttpStream* s : streams_)
        if (s) s->Abort();
}

// Whoever changes what a waiting thread looks at outside mutex_ (an atomic flag) calls this: taking the
// mutex between the change and the notification means a waiter either saw the change before it slept or
// is already asleep and hears it. Notifying without it can miss a waiter that is between its check and
// its sleep, which then sleeps out its whole time (up to a minute of Retry-After).
void DownloadTask::Wake() {
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
}

TaskStatus DownloadTask::Status() const {
    std::lock_guard lock(mutex_);
    TaskStatus s;
    s.state = state_;
    s.failure = failure_;
    s.fileName = finalName_;
    s.total = total_;
    s.downloaded = downloaded_;
    s.fromOrigin = downloaded_;  // every byte comes from the task's own address
    s.fraction = total_ > 0 ? static_cast<float>(static_cast<double>(downloaded_) / static_cast<double>(total_))
                            : (state_ == kStateComplete ? 1.0f : 0.0f);
    bool moving = state_ == kStateDownloading || state_ == kStateConnecting;
    s.planned = moving ? planned_ : 0;
    s.active = moving ? active_ : 0;
    s.speed = moving ? speed_ : 0;
    s.originValid = state_ != kStateFailed;
    s.creatingFile = creating_;
    return s;
}

bool DownloadTask::WaitIdle(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !running_; });
}

void DownloadTask::RunLoop() noexcept {
    PathClaim claim;  // the partial file's path, held from the first use to the end of the run
    for (;;) {
        Outcome outcome = Outcome::kFailed;
        try {
            fatal_ = 0;
            noRange_ = false;
            lastFailure_ = 0;
            outcome = Transfer(claim);
        } catch (...) {
            // Out of memory (std::bad_alloc), or a thread that could not start (std::system_error): the
            // task fails with its code; Transfer has stopped whatever it had started.
            int expected = 0;
            fatal_.compare_exchange_strong(expected, kFailOutOfMemory);
            outcome = Outcome::kFailed;
        }
        if (outcome == Outcome::kRestartAsStream) {
            forceStream_ = true;
            continue;
        }
        if (outcome == Outcome::kRestartFresh) continue;
        if (EndRun(outcome, claim)) return;
    }
}

// Settles the state after a run; false when the task is to run again at once (continued while pausing).
bool DownloadTask::EndRun(Outcome outcome, PathClaim& claim) noexcept {
    std::unique_lock lock(mutex_);
    speed_ = 0;
    active_ = 0;
    creating_ = false;
    if (deleted_) {
        state_ = kStateCancelled;
        if (!filesRemoved_) {
            filesRemoved_ = true;
            lock.unlock();
            try {
                std::atomic<bool> never{false};
                if (claim.Held() || claim.Acquire(partialPath_, 0, never)) RemoveFiles();
            } catch (...) {  // the files stay, as after a crash
            }
            lock.lock();
        }
    } else if (outcome == Outcome::kComplete) {
        state_ = kStateComplete;
    } else if (outcome == Outcome::kFailed) {
        state_ = kStateFailed;
        failure_ = fatal_.load() ? fatal_.load() : (lastFailure_.load() ? lastFailure_.load() : kFailTimeout);
    } else if (!restart_) {
        state_ = kStatePaused;
    }
    if (restart_ && !deleted_) {
        restart_ = false;
        stop_ = false;
        state_ = kStateConnecting;
        return false;
    }
    claim.Release();  // before running_ drops: a run started right after finds the path free
    running_ = false;
    wake_.notify_all();
    return true;
}

Url DownloadTask::Effective() const {
    std::lock_guard lock(urlMutex_);
    return effective_;
}

std::string DownloadTask::RequestHeaders(const Url& url) const {
    std::string h;
    if (!params_.referrer.empty()) h += "Referer: " + HeaderValue(params_.referrer) + "\r\n";
    // cookies belong to the task's own host, not to wherever a redirect leads
    if (!params_.cookies.empty() && url.host == url_.host) h += "Cookie: " + HeaderValue(params_.cookies) + "\r\n";
    return h;
}

DownloadTask::Fetch DownloadTask::Classify(const ResponseHead& head, int* failure, int64_t* retryAfterMs) const {
    int s = head.status;
    if (s == 200 || s == 206) return Fetch::kOk;
    if (s == 503 || s == 429) {
        *retryAfterMs = std::max<int64_t>(RetryAfterMs(head), 500);
        *failure = kFailHttpStatus + s;
        return Fetch::kRetry;
    }
    if (s == 408 || s == 502 || s == 504) {
        *failure = kFailHttpStatus + s;
        return Fetch::kRetry;
    }
    *failure = kFailHttpStatus + s;
    return Fetch::kFatal;
}

DownloadTask::Fetch DownloadTask::OpenFollowing(int id, std::unique_ptr<HttpStream>& stream, const std::string& range,
                                                ResponseHead* head, int* failure, int64_t* retryAfterMs) {
    *retryAfterMs = 0;
    Url url = Effective();
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        if (!stream) {
            std::unique_ptr<HttpStream> fresh = MakeStreamFor(url);
            if (!fresh) {
                *failure = kFailBadAddress;
                return Fetch::kFatal;
            }
            std::lock_guard lock(streamsMutex_);  // keep Abort able to reach the new stream
            streams_[static_cast<size_t>(id)] = fresh.get();
            stream = std::move(fresh);
        }
        // An abort of an earlier request (a range taken away) is over; a pause or a failure of the task
        // is not, and lives in the flags looked at right after, which are set before any abort is sent.
        stream->ClearAbort();
        if (Stopping()) return Fetch::kStopped;
        NetError e = stream->Open(url, range + RequestHeaders(url), head);
        if (e != NetError::kNone) {
            stream->Drop();
            if (Stopping()) return Fetch::kStopped;
            if (e == NetError::kAborted) return Fetch::kAborted;
            *failure = FailureFor(e);
            // a certificate that is not trusted stays so: refused at once, and never read from
            return e == NetError::kCertificate ? Fetch::kFatal : Fetch::kRetry;
        }
        // a pause that arrived while the connection was being made: nothing of this answer is used
        if (Stopping()) {
            stream->Drop();
            return Fetch::kStopped;
        }
        int s = head->status;
        if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) {
            const std::string* location = head->Find("Location");
            Url next;
            if (!location || !ResolveLocation(url, *location, &next)) {
                *failure = kFailHttpStatus + s;
                return Fetch::kFatal;
            }
            char sink[4096];
            NetError ignored;
            long n = 0;
            long drained = 0;
            while (drained < 65536 && (n = stream->ReadBody(sink, sizeof sink, &ignored)) > 0) drained += n;
            if (n != 0) stream->Drop();
            if (next.Secure() != url.Secure()) {  // another kind of connection for the next hop
                std::lock_guard lock(streamsMutex_);
                streams_[static_cast<size_t>(id)] = nullptr;
                stream.reset();
            }
            url = next;
            {
                std::lock_guard lock(urlMutex_);  // every connection goes where the last redirect led
                effective_ = url;
            }
            continue;
        }
        return Fetch::kOk;
    }
    *failure = kFailTooManyRedirects;
    return Fetch::kFatal;
}

bool DownloadTask::Backoff(int* failures, int64_t retryAfterMs, int failure) {
    ++*failures;
    if (failure) lastFailure_ = failure;
    if (*failures > kMaxFailures) return false;
    int64_t delay = retryAfterMs;
    if (delay <= 0) {
        static thread_local std::minstd_rand jitter(static_cast<unsigned>(NowMs()));
        int64_t base = std::max(params_.retryDelayMs, 1);
        delay = std::min<int64_t>(base << std::min(*failures - 1, 5), base * 32);
        delay = delay * 3 / 4 + static_cast<int64_t>(jitter() % static_cast<unsigned>(delay / 2 + 1));
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(delay), [this] { return Stopping(); });
    return !Stopping();
}

void DownloadTask::SetFatal(int failure) {
    int expected = 0;
    fatal_.compare_exchange_strong(expected, failure);
    AbortStreams();
    Wake();
}

int DownloadTask::Probe(std::unique_ptr<HttpStream>& stream, uint64_t from, bool ranged, ResponseHead* head) {
    int failures = 0;
    for (;;) {
        int failure = 0;
        int64_t retryAfter = 0;
        std::string range =
            ranged ? "Range: bytes=" + std::to_string(from) + "-" + std::to_string(from + kProbeBytes - 1) + "\r\n" : "";
        Fetch f = OpenFollowing(0, stream, range, head, &failure, &retryAfter);
        if (f == Fetch::kOk && head->status == 416 && ranged) return 0;  // looked at by the caller
        if (f == Fetch::kOk) {
            f = Classify(*head, &failure, &retryAfter);
            if (f == Fetch::kOk) return 0;
            stream->Drop();
        }
        if (f == Fetch::kStopped) return -1;
        if (f == Fetch::kFatal) return failure;
        if (!Backoff(&failures, retryAfter, failure)) return Stopping() ? -1 : (failure ? failure : kFailTimeout);
    }
}

DownloadTask::Outcome DownloadTask::Transfer(PathClaim& claim) {
    auto fail = [this](int code) {
        int expected = 0;
        fatal_.compare_exchange_strong(expected, code);
        return Outcome::kFailed;
    };
    {
        std::lock_guard lock(mutex_);
        if (!stop_) state_ = kStateConnecting;
        failure_ = kFailNone;
    }
    if (url_.host.empty()) return fail(kFailBadAddress);
    if (url_.Secure() && !MakeStreamFor(url_)) return fail(kFailBadAddress);
    {
        std::lock_guard lock(urlMutex_);
        effective_ = url_;
    }
    FileError dirError = CreateDirectories(params_.saveDir);
    if (dirError != FileError::kNone) return fail(FailureFor(dirError));
    if (!claim.Held() && !claim.Acquire(partialPath_, 15000, stop_)) return stop_ ? Outcome::kStopped : fail(kFailFileBusy);
    // on every way out the partial file is closed: an open handle would keep others (and a later run)
    // from renaming or removing it on Windows
    ScopeExit closeFile([this] { file_.reset(); });

    // what an earlier run left behind (matched on the file, not the address: see PartialFileName)
    ProgressRecord record;
    bool haveRecord = false;
    if (params_.resume && !forceStream_) {
        std::string text;
        haveRecord = ReadSmallFile(recordPath_, 1 << 20, &text) && ParseProgress(text, &record) &&
                     record.name == params_.fileName && FileExists(partialPath_);
    }
    if (!haveRecord) {
        RemoveFile(recordPath_);
        record = ProgressRecord{};
    }
    uint64_t from = 0;
    if (haveRecord) {
        std::vector<ByteRange> gaps = record.done.Gaps(record.size);
        from = gaps.empty() ? record.size : gaps.front().start;
    }

    std::unique_ptr<HttpStream> stream;
    ResponseHead head;
    {
        std::lock_guard lock(streamsMutex_);
        streams_.assign(static_cast<size_t>(kMaxConnections), nullptr);
    }
    // declared after the streams it guards: no slot may point at a stream being destroyed
    ScopeExit forgetStreams([this] {
        std::lock_guard lock(streamsMutex_);
        streams_.assign(streams_.size(), nullptr);
    });
    bool ranged = !forceStream_;
    int probe = Probe(stream, from, ranged, &head);
    if (probe < 0) return Outcome::kStopped;
    if (probe > 0) return fail(probe);

    int64_t size = -1;
    uint64_t probeUntil = 0;  // the end of the bytes the probe's answer promised
    std::string etag = head.Find("ETag") ? *head.Find("ETag") : "";
    std::string modified = head.Find("Last-Modified") ? *head.Find("Last-Modified") : "";
    ContentRange cr;
    const std::string* contentRange = head.Find("Content-Range");
    if (head.status == 416) {
        stream->Drop();
        if (contentRange && ParseContentRange(*contentRange, &cr) && cr.total >= 0 &&
            static_cast<uint64_t>(cr.total) == from && (from == 0 || (haveRecord && record.size == from))) {
            size = cr.total;  // nothing is missing: an empty file, or every byte already here
            ranged = true;
        } else if (haveRecord) {
            RemoveFile(recordPath_);
            return Outcome::kRestartFresh;
        } else {
            return fail(kFailHttpStatus + 416);
        }
    } else if (head.status == 206) {
        if (!ranged) {
            // part of a file in answer to a request for all of it: nothing sensible can be made of that,
            // and asking again gets the same
            stream->Drop();
            return fail(kFailProtocol);
        }
        if (!contentRange || !ParseContentRange(*contentRange, &cr) || cr.first != static_cast<int64_t>(from) ||
            cr.total < 0 || cr.last > static_cast<int64_t>(from + kProbeBytes - 1) ||
            (head.contentLength >= 0 && head.contentLength != cr.last - cr.first + 1)) {
            // a server that answers ranges wrongly: take the file as one stream instead
            stream->Drop();
            return Outcome::kRestartAsStream;
        }
        size = cr.total;
        probeUntil = static_cast<uint64_t>(cr.last) + 1;
    } else {  // 200: no ranges here
        ranged = false;
        size = head.contentLength;
    }
    if (haveRecord && (!ranged || static_cast<int64_t>(record.size) != size ||
                       (!record.etag.empty() && record.etag != etag) ||
                       (!record.lastModified.empty() && record.lastModified != modified))) {
        // the server's file is not the one the partial file holds pieces of: start over
        stream->Drop();
        RemoveFile(recordPath_);
        RemoveFile(partialPath_);
        return Outcome::kRestartFresh;
    }

    ranged_ = ranged;
    size_ = size;
    etag_ = etag;
    lastModified_ = modified;
    uint64_t already = haveRecord ? record.done.Total() : 0;
    if (size > 0) {
        int64_t free = FreeSpace(params_.saveDir);
        if (free >= 0 && static_cast<uint64_t>(free) < static_cast<uint64_t>(size) - already) {
            stream->Drop();
            return fail(kFailDiskFull);
        }
    }
    file_ = std::make_unique<OutputFile>();
    FileError fe = file_->Open(partialPath_, !haveRecord);
    if (fe != FileError::kNone) return fail(FailureFor(fe));

    int connections = std::clamp(params_.maxConnections, 1, kMaxConnections);
    int planned = 1;
    if (ranged) {
        SegmentManager::Options options;
        planned = std::max(segments_.Init(static_cast<uint64_t>(size), record.done, connections, options), 1);
    }
    streamed_ = 0;
    received_ = 0;
    {
        std::lock_guard lock(mutex_);
        total_ = size > 0 ? static_cast<uint64_t>(size) : 0;
        downloaded_ = already;
        planned_ = planned;
        if (!stop_) state_ = kStateDownloading;
    }
    // The record is written before any byte is: a place where it cannot be (a path too long for it, a
    // folder in its way) would otherwise lose the download's resume without a word.
    if (FileError re = SaveRecord(); re != FileError::kNone) {
        stream->Drop();
        return fail(FailureFor(re));
    }

    std::vector<std::thread> workers;
    // On any way out, exceptions included, no worker is left running: they are told to stop and joined
    // before the vector (whose joinable threads would end the process) goes.
    ScopeExit joinWorkers([&] {
        bool running = false;
        for (std::thread& t : workers) running = running || t.joinable();
        if (!running) return;
        int expected = 0;
        fatal_.compare_exchange_strong(expected, kFailOutOfMemory);
        AbortStreams();
        Wake();
        for (std::thread& t : workers)
            if (t.joinable()) t.join();
    });
    liveWorkers_ = 0;
    bool nothingToDo = ranged && segments_.AllDone();
    if (nothingToDo) {
        stream->Drop();
    } else {
        try {
            if (ranged) {
                // the probe's answer streams the first missing bytes: its segment is leased here, before any
                // other connection could take it
                int probeSegment = head.status == 206 ? segments_.Acquire(0, NowMs(), static_cast<int64_t>(from)) : -1;
                if (probeSegment >= 0) segments_.SetRequested(probeSegment, probeUntil);
                for (int i = 0; i < planned; ++i) {
                    bool withProbe = i == 0 && probeSegment >= 0;
                    std::unique_ptr<HttpStream> s = withProbe ? std::move(stream) : nullptr;
                    int64_t openFrom = withProbe ? static_cast<int64_t>(from) : -1;
                    int firstSegment = withProbe ? probeSegment : -1;
                    ++liveWorkers_;
                    try {
                        workers.emplace_back([this, i, openFrom, probeUntil, firstSegment, s = std::move(s)]() mutable {
                            RunWorker([&] { RangedWorker(i, std::move(s), openFrom, probeUntil, firstSegment); });
                        });
                    } catch (...) {
                        --liveWorkers_;
                        throw;
                    }
                }
            } else {
                ++liveWorkers_;
                try {
                    workers.emplace_back([this, s = std::move(stream)]() mutable {
                        RunWorker([&] { StreamWorker(std::move(s), true); });
                    });
                } catch (...) {
                    --liveWorkers_;
                    throw;
                }
            }
        } catch (...) {
            // No memory or no thread for another connection: the ones that started do the work (the probe's
            // segment went to the first, which did start when there is any).
            if (workers.empty()) return fail(kFailOutOfMemory);
        }
    }

    // the controller: speed, stalls, the record, and the end
    std::vector<std::pair<int64_t, uint64_t>> samples;  // (ms, bytes received) over the last 3 s
    samples.reserve(3000 / kControllerTickMs + 16);
    int64_t lastSave = NowMs();
    uint64_t savedBytes = ranged ? segments_.DoneBytes() : 0;
    uint64_t recordStep = std::max<uint64_t>(256 << 10, size > 0 ? static_cast<uint64_t>(size) / 256 : 0);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(kControllerTickMs));
        }
        int64_t now = NowMs();
        uint64_t got = received_.load();
        while (!samples.empty() && now - samples.front().first > 3000) samples.erase(samples.begin());
        samples.emplace_back(now, got);
        uint32_t speed = 0;
        if (samples.size() >= 2 && now - samples.front().first >= 200)
            speed = static_cast<uint32_t>(std::min<uint64_t>(
                (got - samples.front().second) * 1000 / static_cast<uint64_t>(now - samples.front().first), 0x7FFFFFFF));
        if (ranged) {
            for (int loser : segments_.RevokeStalled(now, kStallMs)) {
                std::lock_guard lock(streamsMutex_);
                if (loser >= 0 && static_cast<size_t>(loser) < streams_.size() && streams_[static_cast<size_t>(loser)])
                    streams_[static_cast<size_t>(loser)]->Abort();
            }
        }
        uint64_t doneNow = ranged ? segments_.DoneBytes() : streamed_.load();
        {
            std::lock_guard lock(mutex_);
            downloaded_ = doneNow;
            active_ = ranged ? segments_.ActiveCount() : (liveWorkers_.load() > 0 ? 1 : 0);
            speed_ = speed;
            if (!ranged && size_.load() < 0) total_ = 0;
        }
        if (ranged && (now - lastSave >= kRecordEveryMs ||
                       (doneNow - savedBytes >= recordStep && now - lastSave >= kMinRecordGapMs))) {
            if (FileError re = SaveRecord(); re != FileError::kNone) SetFatal(FailureFor(re));
            lastSave = now;
            savedBytes = doneNow;
        }
        if (liveWorkers_.load() == 0 || Stopping()) break;
    }
    AbortStreams();
    for (std::thread& t : workers) t.join();
    {
        std::lock_guard lock(streamsMutex_);
        streams_.assign(streams_.size(), nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        downloaded_ = ranged ? segments_.DoneBytes() : streamed_.load();
    }

    if (noRange_.load() && !stop_.load() && !fatal_.load()) {
        SaveRecord();
        return Outcome::kRestartAsStream;
    }
    bool done = ranged ? segments_.AllDone() : (fatal_.load() == 0 && liveWorkers_.load() == 0 && size_ >= 0 &&
                                                streamed_.load() == static_cast<uint64_t>(size_));
    if (stop_.load() || (!done && !fatal_.load() && Stopping())) {
        bool deleted = false;
        {
            std::lock_guard lock(mutex_);
            deleted = deleted_;
        }
        if (!deleted) SaveRecord();
        return Outcome::kStopped;
    }
    if (!done) {
        SaveRecord();
        if (!fatal_.load()) fatal_ = lastFailure_.load() ? lastFailure_.load() : kFailTimeout;
        return Outcome::kFailed;
    }
    return Finish();
}

template <typename Body>
void DownloadTask::RunWorker(Body body) noexcept {
    try {
        body();
    } catch (...) {
        // this connection could not get the memory it needs; the others carry on, and when none is left
        // the task fails with this reason
        lastFailure_ = kFailOutOfMemory;
    }
    --liveWorkers_;
    Wake();
}

DownloadTask::Outcome DownloadTask::Finish() {
    {
        std::lock_guard lock(mutex_);
        if (stop_.load()) return Outcome::kStopped;
        state_ = kStateFinishing;
        creating_ = true;
        if (size_ >= 0) total_ = static_cast<uint64_t>(size_);
        downloaded_ = total_;
    }
    // Closing hands the data to the operating system, which keeps it through a crash of this process. No
    // fsync: forcing a GiB to disk costs seconds no other download tool spends, and a power cut is the
    // operating system's to survive.
    file_->Close();
    file_.reset();
    std::string chosen = safeName_;
    FileError fe = FileError::kNone;
    for (int n = 1;; ++n) {
        fe = RenameFile(partialPath_, JoinPath(params_.saveDir, chosen), params_.noAutoRename);
        if (fe != FileError::kExists || params_.noAutoRename || n > 9999) break;
        chosen = NumberedName(safeName_, n);
    }
    if (fe != FileError::kNone) {
        fatal_ = FailureFor(fe);
        return Outcome::kFailed;
    }
    RemoveFile(recordPath_);
    std::lock_guard lock(mutex_);
    finalName_ = chosen;
    return Outcome::kComplete;
}

FileError DownloadTask::SaveRecord() {
    if (!ranged_ || !file_) return FileError::kNone;
    ProgressRecord r;
    r.url = params_.url;
    r.name = params_.fileName;
    r.size = static_cast<uint64_t>(size_);
    r.etag = etag_;
    r.lastModified = lastModified_;
    // Everything Completed() claims was written (WriteAt returned) before it was committed: in the operating
    // system's hands, so it survives a kill of this process. The record is replaced atomically, never torn.
    r.done = segments_.Completed();
    return WriteFileAtomically(recordPath_, SerializeProgress(r));
}

void DownloadTask::RangedWorker(int id, std::unique_ptr<HttpStream> stream, int64_t openFrom, uint64_t openUntil,
                                int firstSegment) {
    {
        std::lock_guard lock(streamsMutex_);
        streams_[static_cast<size_t>(id)] = stream.get();
    }
    ScopeExit forget([this, id] {
        std::lock_guard lock(streamsMutex_);
        streams_[static_cast<size_t>(id)] = nullptr;
    });
    int segment = firstSegment;
    // a segment this connection holds when it stops, for whatever reason, goes back to the others
    ScopeExit giveBack([this, &segment] {
        if (segment >= 0 && !segments_.SegmentDone(segment)) segments_.Release(segment);
    });
    ReadBuffer buffer;
    if (!buffer.data) {
        lastFailure_ = kFailOutOfMemory;
        return;
    }
    int failures = 0;
    bool open = openFrom >= 0;  // the probe's answer, streaming from openFrom
    uint64_t until = openUntil;  // the end of the bytes the open answer promised
    bool giveUp = false;
    uint64_t sinceFailure = 0;  // bytes written since the last failure of this connection
    int64_t readSince = NowMs();
    uint64_t readBytes = 0;     // with readSince: this connection's recent speed
    auto dropStream = [&] {
        if (stream) stream->Drop();
        open = false;
    };
    // The answer broke off (cut, or ended before the bytes it promised). After real progress the
    // connection simply asks again where it stopped; failures that get nowhere back off, so a server that
    // cuts at once is not stormed, and end this connection after kMaxFailures.
    auto brokeOff = [&](int failure) {
        dropStream();
        segments_.Release(segment);
        segment = -1;
        if (Stopping()) return;
        if (sinceFailure >= kProgressWorthARetry) {
            failures = 0;
            lastFailure_ = failure;
        } else {
            giveUp = !Backoff(&failures, 0, failure);
        }
        sinceFailure = 0;
    };
    auto speed = [&] {
        int64_t elapsed = NowMs() - readSince;
        return elapsed >= 100 ? static_cast<double>(readBytes) * 1000.0 / static_cast<double>(elapsed) : 0.0;
    };
    while (!Stopping() && !giveUp) {
        if (segment < 0 || segments_.SegmentDone(segment)) {
            segment = segments_.Acquire(id, NowMs());
            if (segment < 0) {
                if (open) dropStream();
                if (segments_.AllDone()) break;
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return Stopping(); });
                continue;
            }
        }
        uint64_t pos = 0, end = 0;
        segments_.Lease(segment, &pos, &end);
        if (open && static_cast<int64_t>(pos) != openFrom) dropStream();
        if (!open) {
            ResponseHead head;
            int failure = 0;
            int64_t retryAfter = 0;
            until = segments_.RequestNext(segment, speed());
            std::string range = "Range: bytes=" + std::to_string(pos) + "-" + std::to_string(until - 1) + "\r\n";
            Fetch f = OpenFollowing(id, stream, range, &head, &failure, &retryAfter);
            {
                std::lock_guard lock(streamsMutex_);
                streams_[static_cast<size_t>(id)] = stream.get();
            }
            if (f == Fetch::kOk) f = Classify(head, &failure, &retryAfter);
            if (f == Fetch::kOk && head.status == 200) {
                // the server ignores Range now: only one stream from the start can give the right file
                dropStream();
                noRange_ = true;
                Wake();
                break;
            }
            if (f == Fetch::kOk) {
                ContentRange cr;
                const std::string* value = head.Find("Content-Range");
                const std::string* etag = head.Find("ETag");
                if (!value || !ParseContentRange(*value, &cr)) {
                    f = Fetch::kRetry, failure = kFailProtocol;
                } else if (cr.total >= 0 && cr.total != size_) {
                    SetFatal(kFailRemoteChanged);
                    f = Fetch::kFatal;
                } else if (etag && !etag_.empty() && *etag != etag_) {
                    SetFatal(kFailRemoteChanged);
                    f = Fetch::kFatal;
                } else if (cr.first != static_cast<int64_t>(pos) || cr.last > static_cast<int64_t>(until - 1) ||
                           (head.contentLength >= 0 && head.contentLength != cr.last - cr.first + 1)) {
                    // not the bytes we asked for: never written. A server that gets ranges wrong cannot be
                    // trusted with any of them; one stream from the start is the safe way to the file.
                    dropStream();
                    noRange_ = true;
                    Wake();
                    break;
                } else {
                    until = static_cast<uint64_t>(cr.last) + 1;  // a server may send less than asked
                }
            }
            if (f == Fetch::kStopped) break;
            if (f == Fetch::kFatal) {
                SetFatal(failure);
                break;
            }
            if (f == Fetch::kAborted || f == Fetch::kRetry) {
                dropStream();
                segments_.Release(segment);
                segment = -1;
                // an abort is this connection's range handed to another: no failure, look for other work
                if (f == Fetch::kRetry && !Backoff(&failures, retryAfter, failure)) break;
                continue;
            }
            open = true;
            openFrom = static_cast<int64_t>(pos);
        }
        // the body, written where it belongs
        for (;;) {
            NetError error = NetError::kNone;
            long n = Stopping() ? -1 : stream->ReadBody(buffer.data.get(), buffer.size, &error);
            // nothing read after a pause or a failure of the task is written
            if (Stopping()) {
                dropStream();
                break;
            }
            if (n == 0) {  // this answer is complete
                open = false;
                if (pos < until) brokeOff(kFailTimeout);  // ...before the bytes it promised
                break;
            }
            if (n < 0) {
                if (error == NetError::kAborted) {  // our range was taken away: look for other work
                    dropStream();
                    segments_.Release(segment);
                    segment = -1;
                } else {
                    brokeOff(FailureFor(error));
                }
                break;
            }
            size_t allowed = segments_.Reserve(segment, static_cast<size_t>(n));
            if (allowed > 0) {
                FileError fe = file_->WriteAt(pos, buffer.data.get(), allowed);
                if (fe != FileError::kNone) {
                    segments_.Commit(segment, 0, NowMs());
                    SetFatal(FailureFor(fe));
                    break;
                }
                segments_.Commit(segment, allowed, NowMs());
                received_ += allowed;
                pos += allowed;
                sinceFailure += allowed;
                if (sinceFailure >= kProgressWorthARetry) failures = 0;
            }
            if (allowed < static_cast<size_t>(n)) {  // the segment was cut shorter than this answer
                dropStream();
                break;
            }
            readBytes += static_cast<uint64_t>(n);
            int64_t now = NowMs();
            if (now - readSince > 2000) readSince = now - 1000, readBytes /= 2;  // a recent speed, not a lifetime one
            if (pos >= until) continue;  // the next read ends the answer, and the connection is free again
            if (segments_.SegmentDone(segment)) {  // cut shorter than this answer: the rest is not ours
                dropStream();
                break;
            }
            if (now - readSince >= 100) GatherPause(static_cast<size_t>(n), static_cast<double>(readBytes) / static_cast<double>(now - readSince));
        }
        if (!open && stream && !stream->Reusable()) stream->Drop();
    }
}

void DownloadTask::StreamWorker(std::unique_ptr<HttpStream> stream, bool opened) {
    {
        std::lock_guard lock(streamsMutex_);
        streams_[0] = stream.get();
    }
    ScopeExit forget([this] {
        std::lock_guard lock(streamsMutex_);
        streams_[0] = nullptr;
    });
    ReadBuffer buffer;
    if (!buffer.data) {
        lastFailure_ = kFailOutOfMemory;
        return;
    }
    int failures = 0;
    // Without ranges every attempt starts at the first byte again: only an attempt that gets further into
    // the file than every earlier one is progress. A server that always cuts at the same place is asked a
    // few times, then given up on.
    uint64_t furthest = 0;
    while (!Stopping()) {
        if (!opened) {
            ResponseHead head;
            int failure = 0;
            int64_t retryAfter = 0;
            Fetch f = OpenFollowing(0, stream, "", &head, &failure, &retryAfter);
            {
                std::lock_guard lock(streamsMutex_);
                streams_[0] = stream.get();
            }
            if (f == Fetch::kOk) f = Classify(head, &failure, &retryAfter);
            if (f == Fetch::kOk && head.status != 200) f = Fetch::kFatal, failure = kFailProtocol;  // a part of it
            if (f == Fetch::kOk && size_ >= 0 && head.contentLength >= 0 && head.contentLength != size_) {
                SetFatal(kFailRemoteChanged);
                break;
            }
            if (f == Fetch::kStopped) break;
            if (f == Fetch::kFatal) {
                SetFatal(failure);
                break;
            }
            if (f == Fetch::kRetry || f == Fetch::kAborted) {
                if (stream) stream->Drop();
                if (!Backoff(&failures, retryAfter, failure)) break;
                continue;
            }
        }
        opened = false;
        uint64_t pos = 0;
        streamed_ = 0;
        int broke = 0;  // why this attempt ended early; 0 when it got the whole file
        for (;;) {
            NetError error = NetError::kNone;
            long n = Stopping() ? -1 : stream->ReadBody(buffer.data.get(), buffer.size, &error);
            if (Stopping()) break;  // nothing read after a pause or a failure is written
            if (n == 0) {
                if (size_ < 0) size_ = static_cast<int64_t>(pos);
                if (static_cast<int64_t>(pos) != size_) broke = kFailTimeout;  // ended short
                break;
            }
            if (n < 0) {
                broke = FailureFor(error);
                break;
            }
            if (size_ >= 0 && pos + static_cast<uint64_t>(n) > static_cast<uint64_t>(size_)) {
                SetFatal(kFailProtocol);
                return;
            }
            FileError fe = file_->WriteAt(pos, buffer.data.get(), static_cast<size_t>(n));
            if (fe != FileError::kNone) {
                SetFatal(FailureFor(fe));
                return;
            }
            pos += static_cast<uint64_t>(n);
            streamed_ = pos;
            received_ += static_cast<uint64_t>(n);
        }
        if (Stopping()) {
            stream->Drop();
            return;
        }
        if (!broke) break;  // complete
        stream->Drop();
        if (pos >= furthest + kProgressWorthARetry) failures = 0;
        furthest = std::max(furthest, pos);
        if (!Backoff(&failures, 0, broke)) return;
    }
}

}  // namespace xldl
