#include "tests/share/LoopbackHttpTransport.h"

#include <algorithm>
#include <cstdlib>

#include "http/Cookies.h"
#include "base/TextCodec.h"
#include "tools/testserver/Socket.h"

namespace {

// Folds only ASCII letters and ignores the locale, which is enough for header names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Tries every start offset and returns npos when the searched text is longer than text.
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < what.size() && same; ++k) same = Lower(text[i + k]) == Lower(what[k]);
        if (same) return i;
    }
    return std::string_view::npos;
}

std::string Utf8(std::u16string_view s) { return Utf16ToUtf8(s); }

// Non-ASCII bytes, blanks and control characters percent-escaped, as WinHTTP sends an object name.
std::string WireObject(const std::string& utf8) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : utf8) {
        unsigned char u = static_cast<unsigned char>(c);
        // Escapes space, control bytes and every byte from 0x80 up, so a space becomes %20 and
        // 0xE5 becomes %E5; everything else is sent as is.
        if (u >= 0x80 || u <= 0x20) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

struct Answer {
    // This stays false unless a complete head, ending in an empty line, was read.
    bool ok = false;
    int status = 0;
    std::string head;  // status line and header lines, each with CR LF, then the empty line
    std::string body;
};

// Searching for CR LF plus the name and a colon skips the status line and finds the first such
// header, whatever its case. Adding 3 plus the name's length steps over CR, LF and the colon.
// Since the head ends with CR LF CR LF, an end is always found, and leading spaces are then
// trimmed.
std::string HeaderValue(const std::string& head, std::string_view name) {
    std::size_t at = FindNoCase(head, "\r\n" + std::string(name) + ":");
    if (at == std::string::npos) return {};
    at += 3 + name.size();
    std::size_t end = head.find("\r\n", at);
    std::string v = head.substr(at, end - at);
    while (!v.empty() && v[0] == ' ') v.erase(0, 1);
    return v;
}

Answer Exchange(const std::string& host, std::uint16_t port, const std::string& verb, const std::string& object,
                const std::string& headers, std::string_view body) {
    Answer a;
    if (host != "127.0.0.1" && host != "localhost") return a;  // nothing else is reachable from a test
    testserver::Socket socket = testserver::Socket::ConnectLoopback(port);
    if (!socket.Valid()) return a;
    // Caller headers must each end with CR LF, which AddRequestHeaders ensures. Content-Length is
    // always sent, even as 0, and Connection: close lets the read below run to end of stream.
    std::string request = verb + " " + WireObject(object) + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                          "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + std::string(body);
    if (!socket.SendAll(request)) return a;
    std::string raw;
    char buffer[65536];
    long n;
    while ((n = socket.Receive(buffer, sizeof buffer)) > 0) raw.append(buffer, static_cast<std::size_t>(n));
    std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return a;
    a.head = raw.substr(0, headEnd + 4);
    // "HTTP/1.1 " is 9 characters, so for "HTTP/1.1 404 Not Found" atoi reads 404.
    a.status = std::atoi(raw.c_str() + 9);
    std::string rest = raw.substr(headEnd + 4);
    // Each chunk is a hex size line, the data and CR LF, and decoding stops at a zero size or a
    // missing line; trailers are ignored. For "5\r\nhello\r\n0\r\n\r\n", it takes "hello", moves
    // to offset 10, reads size 0 and stops.
    if (FindNoCase(HeaderValue(a.head, "Transfer-Encoding"), "chunked") != std::string::npos) {
        std::size_t at = 0;
        for (;;) {
            std::size_t lineEnd = rest.find("\r\n", at);
            if (lineEnd == std::string::npos) break;
            std::size_t size = std::strtoul(rest.substr(at, lineEnd - at).c_str(), nullptr, 16);
            if (size == 0) break;
            a.body += rest.substr(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
    } else {
        a.body = rest;
        std::string length = HeaderValue(a.head, "Content-Length");
        // The body is cut to Content-Length when that is shorter than what arrived; a longer
        // Content-Length keeps everything received.
        if (!length.empty()) a.body.resize(std::min<std::size_t>(rest.size(), std::strtoul(length.c_str(), nullptr, 10)));
    }
    // A HEAD answer carries no body, whatever its headers say.
    if (verb == "HEAD") a.body.clear();
    a.ok = true;
    return a;
}

}  // namespace

LoopbackHttpTransport& LoopbackHttpTransport::Instance() {
    // A function-local static, so every caller shares one transport and its handle map.
    static LoopbackHttpTransport transport;
    return transport;
}

LoopbackHttpTransport::Object* LoopbackHttpTransport::Find(TransportHandle handle, int kind) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    // Returns null for an unknown handle or one of another kind.
    return it != objects_.end() && it->second.kind == kind ? &it->second : nullptr;
}

bool LoopbackHttpTransport::CrackUrl(std::u16string_view url, CrackedUrl& parts) {
    std::string u = Utf8(url);
    std::size_t schemeEnd = u.find("://");
    if (schemeEnd == std::string::npos) return false;
    std::string scheme = u.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), Lower);
    if (scheme != "http" && scheme != "https") return false;
    parts.scheme = scheme == "https" ? kSchemeHttps : 1;
    std::string rest = u.substr(schemeEnd + 3);
    std::size_t pathStart = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, pathStart);
    if (authority.empty()) return false;
    std::string after = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    std::size_t extraStart = after.find_first_of("?#");
    std::string path = after.substr(0, extraStart);
    std::string extra = extraStart == std::string::npos ? std::string() : after.substr(extraStart);
    std::size_t colon = authority.rfind(':');
    int port = parts.scheme == kSchemeHttps ? 443 : 80;
    if (colon != std::string::npos) {
        port = std::atoi(authority.c_str() + colon + 1);
        authority.resize(colon);
    }
    if (port <= 0 || port > 65535) return false;
    parts.host = Utf8ToUtf16(authority);
    parts.port = static_cast<std::uint16_t>(port);
    parts.path = Utf8ToUtf16(path);
    parts.extra = Utf8ToUtf16(extra);
    return true;
}

