/*
 * An HTTP simulator of a file-share service for testing a client against it. The constructor
 * routes each address to a handler that returns an Answer. The route wrapper logs each request
 * with its route name, result and note, wakes WaitForLog, and closes the connection unless the
 * scenario keeps it alive. A client first loads the share page, or for a protected share follows a
 * redirect to the long address and its code form. Verify then sets the BDCLND session cookie, List
 * gives folder contents, GetCaptcha and its image serve when asked, and Download checks the page's
 * sign, bdstoken, Referer and session before giving addresses on files_. Per-share counters,
 * sessions, captchas and serial_ are shared between connections and guarded by mutex_.
 */
#include "tools/simulator/ShareSimulator.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

#include "base/TextCodec.h"
#include "tools/fileserver/FileContent.h"
#include "tools/simulator/CaptchaImage.h"
#include "tools/simulator/SimJson.h"

namespace simulator {

// [SECTION] parameters, cookies, helpers ------------------------------------------------------------------

namespace {

// The application id the page data carries and that Verify and Download require.
constexpr const char* kAppId = "250528";

// Returns -1 for anything else, so PercentDecode copies "%zz" unchanged.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Lead bytes C2-DF take one continuation byte, E0-EF two and F0-F4 three. C0, C1, F5-FF
        // and a stray continuation byte give -1 and make the text invalid, as does a sequence
        // running past the end.
        int extra = c < 0x80 ? 0 : (c >= 0xC2 && c < 0xE0) ? 1 : (c >= 0xE0 && c < 0xF0) ? 2 : (c >= 0xF0 && c < 0xF5) ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The first value wins across all Cookie headers: "a=1; b=2; a=3" gives a=1 and b=2. Items are
// trimmed of spaces, items without '=' are dropped, and values stay as sent, still
// percent-encoded.
std::map<std::string, std::string> Cookies(const testserver::Request& request) {
    std::map<std::string, std::string> out;
    for (const std::string& header : request.FindAll("Cookie")) {
        std::size_t start = 0;
        while (start < header.size()) {
            std::size_t end = header.find(';', start);
            if (end == std::string::npos) end = header.size();
            std::string item = header.substr(start, end - start);
            std::size_t a = item.find_first_not_of(' ');
            std::size_t b = item.find_last_not_of(' ');
            if (a != std::string::npos) item = item.substr(a, b - a + 1);
            std::size_t eq = item.find('=');
            if (eq != std::string::npos && !out.count(item.substr(0, eq))) out[item.substr(0, eq)] = item.substr(eq + 1);
            start = end + 1;
        }
    }
    return out;
}

// Returns the first value of name. An absent key gives nullopt while "key=" gives an empty string,
// and the checks below treat these differently.
std::optional<std::string> Param(const std::vector<std::pair<std::string, std::string>>& params, std::string_view name) {
    for (const auto& [key, value] : params) {
        if (key == name) return value;
    }
    return std::nullopt;
}

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return testserver::EqualsIgnoreCase(a, b); }

// UTC time in the format of a Set-Cookie expires attribute.
std::string HttpDate(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buffer;
}

std::string Md5Like(std::string_view fsId) {  // a stable 32-hex "md5" for the answers' md5 fields
    // The same fs_id gives the same 32 digits in every answer: the hash, then a second word made
    // from its complement.
    std::uint64_t h = 1469598103934665603ULL;
    for (char c : fsId) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%016llx%016llx", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(~h * 0x9E3779B97F4A7C15ULL));
    return buffer;
}

int Category(const SimEntry& e) {  // the service's file categories: 6 other, 1 video, 3 picture, 4 document
    if (e.isDir) return 6;
    std::string lower;
    // Only ASCII letters are lowered, so "A.JPG" counts as a picture while other bytes compare as
    // they are.
    for (char c : e.name) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    auto ends = [&](std::string_view s) { return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0; };
    if (ends(".mp4") || ends(".mkv") || ends(".avi")) return 1;
    if (ends(".jpg") || ends(".png") || ends(".gif")) return 3;
    if (ends(".txt") || ends(".pdf") || ends(".doc") || ends(".docx")) return 4;
    return 6;
}

JsonValue Num(std::int64_t v) { return JsonValue::Number(std::to_string(v)); }
// An empty fs_id or uk is written as 0, so the member stays a JSON number.
JsonValue NumText(const std::string& digits) { return JsonValue::Number(digits.empty() ? "0" : digits); }

// One entry as the page data and the listing describe it.
JsonValue EntryJson(const SimEntry& e, bool forPage) {
    // forPage adds app_id and a percent-encoded parent_path, which listing answers leave out. md5
    // is given for files only, and every time field is the entry's mtime.
    JsonValue o = JsonValue::Object();
    if (forPage) o.Set("app_id", JsonValue::String(kAppId));
    o.Set("category", Num(Category(e)));
    o.Set("fs_id", NumText(e.fsId));
    o.Set("isdir", Num(e.isDir ? 1 : 0));
    o.Set("local_ctime", Num(e.mtime));
    o.Set("local_mtime", Num(e.mtime));
    if (!e.isDir) o.Set("md5", JsonValue::String(Md5Like(e.fsId)));
    if (forPage) o.Set("parent_path", JsonValue::String(PercentEncode(e.parentPath)));
    o.Set("path", JsonValue::String(e.path));
    o.Set("server_ctime", Num(e.mtime));
    o.Set("server_filename", JsonValue::String(e.name));
    o.Set("server_mtime", Num(e.mtime));
    // size goes out as number text made from the 64-bit value.
    o.Set("size", NumText(std::to_string(e.size)));
    return o;
}

// The pages' common head: the charset meta tag comes first so it is well inside the first 1024 bytes. A
// page without the tag (withMeta false) names its charset only in the Content-Type header.
std::string PageHead(const std::string& charset, const std::string& title, bool withMeta = true) {
    std::string meta = withMeta ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\"/>\n"
                                : std::string();
    return "<!DOCTYPE html>\n<html>\n<head>\n" + meta + "<meta name=\"viewport\" content=\"width=device-width\"/>\n<title>" +
           title + "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"/static/share.css\"/>\n</head>\n";
}

// How an API answer writes the names it carries: escaped to ASCII as the service's PHP does, or as raw
// UTF-8 for a share whose answers declare their charset only in the header.
JsonStyle AnswerStyle(const SimShare& share) { return JsonStyle{!share.headerCharsetOnly, true}; }

// Escapes the four characters that could end the title element or a title attribute; other bytes,
// UTF-8 included, pass as they are.
std::string HtmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// Decodes "%XX" in either hex case and, when plusIsSpace, '+' as a space: "a+b%2B" gives "a b+". A
// '%' not followed by two hex digits is copied as is.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int h = HexValue(text[i + 1]);
            int l = HexValue(text[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

// Keeps the RFC 3986 unreserved characters and writes every other byte as upper-case %XX, each
// byte of a UTF-8 character separately: "a b+" gives "a%20b%2B".
std::string PercentEncode(std::string_view bytes) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        bool unreserved = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                          u == '.' || u == '_' || u == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Splits on '&' in order, keeping duplicates and skipping empty items. Key and value are both
// form-decoded, and a key without '=' gets an empty value: "a=1&&b&c=x+y" gives (a,1), (b,""),
// (c,"x y").
std::vector<std::pair<std::string, std::string>> ParseParameters(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = text.substr(start, end - start);
        if (!item.empty()) {
            std::size_t eq = item.find('=');
            if (eq == std::string_view::npos) {
                out.emplace_back(PercentDecode(item, true), "");
            } else {
                out.emplace_back(PercentDecode(item.substr(0, eq), true), PercentDecode(item.substr(eq + 1), true));
            }
        }
        start = end + 1;
    }
    return out;
}

// Parsed afresh from the logged request's query on every call; Form does the same with the body.
std::optional<std::string> LogEntry::Query(std::string_view name) const {
    return Param(ParseParameters(request.query), name);
}

std::optional<std::string> LogEntry::Form(std::string_view name) const {
    return Param(ParseParameters(request.body), name);
}

std::vector<std::string> LogEntry::QueryKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, v] : ParseParameters(request.query)) keys.push_back(k);
    return keys;
}

