// ShareClient — talks to the cloud-disk share service for the Application: from a share link and its
// extraction code to the list of shared files with their direct download addresses.
//
// ResolveShare runs the whole conversation, each request through HttpRequest over the client's transport
// (WinHTTP in the program; tests hand in a loopback one):
//   R1  GET the share link; "页面不存在" → once more; "链接不存在" → -997;
//   "请输入提取密码" → VerifySharePassword: R2 the short link without following its redirect (the address
//       it points at, with shareid= and uk=, replaces shareUrl), R3 POST /share/verify (sets BDCLND);
//       R4 GET the share address again, now with the cookie;
//   the page's "yunData.setData({...});" object → sign, timestamp, bdstoken, uk, shareid, file_list (-998
//       when it cannot be read); the sekey is the BDCLND cookie's value;
//   R5  GET /share/list for every shared folder, page after page, depth first;
//   R6  POST /api/sharedownload for every file from `index` on: its dlink.
// A folder whose listing fails (an errno, a cut connection or time-out even after one retry, an answer that
// is not a listing) does not stop the resolution: the rest is listed and every address fetched, but the
// first such failure is kept (FirstListingFailure) and becomes the result when everything else succeeded,
// so a list with missing entries never passes for complete. One resolution holds at most kMaxEntries
// entries and kMaxFolderDepth levels of folders; reaching either is such a failure too (kListTruncated).
// The service host is the host and port of the link as typed; every request to it goes over plain http.
// The cookie jar travels with every request but the captcha's; -62 (verification) and -20 (download
// address) ask for a captcha, which FetchCaptcha fetches; the characters go into the next ResolveShare.
//
// Errors are the service's errno (0 success), our own -996 to -999, or the numbered failure (700-713) of a
// listing request that failed (see ErrorMessage). Nothing is locked: one ShareClient serves one thread at a
// time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TextCodec.h"
#include "share/ShareFileRecord.h"
#include "http/HttpTransport.h"
#include "script/JsonObject.h"

class ShareClient {
public:
    static constexpr int kMaxEntries = 100000;   // records of one resolution, so no service can exhaust memory
    static constexpr int kMaxFolderDepth = 64;   // a listing that names a folder inside itself ends somewhere
    static constexpr int kListTruncated = -996;  // the result when either bound cut the list short
    static constexpr int kCancelled = -995;      // the caller asked the resolution to stop

    // The first folder whose listing failed in the current resolution: its error number (0: none) and its
    // path (our text; the share page itself when its own list was cut at kMaxEntries).
    struct ListingFailure {
        int error = 0;
        std::string dir;
    };

    // The transport must outlive the client; SystemHttpTransport() is WinHTTP.
    explicit ShareClient(HttpTransport& transport = SystemHttpTransport());
    virtual ~ShareClient() = default;
    ShareClient(const ShareClient&) = default;
    ShareClient& operator=(const ShareClient&) = default;

    // Text helpers the requests use (TextFunctions, RequestIds), offered here as the service's client does.
    std::string StripSlashes(std::string_view text, bool forward = false) const;
    std::string MakeLogId() const;
    std::string RandomDigits(int count = 0) const;
    int ReadErrno(std::string_view response) const;

    // R2 and R3: shareUrl becomes the address the short link redirects to; the answer's BDCLND cookie
    // enters the jar. The pending captcha token is sent along with vcode and then forgotten.
    int VerifySharePassword(std::string& shareUrl, std::string_view password, std::string_view vcode = {});
    // Appends the entries of dir and of every folder below it (depth first) to records. Returns the first
    // failure among those listings (0 when every one succeeded).
    int ListDirectory(std::string_view uk, std::string_view shareid, std::string_view dir,
                      std::vector<ShareFileRecord>& records);
    std::string GetCookies() const { return cookies_; }
    bool ClearCookies();
    // For errorNumber -62 or -20: stores a captcha token and fills image with its picture; -999 otherwise
    // (and no request is made).
    int FetchCaptcha(ByteSet& image, int errorNumber);
    std::string ErrorMessage(int errorNumber) const;
    // See the summary above. records: empty for a new resolution, or the list an earlier call filled;
    // index: 1-based position where the download addresses start, on return where they stopped (or the
    // number of records plus 1).
    int ResolveShare(std::string& shareUrl, std::vector<ShareFileRecord>& records, int& index,
                     std::string_view password = {}, std::string_view vcode = {});

    // The captcha token FetchCaptcha stored and the next verification or download request will send.
    const std::string& vcode_str() const { return vcode_str_; }
    // Kept until the next resolution builds a new list, so a resumed one (after a captcha) still reports it.
    const ListingFailure& FirstListingFailure() const { return listingFailure_; }
    // Asked before every request of a resolution: true stops it there with kCancelled (the records found so
    // far stay, and `index` says how far the addresses got). For a worker thread the user can stop.
    void SetStopCheck(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }
    // Told after every entry listed and every address fetched: (entries found, files given their address).
    void SetProgressHook(std::function<void(int found, int addressed)> progress) { progress_ = std::move(progress); }

    // Lower bounds than kMaxEntries and kMaxFolderDepth (for tests of what reaching them does).
    void SetListLimits(int maxEntries, int maxFolderDepth) {
        maxEntries_ = maxEntries;
        maxFolderDepth_ = maxFolderDepth;
    }

private:
    std::string ServiceUrl(std::string_view address) const;
    int ListDirectoryAt(std::string_view uk, std::string_view shareid, std::string_view dir,
                        std::vector<ShareFileRecord>& records, int depth);
    // One page of a listing, retried once when the connection was cut or timed out. 0 and the parsed
    // answer, or the failure: the errno, the request's numbered failure, or -998 for an answer that is
    // not a listing.
    int FetchListingPage(const std::string& url, JsonObject& json);
    int NoteListingFailure(int error, std::string_view dir);
    // True when the caller asked to stop (remembered for the rest of the resolution).
    bool StopNow();
    void Progress(int found, int addressed) const {
        if (progress_) progress_(found, addressed);
    }

    HttpTransport* transport_;
    std::string vcode_str_;
    std::string cookies_;
    std::string serviceBase_;  // "http://host[:port]" of the link being resolved
    ListingFailure listingFailure_;
    int maxEntries_ = kMaxEntries;
    int maxFolderDepth_ = kMaxFolderDepth;
    std::function<bool()> stopRequested_;
    std::function<void(int, int)> progress_;
    bool stopped_ = false;
};
