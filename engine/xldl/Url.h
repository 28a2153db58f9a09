// Url — the parts of an http/https address the engine needs, and how a redirect's Location resolves
// against the address that answered it. Only what a download needs: no user-info, no IPv6 literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xldl {

struct Url {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case
    uint16_t port = 0;   // explicit or the scheme's default
    std::string target;  // path and query as sent in the request line, never empty ("/" at least)

    bool Secure() const { return scheme == "https"; }
    std::string HostHeader() const;  // host, plus ":port" when it is not the scheme's default
    std::string ToString() const;
};

// False for anything that is not an absolute http(s) address we can request. Bytes a request line cannot
// carry (spaces, controls, non-ASCII) are percent-encoded in the target; CR/LF never reach the wire.
bool ParseUrl(std::string_view text, Url* out);

// A Location header value (absolute, scheme-relative, absolute-path or relative) resolved against base.
bool ResolveLocation(const Url& base, std::string_view location, Url* out);

}  // namespace xldl
