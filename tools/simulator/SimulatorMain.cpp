// quillet-simulator — serves the shares of a scenario file on 127.0.0.1 until interrupted, printing the
// share links and one line per request it answers. Its file server also answers GET /stats with
// "requests body-bytes connections", as quillet-fileserver does, and GET /last-captcha with the characters
// of the captcha it handed out last (for end-to-end tests and demos, which have no eyes for the picture).
//
//   quillet-simulator [--port N] [--quiet] scenario.json
//   quillet-simulator --check SHARE DIR scenario.json
// The second form serves nothing: it checks that DIR holds every file of the share at its path, with the
// bytes its download address serves (exit 0), and names each one that is missing or differs (exit 1).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/simulator/ShareSimulator.h"

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop = true; }

int Usage() {
    std::fprintf(stderr, "usage: quillet-simulator [--port N] [--quiet] scenario.json\n"
                         "       quillet-simulator --check SHARE DIR scenario.json\n");
    return 2;
}

int Check(const simulator::Scenario& scenario, const std::string& shareId, const std::string& dir) {
    const simulator::SimShare* share = scenario.FindById(shareId);
    if (!share) {
        std::fprintf(stderr, "quillet-simulator: no share %s in the scenario\n", shareId.c_str());
        return 2;
    }
    std::size_t files = 0, bad = 0;
    std::uint64_t bytes = 0;
    std::vector<char> have(1 << 20);
    for (const simulator::SimEntry& e : share->entries) {
        if (e.isDir) continue;
        ++files;
        bytes += e.size;
        std::ifstream in(dir + e.path, std::ios::binary);
        std::uint64_t offset = 0;
        bool same = static_cast<bool>(in);
        while (same && offset < e.size) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(have.size(), e.size - offset));
            same = static_cast<bool>(in.read(have.data(), static_cast<std::streamsize>(n))) &&
                   simulator::ShareSimulator::FileBytes(e, offset, n) == std::string_view(have.data(), n);
            offset += n;
        }
        same = same && in.peek() == std::ifstream::traits_type::eof();
        if (!same) {
            ++bad;
            std::printf("%s: %s\n", e.path.c_str(), in ? "content or size differs" : "missing");
        }
    }
    std::printf("%zu files, %llu bytes: %zu as served, %zu missing or different\n", files,
                static_cast<unsigned long long>(bytes), files - bad, bad);
    return bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8123;
    bool quiet = false;
    std::string file, checkShare, checkDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--check" && i + 2 < argc) {
            checkShare = argv[++i];
            checkDir = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            long p = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || p < 0 || p > 65535) return Usage();
            port = static_cast<int>(p);
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();

    std::string error;
    std::optional<simulator::Scenario> scenario = simulator::LoadScenarioFile(file, &error);
    if (!scenario) {
        std::fprintf(stderr, "quillet-simulator: %s\n", error.c_str());
        return 2;
    }
    if (!checkShare.empty()) return Check(*scenario, checkShare, checkDir);
    simulator::ShareSimulator sim(std::move(*scenario));
    sim.files().Server().Route("GET", "/stats", [&sim](const testserver::Request&) {
        fileserver::FileServer& f = sim.files();
        return testserver::Response::Text(200, "OK",
                                          std::to_string(f.RequestCount()) + " " + std::to_string(f.BodyBytesSent()) + " " +
                                              std::to_string(f.ConnectionsAccepted()) + "\n",
                                          "text/plain");
    });
    sim.files().Server().Route("GET", "/last-captcha", [&sim](const testserver::Request&) {
        std::optional<simulator::ShareSimulator::Captcha> c = sim.LastCaptcha();
        return testserver::Response::Text(200, "OK", c ? c->text + "\n" : std::string("\n"), "text/plain");
    });
    if (!sim.Start(static_cast<std::uint16_t>(port))) {
        std::fprintf(stderr, "quillet-simulator: cannot listen on 127.0.0.1:%d: %s\n", port, sim.LastError().c_str());
        return 1;
    }
    std::printf("quillet-simulator: scenario \"%s\" on %s (files on %s)\n", sim.scenario().name.c_str(),
                sim.BaseUrl().c_str(), sim.files().BaseUrl().c_str());
    for (const simulator::SimShare& share : sim.scenario().shares) {
        std::printf("  %s%s%s\n", sim.ShareLink(share.id).c_str(), share.code.empty() ? "" : "   code ",
                    share.code.c_str());
    }
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::size_t printed = 0;
    while (!gStop) {
        sim.WaitForLog(printed + 1, std::chrono::milliseconds(200));
        std::vector<simulator::LogEntry> log = sim.Log();
        for (; printed < log.size(); ++printed) {
            if (quiet) continue;
            const simulator::LogEntry& e = log[printed];
            std::printf("%-13s %d  %s %s  (%s)\n", e.route.c_str(), e.result, e.request.method.c_str(),
                        e.request.target.substr(0, 160).c_str(), e.note.c_str());
        }
        std::fflush(stdout);
    }
    sim.Stop();
    return 0;
}
