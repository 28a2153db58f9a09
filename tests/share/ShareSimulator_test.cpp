// The share-service simulator itself: its scenario files, its JSON, its file server, and the checks it
// makes of what it receives (each check must turn a tampered request away, or client tests against it
// would prove nothing).
#include <gtest/gtest.h>


#include "http/HttpRequest.h"
#include "share/ShareClient.h"
#include "tests/share/LoopbackHttpTransport.h"
#include "tools/simulator/ShareSimulator.h"
#include "tools/simulator/SimJson.h"

namespace {

using simulator::JsonQuote;
using simulator::JsonStyle;
using simulator::LoadScenario;
using simulator::LogEntry;
using simulator::ParseJson;

// Holds what one raw request got back: the status text, the body as received, and the response
// headers.
struct Fetched {
    std::string status;
    std::string body;
    std::string headers;
};

// Sends one request over the loopback transport with redirects off, so a 302 and its Location
// header can still be checked. The method number goes straight to HttpRequest, and the cases below
// pass 1 whenever they send a body.
Fetched Fetch(const std::string& url, const std::string& extraHeaders = {}, int method = 0, const std::string& body = {}) {
    Fetched f;
    HttpRequest(LoopbackHttpTransport::Instance(),
                {.url = url, .method = method, .body = body, .extraHeaders = extraHeaders, .responseHeaders = &f.headers,
                 .noRedirect = true, .statusText = &f.status, .rawBody = &f.body});
    return f;
}

TEST(SimJson, WritesAsTheServiceDoesAndReadsStrictly) {
    EXPECT_EQ(JsonQuote("a/b"), "\"a\\/b\"");
    EXPECT_EQ(JsonQuote("照片 🌸"), "\"\\u7167\\u7247 \\ud83c\\udf38\"");
    EXPECT_EQ(JsonQuote("照片 🌸", JsonStyle{false, false}), "\"照片 🌸\"");
    EXPECT_EQ(JsonQuote("q\"\\\n\x01"), "\"q\\\"\\\\\\n\\u0001\"");

    // The id has 20 digits and is too large for a signed 64-bit integer, so Text() must give back
    // the digits as written. The escaped surrogate pair must decode to one character.
    std::optional<simulator::JsonValue> v = ParseJson(R"({"id": 12345678901234567890, "s": "\ud83c\udf38\u00e9", "a": [1, true, null]})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Find("id")->Text(), "12345678901234567890");  // every digit kept
    EXPECT_EQ(v->GetString("s"), "🌸é");
    EXPECT_EQ(v->Find("a")->Items().size(), 3u);

    // Each bad text comes with the byte offset its error must name. For example, "{\"a\" 1}" fails
    // at 5, the '1' where a ':' must stand, and "01" fails at 1 because a leading zero may not be
    // followed by a digit.
    const struct {
        const char* text;
        std::size_t offset;
    } kBad[] = {{"", 0}, {"{", 1}, {"{\"a\" 1}", 5}, {"[1,]", 3}, {"{'a': 1}", 1}, {"[1] x", 4}, {"\"\\q\"", 3},
                {"01", 1}, {"\"a\nb\"", 2}};
    for (const auto& c : kBad) {
        simulator::JsonError error;
        EXPECT_FALSE(ParseJson(c.text, &error)) << c.text;
        EXPECT_EQ(error.offset, c.offset) << c.text << ": " << error.message;
    }
    // Three hundred nested arrays are refused although the text is well formed, so the parser
    // stops at a depth limit.
    std::string deep(300, '[');
    EXPECT_FALSE(ParseJson(deep + std::string(300, ']')));
}

TEST(Scenario, ReadsTreesAndRefusesMistakesWithTheirPlace) {
    std::string error;
    // The generate entry expands to p_001.jpg, p_002.jpg and p_003.jpg, with sizes 10, 15 and 20
    // (each one sizeStep 5 larger than the last). Together with d and f that makes five entries.
    // The size of f is above 2^32, which checks that sizes are held beyond 32 bits.
    std::optional<simulator::Scenario> s = LoadScenario(R"({"shares": [{"id": "x", "code": "ab12", "files": [
        {"name": "d", "children": [{"generate": {"count": 3, "name": "p_{n}.jpg", "size": 10, "sizeStep": 5}}]},
        {"name": "f", "size": 4831838208}]}]})", &error);
    ASSERT_TRUE(s) << error;
    const simulator::SimShare& share = s->shares[0];
    ASSERT_EQ(share.entries.size(), 5u);
    EXPECT_EQ(share.FindPath("/d/p_003.jpg")->size, 20u);
    EXPECT_EQ(share.FindPath("/f")->size, 4831838208u);
    EXPECT_EQ(share.FindPath("/d/p_001.jpg")->parentPath, "/d");
    EXPECT_EQ(share.code, "ab12");
    // Neither bdstoken nor fs_id is given in the scenario, so the loader generates them: 32 and 16
    // characters long.
    EXPECT_EQ(share.bdstoken.size(), 32u);
    EXPECT_EQ(share.entries[0].fsId.size(), 16u);

    // Each mistaken scenario must be refused with an error that begins with the path of the
    // offending field. For example, shares[0].files[1] is named both for a second file with the
    // same name and for one with the same fs_id.
    const struct {
        const char* json;
        const char* where;
    } kBad[] = {
        {"[]", "scenario"},
        {R"({"shares": {}})", "shares"},
        {R"({"shares": [{"files": []}]})", "shares[0].id"},
        {R"({"shares": [{"id": "a b", "files": []}]})", "shares[0].id"},
        {R"({"shares": [{"id": "a"}]})", "shares[0].files"},
        {R"({"shares": [{"id": "a", "files": [{"name": "x/y"}]}]})", "shares[0].files[0].name"},
        {R"({"shares": [{"id": "a", "files": [{"name": "x"}, {"name": "x"}]}]})", "shares[0].files[1]"},
        {R"({"shares": [{"id": "a", "files": [{"name": "x", "size": -1}]}]})", "shares[0].files[0].size"},
        {R"({"shares": [{"id": "a", "files": [{"name": "d", "children": [{"name": ""}]}]}]})",
         "shares[0].files[0].children[0].name"},
        {R"({"shares": [{"id": "a", "charset": "latin1", "files": []}]})", "shares[0].charset"},
        {R"({"shares": [{"id": "a", "files": []}, {"id": "a", "files": []}]})", "shares[1].id"},
        {R"({"shares": [{"id": "a", "files": [{"name": "x", "fs_id": "7"}, {"name": "y", "fs_id": "7"}]}]})",
         "shares[0].files[1]"},
    };
    for (const auto& c : kBad) {
        error.clear();
        EXPECT_FALSE(LoadScenario(c.json, &error)) << c.json;
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    }
    // A truncated document fails in the JSON layer, and the message names the byte. All 12 bytes
    // of {"shares": [ are read before the text runs out.
    EXPECT_FALSE(LoadScenario("{\"shares\": [", &error));
    EXPECT_EQ(error.rfind("JSON error at byte 12", 0), 0u) << error;
}

