// ShareSimulator — a stand-in for the cloud-disk share service on 127.0.0.1, serving the shares of a
// Scenario the way the real service answers a browser and its web API, and checking what it receives the
// way the real service does.
//
// Routes (all on one loopback port; the download addresses on a second one, tools/fileserver's generated
// files, the fs_id as the content's seed):
//   GET  /s/1<id>             the share page: its data in "yunData.setData({...});", "请输入提取密码" with a
//                             302 to /share/init for a protected share without a verified cookie,
//                             "链接不存在" for an unknown link, "页面不存在" for the first visits when asked to
//   GET  /share/init          the long share address the 302 points at (shareid=...&uk=...)
//   POST /share/verify        checks pwd; sets BDCLND (percent-encoded); -9 wrong code; -62 once a captcha is
//                             wanted (after N wrong codes), accepted with vcode + vcode_str
//   GET  /share/list          one page of num entries (100 at most) of a folder, by server_filename
//   POST /api/sharedownload   checks sign, timestamp, bdstoken, the Referer, the jar (BDCLND), extra's
//                             sekey; dlink with escaped slashes; -20 for captcha files until answered
//   GET  /api/getcaptcha      a token and the address of its image (prod shareverify or pan)
//   GET  /genimage?<token>    the captcha picture (BMP)
// Every request goes into a log with the simulator's verdict, which tests assert on. Handlers run on the
// server's connection threads; all state is behind one lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fileserver/FileServer.h"
#include "tools/simulator/Scenario.h"
#include "tools/testserver/TestServer.h"

namespace simulator {

struct LogEntry {
    testserver::Request request;
    std::string route;   // "page", "init", "verify", "list", "download", "captcha", "captcha-image", "unknown"
    int result = 0;      // the errno answered by the API routes; the HTTP status for the others
    std::string note;    // why the simulator answered as it did ("ok", "wrong code", "bad sign", ...)

    // Decoded parameters of the query and of a form body ('+' as space, %XX as the byte), first of a name.
    std::optional<std::string> Query(std::string_view name) const;
    std::optional<std::string> Form(std::string_view name) const;
    std::vector<std::string> QueryKeys() const;  // the query's keys in the order they were sent
    std::vector<std::string> FormKeys() const;
    std::optional<std::string> Header(std::string_view name) const { return request.Find(name); }
};

// Parameters of a query or form body, decoded, in order.
std::vector<std::pair<std::string, std::string>> ParseParameters(std::string_view text);
std::string PercentDecode(std::string_view text, bool plusIsSpace);
std::string PercentEncode(std::string_view bytes);  // everything but unreserved characters (RFC 3986)

class ShareSimulator {
public:
    explicit ShareSimulator(Scenario scenario);
    ~ShareSimulator();
    ShareSimulator(const ShareSimulator&) = delete;
    ShareSimulator& operator=(const ShareSimulator&) = delete;

    // Binds 127.0.0.1:port (0 = a free port) for the service and a free port for the file server.
    bool Start(std::uint16_t port = 0);
    void Stop();
    std::uint16_t Port() const { return server_.Port(); }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    std::string ShareLink(std::string_view id) const { return BaseUrl() + "/s/1" + std::string(id); }
    const std::string& LastError() const { return lastError_; }
    const Scenario& scenario() const { return scenario_; }
    fileserver::FileServer& files() { return files_; }
    // The bytes a file of the scenario holds at offset (what its download address serves).
    static std::string FileBytes(const SimEntry& file, std::uint64_t offset, std::size_t count);

    // The log of every request, in arrival order.
    std::vector<LogEntry> Log() const;
    std::vector<LogEntry> Log(std::string_view route) const;  // only that route's entries
    bool WaitForLog(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    void ClearLog();

    // Captchas handed out, so a test can read what the picture shows.
    struct Captcha {
        std::string token;
        std::string text;
        std::string prod;
    };
    std::optional<Captcha> LastCaptcha() const;

    // The wrong-code counters, cookies, captchas and page visits back to the start (the log stays).
    void ResetState();

private:
    struct ShareState {
        int pageVisits = 0;
        int wrongCodes = 0;
        std::map<std::string, int> listings;  // listing requests per folder path
    };
    struct Answer;

    testserver::Response Handle(std::string route, const testserver::Request& request);
    Answer SharePage(const testserver::Request& request);
    Answer InitPage(const testserver::Request& request);
    Answer Verify(const testserver::Request& request);
    Answer List(const testserver::Request& request);
    Answer Download(const testserver::Request& request);
    Answer GetCaptcha(const testserver::Request& request);
    Answer CaptchaImage(const testserver::Request& request);

    Answer PageFor(const SimShare& share, const testserver::Request& request, bool viaInit);
    Answer ApiAnswer(int errnoValue, std::string note, std::string extraMembers = {});
    const SimShare* VerifiedShare(const testserver::Request& request) const;  // by the BDCLND cookie
    bool TakeCaptcha(const std::string& token, const std::string& chars, const std::string& prod);
    std::string Host(const testserver::Request& request) const;
    std::string Sign(const SimShare& share, std::int64_t timestamp) const;
    std::string PageCookie(const testserver::Request& request, const SimShare& share);

    Scenario scenario_;
    testserver::TestServer server_;
    fileserver::FileServer files_;
    std::string lastError_;

    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    std::vector<LogEntry> log_;
    std::map<std::string, ShareState> states_;            // by share id
    std::map<std::string, std::string> sessions_;         // decoded BDCLND value -> share id
    std::map<std::string, Captcha> captchas_;             // by token, until used
    std::map<std::string, std::string> images_;           // token -> characters, for the picture
    std::optional<Captcha> lastCaptcha_;
    std::uint64_t serial_ = 0;                            // request ids, cookies, tokens
};

}  // namespace simulator
