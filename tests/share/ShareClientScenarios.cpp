/*
 * Parameterized tests of ShareClient against the share-service simulator, run once for each
 * transport that GetParam() supplies. Serve loads a JSON scenario, starts a fresh ShareSimulator
 * and builds a new ShareClient on the parameter's transport. Resolve then runs ResolveShare into
 * the fixture's records and index, and the tests check these along with the simulator's request
 * log from sim->Log() or Log(route). The fixture members outlive a Resolve, so a test that serves
 * again or starts over clears shareUrl, records and index itself. index is the 1-based record
 * whose address is asked for next.
 */
#include "tests/share/ShareClientScenarios.h"

#include <algorithm>

#include "base/TextCodec.h"

using simulator::LogEntry;

// Each call replaces the earlier simulator and client, so every Serve begins with a new simulator
// and a new client.
void ShareClientTest::Serve(const std::string& scenarioJson) {
    std::string error;
    std::optional<simulator::Scenario> scenario = simulator::LoadScenario(scenarioJson, &error);
    ASSERT_TRUE(scenario) << error;
    sim = std::make_unique<simulator::ShareSimulator>(std::move(*scenario));
    ASSERT_TRUE(sim->Start()) << sim->LastError();
    client = std::make_unique<ShareClient>(GetParam().get());
}

// The share link is taken from the simulator only while shareUrl is empty. ResolveShare may
// replace it with the long address that the short link redirects to, and later calls reuse that
// address, which the resume tests rely on.
int ShareClientTest::Resolve(const std::string& shareId, const std::string& code, const std::string& vcode) {
    if (shareUrl.empty()) shareUrl = sim->ShareLink(shareId);
    return client->ResolveShare(shareUrl, records, index, code, vcode);
}

// The server_filename of each record in record order, converted to UTF-8 so it can be compared
// with literals.
std::vector<std::string> ShareClientTest::Names() const {
    std::vector<std::string> names;
    for (const ShareFileRecord& r : records) names.push_back(TextToUtf8(r.server_filename));
    return names;
}

// Names each instantiated test after its transport, the same name that OpenShareOfOneFile compares
// with "Loopback".
std::string TransportName(const ::testing::TestParamInfo<ShareTransport>& info) { return info.param.name; }

namespace {

// True when any logged request has the text in its target or in its body.
bool AnyRequestMentions(const std::vector<LogEntry>& log, const std::string& what) {
    return std::any_of(log.begin(), log.end(), [&](const LogEntry& e) {
        return e.request.target.find(what) != std::string::npos || e.request.body.find(what) != std::string::npos;
    });
}

// The fid_list form field of each download request, or ? when a request has none. Fid builds the
// same form from a record, so a record with fs_id 42 matches the field [42].
std::vector<std::string> Fids(const std::vector<LogEntry>& downloads) {
    std::vector<std::string> ids;
    for (const LogEntry& e : downloads) ids.push_back(e.Form("fid_list").value_or("?"));
    return ids;
}

std::string Fid(const ShareFileRecord& r) { return "[" + r.fs_id + "]"; }

// In these scenarios a file is given by name and size and a folder by its children. A generate
// entry makes count files named through {n}, which the tests below see as img_001 to img_150.
const char* kOneFile = R"({"shares": [{"id": "one", "files": [{"name": "报告.pdf", "size": 1234}]}]})";

const char* kFolderOfTwo = R"({"shares": [{"id": "two", "files": [
    {"name": "资料", "children": [{"name": "a.txt", "size": 10}, {"name": "b.txt", "size": 20}]}]}]})";

const char* kNested = R"({"shares": [{"id": "tree", "files": [
    {"name": "A", "children": [
        {"name": "B", "children": [{"name": "深 🌊.txt", "size": 3}]},
        {"name": "x & y", "children": [{"name": "한글.txt", "size": 4}]},
        {"name": "z.txt", "size": 5}]},
    {"name": "top.txt", "size": 6}]}]})";

const char* kFolderOf150 = R"({"shares": [{"id": "many", "files": [
    {"name": "照片", "children": [{"generate": {"count": 150, "name": "img_{n}.jpg", "size": 100}}]}]}]})";

const char* kFourFiles = R"({"shares": [{"id": "four", "files": [
    {"name": "1.bin", "size": 1}, {"name": "2.bin", "size": 2}, {"name": "3.bin", "size": 3}, {"name": "4.bin", "size": 4}]}]})";