std::vector<std::string> LogEntry::FormKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, v] : ParseParameters(request.body)) keys.push_back(k);
    return keys;
}

// [SECTION] the server -------------------------------------------------------------------------------------

struct ShareSimulator::Answer {
    testserver::Response response;
    // The errno for API answers and the HTTP status for pages, as the log records it.
    int result = 0;
    std::string note;
};

ShareSimulator::ShareSimulator(Scenario scenario) : scenario_(std::move(scenario)) {
    // name is what LogEntry::route holds and what Log(route) filters on.
    auto route = [this](const char* method, const char* path, std::string name, Answer (ShareSimulator::*fn)(const testserver::Request&)) {
        server_.Route(method, path, [this, name, fn](const testserver::Request& r) {
            Answer a = (this->*fn)(r);
            // The entry is logged when the handler returns, before the response is written, so
            // WaitForLog can return before the client has read the answer.
            LogEntry entry{r, name, a.result, a.note};
            {
                std::lock_guard lock(mutex_);
                log_.push_back(std::move(entry));
            }
            logged_.notify_all();
            // One exchange per connection unless the scenario asks otherwise: the client opens a connection per
            // request anyway, and no idle connection is left in a client's pool when a test stops the server.
            if (!scenario_.keepAlive) a.response.close = true;
            return std::move(a.response);
        });
    };
    route("GET", "/s/*", "page", &ShareSimulator::SharePage);
    route("GET", "/share/init", "init", &ShareSimulator::InitPage);
    route("*", "/share/verify", "verify", &ShareSimulator::Verify);
    route("*", "/share/list", "list", &ShareSimulator::List);
    route("*", "/api/sharedownload", "download", &ShareSimulator::Download);
    route("GET", "/api/getcaptcha", "captcha", &ShareSimulator::GetCaptcha);
    route("GET", "/genimage", "captcha-image", &ShareSimulator::CaptchaImage);
    // Any unrouted address is logged as "unknown" with result 404.
    server_.SetFallback([this](const testserver::Request& r) {
        {
            std::lock_guard lock(mutex_);
            log_.push_back(LogEntry{r, "unknown", 404, "no such address"});
        }
        logged_.notify_all();
        testserver::Response notFound = testserver::Response::NotFound();
        notFound.close = !scenario_.keepAlive;
        return notFound;
    });
}

