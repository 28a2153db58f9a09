// HttpRequest over https under Wine, against the engine tests' nginx (tests/xldl/fixture.sh): its server
// for localhost has a certificate of the fixture's own authority, which the Wine prefix trusts. No code of
// HttpRequest is particular to https; these cases show that WinHTTP's https path works for it end to end.
#include "http/HttpRequest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string FixtureText(const std::string& name) {  // a file of the fixture, beside the tests' working folder
    std::ifstream in("xldl-fixture/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string t = s.str();
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}

class HttpRequestHttps : public ::testing::Test {
protected:
    void SetUp() override {
        std::string port = FixtureText("https.port");
        if (port.empty()) GTEST_SKIP() << "the nginx fixture is not running";
        base_ = "https://localhost:" + port;
    }
    std::string base_;
    std::string status;
};

TEST_F(HttpRequestHttps, GetReturnsTheWholeBody) {
    ByteSet raw;
    std::string url = base_ + "/f/small.bin";
    HttpRequest({.url = url, .statusText = &status, .rawBody = &raw});
    EXPECT_EQ(status, "200 OK");
    ASSERT_EQ(raw.size(), 204800u);
    std::string expected;
    std::ifstream file("xldl-fixture/data/small.bin", std::ios::binary);
    expected.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), expected.begin(), expected.end()));
}

TEST_F(HttpRequestHttps, PostSendsItsBody) {
    std::string url = base_ + "/echo";  // answers with the method, the body's length and its type
    EXPECT_EQ(HttpRequest({.url = url, .method = 1, .body = "a=1&b=22", .statusText = &status}),
              "POST 8 application/x-www-form-urlencoded\n");
    EXPECT_EQ(status, "200 OK");
}

TEST_F(HttpRequestHttps, AnUntrustedCertificateFailsTheRequest) {
    std::string port = FixtureText("https-unknown.port");
    std::string url = "https://localhost:" + port + "/f/small.bin";
    EXPECT_EQ(HttpRequest({.url = url, .statusText = &status}), "");
    EXPECT_EQ(status.substr(0, 1), "7") << status;  // one of the numbered failures, never a page
}

}  // namespace
