/*
 * Serves /gen/<seed>/<size>/<name>. Serve parses the path and query and counts the request per
 * address under mutex_. It then applies the options in a fixed order (status, redirect, n503,
 * sizeafter, cap, Range, framing, drop/stall) and returns headers plus a streamBody callback that
 * writes FillContent bytes, paced by Pace. The counters, the cap tally and the per-connection
 * buckets share mutex_; byte and concurrency totals are atomics.
 */
#include "tools/fileserver/FileServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tools/fileserver/FileContent.h"

namespace fileserver {
namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Accepts only 1 to 19 decimal digits, so the value cannot overflow 64 bits; signs and empty text
// are refused and leave out untouched.
bool ParseU64(const std::string& s, uint64_t* out) {
    if (s.empty() || s.size() > 19) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *out = v;
    return true;
}

// Splits on '&' without percent-decoding. An item without '=' maps to "1", empty items are
// skipped, and a repeated key keeps its last value: "a=2&&b" gives a=2, b=1.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (at <= query.size() && !query.empty()) {
        size_t amp = query.find('&', at);
        std::string item = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        size_t eq = item.find('=');
        if (!item.empty()) out[item.substr(0, eq)] = eq == std::string::npos ? "1" : item.substr(eq + 1);
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return out;
}

uint64_t Option(const std::map<std::string, std::string>& o, const char* name, uint64_t fallback) {
    auto it = o.find(name);
    uint64_t v = 0;
    return (it != o.end() && ParseU64(it->second, &v)) ? v : fallback;
}

// "bytes=a-b" / "a-" / "-n" against size: false when unsatisfiable or not a single range we understand.
bool ParseRange(const std::string& value, uint64_t size, uint64_t* first, uint64_t* last, bool* understood) {
    *understood = false;
    // Returning true with understood false means the header is ignored and the whole file is sent;
    // only a parsed but unsatisfiable range returns false, which Serve turns into 416.
    if (value.compare(0, 6, "bytes=") != 0 || value.find(',') != std::string::npos) return true;
    std::string spec = value.substr(6);
    size_t dash = spec.find('-');
    if (dash == std::string::npos) return true;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    uint64_t x = 0, y = 0;
    // Suffix form: "-30" on a 100-byte file gives 70..99, a suffix at least the size gives the
    // whole file, and "-0" is ignored.
    if (a.empty()) {
        if (!ParseU64(b, &y) || y == 0) return true;
        *understood = true;
        if (size == 0) return false;
        *first = y >= size ? 0 : size - y;
        *last = size - 1;
        return true;
    }
    // An end before the start is ignored and an end past the file is clamped: "bytes=90-500" on
    // 100 bytes gives 90..99, while "bytes=100-" gives 416.
    if (!ParseU64(a, &x) || (!b.empty() && !ParseU64(b, &y)) || (!b.empty() && y < x)) return true;
    *understood = true;
    if (x >= size) return false;
    *first = x;
    *last = b.empty() ? size - 1 : std::min(y, size - 1);
    return true;
}

testserver::Response Simple(int status, const char* reason, std::string retryAfter = "") {
    testserver::Response r = testserver::Response::Text(status, reason, std::string(reason) + "\n", "text/plain");
    if (!retryAfter.empty()) r.With("Retry-After", retryAfter);
    return r;
}

}  // namespace

FileServer::FileServer() {
    server_.Route("*", "/gen/*", [this](const testserver::Request& r) { return Serve(r); });
}

FileServer::~FileServer() { Stop(); }

bool FileServer::Start(uint16_t port) { return server_.Start(port); }
void FileServer::Stop() { server_.Stop(); }

std::string FileServer::UrlFor(uint64_t seed, uint64_t size, const std::string& name, const std::string& options) const {
    std::string url = BaseUrl() + "/gen/" + std::to_string(seed) + "/" + std::to_string(size) + "/" + name;
    if (!options.empty()) url += "?" + options;
    return url;
}

