// HttpRequest over the real WinHTTP against the loopback test server: what goes out on the wire and what
// comes back into the caller's variables.
#include "http/HttpRequest.h"

#include <chrono>

#include <gtest/gtest.h>

#include "tools/testserver/TestServer.h"

using namespace std::string_literals;
using testserver::Request;
using testserver::Response;
using testserver::TestServer;

namespace {

std::string T(const char8_t* utf8) { return Utf8ToText(utf8); }

const std::string kDefaultLines =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n";

class HttpRequestWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Route("*", "/page", [](const Request&) { return Response::Text(200, "OK", "hello"); });
        ASSERT_TRUE(server.Start()) << server.LastError();
    }
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
    Request OnlyRequest() const {
        std::vector<Request> log = server.Requests();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? Request{} : log[0];
    }

    TestServer server;
    std::string status, headers, location, returned, raw;
};

TEST_F(HttpRequestWinTest, GetSendsTheDefaultHeaderBlock) {
    std::string url = Url("/page?x=1");
    EXPECT_EQ(HttpRequest({.url = url, .statusText = &status}), "hello");
    EXPECT_EQ(status, "200 OK");
    Request r = OnlyRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/page?x=1");
    EXPECT_EQ(r.headBlock, kDefaultLines + "Host: " + server.Authority() + "\r\nConnection: Keep-Alive\r\n");
}

TEST_F(HttpRequestWinTest, PostSendsExtraHeadersFirstAndTheBodyAsItsBytes) {
    std::string url = Url("/page");
    const std::string body = "a=1&b=\xD6\xD0";  // our text goes out as its bytes
    EXPECT_EQ(HttpRequest({.url = url, .method = 1, .body = body,
                           .extraHeaders = "user-agent: Custom\r\nReferer: http://r.test/", .statusText = &status}),
              "hello");
    Request r = OnlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, body);
    // the lower-case user-agent line suppresses the default one; the defaults follow the caller's lines
    EXPECT_EQ(r.headBlock, "user-agent: Custom\r\nReferer: http://r.test/\r\n"
                           "Accept: text/html, application/xhtml+xml, */*\r\n"
                           "Accept-Encoding: gbk, GB2312\r\n"
                           "Accept-Language: zh-cn\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\n"
                           "Cache-Control: no-cache\r\n"
                           "Host: " + server.Authority() + "\r\n"
                           "Content-Length: 8\r\nConnection: Keep-Alive\r\n");
}

TEST_F(HttpRequestWinTest, LowerCaseContentTypeLineMeetsTheDefaultInTheTransport) {
    std::string url = Url("/page");
    HttpRequest({.url = url, .method = 1, .body = "{}", .extraHeaders = "content-type: application/json"});
    // Both lines go to WinHTTP (the Content-Type key is case-significant); WinHTTP's add-or-replace treats
    // header names without case, so the later default line replaces the caller's one on the wire.
    std::vector<std::string> types = OnlyRequest().FindAll("Content-Type");
    EXPECT_EQ(types, std::vector<std::string>{"application/x-www-form-urlencoded"});
}

TEST_F(HttpRequestWinTest, JarIsSentAsCookieAndMergedWithTheReturnedCookies) {
    server.Route("GET", "/cookies", [](const Request&) {
        return Response::Text(200, "OK", "c").With("Set-Cookie", "B=3; path=/").With("set-cookie", "C=4; HttpOnly");
    });
    std::string url = Url("/cookies");
    std::string jar = "A=1; B=2";
    EXPECT_EQ(HttpRequest({.url = url, .cookies = &jar, .returnedCookies = &returned, .responseHeaders = &headers}), "c");
    EXPECT_EQ(OnlyRequest().FindAll("Cookie"), std::vector<std::string>{"A=1; B=2"});
    EXPECT_EQ(jar, "B=3; C=4; A=1");
    EXPECT_EQ(returned, "B=3;C=4");
    EXPECT_NE(headers.find("\r\nSet-Cookie: C=4; HttpOnly\r\n"), std::string::npos) << headers;
}

TEST_F(HttpRequestWinTest, EmptyJarSendsNoCookieButReceivesTheReturnedOnes) {
    server.Route("GET", "/cookies", [](const Request&) { return Response::Text(200, "OK", "c").With("Set-Cookie", "S=1"); });
    std::string url = Url("/cookies");
    std::string jar;
    HttpRequest({.url = url, .cookies = &jar});
    EXPECT_FALSE(OnlyRequest().Find("Cookie").has_value());
    EXPECT_EQ(jar, "S=1");
}