// The arguments are ignored; only a session handle is created.
TransportHandle LoopbackHttpTransport::Open(std::uint32_t, std::u16string_view) {
    std::lock_guard lock(mutex_);
    TransportHandle h = next_++;
    objects_[h].kind = 1;
    return h;
}

// Fails with handle 0 unless session is a live session. The host and port are copied so that later
// requests can take them from the connection.
TransportHandle LoopbackHttpTransport::Connect(TransportHandle session, std::u16string_view host, std::uint16_t port) {
    if (!Find(session, 1)) return 0;
    std::lock_guard lock(mutex_);
    TransportHandle h = next_++;
    Object& o = objects_[h];
    o.kind = 2;
    o.host = Utf8(host);
    o.port = port;
    return h;
}

TransportHandle LoopbackHttpTransport::OpenRequest(TransportHandle connection, std::u16string_view verb,
                                                   std::u16string_view objectName, std::uint32_t flags) {
    Object* c = Find(connection, 2);
    if (!c) return 0;
    std::lock_guard lock(mutex_);
    TransportHandle h = next_++;
    Object& o = objects_[h];
    o.kind = 3;
    o.host = c->host;
    o.port = c->port;
    o.verb = Utf8(verb);
    o.object = Utf8(objectName);
    // A secure request is still created, but SendRequest then refuses it.
    o.secure = (flags & kFlagSecure) != 0;
    return h;
}

bool LoopbackHttpTransport::SetOption(TransportHandle request, std::uint32_t option, std::uint32_t value) {
    Object* o = Find(request, 3);
    if (!o) return false;
    // Only the disable-cookies and disable-redirects bits are recorded; any other option is
    // accepted and has no effect.
    if (option == kOptionDisableFeature && (value & kDisableCookies)) o->noCookies = true;
    if (option == kOptionDisableFeature && (value & kDisableRedirects)) o->noRedirects = true;
    return true;
}

bool LoopbackHttpTransport::AddRequestHeaders(TransportHandle request, std::u16string_view headers, std::uint32_t) {
    Object* o = Find(request, 3);
    if (!o) return false;
    std::string lines = Utf8(headers);
    // Closes the last line with CR LF when it lacks one, so that Exchange can append its own
    // headers after it.
    if (!lines.empty() && lines.substr(lines.size() - 2) != "\r\n") lines += "\r\n";
    o->headers += lines;
    return true;
}

