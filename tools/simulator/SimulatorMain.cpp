// quillet-simulator — serves the shares of a scenario file on 127.0.0.1 until interrupted, printing the
// share links and one line per request it answers.
//
//   quillet-simulator [--port N] [--quiet] scenario.json
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/simulator/ShareSimulator.h"

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop = true; }

int Usage() {
    std::fprintf(stderr, "usage: quillet-simulator [--port N] [--quiet] scenario.json\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8123;
    bool quiet = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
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
    simulator::ShareSimulator sim(std::move(*scenario));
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