// The protected share has code k7m2. pageCookie chooses whether the page also sets a second
// cookie, and captchaAfter sets the number of wrong codes after which verification wants a
// captcha. It resolves to three records: the folder, its file and the top-level video.
std::string Protected(bool pageCookie, int captchaAfter = 0) {
    return std::string(R"({"shares": [{"id": "locked", "code": "k7m2", "pageCookie": )") +
           (pageCookie ? "true" : "false") + R"(, "captchaAfterWrongCodes": )" + std::to_string(captchaAfter) +
           R"(, "files": [{"name": "相册", "children": [{"name": "海边.jpg", "size": 300}]}, {"name": "视频.mp4", "size": 700}]}]})";
}

}  // namespace

TEST_P(ShareClientTest, OpenShareOfOneFile) {
    Serve(kOneFile);
    ASSERT_EQ(Resolve("one"), 0);
    ASSERT_EQ(records.size(), 1u);
    // index ends one past the last record handled, so a single record gives 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(TextToUtf8(records[0].server_filename), "报告.pdf");
    EXPECT_EQ(records[0].size, "1234");
    EXPECT_EQ(records[0].isdir, "0");
    EXPECT_EQ(records[0].app_id, "250528");
    EXPECT_EQ(records[0].parent_path, "%2F");
    EXPECT_EQ(records[0].parent_dir, "/");
    EXPECT_EQ(TextToUtf8(records[0].path), "/报告.pdf");

    std::vector<LogEntry> log = sim->Log();
    ASSERT_EQ(log.size(), 2u);  // R1 and one download address: no verification, no listing
    EXPECT_EQ(log[0].route, "page");
    EXPECT_EQ(log[1].route, "download");
    EXPECT_EQ(log[1].result, 0) << log[1].note;
    // An unprotected share never sends a code.
    EXPECT_FALSE(AnyRequestMentions(log, "pwd="));

    // The download request exactly as the service expects it.
    const LogEntry& d = log[1];
    EXPECT_EQ(d.request.method, "POST");
    EXPECT_EQ(d.request.path, "/api/sharedownload");
    // Keys are compared in order, so any reordering of the query or the form fails the test.
    EXPECT_EQ(d.QueryKeys(), (std::vector<std::string>{"sign", "timestamp", "bdstoken", "channel", "clienttype", "web",
                                                       "app_id", "logid"}));
    EXPECT_EQ(d.FormKeys(), (std::vector<std::string>{"encrypt", "product", "uk", "primaryid", "vcode_input", "vcode_str",
                                                      "extra", "fid_list"}));
    // fid_list is the record's fs_id in brackets, escaped on the wire as %5B and %5D.
    EXPECT_NE(d.request.body.find("&fid_list=%5B" + records[0].fs_id + "%5D"), std::string::npos) << d.request.body;
    EXPECT_EQ(d.request.body.find("encrypt=0&product=share&uk="), 0u) << d.request.body;
    EXPECT_EQ(d.Header("Referer"), shareUrl);
    if (std::string(GetParam().name) == "Loopback") {
        // The line as the client writes it, without a space after the colon (WinHTTP re-formats header lines
        // on the wire, so only the loopback transport shows it as written).
        EXPECT_NE(d.request.headBlock.find("\r\nReferer:" + shareUrl + "\r\n"), std::string::npos) << d.request.headBlock;
    }
    EXPECT_EQ(d.Query("logid")->size(), 44u);
    // The page handed out a cookie, so the download request carries the jar.
    ASSERT_TRUE(d.Header("Cookie"));
    EXPECT_EQ(d.Header("Cookie")->rfind("BAIDUID=", 0), 0u);

    // The dlink came with escaped slashes and is stored without them; it serves the file's bytes.
    EXPECT_EQ(records[0].dlink.find('\\'), std::string::npos);
    // The address points at the simulator's file server as /gen/<fs_id>/<size>/, where the size is
    // kOneFile's 1234.
    EXPECT_EQ(records[0].dlink.rfind(sim->files().BaseUrl() + "/gen/" + records[0].fs_id + "/1234/", 0), 0u) << records[0].dlink;
}

