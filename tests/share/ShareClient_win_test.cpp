// The ShareClient cases of ShareClientScenarios.cpp with HttpRequest over the real WinHTTP (under Wine),
// against the share-service simulator on loopback.
#include "tests/share/ShareClientScenarios.h"

INSTANTIATE_TEST_SUITE_P(WinHttp, ShareClientTest, ::testing::Values(ShareTransport{"WinHttp", &SystemHttpTransport}),
                         TransportName);
