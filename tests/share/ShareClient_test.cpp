/*
 * Runs every ShareClientTest case once, over the loopback HTTP transport, and names that run
 * Loopback.
 */
#include "tests/share/LoopbackHttpTransport.h"
#include "tests/share/ShareClientScenarios.h"

namespace {
HttpTransport& Loopback() { return LoopbackHttpTransport::Instance(); }
}  // namespace

INSTANTIATE_TEST_SUITE_P(Loopback, ShareClientTest, ::testing::Values(ShareTransport{"Loopback", &Loopback}),
                         TransportName);
