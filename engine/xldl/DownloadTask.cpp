#include "engine/xldl/DownloadTask.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include "base/ScopeExit.h"
#include "engine/xldl/FileIo.h"
#include "engine/xldl/SafeFileName.h"
#include "engine/xldl/ThreadLauncher.h"

namespace xldl {
namespace {

constexpr size_t kBufferSize = 1 << 20;  // per connection: memory stays bounded whatever the file size
constexpr int64_t kStallMs = 2000;
// How often the progress record is replaced: a process killed meanwhile re-fetches at most this much
// work. A record is a few hundred bytes written beside the file, so four times a second costs nothing.
constexpr int64_t kRecordEveryMs = 250;
constexpr int kMaxRedirects = 10;
constexpr int64_t kMaxRetryAfterMs = 60000;
// The first request only asks for a bounded range: it learns size and Range support without making the
// server push the whole file into the socket when the first segment is short.
constexpr uint64_t kProbeBytes = 1 << 20;
// Later requests ask for growing pieces of their segment (one round trip each): a split then cuts at the
// end of a request and discards nothing already sent.
constexpr uint64_t kFirstRequestBytes = 4 << 20;
constexpr uint64_t kMaxRequestBytes = 64 << 20;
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

class PathClaim {
public:
    // Waits up to timeoutMs while another run (of this or an earlier task) still holds the path.
    bool Acquire(const std::string& path, int timeoutMs, const std::atomic<bool>& stop) {
        PathRegistry& r = Paths();
        std::unique_lock lock(r.mutex);
        int64_t deadline = NowMs() + timeoutMs;
        while (r.busy.count(PathKey(path))) {
            if (stop.load() || NowMs() >= deadline) return false;
            r.released.wait_for(lock, std::chrono::milliseconds(50));
        }
        key_ = PathKey(path);
        r.busy.insert(key_);
        return true;
    }
    ~PathClaim() {
        if (key_.empty()) return;
        PathRegistry& r = Paths();
        std::lock_guard lock(r.mutex);
        r.busy.erase(key_);
        r.released.notify_all();
    }

private:
    std::string key_;
};

// "bytes a-b/N" (N may be "*"), or "bytes */N"; -1 for unknown parts.
bool ParseContentRange(const std::string& value, int64_t* first, int64_t* last, int64_t* total) {
    auto number = [](std::string_view s, int64_t* out) {
        if (s.empty() || s.size() > 18) return false;
        int64_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        *out = v;
        return true;
    };
    std::string_view v = value;
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    if (v.substr(0, 6) != "bytes ") return false;
    v.remove_prefix(6);
    size_t slash = v.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view range = v.substr(0, slash), size = v.substr(slash + 1);
    *total = -1;
    if (size != "*" && !number(size, total)) return false;
    if (range == "*") {
        *first = *last = -1;
        return true;
    }
    size_t dash = range.find('-');
    if (dash == std::string_view::npos) return false;
    if (!number(range.substr(0, dash), first) || !number(range.substr(dash + 1), last)) return false;
    return *first <= *last && (*total < 0 || *last < *total);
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
        case NetError::kOther: return kFailProtocol;
        default: return kFailTimeout;
    }
}

}  // namespace

DownloadTask::DownloadTask(TaskParams params) : params_(std::move(params)) {
    std::string name = params_.fileName;
    ParseUrl(params_.url, &url_);
    if (name.empty()) {  // no name given: the last part of the address
        std::string path = url_.target.substr(0, url_.target.find('?'));
        name = path.substr(path.rfind('/') + 1);
    }
    safeName_ = SafeFileName(name);
    finalName_ = safeName_;
    partialPath_ = JoinPath(params_.saveDir, safeName_ + ".part");
    recordPath_ = partialPath_ + ".progress";
}

DownloadTask::~DownloadTask() = default;

void DownloadTask::Start() {
    std::lock_guard lock(mutex_);
    if (deleted_ || state_ == kStateComplete) return;
    if (running_) {
        if (stop_.load()) {  // still winding down from a pause: run again right after
            restart_ = true;
            state_ = kStateConnecting;
        }
        return;
    }
    running_ = true;
    restart_ = false;
    stop_ = false;
    state_ = kStateConnecting;
    failure_ = kFailNone;
    std::shared_ptr<DownloadTask> self = shared_from_this();
    if (!LaunchDetached([self] { self->RunLoop(); })) {
        running_ = false;
        state_ = kStateFailed;
        failure_ = kFailWrite;
    }
}

