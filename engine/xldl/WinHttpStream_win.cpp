// WinHttpStream — https for the engine through WinHTTP (the platform's TLS), behind the same HttpStream
// interface as our plain connection. Each stream has its own session and connection handle; WinHTTP keeps
// the TLS connection underneath in its pool, so each Open is a new request on it. Redirects are not
// followed here: the task follows them itself, as for http.
//
// Cancelling. WinHTTP wakes a thread blocked in one of its calls only when the handle is closed, and
// closing it from another thread is not safe: handle values are reused, so the owner's next call could
// land on another connection's new request and read that one's body into this segment, a silently
// corrupt file (and under Wine a close does not even wake the blocked call). So the stream runs WinHTTP
// asynchronously, and only the owner's thread ever touches its handles: it starts each call and then
// waits for the call's completion or for the abort event, whichever comes first; on an abort it closes
// the request itself. A read first asks what has already arrived (WinHttpQueryDataAvailable) and then
// reads just that, so no call blocks the owner. Whatever WinHTTP's callbacks write lives in a Call of its
// own that is freed only when WinHTTP reports the request's handle closed, however late that is.
//
// Certificates. A certificate from an unknown authority, an expired one or one for another host (or no
// secure channel at all) ends the request at once with kCertificate: the task reports it and never asks
// again, and no byte from such a server is ever read.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/UniqueResource.h"
#include "base/WinHandles.h"
#include "engine/xldl/HttpStream.h"
#include "engine/xldl/Utf8Wide_win.h"

namespace xldl {
namespace {

using UniqueInternet = UniqueNullable<HINTERNET, WinHttpCloseHandle>;

// A call that takes longer than WinHTTP's own time-outs (connect 10 s, send and receive 20 s) is given up.
constexpr DWORD kCallTimeoutMs = 60000;
constexpr DWORD kReadPiece = 256 << 10;
constexpr DWORD kGatherMs = 20;

NetError FromWinHttp(DWORD e) {
    switch (e) {
        case ERROR_WINHTTP_TIMEOUT: return NetError::kTimeout;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return NetError::kResolve;
        case ERROR_WINHTTP_CANNOT_CONNECT: return NetError::kRefused;
        case ERROR_WINHTTP_OPERATION_CANCELLED: return NetError::kAborted;
        case ERROR_WINHTTP_CONNECTION_ERROR: return NetError::kReset;
        // The certificate is not trusted (Windows names the reason; Wine says only that the secure channel
        // failed), or no secure channel could be agreed: asking again gets the same answer.
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return NetError::kCertificate;
        default: return NetError::kOther;
    }
}

// One request's state shared with WinHTTP's callbacks. Created with the request, deleted by the callback
// that reports the request's handle closing: nothing WinHTTP may still write to goes away before.
struct Call {
    // Set by the callback when the call in flight completed. A call that completes at once calls back on
    // the owner's own thread, inside the call: then the flag alone says so, without the event (each event
    // operation is a round trip to the Wine server, and there is one such call per TLS record).
    std::atomic<bool> completed{false};
    DWORD owner = 0;  // the owner's thread id
    UniqueHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};  // auto-reset: a completion elsewhere
    DWORD status = 0;
    DWORD error = 0;
    DWORD bytes = 0;
    std::vector<char> buffer;  // where WinHttpReadData puts the bytes
};

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    Call* call = reinterpret_cast<Call*>(context);
    if (!call) return;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            delete call;  // the last word about this request
            return;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            call->error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            call->bytes = *static_cast<const DWORD*>(info);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            call->bytes = length;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            break;
        default:
            return;
    }
    call->status = status;
    call->completed.store(true, std::memory_order_release);
    if (GetCurrentThreadId() != call->owner) SetEvent(call->done.get());
}

// A callback that WinHTTP may call on its own threads after the request is gone from our side must find
// this module's code still there: once https is used, the engine stays loaded until the process ends.
void KeepModuleLoaded() {
    static const bool pinned = [] {
        HMODULE self = nullptr;
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                  reinterpret_cast<LPCWSTR>(&OnStatus), &self) != 0;
    }();
    (void)pinned;
}

