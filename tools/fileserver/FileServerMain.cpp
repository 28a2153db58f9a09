// quillet-fileserver: the file server as a program, for benchmarks and manual tests.
//   quillet-fileserver [--port N] [--log]      serve until killed; prints "listening 127.0.0.1:PORT"
//                                              GET /stats answers "requests bytes connections" (body bytes
//                                              sent so far), for benchmarks to count what was re-sent
//   quillet-fileserver --dump SEED SIZE        write that generated file to stdout (for checksums)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/fileserver/FileContent.h"
#include "tools/fileserver/FileServer.h"

int main(int argc, char** argv) {
    uint16_t port = 0;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dump") && i + 2 < argc) {
            uint64_t seed = std::strtoull(argv[i + 1], nullptr, 10), size = std::strtoull(argv[i + 2], nullptr, 10);
            std::vector<char> buf(1 << 20);
            for (uint64_t at = 0; at < size;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - at));
                fileserver::FillContent(seed, at, buf.data(), n);
                if (std::fwrite(buf.data(), 1, n, stdout) != n) return 1;
                at += n;
            }
            return 0;
        }
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) port = static_cast<uint16_t>(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--log")) log = true;
    }
    fileserver::FileServer server;
    server.SetLogging(log);
    server.Server().Route("GET", "/stats", [&server](const testserver::Request&) {
        return testserver::Response::Text(200, "OK",
                                          std::to_string(server.RequestCount()) + " " + std::to_string(server.BodyBytesSent()) +
                                              " " + std::to_string(server.ConnectionsAccepted()) + "\n",
                                          "text/plain");
    });
    if (!server.Start(port)) {
        std::fprintf(stderr, "quillet-fileserver: cannot listen: %s\n", server.Server().LastError().c_str());
        return 2;
    }
    std::printf("listening 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