TEST_F(HttpRequestWinTest, RedirectIsFollowedUnlessNoRedirectIsSet) {
    server.Route("GET", "/old", [](const Request&) { return Response::Redirect(302, "Found", "/new"); });
    server.Route("GET", "/new", [](const Request&) { return Response::Text(200, "OK", "arrived"); });
    std::string url = Url("/old");

    EXPECT_EQ(HttpRequest({.url = url, .location = &location, .statusText = &status}), "arrived");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(location, "");  // the final answer has no Location line
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[1].target, "/new");

    server.ClearLog();
    EXPECT_EQ(HttpRequest({.url = url, .noRedirect = true, .location = &location, .statusText = &status}), "");
    EXPECT_EQ(status, "302 Found");
    EXPECT_EQ(location, "/new");
    EXPECT_EQ(server.RequestCount(), 1u);
}

// The addresses name the origin "localhost" and the proxy 127.0.0.1: Wine's WinHTTP compares only the host
// names of proxy and origin and, when they are equal, talks to the proxy as if it were the origin.
TEST_F(HttpRequestWinTest, ProxyReceivesTheAbsoluteAddressWithItsCredentials) {
    TestServer proxy;
    proxy.EnableProxy("proxyman", "secret");
    ASSERT_TRUE(proxy.Start());
    std::string url = "http://localhost:" + std::to_string(server.Port()) + "/page?via=proxy";
    std::string proxyAddress = proxy.Authority();

    EXPECT_EQ(HttpRequest({.url = url, .proxy = proxyAddress, .statusText = &status}), "credentials required");
    EXPECT_EQ(status, "407 Proxy Authentication Required");
    EXPECT_EQ(server.RequestCount(), 0u);

    EXPECT_EQ(HttpRequest({.url = url, .proxy = proxyAddress, .proxyUser = "proxyman", .proxyPassword = "secret",
                           .statusText = &status}),
              "hello");
    EXPECT_EQ(status, "200 OK");
    std::vector<Request> atProxy = proxy.Requests();
    ASSERT_GE(atProxy.size(), 2u);  // WinHTTP may first try without the credentials and answer the challenge
    EXPECT_TRUE(atProxy.back().absoluteForm);
    EXPECT_EQ(atProxy.back().target, url);
    EXPECT_EQ(atProxy.back().Find("Proxy-Authorization"), "Basic cHJveHltYW46c2VjcmV0");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/page?via=proxy");
}

TEST_F(HttpRequestWinTest, HttpsAddressAsksTheProxyForATunnel) {
    TestServer proxy;  // no TLS here: what counts is that the tunnel request reaches the named proxy
    ASSERT_TRUE(proxy.Start());
    std::string url = "https://localhost:" + std::to_string(server.Port()) + "/page";
    std::string proxyAddress = proxy.Authority();
    EXPECT_EQ(HttpRequest({.url = url, .proxy = proxyAddress, .timeoutSeconds = 5, .statusText = &status}), "");
    ASSERT_TRUE(proxy.WaitForRequests(1));
    Request r = proxy.Requests()[0];
    EXPECT_EQ(r.method, "CONNECT");
    EXPECT_EQ(r.target, "localhost:" + std::to_string(server.Port()));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpRequestWinTest, ServerCredentialsAreSentAsBasic) {
    server.Route("GET", "/private", testserver::RequireBasic("user", "pa ss", [](const Request&) {
        return Response::Text(200, "OK", "secret page");
    }));
    std::string url = Url("/private");
    EXPECT_EQ(HttpRequest({.url = url, .user = "user", .statusText = &status}), "credentials required");
    EXPECT_EQ(status, "401 Unauthorized");
    EXPECT_EQ(HttpRequest({.url = url, .user = "user", .password = "pa ss", .statusText = &status}), "secret page");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(server.Requests().back().Find("Authorization"), "Basic dXNlcjpwYSBzcw==");
}

TEST_F(HttpRequestWinTest, SilentServerEndsInTheTimeOut) {
    server.Route("GET", "/silent", [](const Request&) { return Response::Hold(); });
    std::string url = Url("/silent");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpRequest({.url = url, .responseHeaders = &headers, .timeoutSeconds = 1, .statusText = &status}), "");
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status, T(u8"712 服务器未响应!"));
    EXPECT_EQ(headers, "");
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(15));
}

TEST_F(HttpRequestWinTest, BodyWithNulBytes) {
    server.Route("GET", "/binary", [](const Request&) { return Response::Text(200, "OK", "ab\0cd\0"s, "application/octet-stream"); });
    std::string url = Url("/binary");
    EXPECT_EQ(HttpRequest({.url = url, .rawBody = &raw}), "ab");
    EXPECT_EQ(raw, "ab\0cd\0"s);
}

