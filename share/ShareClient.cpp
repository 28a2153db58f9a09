#include "share/ShareClient.h"

#include <cstdlib>

#include "http/Cookies.h"
#include "http/HttpRequest.h"
#include "http/RequestIds.h"
#include "http/TextFunctions.h"
#include "base/TextSearch.h"
#include "script/JsonObject.h"
#include "share/ErrorMessage.h"

namespace {

constexpr const char* kAppId = "250528";
constexpr int kListPageSize = 100;       // entries the service gives per listing page at most
constexpr int kMaxListPages = 10000;     // a service that never gives a short page stops somewhere

// A request that failed on its way (not sent, no answer in time, the answer cut short) may well succeed a
// second time; an errno or a malformed answer would only be repeated.
bool WorthRetrying(int httpFailure) { return httpFailure == 711 || httpFailure == 712 || httpFailure == 713; }

const std::string& Phrase(int which) {
    static const std::string phrases[] = {
        Utf8ToText(u8"页面不存在"),
        Utf8ToText(u8"链接不存在"),
        Utf8ToText(u8"请输入提取密码"),
    };
    return phrases[which];
}
const std::string& PageMissing() { return Phrase(0); }
const std::string& LinkGone() { return Phrase(1); }
const std::string& CodeWanted() { return Phrase(2); }

bool Contains(std::string_view text, std::string_view what) { return FindText(text, what) > 0; }

// The paths the loops over a page's or a listing's entries read, parsed once.
JsonPath PathOf(std::string_view text) {
    JsonPath path;
    JsonPath::Parse(text, path);
    return path;
}
struct EntryPaths {
    JsonPath pageList = PathOf("file_list.list"), list = PathOf("list");
    JsonPath size = PathOf("size"), path = PathOf("path"), fsId = PathOf("fs_id"), isdir = PathOf("isdir"),
             appId = PathOf("app_id"), parentPath = PathOf("parent_path"), name = PathOf("server_filename");
};
const EntryPaths& Paths() {
    static const EntryPaths paths;
    return paths;
}

int ToInt(std::string_view text) {
    std::string s(text);
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

// host[:port] of an address typed with or without its scheme.
std::string_view Authority(std::string_view url) {
    std::size_t scheme = url.find("://");
    std::size_t firstSlash = url.find('/');
    if (scheme != std::string_view::npos && scheme < firstSlash) url.remove_prefix(scheme + 3);
    return url.substr(0, url.find_first_of("/?#"));
}

// The value of the jar's BDCLND item exactly as the jar holds it (still percent-encoded).
//
// Looked up item by item rather than as the text between "BDCLND=" and the next ";": that text is empty when
// BDCLND is the jar's last item, and a share whose cookie happened to come last would lose its sekey and
// with it every download address.
std::string SekeyFromJar(std::string_view jar) {
    std::size_t start = 0;
    while (start <= jar.size()) {
        std::size_t end = jar.find(';', start);
        if (end == std::string_view::npos) end = jar.size();
        std::string item = TrimSpaces(jar.substr(start, end - start));
        std::size_t eq = item.find('=');
        if (eq != std::string::npos && CookieName(item) == "BDCLND") return item.substr(eq + 1);
        start = end + 1;
    }
    return {};
}

// A folder path as the listing's dir parameter. The path goes in as it is (the transport escapes what a
// URL cannot carry), except the four characters that would change the query's meaning: "&" and "#" would
// cut the parameter short, "%" would be decoded as an escape and "+" as a space. None of them can be part
// of a multi-byte character (whose bytes after the first are 0x30 or above), so this is safe on our text.
std::string DirParameter(std::string_view dir) {
    std::string out;
    for (char c : dir) {
        switch (c) {
            case '%': out += "%25"; break;
            case '&': out += "%26"; break;
            case '#': out += "%23"; break;
            case '+': out += "%2B"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

ShareClient::ShareClient(HttpTransport& transport) : transport_(&transport) {}

std::string ShareClient::StripSlashes(std::string_view text, bool forward) const { return ::StripSlashes(text, forward); }
std::string ShareClient::MakeLogId() const { return ::MakeLogId(); }
std::string ShareClient::RandomDigits(int count) const { return ::RandomDigits(count); }
int ShareClient::ReadErrno(std::string_view response) const { return ::ReadErrno(response); }
std::string ShareClient::ErrorMessage(int errorNumber) const { return ::ErrorMessage(errorNumber); }

bool ShareClient::ClearCookies() {
    cookies_.clear();
    return true;
}

// Every request to the service goes over plain http to the host and port of the link; an address the
// service gave as a path is taken relative to that host.
std::string ShareClient::ServiceUrl(std::string_view address) const {
    if (!address.empty() && address[0] == '/') return serviceBase_ + std::string(address);
    std::size_t scheme = address.find("://");
    std::size_t firstSlash = address.find('/');
    if (scheme != std::string_view::npos && scheme < firstSlash) address.remove_prefix(scheme + 3);
    return "http://" + std::string(address);
}

int ShareClient::VerifySharePassword(std::string& shareUrl, std::string_view password, std::string_view vcode) {
    if (serviceBase_.empty()) serviceBase_ = "http://" + std::string(Authority(shareUrl));  // called on its own
    const std::string before = shareUrl;
    // R2: one variable for both responseHeaders and location. It ends as the Location target when the
    // answer redirects, and as the raw header block when it does not (responseHeaders is written first).
    const std::string probeUrl = ServiceUrl(shareUrl);
    HttpRequest(*transport_, {.url = probeUrl, .cookies = &cookies_, .responseHeaders = &shareUrl, .noRedirect = true,
                              .location = &shareUrl});
    // An answer without a redirect leaves the header block behind. When the address was already the long
    // one (a second attempt after a captcha was asked for), it is still the right one: keep it, or the
    // verification below would go out without shareid and uk.
    if (shareUrl.rfind("HTTP/", 0) == 0 && Contains(before, "shareid=") && Contains(before, "uk=")) shareUrl = before;

    std::string shareid = TextBetween(shareUrl, "shareid=", "&");
    std::string uk = TextBetween(shareUrl + "&", "uk=", "&");

    const std::string url = serviceBase_ + "/share/verify?shareid=" + shareid + "&uk=" + uk + "&t=" + UnixTimestamp() +
                            "&bdstoken=null&channel=chunlei&clienttype=0&web=1&app_id=" + kAppId +
                            "&logid=" + MakeLogId();
    const std::string body = "pwd=" + std::string(password) + "&vcode=" + std::string(vcode) + "&vcode_str=" + vcode_str_;
    const std::string referer = "Referer:" + shareUrl;
    std::string answer = HttpRequest(*transport_, {.url = url, .method = 1, .body = body, .cookies = &cookies_,
                                                   .extraHeaders = referer});
    vcode_str_.clear();
    return ReadErrno(answer);
}

int ShareClient::ListDirectory(std::string_view uk, std::string_view shareid, std::string_view dir,
                               std::vector<ShareFileRecord>& records) {
    return ListDirectoryAt(uk, shareid, dir, records, 0);
}

int ShareClient::NoteListingFailure(int error, std::string_view dir) {
    if (error != 0 && listingFailure_.error == 0) listingFailure_ = ListingFailure{error, std::string(dir)};
    return error;
}

int ShareClient::FetchListingPage(const std::string& url, JsonObject& json) {
    for (int attempt = 1;; ++attempt) {
        std::string status;
        std::string answer = HttpRequest(*transport_, {.url = url, .cookies = &cookies_, .statusText = &status});
        const int failure = HttpFailureNumber(status);
        if (failure != 0) {
            if (attempt == 1 && WorthRetrying(failure)) continue;
            return failure;
        }
        if (int e = ReadErrno(answer); e != 0) return e;
        // Whatever is not an object with a list (an error page, a cut or garbled answer) lists nothing, and
        // must not pass for an empty folder.
        if (!json.Parse(answer) || json.TypeOf("list") != JsonObject::kTypeArray) return -998;
        return 0;
    }
}

int ShareClient::ListDirectoryAt(std::string_view uk, std::string_view shareid, std::string_view dir,
                                 std::vector<ShareFileRecord>& records, int depth) {
    // A folder holds more than one page when it has more than kListPageSize entries: ask for the next page
    // until one comes back short, so no entry is silently left out. A failed page ends this folder (its
    // later pages would be asked for from a list we no longer know the position in) but not its siblings.
    if (records.size() >= static_cast<std::size_t>(maxEntries_)) return NoteListingFailure(kListTruncated, dir);
    int result = 0;
    if (StopNow()) return kCancelled;
    std::string previousFirstId;
    for (int page = 1; page <= kMaxListPages; ++page) {
        if (StopNow()) return kCancelled;
        const std::string url = serviceBase_ + "/share/list?uk=" + std::string(uk) + "&shareid=" + std::string(shareid) +
                                "&order=server_filename&desc=1&showempty=0&web=1&page=" + std::to_string(page) +
                                "&num=" + std::to_string(kListPageSize) + "&dir=" + DirParameter(dir) + "&t=0." +
                                RandomDigits(16) + "&bdstoken=null&channel=chunlei&clienttype=0&web=1&app_id=" +
                                kAppId + "&logid=" + MakeLogId();
        JsonObject json;
        if (int failure = FetchListingPage(url, json); failure != 0) {
            NoteListingFailure(failure, dir);
            return result != 0 ? result : failure;
        }
        int m = ToInt(json.Get("list.length"));
        std::string firstId = m > 0 ? json.Get("list[0].fs_id", true) : std::string();
        if (page > 1 && !firstId.empty() && firstId == previousFirstId) break;  // a service ignoring page
        previousFirstId = firstId;
        const EntryPaths& p = Paths();
        for (int i = 0; i < m; ++i) {
            if (records.size() >= static_cast<std::size_t>(maxEntries_)) {
                NoteListingFailure(kListTruncated, dir);
                return result != 0 ? result : kListTruncated;
            }
            ShareFileRecord record;
            record.size = json.GetAt(p.list, i, p.size);
            record.path = json.GetAt(p.list, i, p.path);
            record.fs_id = json.GetAt(p.list, i, p.fsId, true);
            record.isdir = json.GetAt(p.list, i, p.isdir);
            record.app_id = kAppId;
            record.server_filename = json.GetAt(p.list, i, p.name);
            records.push_back(record);
            Progress(static_cast<int>(records.size()), 0);
            if (record.isdir != "1") continue;
            int below = depth < maxFolderDepth_ ? ListDirectoryAt(uk, shareid, record.path, records, depth + 1)
                                                : NoteListingFailure(kListTruncated, record.path);
            if (result == 0) result = below;
        }
        if (m < kListPageSize) break;
    }
    return result;
}

bool ShareClient::StopNow() {
    if (!stopped_ && stopRequested_ && stopRequested_()) stopped_ = true;
    return stopped_;
}

int ShareClient::FetchCaptcha(ByteSet& image, int errorNumber) {
    std::string prod;
    if (errorNumber == -62) {
        prod = "shareverify";
    } else if (errorNumber == -20) {
        prod = "pan";
    } else {
        return -999;
    }
    const std::string url = serviceBase_ + "/api/getcaptcha?prod=" + prod + "&web=1&t=0." + RandomDigits(16) +
                            "&bdstoken=null&channel=chunlei&clienttype=0&web=1&app_id=" + kAppId +
                            "&logid=" + MakeLogId();
    std::string answer = HttpRequest(*transport_, {.url = url});  // made without the jar
    int e = ReadErrno(answer);
    if (e == 0) {
        const std::string address = StripSlashes(TextBetween(answer, "vcode_img\":\"", "\""));
        vcode_str_ = TextBetween(answer, "vcode_str\":\"", "\"");
        // A plain GET of whatever address the answer named, as a browser fetches a picture.
        ByteSet bytes;
        if (!address.empty()) {
            HttpRequest(*transport_, {.url = address, .extraHeaders = "User-Agent: Mozilla/5.0\r\nAccept: */*",
                                      .rawBody = &bytes});
        }
        image = std::move(bytes);
    }
    return e;
}

int ShareClient::ResolveShare(std::string& shareUrl, std::vector<ShareFileRecord>& records, int& index,
                              std::string_view password, std::string_view vcode) {
    serviceBase_ = "http://" + std::string(Authority(shareUrl));
    JsonObject json;
    stopped_ = false;
    if (StopNow()) return kCancelled;

    const std::string pageUrl = ServiceUrl(shareUrl);  // R1
    std::string page = HttpRequest(*transport_, {.url = pageUrl, .cookies = &cookies_});
    if (Contains(page, PageMissing())) page = HttpRequest(*transport_, {.url = pageUrl, .cookies = &cookies_});
    if (Contains(page, LinkGone())) return -997;
    if (Contains(page, CodeWanted())) {
        int verified = VerifySharePassword(shareUrl, password, vcode);
        if (verified != 0) return verified;
        const std::string again = ServiceUrl(shareUrl);  // R4, with the cookie the verification set
        page = HttpRequest(*transport_, {.url = again, .cookies = &cookies_});
    }

    std::string sekey = SekeyFromJar(cookies_);
    std::string extra = sekey.empty() ? std::string() : "{\"sekey\":\"" + sekey + "\"}";

    if (!json.Parse(TextBetween(page, "yunData.setData(", ");"))) return -998;
    const std::string sign = json.Get("sign");
    const std::string timestamp = json.Get("timestamp");
    const std::string bdstoken = json.Get("bdstoken");
    const std::string uk = json.Get("uk");
    const std::string shareid = json.Get("shareid");
    const std::string logid = MakeLogId();
    const int n = ToInt(json.Get("file_list.list.length"));

    // Filling: only a new resolution builds the list; a list left by an earlier call is completed (and what
    // its listings missed is still remembered).
    if (records.empty()) listingFailure_ = ListingFailure{};
    if (records.empty() && n >= 1) {
        int listed = n;
        if (listed > maxEntries_) {
            listed = maxEntries_;
            NoteListingFailure(kListTruncated, "/");
        }
        records.resize(static_cast<std::size_t>(listed));
        const EntryPaths& p = Paths();
        for (int i = 0; i < listed; ++i) {
            ShareFileRecord& r = records[static_cast<std::size_t>(i)];
            r.size = json.GetAt(p.pageList, i, p.size);
            r.path = json.GetAt(p.pageList, i, p.path);
            r.fs_id = json.GetAt(p.pageList, i, p.fsId, true);
            r.isdir = json.GetAt(p.pageList, i, p.isdir);
            r.app_id = json.GetAt(p.pageList, i, p.appId);
            r.parent_path = json.GetAt(p.pageList, i, p.parentPath);
            r.parent_dir = UrlDecode(r.parent_path, true);
            r.server_filename = json.GetAt(p.pageList, i, p.name);
            if (r.isdir == "1") {
                std::string dir = r.path;  // r does not survive the appends
                ListDirectory(uk, shareid, dir, records);
                if (stopped_) return kCancelled;
            }
        }
    }
    Progress(static_cast<int>(records.size()), 0);

    // Download addresses, one request per file from index on; index always names the current record.
    const int count = static_cast<int>(records.size());
    if (index < 1) index = 1;
    int addressed = 0;  // files that have their address, for the progress report
    for (int k = 1; k < index && k <= count; ++k) addressed += records[static_cast<std::size_t>(k - 1)].isdir == "0";
    for (; index <= count; ++index) {
        ShareFileRecord& r = records[static_cast<std::size_t>(index - 1)];
        if (r.isdir != "0") continue;
        if (StopNow()) return kCancelled;
        const std::string url = serviceBase_ + "/api/sharedownload?sign=" + sign + "&timestamp=" + timestamp +
                                "&bdstoken=" + bdstoken + "&channel=chunlei&clienttype=0&web=1&app_id=" + r.app_id +
                                "&logid=" + logid;
        const std::string body = "encrypt=0&product=share&uk=" + uk + "&primaryid=" + shareid + "&vcode_input=" +
                                 std::string(vcode) + "&vcode_str=" + vcode_str_ + "&extra=" + extra +
                                 "&fid_list=%5B" + r.fs_id + "%5D";
        const std::string referer = "Referer:" + shareUrl;
        std::string answer = HttpRequest(*transport_, {.url = url, .method = 1, .body = body, .cookies = &cookies_,
                                                       .extraHeaders = referer});
        int e = ReadErrno(answer);
        vcode_str_.clear();
        if (e != 0) return e;
        r.dlink = StripSlashes(TextBetween(answer, "dlink\":\"", "\""));
        Progress(count, ++addressed);
    }
    // Every address is in; a folder that could not be listed still makes the list incomplete.
    return listingFailure_.error;
}