TEST_P(ShareClientTest, FolderOfTwoFilesIsListedOnceAndEachFileAskedFor) {
    Serve(kFolderOfTwo);
    ASSERT_EQ(Resolve("two"), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"资料", "b.txt", "a.txt"}));  // the folder first, then by name descending
    // Three records, so index 4.
    EXPECT_EQ(index, 4);
    EXPECT_EQ(records[0].dlink, "");
    EXPECT_NE(records[1].dlink, "");
    EXPECT_NE(records[2].dlink, "");
    EXPECT_EQ(records[1].app_id, "250528");
    // Records inside a folder get an empty parent_path, while top-level ones get %2F, as in
    // OpenShareOfOneFile.
    EXPECT_EQ(records[1].parent_path, "");
    EXPECT_EQ(TextToUtf8(records[1].path), "/资料/b.txt");

    std::vector<LogEntry> lists = Log("list");
    ASSERT_EQ(lists.size(), 1u);
    // web appears twice: once among the listing's own keys and again in the bdstoken to logid tail
    // that the verify and captcha requests also end with.
    EXPECT_EQ(lists[0].QueryKeys(),
              (std::vector<std::string>{"uk", "shareid", "order", "desc", "showempty", "web", "page", "num", "dir", "t",
                                        "bdstoken", "channel", "clienttype", "web", "app_id", "logid"}));
    EXPECT_EQ(lists[0].Query("dir"), "/资料");
    EXPECT_EQ(lists[0].Query("page"), "1");
    EXPECT_EQ(lists[0].Query("num"), "100");
    EXPECT_EQ(lists[0].Query("t")->size(), 18u);  // "0." and 16 digits
    // Addresses are asked for in record order, so b.txt comes before a.txt.
    EXPECT_EQ(Fids(Log("download")), (std::vector<std::string>{Fid(records[1]), Fid(records[2])}));
}

TEST_P(ShareClientTest, NestedFoldersAreListedDepthFirstWithNamesIntact) {
    Serve(kNested);
    ASSERT_EQ(Resolve("tree"), 0);
    // top level in page order, then A's entries by name descending, each folder's entries right after it
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "top.txt", "z.txt", "x & y", "한글.txt", "B", "深 🌊.txt"}));
    std::vector<LogEntry> lists = Log("list");
    // There is one listing per folder in the order the folders are met: A, then x & y, which comes
    // before B in descending order, then B.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].Query("dir"), "/A");
    EXPECT_EQ(lists[1].Query("dir"), "/A/x & y");  // "&" in a folder name does not cut the query short
    EXPECT_EQ(lists[2].Query("dir"), "/A/B");
    for (const LogEntry& l : lists) EXPECT_EQ(l.result, 0) << l.note;
    for (const ShareFileRecord& r : records) {
        if (r.isdir == "0") {
            EXPECT_NE(r.dlink, "") << TextToUtf8(r.server_filename);
        }
    }
    // Seven records, so index 8.
    EXPECT_EQ(index, 8);
}

TEST_P(ShareClientTest, FolderOf150EntriesComesInTwoPages) {
    Serve(kFolderOf150);
    ASSERT_EQ(Resolve("many"), 0);
    // The folder plus 150 files. The listing asks for 100 entries per page, so page 2 holds the
    // last 50.
    ASSERT_EQ(records.size(), 151u);
    std::vector<LogEntry> lists = Log("list");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].Query("page"), "1");
    EXPECT_EQ(lists[1].Query("page"), "2");
    EXPECT_EQ(lists[1].Query("dir"), "/照片");
    // In descending order, records 1 to 100 are img_150 down to img_051, and records 101 to 150
    // are img_050 down to img_001; with 151 records, index ends at 152.
    EXPECT_EQ(TextToUtf8(records[1].server_filename), "img_150.jpg");
    EXPECT_EQ(TextToUtf8(records[100].server_filename), "img_051.jpg");
    EXPECT_EQ(TextToUtf8(records[101].server_filename), "img_050.jpg");  // first of page 2
    EXPECT_EQ(TextToUtf8(records[150].server_filename), "img_001.jpg");
    EXPECT_EQ(Log("download").size(), 150u);
    EXPECT_EQ(index, 152);
}

TEST_P(ShareClientTest, DeadLinkStopsAtOnce) {
    Serve(kOneFile);
    // -997 comes after the page request alone, with nothing listed or asked for.
    EXPECT_EQ(Resolve("nosuchshare"), -997);
    EXPECT_EQ(sim->Log().size(), 1u);
    EXPECT_TRUE(records.empty());
}