ShareSimulator::~ShareSimulator() { Stop(); }

std::string ShareSimulator::FileBytes(const SimEntry& file, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    // std::stoull throws on text that is not a number; the loader's fs_id rules keep such text
    // out.
    fileserver::FillContent(std::stoull(file.fsId), offset, bytes.data(), count);
    return bytes;
}

bool ShareSimulator::Start(std::uint16_t port) {
    // The file server starts first, since Download builds addresses on it. If the main server then
    // fails, the file server is stopped again so nothing is left listening.
    if (!files_.Start()) {
        lastError_ = "file server: " + files_.Server().LastError();
        return false;
    }
    if (!server_.Start(port)) {
        lastError_ = server_.LastError();
        files_.Stop();
        return false;
    }
    return true;
}

void ShareSimulator::Stop() {
    server_.Stop();
    files_.Stop();
}

// Returns a copy, so the caller can read it while requests keep arriving.
std::vector<LogEntry> ShareSimulator::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<LogEntry> ShareSimulator::Log(std::string_view route) const {
    std::lock_guard lock(mutex_);
    std::vector<LogEntry> out;
    for (const LogEntry& e : log_) {
        if (e.route == route) out.push_back(e);
    }
    return out;
}

bool ShareSimulator::WaitForLog(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // True once at least count entries have been logged since the last ClearLog, false when the
    // timeout passes first.
    return logged_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

void ShareSimulator::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::optional<ShareSimulator::Captcha> ShareSimulator::LastCaptcha() const {
    std::lock_guard lock(mutex_);
    return lastCaptcha_;
}

// Page visits, wrong codes, listing counts, sessions and pending captchas all start over, and
// cookies issued before no longer verify.
void ShareSimulator::ResetState() {
    std::lock_guard lock(mutex_);
    states_.clear();
    sessions_.clear();
    captchas_.clear();
    lastCaptcha_.reset();
}

std::string ShareSimulator::Host(const testserver::Request& request) const {
    std::optional<std::string> host = request.Find("Host");
    // The Host header when sent, else the server's own address, so redirects and image addresses
    // point where the client connected.
    return host && !host->empty() ? *host : server_.Authority();
}

// Runs FNV-1a over the share ids and timestamp for three rounds, taking 16 hex digits after each;
// the first 40 of the 48 are the sign. The same share and timestamp always give the same sign,
// which is how Download checks it.
std::string ShareSimulator::Sign(const SimShare& share, std::int64_t timestamp) const {
    std::string input = share.shareid + "|" + share.uk + "|" + std::to_string(timestamp) + "|quillet-simulator";
    std::string out;
    std::uint64_t h = 14695981039346656037ULL;
    for (int round = 0; round < 3; ++round) {
        for (char c : input) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
        out += buffer;
    }
    return out.substr(0, 40);
}

// A visitor without the BAIDUID cookie is handed one, as the service does on every page.
std::string ShareSimulator::PageCookie(const testserver::Request& request, const SimShare& share) {
    // No cookie when the share hands none out or the request already carries BAIDUID.
    if (!share.pageCookie || Cookies(request).count("BAIDUID")) return {};
    std::uint64_t n;
    {
        std::lock_guard lock(mutex_);
        // serial_ is shared with request ids, sessions and captcha tokens, so each cookie gets its
        // own number.
        n = ++serial_;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "BAIDUID=%016llX%016llX:FG=1", static_cast<unsigned long long>(n * 0x9E3779B97F4A7C15ULL),
                  static_cast<unsigned long long>(n));
    // The expiry is 365 days ahead, matching max-age 31536000.
    return std::string(buffer) + "; expires=" + HttpDate(std::time(nullptr) + 365 * 86400) +
           "; max-age=31536000; path=/; version=1";
}

const SimShare* ShareSimulator::VerifiedShare(const testserver::Request& request) const {
    auto cookies = Cookies(request);
    auto it = cookies.find("BDCLND");
    if (it == cookies.end()) return nullptr;
    // The cookie arrives percent-encoded as Verify set it, while sessions_ is keyed by the decoded
    // value.
    std::string value = PercentDecode(it->second, false);
    std::lock_guard lock(mutex_);
    auto session = sessions_.find(value);
    // Null when there is no cookie or it names no session; otherwise the share it was issued for,
    // which callers compare by pointer with the share they serve.
    return session == sessions_.end() ? nullptr : scenario_.FindById(session->second);
}

bool ShareSimulator::TakeCaptcha(const std::string& token, const std::string& chars, const std::string& prod) {
    std::lock_guard lock(mutex_);
    auto it = captchas_.find(token);
    if (it == captchas_.end()) return false;
    // prod must match, so a token fetched for "pan" fails for "shareverify"; the characters
    // compare case-insensitively.
    bool ok = it->second.prod == prod && EqualsNoCase(it->second.text, chars);
    captchas_.erase(it);  // a token answers one question, right or wrong
    return ok;
}

// extraMembers must be empty or begin with a comma, since it is spliced in before the closing
// brace.
ShareSimulator::Answer ShareSimulator::ApiAnswer(int errnoValue, std::string note, std::string extraMembers) {
    std::uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = ++serial_;
    }
    // errno first and never last: clients read it up to the next comma
    std::string body = "{\"errno\":" + std::to_string(errnoValue) + ",\"err_msg\":\"\"," + "\"request_id\":" +
                       std::to_string(8000000000000000ULL + id) + extraMembers + "}";
    // Always HTTP 200; the outcome is the errno in the body, which Answer also logs as the result.
    testserver::Response r = testserver::Response::Text(200, "OK", body, "application/json; charset=UTF-8");
    return Answer{std::move(r), errnoValue, std::move(note)};
}