void DownloadTask::Stop() {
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

void DownloadTask::Delete() {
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
        }
    }
    if (removeNow) RemoveFiles();  // no run holds the files: a few unlinks, done on the caller's thread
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

void DownloadTask::RunLoop() {
    for (;;) {
        fatal_ = 0;
        noRange_ = false;
        lastFailure_ = 0;
        Outcome outcome = Transfer();
        if (outcome == Outcome::kRestartAsStream) {
            forceStream_ = true;
            continue;
        }
        if (outcome == Outcome::kRestartFresh) continue;
        std::unique_lock lock(mutex_);
        speed_ = 0;
        active_ = 0;
        creating_ = false;
        if (deleted_) {
            state_ = kStateCancelled;
            if (!filesRemoved_) {
                filesRemoved_ = true;
                lock.unlock();
                RemoveFiles();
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
            continue;
        }
        running_ = false;
        wake_.notify_all();
        return;
    }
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
        if (Stopping()) return Fetch::kStopped;
        NetError e = stream->Open(url, range + RequestHeaders(url), head);
        if (e != NetError::kNone) {
            stream->Drop();
            if (Stopping() || e == NetError::kAborted) return Stopping() ? Fetch::kStopped : Fetch::kRetry;
            *failure = FailureFor(e);
            return Fetch::kRetry;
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
        delay = std::min<int64_t>(250LL << std::min(*failures - 1, 5), 8000);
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
    wake_.notify_all();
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

DownloadTask::Outcome DownloadTask::Transfer() {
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
    if (CreateDirectories(params_.saveDir) != FileError::kNone) return fail(kFailWrite);
    PathClaim claim;
    if (!claim.Acquire(partialPath_, 15000, stop_)) return stop_ ? Outcome::kStopped : fail(kFailFileBusy);

    // what an earlier run left behind
    ProgressRecord record;
    bool haveRecord = false;
    if (params_.resume && !forceStream_) {
        std::string text;
        haveRecord = ReadSmallFile(recordPath_, 1 << 20, &text) && ParseProgress(text, &record) &&
                     record.url == params_.url && record.name == params_.fileName && FileExists(partialPath_);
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
    std::string etag = head.Find("ETag") ? *head.Find("ETag") : "";
    std::string modified = head.Find("Last-Modified") ? *head.Find("Last-Modified") : "";
    int64_t first = -1, last = -1, total = -1;
    const std::string* contentRange = head.Find("Content-Range");
    if (head.status == 416) {
        stream->Drop();
        if (contentRange && ParseContentRange(*contentRange, &first, &last, &total) && total >= 0 &&
            static_cast<uint64_t>(total) == from && (from == 0 || (haveRecord && record.size == from))) {
            size = total;  // nothing is missing: an empty file, or every byte already here
            ranged = true;
        } else if (haveRecord) {
            RemoveFile(recordPath_);
            return Outcome::kRestartFresh;
        } else {
            return fail(kFailHttpStatus + 416);
        }
    } else if (head.status == 206) {
        if (!contentRange || !ParseContentRange(*contentRange, &first, &last, &total) ||
            first != static_cast<int64_t>(from) || total < 0) {
            // a server that answers ranges wrongly: take the file as one stream instead
            stream->Drop();
            return Outcome::kRestartAsStream;
        }
        size = total;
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
    if (fe != FileError::kNone) return fail(fe == FileError::kDiskFull ? kFailDiskFull : kFailWrite);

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
    if (ranged) SaveRecord(false);

    std::vector<std::thread> workers;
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
                if (probeSegment >= 0) segments_.SetRequested(probeSegment, from + kProbeBytes);
                for (int i = 0; i < planned; ++i) {
                    ++liveWorkers_;
                    bool withProbe = i == 0 && probeSegment >= 0;
                    std::unique_ptr<HttpStream> s = withProbe ? std::move(stream) : nullptr;
                    int64_t openFrom = withProbe ? static_cast<int64_t>(from) : -1;
                    int firstSegment = withProbe ? probeSegment : -1;
                    workers.emplace_back([this, i, openFrom, firstSegment, s = std::move(s)]() mutable {
                        RangedWorker(i, std::move(s), openFrom, firstSegment);
                        --liveWorkers_;
                        wake_.notify_all();
                    });
                }
            } else {
                ++liveWorkers_;
                workers.emplace_back([this, s = std::move(stream)]() mutable {
                    StreamWorker(std::move(s), true);
                    --liveWorkers_;
                    wake_.notify_all();
                });
            }
        } catch (const std::system_error&) {
            --liveWorkers_;
            if (workers.empty()) return fail(kFailWrite);
        }
    }

    // the controller: speed, stalls, the record every second, and the end
    std::vector<std::pair<int64_t, uint64_t>> samples;  // (ms, bytes received) over the last 3 s
    int64_t lastSave = NowMs();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(100));
        }
        int64_t now = NowMs();
        uint64_t got = received_.load();
        samples.emplace_back(now, got);
        while (samples.size() > 2 && now - samples.front().first > 3000) samples.erase(samples.begin());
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
        {
            std::lock_guard lock(mutex_);
            downloaded_ = ranged ? segments_.DoneBytes() : streamed_.load();
            active_ = ranged ? segments_.ActiveCount() : (liveWorkers_.load() > 0 ? 1 : 0);
            speed_ = speed;
            if (!ranged && size_.load() < 0) total_ = 0;
        }
        if (ranged && now - lastSave >= kRecordEveryMs) {
            SaveRecord(true);
            lastSave = now;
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
        SaveRecord(true);
        file_.reset();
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
        if (ranged && !deleted) SaveRecord(true);
        file_.reset();
        return Outcome::kStopped;
    }
    if (!done) {
        if (ranged) SaveRecord(true);
        file_.reset();
        if (!fatal_.load()) fatal_ = lastFailure_.load() ? lastFailure_.load() : kFailTimeout;
        return Outcome::kFailed;
    }
    return Finish();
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
        fatal_ = kFailWrite;
        return Outcome::kFailed;
    }
    RemoveFile(recordPath_);
    std::lock_guard lock(mutex_);
    finalName_ = chosen;
    return Outcome::kComplete;
}