TEST_P(ShareClientTest, MissingPageIsFetchedOnceMore) {
    // With pageMissingOnce, the first page answer lacks the page and the second has it, so the
    // client fetches once more and goes on.
    Serve(R"({"shares": [{"id": "flaky", "pageMissingOnce": true, "files": [{"name": "f.txt", "size": 1}]}]})");
    ASSERT_EQ(Resolve("flaky"), 0);
    std::vector<LogEntry> pages = Log("page");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].note, "page missing");
    EXPECT_EQ(records.size(), 1u);
}

TEST_P(ShareClientTest, PageWithoutReadableDataGivesMinus998) {
    // Both kinds of page data end at -998 after a single page request. shareUrl is cleared so that
    // each pass takes the link of the simulator just started.
    for (const char* kind : {"none", "broken"}) {
        SCOPED_TRACE(kind);
        Serve(std::string(R"({"shares": [{"id": "bad", "pageData": ")") + kind +
              R"(", "files": [{"name": "f.txt", "size": 1}]}]})");
        shareUrl.clear();
        EXPECT_EQ(Resolve("bad"), -998);
        EXPECT_EQ(sim->Log().size(), 1u);
    }
}

TEST_P(ShareClientTest, GbkPageGivesTheSameNames) {
    // A GBK page must give the same records as a UTF-8 page, names and parent_dir alike.
    Serve(R"({"shares": [{"id": "old", "charset": "gbk", "files": [{"name": "旧文档", "children": [{"name": "说明 ☕.txt", "size": 5}]}]}]})");
    ASSERT_EQ(Resolve("old"), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"旧文档", "说明 ☕.txt"}));
    EXPECT_EQ(TextToUtf8(records[0].parent_dir), "/");
}

TEST_P(ShareClientTest, ProtectedShareIsVerifiedAndItsSekeySent) {
    for (bool pageCookie : {true, false}) {
        // with the page's cookie the jar reads "BDCLND=...; BAIDUID=..."; without it BDCLND is its last item
        SCOPED_TRACE(pageCookie ? "BDCLND followed by another cookie" : "BDCLND the last cookie");
        Serve(Protected(pageCookie));
        shareUrl.clear();
        records.clear();
        // records and index persist across iterations, so each pass starts over at record 1.
        index = 1;
        const std::string shortLink = sim->ShareLink("locked");
        ASSERT_EQ(Resolve("locked", "k7m2"), 0);
        EXPECT_EQ(records.size(), 3u);
        EXPECT_EQ(index, 4);

        const simulator::SimShare& share = sim->scenario().shares[0];
        const std::string longAddress = sim->BaseUrl() + "/share/init?shareid=" + share.shareid + "&uk=" + share.uk;
        EXPECT_EQ(shareUrl, longAddress);  // the short link's Location

        std::vector<LogEntry> log = sim->Log();
        std::vector<std::string> routes;
        for (const LogEntry& e : log) routes.push_back(e.route);
        // R1 (redirected to the long address), R2, R3, R4, the listing, two download addresses
        EXPECT_EQ(routes, (std::vector<std::string>{"page", "init", "page", "verify", "init", "list", "download",
                                                    "download"}));
        // log[3] is the verification POST, the fourth route in the list above.
        const LogEntry& verify = log[3];
        EXPECT_EQ(verify.result, 0) << verify.note;
        EXPECT_EQ(verify.request.method, "POST");
        EXPECT_EQ(verify.QueryKeys(), (std::vector<std::string>{"shareid", "uk", "t", "bdstoken", "channel", "clienttype",
                                                                "web", "app_id", "logid"}));
        EXPECT_EQ(verify.Query("shareid"), share.shareid);
        EXPECT_EQ(verify.Query("uk"), share.uk);
        // The verification's t is expected to be 13 characters long, unlike the listing's 18.
        EXPECT_EQ(verify.Query("t")->size(), 13u);
        // vcode and vcode_str are empty while no captcha is pending.
        EXPECT_EQ(verify.request.body, "pwd=k7m2&vcode=&vcode_str=");
        EXPECT_EQ(verify.Header("Referer"), longAddress);

        std::string jar = client->GetCookies();
        std::size_t at = jar.find("BDCLND=");
        ASSERT_NE(at, std::string::npos) << jar;
        // The BDCLND value runs up to the next ; or, when it is the last cookie, to the end of the
        // jar: from BDCLND=abc; BAIDUID=x it takes abc.
        std::string cookie = jar.substr(at + 7, jar.find(';', at) - (at + 7));
        EXPECT_NE(cookie.find("%2B"), std::string::npos) << cookie;  // still percent-encoded
        // A ; follows BDCLND exactly when the page set its own cookie too.
        EXPECT_EQ(jar.find(';', at) == std::string::npos, !pageCookie) << jar;
        for (const LogEntry& d : Log("download")) {
            EXPECT_EQ(d.result, 0) << d.note;
            // Each download's extra field carries the BDCLND value unchanged as sekey.
            EXPECT_NE(d.request.body.find("&extra={\"sekey\":\"" + cookie + "\"}&"), std::string::npos) << d.request.body;
            EXPECT_EQ(d.Header("Referer"), longAddress);
        }
        EXPECT_EQ(log[4].request.Find("Cookie")->find("BDCLND=" + cookie), 0u);  // R4 carries the new cookie
    }
}