// [SECTION] pages ------------------------------------------------------------------------------------------

namespace {

testserver::Response HtmlPage(const std::string& charset, const std::string& utf8) {
    // A gbk page is written in UTF-8 and converted with Utf8ToText; the header names the charset
    // either way.
    std::string body = charset == "gbk" ? Utf8ToText(utf8) : utf8;
    return testserver::Response::Text(200, "OK", body, "text/html; charset=" + charset);
}

// Unknown links answer 200 with an error page, not 404.
testserver::Response DeadLinkPage() {
    std::string page = PageHead("utf-8", "分享文件") +
                       "<body>\n<div class=\"error-img\"></div>\n<div class=\"share-error\">啊哦，你来晚了，"
                       "分享的文件已经被取消了，下次要早点哟。</div>\n<div class=\"error-reason\">链接不存在"
                       "</div>\n</body>\n</html>\n";
    return HtmlPage("utf-8", page);
}

testserver::Response MissingPage(const std::string& charset) {
    std::string page = PageHead(charset, "页面不存在") +
                       "<body>\n<div class=\"error-main\">啊哦，页面不存在了，请稍后再试。</div>\n</body>\n</html>\n";
    return HtmlPage(charset, page);
}

testserver::Response PasswordPage(const SimShare& share) {
    std::string page = PageHead(share.charset, "分享文件 输入提取码", !share.headerCharsetOnly) +
                       "<body>\n<div class=\"verify-form\">\n<div class=\"verify-title\">" + HtmlEscape(share.title) +
                       "</div>\n<div class=\"verify-tip\">请输入提取密码：</div>\n<input type=\"text\" id=\"accessCode\" "
                       "maxlength=\"4\"/>\n<a class=\"submit-btn\">提取文件</a>\n</div>\n</body>\n</html>\n";
    return HtmlPage(share.charset, page);
}

}  // namespace

ShareSimulator::Answer ShareSimulator::SharePage(const testserver::Request& request) {
    std::string_view path = request.path;
    const SimShare* share = nullptr;
    // A short link is "/s/1" followed by the share id.
    if (path.substr(0, 4) == "/s/1") share = scenario_.FindById(path.substr(4));
    if (!share) return Answer{DeadLinkPage(), 200, "unknown link"};
    int visits;
    {
        std::lock_guard lock(mutex_);
        // Every visit counts, missing pages and redirects included. With pageMissingTimes 2, the
        // first two visits get the missing page and the third the real one.
        visits = ++states_[share->id].pageVisits;
    }
    if (visits <= share->pageMissingTimes) return Answer{MissingPage(share->charset), 200, "page missing"};
    // A cookie verified for another share gives a different pointer, so it also counts as
    // unverified here.
    if (!share->code.empty() && VerifiedShare(request) != share) {
        // The short link of a protected share sends a visitor without a verified cookie to its long address.
        std::string location = "http://" + Host(request) + "/share/init?shareid=" + share->shareid + "&uk=" + share->uk;
        testserver::Response r = testserver::Response::Redirect(302, "Found", location);
        std::string cookie = PageCookie(request, *share);
        if (!cookie.empty()) r.With("Set-Cookie", cookie);
        return Answer{std::move(r), 302, "code needed"};
    }
    return PageFor(*share, request, false);
}

ShareSimulator::Answer ShareSimulator::InitPage(const testserver::Request& request) {
    auto q = ParseParameters(request.query);
    // Looks the share up by uk and shareid, as the redirect writes them, else by surl holding the
    // share id.
    const SimShare* share = scenario_.FindByIds(Param(q, "uk").value_or(""), Param(q, "shareid").value_or(""));
    if (!share) share = scenario_.FindById(Param(q, "surl").value_or(""));
    if (!share) return Answer{DeadLinkPage(), 200, "unknown share"};
    if (!share->code.empty() && VerifiedShare(request) != share) {
        testserver::Response r = PasswordPage(*share);
        std::string cookie = PageCookie(request, *share);
        if (!cookie.empty()) r.With("Set-Cookie", cookie);
        return Answer{std::move(r), 200, "code needed"};
    }
    return PageFor(*share, request, true);
}