void DownloadTask::SaveRecord(bool /*unused*/) {
    if (!ranged_ || !file_) return;
    ProgressRecord r;
    r.url = params_.url;
    r.name = params_.fileName;
    r.size = static_cast<uint64_t>(size_);
    r.etag = etag_;
    r.lastModified = lastModified_;
    // Everything Completed() claims was written (WriteAt returned) before it was committed: in the operating
    // system's hands, so it survives a kill of this process. The record is replaced atomically, never torn.
    r.done = segments_.Completed();
    WriteFileAtomically(recordPath_, SerializeProgress(r));
}

void DownloadTask::RangedWorker(int id, std::unique_ptr<HttpStream> stream, int64_t openFrom, int firstSegment) {
    {
        std::lock_guard lock(streamsMutex_);
        streams_[static_cast<size_t>(id)] = stream.get();
    }
    ScopeExit forget([this, id] {
        std::lock_guard lock(streamsMutex_);
        streams_[static_cast<size_t>(id)] = nullptr;
    });
    std::vector<char> buffer(kBufferSize);
    int failures = 0;
    int segment = firstSegment;
    bool open = openFrom >= 0;  // the probe's answer, streaming from openFrom
    bool giveUp = false;
    uint64_t requestBytes = kFirstRequestBytes;
    uint64_t sinceFailure = 0;  // bytes written since the last failure of this connection
    int64_t readSince = NowMs();
    uint64_t readBytes = 0;     // with readSince: this connection's recent speed
    auto dropStream = [&] {
        if (stream) stream->Drop();
        open = false;
    };
    while (!Stopping() && !giveUp) {
        if (segment < 0 || segments_.SegmentDone(segment)) {
            segment = segments_.Acquire(id, NowMs());
            requestBytes = kFirstRequestBytes;
            if (segment < 0) {
                if (open) dropStream();
                if (segments_.AllDone()) break;
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return Stopping(); });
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
            uint64_t until = std::min(end, pos + requestBytes);
            requestBytes = std::min(requestBytes * 2, kMaxRequestBytes);
            segments_.SetRequested(segment, until);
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
                wake_.notify_all();
                break;
            }
            if (f == Fetch::kOk) {
                int64_t first = -1, last = -1, total = -1;
                const std::string* cr = head.Find("Content-Range");
                const std::string* etag = head.Find("ETag");
                if (!cr || !ParseContentRange(*cr, &first, &last, &total)) {
                    f = Fetch::kRetry, failure = kFailProtocol;
                } else if (total >= 0 && total != size_) {
                    SetFatal(kFailRemoteChanged);
                    f = Fetch::kFatal;
                } else if (etag && !etag_.empty() && *etag != etag_) {
                    SetFatal(kFailRemoteChanged);
                    f = Fetch::kFatal;
                } else if (first != static_cast<int64_t>(pos) || last < first || last > static_cast<int64_t>(until - 1) ||
                           (head.contentLength >= 0 && head.contentLength != last - first + 1)) {
                    // not the bytes we asked for: never written. A server that gets ranges wrong cannot be
                    // trusted with any of them; one stream from the start is the safe way to the file.
                    dropStream();
                    noRange_ = true;
                    wake_.notify_all();
                    break;
                }
            }
            if (f == Fetch::kStopped) break;
            if (f == Fetch::kFatal) {
                SetFatal(failure);
                break;
            }
            if (f == Fetch::kRetry) {
                dropStream();
                segments_.Release(segment);
                segment = -1;
                if (!Backoff(&failures, retryAfter, failure)) break;
                continue;
            }
            open = true;
            openFrom = static_cast<int64_t>(pos);
        }
        // the body, written where it belongs
        for (;;) {
            NetError error = NetError::kNone;
            long n = stream->ReadBody(buffer.data(), buffer.size(), &error);
            if (n == 0) {  // this answer is complete; its segment may go on with another request
                open = false;
                break;
            }
            if (n < 0) {
                dropStream();
                segments_.Release(segment);
                segment = -1;
                if (Stopping()) break;
                if (error == NetError::kAborted) break;  // our range was taken away: look for other work
                // a connection cut after real progress is simply reopened where it stopped; only failures
                // that get nowhere back off, so a server that cuts at once is not stormed
                if (sinceFailure >= kProgressWorthARetry) {
                    failures = 0;
                } else {
                    giveUp = !Backoff(&failures, 0, FailureFor(error));
                }
                sinceFailure = 0;
                break;
            }
            size_t allowed = segments_.Reserve(segment, static_cast<size_t>(n));
            if (allowed > 0) {
                FileError fe = file_->WriteAt(pos, buffer.data(), allowed);
                if (fe != FileError::kNone) {
                    segments_.Commit(segment, 0, NowMs());
                    SetFatal(fe == FileError::kDiskFull ? kFailDiskFull : kFailWrite);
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
            if (segments_.SegmentDone(segment)) {
                if (!stream->Reusable()) {
                    // the answer has bytes beyond our segment (the probe's open range): read one more time
                    // only when nothing is left, otherwise drop the connection
                    dropStream();
                } else {
                    open = false;
                }
                break;
            }
            if (now - readSince >= 100) GatherPause(static_cast<size_t>(n), static_cast<double>(readBytes) / static_cast<double>(now - readSince));
        }
        if (!open && stream && !stream->Reusable()) stream->Drop();
    }
    if (segment >= 0 && !segments_.SegmentDone(segment)) segments_.Release(segment);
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
    std::vector<char> buffer(kBufferSize);
    int failures = 0;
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
            if (f == Fetch::kOk && head.status != 200) f = Fetch::kRetry, failure = kFailProtocol;
            if (f == Fetch::kOk && size_ >= 0 && head.contentLength >= 0 && head.contentLength != size_) {
                SetFatal(kFailRemoteChanged);
                break;
            }
            if (f == Fetch::kStopped) break;
            if (f == Fetch::kFatal) {
                SetFatal(failure);
                break;
            }
            if (f == Fetch::kRetry) {
                if (stream) stream->Drop();
                if (!Backoff(&failures, retryAfter, failure)) break;
                continue;
            }
        }
        opened = false;
        uint64_t pos = 0;
        streamed_ = 0;
        bool restart = false;
        for (;;) {
            NetError error = NetError::kNone;
            long n = stream->ReadBody(buffer.data(), buffer.size(), &error);
            if (n == 0) {
                if (size_ < 0) size_ = static_cast<int64_t>(pos);
                if (static_cast<int64_t>(pos) != size_) restart = true;
                break;
            }
            if (n < 0) {
                stream->Drop();
                restart = true;
                if (!Stopping() && !Backoff(&failures, 0, FailureFor(error))) return;
                break;
            }
            if (size_ >= 0 && pos + static_cast<uint64_t>(n) > static_cast<uint64_t>(size_)) {
                SetFatal(kFailProtocol);
                return;
            }
            FileError fe = file_->WriteAt(pos, buffer.data(), static_cast<size_t>(n));
            if (fe != FileError::kNone) {
                SetFatal(fe == FileError::kDiskFull ? kFailDiskFull : kFailWrite);
                return;
            }
            pos += static_cast<uint64_t>(n);
            streamed_ = pos;
            received_ += static_cast<uint64_t>(n);
            failures = 0;
        }
        if (!restart) break;  // complete
    }
}

}  // namespace xldl