// The scenario's fileServer and fileOptions settings travel in each download address as the
// norange=1 and drop=1000 query parameters, and the file server obeys them when the address is
// fetched.
TEST(ShareSimulator, DownloadAddressesServeTheFilesWithTheScenariosOptions) {
    std::string error;
    std::optional<simulator::Scenario> scenario = LoadScenario(
        R"({"fileServer": {"noRange": true}, "shares": [{"id": "f", "files": [
            {"name": "a b.bin", "size": 100000}, {"name": "c.bin", "size": 5000, "fileOptions": "drop=1000"}]}]})",
        &error);
    ASSERT_TRUE(scenario) << error;
    simulator::ShareSimulator sim(std::move(*scenario));
    ASSERT_TRUE(sim.Start());
    ShareClient client(LoopbackHttpTransport::Instance());
    std::string url = sim.ShareLink("f");
    std::vector<ShareFileRecord> records;
    int index = 1;
    ASSERT_EQ(client.ResolveShare(url, records, index), 0);
    ASSERT_EQ(records.size(), 2u);
    const simulator::SimShare& share = sim.scenario().shares[0];
    const simulator::SimEntry& a = *share.FindPath("/a b.bin");
    const simulator::SimEntry& c = *share.FindPath("/c.bin");
    // Nothing relies on the order of the records: ra is whichever record is named "a b.bin", and
    // rc is the other one.
    const ShareFileRecord& ra = TextToUtf8(records[0].server_filename) == "a b.bin" ? records[0] : records[1];
    const ShareFileRecord& rc = &ra == &records[0] ? records[1] : records[0];
    // The blank in the name must appear percent-encoded in the path of the address.
    EXPECT_NE(ra.dlink.find("/a%20b.bin?fid="), std::string::npos) << ra.dlink;
    EXPECT_NE(ra.dlink.find("&norange=1"), std::string::npos) << ra.dlink;
    EXPECT_NE(rc.dlink.find("&norange=1&drop=1000"), std::string::npos) << rc.dlink;

    // The Range header asks for ten bytes, but noRange makes the server answer 200 with all 100000
    // bytes.
    Fetched whole = Fetch(ra.dlink, "Range: bytes=0-9");
    EXPECT_EQ(whole.status, "200 OK");  // the scenario's noRange
    // FileBytes gives the expected content of an entry for an offset and a length, so each body is
    // compared byte for byte.
    EXPECT_EQ(whole.body, simulator::ShareSimulator::FileBytes(a, 0, 100000));
    EXPECT_EQ(Fetch(rc.dlink).body, simulator::ShareSimulator::FileBytes(c, 0, 1000));  // cut after 1000 bytes
}