ShareSimulator::Answer ShareSimulator::PageFor(const SimShare& share, const testserver::Request& request, bool viaInit) {
    // The sign is made for the current second, and Download accepts that timestamp until
    // signLifetimeSeconds have passed.
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    JsonValue list = JsonValue::Array();
    for (int index : share.top) list.Push(EntryJson(share.entries[static_cast<std::size_t>(index)], true));
    JsonValue fileList = JsonValue::Object();
    fileList.Set("errno", Num(0));
    fileList.Set("list", std::move(list));

    JsonValue data = JsonValue::Object();
    data.Set("loginstate", Num(0));
    data.Set("sign", JsonValue::String(Sign(share, now)));
    data.Set("timestamp", Num(now));
    data.Set("bdstoken", JsonValue::String(share.bdstoken));
    data.Set("uk", NumText(share.uk));
    data.Set("shareid", NumText(share.shareid));
    // sharetype 1 marks a share with an extraction code.
    data.Set("sharetype", Num(share.code.empty() ? 0 : 1));
    data.Set("file_list", std::move(fileList));
    // The page carries its names unescaped, in the page's charset.
    std::string json = WriteJson(data, JsonStyle{false, true});
    if (share.pageData == "broken") json = json.substr(0, json.size() / 2);  // a page cut off mid-data
    // Halving leaves the JSON unclosed, while "none" drops the setData call altogether.
    std::string script = share.pageData == "none" ? std::string("var yunData = window.yunData || {};\n")
                                                  : "var yunData = window.yunData || {};\nyunData.setData(" + json + ");\n";

    std::string page = PageHead(share.charset, HtmlEscape(share.title) + "_免费高速下载_分享文件", !share.headerCharsetOnly) +
                       "<body>\n<div class=\"frame-main\">\n<div class=\"file-name\" title=\"" + HtmlEscape(share.title) +
                       "\">" + HtmlEscape(share.title) + "</div>\n<div class=\"share-time\">分享于 2023-11-15</div>\n"
                       "</div>\n<script type=\"text/javascript\">\n" + script + "</script>\n</body>\n</html>\n";
    testserver::Response r = HtmlPage(share.charset, page);
    std::string cookie = PageCookie(request, share);
    if (!cookie.empty()) r.With("Set-Cookie", cookie);
    return Answer{std::move(r), 200, viaInit ? "page via long address" : "page"};
}

// [SECTION] the API ----------------------------------------------------------------------------------------

namespace {

// The query keys every API request of the web client carries, with the values that are fixed.
std::string CheckCommonQuery(const std::vector<std::pair<std::string, std::string>>& q) {
    // Returns an empty string when channel, clienttype and web have their fixed values and logid
    // and bdstoken are present; otherwise it returns the first reason. Only Download checks
    // bdstoken's value.
    const std::pair<const char*, const char*> fixed[] = {
        {"channel", "chunlei"}, {"clienttype", "0"}, {"web", "1"}};
    for (const auto& [key, value] : fixed) {
        std::optional<std::string> v = Param(q, key);
        if (!v) return std::string("missing ") + key;
        if (*v != value) return std::string(key) + " is not " + value;
    }
    std::optional<std::string> logid = Param(q, "logid");
    if (!logid || logid->empty()) return "missing logid";
    if (!Param(q, "bdstoken")) return "missing bdstoken";
    return {};
}

// A Referer counts when it holds the short link or the long address's shareid.
bool RefersTo(const std::optional<std::string>& referer, const SimShare& share) {
    if (!referer) return false;
    return referer->find("/s/1" + share.id) != std::string::npos ||
           referer->find("shareid=" + share.shareid) != std::string::npos;
}

}  // namespace

