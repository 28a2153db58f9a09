// HttpTransport — the platform operations one HTTP exchange is made of, as HttpRequest uses them.
//
// On Windows they are WinHTTP's functions of the same names (WinHttpTransport_win.cpp), one for one: the
// request logic in HttpRequest.cpp decides which operations run, with which values, and what a failure of
// each means, and the transport only carries the call out. Tests put a fake here to fail any chosen step
// and to check that every handle that was opened is closed again. Each operation reports success or
// failure and nothing else; the reason for a failure is of no interest to the caller.
//
// Handles are opaque values; 0 is "no handle". Text crosses this interface as UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using TransportHandle = std::uintptr_t;

// The parts of an address the URL splitter yields.
struct CrackedUrl {
    int scheme = 0;          // 1 http, 2 https (WinHTTP's INTERNET_SCHEME numbers)
    std::u16string host;
    std::uint16_t port = 0;  // the scheme's default when the address names none
    std::u16string path;     // "/a/b", may be empty for "http://host"
    std::u16string extra;    // "?query#fragment", may be empty
};

class HttpTransport {
public:
    static constexpr int kSchemeHttps = 2;
    static constexpr std::uint32_t kAccessNoProxy = 1;     // WINHTTP_ACCESS_TYPE_NO_PROXY
    static constexpr std::uint32_t kAccessNamedProxy = 3;  // WINHTTP_ACCESS_TYPE_NAMED_PROXY
    static constexpr std::uint32_t kFlagSecure = 0x800000;  // WINHTTP_FLAG_SECURE
    static constexpr std::uint32_t kTargetServer = 0;       // WINHTTP_AUTH_TARGET_SERVER
    static constexpr std::uint32_t kTargetProxy = 1;        // WINHTTP_AUTH_TARGET_PROXY
    static constexpr std::uint32_t kSchemeBasic = 1;        // WINHTTP_AUTH_SCHEME_BASIC
    static constexpr std::uint32_t kOptionDisableFeature = 63;  // WINHTTP_OPTION_DISABLE_FEATURE
    static constexpr std::uint32_t kOptionEnableFeature = 79;   // WINHTTP_OPTION_ENABLE_FEATURE
    static constexpr std::uint32_t kDisableCookies = 1;         // WINHTTP_DISABLE_COOKIES
    static constexpr std::uint32_t kDisableRedirects = 2;       // WINHTTP_DISABLE_REDIRECTS
    static constexpr std::uint32_t kEnableSslRevocation = 1;    // WINHTTP_ENABLE_SSL_REVOCATION
    static constexpr std::uint32_t kAddOrReplace = 0x20000000u | 0x80000000u;  // ADDREQ_FLAG_ADD | _REPLACE

    virtual ~HttpTransport() = default;

    virtual bool CheckPlatform() = 0;
    virtual bool CrackUrl(std::u16string_view url, CrackedUrl& parts) = 0;
    // proxy: empty for no proxy (access type 1). No user agent, no bypass list, synchronous.
    virtual TransportHandle Open(std::uint32_t accessType, std::u16string_view proxy) = 0;
    virtual TransportHandle Connect(TransportHandle session, std::u16string_view host, std::uint16_t port) = 0;
    // Default HTTP version, no referrer, no accept types.
    virtual TransportHandle OpenRequest(TransportHandle connection, std::u16string_view verb,
                                        std::u16string_view objectName, std::uint32_t flags) = 0;
    virtual bool SetTimeouts(TransportHandle request, int resolveMs, int connectMs, int sendMs, int receiveMs) = 0;
    virtual bool SetCredentials(TransportHandle request, std::uint32_t target, std::uint32_t scheme,
                                std::u16string_view user, std::u16string_view password) = 0;
    virtual bool SetOption(TransportHandle request, std::uint32_t option, std::uint32_t value) = 0;
    virtual bool AddRequestHeaders(TransportHandle request, std::u16string_view headers, std::uint32_t flags) = 0;
    virtual bool SendRequest(TransportHandle request, std::string_view body) = 0;
    virtual bool ReceiveResponse(TransportHandle request) = 0;
    virtual bool QueryDataAvailable(TransportHandle request, std::uint32_t& available) = 0;
    // Reads up to buffer.size() bytes into buffer; read = the count actually read.
    virtual bool ReadData(TransportHandle request, std::string& buffer, std::uint32_t& read) = 0;
    // The raw response header block (CR LF separated), asked for its size first, then fetched.
    virtual bool QueryRawHeaders(TransportHandle request, std::u16string& headers) = 0;
    virtual void CloseHandle(TransportHandle handle) = 0;  // a 0 handle is fine

    // Lets the calling thread handle its pending window messages (keeps that thread's windows responsive
    // during a long exchange); nothing to do where there are none.
    virtual void ProcessPendingMessages() = 0;
};

// Closes its transport handle when it goes out of scope.
class ScopedTransportHandle {
public:
    explicit ScopedTransportHandle(HttpTransport& transport, TransportHandle handle = 0)
        : transport_(transport), handle_(handle) {}
    ~ScopedTransportHandle() { transport_.CloseHandle(handle_); }
    ScopedTransportHandle(const ScopedTransportHandle&) = delete;
    ScopedTransportHandle& operator=(const ScopedTransportHandle&) = delete;
    TransportHandle get() const { return handle_; }
    void reset(TransportHandle handle) {
        transport_.CloseHandle(handle_);
        handle_ = handle;
    }
    explicit operator bool() const { return handle_ != 0; }

private:
    HttpTransport& transport_;
    TransportHandle handle_;
};

// The transport of this platform: WinHTTP on Windows. Elsewhere a transport whose CheckPlatform fails, so
// a request ends at its first stage. Shared and stateless: safe to use from several threads.
HttpTransport& SystemHttpTransport();