TEST_P(ShareClientTest, WrongCodeStopsBeforeTheSecondVisit) {
    Serve(Protected(true));
    // -9 with the log ending at the verification: a wrong code leads to no further visit.
    EXPECT_EQ(Resolve("locked", "nope"), -9);
    std::vector<LogEntry> log = sim->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().route, "verify");
    EXPECT_EQ(log.back().request.body, "pwd=nope&vcode=&vcode_str=");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(Log("init").size(), 1u);  // only R1's redirect target, no R4
}

TEST_P(ShareClientTest, VerifySharePasswordTakesTheRedirectTarget) {
    Serve(Protected(true));
    const simulator::SimShare& share = sim->scenario().shares[0];
    std::string url = sim->ShareLink("locked");
    // The url variable is rewritten in place to the long address that the short link redirects to.
    EXPECT_EQ(client->VerifySharePassword(url, "k7m2"), 0);
    EXPECT_EQ(url, sim->BaseUrl() + "/share/init?shareid=" + share.shareid + "&uk=" + share.uk);
}

TEST_P(ShareClientTest, ResumesFromIndex) {
    Serve(kFourFiles);
    ASSERT_EQ(Resolve("four"), 0);
    ASSERT_EQ(records.size(), 4u);
    const struct {
        int start;
        std::vector<int> asked;  // records whose address is asked for
    } kCases[] = {{3, {3, 4}}, {4, {4}}, {5, {}}, {9, {}}, {1, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}, {-3, {1, 2, 3, 4}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE("index " + std::to_string(c.start));
        // Clearing every dlink first shows which records were asked for in this pass.
        for (ShareFileRecord& r : records) r.dlink.clear();
        sim->ClearLog();
        index = c.start;
        ASSERT_EQ(Resolve("four"), 0);
        EXPECT_EQ(index, std::max(c.start, 5));
        std::vector<std::string> expected;
        for (int k : c.asked) expected.push_back(Fid(records[static_cast<std::size_t>(k - 1)]));
        EXPECT_EQ(Fids(Log("download")), expected);
        for (int k = 1; k <= 4; ++k) {
            bool asked = std::find(c.asked.begin(), c.asked.end(), k) != c.asked.end();
            EXPECT_EQ(records[static_cast<std::size_t>(k - 1)].dlink.empty(), !asked) << k;
        }
        EXPECT_EQ(records.size(), 4u);  // not rebuilt
        // With records already filled in, the client is expected not to list anything again.
        EXPECT_TRUE(Log("list").empty());
    }
}

TEST_P(ShareClientTest, FailureAtRecordTwoOfThreeKeepsTheIndexThere) {
    // The captcha flag on 2.bin makes its address request fail with -20.
    Serve(R"({"shares": [{"id": "stop", "files": [{"name": "1.bin", "size": 1}, {"name": "2.bin", "size": 2, "captcha": true},
             {"name": "3.bin", "size": 3}]}]})");
    EXPECT_EQ(Resolve("stop"), -20);
    // index stays at the failed record, so a later Resolve resumes there. Two download requests
    // were made: record 1's and the failing one.
    EXPECT_EQ(index, 2);
    EXPECT_NE(records[0].dlink, "");
    EXPECT_EQ(records[1].dlink, "");
    EXPECT_EQ(records[2].dlink, "");
    EXPECT_EQ(Log("download").size(), 2u);
}