ShareSimulator::Answer ShareSimulator::Verify(const testserver::Request& request) {
    // Checks run in order and the first failure answers: errno 2 for a malformed request, -7 for
    // an unknown share, -62 for a captcha and -9 for a wrong code.
    if (request.method != "POST") return ApiAnswer(2, "verify must be POST");
    auto q = ParseParameters(request.query);
    auto form = ParseParameters(request.body);
    if (std::string why = CheckCommonQuery(q); !why.empty()) return ApiAnswer(2, why);
    if (Param(q, "app_id") != std::optional<std::string>(kAppId)) return ApiAnswer(2, "app_id is not 250528");
    std::optional<std::string> t = Param(q, "t");
    // t is a time in milliseconds, written as 13 digits.
    if (!t || t->size() != 13 || !AllDigits(*t)) return ApiAnswer(2, "t is not a 13-digit time");
    std::string shareid = Param(q, "shareid").value_or("");
    std::string uk = Param(q, "uk").value_or("");
    if (shareid.empty() || uk.empty()) return ApiAnswer(2, "missing shareid or uk");
    const SimShare* share = scenario_.FindByIds(uk, shareid);
    if (!share) return ApiAnswer(-7, "no such share");
    if (!RefersTo(request.Find("Referer"), *share)) return ApiAnswer(2, "Referer does not name the share");
    std::optional<std::string> pwd = Param(form, "pwd");
    if (!pwd) return ApiAnswer(2, "missing pwd");

    bool captchaWanted;
    {
        std::lock_guard lock(mutex_);
        // With captchaAfterWrongCodes 2, two wrong codes make the third attempt need a captcha. A
        // wrong captcha returns before the code is compared, so only wrong codes raise the count.
        captchaWanted = share->captchaAfterWrongCodes > 0 && states_[share->id].wrongCodes >= share->captchaAfterWrongCodes;
    }
    if (captchaWanted) {
        std::string token = Param(form, "vcode_str").value_or("");
        std::string chars = Param(form, "vcode").value_or("");
        if (token.empty() || chars.empty()) return ApiAnswer(-62, "captcha wanted");
        if (!TakeCaptcha(token, chars, "shareverify")) return ApiAnswer(-62, "wrong captcha");
    }
    // The code compares case-insensitively. A correct code resets the count to 0 below, which ends
    // the captcha demand.
    if (!EqualsNoCase(*pwd, share->code)) {
        {
            std::lock_guard lock(mutex_);
            ++states_[share->id].wrongCodes;
        }
        return ApiAnswer(-9, "wrong code");
    }

    // The cookie value is Base64-like, so its percent-encoded form carries %2B, %2F and %3D as the
    // service's does; the list and download requests are checked against it.
    std::string raw;
    {
        std::lock_guard lock(mutex_);
        states_[share->id].wrongCodes = 0;
        static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // 44 characters come from a xorshift stream seeded by serial_ and the time, with '+' and
        // '/' forced at positions 7 and 19 and "=" appended. The encoded form of these 45
        // characters always holds %2B, %2F and %3D.
        std::uint64_t x = ++serial_ * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(std::time(nullptr));
        for (int i = 0; i < 44; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            raw += kB64[x % 64];
        }
        raw[7] = '+';
        raw[19] = '/';
        raw += "=";
        // Maps the decoded value to the share id, for VerifiedShare to look up.
        sessions_[raw] = share->id;
    }
    std::string encoded = PercentEncode(raw);
    // randsk and the cookie carry the same encoded text, made only of unreserved characters and
    // %XX, so it needs no JSON escaping.
    Answer a = ApiAnswer(0, "ok", ",\"randsk\":\"" + encoded + "\"");
    a.response.With("Set-Cookie", "BDCLND=" + encoded + "; expires=" + HttpDate(std::time(nullptr) + 7 * 86400) +
                                      "; path=/; HttpOnly");
    return a;
}

ShareSimulator::Answer ShareSimulator::List(const testserver::Request& request) {
    // errno 2 for a malformed request, -7 for an unknown share, -11 for a missing session and -3
    // for an unknown folder.
    if (request.method != "GET") return ApiAnswer(2, "list must be GET");
    auto q = ParseParameters(request.query);
    if (std::string why = CheckCommonQuery(q); !why.empty()) return ApiAnswer(2, why);
    for (const char* key : {"uk", "shareid", "order", "desc", "showempty", "page", "num", "dir", "t", "app_id"}) {
        if (!Param(q, key)) return ApiAnswer(2, std::string("missing ") + key);
    }
    // t is a fraction such as "0.123"; only its prefix is checked.
    if (Param(q, "t")->substr(0, 2) != "0.") return ApiAnswer(2, "t is not 0.<digits>");
    const SimShare* share = scenario_.FindByIds(*Param(q, "uk"), *Param(q, "shareid"));
    if (!share) return ApiAnswer(-7, "no such share");
    if (!share->code.empty() && VerifiedShare(request) != share) return ApiAnswer(-11, "no verified BDCLND cookie");

    std::string dir = *Param(q, "dir");
    // A dir that is not valid UTF-8 is converted with TextToUtf8, so the folder is found whichever
    // of the two encodings the client sent.
    if (!IsValidUtf8(dir)) dir = TextToUtf8(dir);  // a client that sent its own (GBK) bytes
    const SimEntry* folder = share->FindPath(dir);
    if (!folder || !folder->isDir) return ApiAnswer(-3, "no such folder: " + dir);
    int visit;
    {
        std::lock_guard lock(mutex_);
        // Counted per folder before listErrno and paging are checked, so a refused or badly paged
        // request still uses up cutOnce's first visit.
        visit = ++states_[share->id].listings[dir];
    }
    if (folder->listErrno != 0) return ApiAnswer(folder->listErrno, "listing of " + dir + " refused as asked");

    std::string pageText = *Param(q, "page");
    std::string numText = *Param(q, "num");
    // The digit limits keep std::stol in range. A page past the last entry gives an empty list
    // with errno 0.
    if (!AllDigits(pageText) || !AllDigits(numText) || pageText.size() > 6 || numText.size() > 4) {
        return ApiAnswer(2, "page and num must be numbers");
    }
    long page = std::stol(pageText);
    long num = std::stol(numText);
    if (page < 1 || num < 1 || num > 100) return ApiAnswer(2, "page from 1, num from 1 to 100");
    std::string order = *Param(q, "order");
    bool desc = *Param(q, "desc") == "1";

    std::vector<const SimEntry*> entries;
    for (int index : folder->children) entries.push_back(&share->entries[static_cast<std::size_t>(index)]);
    // Keys compare as text. size is padded to 20 digits so 9 sorts before 10, name and
    // server_filename compare bytes, and time is the mtime's decimal text.
    auto key = [&order](const SimEntry* e) {
        if (order == "time") return std::to_string(e->mtime);
        if (order == "size") {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%020llu", static_cast<unsigned long long>(e->size));
            return std::string(buffer);
        }
        return e->name;
    };
    if (order != "server_filename" && order != "name" && order != "time" && order != "size") {
        return ApiAnswer(2, "unknown order " + order);
    }
    // stable_sort keeps scenario order among equal keys, and desc flips the comparison itself, so
    // ties stay in scenario order either way.
    std::stable_sort(entries.begin(), entries.end(), [&](const SimEntry* a, const SimEntry* b) {
        return desc ? key(a) > key(b) : key(a) < key(b);
    });

    JsonValue list = JsonValue::Array();
    // page 2 with num 100 over 150 entries gives indices 100 to 149, which is 50 entries.
    std::size_t from = static_cast<std::size_t>((page - 1) * num);
    for (std::size_t i = from; i < entries.size() && i < from + static_cast<std::size_t>(num); ++i) {
        list.Push(EntryJson(*entries[i], false));
    }
    std::size_t count = list.Items().size();
    Answer a = ApiAnswer(0, "ok: " + std::to_string(count) + " entries of " + dir,
                         ",\"list\":" + WriteJson(list, AnswerStyle(*share)));
    if (folder->listFault == "cut" || (folder->listFault == "cutOnce" && visit == 1)) {
        // "cutOnce" resets the connection only on the folder's first listing since the last
        // ResetState, "cut" on every one.
        a.response.resetAfterBodyBytes = a.response.body.size() / 2;  // the connection dies half-way
        a.note = "listing of " + dir + " cut short";
    } else if (folder->listFault == "malformed") {
        a.response.body.resize(a.response.body.size() / 2);  // delivered whole, but not JSON
        a.note = "listing of " + dir + " malformed";
    }
    return a;
}

