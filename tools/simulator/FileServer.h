// FileServer — where the simulator's download addresses point: files of any size (0 bytes to several GiB)
// whose content is generated from their fs_id instead of stored, served with Range support, an optional
// per-connection rate limit and optional faults (the connection dropped after N body bytes, Range ignored),
// so a download engine can be tested end to end against it.
//
//   GET|HEAD /file/<fs_id>/<name>   the file; "Range: bytes=a-b", "bytes=a-" and "bytes=-n" give 206
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/simulator/Scenario.h"
#include "tools/testserver/TestServer.h"

namespace simulator {

class FileServer {
public:
    FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    void SetSettings(const FileServerSettings& settings);
    FileServerSettings Settings() const;
    void Add(const std::string& fsId, std::uint64_t size);

    bool Start(std::uint16_t port = 0);
    void Stop() { server_.Stop(); }
    std::uint16_t Port() const { return server_.Port(); }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    testserver::TestServer& server() { return server_; }

    // The bytes of a file at offset: the same for every request, different for every fs_id.
    static void Generate(std::string_view fsId, std::uint64_t offset, char* out, std::size_t count);
    static std::string Generate(std::string_view fsId, std::uint64_t offset, std::size_t count);

private:
    testserver::Response Serve(const testserver::Request& request);

    testserver::TestServer server_;
    mutable std::mutex mutex_;
    FileServerSettings settings_;
    std::map<std::string, std::uint64_t> sizes_;  // by fs_id
};

}  // namespace simulator
