// The engine's socket against a server whose queue of waiting connections is full, so a connect stays in
// progress: an abort meanwhile ends it, and sticks until the owner clears it, even when the connection
// could be made a moment later.
#include "engine/xldl/Socket.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <atomic>
#include <thread>

#include "tests/xldl/TestSupport.h"
#include "tools/testserver/Socket.h"

using namespace std::chrono_literals;

TEST(Socket, AnAbortWhileConnectingEndsTheConnectAndSticksUntilTheOwnerClearsIt) {
    xldl::NetStartup();
    std::string error;
    testserver::Socket listener = testserver::Socket::ListenLoopback(0, &error);
    ASSERT_TRUE(listener.Valid()) << error;
    ASSERT_EQ(::listen(listener.Native(), 0), 0);  // room for one waiting connection
    testserver::Socket plug = testserver::Socket::ConnectLoopback(listener.LocalPort());
    ASSERT_TRUE(plug.Valid());

    xldl::Socket socket;
    std::atomic<int> result{-1};
    std::thread connecting([&] { result = static_cast<int>(socket.Connect("127.0.0.1", listener.LocalPort(), 10000)); });
    socket.Abort();
    testserver::Socket accepted = listener.Accept();  // room again: the connection could now be made
    EXPECT_TRUE(xldltest::WaitFor([&] { return result.load() != -1; }, 5s)) << "the abort did not end the connect";
    connecting.join();
    EXPECT_EQ(result.load(), static_cast<int>(xldl::NetError::kAborted));
    char byte = 0;
    xldl::NetError e = xldl::NetError::kNone;
    EXPECT_LT(socket.Receive(&byte, 1, &e), 0);
    EXPECT_EQ(e, xldl::NetError::kAborted);

    socket.ClearAbort();  // the owner's next request (to a server with room to spare)
    testserver::Socket other = testserver::Socket::ListenLoopback(0, &error);
    ASSERT_TRUE(other.Valid()) << error;
    EXPECT_EQ(socket.Connect("127.0.0.1", other.LocalPort(), 10000), xldl::NetError::kNone);
}
