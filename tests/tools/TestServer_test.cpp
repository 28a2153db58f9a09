// The loopback test server as the HTTP tests rely on it, driven by a raw socket client so that what is
// checked is the bytes on the wire, not another HTTP library's reading of them.
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

using namespace testserver;
using namespace std::string_literals;

namespace {

// A raw client: sends bytes, reads answers.
class RawClient {
public:
    // Connects at construction; Connected reports whether that worked.
    explicit RawClient(std::uint16_t port) : socket_(Socket::ConnectLoopback(port)) {}
    bool Connected() const { return socket_.Valid(); }
    bool Send(std::string_view bytes) { return socket_.SendAll(bytes); }

    // Reads one answer framed by Content-Length (or to the end of the connection without one).
    std::string ReadAnswer() {
        // Keeps reading until one whole answer is buffered; bytes past it stay in buffer_ for the
        // next call, which is how two pipelined answers are taken apart.
        for (;;) {
            std::size_t headEnd = buffer_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::size_t length = std::string::npos;
                std::size_t at = buffer_.find("Content-Length: ");
                // The offset 16 skips "Content-Length: ", and stoul stops at the CR. Only this
                // exact spelling is recognised, and only inside the head.
                if (at != std::string::npos && at < headEnd) length = std::stoul(buffer_.substr(at + 16));
                // For example, a head whose blank line starts at byte 60 with Content-Length 10
                // needs 60 + 4 + 10 = 74 bytes before it is cut off.
                if (length != std::string::npos && buffer_.size() >= headEnd + 4 + length) {
                    std::string answer = buffer_.substr(0, headEnd + 4 + length);
                    buffer_.erase(0, answer.size());
                    return answer;
                }
            }
            // When the connection ends or fails first, or there is no length, whatever arrived is
            // returned as the answer.
            if (!Fill()) {
                std::string rest;
                rest.swap(buffer_);
                return rest;
            }
        }
    }
    // Everything until the server closes; *reset tells whether it ended in an error rather than a FIN.
    std::string ReadToEnd(bool* reset = nullptr) {
        // Receive gives 0 on an orderly close and a negative value on an error, so the value that
        // ends the loop tells a FIN from a reset.
        long got;
        while ((got = Receive()) > 0) {
        }
        if (reset) *reset = got < 0;
        std::string rest;
        rest.swap(buffer_);
        return rest;
    }
    void Close() { socket_.Close(); }

private:
    long Receive() {
        char chunk[4096];
        long got = socket_.Receive(chunk, sizeof chunk);
        if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
        return got;
    }
    bool Fill() { return Receive() > 0; }
    Socket socket_;
    std::string buffer_;
};

// The body is method, path and body joined by single spaces: "GET /echo " with an empty body is 10
// bytes, and "POST /echo " plus a 5-byte body is 16, the lengths expected below.
Response Echo(const Request& r) { return Response::Text(200, "OK", r.method + " " + r.path + " " + r.body, "text/plain"); }

class TestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Route("*", "/echo", Echo);
        ASSERT_TRUE(server.Start()) << server.LastError();
        // A zero port would mean nothing is listening.
        ASSERT_NE(server.Port(), 0);
    }
    TestServer server;
};

TEST_F(TestServerTest, KeepAliveCarriesSeveralRequestsAndTheLogKeepsEachExactly) {
    RawClient client(server.Port());
    ASSERT_TRUE(client.Connected());
    // The s suffix keeps the NUL in the second request's 5-byte body, which a plain literal would
    // end at. Both requests go out in one write to test pipelining.
    const std::string first = "GET /echo?x=1 HTTP/1.1\r\nHost: h\r\nuser-agent:  A b \r\n\r\n";
    const std::string second = "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\na\0b\r\n"s;
    ASSERT_TRUE(client.Send(first + second));
    EXPECT_EQ(client.ReadAnswer(),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\nGET /echo ");
    EXPECT_EQ(client.ReadAnswer(), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 16\r\n\r\n"
                                   "POST /echo " + std::string("a\0b\r\n", 5));

    std::vector<Request> log = server.Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, "/echo?x=1");
    EXPECT_EQ(log[0].path, "/echo");
    EXPECT_EQ(log[0].query, "x=1");
    EXPECT_EQ(log[0].headBlock, "Host: h\r\nuser-agent:  A b \r\n");
    // The lookup is expected to ignore the case of the name and to drop the spaces around the
    // value.
    EXPECT_EQ(log[0].Find("User-Agent"), "A b");
    EXPECT_EQ(log[0].raw, first);
    EXPECT_EQ(log[1].body, std::string("a\0b\r\n", 5));
    EXPECT_EQ(log[1].raw, second);
    // Equal connection values show that both requests came over one kept-alive connection.
    EXPECT_EQ(log[0].connection, log[1].connection);
}

