// HttpConnection — our own HTTP/1.1 client connection over a plain socket: the transfer path. A
// Content-Length body is received straight into the caller's buffer (no copy); chunked and close-delimited
// bodies go through HttpResponseParser. The connection is kept for the next request when the server
// allows it and the previous body was read to its end.
#pragma once

#include <vector>

#include "engine/xldl/HttpResponseParser.h"
#include "engine/xldl/HttpStream.h"

namespace xldl {

class HttpConnection : public HttpStream {
public:
    HttpConnection();
    NetError Open(const Url& url, const std::string& extraHeaders, ResponseHead* head) override;
    long ReadBody(char* buffer, size_t size, NetError* error) override;
    bool Reusable() const override;
    void Abort() override { socket_.Abort(); }
    void ClearAbort() override { socket_.ClearAbort(); }
    void Drop() override;

    static constexpr int kConnectTimeoutMs = 10000;

private:
    NetError SendRequest(const Url& url, const std::string& extraHeaders);
    NetError ReadHead(ResponseHead* head);

    Socket socket_;
    std::string host_;
    uint16_t port_ = 0;
    HttpResponseParser parser_;
    std::vector<char> in_;  // bytes received but not yet parsed
    size_t inPos_ = 0, inEnd_ = 0;
    const char* pending_ = nullptr;  // parsed body bytes not yet handed out (inside in_)
    size_t pendingLen_ = 0;
    bool broken_ = true;
};

}  // namespace xldl
