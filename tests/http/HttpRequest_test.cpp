// HttpRequest's own logic over a scripted transport: which operations run with which values, the numbered
// failure of every stage with the handles closed, the header block, the order of the out-parameter writes
// and the charset step.
#include "http/HttpRequest.h"

#include <gtest/gtest.h>

#include "FakeHttpTransport.h"

using Op = FakeHttpTransport::Op;
using namespace std::string_literals;

namespace {

// The failure texts are written as u8 literals and compared only after this conversion.
std::string T(const char8_t* utf8) { return Utf8ToText(utf8); }

// ---- the header block ----------------------------------------------------------------------------------

const std::string kUa = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*\r\n";
const std::string kEncoding = "Accept-Encoding: gbk, GB2312\r\n";
const std::string kLanguage = "Accept-Language: zh-cn\r\n";
const std::string kType = "Content-Type: application/x-www-form-urlencoded\r\n";
const std::string kCache = "Cache-Control: no-cache\r\n";
// The default lines, in the order they follow the caller's extra headers. Cases below drop one
// line from this order to show that it was suppressed.
const std::string kDefaults = kUa + kAccept + kEncoding + kLanguage + kType + kCache;

// A default is skipped when its key already occurs anywhere in the extra headers, even inside
// another header's value. User-Agent and Cookie match ignoring case. Content-Type matches with
// exact case but needs no space after the colon. The other keys need "Key: " exactly, so
// "Accept-Encoding: gzip" hides only Accept-Encoding. The jar's Cookie line, when there is one,
// comes last.
TEST(BuildRequestHeadersTest, DefaultsAreAddedOnlyWhereTheirKeyIsAbsent) {
    std::string jar = "A=1; B=2", emptyJar;
    struct Case {
        const char* name;
        std::string extra;
        const std::string* jar;
        std::string expected;
    } cases[] = {
        {"nothing given", "", nullptr, kDefaults},
        {"jar given", "", &jar, kDefaults + "Cookie: A=1; B=2\r\n"},
        {"empty jar: no Cookie line", "", &emptyJar, kDefaults},
        {"lower-case user-agent suppresses the default (case ignored)", "user-agent: X", nullptr,
         "user-agent: X\r\n" + kAccept + kEncoding + kLanguage + kType + kCache},
        {"lower-case content-type does not (case significant)", "content-type: text/plain", nullptr,
         "content-type: text/plain\r\n" + kDefaults},
        {"Content-Type without a space still counts", "Content-Type:text/plain", nullptr,
         "Content-Type:text/plain\r\n" + kUa + kAccept + kEncoding + kLanguage + kCache},
        {"substring inside another header's value", "X-Note: Accept: all", nullptr,
         "X-Note: Accept: all\r\n" + kUa + kEncoding + kLanguage + kType + kCache},
        {"Accept-Encoding: does not hide Accept: (different key)", "Accept-Encoding: gzip", nullptr,
         "Accept-Encoding: gzip\r\n" + kUa + kAccept + kLanguage + kType + kCache},
        {"caller's Cookie line wins over the jar", "Referer: r\r\ncookie: Z=9", &jar,
         "Referer: r\r\ncookie: Z=9\r\n" + kDefaults},
        {"Set-Cookie: in a value contains Cookie: too", "X: Set-Cookie: q", &jar, "X: Set-Cookie: q\r\n" + kDefaults},
        {"key needs its space", "User-Agent:X", nullptr, "User-Agent:X\r\n" + kDefaults},
    };
    // The jar is passed as a pointer: both nullptr and an empty jar leave out the Cookie line.
    for (const Case& c : cases) EXPECT_EQ(BuildRequestHeaders(c.extra, c.jar), c.expected) << c.name;
}

// ---- which operations run, with which values ------------------------------------------------------------

struct Outputs {
    // Fields the request writes start as "unset", so a test can tell "not written" from "written
    // empty". returned starts empty because returned cookies are appended to it.
    std::string responseHeaders = "unset", statusText = "unset", location = "unset", returned, rawBody = "unset";
};

// Points all five out-parameters at o. Without out they go to one static scratch set shared by
// every call, so only callers that pass out read the results.
std::string Call(FakeHttpTransport& fake, HttpRequestArgs args, Outputs* out = nullptr) {
    static Outputs scratch;
    Outputs& o = out ? *out : scratch;
    args.responseHeaders = &o.responseHeaders;
    args.statusText = &o.statusText;
    args.location = &o.location;
    args.returnedCookies = &o.returned;
    args.rawBody = &o.rawBody;
    return HttpRequest(fake, args);
}

// The default time-out is 30 s, given as 30000 ms to all four time-outs, and 0 or a negative value
// also gives 30000. method 1, 2 and 3 pick POST, HEAD and PUT, and other values give GET. https
// adds request flag 8388608. A jar adds option 79 with value 1, and noRedirect changes option 63's
// value from 1 to 2.
TEST(HttpRequestTest, TransportIsDrivenWithTheValuesOfTheArguments) {
    std::string jar;
    // With a proxy, Open uses access type 3 and the proxy name, prefixed "http=" only for http
    // addresses. Credentials are set only when a pair has both name and password, with target 0
    // for the server and 1 for the proxy; user "u" with no password sends nothing.
    struct Case {
        const char* name;
        HttpRequestArgs args;
        std::vector<std::string> expected;  // the calls that start with the prefixes below, in order
    } cases[] = {
        {"defaults", {.url = "http://h.test/p?q=1"},
         {"CrackUrl http://h.test/p?q=1", "Open 1 ", "Connect h.test 80", "OpenRequest GET /p?q=1 0",
          "SetTimeouts 30000 30000 30000 30000", "SetOption 63 1"}},
        {"https, port, POST, 5 s, jar, no redirect", {.url = "https://h.test:8443/a", .method = 1, .cookies = &jar,
                                                     .noRedirect = true, .timeoutSeconds = 5},
         {"CrackUrl https://h.test:8443/a", "Open 1 ", "Connect h.test 8443", "OpenRequest POST /a 8388608",
          "SetTimeouts 5000 5000 5000 5000", "SetOption 79 1", "SetOption 63 2"}},
        {"bare host asks for / and drops the extra part", {.url = "http://h.test?x=1", .method = 2},
         {"CrackUrl http://h.test?x=1", "Open 1 ", "Connect h.test 80", "OpenRequest HEAD / 0",
          "SetTimeouts 30000 30000 30000 30000", "SetOption 63 1"}},
        {"method 7 is GET, negative time-out is 30 s", {.url = "http://h/", .method = 7, .timeoutSeconds = -4},
         {"CrackUrl http://h/", "Open 1 ", "Connect h 80", "OpenRequest GET / 0",
          "SetTimeouts 30000 30000 30000 30000", "SetOption 63 1"}},
        {"method -1 is GET, 3 is PUT", {.url = "http://h/", .method = 3, .timeoutSeconds = 0},
         {"CrackUrl http://h/", "Open 1 ", "Connect h 80", "OpenRequest PUT / 0",
          "SetTimeouts 30000 30000 30000 30000", "SetOption 63 1"}},
        {"proxy for http", {.url = "http://h/", .proxy = "127.0.0.1:8888"},
         {"CrackUrl http://h/", "Open 3 http=127.0.0.1:8888", "Connect h 80", "OpenRequest GET / 0",
          "SetTimeouts 30000 30000 30000 30000", "SetOption 63 1"}},
        {"proxy for https is the name itself; credentials in pairs only",
         {.url = "https://h/", .user = "u", .password = "p", .proxy = "p.test:3128", .proxyUser = "pu"},
         {"CrackUrl https://h/", "Open 3 p.test:3128", "Connect h 443", "OpenRequest GET / 8388608",
          "SetTimeouts 30000 30000 30000 30000", "SetCredentials 0 1 u p", "SetOption 63 1"}},
        {"proxy credentials", {.url = "http://h/", .user = "u", .proxyUser = "pu", .proxyPassword = "pp"},
         {"CrackUrl http://h/", "Open 1 ", "Connect h 80", "OpenRequest GET / 0",
          "SetTimeouts 30000 30000 30000 30000", "SetCredentials 1 1 pu pp", "SetOption 63 1"}},
    };
    // Each case gets its own fake, so its destructor also checks that the handles of that case
    // were closed.
    for (Case& c : cases) {
        FakeHttpTransport fake;
        Call(fake, c.args);
        std::vector<std::string> got;
        // "Open" also matches the OpenRequest lines, which is how they reach got; the break keeps
        // a line from being added twice.
        for (const std::string& call : fake.calls)
            for (const char* prefix : {"CrackUrl", "Open", "Connect", "SetTimeouts", "SetCredentials", "SetOption"})
                if (call.rfind(prefix, 0) == 0) {
                    got.push_back(call);
                    break;
                }
        EXPECT_EQ(got, c.expected) << c.name;
    }
    FakeHttpTransport fake;
    Call(fake, {.url = "http://h/", .method = -1});
    EXPECT_EQ(fake.Calls("OpenRequest"), std::vector<std::string>{"OpenRequest GET / 0"});
}

// The extra headers come first, then the defaults, then the jar's Cookie line. AddRequestHeaders
// gets flags 0xA0000000, and the body bytes, non-ASCII included, reach SendRequest unchanged.
TEST(HttpRequestTest, HeaderBlockAndBodyGoOutAsGiven) {
    FakeHttpTransport fake;
    std::string jar = "A=1";
    Call(fake, {.url = "http://h/", .method = 1, .body = "a=1&b=\xD6\xD0", .cookies = &jar,
               .extraHeaders = "Referer: http://h/x"});
    EXPECT_EQ(fake.sentHeaders, "Referer: http://h/x\r\n" + kDefaults + "Cookie: A=1\r\n");
    EXPECT_EQ(fake.Calls("AddRequestHeaders"), std::vector<std::string>{"AddRequestHeaders " + std::to_string(0xA0000000u)});
    EXPECT_EQ(fake.sentBody, "a=1&b=\xD6\xD0");
}

// ---- failures --------------------------------------------------------------------------------------------

TEST(HttpRequestTest, EveryFailingStageWritesItsNumberAndClosesWhatWasOpened) {
    using H = FakeHttpTransport;
    struct Case {
        Op op;
        const char8_t* text;
        std::vector<TransportHandle> closed;  // in order
    } cases[] = {
        {Op::kCheckPlatform, u8"700 当前系统不支持WinHttp服务!", {}},
        {Op::kCrackUrl, u8"701 解析URL地址失败!", {}},
        {Op::kOpen, u8"702 创建WinHttp会话失败!", {}},
        {Op::kConnect, u8"703 创建WinHttp连接失败!", {H::kSession}},
        {Op::kOpenRequest, u8"704 创建WinHttp请求失败!", {H::kConnection, H::kSession}},
        {Op::kSetTimeouts, u8"705 设置超时时间失败!", {H::kRequest, H::kConnection, H::kSession}},
        {Op::kServerCredentials, u8"707 设置代理凭证失败!", {H::kRequest, H::kConnection, H::kSession}},
        {Op::kProxyCredentials, u8"707 设置代理凭证失败!", {H::kRequest, H::kConnection, H::kSession}},
        {Op::kCookieOption, u8"708 禁止自动设置Cookies失败!", {H::kRequest, H::kConnection, H::kSession}},
        {Op::kRedirectOption, u8"709 重定向设置失败!", {H::kRequest, H::kConnection, H::kSession}},
        {Op::kAddRequestHeaders, u8"710 设置协议头失败!", {H::kRequest, H::kConnection, H::kSession}},
        {Op::kSendRequest, u8"711 发送请求失败!", {H::kRequest, H::kConnection, H::kSession}},
        {Op::kReceiveResponse, u8"712 服务器未响应!", {H::kRequest, H::kConnection, H::kSession}},
        // a read failure is reported only while no header block follows to overwrite it
        {Op::kReadData, u8"713 读取数据失败!", {H::kRequest, H::kConnection, H::kSession}},
    };
    // Each stage fails in turn. The status becomes that stage's numbered text, and the handles
    // opened so far are closed newest first; a failing OpenRequest closes the connection, then the
    // session. Both credential kinds share number 707.
    for (const Case& c : cases) {
        SCOPED_TRACE(reinterpret_cast<const char*>(c.text));
        std::string jar = "J=1";
        Outputs out;
        std::string result;
        std::vector<TransportHandle> closed;
        {
            FakeHttpTransport fake;  // its destructor checks that every opened handle was closed once
            fake.failing = {c.op};
            // kQueryRawHeaders is scripted too, so the header step cannot run and replace the 713
            // text.
            if (c.op == Op::kReadData) fake.failing.push_back(Op::kQueryRawHeaders);
            // A cookie, a Location and a body are scripted so that any write beyond statusText
            // would show in the checks after the scope.
            fake.headerBlock = "HTTP/1.1 200 OK\r\nSet-Cookie: N=2\r\nLocation: /x\r\n\r\n";
            fake.bodyPieces = {"body"};
            // Both credential pairs and noRedirect are set, so the credential and redirect stages
            // actually run and can be failed.
            result = Call(fake, {.url = "http://h/", .cookies = &jar, .noRedirect = true, .user = "u", .password = "p",
                                .proxyUser = "pu", .proxyPassword = "pp"},
                         &out);
            // Closing 0 is allowed by the fake and is not part of the expected order.
            for (TransportHandle h : fake.closed)
                if (h) closed.push_back(h);
            // Even a failure at the first stage has pumped messages at least once.
            EXPECT_GT(fake.pumps, 0);
        }
        EXPECT_EQ(result, "");
        EXPECT_EQ(out.statusText, T(c.text));
        EXPECT_EQ(closed, c.closed);
        // nothing else was written
        EXPECT_EQ(out.responseHeaders, "unset");
        EXPECT_EQ(out.location, "unset");
        EXPECT_EQ(out.rawBody, "unset");
        EXPECT_EQ(out.returned, "");
        EXPECT_EQ(jar, "J=1");
    }
    // Number 706 has no text; no stage in the table uses it.
    EXPECT_EQ(HttpFailureText(706), "");
}

// When Content-Length, in any case and with or without a space, is more than the bytes received,
// the status becomes the read failure. The 8 bytes that did arrive are still returned and kept in
// rawBody. A length of 8 passes, and a missing length or one that is not a number is not checked.
TEST(HttpRequestTest, BodyShortOfItsContentLengthIsAReadFailure) {
    struct Case {
        const char* headerBlock;
        const char8_t* status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", u8"713 读取数据失败!"},
        {"HTTP/1.1 200 OK\r\ncontent-length:10\r\n\r\n", u8"713 读取数据失败!"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n", u8"200 OK"},   // all of it arrived
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", u8"200 OK"},  // nothing announced
        {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", u8"200 OK"},
    };
    for (const Case& c : cases) {
        FakeHttpTransport fake;
        fake.headerBlock = c.headerBlock;
        fake.bodyPieces = {"<html>", "ab"};
        Outputs out;
        EXPECT_EQ(Call(fake, {.url = "http://h/"}, &out), "<html>ab") << c.headerBlock;
        EXPECT_EQ(out.statusText, T(c.status)) << c.headerBlock;
        EXPECT_EQ(out.rawBody, "<html>ab");
    }
}

// The block without extra lines gives the base count, so the difference is the per-line pumping:
// three more lines, a Set-Cookie line among them, give three more pumps.
TEST(HttpRequestTest, WindowMessagesArePumpedAfterEveryHeaderLine) {
    auto pumpsFor = [](const std::string& extraLines) {
        FakeHttpTransport fake;
        fake.headerBlock = "HTTP/1.1 200 OK\r\n" + extraLines + "\r\n";
        Outputs out;
        Call(fake, {.url = "http://h/"}, &out);
        return fake.pumps;
    };
    const int base = pumpsFor("");
    EXPECT_EQ(pumpsFor("A: 1\r\nB: 2\r\nSet-Cookie: c=3\r\n"), base + 3);
}

// The buffer sizes 6, 10 and 10 show that each read asks for exactly what QueryDataAvailable
// reported. The third read is the one that fails, and the two pieces before it are kept.
TEST(HttpRequestTest, ReadFailureKeepsTheBytesBeforeItAndTheHeadersStillCount) {
    FakeHttpTransport fake;
    fake.failing = {Op::kReadData};
    fake.failReadAt = 2;
    fake.bodyPieces = {"<html>", "first part", "never read"};
    Outputs out;
    EXPECT_EQ(Call(fake, {.url = "http://h/"}, &out), "<html>first part");
    EXPECT_EQ(out.statusText, T(u8"713 读取数据失败!"));  // a cut body never passes for a complete one
    EXPECT_EQ(out.rawBody, "<html>first part");
    EXPECT_EQ(fake.Calls("ReadData"), (std::vector<std::string>{"ReadData 6", "ReadData 10", "ReadData 10"}));
}

// A failed QueryDataAvailable is taken as the end of the body: the text and rawBody are empty
// while the server's status stands.
TEST(HttpRequestTest, QueryDataAvailableFailureEndsTheBodyQuietly) {
    FakeHttpTransport fake;
    fake.failing = {Op::kQueryDataAvailable};
    fake.bodyPieces = {"x"};
    Outputs out;
    EXPECT_EQ(Call(fake, {.url = "http://h/"}, &out), "");
    EXPECT_EQ(out.statusText, "200 OK");
    EXPECT_EQ(out.rawBody, "");
}

// Without the header block nothing of the answer is written, even though a body was scripted, and
// the jar keeps its unmerged spaces.
TEST(HttpRequestTest, WithoutTheHeaderBlockNothingOfTheAnswerIsHandedOut) {
    FakeHttpTransport fake;
    fake.failing = {Op::kQueryRawHeaders};
    fake.bodyPieces = {"page"};
    Outputs out;
    std::string jar = "A = 1";
    EXPECT_EQ(Call(fake, {.url = "http://h/", .cookies = &jar}, &out), "");
    EXPECT_EQ(out.statusText, "unset");
    EXPECT_EQ(out.rawBody, "unset");
    EXPECT_EQ(jar, "A = 1");
}

// ---- the answer --------------------------------------------------------------------------------------------

TEST(HttpRequestTest, AnswerFillsTheOutParametersAndMergesTheJar) {
    FakeHttpTransport fake;
    fake.headerBlock = "HTTP/1.1 302 Found\r\nset-cookie: B=3; path=/\r\nSet-Cookie: C=4\r\nLocation: /next\r\n\r\n";
    fake.bodyPieces = {"moved"};
    std::string jar = "A=1; B=2";
    Outputs out;
    EXPECT_EQ(Call(fake, {.url = "http://h/", .cookies = &jar}, &out), "moved");
    EXPECT_EQ(out.statusText, "302 Found");
    EXPECT_EQ(out.location, "/next");
    EXPECT_EQ(out.responseHeaders,
              "HTTP/1.1 302 Found\r\nSet-Cookie: B=3; path=/\r\nSet-Cookie: C=4\r\nLocation: /next\r\n\r\n");
    EXPECT_EQ(out.returned, "B=3;C=4");  // the merge writes it back without spaces
    EXPECT_EQ(jar, "B=3; C=4; A=1");
}

// An empty jar sends no Cookie line, and the only SetOption call is option 79 with value 1. The
// returned pair, stripped of its attributes, becomes the whole jar.
TEST(HttpRequestTest, SuppliedEmptyJarReceivesTheReturnedCookies) {
    FakeHttpTransport fake;
    fake.headerBlock = "HTTP/1.1 200 OK\r\nSet-Cookie: S=9; HttpOnly\r\n\r\n";
    std::string jar;
    Call(fake, {.url = "http://h/", .cookies = &jar});
    EXPECT_EQ(jar, "S=9");
    EXPECT_EQ(fake.Calls("SetOption"), std::vector<std::string>{"SetOption 79 1"});
    EXPECT_EQ(fake.sentHeaders.find("Cookie"), std::string::npos);
}

// With no out-parameters and no jar given, the request still completes and returns the body.
TEST(HttpRequestTest, OmittedOutParametersAndJarAreLeftAlone) {
    FakeHttpTransport fake;
    fake.headerBlock = "HTTP/1.1 200 OK\r\nSet-Cookie: S=9\r\n\r\n";
    fake.bodyPieces = {"ok"};
    EXPECT_EQ(HttpRequest(fake, {.url = "http://h/"}), "ok");
}

// Outputs that share one string end with the last write. The order is statusText, responseHeaders,
// location (only when a Location line exists), the returned cookies appended, and rawBody last. So
// location = returnedCookies gives "/thereK=1".
TEST(HttpRequestTest, AliasedOutParametersEndWithTheLaterWrite) {
    const std::string withLocation = "HTTP/1.1 302 Found\r\nLocation: /there\r\nSet-Cookie: K=1\r\n\r\n";
    const std::string withoutLocation = "HTTP/1.1 200 OK\r\nset-cookie: K=1\r\n\r\n";
    struct Case {
        const char* name;
        std::string headerBlock;
        std::function<void(HttpRequestArgs&, std::string&)> alias;
        std::string expected;
    };
    Case cases[] = {
        {"responseHeaders = location, with Location", withLocation,
         [](HttpRequestArgs& a, std::string& v) { a.responseHeaders = a.location = &v; }, "/there"},
        {"responseHeaders = location, without Location", withoutLocation,
         [](HttpRequestArgs& a, std::string& v) { a.responseHeaders = a.location = &v; },
         "HTTP/1.1 200 OK\r\nSet-Cookie: K=1\r\n\r\n"},
        {"statusText = responseHeaders: the normalised block comes later", withoutLocation,
         [](HttpRequestArgs& a, std::string& v) { a.statusText = a.responseHeaders = &v; },
         "HTTP/1.1 200 OK\r\nSet-Cookie: K=1\r\n\r\n"},
        {"statusText = rawBody: the body comes last", withLocation,
         [](HttpRequestArgs& a, std::string& v) { a.statusText = a.rawBody = &v; }, "b\0dy"s},
        {"location = returnedCookies: the trimmed cookies come later", withLocation,
         [](HttpRequestArgs& a, std::string& v) { a.location = a.returnedCookies = &v; }, "/thereK=1"},
    };
    for (Case& c : cases) {
        FakeHttpTransport fake;
        fake.headerBlock = c.headerBlock;
        fake.bodyPieces = {"b\0dy"s};
        std::string shared;
        HttpRequestArgs args{.url = "http://h/"};
        c.alias(args, shared);
        HttpRequest(fake, args);
        EXPECT_EQ(shared, c.expected) << c.name;
    }
}

// The extra headers are taken in before responseHeaders, which points at the same string, is
// overwritten. The sent block starts with the old value, and the string ends as the answer's
// header block.
TEST(HttpRequestTest, InputsAreReadBeforeAnOutParameterSharingTheirVariableIsWritten) {
    FakeHttpTransport fake;
    fake.bodyPieces = {"x"};
    std::string shared = "X-Extra: 1";
    HttpRequest(fake, {.url = "http://h/", .extraHeaders = shared, .responseHeaders = &shared});
    EXPECT_EQ(fake.sentHeaders.substr(0, 12), "X-Extra: 1\r\n");
    EXPECT_EQ(shared, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
}

// ---- the body as text ------------------------------------------------------------------------------------

std::string Utf8Page(std::string_view charsetTag, std::string_view textUtf8, std::size_t padding = 0) {
    // padding puts spaces before the page to push its meta tag past the bytes the charset search
    // looks at.
    return std::string(padding, ' ') + "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; " +
           std::string(charsetTag) + "\"></head><body>" + std::string(textUtf8) + "</body></html>";
}

// The body is converted to our text only when the declared charset is known and is not written as
// lower-case gbk or gb2312. Only the first 1024 bytes are searched, so a name cut at that bound is
// read as cut and not recognised. rawBody always keeps the bytes as received.
TEST(HttpRequestTest, BodyTextIsConvertedFromTheDeclaredCharset) {
    const std::string zhongUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
    const std::string zhongGbk = "\xD6\xD0\xCE\xC4";
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    } cases[] = {
        {"utf-8 tag", Utf8Page("charset=utf-8", zhongUtf8), Utf8Page("charset=utf-8", zhongGbk)},
        {"UTF-8 tag, quoted form", "<META charset=\"UTF-8\">" + zhongUtf8, "<META charset=\"UTF-8\">" + zhongGbk},
        {"gbk tag: untouched", Utf8Page("charset=gbk", zhongGbk), Utf8Page("charset=gbk", zhongGbk)},
        {"gb2312 tag: untouched", Utf8Page("charset=gb2312", "\xFF\xFF"), Utf8Page("charset=gb2312", "\xFF\xFF")},
        {"GBK in capitals goes through the converter: our own encoding, same bytes",
         Utf8Page("charset=GBK", zhongGbk), Utf8Page("charset=GBK", zhongGbk)},
        {"no tag: untouched", "<p>" + zhongUtf8, "<p>" + zhongUtf8},
        {"unknown charset: untouched", Utf8Page("charset=x-klingon", zhongUtf8), Utf8Page("charset=x-klingon", zhongUtf8)},
        {"tag beyond byte 1024 is not looked at", Utf8Page("charset=utf-8", zhongUtf8, 1000),
         Utf8Page("charset=utf-8", zhongUtf8, 1000)},
        {"a name ending at byte 1024 is found",
         std::string(1024 - 30, ' ') + "<meta content=x charset='utf-8'>" + zhongUtf8,
         std::string(1024 - 30, ' ') + "<meta content=x charset='utf-8'>" + zhongGbk},
        {"a name cut at byte 1024 is taken as cut (unknown here, so untouched)",
         std::string(1024 - 28, ' ') + "<meta content=x charset='utf-8'>" + zhongUtf8,
         std::string(1024 - 28, ' ') + "<meta content=x charset='utf-8'>" + zhongUtf8},
        {"big5", "<meta charset=big5>\xA4\xA4\xA4\xE5", "<meta charset=big5>" + zhongGbk},
        {"shift_jis", "<meta charset=Shift_JIS>\x92\x86", "<meta charset=Shift_JIS>\xD6\xD0"},
    };
    for (const Case& c : cases) {
        FakeHttpTransport fake;
        fake.bodyPieces = {c.body};
        Outputs out;
        EXPECT_EQ(Call(fake, {.url = "http://h/"}, &out), c.expected) << c.name;
        EXPECT_EQ(out.rawBody, c.body) << c.name;
    }
}

// Without a charset in a meta tag, the Content-Type header's charset parameter decides. A meta tag
// still wins when present, and a header without charset, or no header at all, leaves the bytes as
// they came.
TEST(HttpRequestTest, WithoutAMetaTagTheContentTypeHeaderNamesTheCharset) {
    const std::string namesUtf8 = "{\"list\":[{\"server_filename\":\"\xE8\xB5\x84\xE6\x96\x99\"}]}";  // 资料
    const std::string namesGbk = "{\"list\":[{\"server_filename\":\"\xD7\xCA\xC1\xCF\"}]}";
    const std::string zhongUtf8 = "\xE4\xB8\xAD", zhongGbk = "\xD6\xD0";
    struct Case {
        const char* name;
        std::string contentType;  // the header line's value; empty: no Content-Type line
        std::string body;
        std::string expected;
    } cases[] = {
        {"JSON declared UTF-8 in the header only", "application/json; charset=UTF-8", namesUtf8, namesGbk},
        {"quoted, spaced, another parameter first", "text/plain; format=x; Charset = \"utf-8\"", namesUtf8, namesGbk},
        {"neither tag nor header charset: GBK as it came", "application/json", namesGbk, namesGbk},
        {"no Content-Type line at all", "", namesGbk, namesGbk},
        {"header says gbk", "application/json; charset=gbk", namesGbk, namesGbk},
        {"the meta tag wins over the header", "text/html; charset=utf-8",
         "<meta charset=gbk>" + zhongGbk, "<meta charset=gbk>" + zhongGbk},
        {"a meta tag the header agrees with", "text/html; charset=utf-8",
         "<meta charset=utf-8>" + zhongUtf8, "<meta charset=utf-8>" + zhongGbk},
    };
    for (const Case& c : cases) {
        FakeHttpTransport fake;
        fake.headerBlock = "HTTP/1.1 200 OK\r\n" + (c.contentType.empty() ? "" : "Content-Type: " + c.contentType + "\r\n") +
                           "Server: x\r\n\r\n";
        fake.bodyPieces = {c.body};
        Outputs out;
        EXPECT_EQ(Call(fake, {.url = "http://h/"}, &out), c.expected) << c.name;
        EXPECT_EQ(out.rawBody, c.body) << c.name;
    }
    // Only a line whose field name is Content-Type, in any case, is read. Quotes around the value
    // are removed, and "charset=" may follow ';' without a space.
    EXPECT_EQ(HeaderCharset("HTTP/1.1 200 OK\r\nX-Content-Type: a; charset=big5\r\n\r\n"), "");  // not that line
    EXPECT_EQ(HeaderCharset("HTTP/1.1 200 OK\r\ncontent-type: text/html;charset='euc-kr'\r\n\r\n"), "euc-kr");
}

// The body is bounded by kHttpMaxBodyBytes. A body of exactly that size passes; one that would go
// past it is cut to the bound and gets the read-failure status. No ReadData buffer is ever larger
// than the bound, even when 4 GiB is announced at once.
TEST(HttpRequestTest, BodyIsBoundedAndWhatGoesBeyondIsAFailedRead) {
    const std::size_t cap = kHttpMaxBodyBytes;
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::uint32_t endlessOffer;
        const char8_t* status;
    } cases[] = {
        {"exactly the bound", {std::string(cap - 3, 'a'), "end"}, 0, u8"200 OK"},
        {"an endless body offered a MiB at a time", {"<html>"}, 1u << 20, u8"713 读取数据失败!"},
        {"a transport announcing 4 GiB at once", {}, 0xFFFFFFFFu, u8"713 读取数据失败!"},
    };
    for (const Case& c : cases) {
        FakeHttpTransport fake;
        fake.headerBlock = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
        fake.bodyPieces = c.pieces;
        fake.endlessOffer = c.endlessOffer;
        Outputs out;
        Call(fake, {.url = "http://h/"}, &out);
        EXPECT_EQ(out.statusText, T(c.status)) << c.name;
        EXPECT_EQ(out.rawBody.size(), cap) << c.name;
        for (const std::string& read : fake.Calls("ReadData")) {
            // substr(9) skips "ReadData " to reach the buffer size recorded in the call line.
            EXPECT_LE(std::stoull(read.substr(9)), cap) << c.name << ": no buffer beyond the bound";
        }
    }
}

// The returned text stops at the first zero byte, while rawBody holds all six bytes across both
// pieces.
TEST(HttpRequestTest, TextEndsAtTheFirstNulWhileRawBodyKeepsEveryByte) {
    FakeHttpTransport fake;
    fake.bodyPieces = {"ab\0c"s, "d\0"s};
    Outputs out;
    EXPECT_EQ(Call(fake, {.url = "http://h/"}, &out), "ab");
    EXPECT_EQ(out.rawBody, "ab\0cd\0"s);
}

// Takes the charset value from the first meta tag that has one, in any case, quoted or not. A line
// break between meta and charset hides it, and "charset=" outside a meta tag does not count.
TEST(DeclaredCharsetTest, FindsTheFirstMetaTagsName) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"<meta charset=utf-8>", "utf-8"},
        {"<META HTTP-EQUIV=x CONTENT='text/html; Charset=Big5'>", "Big5"},
        {"<meta\ncharset=utf-8>", ""},  // the dot does not cross a line
        {"<meta a><meta charset=\"euc-kr\">", "euc-kr"},
        {"<meta name=x>", ""},
        {"charset=utf-8", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DeclaredCharset(c.text), c.expected) << c.text;
}

}  // namespace