// A valid download request, taken from a real resolution, is replayed with one thing changed: each change
// must be turned away with the errno the service gives.
TEST(ShareSimulator, DownloadRequestsAreCheckedLikeTheService) {
    std::string error;
    std::optional<simulator::Scenario> scenario = LoadScenario(
        R"({"shares": [{"id": "p", "code": "k7m2", "files": [{"name": "a.bin", "size": 10}, {"name": "d", "children": []}]},
                       {"id": "q", "files": [{"name": "b.bin", "size": 10}]}]})", &error);
    ASSERT_TRUE(scenario) << error;
    simulator::ShareSimulator sim(std::move(*scenario));
    ASSERT_TRUE(sim.Start());
    ShareClient client(LoopbackHttpTransport::Instance());
    std::string url = sim.ShareLink("p");
    std::vector<ShareFileRecord> records;
    int index = 1;
    // Resolving with the right code makes exactly one download request. That logged request is the
    // template every case below alters.
    ASSERT_EQ(client.ResolveShare(url, records, index, "k7m2"), 0);
    std::vector<LogEntry> downloads = sim.Log("download");
    ASSERT_EQ(downloads.size(), 1u);
    const LogEntry good = downloads[0];
    // The target, Referer and cookie are taken from the logged request, so a replay sends the same
    // values the client sent.
    const std::string target = sim.BaseUrl() + good.request.target;
    const std::string referer = "Referer:" + *good.Header("Referer");
    const std::string cookie = "Cookie: " + *good.Header("Cookie");

    // Replaces only the first occurrence. The EXPECT flags a case whose text is absent, since that
    // case would replay the valid request and prove nothing.
    auto replace = [](std::string text, const std::string& what, const std::string& with) {
        std::size_t at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        if (at != std::string::npos) text.replace(at, what.size(), with);
        return text;
    };
    const std::string sign = *good.Query("sign");
    // rawExtra is the extra value exactly as sent in the body: it starts after the 7 bytes of
    // "&extra=" and ends at "&fid_list=". The no sekey case blanks exactly this value.
    const std::size_t extraAt = good.request.body.find("&extra=") + 7;
    const std::string rawExtra = good.request.body.substr(extraAt, good.request.body.find("&fid_list=") - extraAt);
    // dirId is the fs_id the case named "a folder" puts in place of the file's fs_id, expecting
    // errno 2.
    const std::string dirId = records[1].fs_id;
    // Each case changes one thing and names the errno expected: 112 for the sign or the timestamp,
    // 2 for Referer, bdstoken, folder and parameter faults, -11 for a missing cookie or a missing
    // or altered sekey, and -3 for an unknown fs_id. In a form body "+" reads as a blank, so
    // turning %2B into "+" alters the sekey the service decodes.
    const struct {
        const char* what;
        std::string target;
        std::string headers;
        std::string body;
        int errnoValue;
    } kCases[] = {
        {"as sent", target, referer + "\r\n" + cookie, good.request.body, 0},
        {"other sign", replace(target, sign, std::string(sign.size(), 'f')), referer + "\r\n" + cookie, good.request.body, 112},
        {"old timestamp", replace(replace(target, "timestamp=", "timestamp=1"), "&bdstoken", "0&bdstoken"), referer + "\r\n" + cookie,
         good.request.body, 112},
        {"no Referer", target, cookie, good.request.body, 2},
        {"Referer of another share", target, "Referer:" + sim.ShareLink("q") + "\r\n" + cookie, good.request.body, 2},
        {"no cookie", target, referer, good.request.body, -11},
        {"no sekey", target, referer + "\r\n" + cookie, replace(good.request.body, "&extra=" + rawExtra, "&extra="), -11},
        {"decoded sekey", target, referer + "\r\n" + cookie,
         replace(good.request.body, "%2B", "+"), -11},
        {"unknown file", target, referer + "\r\n" + cookie, replace(good.request.body, records[0].fs_id, "123"), -3},
        {"a folder", target, referer + "\r\n" + cookie, replace(good.request.body, records[0].fs_id, dirId), 2},
        {"another bdstoken", replace(target, "bdstoken=", "bdstoken=x"), referer + "\r\n" + cookie, good.request.body, 2},
        {"no fid_list", target, referer + "\r\n" + cookie, replace(good.request.body, "&fid_list=", "&fids="), 2},
    };
    // The log is cleared before each replay, so the single entry read back belongs to this case.
    // The errno is checked both in the log entry and at the very start of the body.
    for (const auto& c : kCases) {
        sim.ClearLog();
        Fetched f = Fetch(c.target, c.headers, 1, c.body);
        std::vector<LogEntry> log = sim.Log();
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_EQ(log[0].result, c.errnoValue) << c.what << ": " << log[0].note;
        EXPECT_EQ(f.body.find("{\"errno\":" + std::to_string(c.errnoValue) + ","), 0u) << c.what << ": " << f.body;
        if (c.errnoValue == 0) {
            // the address as the service writes it: every "/" escaped
            EXPECT_NE(f.body.find("\"dlink\":\"http:\\/\\/127.0.0.1:"), std::string::npos) << f.body;
        }
    }
}

