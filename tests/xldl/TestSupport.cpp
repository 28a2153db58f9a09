/*
 * Helpers shared by the tests. A SHA-256 is built in here and used for buffers, files and content
 * generated by FillContent. Other helpers make a fresh per-test directory and read facts the
 * fixture writes under xldl-fixture: ports, paths, digests and the HTTP access log. There is also
 * a polling wait, a path converter for Windows and a listing of temporary files left in a
 * directory.
 */
#include "tests/xldl/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/xldl/SafeFileName.h"
#include "engine/xldl/Url.h"
#include "tools/fileserver/FileContent.h"


namespace xldltest {
namespace {

// Streaming hash: Update keeps a partial block in block_ (fill_ bytes) and processes each full
// 64-byte block. Hex pads the message, appends its bit length and formats the state. Hex changes
// the state, so call it once per Reset.
class Sha256 {
public:
    Sha256() { Reset(); }
    void Reset() {
        static const uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        std::memcpy(h_, init, sizeof h_);
        len_ = 0;
        fill_ = 0;
    }
    void Update(const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        len_ += n;
        // First top up a block left partly filled by an earlier call.
        if (fill_) {
            size_t take = std::min(n, size_t(64) - fill_);
            std::memcpy(block_ + fill_, p, take);
            fill_ += take;
            p += take;
            n -= take;
            if (fill_ == 64) Block(block_), fill_ = 0;
        }
        while (n >= 64) Block(p), p += 64, n -= 64;
        // A tail shorter than 64 bytes waits in block_ for more data or for Hex.
        if (n) std::memcpy(block_, p, n), fill_ = n;
    }
    std::string Hex() {
        // The bit count is taken before padding, because the padding bytes also go through Update
        // and add to len_.
        uint64_t bits = len_ * 8;
        unsigned char pad = 0x80;
        Update(&pad, 1);
        unsigned char zero = 0;
        while (fill_ != 56) Update(&zero, 1);
        unsigned char lenBytes[8];
        // The bit length goes in most significant byte first.
        for (int i = 0; i < 8; ++i) lenBytes[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        Update(lenBytes, 8);
        char out[65];
        // Each word becomes 8 hex digits; snprintf also writes a NUL, which is why out holds 65
        // bytes.
        for (int i = 0; i < 8; ++i) std::snprintf(out + 8 * i, 9, "%08x", h_[i]);
        return std::string(out, 64);
    }

private:
    // Callers pass only shifts from 2 to 25, so x << 32 never occurs.
    static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void Block(const unsigned char* p) {
        static const uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // Message words are read big-endian.
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) | (uint32_t(p[4 * i + 2]) << 8) | p[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e, h_[5] += f, h_[6] += g, h_[7] += h;
    }
    uint32_t h_[8];
    uint64_t len_;
    unsigned char block_[64];
    size_t fill_;
};

// Reads a whole file and strips trailing newlines, CRs and spaces; a missing file gives an empty
// string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string t = s.str();
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    return t;
}

const char* kFixture = "xldl-fixture";  // inside the build directory, the tests' working directory

}  // namespace

std::string Sha256Bytes(const void* data, size_t len) {
    Sha256 s;
    s.Update(data, len);
    return s.Hex();
}

std::string Sha256File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string instead of a digest.
    if (!in) return "";
    Sha256 s;
    std::vector<char> buf(1 << 20);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // gcount gives the bytes actually read, so the short last read is hashed exactly and a
        // final empty read adds nothing.
        s.Update(buf.data(), static_cast<size_t>(in.gcount()));
    }
    return s.Hex();
}

// Gives the digest a file of this seed and size would have, generated 1 MiB at a time without
// writing it to disk.
std::string Sha256Generated(uint64_t seed, uint64_t size) {
    Sha256 s;
    std::vector<char> buf(1 << 20);
    for (uint64_t at = 0; at < size;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - at));
        fileserver::FillContent(seed, at, buf.data(), n);
        s.Update(buf.data(), n);
        at += n;
    }
    return s.Hex();
}

// The directory is named <suite>.<test>[.<name>] under xldl-work. A '/' or '\' becomes '_' so the
// name stays one path component. Old contents are removed and errors are ignored. The returned
// relative path ends in '/'.
std::string FreshDir(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = (info ? std::string(info->test_suite_name()) + "." + info->name() : "x") +
                       (name.empty() ? "" : "." + name);
    for (char& c : leaf)
        if (c == '/' || c == '\\') c = '_';
    std::filesystem::path dir = std::filesystem::path("xldl-work") / leaf;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir, ignored);
    return "xldl-work/" + leaf + "/";
}

// Empty when the fixture has written no port, which lets a test detect that the server is absent.
std::string NginxBase() {
    std::string port = ReadText(std::string(kFixture) + "/port");
    return port.empty() ? "" : "http://127.0.0.1:" + port;
}

std::string NginxSha(const std::string& name) { return ReadText(std::string(kFixture) + "/data/" + name + ".sha256"); }

std::string TinyDiskDir() {
    std::string path = ReadText(std::string(kFixture) + "/tiny.path");
    return path;
}

std::string NginxHttps(const std::string& which) {
    // An empty which reads https.port; otherwise it reads https-<which>.port.
    std::string port = ReadText(std::string(kFixture) + (which.empty() ? "/https.port" : "/https-" + which + ".port"));
    return port.empty() ? "" : "https://localhost:" + port;
}

// Adds up the bytes field of every log line whose quoted request contains requestText. For '"GET
// /a HTTP/1.1" 206 1024 ...' it adds 1024, and lines whose status or byte count does not read as
// numbers add nothing.
uint64_t NginxBodyBytes(const std::string& requestText) {
    // combined format: ... "GET /path HTTP/1.1" STATUS BYTES "referer" "agent"
    std::ifstream log(std::string(kFixture) + "/ngx/logs/access.log");
    uint64_t total = 0;
    for (std::string line; std::getline(log, line);) {
        size_t open = line.find('"'), close = open == std::string::npos ? open : line.find('"', open + 1);
        // The searched text runs from the opening quote up to, but not including, the closing one.
        if (close == std::string::npos || line.substr(open, close - open).find(requestText) == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        int status = 0;
        uint64_t bytes = 0;
        if (rest >> status >> bytes) total += bytes;
    }
    return total;
}

std::string UncShare() { return ReadText(std::string(kFixture) + "/unc.path"); }

// The condition is polled every 20 ms, and the wait returns true as soon as it holds.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// On Windows the Unix path is placed on drive Z: with backslashes, so "/srv/a" becomes "Z:\srv\a".
std::string PlatformPath(const std::string& unixPath) {
#ifdef _WIN32
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
#else
    return unixPath;
#endif
}

// Gives the same path the engine would use for the partial file: the sanitized name combined with
// a name derived from the address. The result of ParseUrl is not checked.
std::string PartialPath(const std::string& dir, const std::string& url, const std::string& name) {
    xldl::Url parsed;
    xldl::ParseUrl(url, &parsed);
    return dir + xldl::PartialFileName(parsed, xldl::SafeFileName(name));
}

// Lists only .part, .progress and .tmp files, sorted so tests can compare the lists exactly.
std::vector<std::string> Leftovers(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dir), ignored)) {
        std::string name = entry.path().filename().string();
        auto endsWith = [&](const char* tail) {
            std::string t = tail;
            return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
        };
        if (endsWith(".part") || endsWith(".progress") || endsWith(".tmp")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace xldltest