TEST_P(ShareClientTest, AStopRequestEndsTheResolutionBeforeItsNextRequestAndKeepsWhatWasFound) {
    Serve(kNested);
    // Stop while the addresses are being fetched: after the second address.
    std::vector<std::pair<int, int>> progress;
    // The hook receives (found, addressed) pairs, and the stop check turns true once two addresses
    // are done. The test expects no request after that point.
    client->SetProgressHook([&](int found, int addressed) { progress.push_back({found, addressed}); });
    client->SetStopCheck([&] { return !progress.empty() && progress.back().second >= 2; });
    EXPECT_EQ(Resolve("tree"), ShareClient::kCancelled);
    ASSERT_EQ(records.size(), 7u) << "the listing was complete";
    const size_t asked = Log("download").size();
    EXPECT_EQ(static_cast<int>(asked), 2) << "no request after the stop";
    // Every file record before index has its address, so index marks where a later Resolve would
    // resume.
    EXPECT_GT(index, 1);
    for (int k = 1; k < index; ++k) {
        const ShareFileRecord& r = records[static_cast<size_t>(k - 1)];
        if (r.isdir == "0") {
            EXPECT_FALSE(r.dlink.empty()) << k;
        }
    }
    EXPECT_EQ(progress.back().first, 7);
    // Stopped before anything: not a single request.
    sim->ClearLog();
    records.clear();
    index = 1;
    // A check that is true from the start cancels before the page request: the log stays empty and
    // no records are built.
    client->SetStopCheck([] { return true; });
    EXPECT_EQ(Resolve("tree"), ShareClient::kCancelled);
    EXPECT_TRUE(sim->Log().empty());
    EXPECT_TRUE(records.empty());
}

TEST_P(ShareClientTest, FetchCaptchaRefusesOtherNumbersWithoutARequest) {
    Serve(kOneFile);
    ByteSet image = "untouched";
    // None of these numbers announces a captcha, so each gives -999 with the image untouched and
    // no request. The tests below accept -62 at verification and -20 at a download address.
    for (int e : {-9, 0, -12, 2}) EXPECT_EQ(client->FetchCaptcha(image, e), -999);
    EXPECT_EQ(image, "untouched");
    EXPECT_TRUE(sim->Log().empty());
}

TEST_P(ShareClientTest, CaptchaAtVerificationThenResolved) {
    // With captchaAfter 1, the first wrong code gives -9 and the second already gives -62.
    Serve(Protected(true, 1));
    EXPECT_EQ(Resolve("locked", "bad1"), -9);
    EXPECT_EQ(Resolve("locked", "bad2"), -62);  // one wrong code was enough to want a captcha

    ByteSet image;
    // The captcha fetched is the simulator's last one. Its token is kept in vcode_str for the next
    // verification, and the image starts with the BMP signature BM.
    ASSERT_EQ(client->FetchCaptcha(image, -62), 0);
    std::optional<simulator::ShareSimulator::Captcha> captcha = sim->LastCaptcha();
    ASSERT_TRUE(captcha);
    EXPECT_EQ(captcha->prod, "shareverify");
    EXPECT_EQ(client->vcode_str(), captcha->token);
    EXPECT_EQ(image.substr(0, 2), "BM");
    EXPECT_GT(image.size(), 1000u);
    std::vector<LogEntry> asks = Log("captcha");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_FALSE(asks[0].Header("Cookie"));  // made without the jar
    EXPECT_EQ(asks[0].QueryKeys(), (std::vector<std::string>{"prod", "web", "t", "bdstoken", "channel", "clienttype", "web",
                                                             "app_id", "logid"}));
    EXPECT_EQ(Log("captcha-image").size(), 1u);

    // Resolving again with the code and the captcha text sends text and token with the third
    // verification and then clears vcode_str.
    ASSERT_EQ(Resolve("locked", "k7m2", captcha->text), 0);
    EXPECT_EQ(client->vcode_str(), "");
    std::vector<LogEntry> verifies = Log("verify");
    ASSERT_EQ(verifies.size(), 3u);
    EXPECT_EQ(verifies[2].request.body, "pwd=k7m2&vcode=" + captcha->text + "&vcode_str=" + captcha->token);
    EXPECT_EQ(verifies[2].result, 0) << verifies[2].note;
    EXPECT_EQ(records.size(), 3u);
    for (const ShareFileRecord& r : records) {
        if (r.isdir == "0") {
            EXPECT_NE(r.dlink, "");
        }
    }
}