bool LoopbackHttpTransport::SendRequest(TransportHandle request, std::string_view body) {
    Object* o = Find(request, 3);
    if (!o || o->secure) return false;
    std::string host = o->host;
    std::uint16_t port = o->port;
    std::string verb = o->verb;
    std::string object = o->object;
    // Redirects change the target, verb and body locally, leaving the stored request as it was.
    std::string sendBody(body);
    std::string hopCookies;  // what the transport's own cookie handling picked up while following
    Answer a;
    for (int hop = 0; hop < 10; ++hop) {
        // Each hop starts again from the caller's headers and merges in what earlier hops
        // collected.
        std::string headers = o->headers;
        if (!hopCookies.empty()) {
            std::size_t at = FindNoCase(headers, "\r\nCookie: ");
            // A Cookie header at the very start has no CR LF before it. Otherwise the offset moves
            // past the CR LF to reach "Cookie".
            if (headers.rfind("Cookie: ", 0) == 0) at = 0;
            else if (at != std::string::npos) at += 2;
            if (at == std::string::npos) {
                headers += "Cookie: " + hopCookies + "\r\n";
            } else {
                std::size_t end = headers.find("\r\n", at);
                // Skipping 8 characters passes "Cookie: " to reach the caller's cookie list, into
                // which the hop cookies are merged.
                std::string jar = headers.substr(at + 8, end - at - 8);
                MergeCookies(jar, hopCookies);
                headers.replace(at, end - at, "Cookie: " + jar);
            }
        }
        a = Exchange(host, port, verb, object, headers, sendBody);
        if (!a.ok) return false;
        std::string location = HeaderValue(a.head, "Location");
        bool redirect = a.status == 301 || a.status == 302 || a.status == 303 || a.status == 307 || a.status == 308;
        // Stops on a non-redirect status, a redirect without Location, or when redirects are
        // disabled; the caller then gets that answer as it came.
        if (o->noRedirects || !redirect || location.empty()) break;
        if (!o->noCookies) {
            std::string scratch, status, returned, loc;
            // The cookies a redirect sets are gathered, so the next hop sends them.
            ReadResponseHeaders(a.head, scratch, status, returned, loc);
            MergeCookies(hopCookies, returned);
        }
        // Any Location that does not start with '/' is parsed as a full URL. A redirect to https,
        // or one that cannot be parsed, fails the whole send.
        if (location[0] != '/') {
            CrackedUrl next;
            if (!CrackUrl(Utf8ToUtf16(location), next) || next.scheme == kSchemeHttps) return false;
            host = Utf8(next.host);
            port = next.port;
            object = Utf8(next.path.empty() ? u"/" : next.path) + Utf8(next.extra);
        } else {
            object = location;
        }
        // A 301, 302 or 303 is followed with a body-less GET, while 307 and 308 keep the verb and
        // the body.
        if (a.status != 307 && a.status != 308) {
            verb = "GET";
            sendBody.clear();
        }
    }
    // When all ten hops redirect, the last redirect answer is what gets stored.
    o->answered = true;
    o->responseHead = a.head;
    o->responseBody = a.body;
    return true;
}

bool LoopbackHttpTransport::ReceiveResponse(TransportHandle request) {
    Object* o = Find(request, 3);
    // Only reports whether SendRequest stored an answer; nothing is read here.
    return o && o->answered;
}

bool LoopbackHttpTransport::QueryDataAvailable(TransportHandle request, std::uint32_t& available) {
    Object* o = Find(request, 3);
    if (!o) return false;
    // Reports at most 8192 bytes per call, and 0 once the body has been read to its end.
    available = static_cast<std::uint32_t>(std::min<std::size_t>(o->responseBody.size() - o->readOffset, 8192));
    return true;
}

bool LoopbackHttpTransport::ReadData(TransportHandle request, std::string& buffer, std::uint32_t& read) {
    Object* o = Find(request, 3);
    if (!o) return false;
    // Copies no more than the caller's buffer size, advances the read offset, and reports 0 at the
    // end.
    std::size_t n = std::min(buffer.size(), o->responseBody.size() - o->readOffset);
    std::copy_n(o->responseBody.data() + o->readOffset, n, buffer.data());
    o->readOffset += n;
    read = static_cast<std::uint32_t>(n);
    return true;
}

bool LoopbackHttpTransport::QueryRawHeaders(TransportHandle request, std::u16string& headers) {
    Object* o = Find(request, 3);
    if (!o || !o->answered) return false;
    // Returns the stored head, status line included, converted from UTF-8 to UTF-16.
    headers = Utf8ToUtf16(o->responseHead);
    return true;
}

void LoopbackHttpTransport::CloseHandle(TransportHandle handle) {
    std::lock_guard lock(mutex_);
    // Erases only this handle. Closing a session or a connection leaves the handles made from it
    // in place.
    objects_.erase(handle);
}