// The bucket is per connection id, kept across that connection's requests and capped at the
// current send, so idle time never banks a head start. A new bucket starts empty: at 100000 B/s a
// first 2000-byte send waits 20 ms. The lock is released while sleeping, and the extra microsecond
// keeps truncation from waking just short of enough tokens.
void FileServer::Pace(int connection, double rate, size_t bytes, testserver::ResponseStream& stream) {
    // token bucket per connection holding at most one send: no burst, whatever the request pattern
    for (;;) {
        double wait = 0;
        {
            std::lock_guard lock(mutex_);
            Bucket& b = buckets_[connection];
            int64_t now = NowNs();
            if (b.lastNs == 0) b.lastNs = now;
            b.tokens = std::min(b.tokens + rate * static_cast<double>(now - b.lastNs) / 1e9, static_cast<double>(bytes));
            b.lastNs = now;
            if (b.tokens >= static_cast<double>(bytes)) {
                b.tokens -= static_cast<double>(bytes);
                return;
            }
            wait = (static_cast<double>(bytes) - b.tokens) / rate;
        }
        if (stream.Stopping()) return;
        std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(wait * 1e9) + 1000));
    }
}

testserver::Response FileServer::Serve(const testserver::Request& request) {
    // /gen/<seed>/<size>/<name>
    std::vector<std::string> parts;
    // Splits the path after its leading slash: "/gen/7/100/a.bin" gives gen, 7, 100, a.bin. The
    // name is not used; only seed and size must parse.
    size_t at = 1;
    while (at <= request.path.size()) {
        size_t slash = request.path.find('/', at);
        parts.push_back(request.path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    uint64_t seed = 0, size = 0;
    if (parts.size() < 3 || !ParseU64(parts[1], &seed) || !ParseU64(parts[2], &size)) return Simple(404, "Not Found");
    std::map<std::string, std::string> o = ParseQuery(request.query);
    // Keyed by path plus the raw query, so the same options in another order count separately.
    std::string key = request.path + "?" + request.query;
    long long serial;
    {
        std::lock_guard lock(mutex_);
        // Every request, including HEAD and faulted ones, advances the serial that n503, sizeafter
        // and nolength compare against; serials start at 1.
        serial = ++counters_[key + "#requests"];
    }
    if (logging_) {
        const std::optional<std::string> range = request.Find("Range");
        std::printf("%d %s %s %s\n", request.connection, request.method.c_str(), request.target.c_str(),
                    range ? range->c_str() : "-");
        std::fflush(stdout);
    }

    if (uint64_t status = Option(o, "status", 0)) {
        testserver::Response r = Simple(static_cast<int>(status), status == 404 ? "Not Found" : "Error");
        return r;
    }
    // Each hop rewrites the first "redirect=N" to N-1; at redirect=0 the request is served
    // normally.
    if (uint64_t hops = Option(o, "redirect", 0)) {
        std::string query = request.query;
        std::string from = "redirect=" + std::to_string(hops), to = "redirect=" + std::to_string(hops - 1);
        query.replace(query.find(from), from.size(), to);
        return testserver::Response::Redirect(302, "Found", request.path + "?" + query);
    }
    if (serial <= static_cast<long long>(Option(o, "n503", 0)))
        return Simple(503, "Service Unavailable", std::to_string(Option(o, "retry", 1)));
    // Without switch, the new size applies from the first request; the ETag below follows it.
    if (o.count("sizeafter") && serial > static_cast<long long>(Option(o, "switch", 0))) size = Option(o, "sizeafter", size);

    bool head = request.method == "HEAD";
    uint64_t cap = Option(o, "cap", 0);
    bool counted = false;
    // HEAD is never counted. Once counted, the tally must be decremented on each later exit: the
    // 416 answer, or the end of streamBody.
    if (cap > 0 && !head) {
        std::lock_guard lock(mutex_);
        int& active = activePerUrl_[key];
        if (static_cast<uint64_t>(active) >= cap) return Simple(503, "Service Unavailable", std::to_string(Option(o, "retry", 1)));
        ++active;
        counted = true;
    }

    bool noRange = o.count("norange") || o.count("chunked");
    uint64_t first = 0, last = size ? size - 1 : 0;
    int status = 200;
    const std::optional<std::string> range = request.Find("Range");
    if (range && !noRange) {
        bool understood = false;
        if (!ParseRange(*range, size, &first, &last, &understood)) {
            if (counted) {
                std::lock_guard lock(mutex_);
                --activePerUrl_[key];
            }
            testserver::Response r = Simple(416, "Range Not Satisfiable");
            r.With("Content-Range", "bytes */" + std::to_string(size));
            return r;
        }
        if (understood) status = 206;
    } else if (!range && !noRange && o.count("range206") && size > 0) {
        status = 206;
    }
    // Only ranges of at least 4097 bytes are shifted: for 0-9999 the answer announces and sends
    // 4096-9999, which is 5904 bytes.
    if (status == 206 && o.count("badrange") && first + 4096 <= last) first += 4096;
    uint64_t length = size == 0 ? 0 : last - first + 1;

    testserver::Response r;
    r.status = status;
    r.reason = status == 206 ? "Partial Content" : "OK";
    r.With("Content-Type", "application/octet-stream");
    r.With("ETag", "\"" + std::to_string(seed) + "-" + std::to_string(size) + "\"");
    // The first K serials keep a length; an empty or non-numeric value reads as 0, so then every
    // answer lacks it.
    bool noLength = o.count("nolength") && serial > static_cast<long long>(Option(o, "nolength", 0));
    if (o.count("chunked")) {
        r.framing = testserver::Response::Framing::kChunked;
    } else {
        r.framing = testserver::Response::Framing::kAsGiven;
        if (noLength) r.close = true;  // the close ends the body
        else r.With("Content-Length", std::to_string(length));
        if (!noRange) r.With("Accept-Ranges", "bytes");
        if (status == 206)
            r.With("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    }

    uint64_t limit = length;
    bool cut = false;
    uint64_t drop = Option(o, "drop", 0);
    bool stall = o.count("stall") > 0;
    // Stall without drop gives limit 0, so the silence starts at once; without dropn or stalln,
    // every answer long enough is cut.
    if ((o.count("drop") || stall) && !head && drop < length) {  // only answers long enough to be cut count
        std::lock_guard lock(mutex_);
        long long n = ++counters_[key + (stall ? "#stall" : "#drop")];
        long long firstK = static_cast<long long>(Option(o, stall ? "stalln" : "dropn", ~0ull >> 2));
        if (n <= firstK) {
            limit = drop;
            cut = true;
        }
    }
    // A client that asked to close hears that we close, as real servers answer. Without the header a client
    // may keep the connection in its pool and send its next request into a socket we have shut (Wine's
    // WinHTTP pools across sessions and then fails that request with "no response").
    std::optional<std::string> connectionHeader = request.Find("Connection");
    // A cut answer must close, because its body ends before the announced length.
    if (cut || (connectionHeader && testserver::EqualsIgnoreCase(*connectionHeader, "close"))) r.close = true;
    double rate = static_cast<double>(Option(o, "rate", 0));
    uint64_t stallMs = Option(o, "stall", 0);
    int connection = request.connection;
    if (head) {
        if (counted) {
            std::lock_guard lock(mutex_);
            --activePerUrl_[key];
        }
        return r;
    }
    // Raises maxActive_ without a lock: a failed compare_exchange_weak reloads seen, and the loop
    // stops once a value at least as high is stored.
    int now = ++active_;
    int seen = maxActive_.load();
    while (now > seen && !maxActive_.compare_exchange_weak(seen, now)) {
    }
    r.streamBody = [this, seed, first, limit, cut, stall, stallMs, rate, connection, counted, key](testserver::ResponseStream& stream) {
        // A paced chunk holds about 20 ms of budget, clamped to 1-64 KiB: 1000000 B/s gives 20000
        // bytes and 10000 B/s gives 1024.
        size_t chunk = rate > 0 ? static_cast<size_t>(std::clamp(rate / 50, 1024.0, 65536.0)) : 256 * 1024;
        std::vector<char> buf(chunk);
        uint64_t sent = 0;
        while (sent < limit && !stream.Stopping()) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, limit - sent));
            if (rate > 0) Pace(connection, rate, n, stream);
            FillContent(seed, first + sent, buf.data(), n);
            if (!stream.Write(std::string_view(buf.data(), n))) break;
            sent += n;
            bodyBytes_ += n;
        }
        if (cut && stall) {  // silence with the connection open, then hang up
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stallMs);
            while (std::chrono::steady_clock::now() < until && !stream.Stopping())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Balances the ++active_ and the cap increment once the body has ended.
        --active_;
        if (counted) {
            std::lock_guard lock(mutex_);
            --activePerUrl_[key];
        }
    };
    return r;
}

}  // namespace fileserver
