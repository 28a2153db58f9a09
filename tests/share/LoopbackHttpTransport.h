// LoopbackHttpTransport — an HttpTransport for native tests: carries HttpRequest's exchanges over plain
// sockets to 127.0.0.1, so the whole request logic (header defaults, cookie rules, aliased out-parameters,
// charset step) runs as in the program, with the platform's part done the way WinHTTP does it:
//   - the object name's non-ASCII characters and blanks go out percent-escaped as UTF-8;
//   - redirects are followed (up to 10; 301/302/303 turn into GET without body) unless option 63 with 2 was
//     set, and while following, the cookies the hops set are sent on (unless option 63 with 1 was set);
//   - the header block comes back as the final answer's headers.
// https is refused (SendRequest fails): tests talk to loopback servers only.
#pragma once

#include <map>
#include <mutex>

#include "http/HttpTransport.h"

class LoopbackHttpTransport : public HttpTransport {
public:
    bool CheckPlatform() override { return true; }
    bool CrackUrl(std::u16string_view url, CrackedUrl& parts) override;
    TransportHandle Open(std::uint32_t accessType, std::u16string_view proxy) override;
    TransportHandle Connect(TransportHandle session, std::u16string_view host, std::uint16_t port) override;
    TransportHandle OpenRequest(TransportHandle connection, std::u16string_view verb, std::u16string_view objectName,
                                std::uint32_t flags) override;
    bool SetTimeouts(TransportHandle, int, int, int, int) override { return true; }
    bool SetCredentials(TransportHandle, std::uint32_t, std::uint32_t, std::u16string_view, std::u16string_view) override {
        return true;
    }
    bool SetOption(TransportHandle request, std::uint32_t option, std::uint32_t value) override;
    bool AddRequestHeaders(TransportHandle request, std::u16string_view headers, std::uint32_t flags) override;
    bool SendRequest(TransportHandle request, std::string_view body) override;
    bool ReceiveResponse(TransportHandle request) override;
    bool QueryDataAvailable(TransportHandle request, std::uint32_t& available) override;
    bool ReadData(TransportHandle request, std::string& buffer, std::uint32_t& read) override;
    bool QueryRawHeaders(TransportHandle request, std::u16string& headers) override;
    void CloseHandle(TransportHandle handle) override;
    void ProcessPendingMessages() override {}

    static LoopbackHttpTransport& Instance();

private:
    struct Object {
        int kind = 0;  // 1 session, 2 connection, 3 request
        std::string host;
        std::uint16_t port = 0;
        std::string verb;
        std::string object;  // UTF-8
        bool secure = false;
        bool noCookies = false;
        bool noRedirects = false;
        std::string headers;  // request header lines, each with CR LF
        bool answered = false;
        std::string responseHead;
        std::string responseBody;
        std::size_t readOffset = 0;
    };
    Object* Find(TransportHandle handle, int kind);

    std::mutex mutex_;
    std::map<TransportHandle, Object> objects_;
    TransportHandle next_ = 1;
};
