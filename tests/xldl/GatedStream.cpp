/*
 * Fake https connections that answer at once with generated file content while a GatedStreams
 * object lives. Every stream shares the one gate g_gate: each Open counts itself, lets the first
 * freeRequests through and blocks later ones until GatedStreams::Open sets the gate open. The
 * stream then reads the seed and size from the /gen/<seed>/<size>/ path and an optional Range
 * header, and ReadBody serves the bytes through FillContent. The constructor resets the gate
 * before installing the factory, and the destructor opens it before removing the factory so no
 * thread stays blocked.
 */
#include "tests/xldl/GatedStream.h"

#include <algorithm>
#include <string>

#include "engine/xldl/HttpStream.h"
#include "tools/fileserver/FileContent.h"

namespace xldltest {
namespace {

// requests counts every Open since the last constructor, and waiting counts the threads blocked
// right now; changed is notified whenever waiting grows or the gate opens.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int freeRequests = 0;
    int requests = 0;
    int waiting = 0;
};
Gate g_gate;

// Reads decimal digits from *at and leaves *at on the first non-digit; it returns 0 when there is
// no digit there.
uint64_t Number(const std::string& s, size_t* at) {
    uint64_t v = 0;
    while (*at < s.size() && s[*at] >= '0' && s[*at] <= '9') v = v * 10 + static_cast<uint64_t>(s[(*at)++] - '0');
    return v;
}

class GatedStream : public xldl::HttpStream {
public:
    xldl::NetError Open(const xldl::Url& url, const std::string& extraHeaders, xldl::ResponseHead* head) override {
        {
            std::unique_lock lock(g_gate.mutex);
            // With freeRequests 2, the first and second Open pass and the third blocks (3 > 2).
            if (++g_gate.requests > g_gate.freeRequests) {
                ++g_gate.waiting;
                g_gate.changed.notify_all();
                // The predicate absorbs spurious wakeups; once set, open stays true until the next
                // constructor resets it.
                g_gate.changed.wait(lock, [] { return g_gate.open; });
                --g_gate.waiting;
            }
        }
        // The +5 skips "/gen/". For "/gen/7/1000/a" this gives seed 7, skips the '/', then size
        // 1000.
        size_t at = url.target.find("/gen/") + 5;  // /gen/<seed>/<size>/<name>
        seed_ = Number(url.target, &at);
        ++at;
        uint64_t size = Number(url.target, &at);
        uint64_t first = 0, last = size - 1;
        size_t range = extraHeaders.find("Range: bytes=");
        if (range != std::string::npos) {
            // 13 skips "Range: bytes=". "bytes=100-199" gives first 100, last 199, end_ 200 and a
            // length of 100; an end past the file, such as 0-5000 for size 1000, is clamped to
            // 999.
            at = range + 13;
            first = Number(extraHeaders, &at);
            ++at;
            last = std::min(Number(extraHeaders, &at), size - 1);
        }
        pos_ = first;
        end_ = last + 1;
        head->status = range != std::string::npos ? 206 : 200;
        head->contentLength = static_cast<int64_t>(end_ - pos_);
        std::string etag = "\"";
        // The tag depends only on seed and size, so every request for one generated file sees the
        // same ETag.
        etag.append(std::to_string(seed_)).append("-").append(std::to_string(size)).append("\"");
        head->headers = {{"Content-Length", std::to_string(end_ - pos_)}, {"ETag", etag}};
        if (range != std::string::npos) {
            std::string value = "bytes ";
            value.append(std::to_string(first)).append("-").append(std::to_string(last)).append("/").append(std::to_string(size));
            head->headers.push_back({"Content-Range", value});
        }
        return xldl::NetError::kNone;
    }
    long ReadBody(char* buffer, size_t size, xldl::NetError*) override {
        // Each read returns at most the buffer size, the bytes left in the range and 256 KiB, and
        // returns 0 once pos_ reaches end_.
        size_t n = static_cast<size_t>(std::min<uint64_t>({size, end_ - pos_, 256 << 10}));
        fileserver::FillContent(seed_, pos_, buffer, n);
        pos_ += n;
        return static_cast<long>(n);
    }
    // A stream counts as reusable only after its whole body has been read.
    bool Reusable() const override { return pos_ == end_; }
    void Abort() override {}
    void ClearAbort() override {}
    // Empties the range so later reads return 0.
    void Drop() override { pos_ = end_ = 0; }

private:
    uint64_t seed_ = 0, pos_ = 0, end_ = 0;
};

std::unique_ptr<xldl::HttpStream> MakeGated() { return std::make_unique<GatedStream>(); }

}  // namespace

GatedStreams::GatedStreams(int freeRequests) {
    {
        std::lock_guard lock(g_gate.mutex);
        g_gate.open = false;
        g_gate.freeRequests = freeRequests;
        g_gate.requests = 0;
    }
    xldl::SetSecureStreamFactory(&MakeGated);
}

GatedStreams::~GatedStreams() {
    // The gate is opened before the factory is cleared so that held Open calls can return.
    Open();
    xldl::SetSecureStreamFactory(nullptr);
}

int GatedStreams::Waiting() const {
    std::lock_guard lock(g_gate.mutex);
    return g_gate.waiting;
}

void GatedStreams::Open() {
    std::lock_guard lock(g_gate.mutex);
    g_gate.open = true;
    g_gate.changed.notify_all();
}

}  // namespace xldltest