TEST_F(TestServerTest, ChunkedRequestBodyIsDecodedAndRawKeepsTheFraming) {
    RawClient client(server.Port());
    const std::string request =
        "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n";
    ASSERT_TRUE(client.Send(request));
    EXPECT_NE(client.ReadAnswer().find("POST /echo abcde"), std::string::npos);
    std::vector<Request> log = server.Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].chunked);
    EXPECT_EQ(log[0].body, "abcde");
    EXPECT_EQ(log[0].raw, request);
}

TEST_F(TestServerTest, AbsoluteUriRequestLineIsRecognised) {
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send("GET http://example.test:8080/echo?q=2 HTTP/1.1\r\nHost: example.test:8080\r\n\r\n"));
    EXPECT_NE(client.ReadAnswer().find("GET /echo"), std::string::npos);
    // at(0) throws rather than reading past the end when nothing was logged.
    Request r = server.Requests().at(0);
    EXPECT_TRUE(r.absoluteForm);
    EXPECT_EQ(r.authority, "example.test:8080");
    EXPECT_EQ(r.path, "/echo");
    EXPECT_EQ(r.query, "q=2");
}

TEST_F(TestServerTest, ScriptedAnswersGoOutByteForByte) {
    // Both spellings of Set-Cookie are expected on the wire in the order and case given, and an
    // empty content type leaves the Content-Type line out.
    Response cookies = Response::Text(200, "OK", std::string("a\0b", 3), "");
    cookies.With("Set-Cookie", "A=1; path=/").With("set-cookie", "B=2");
    server.Route("GET", "/cookies", [=](const Request&) { return cookies; });
    server.Route("GET", "/moved", [](const Request&) { return Response::Redirect(302, "Found", "/echo"); });
    server.Route("GET", "/odd", [](const Request&) {
        Response r = Response::Text(200, "", "body", "");
        r.statusLine = "HTTP/1.1 299 Whatever It Says";
        return r;
    });
    server.Route("GET", "/chunked", [](const Request&) {
        Response r = Response::Text(200, "OK", "hello world", "");
        // The 11-byte body goes out in chunks of 4, 4 and 3, then the terminating 0 chunk.
        r.framing = Response::Framing::kChunked;
        r.chunkSize = 4;
        return r;
    });
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/cookies", "HTTP/1.1 200 OK\r\nSet-Cookie: A=1; path=/\r\nset-cookie: B=2\r\n"
                     "Content-Length: 3\r\n\r\na\0b"s},
        {"/moved", "HTTP/1.1 302 Found\r\nLocation: /echo\r\nContent-Length: 0\r\n\r\n"},
        {"/odd", "HTTP/1.1 299 Whatever It Says\r\nContent-Length: 4\r\n\r\nbody"},
        {"/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "4\r\nhell\r\n4\r\no wo\r\n3\r\nrld\r\n0\r\n\r\n"},
        {"/nothing-here", "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\nno route"},
    };
    for (const Case& c : cases) {
        RawClient client(server.Port());
        // Connection: close makes the server end the connection, which is what lets ReadToEnd
        // return.
        ASSERT_TRUE(client.Send(std::string("GET ") + c.path + " HTTP/1.1\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(client.ReadToEnd(), c.expected) << c.path;
    }
}

TEST_F(TestServerTest, ResetAfterPartOfTheBodyDeliversThatPartThenAnError) {
    server.Route("GET", "/cut", [](const Request&) {
        Response r = Response::Text(200, "OK", std::string(1000, 'x'), "");
        // The head still announces 1000 bytes, but the connection is reset after 300 of them.
        r.resetAfterBodyBytes = 300;
        return r;
    });
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send("GET /cut HTTP/1.1\r\n\r\n"));
    bool reset = false;
    std::string got = client.ReadToEnd(&reset);
#ifndef _WIN32
    // Under Wine the reset is not always reported: its server can consume the socket's pending error while
    // polling, and the read that follows sees a plain end of the stream.
    EXPECT_TRUE(reset);
#endif
    EXPECT_EQ(got, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(300, 'x'));
}

