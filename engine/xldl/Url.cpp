/*
 * Turns text into a Url and resolves redirect targets against one. ParseUrl trims the text, splits
 * it into scheme, authority and target, drops any user-info, checks the port and host characters,
 * lowercases scheme and host, and passes the target through CleanTarget. ResolveLocation hands
 * absolute and scheme-relative locations back to ParseUrl; any other location keeps the base's
 * scheme, host and port and replaces only the target. HostHeader leaves out the port when it is
 * the scheme's default, and ToString joins the parts back together.
 */
#include "engine/xldl/Url.h"

#include <cctype>

namespace xldl {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Percent-encodes every byte a request target may not carry literally; existing escapes stay as they are.
std::string CleanTarget(std::string_view raw) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : raw) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Everything from '#' on is dropped, so "/a#b" becomes "/a".
        if (c == '#') break;  // a fragment is never sent
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    // This keeps the target from being empty: "" becomes "/" and "?q=1" becomes "/?q=1".
    if (out.empty() || out[0] != '/') out.insert(out.begin(), '/');
    return out;
}

// Every scheme except "https" gets 80; ParseUrl only lets "http" and "https" through.
uint16_t DefaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

}  // namespace

std::string Url::HostHeader() const {
    // For example, https on 443 gives "example.com", while https on 8443 gives "example.com:8443".
    if (port == DefaultPort(scheme)) return host;
    return host + ":" + std::to_string(port);
}

std::string Url::ToString() const { return scheme + "://" + HostHeader() + target; }

bool ParseUrl(std::string_view text, Url* out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    size_t colon = text.find("://");
    if (colon == std::string_view::npos) return false;
    Url url;
    url.scheme = Lower(text.substr(0, colon));
    if (url.scheme != "http" && url.scheme != "https") return false;
    std::string_view rest = text.substr(colon + 3);
    size_t slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    std::string_view target = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // rfind drops everything up to the last '@', so "u:p@h:81" leaves "h:81".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bare "h:" has empty digits and keeps the default port. A host that still contains ':'
    // fails the character check below.
    size_t portColon = authority.rfind(':');
    std::string_view host = authority.substr(0, portColon);
    url.port = DefaultPort(url.scheme);
    if (portColon != std::string_view::npos) {
        std::string_view digits = authority.substr(portColon + 1);
        if (!digits.empty()) {
            unsigned long value = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') return false;
                value = value * 10 + static_cast<unsigned long>(c - '0');
                // Checking after each digit stops the value from overflowing: "65536" is rejected,
                // and "0080" gives 80.
                if (value > 65535) return false;
            }
            if (value == 0) return false;
            url.port = static_cast<uint16_t>(value);
        }
    }
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '-' || c == '.' || c == '_')) return false;
    }
    url.host = Lower(host);
    url.target = CleanTarget(target);
    *out = std::move(url);
    return true;
}

bool ResolveLocation(const Url& base, std::string_view location, Url* out) {
    while (!location.empty() && location.front() == ' ') location.remove_prefix(1);
    if (location.empty()) return false;
    if (location.find("://") != std::string_view::npos) return ParseUrl(location, out);
    if (location.size() >= 2 && location[0] == '/' && location[1] == '/')
        return ParseUrl(base.scheme + ":" + std::string(location), out);
    Url url = base;
    if (location[0] == '/') {
        url.target = CleanTarget(location);
    } else if (location[0] == '?') {
        // The base path is kept and only its query is replaced: "/a/b?x" with "?y" gives "/a/b?y".
        url.target = CleanTarget(base.target.substr(0, base.target.find('?')) + std::string(location));
    } else {
        std::string dir = base.target.substr(0, base.target.find('?'));
        // This keeps the base path up to and including its last '/'. The target always starts with
        // '/', so that slash always exists. For example, "/a/b.zip?x" with "c.zip" gives
        // "/a/c.zip".
        dir = dir.substr(0, dir.rfind('/') + 1);
        url.target = CleanTarget(dir + std::string(location));
    }
    *out = std::move(url);
    return true;
}

}  // namespace xldl
