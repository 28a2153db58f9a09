// HttpStream — one connection to a server that carries GET requests one after another (keep-alive), as
// the download task sees it. HttpConnection is ours over plain sockets; https goes through the platform's
// TLS (WinHttpStream_win.cpp), plugged in with SetSecureStreamFactory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/xldl/Socket.h"
#include "engine/xldl/Url.h"

namespace xldl {

struct ResponseHead {
    int status = 0;
    int64_t contentLength = -1;  // -1: none (chunked, or until close)
    std::vector<std::pair<std::string, std::string>> headers;
    const std::string* Find(std::string_view name) const;
};

class HttpStream {
public:
    virtual ~HttpStream() = default;
    // Sends GET url with the extra header lines (each ending in CRLF) and reads the answer's head. Fails
    // with kAborted while an abort is in force (see ClearAbort).
    virtual NetError Open(const Url& url, const std::string& extraHeaders, ResponseHead* head) = 0;
    // > 0 body bytes placed in buffer, 0 the body is complete, < 0 failure (*error says why).
    virtual long ReadBody(char* buffer, size_t size, NetError* error) = 0;
    // Can the next Open reuse this connection (the last body was read to its end, keep-alive)?
    virtual bool Reusable() const = 0;
    // Any thread: make blocked calls return, and every later call fail with kAborted until ClearAbort.
    // Never touches what the owner's thread may be using (an abort only raises a flag and wakes it).
    virtual void Abort() = 0;
    // The owner's thread only, before a new request: forget an earlier abort. Whoever aborted for a
    // reason that outlives the request (a pause) keeps that reason where the owner looks before asking.
    virtual void ClearAbort() = 0;
    // Forget the connection (a body left unread, or a failure).
    virtual void Drop() = 0;
};

std::unique_ptr<HttpStream> MakePlainStream();

// https: a platform supplies a factory; without one, https addresses fail as unsupported.
using SecureStreamFactory = std::unique_ptr<HttpStream> (*)();
void SetSecureStreamFactory(SecureStreamFactory factory);
std::unique_ptr<HttpStream> MakeStreamFor(const Url& url);
#ifdef _WIN32
std::unique_ptr<HttpStream> MakeWinHttpStream();  // https through WinHTTP: WinHttpStream_win.cpp
#endif

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace xldl