// With desc=1 the seven names in /d come in descending order, f5 first and B last, three to a
// page. Page 4 lies past the end and gives an empty list rather than an error.
TEST(ShareSimulator, ListingsArePagedAndOrderedAndUnknownFoldersRefused) {
    std::string error;
    std::optional<simulator::Scenario> scenario = LoadScenario(
        R"({"shares": [{"id": "l", "files": [{"name": "d", "children": [
            {"generate": {"count": 5, "name": "f{n}", "width": 1, "size": 1}}, {"name": "B", "children": []}, {"name": "a", "size": 2}]}]}]})",
        &error);
    ASSERT_TRUE(scenario) << error;
    simulator::ShareSimulator sim(std::move(*scenario));
    ASSERT_TRUE(sim.Start());
    const simulator::SimShare& share = sim.scenario().shares[0];
    // Builds a listing request for one folder, with the page, the page size and the order key as
    // arguments. The other parameters are fixed.
    auto list = [&](const std::string& dir, int page, int num, const std::string& order = "server_filename") {
        return Fetch(sim.BaseUrl() + "/share/list?uk=" + share.uk + "&shareid=" + share.shareid + "&order=" + order +
                     "&desc=1&showempty=0&web=1&page=" + std::to_string(page) + "&num=" + std::to_string(num) +
                     "&dir=" + dir + "&t=0.1234&bdstoken=null&channel=chunlei&clienttype=0&web=1&app_id=250528&logid=x")
            .body;
    };
    // Collects server_filename from each list item. A body that is not JSON or has no list yields
    // an empty vector.
    auto names = [](const std::string& body) {
        std::vector<std::string> out;
        std::optional<simulator::JsonValue> v = ParseJson(body);
        if (!v || !v->Find("list")) return out;
        for (const simulator::JsonValue& e : v->Find("list")->Items()) out.push_back(e.GetString("server_filename"));
        return out;
    };
    EXPECT_EQ(names(list("/d", 1, 3)), (std::vector<std::string>{"f5", "f4", "f3"}));
    EXPECT_EQ(names(list("/d", 2, 3)), (std::vector<std::string>{"f2", "f1", "a"}));
    EXPECT_EQ(names(list("/d", 3, 3)), (std::vector<std::string>{"B"}));
    EXPECT_EQ(names(list("/d", 4, 3)), (std::vector<std::string>{}));
    // An unknown folder and a path that names a file both answer errno -3, while a page size above
    // 100 and an unknown order key answer errno 2.
    EXPECT_EQ(list("/nothing", 1, 100).find("{\"errno\":-3,"), 0u);
    EXPECT_EQ(list("/d/a", 1, 100).find("{\"errno\":-3,"), 0u);  // a file is no folder
    EXPECT_EQ(list("/d", 1, 101).find("{\"errno\":2,"), 0u);
    EXPECT_EQ(list("/d", 1, 100, "colour").find("{\"errno\":2,"), 0u);
    // names travel as \u escapes, slashes escaped
    EXPECT_NE(list("/d", 1, 100).find("\"path\":\"\\/d\\/f5\""), std::string::npos);
}

