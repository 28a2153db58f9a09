/*
 * Serves generated file content over HTTP. The constructor routes GET and HEAD under /file/ to
 * Serve, Add records each fs_id's size, and SetSettings replaces the rate, fault and Range
 * settings that later requests copy. Serve looks the file up under the mutex and resolves an
 * optional single byte range. It then builds the headers and, for GET, hands the server a callback
 * that makes the bytes with Generate as it writes them, so no file is held whole in memory.
 * Generate depends only on fs_id and offset, so any range matches the same bytes of a full
 * download.
 */
#include "tools/simulator/FileServer.h"

#include <algorithm>
#include <thread>

namespace simulator {

namespace {

std::uint64_t Mix(std::uint64_t x) {  // splitmix64's finaliser
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Hashes the fs_id text byte by byte (xor, then multiply by the 64-bit FNV prime) into the seed
// that Generate mixes with each block number.
std::uint64_t Seed(std::string_view fsId) {
    std::uint64_t h = 1469598103934665603ULL;
    for (char c : fsId) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

bool ParseUnsigned(std::string_view s, std::uint64_t& out) {
    // At most 19 digits, so the value stays below 10^19 and cannot overflow a 64-bit unsigned;
    // signs, spaces and empty text are refused.
    if (s.empty() || s.size() > 19) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// One "bytes=" range against a size: false when the header is not a single byte range we understand (the
// whole file is then sent, as RFC 9110 allows); unsatisfiable is reported separately.
bool ParseRange(std::string_view header, std::uint64_t size, std::uint64_t& first, std::uint64_t& last,
                bool& unsatisfiable) {
    // Worked cases for size 1000: "bytes=0-99" gives 0..99, "bytes=500-" gives 500..999 and
    // "bytes=-300" gives 700..999. "bytes=900-5000" is clamped to 900..999, and "bytes=1000-" and
    // "bytes=-0" are unsatisfiable. "bytes=5-3" or a list with a comma returns false, so the whole
    // file goes out with 200.
    unsatisfiable = false;
    if (header.substr(0, 6) != "bytes=") return false;
    std::string_view spec = header.substr(6);
    if (spec.find(',') != std::string_view::npos) return false;
    std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return false;
    std::string_view a = spec.substr(0, dash);
    std::string_view b = spec.substr(dash + 1);
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    if (a.empty()) {  // the last y bytes
        if (!ParseUnsigned(b, y)) return false;
        if (y == 0 || size == 0) {
            unsatisfiable = true;
            return true;
        }
        // A suffix longer than the file covers all of it: "-5000" on 1000 bytes gives 0..999.
        first = size - std::min(y, size);
        last = size - 1;
        return true;
    }
    if (!ParseUnsigned(a, x)) return false;
    if (!b.empty() && (!ParseUnsigned(b, y) || y < x)) return false;
    // Any start at or past the end is unsatisfiable, which includes every start on an empty file.
    if (x >= size) {
        unsatisfiable = true;
        return true;
    }
    first = x;
    last = b.empty() ? size - 1 : std::min(y, size - 1);
    return true;
}

}  // namespace

FileServer::FileServer() {
    server_.Route("GET", "/file/*", [this](const testserver::Request& r) { return Serve(r); });
    server_.Route("HEAD", "/file/*", [this](const testserver::Request& r) { return Serve(r); });
}

void FileServer::SetSettings(const FileServerSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

FileServerSettings FileServer::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void FileServer::Add(const std::string& fsId, std::uint64_t size) {
    std::lock_guard lock(mutex_);
    sizes_[fsId] = size;
}

bool FileServer::Start(std::uint16_t port) { return server_.Start(port); }

// Each 8-byte block at index (offset+i)/8 is one mixed word, and byte k of the block is bits
// 8k..8k+7 of that word, so the output does not depend on how a read is split. For example, offset
// 13 with count 5 takes bytes 5 to 7 of block 1, then bytes 0 and 1 of block 2.
void FileServer::Generate(std::string_view fsId, std::uint64_t offset, char* out, std::size_t count) {
    std::uint64_t seed = Seed(fsId);
    std::size_t i = 0;
    while (i < count) {
        std::uint64_t word = Mix(seed ^ ((offset + i) / 8));
        unsigned shift = static_cast<unsigned>((offset + i) % 8) * 8;
        for (; shift < 64 && i < count; shift += 8, ++i) out[i] = static_cast<char>((word >> shift) & 0xFF);
    }
}

std::string FileServer::Generate(std::string_view fsId, std::uint64_t offset, std::size_t count) {
    std::string s(count, '\0');
    Generate(fsId, offset, s.data(), count);
    return s;
}

testserver::Response FileServer::Serve(const testserver::Request& request) {
    // /file/<fs_id>/<name>
    std::string_view rest = std::string_view(request.path).substr(6);
    std::string fsId(rest.substr(0, rest.find('/')));
    FileServerSettings settings;
    std::uint64_t size = 0;
    {
        // Size and settings are copied under the lock, so this response keeps its own values even
        // if SetSettings or Add runs meanwhile.
        std::lock_guard lock(mutex_);
        auto it = sizes_.find(fsId);
        if (it == sizes_.end()) return testserver::Response::Text(404, "Not Found", "no such file", "text/plain");
        size = it->second;
        settings = settings_;
    }

    std::uint64_t first = 0;
    // For an empty file last stays 0 and length is forced to 0 below, so size - 1 is never taken
    // on zero.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    bool partial = false;
    std::optional<std::string> range = request.Find("Range");
    // With noRange the header is ignored, and the full body goes out with 200 and without
    // Accept-Ranges.
    if (range && !settings.noRange) {
        bool unsatisfiable = false;
        if (ParseRange(*range, size, first, last, unsatisfiable)) {
            if (unsatisfiable) {
                testserver::Response r = testserver::Response::Text(416, "Range Not Satisfiable", "", "text/plain");
                r.With("Content-Range", "bytes */" + std::to_string(size));
                r.close = !settings.keepAlive;
                return r;
            }
            partial = true;
        }
    }
    std::uint64_t length = size == 0 ? 0 : last - first + 1;

    testserver::Response r;
    r.status = partial ? 206 : 200;
    r.reason = partial ? "Partial Content" : "OK";
    r.framing = testserver::Response::Framing::kAsGiven;
    r.With("Content-Type", "application/octet-stream");
    r.With("Content-Length", std::to_string(length));
    if (!settings.noRange) r.With("Accept-Ranges", "bytes");
    if (partial) {
        r.With("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    }
    r.With("ETag", "\"" + fsId + "\"");
    r.close = !settings.keepAlive;
    // HEAD gets the same headers, Content-Length included, but no body; an empty file needs no
    // stream either.
    if (request.method == "HEAD" || length == 0) return r;

    std::uint64_t drop = settings.dropAfterBytes;
    std::uint64_t rate = settings.bytesPerSecond;
    if (drop != 0 && drop < length) r.close = true;  // the client sees a body shorter than promised
    // The callback captures copies, since it runs after Serve has returned.
    r.streamBody = [fsId, first, length, drop, rate](testserver::ResponseStream& out) {
        constexpr std::size_t kChunk = 64 * 1024;
        std::string buffer;
        std::uint64_t sent = 0;
        // With drop 1000 on a 5000-byte body, only 1000 bytes are written against a Content-Length
        // of 5000.
        std::uint64_t limit = (drop != 0 && drop < length) ? drop : length;
        auto start = std::chrono::steady_clock::now();
        while (sent < limit && !out.Stopping()) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit - sent));
            // With a rate, each write is at most a tenth of a second's worth and at least 1 byte:
            // 100000 bytes/s gives 10000-byte writes.
            if (rate != 0) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, std::max<std::uint64_t>(rate / 10, 1)));
            buffer.resize(n);
            Generate(fsId, first + sent, buffer.data(), n);
            // A failed write ends the stream, and Stopping lets a server shutdown end it between
            // chunks.
            if (!out.Write(buffer)) return;
            sent += n;
            if (rate != 0) {  // pace: never ahead of rate bytes per second since the body started
                // The deadline is measured from the start, not from the last write. At 100000
                // bytes/s the write ending at byte 30000 waits until 300 ms after the start, so a
                // slow write is caught up rather than added on.
                auto due = start + std::chrono::microseconds(sent * 1000000 / rate);
                std::this_thread::sleep_until(due);
            }
        }
    };
    return r;
}

}  // namespace simulator