TEST_F(TestServerTest, HeldConnectionStaysSilentAndStopStillReturns) {
    server.Route("GET", "/hold", [](const Request&) { return Response::Hold(); });
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send("GET /hold HTTP/1.1\r\n\r\n"));
    // Waiting for the request to be logged makes Stop run while the request is being held, not
    // before it arrived.
    ASSERT_TRUE(server.WaitForRequests(1));
    server.Stop();  // must not wait for the silent client
    // The held client receives no bytes, only the end of the connection.
    EXPECT_EQ(client.ReadToEnd(), "");
}

TEST_F(TestServerTest, BasicCredentialsAreChecked) {
    server.Route("GET", "/private", RequireBasic("user", "p:ss", Echo));
    struct Case {
        const char* authorization;
        const char* statusLine;
    } cases[] = {
        {"", "HTTP/1.1 401 Unauthorized"},
        {"Authorization: Basic dXNlcjpwOnN6\r\n", "HTTP/1.1 401 Unauthorized"},  // user:p:sz
        {"Authorization: Basic dXNlcjpwOnNz\r\n", "HTTP/1.1 200 OK"},            // user:p:ss
    };
    for (const Case& c : cases) {
        RawClient client(server.Port());
        // The header line, if any, goes just before the blank line that ends the head.
        ASSERT_TRUE(client.Send(std::string("GET /private HTTP/1.1\r\n") + c.authorization + "\r\n"));
        std::string answer = client.ReadAnswer();
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.statusLine) << c.authorization;
        // Every refusal must also carry the Basic challenge.
        if (answer.find(" 401 ") != std::string::npos) {
            EXPECT_NE(answer.find("WWW-Authenticate: Basic realm="), std::string::npos);
        }
    }
}

TEST_F(TestServerTest, ProxyForwardsAbsoluteUriRequestsToTheLoopbackOrigin) {
    TestServer proxy;
    proxy.EnableProxy("pu", "pp");
    ASSERT_TRUE(proxy.Start());
    const std::string target = "http://" + server.Authority() + "/echo?z=9";

    RawClient refused(proxy.Port());
    ASSERT_TRUE(refused.Send("GET " + target + " HTTP/1.1\r\nHost: " + server.Authority() + "\r\n\r\n"));
    // Only the first 35 bytes, the start of the 407 status line, are compared.
    EXPECT_EQ(refused.ReadAnswer().substr(0, 35), "HTTP/1.1 407 Proxy Authentication R");

    RawClient client(proxy.Port());
    ASSERT_TRUE(client.Send("POST " + target + " HTTP/1.1\r\nHost: " + server.Authority() +
                            "\r\nProxy-Authorization: Basic cHU6cHA=\r\nContent-Length: 2\r\n\r\nhi"));
    std::string answer = client.ReadToEnd();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
    // The last 13 bytes are the origin's echo, "POST /echo hi", passed back through the proxy.
    EXPECT_EQ(answer.substr(answer.size() - 13), "POST /echo hi");

    // Index 1, because the refused request was logged first.
    Request atProxy = proxy.Requests().at(1);
    EXPECT_TRUE(atProxy.absoluteForm);
    EXPECT_EQ(atProxy.target, target);
    Request atOrigin = server.Requests().at(0);
    EXPECT_EQ(atOrigin.target, "/echo?z=9");
    // The proxy's own credentials must not reach the origin.
    EXPECT_FALSE(atOrigin.Find("Proxy-Authorization").has_value());
}

TEST(ScenarioDataTest, KeepsValuesAndCounts) {
    // An unknown key reads as nullopt, and Increment on a missing key starts counting at 1.
    ScenarioData data;
    EXPECT_EQ(data.Get("x"), std::nullopt);
    data.Set("x", "1");
    EXPECT_EQ(data.GetOr("x", "0"), "1");
    EXPECT_EQ(data.Increment("n"), 1);
    EXPECT_EQ(data.Increment("n"), 2);
}

}  // namespace
