// ShareHttp — the one door through which ShareClient talks to the network.
//
// ShareClient builds every request of the share service and reads every answer itself; the exchange is
// delegated to a ShareHttpFunction, which in the program is HttpRequest over WinHTTP (DefaultShareHttp,
// ShareHttp_win.cpp) and in native tests a loopback client. A call carries exactly what ShareClient hands to
// HttpRequest, including out-parameters that may name the same variable: the function must write them in
// HttpRequest's order (responseHeaders, then location; then the jar; then rawBody), because
// VerifySharePassword passes one variable as both responseHeaders and location.
#pragma once

#include <functional>
#include <string>

#include "http/TextCodec.h"

struct ShareHttpCall {
    std::string url;
    int method = 0;                         // 0 GET, 1 POST
    std::string body;
    std::string* cookies = nullptr;         // the jar: sent as Cookie and merged with the answer's cookies
    std::string extraHeaders;               // header lines joined by CR LF, no trailing CR LF
    std::string* responseHeaders = nullptr;
    bool noRedirect = false;
    std::string* location = nullptr;
    std::string* statusText = nullptr;
    ByteSet* rawBody = nullptr;
};

// Performs the call and returns the answer's body as our text; empty text on failure.
using ShareHttpFunction = std::function<std::string(const ShareHttpCall&)>;

#ifdef _WIN32
// HttpRequest with the call's arguments.
ShareHttpFunction DefaultShareHttp();
#endif
