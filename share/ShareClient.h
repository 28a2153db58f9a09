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
// The service host is the host and port of the link as typed; every request to it goes over plain http.
// The cookie jar travels with every request but the captcha's; -62 (verification) and -20 (download
// address) ask for a captcha, which FetchCaptcha fetches; the characters go into the next ResolveShare.
//
// Errors are the service's errno (0 success) or our own -997, -998, -999 (see ErrorMessage). Nothing is
// locked: one ShareClient serves one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/TextCodec.h"
#include "share/ShareFileRecord.h"
#include "http/HttpTransport.h"

class ShareClient {
public:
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
    // Appends the entries of dir and of every folder below it (depth first) to records.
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

private:
    std::string ServiceUrl(std::string_view address) const;
    int ListDirectoryAt(std::string_view uk, std::string_view shareid, std::string_view dir,
                        std::vector<ShareFileRecord>& records, int depth);

    HttpTransport* transport_;
    std::string vcode_str_;
    std::string cookies_;
    std::string serviceBase_;  // "http://host[:port]" of the link being resolved
};
