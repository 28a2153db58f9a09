#include "tests/share/LoopbackShareHttp.h"
#include "tests/share/ShareClientScenarios.h"

INSTANTIATE_TEST_SUITE_P(Loopback, ShareClientTest, ::testing::Values(ShareTransport{"Loopback", &LoopbackShareHttp}),
                         TransportName);