TEST(ShareSimulator, PagesAndVerification) {
    std::string error;
    std::optional<simulator::Scenario> scenario = LoadScenario(
        R"({"shares": [{"id": "v", "code": "k7m2", "captchaAfterWrongCodes": 2, "charset": "gbk", "files": [{"name": "说明.txt", "size": 1}]}]})",
        &error);
    ASSERT_TRUE(scenario) << error;
    simulator::ShareSimulator sim(std::move(*scenario));
    ASSERT_TRUE(sim.Start());
    const simulator::SimShare& share = sim.scenario().shares[0];

    // The short link is fetched with redirects off, so its 302 and its Location header can be
    // checked.
    Fetched shortLink = Fetch(sim.ShareLink("v"));
    EXPECT_EQ(shortLink.status, "302 Found");
    const std::string longAddress = sim.BaseUrl() + "/share/init?shareid=" + share.shareid + "&uk=" + share.uk;
    EXPECT_NE(shortLink.headers.find("Location: " + longAddress + "\r\n"), std::string::npos) << shortLink.headers;
    Fetched ask = Fetch(longAddress);
    EXPECT_NE(ask.body.find(Utf8ToText("请输入提取密码")), std::string::npos);  // GBK bytes on the wire
    // The charset declaration must sit within the first 1024 bytes, the span where HTML lets a
    // reader look for a meta charset.
    EXPECT_LT(ask.body.find("charset=gbk"), 1024u);
    // An unknown share id gets a page with the not-found text instead of a redirect.
    EXPECT_NE(Fetch(sim.ShareLink("nothing")).body.find("链接不存在"), std::string::npos);

    // Posts the code form to /share/verify. An empty referer sends no Referer header at all.
    auto verify = [&](const std::string& body, const std::string& referer) {
        return Fetch(sim.BaseUrl() + "/share/verify?shareid=" + share.shareid + "&uk=" + share.uk +
                         "&t=1700000000000&bdstoken=null&channel=chunlei&clienttype=0&web=1&app_id=250528&logid=x",
                     referer.empty() ? std::string() : "Referer:" + referer, 1, body);
    };
    EXPECT_EQ(verify("pwd=k7m2&vcode=&vcode_str=", "").body.find("{\"errno\":2,"), 0u);  // no Referer
    // captchaAfterWrongCodes is 2, so after these two wrong codes even the right code is refused
    // with -62 until a captcha is solved.
    EXPECT_EQ(verify("pwd=nope&vcode=&vcode_str=", longAddress).body.find("{\"errno\":-9,"), 0u);
    EXPECT_EQ(verify("pwd=nope&vcode=&vcode_str=", longAddress).body.find("{\"errno\":-9,"), 0u);
    EXPECT_EQ(verify("pwd=k7m2&vcode=&vcode_str=", longAddress).body.find("{\"errno\":-62,"), 0u);  // right code, no captcha

    // Each captcha request records its token and its text in the simulator, and LastCaptcha reads
    // them back. The image behind /genimage is a bitmap, so it starts with "BM".
    Fetched captcha = Fetch(sim.BaseUrl() + "/api/getcaptcha?prod=shareverify&web=1&t=0.5&bdstoken=null&channel=chunlei&clienttype=0&web=1&app_id=250528&logid=x");
    std::optional<simulator::ShareSimulator::Captcha> c = sim.LastCaptcha();
    ASSERT_TRUE(c);
    EXPECT_NE(captcha.body.find("\"vcode_str\":\"" + c->token + "\""), std::string::npos);
    EXPECT_EQ(Fetch(sim.BaseUrl() + "/genimage?" + c->token).body.substr(0, 2), "BM");
    EXPECT_EQ(verify("pwd=k7m2&vcode=XXXX&vcode_str=" + c->token, longAddress).body.find("{\"errno\":-62,"), 0u);
    // a token answers once: the right characters after a wrong guess no longer count
    EXPECT_EQ(verify("pwd=k7m2&vcode=" + c->text + "&vcode_str=" + c->token, longAddress).body.find("{\"errno\":-62,"), 0u);

    // A fresh token, answered correctly on its first use, lets the right code through.
    Fetch(sim.BaseUrl() + "/api/getcaptcha?prod=shareverify&web=1&t=0.5&bdstoken=null&channel=chunlei&clienttype=0&web=1&app_id=250528&logid=x");
    c = sim.LastCaptcha();
    Fetched ok = verify("pwd=k7m2&vcode=" + c->text + "&vcode_str=" + c->token, longAddress);
    EXPECT_EQ(ok.body.find("{\"errno\":0,"), 0u) << ok.body;
    // The cookie value starts after the 19 bytes of "Set-Cookie: BDCLND=" and ends at the next
    // ';'. It must contain %2B and %2F, which shows that '+' and '/' in it are sent
    // percent-encoded.
    std::size_t at = ok.headers.find("Set-Cookie: BDCLND=");
    ASSERT_NE(at, std::string::npos) << ok.headers;
    std::string value = ok.headers.substr(at + 19, ok.headers.find(';', at) - at - 19);
    EXPECT_NE(value.find("%2B"), std::string::npos) << value;
    EXPECT_NE(value.find("%2F"), std::string::npos) << value;

    // with the cookie the long address is the page with its data
    Fetched page = Fetch(longAddress, "Cookie: BDCLND=" + value);
    EXPECT_EQ(page.status, "200 OK");
    EXPECT_NE(page.body.find("yunData.setData({\"loginstate\":0,\"sign\":\""), std::string::npos);
    EXPECT_NE(page.body.find(Utf8ToText("说明.txt")), std::string::npos);
}

}  // namespace
