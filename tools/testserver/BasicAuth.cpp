// Basic credential checks for scripted routes (server 401 and proxy 407 challenges).
#include <string>

#include "tools/testserver/TestServer.h"

namespace testserver {

namespace {

// Decodes standard base64 up to the first '='. Any other byte outside the alphabet, a blank
// included, empties the whole result. Each character adds six bits, and a byte is emitted whenever
// eight are pending, so "YQ==" gives 'a'.
std::string DecodeBase64(std::string_view text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        std::size_t v = kAlphabet.find(c);
        if (v == std::string::npos) return {};
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Wraps inner so that it runs only when the header decodes to exactly user:password; otherwise the
// handler answers with status and a Basic challenge. expected always contains ':', so an
// undecodable header, which decodes to empty, never passes.
Handler Require(std::string header, int status, std::string reason, std::string challengeHeader, std::string user,
                std::string password, Handler inner) {
    std::string expected = user + ":" + password;
    return [=](const Request& request) {
        std::optional<std::string> given = request.Find(header);
        if (given && DecodeBasic(*given) == expected) return inner(request);
        return Response::Text(status, reason, "credentials required", "text/plain")
            .With(challengeHeader, "Basic realm=\"quillet-test\"");
    };
}

}  // namespace

// The scheme name matches in any case but must be followed by exactly one space; anything else
// gives nothing.
std::optional<std::string> DecodeBasic(std::string_view headerValue) {
    constexpr std::string_view kScheme = "Basic ";
    if (headerValue.size() < kScheme.size() || !EqualsIgnoreCase(headerValue.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    return DecodeBase64(headerValue.substr(kScheme.size()));
}

Handler RequireBasic(std::string user, std::string password, Handler inner) {
    return Require("Authorization", 401, "Unauthorized", "WWW-Authenticate", std::move(user), std::move(password),
                   std::move(inner));
}

Handler RequireProxyBasic(std::string user, std::string password, Handler inner) {
    return Require("Proxy-Authorization", 407, "Proxy Authentication Required", "Proxy-Authenticate",
                   std::move(user), std::move(password), std::move(inner));
}

}  // namespace testserver