ShareSimulator::Answer ShareSimulator::Download(const testserver::Request& request) {
    // errno 2 for a malformed request, -7 for an unknown share, 112 for timestamp and sign, -11
    // for the session, -3 for an unknown file and -20 for a captcha.
    if (request.method != "POST") return ApiAnswer(2, "sharedownload must be POST");
    auto q = ParseParameters(request.query);
    auto form = ParseParameters(request.body);
    if (std::string why = CheckCommonQuery(q); !why.empty()) return ApiAnswer(2, why);
    for (const char* key : {"sign", "timestamp", "app_id"}) {
        if (!Param(q, key)) return ApiAnswer(2, std::string("missing ") + key);
    }
    for (const char* key : {"encrypt", "product", "uk", "primaryid", "fid_list"}) {
        if (!Param(form, key)) return ApiAnswer(2, std::string("missing ") + key + " in the body");
    }
    if (*Param(form, "product") != "share") return ApiAnswer(2, "product is not share");
    if (*Param(q, "app_id") != kAppId) return ApiAnswer(2, "app_id is not 250528");
    const SimShare* share = scenario_.FindByIds(*Param(form, "uk"), *Param(form, "primaryid"));
    if (!share) return ApiAnswer(-7, "no such share");

    std::string ts = *Param(q, "timestamp");
    // At most 12 digits, so std::stoll cannot overflow.
    if (!AllDigits(ts) || ts.size() > 12) return ApiAnswer(112, "bad timestamp");
    std::int64_t timestamp = std::stoll(ts);
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    if (*Param(q, "sign") != Sign(*share, timestamp)) return ApiAnswer(112, "bad sign");
    // With the default 8 hours, a sign older than 28800 seconds, or one dated more than 300
    // seconds ahead, is refused.
    if (now - timestamp > scenario_.signLifetimeSeconds || timestamp - now > 300) return ApiAnswer(112, "sign expired");
    if (*Param(q, "bdstoken") != share->bdstoken) return ApiAnswer(2, "bdstoken is not the page's");
    if (!RefersTo(request.Find("Referer"), *share)) return ApiAnswer(2, "Referer does not name the share");

    if (!share->code.empty()) {
        auto cookies = Cookies(request);
        auto bdclnd = cookies.find("BDCLND");
        // Both the verified session and the cookie itself are needed, since the sekey is compared
        // with the cookie's value.
        if (VerifiedShare(request) != share || bdclnd == cookies.end()) return ApiAnswer(-11, "no verified BDCLND cookie");
        std::string extra = Param(form, "extra").value_or("");
        if (extra.empty()) return ApiAnswer(-11, "no extra with the sekey");
        std::optional<JsonValue> parsed = ParseJson(extra);
        const JsonValue* sekey = parsed && parsed->IsObject() ? parsed->Find("sekey") : nullptr;
        if (!sekey || !sekey->IsString()) return ApiAnswer(-11, "extra is not {\"sekey\":...}");
        // The body was form-decoded once, so the sekey now reads as the cookie's decoded value.
        if (sekey->Text() != PercentDecode(bdclnd->second, false)) return ApiAnswer(-11, "sekey is not the BDCLND value");
    }

    std::optional<JsonValue> fids = ParseJson(*Param(form, "fid_list"));
    // Ids may be JSON numbers or strings, and Text gives the digits either way; an empty array is
    // refused.
    if (!fids || !fids->IsArray() || fids->Items().empty()) return ApiAnswer(2, "fid_list is not a JSON array of ids");
    std::vector<const SimEntry*> files;
    bool captchaWanted = share->downloadCaptcha;
    for (const JsonValue& id : fids->Items()) {
        if (!id.IsNumber() && !id.IsString()) return ApiAnswer(2, "fid_list holds something else than ids");
        const SimEntry* e = share->FindFsId(id.Text());
        if (!e) return ApiAnswer(-3, "no such file " + id.Text());
        if (e->isDir) return ApiAnswer(2, "a folder has no download address");
        // One file that wants a captcha makes the whole request need one. The answer field here is
        // vcode_input, not the vcode that Verify reads.
        captchaWanted = captchaWanted || e->captcha;
        files.push_back(e);
    }
    if (captchaWanted) {
        std::string token = Param(form, "vcode_str").value_or("");
        std::string chars = Param(form, "vcode_input").value_or("");
        if (token.empty() || chars.empty()) return ApiAnswer(-20, "captcha wanted");
        if (!TakeCaptcha(token, chars, "pan")) return ApiAnswer(-20, "wrong captcha");
    }

    JsonValue list = JsonValue::Array();
    for (const SimEntry* e : files) {
        JsonValue o = JsonValue::Object();
        o.Set("fs_id", NumText(e->fsId));
        o.Set("server_filename", JsonValue::String(e->name));
        o.Set("size", NumText(std::to_string(e->size)));
        o.Set("category", Num(Category(*e)));
        o.Set("md5", JsonValue::String(Md5Like(e->fsId)));
        o.Set("isdir", Num(0));
        // The service's own query keys first, then the file server's options for this scenario and file.
        std::string options = "fid=" + share->uk + "-" + kAppId + "-" + e->fsId + "&time=" + std::to_string(now) +
                              "&rt=sh&sign=" + Sign(*share, now).substr(0, 28) + "&expires=8h&chkv=0&chkbd=0&chkpc=&r=" +
                              std::to_string(now % 100000000);
        std::string serverOptions = scenario_.fileServer.AddressOptions();
        // Scenario options follow the service's keys, and the file's own options follow those.
        if (!serverOptions.empty()) options += "&" + serverOptions;
        if (!e->fileOptions.empty()) options += "&" + e->fileOptions;
        // UrlFor gets the numeric fs_id, the size, and the name percent-encoded byte by byte.
        std::string dlink = files_.UrlFor(std::stoull(e->fsId), e->size, PercentEncode(e->name), options);
        o.Set("dlink", JsonValue::String(dlink));
        list.Push(std::move(o));
    }
    return ApiAnswer(0, "ok", ",\"server_time\":" + std::to_string(now) + ",\"list\":" + WriteJson(list, AnswerStyle(*share)));
}

