// HttpTransport over WinHTTP: each operation is the WinHTTP function of the same name, called with exactly
// the values HttpRequest chose. Nothing is kept between calls.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "http/HttpRequest.h"
#include "http/HttpTransport.h"

namespace {

static_assert(sizeof(TransportHandle) >= sizeof(HINTERNET));

HINTERNET Native(TransportHandle handle) { return reinterpret_cast<HINTERNET>(handle); }
TransportHandle Opaque(HINTERNET handle) { return reinterpret_cast<TransportHandle>(handle); }

// WinHTTP wants NUL-terminated strings; the views we get need not be.
std::wstring Terminated(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

class WinHttpTransport final : public HttpTransport {
public:
    bool CheckPlatform() override { return WinHttpCheckPlatform() != FALSE; }

    bool CrackUrl(std::u16string_view url, CrackedUrl& parts) override {
        std::wstring address = Terminated(url);
        URL_COMPONENTS components{};
        components.dwStructSize = sizeof components;
        // non-zero lengths with null pointers: WinHTTP points into address and fills in the lengths
        components.dwSchemeLength = static_cast<DWORD>(-1);
        components.dwHostNameLength = static_cast<DWORD>(-1);
        components.dwUrlPathLength = static_cast<DWORD>(-1);
        components.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &components)) return false;
        auto part = [](const wchar_t* at, DWORD length) {
            return at ? std::u16string(at, at + length) : std::u16string();
        };
        parts.scheme = static_cast<int>(components.nScheme);
        parts.host = part(components.lpszHostName, components.dwHostNameLength);
        parts.port = components.nPort;
        parts.path = part(components.lpszUrlPath, components.dwUrlPathLength);
        parts.extra = part(components.lpszExtraInfo, components.dwExtraInfoLength);
        return true;
    }

    // A proxy list of the single entry "http=host:port" is passed as "host:port". For the one request
    // this session carries (HttpRequest names the proxy that way for http addresses only) the two mean the
    // same on Windows, but Wine's WinHTTP does not read the scheme prefix and would look up a server named
    // "http=host".
    TransportHandle Open(std::uint32_t accessType, std::u16string_view proxy) override {
        constexpr std::u16string_view kHttpOnly = u"http=";
        if (proxy.substr(0, kHttpOnly.size()) == kHttpOnly && proxy.find_first_of(u"; =", kHttpOnly.size()) ==
                                                                   std::u16string_view::npos)
            proxy.remove_prefix(kHttpOnly.size());
        std::wstring proxyName = Terminated(proxy);
        return Opaque(WinHttpOpen(nullptr, accessType, proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxyName.c_str(),
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    }

    TransportHandle Connect(TransportHandle session, std::u16string_view host, std::uint16_t port) override {
        return Opaque(WinHttpConnect(Native(session), Terminated(host).c_str(), port, 0));
    }

    TransportHandle OpenRequest(TransportHandle connection, std::u16string_view verb, std::u16string_view objectName,
                                std::uint32_t flags) override {
        return Opaque(WinHttpOpenRequest(Native(connection), Terminated(verb).c_str(), Terminated(objectName).c_str(),
                                         nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    }

    // The receive time-out also bounds the wait for the response headers: that wait has a time-out of its
    // own (WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT), which WinHttpSetTimeouts does not set and which some
    // WinHTTP implementations (Wine's) leave unlimited, so a server that accepts the request and never
    // answers would hold the calling thread for ever.
    bool SetTimeouts(TransportHandle request, int resolveMs, int connectMs, int sendMs, int receiveMs) override {
        if (!WinHttpSetTimeouts(Native(request), resolveMs, connectMs, sendMs, receiveMs)) return false;
        DWORD responseMs = static_cast<DWORD>(receiveMs);
        return WinHttpSetOption(Native(request), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs,
                                sizeof responseMs) != FALSE;
    }

    bool SetCredentials(TransportHandle request, std::uint32_t target, std::uint32_t scheme, std::u16string_view user,
                        std::u16string_view password) override {
        return WinHttpSetCredentials(Native(request), target, scheme, Terminated(user).c_str(),
                                     Terminated(password).c_str(), nullptr) != FALSE;
    }

    bool SetOption(TransportHandle request, std::uint32_t option, std::uint32_t value) override {
        DWORD data = value;
        return WinHttpSetOption(Native(request), option, &data, sizeof data) != FALSE;
    }

    bool AddRequestHeaders(TransportHandle request, std::u16string_view headers, std::uint32_t flags) override {
        std::wstring block = Terminated(headers);
        return WinHttpAddRequestHeaders(Native(request), block.c_str(), static_cast<DWORD>(block.size()), flags) != FALSE;
    }

    bool SendRequest(TransportHandle request, std::string_view body) override {
        // WinHTTP does not write to the optional data; the cast only meets its signature
        void* data = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
        DWORD length = static_cast<DWORD>(body.size());
        return WinHttpSendRequest(Native(request), WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0) != FALSE;
    }

    bool ReceiveResponse(TransportHandle request) override {
        return WinHttpReceiveResponse(Native(request), nullptr) != FALSE;
    }

    bool QueryDataAvailable(TransportHandle request, std::uint32_t& available) override {
        DWORD bytes = 0;
        if (!WinHttpQueryDataAvailable(Native(request), &bytes)) return false;
        available = bytes;
        return true;
    }

    bool ReadData(TransportHandle request, std::string& buffer, std::uint32_t& read) override {
        DWORD bytes = 0;
        if (!WinHttpReadData(Native(request), buffer.data(), static_cast<DWORD>(buffer.size()), &bytes)) return false;
        read = bytes;
        return true;
    }

    bool QueryRawHeaders(TransportHandle request, std::u16string& headers) override {
        DWORD size = 0;  // in bytes; the first call fails with ERROR_INSUFFICIENT_BUFFER and tells the size
        WinHttpQueryHeaders(Native(request), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD capacity = size;
        if (!WinHttpQueryHeaders(Native(request), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                 buffer.data(), &capacity, WINHTTP_NO_HEADER_INDEX))
            return false;
        buffer.resize(capacity / sizeof(wchar_t));
        if (std::size_t nul = buffer.find(L'\0'); nul != std::wstring::npos) buffer.resize(nul);
        headers.assign(buffer.begin(), buffer.end());
        return true;
    }

    void CloseHandle(TransportHandle handle) override {
        if (handle) WinHttpCloseHandle(Native(handle));
    }

    void ProcessPendingMessages() override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {  // not ours to take: leave it for the thread's own loop
                PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};

}  // namespace

HttpTransport& SystemHttpTransport() {
    static WinHttpTransport transport;
    return transport;
}

std::string HttpRequest(const HttpRequestArgs& args) { return HttpRequest(SystemHttpTransport(), args); }