TEST_F(HttpRequestWinTest, ChunkedBodyIsReadWhole) {
    server.Route("GET", "/chunked", [](const Request&) {
        Response r = Response::Text(200, "OK", std::string(20000, 'z'));
        r.framing = Response::Framing::kChunked;
        r.chunkSize = 777;
        return r;
    });
    std::string url = Url("/chunked");
    EXPECT_EQ(HttpRequest({.url = url}), std::string(20000, 'z'));
}

TEST_F(HttpRequestWinTest, PageIsConvertedFromTheCharsetItsMetaTagDeclares) {
    const std::string zhongUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
    const std::string zhongGbk = "\xD6\xD0\xCE\xC4";
    auto page = [](const std::string& charset, const std::string& text, std::size_t padding) {
        return "<html><head>" + std::string(padding, ' ') + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
               charset + "\"></head><body>" + text + "</body></html>";
    };
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    } cases[] = {
        {"utf-8 page becomes our text", page("utf-8", zhongUtf8, 0), page("utf-8", zhongGbk, 0)},
        {"gbk page untouched", page("gbk", zhongGbk, 0), page("gbk", zhongGbk, 0)},
        {"tag after byte 1024 ignored", page("utf-8", zhongUtf8, 1100), page("utf-8", zhongUtf8, 1100)},
    };
    for (const Case& c : cases) {
        server.Route("GET", "/charset", [&](const Request&) { return Response::Text(200, "OK", c.body, "text/html"); });
        std::string url = Url("/charset");
        EXPECT_EQ(HttpRequest({.url = url, .rawBody = &raw}), c.expected) << c.name;
        EXPECT_EQ(raw, c.body) << c.name;
    }
}

TEST_F(HttpRequestWinTest, JsonDeclaredUtf8OnlyInItsHeaderBecomesOurText) {
    const std::string utf8 = "{\"errno\":0,\"list\":[{\"server_filename\":\"\xE8\xB5\x84\xE6\x96\x99 \xF0\x9F\x8C\x8A\"}]}";
    const std::string ours = Utf8ToText(utf8);  // 资料 🌊 in our text (GBK and a four-byte sequence)
    struct Case {
        const char* name;
        std::string contentType;
        std::string body;
        std::string expected;
    } cases[] = {
        {"charset in the header", "application/json; charset=UTF-8", utf8, ours},
        {"no charset anywhere: as it came", "application/json", ours, ours},
    };
    for (const Case& c : cases) {
        server.Route("GET", "/api", [&](const Request&) { return Response::Text(200, "OK", c.body, c.contentType); });
        std::string url = Url("/api");
        EXPECT_EQ(HttpRequest({.url = url}), c.expected) << c.name;
    }
}

TEST_F(HttpRequestWinTest, EndlessBodyStopsAtTheBoundAsAFailedRead) {
    server.Route("GET", "/endless", [](const Request&) {
        Response r = Response::Text(200, "OK", "", "application/octet-stream");
        r.framing = Response::Framing::kCloseDelimited;
        r.streamBody = [](testserver::ResponseStream& out) {
            const std::string block(1 << 16, 'e');
            while (!out.Stopping() && out.Write(block)) {
            }
        };
        return r;
    });
    std::string url = Url("/endless");
    ByteSet body;
    HttpRequest({.url = url, .statusText = &status, .rawBody = &body});
    EXPECT_EQ(status, T(u8"713 读取数据失败!"));
    EXPECT_EQ(body.size(), kHttpMaxBodyBytes);
}

TEST_F(HttpRequestWinTest, ConnectionResetKeepsTheBytesReadBeforeIt) {
    const std::string body = "<html>" + std::string(5000, 'k');
    server.Route("GET", "/cut", [&](const Request&) {
        Response r = Response::Text(200, "OK", body + std::string(5000, 'L'));
        r.resetAfterBodyBytes = body.size();
        return r;
    });
    std::string url = Url("/cut");
    std::string text = HttpRequest({.url = url, .statusText = &status, .rawBody = &raw});
    EXPECT_EQ(text, body);
    EXPECT_EQ(raw, body);
    // whether WinHTTP reports the reset or ends the data quietly, the answer is short of its Content-Length
    EXPECT_EQ(status, Utf8ToText(u8"713 读取数据失败!"));
}

TEST_F(HttpRequestWinTest, UnreachableServerAndBadAddressAreNumberedFailures) {
    std::uint16_t closedPort = server.Port();
    server.Stop();
    std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    EXPECT_EQ(HttpRequest({.url = url, .timeoutSeconds = 5, .statusText = &status}), "");
    EXPECT_EQ(status, T(u8"711 发送请求失败!"));
    EXPECT_EQ(HttpRequest({.url = "not an address", .statusText = &status}), "");
    EXPECT_EQ(status, T(u8"701 解析URL地址失败!"));
}

}  // namespace
