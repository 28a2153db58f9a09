// FakeHttpTransport — an HttpTransport that answers from a script, fails the operation it is told to fail,
// records every call as a line of text, and checks when it is destroyed that every handle it gave out was
// closed exactly once.
#pragma once

#include <string>
#include <vector>

#include "http/HttpTransport.h"

class FakeHttpTransport final : public HttpTransport {
public:
    enum class Op {
        kNone, kCheckPlatform, kCrackUrl, kOpen, kConnect, kOpenRequest, kSetTimeouts, kServerCredentials,
        kProxyCredentials, kCookieOption, kRedirectOption, kAddRequestHeaders, kSendRequest, kReceiveResponse,
        kQueryDataAvailable, kReadData, kQueryRawHeaders,
    };

    ~FakeHttpTransport() override;

    // The script: operations that fail, the answer's header block (our text, CR LF lines) and its body in
    // the pieces QueryDataAvailable reports one by one.
    std::vector<Op> failing;
    int failReadAt = 0;  // with kReadData failing: the read of piece number failReadAt (0 = the first) fails
    std::string headerBlock = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    std::vector<std::string> bodyPieces;
    // After the pieces: a body that never ends, offering this many bytes ("x") each time (0: none).
    std::uint32_t endlessOffer = 0;

    // What happened.
    std::vector<std::string> calls;  // "Open 3 http=p:8", "SetOption 63 1", ... in order
    std::vector<TransportHandle> closed;
    int pumps = 0;
    std::string sentHeaders;  // the block given to AddRequestHeaders, as our text
    std::string sentBody;

    // The call lines that start with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const;

    bool CheckPlatform() override;
    bool CrackUrl(std::u16string_view url, CrackedUrl& parts) override;
    TransportHandle Open(std::uint32_t accessType, std::u16string_view proxy) override;
    TransportHandle Connect(TransportHandle session, std::u16string_view host, std::uint16_t port) override;
    TransportHandle OpenRequest(TransportHandle connection, std::u16string_view verb, std::u16string_view objectName,
                                std::uint32_t flags) override;
    bool SetTimeouts(TransportHandle request, int resolveMs, int connectMs, int sendMs, int receiveMs) override;
    bool SetCredentials(TransportHandle request, std::uint32_t target, std::uint32_t scheme, std::u16string_view user,
                        std::u16string_view password) override;
    bool SetOption(TransportHandle request, std::uint32_t option, std::uint32_t value) override;
    bool AddRequestHeaders(TransportHandle request, std::u16string_view headers, std::uint32_t flags) override;
    bool SendRequest(TransportHandle request, std::string_view body) override;
    bool ReceiveResponse(TransportHandle request) override;
    bool QueryDataAvailable(TransportHandle request, std::uint32_t& available) override;
    bool ReadData(TransportHandle request, std::string& buffer, std::uint32_t& read) override;
    bool QueryRawHeaders(TransportHandle request, std::u16string& headers) override;
    void CloseHandle(TransportHandle handle) override;
    void ProcessPendingMessages() override { ++pumps; }

    static constexpr TransportHandle kSession = 0x51, kConnection = 0x52, kRequest = 0x53;

private:
    bool Fails(Op op) const;
    void Expect(TransportHandle given, TransportHandle expected, const char* operation);
    std::vector<TransportHandle> opened_;
    std::size_t piece_ = 0;
    std::size_t pieceOffset_ = 0;  // bytes of the current piece already read
    int reads_ = 0;
};