ShareSimulator::Answer ShareSimulator::GetCaptcha(const testserver::Request& request) {
    auto q = ParseParameters(request.query);
    if (std::string why = CheckCommonQuery(q); !why.empty()) return ApiAnswer(2, why);
    std::string prod = Param(q, "prod").value_or("");
    // Each token is tied to its prod: shareverify for Verify, pan for Download.
    if (prod != "shareverify" && prod != "pan") return ApiAnswer(2, "prod is neither shareverify nor pan");
    std::optional<std::string> t = Param(q, "t");
    if (!t || t->substr(0, 2) != "0.") return ApiAnswer(2, "t is not 0.<digits>");

    Captcha c;
    c.prod = prod;
    {
        std::lock_guard lock(mutex_);
        // The token is three hex words of 16, 16 and 8 digits made from serial_ and the time, so
        // tokens differ within one second. The text is four characters drawn from kCaptchaAlphabet
        // by xorshift.
        std::uint64_t x = ++serial_ * 0xD1B54A32D192ED03ULL + static_cast<std::uint64_t>(std::time(nullptr));
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "%016llX%016llX%08llX", static_cast<unsigned long long>(x),
                      static_cast<unsigned long long>(x * 31 + 7), static_cast<unsigned long long>(serial_));
        c.token = buffer;
        for (int i = 0; i < 4; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c.text += kCaptchaAlphabet[x % kCaptchaAlphabet.size()];
        }
        // captchas_ is used up by the first answer, while images_ keeps the text so the image can
        // be fetched again. lastCaptcha_ lets a test read the expected answer.
        captchas_[c.token] = c;
        images_[c.token] = c.text;
        lastCaptcha_ = c;
    }
    std::string img = "http://" + Host(request) + "/genimage?" + c.token;
    return ApiAnswer(0, "ok", ",\"vcode_str\":" + JsonQuote(c.token) + ",\"vcode_img\":" + JsonQuote(img));
}

ShareSimulator::Answer ShareSimulator::CaptchaImage(const testserver::Request& request) {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        // The whole query is the token, as GetCaptcha writes the image address.
        auto it = images_.find(request.query);
        if (it != images_.end()) text = it->second;
    }
    if (text.empty()) return Answer{testserver::Response::NotFound(), 404, "no such captcha"};
    std::uint64_t seed = 0;
    // The seed is a hash of the token, so every fetch of the same image draws the same noise.
    for (char c : request.query) seed = seed * 131 + static_cast<unsigned char>(c);
    testserver::Response r = testserver::Response::Text(200, "OK", RenderCaptchaBmp(text, seed), "image/bmp");
    return Answer{std::move(r), 200, "image"};
}

}  // namespace simulator