TEST_P(ShareClientTest, CaptchaAtDownloadAddressThenResumed) {
    Serve(R"({"shares": [{"id": "guarded", "files": [{"name": "a.bin", "size": 1}, {"name": "b.zip", "size": 2, "captcha": true},
             {"name": "c.bin", "size": 3}]}]})");
    // The captcha flag on b.zip stops the run at record 2 with -20, and FetchCaptcha with -20 gets
    // a captcha of prod pan rather than shareverify.
    ASSERT_EQ(Resolve("guarded"), -20);
    ASSERT_EQ(index, 2);
    ByteSet image;
    ASSERT_EQ(client->FetchCaptcha(image, -20), 0);
    std::optional<simulator::ShareSimulator::Captcha> captcha = sim->LastCaptcha();
    ASSERT_TRUE(captcha);
    EXPECT_EQ(captcha->prod, "pan");
    EXPECT_EQ(image.substr(0, 2), "BM");

    sim->ClearLog();
    // The resume passes no code, only the captcha text. It starts at record 2 and does not list
    // again.
    ASSERT_EQ(Resolve("guarded", "", captcha->text), 0);
    EXPECT_EQ(index, 4);
    std::vector<LogEntry> downloads = Log("download");
    ASSERT_EQ(downloads.size(), 2u);  // from record 2 on
    EXPECT_EQ(downloads[0].Form("vcode_input"), captcha->text);
    EXPECT_EQ(downloads[0].Form("vcode_str"), captcha->token);
    EXPECT_EQ(downloads[1].Form("vcode_str"), "");  // the token went with the first request
    EXPECT_TRUE(Log("list").empty());
    for (const ShareFileRecord& r : records) EXPECT_NE(r.dlink, "");
}

TEST_P(ShareClientTest, Utf8AnswersDeclaredOnlyInTheirHeaderKeepEveryNameThroughThreeLevels) {
    // No meta tag on the page, raw UTF-8 names in the listings: only Content-Type says UTF-8.
    Serve(R"({"shares": [{"id": "utf8", "headerCharsetOnly": true, "files": [
        {"name": "资料", "children": [
            {"name": "🌊 照片", "children": [
                {"name": "한글 폴더", "children": [{"name": "깊은 곳 🐚.txt", "size": 7}]},
                {"name": "海.jpg", "size": 8}]},
            {"name": "说明.txt", "size": 9}]},
        {"name": "顶层 ✨.txt", "size": 10}]}]})");
    ASSERT_EQ(Resolve("utf8"), 0);
    // depth first, each folder by name descending (by UTF-8 bytes: 🌊 before 说, 한 before 海)
    EXPECT_EQ(Names(), (std::vector<std::string>{"资料", "顶层 ✨.txt", "🌊 照片", "한글 폴더", "깊은 곳 🐚.txt", "海.jpg",
                                                 "说明.txt"}));
    // records[4] lies three folders deep, and its path is built from each level's name.
    EXPECT_EQ(TextToUtf8(records[4].path), "/资料/🌊 照片/한글 폴더/깊은 곳 🐚.txt");
    std::vector<LogEntry> lists = Log("list");
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[2].Query("dir"), "/资料/🌊 照片/한글 폴더");
    for (const LogEntry& l : lists) EXPECT_EQ(l.result, 0) << l.note;
    EXPECT_EQ(Log("download").size(), 4u);
    for (const ShareFileRecord& r : records) {
        if (r.isdir == "0") {
            EXPECT_NE(r.dlink, "") << TextToUtf8(r.path);
        }
    }
    // A complete listing leaves FirstListingFailure's error at 0.
    EXPECT_EQ(client->FirstListingFailure().error, 0);
}

