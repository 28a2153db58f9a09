// Helpers for the engine's tests: SHA-256, temporary directories, the nginx fixture's files, waiting for
// a condition.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xldltest {

std::string Sha256File(const std::string& path);            // hex; empty when unreadable
std::string Sha256Generated(uint64_t seed, uint64_t size);   // of a file server's generated file
std::string Sha256Bytes(const void* data, size_t len);

// A fresh empty directory under the build tree's xldl-work/, named after the running test.
std::string FreshDir(const std::string& name);

// The nginx fixture (tests/xldl/fixture.sh): base URL, or empty when it is not running.
std::string NginxBase();
// Expected SHA-256 of a file the fixture serves ("" when unknown).
std::string NginxSha(const std::string& name);
// The tiny, size-limited filesystem the fixture mounted (a directory path), or empty.
std::string TinyDiskDir();
// The fixture's https server for localhost ("https://localhost:PORT"), or one of those whose certificate
// must be refused (which: "expired", "wronghost", "unknown"); empty when the fixture is not running.
std::string NginxHttps(const std::string& which = "");
// Body bytes nginx sent for requests whose request line contains the text (its access log).
uint64_t NginxBodyBytes(const std::string& requestText);
// The fixture's network share under Wine ("\\localhost\NAME"), or empty.
std::string UncShare();

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// While it lives, operator new fails (std::bad_alloc, or nullptr for the nothrow forms) for every
// allocation of at least fromBytes on any thread, and for every allocation on the creating thread when
// everythingOnThisThread (FailingAllocator.cpp replaces the program's operator new).
class FailingAllocations {
public:
    explicit FailingAllocations(size_t fromBytes, bool everythingOnThisThread = false);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

private:
    size_t previous_;
    bool thisThread_;
};

// Path as the platform's file functions take it (Z:\... under Wine for a Unix path).
std::string PlatformPath(const std::string& unixPath);

// The partial file a download of url saved as name into dir is written to (dir ends in a separator).
std::string PartialPath(const std::string& dir, const std::string& url, const std::string& name);
// Names of the files in dir that a download leaves behind while unfinished (partial files, records and
// their temporary files), sorted.
std::vector<std::string> Leftovers(const std::string& dir);

}  // namespace xldltest
