// FileServer — a loopback file server of generated content with the faults and limits download engines
// meet in the wild, built on the test server library (tools/testserver). Used in-process by tests and as
// the standalone program quillet-fileserver by the benchmark.
//
// A file is addressed as  /gen/<seed>/<size>/<name>?<options>  and its bytes are FillContent(seed, ...).
// Range requests ("bytes=a-b", "a-", "-n") get 206 with Content-Range, an ETag and Accept-Ranges.
// Options (all optional, combine freely):
//   rate=B      burst-free pacing of each connection to B bytes/s (a token bucket no bigger than one
//               send: a new request gets no head start, unlike nginx's limit_rate)
//   drop=N      every response is cut (connection closed) after N body bytes (N may be 0); dropn=K: only
//               the first K
//   stall=MS    after drop bytes (or at once) send nothing for MS ms, then close; stalln=K: the first K
//   n503=K      the first K requests for this address get 503 with Retry-After: retry (default 1)
//   cap=K       at most K responses at once for this address; more get 503 + Retry-After
//   norange=1   Range ignored: always 200 with the whole file, no Accept-Ranges
//   badrange=1  a 206 whose Content-Range (and body) starts 4096 bytes later than asked
//   range206=1  a request without Range gets 206 and a Content-Range as well (as if it asked for bytes=0-)
//   nolength=K  after the first K requests, answers carry no Content-Length: the body ends when the
//               connection closes (with drop=N, a clean close after N bytes: an answer that ends short)
//   chunked=1   chunked framing without Content-Length (and no Range support)
//   status=S    answer S (404, 500 ...) with a short body
//   redirect=N  302 to the same address with redirect=N-1
//   sizeafter=M&switch=K  from the (K+1)-th request on, the file is M bytes (a changed file)
// Counters (n503, dropn, stalln, switch) are kept per address, including its options.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "tools/testserver/TestServer.h"

namespace fileserver {

class FileServer {
public:
    FileServer();
    ~FileServer();
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return server_.Port(); }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    std::string UrlFor(uint64_t seed, uint64_t size, const std::string& name, const std::string& options = "") const;

    uint64_t BodyBytesSent() const { return bodyBytes_.load(); }
    int ConnectionsAccepted() const { return server_.ConnectionsAccepted(); }
    size_t RequestCount() const { return server_.RequestCount(); }
    int MaxConcurrentResponses() const { return maxActive_.load(); }
    testserver::TestServer& Server() { return server_; }
    // Print one line per request to stdout (the standalone program's log).
    void SetLogging(bool on) { logging_ = on; }

private:
    testserver::Response Serve(const testserver::Request& request);
    void Pace(int connection, double rate, size_t bytes, testserver::ResponseStream& stream);

    testserver::TestServer server_;
    std::mutex mutex_;
    std::map<std::string, long long> counters_;
    std::map<std::string, int> activePerUrl_;
    struct Bucket {
        double tokens = 0;
        int64_t lastNs = 0;
    };
    std::map<int, Bucket> buckets_;
    std::atomic<uint64_t> bodyBytes_{0};
    std::atomic<int> active_{0};
    std::atomic<int> maxActive_{0};
    bool logging_ = false;
};

}  // namespace fileserver
