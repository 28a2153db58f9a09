// The ShareClient cases that run against the share-service simulator, once per transport under HttpRequest:
// the loopback sockets in every configuration (ShareClient_test.cpp) and WinHTTP under Wine
// (ShareClient_win_test.cpp). Each case asserts on the simulator's request log: what was asked, in which
// order, with which parameters, and what the service answered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "share/ShareClient.h"
#include "tools/simulator/ShareSimulator.h"

struct ShareTransport {
    const char* name;
    HttpTransport& (*get)();
};

class ShareClientTest : public ::testing::TestWithParam<ShareTransport> {
protected:
    // Starts the simulator with a scenario (JSON text); fails the test when it cannot.
    void Serve(const std::string& scenarioJson);
    int Resolve(const std::string& shareId, const std::string& code = {}, const std::string& vcode = {});
    std::vector<simulator::LogEntry> Log(const char* route) const { return sim->Log(route); }
    // server_filename of every record, in UTF-8.
    std::vector<std::string> Names() const;

    std::unique_ptr<simulator::ShareSimulator> sim;
    std::unique_ptr<ShareClient> client;
    std::string shareUrl;
    std::vector<ShareFileRecord> records;
    int index = 1;
};

std::string TransportName(const ::testing::TestParamInfo<ShareTransport>& info);
inline void PrintTo(const ShareTransport& transport, std::ostream* out) { *out << transport.name; }
