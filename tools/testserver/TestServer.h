// TestServer — an HTTP/1.1 server on 127.0.0.1 that tests start in their own process on a free port.
//
// Tests script it with routes (method + path -> handler returning a Response) and afterwards read its
// request log to see exactly what the client sent. Each connection runs on its own thread and may carry
// several requests (keep-alive). Handlers run on those threads: anything they share with the test goes
// through the server's ScenarioData or the test's own synchronisation.
//
//   testserver::TestServer server;
//   server.Route("GET", "/page", [](const testserver::Request&) {
//       return testserver::Response::Text(200, "OK", "<html>hello</html>");
//   });
//   ASSERT_TRUE(server.Start());
//   ... client talks to server.BaseUrl() + "/page" ...
//   ASSERT_TRUE(server.WaitForRequests(1));
//   EXPECT_EQ(server.Requests()[0].Find("User-Agent"), "...");
//
// With EnableProxy() the server also acts as a forwarding HTTP proxy: a request whose request line carries
// an absolute URI for 127.0.0.1/localhost is forwarded to that port and the answer relayed back (the
// request is logged here too). Destruction stops the server and joins every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/testserver/HttpMessage.h"
#include "tools/testserver/Socket.h"

namespace testserver {

using Handler = std::function<Response(const Request&)>;

// Key/value state a scenario keeps between requests (a session cookie handed out, a code that was
// verified, a counter). Safe to use from handlers and the test at once.
class ScenarioData {
public:
    void Set(const std::string& key, std::string value);
    std::optional<std::string> Get(const std::string& key) const;
    std::string GetOr(const std::string& key, std::string fallback) const;
    long long Increment(const std::string& key);  // returns the new value; a missing key counts from 0
    void Clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Routes. method "*" matches every method; a path ending in "*" matches every path with that prefix.
    // An exact path wins over a prefix; among equals the route added last wins, so a test can re-script an
    // answer. Requests without a route get 404. Routes may be added while the server runs.
    void Route(std::string method, std::string path, Handler handler);
    void SetFallback(Handler handler);
    // Forward absolute-URI requests (see above); with a user, only those carrying these Basic proxy
    // credentials (others get 407 with a Basic challenge).
    void EnableProxy(std::string user = "", std::string password = "");

    // Binds 127.0.0.1:port (0 = any free port) and starts accepting. False (with LastError) when it cannot.
    bool Start(std::uint16_t port = 0);
    void Stop();  // closes every connection, including held ones, and joins all threads
    std::uint16_t Port() const { return port_; }
    std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
    std::string Authority() const;  // "127.0.0.1:<port>"
    const std::string& LastError() const { return lastError_; }

    // The request log, in the order requests were complete (handlers see a request after it is logged).
    std::vector<Request> Requests() const;
    std::size_t RequestCount() const;
    void ClearLog();
    // Waits until at least count requests are logged; false on time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Connections accepted so far, and those whose thread has finished (the client or the server closed).
    int ConnectionsAccepted() const;
    bool WaitForConnectionsClosed(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Requests the server could not parse (with the reason), for tests of a client's framing.
    std::vector<std::string> MalformedRequests() const;

    ScenarioData& Data() { return data_; }

private:
    struct RouteEntry {
        std::string method;
        std::string path;
        Handler handler;
    };
    class Connection;

    void AcceptLoop();
    void Serve(Socket socket, int serial);
    Response Dispatch(const Request& request);
    Response Forward(const Request& request);
    void Log(const Request& request);
    bool Stopping() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RouteEntry> routes_;
    Handler fallback_;
    bool proxy_ = false;
    Handler forward_;
    std::vector<Request> log_;
    std::vector<std::string> malformed_;
    std::set<NativeSocket> open_;  // connection sockets, so Stop can wake their threads
    std::vector<std::thread> connectionThreads_;
    int accepted_ = 0;
    int closed_ = 0;
    bool stopping_ = false;

    Socket listener_;
    std::thread acceptThread_;
    std::uint16_t port_ = 0;
    std::string lastError_;
    ScenarioData data_;
};

// Handlers that wrap another: answer 401 (server) or 407 (proxy) with a Basic challenge unless the request
// carries exactly these Basic credentials.
Handler RequireBasic(std::string user, std::string password, Handler inner);
Handler RequireProxyBasic(std::string user, std::string password, Handler inner);
// The user:password pair of a "Basic" Authorization / Proxy-Authorization header value, if it is one.
std::optional<std::string> DecodeBasic(std::string_view headerValue);

}  // namespace testserver