class WinHttpStream : public HttpStream {
public:
    NetError Open(const Url& url, const std::string& extraHeaders, ResponseHead* head) override {
        CloseRequest();
        if (aborted_) return NetError::kAborted;
        if (!abortEvent_) return NetError::kOther;
        if (!session_) {
            KeepModuleLoaded();
            session_.reset(WinHttpOpen(L"Quillet-xldl/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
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
        std::unique_ptr<Call> call(new (std::nothrow) Call);
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(call.get());
        if (!call || !call->done ||
            !WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
            WinHttpSetStatusCallback(request, OnStatus,
                                     WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                     0) == WINHTTP_INVALID_STATUS_CALLBACK) {
            WinHttpCloseHandle(request);  // no callback is set up to free the call: ours does
            return NetError::kOther;
        }
        request_ = request;
        call_ = call.release();  // from here on WinHTTP's closing callback frees it
        DWORD feature = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
        std::wstring headers = Wide("Accept-Encoding: identity\r\n" + extraHeaders);
        NetError e = NetError::kNone;
        Begin();
        if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                                context))
            e = Failed(GetLastError());
        if (e == NetError::kNone) e = Wait();
        if (e == NetError::kNone) Begin();
        if (e == NetError::kNone && !WinHttpReceiveResponse(request, nullptr)) e = Failed(GetLastError());
        if (e == NetError::kNone) e = Wait();
        if (e != NetError::kNone) return e;
        ReadHead(head);
        return NetError::kNone;
    }

    long ReadBody(char* buffer, size_t size, NetError* error) override {
        if (request_ && aborted_) CloseRequest(), lastError_ = NetError::kAborted;
        if (!request_) {  // given up earlier (the failure showed after the bytes read before it)
            *error = aborted_ ? NetError::kAborted : lastError_;
            return -1;
        }
        // WinHTTP hands out what it has decrypted, one TLS record (16 KiB at most) per question, and asks
        // the connection for more only when asked again. So a read gathers what comes within kGatherMs
        // rather than returning each record on its own: that would cost a wake-up per record.
        DWORD started = GetTickCount();
        size_t total = 0;
        while (total < size && !complete_) {
            if (available_ == 0) {
                if (!queryPending_) {
                    Begin();
                    if (!WinHttpQueryDataAvailable(request_, nullptr)) return Fail(Failed(GetLastError()), error, total);
                    queryPending_ = true;
                }
                if (total > 0) {
                    // hand out what we have once the gathering time is over; the question stays asked
                    DWORD spent = GetTickCount() - started;
                    bool aborted = false;
                    if (!Completed(spent >= kGatherMs ? 0 : kGatherMs - spent, &aborted) || aborted)
                        break;  // not yet (or aborted: the next read says so)
                    if (NetError e = Result(); e != NetError::kNone) return Fail(e, error, total);
                } else if (NetError e = Wait(); e != NetError::kNone) {
                    return Fail(e, error, 0);
                }
                queryPending_ = false;
                available_ = call_->bytes;
                if (available_ == 0) {  // the body is complete
                    complete_ = true;
                    break;
                }
            }
            DWORD want = static_cast<DWORD>(std::min<size_t>({available_, size - total, kReadPiece}));
            if (call_->buffer.size() < want) call_->buffer.resize(std::max<size_t>(want, 64 << 10));
            Begin();
            if (!WinHttpReadData(request_, call_->buffer.data(), want, nullptr)) return Fail(Failed(GetLastError()), error, total);
            if (NetError e = Wait(); e != NetError::kNone) return Fail(e, error, total);
            DWORD got = std::min(call_->bytes, want);
            if (got == 0) {  // what was announced did not come: the connection ended
                CloseRequest();
                lastError_ = NetError::kClosed;
                return Fail(NetError::kClosed, error, total);
            }
            std::memcpy(buffer + total, call_->buffer.data(), got);
            total += got;
            available_ -= got;
        }
        return static_cast<long>(total);
    }

    bool Reusable() const override { return request_ && complete_ && !queryPending_; }

    void Abort() override {
        aborted_ = true;
        if (abortEvent_) SetEvent(abortEvent_.get());  // wakes the owner, who closes its own request
    }

    void ClearAbort() override {
        aborted_ = false;
        if (abortEvent_) ResetEvent(abortEvent_.get());
    }

    void Drop() override { CloseRequest(); }

    ~WinHttpStream() override { CloseRequest(); }

private:
    // Before each call: nothing has completed yet.
    void Begin() {
        call_->owner = GetCurrentThreadId();
        call_->completed.store(false, std::memory_order_relaxed);
    }

    // Waits up to ms for the call in flight to complete; true when it has (an event left over from an
    // earlier completion only makes it look again).
    bool Completed(DWORD ms, bool* aborted) {
        *aborted = false;
        DWORD until = GetTickCount() + ms;
        while (!call_->completed.load(std::memory_order_acquire)) {
            DWORD now = GetTickCount();
            DWORD left = static_cast<int32_t>(until - now) > 0 ? until - now : 0;
            HANDLE handles[2] = {call_->done.get(), abortEvent_.get()};
            DWORD r = WaitForMultipleObjects(2, handles, FALSE, left);
            if (r == WAIT_OBJECT_0 + 1) {
                *aborted = true;
                return call_->completed.load(std::memory_order_acquire);
            }
            if (r != WAIT_OBJECT_0) return call_->completed.load(std::memory_order_acquire);
        }
        return true;
    }

    // Waits for the call in flight; on an abort or after kCallTimeoutMs the owner gives the request up.
    NetError Wait() {
        bool aborted = false;
        if (Completed(kCallTimeoutMs, &aborted) && !aborted) return Result();
        CloseRequest();
        lastError_ = aborted ? NetError::kAborted : NetError::kTimeout;
        return lastError_;
    }

    NetError Result() {
        if (call_->status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return NetError::kNone;
        return Failed(call_->error);
    }

    NetError Failed(DWORD winhttpError) {
        NetError e = aborted_ ? NetError::kAborted : FromWinHttp(winhttpError);
        CloseRequest();
        lastError_ = e;
        return e;
    }

    long Fail(NetError e, NetError* error, size_t delivered) {
        if (delivered > 0) return static_cast<long>(delivered);  // the failure shows on the next read
        *error = e;
        return -1;
    }

    void ReadHead(ResponseHead* head) {
        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
        head->status = static_cast<int>(status);
        head->headers.clear();
        head->contentLength = -1;
        DWORD bytes = 0;
        WinHttpQueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                            WINHTTP_NO_HEADER_INDEX);
        std::wstring raw(bytes / sizeof(wchar_t) + 1, L'\0');
        if (WinHttpQueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                                &bytes, WINHTTP_NO_HEADER_INDEX)) {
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
        available_ = 0;
        queryPending_ = false;
    }

    // The owner's thread only. WinHTTP may go on with the request for a while (a read it had queued); the
    // Call stays with it until its closing callback.
    void CloseRequest() {
        HINTERNET request = request_;
        request_ = nullptr;
        call_ = nullptr;
        complete_ = false;
        available_ = 0;
        queryPending_ = false;
        if (request) WinHttpCloseHandle(request);
    }

    UniqueInternet session_, connect_;
    UniqueHandle abortEvent_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // manual reset: stays up until cleared
    std::atomic<bool> aborted_{false};
    HINTERNET request_ = nullptr;  // the owner's; nobody else closes it
    Call* call_ = nullptr;         // the request's Call, while request_ is open
    DWORD available_ = 0;          // bytes WinHTTP said are there to read
    bool queryPending_ = false;    // WinHttpQueryDataAvailable asked, answer not taken yet
    bool complete_ = false;
    NetError lastError_ = NetError::kOther;  // why the request was given up
    std::string host_;
    uint16_t port_ = 0;
};

}  // namespace

std::unique_ptr<HttpStream> MakeWinHttpStream() { return std::make_unique<WinHttpStream>(); }

}  // namespace xldl