TEST_P(ShareClientTest, FailedListingIsReportedOnceEverythingElseIsResolved) {
    // Each case breaks the folder 坏 in a different way while 好 and top.bin stay sound, so one
    // failed listing must stop neither the other listings nor the address requests.
    struct Case {
        const char* fault;  // the broken folder's scenario keys
        int result;         // 713 stands for any failure of the request itself (711 to 713)
        std::size_t requests;  // listing requests for the broken folder
    } cases[] = {
        {R"("listErrno": -9)", -9, 1},
        {R"("listFault": "malformed")", -998, 1},
        {R"("listFault": "cut")", 713, 2},    // retried once, then counted as failed
        {R"("listFault": "cutOnce")", 0, 2},  // the retry brings the listing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Serve(std::string(R"({"shares": [{"id": "part", "files": [
            {"name": "坏", )") + c.fault + R"(, "children": [{"name": "lost.bin", "size": 1}]},
            {"name": "好", "children": [{"name": "kept.bin", "size": 2}]},
            {"name": "top.bin", "size": 3}]}]})");
        shareUrl.clear();
        records.clear();
        index = 1;
        // The result is the first listing failure, reported only after every other folder is
        // listed and every listed file has its address. It is 0 when the retry after cutOnce
        // succeeds.
        const int result = Resolve("part");
        if (c.result == 713) {
            EXPECT_TRUE(result >= 711 && result <= 713) << result;
        } else {
            EXPECT_EQ(result, c.result);
        }
        const ShareClient::ListingFailure& failure = client->FirstListingFailure();
        EXPECT_EQ(failure.error, result);
        EXPECT_EQ(TextToUtf8(failure.dir), c.result == 0 ? "" : "/坏");

        // the sibling folder was listed and every file that was listed got its address
        std::vector<std::string> dirs;
        for (const LogEntry& l : Log("list")) dirs.push_back(l.Query("dir").value_or("?"));
        // cut and cutOnce each send two listing requests for 坏; the other cases send one.
        EXPECT_EQ(std::count(dirs.begin(), dirs.end(), "/坏"), static_cast<long>(c.requests));
        EXPECT_EQ(std::count(dirs.begin(), dirs.end(), "/好"), 1);
        // index ends after the last record even when a listing failed.
        EXPECT_EQ(index, static_cast<int>(records.size()) + 1);
        // Three files get addresses when 坏 was listed; otherwise only kept.bin and top.bin do.
        EXPECT_EQ(Log("download").size(), c.result == 0 ? 3u : 2u);
        for (const ShareFileRecord& r : records) {
            if (r.isdir == "0") {
                EXPECT_NE(r.dlink, "") << TextToUtf8(r.path);
            }
        }
        const std::vector<std::string> names = Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "lost.bin"), c.result == 0 ? 1 : 0);
    }
}

TEST_P(ShareClientTest, ListBoundsEndTheListingAndAreReported) {
    // maxEntries caps the records collected and maxDepth the folder levels listed. Reaching either
    // gives kListTruncated, which is also recorded as the first listing failure together with the
    // folder where it happened.
    struct Case {
        const char* name;
        int maxEntries, maxDepth;
        std::size_t records;
        std::size_t listings;
        const char* dir;  // where the bound was met
    } cases[] = {
        // 2 top-level folders + 58 of the photos; the photos' second page and the other folder are not asked for
        {"entries", 60, 64, 60, 1, "/照片"},
        // everything down to /深/深/深, which is not listed: its file is missing
        {"depth", 1000, 1, 154, 4, "/深/深/深"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(R"({"shares": [{"id": "big", "files": [
            {"name": "照片", "children": [{"generate": {"count": 150, "name": "img_{n}.jpg", "size": 100}}]},
            {"name": "深", "children": [{"name": "深", "children": [{"name": "深", "children": [{"name": "底.txt", "size": 1}]}]}]}]}]})");
        // The limits go to the new client that Serve just created, before Resolve runs.
        client->SetListLimits(c.maxEntries, c.maxDepth);
        shareUrl.clear();
        records.clear();
        index = 1;
        EXPECT_EQ(Resolve("big"), ShareClient::kListTruncated);
        EXPECT_EQ(client->FirstListingFailure().error, ShareClient::kListTruncated);
        EXPECT_EQ(TextToUtf8(client->FirstListingFailure().dir), c.dir);
        EXPECT_EQ(records.size(), c.records);
        EXPECT_EQ(Log("list").size(), c.listings);
        // The last record is img_093.jpg, the 58th photo counting down from img_150, or the folder
        // 深 that was recorded but not opened.
        EXPECT_EQ(Names().back(), c.records == 60 ? "img_093.jpg" : "深");
        EXPECT_EQ(index, static_cast<int>(records.size()) + 1);  // every listed file still got its address
    }
}
