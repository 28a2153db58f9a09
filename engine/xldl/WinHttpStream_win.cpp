// WinHttpStream — https for the engine through WinHTTP (the platform's TLS), behind the same HttpStream
// interface as our plain connection. WinHTTP keeps its own connection pool, so each Open is a new request
// on a session and connection handle that live as long as the stream. Redirects are not followed here:
// the task follows them itself, as for http.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/UniqueResource.h"
#include "engine/xldl/HttpStream.h"
#include "engine/xldl/Utf8Wide_win.h"

namespace xldl {
namespace {

using UniqueInternet = UniqueNullable<HINTERNET, WinHttpCloseHandle>;

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

NetError FromWinHttp(DWORD e) {
    switch (e) {
        case ERROR_WINHTTP_TIMEOUT: return NetError::kTimeout;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return NetError::kResolve;
        case ERROR_WINHTTP_CANNOT_CONNECT: return NetError::kRefused;
        case ERROR_WINHTTP_OPERATION_CANCELLED: return NetError::kAborted;
        case ERROR_WINHTTP_CONNECTION_ERROR: return NetError::kReset;
        default: return NetError::kOther;
    }
}

class WinHttpStream : public HttpStream {
public:
    NetError Open(const Url& url, const std::string& extraHeaders, ResponseHead* head) override {
        CloseRequest();
        aborted_ = false;
        if (!session_) {
            session_.reset(WinHttpOpen(L"Quillet-xldl/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
            if (!session_) return NetError::kOther;
            WinHttpSetTimeouts(session_.get(), 10000, 10000, 20000, 20000);
        }
        if (!connect_ || host_ != url.host || port_ != url.port) {
            connect_.reset(WinHttpConnect(session_.get(), Wide(url.host).c_str(), url.port, 0));
            if (!connect_) return FromWinHttp(GetLastError());
            host_ = url.host;
            port_ = url.port;
        }
        HINTERNET request = WinHttpOpenRequest(connect_.get(), L"GET", Wide(url.target).c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
        if (!request) return FromWinHttp(GetLastError());
        request_.store(request);
        DWORD feature = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
        std::wstring headers = Wide("Accept-Encoding: identity\r\n" + extraHeaders);
        if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request, nullptr)) {
            NetError e = aborted_ ? NetError::kAborted : FromWinHttp(GetLastError());
            CloseRequest();
            return e;
        }
        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
        head->status = static_cast<int>(status);
        head->headers.clear();
        head->contentLength = -1;
        DWORD bytes = 0;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                            WINHTTP_NO_HEADER_INDEX);
        std::wstring raw(bytes / sizeof(wchar_t) + 1, L'\0');
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &bytes,
                                WINHTTP_NO_HEADER_INDEX)) {
            std::string text = Narrow(raw.substr(0, bytes / sizeof(wchar_t)));
            size_t at = text.find("\r\n");  // skip the status line
            while (at != std::string::npos && at + 2 < text.size()) {
                size_t end = text.find("\r\n", at + 2);
                std::string line = text.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
                size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string value = line.substr(colon + 1);
                    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
                    head->headers.emplace_back(line.substr(0, colon), value);
                    if (EqualsNoCase(line.substr(0, colon), "Content-Length")) {
                        head->contentLength = 0;
                        for (char c : value)
                            if (c >= '0' && c <= '9') head->contentLength = head->contentLength * 10 + (c - '0');
                    }
                }
                at = end;
            }
        }
        if (head->Find("Transfer-Encoding")) head->contentLength = -1;
        complete_ = false;
        return NetError::kNone;
    }

    long ReadBody(char* buffer, size_t size, NetError* error) override {
        HINTERNET request = request_.load();
        if (!request) {
            *error = NetError::kAborted;
            return -1;
        }
        DWORD got = 0;
        DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (!WinHttpReadData(request, buffer, want, &got)) {
            *error = aborted_ ? NetError::kAborted : FromWinHttp(GetLastError());
            return -1;
        }
        if (got == 0) complete_ = true;
        return static_cast<long>(got);
    }

    bool Reusable() const override { return complete_; }

    void Abort() override {
        aborted_ = true;
        CloseRequest();  // closing the handle makes a blocked call on it return
    }

    void Drop() override { CloseRequest(); }

    ~WinHttpStream() override { CloseRequest(); }

private:
    void CloseRequest() {
        HINTERNET request = request_.exchange(nullptr);
        if (request) WinHttpCloseHandle(request);
    }

    UniqueInternet session_, connect_;
    std::atomic<HINTERNET> request_{nullptr};
    std::atomic<bool> aborted_{false};
    std::string host_;
    uint16_t port_ = 0;
    bool complete_ = false;
};

}  // namespace

std::unique_ptr<HttpStream> MakeWinHttpStream() { return std::make_unique<WinHttpStream>(); }

}  // namespace xldl
