/*
 * Carries one ShareHttpCall over plain loopback sockets. Perform builds the header lines, then
 * sends one request per hop: SplitUrl checks and splits the address, and Exchange sends the
 * request and reads the whole answer. Cookies set by redirect hops are gathered with
 * ReadResponseHeaders and MergeCookies and sent on the next hop. The final answer's headers fill
 * the caller's out-parameters, its cookies go into the jar, and its body is decoded by its meta
 * charset. Any failure returns an empty string.
 */
#include "tests/share/LoopbackShareHttp.h"

#include <cstdlib>

#include "http/Cookies.h"
#include "http/TextCodec.h"
#include "tools/testserver/Socket.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < what.size() && same; ++k) same = Lower(text[i + k]) == Lower(what[k]);
        if (same) return i;
    }
    return std::string_view::npos;
}

struct Url {
    std::string host;
    int port = 80;
    std::string object;  // path and query
};

bool SplitUrl(const std::string& url, Url& out) {
    if (FindNoCase(url, "http://") != 0) return false;
    std::string rest = url.substr(7);
    std::size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    out.object = slash == std::string::npos ? "/" : rest.substr(slash);
    if (out.object[0] == '?') out.object.insert(0, "/");
    std::size_t colon = authority.rfind(':');
    out.host = authority.substr(0, colon);
    out.port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    return out.host == "127.0.0.1" || out.host == "localhost";
}

// Non-ASCII bytes and blanks of our text escaped as UTF-8, as a Windows transport escapes an object name.
std::string WireObject(const std::string& object) {
    std::string utf8 = TextToUtf8(object);
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Every byte at or above 0x80, every control byte and every space becomes %XY in upper-case
    // hex: a space gives %20, and the UTF-8 bytes C3 A9 give %C3%A9. Every other character, / ? &
    // = included, stays as it is.
    for (char c : utf8) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || u == ' ' || u < 0x20) {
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
    bool ok = false;
    int status = 0;
    std::string headerBlock;  // status line and header lines, each with CR LF, then an empty line
    std::string body;
};

// Each exchange opens a fresh connection and asks the server to close it, so the answer is read
// until the peer closes. Host always carries the port, and Content-Length is always sent, 0 for an
// empty body. ok stays false if the connection, the send or the search for the header end fails.
Answer Exchange(const Url& url, const std::string& method, const std::string& headerLines, const std::string& body) {
    Answer a;
    testserver::Socket socket = testserver::Socket::ConnectLoopback(static_cast<std::uint16_t>(url.port));
    if (!socket.Valid()) return a;
    std::string request = method + " " + WireObject(url.object) + " HTTP/1.1\r\nHost: " + url.host + ":" +
                          std::to_string(url.port) + "\r\n" + headerLines + "Content-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (!socket.SendAll(request)) return a;
    std::string raw;
    char buffer[65536];
    long n;
    while ((n = socket.Receive(buffer, sizeof buffer)) > 0) raw.append(buffer, static_cast<std::size_t>(n));
    std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return a;
    a.headerBlock = raw.substr(0, headEnd + 4);
    // The status code follows the nine characters of "HTTP/1.1 ": for "HTTP/1.1 302 Found", atoi
    // reads 302.
    a.status = std::atoi(raw.c_str() + 9);
    std::string rest = raw.substr(headEnd + 4);
    // Chunked bodies are rebuilt by reading each hex size line, taking that many bytes and
    // skipping the CR LF after them. A size of 0 or a missing line ends the loop, so
    // "5\r\nhello\r\n0\r\n\r\n" gives hello.
    if (FindNoCase(a.headerBlock, "Transfer-Encoding: chunked") != std::string::npos) {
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
        // Otherwise the body is cut to Content-Length when one is given. 17 is the length of
        // "\r\nContent-Length:", so strtoul starts after the colon and skips the blank itself. A
        // body shorter than announced is kept whole.
        std::size_t cl = FindNoCase(a.headerBlock, "\r\nContent-Length:");
        if (cl != std::string::npos) a.body.resize(std::min<std::size_t>(rest.size(), std::strtoul(a.headerBlock.c_str() + cl + 17, nullptr, 10)));
    }
    a.ok = true;
    return a;
}

// The search includes the CR LF before the name, so the status line never matches. 3 + name.size()
// skips the CR LF, the name and the colon, and leading blanks are then dropped. The result is
// empty when the header is absent.
std::string HeaderValue(const std::string& block, std::string_view name) {
    std::size_t at = FindNoCase(block, "\r\n" + std::string(name) + ":");
    if (at == std::string::npos) return {};
    at += 3 + name.size();
    std::size_t end = block.find("\r\n", at);
    std::string v = block.substr(at, end - at);
    while (!v.empty() && v[0] == ' ') v.erase(0, 1);
    return v;
}

// The charset a meta tag names within the first 1024 bytes.
std::string MetaCharset(const std::string& text) {
    std::string head = text.substr(0, 1024);
    // A <meta tag counts only if charset= comes before the next newline; otherwise the next tag is
    // tried. One leading quote or other non-word character is skipped, and the name ends at the
    // first character that is not a letter, digit, _ or -, so <meta charset="utf-8"> gives utf-8.
    for (std::size_t meta = FindNoCase(head, "<meta"); meta != std::string::npos; meta = FindNoCase(head, "<meta", meta + 1)) {
        std::size_t lineEnd = head.find('\n', meta);
        std::size_t at = FindNoCase(head, "charset=", meta);
        if (at == std::string::npos || (lineEnd != std::string::npos && at > lineEnd)) continue;
        at += 8;
        auto word = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'; };
        if (at < head.size() && !word(head[at])) ++at;
        std::size_t end = at;
        while (end < head.size() && word(head[end])) ++end;
        return head.substr(at, end - at);
    }
    return {};
}

std::string Perform(const ShareHttpCall& call) {
    // The caller's lines come first, so its own header wins. Each default is appended only when
    // its name, matched case-insensitively with the blank after the colon, is not there yet.
    std::string headerLines = call.extraHeaders.empty() ? std::string() : call.extraHeaders + "\r\n";
    const std::pair<const char*, const char*> defaults[] = {
        {"User-Agent: ", "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
        {"Accept: ", "Accept: text/html, application/xhtml+xml, */*"},
        {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312"},
        {"Accept-Language: ", "Accept-Language: zh-cn"},
    };
    for (const auto& [key, line] : defaults) {
        if (FindNoCase(headerLines, key) == std::string::npos) headerLines += std::string(line) + "\r\n";
    }
    if (headerLines.find("Content-Type:") == std::string::npos) {
        headerLines += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    if (FindNoCase(headerLines, "Cache-Control: ") == std::string::npos) headerLines += "Cache-Control: no-cache\r\n";
    // hopCookies starts as a copy of the jar and also collects the cookies set by redirect hops.
    // The caller's jar changes only after the loop, and only with the final answer's cookies.
    std::string hopCookies = call.cookies ? *call.cookies : std::string();
    std::string method = call.method == 1 ? "POST" : "GET";
    std::string body = call.body;
    std::string url = call.url;

    Answer a;
    // At most 10 requests are made. If the tenth answer is still a redirect, it is used as the
    // final answer.
    for (int hop = 0; hop < 10; ++hop) {
        Url u;
        if (!SplitUrl(url, u)) return {};
        std::string lines = headerLines;
        if (!hopCookies.empty() && FindNoCase(lines, "Cookie: ") == std::string::npos) lines += "Cookie: " + hopCookies + "\r\n";
        a = Exchange(u, method, lines, body);
        if (!a.ok) return {};
        std::string location = HeaderValue(a.headerBlock, "Location");
        bool redirect = a.status == 301 || a.status == 302 || a.status == 303 || a.status == 307 || a.status == 308;
        if (call.noRedirect || !redirect || location.empty()) break;
        std::string scratch, status, returned, loc;
        ReadResponseHeaders(a.headerBlock, scratch, status, returned, loc);
        MergeCookies(hopCookies, returned);
        url = location[0] == '/' ? "http://" + u.host + ":" + std::to_string(u.port) + location : location;
        if (a.status != 307 && a.status != 308) {
            method = "GET";
            body.clear();
        }
    }

    std::string scratchHeaders, scratchStatus, scratchLocation, returned;
    // Missing out-parameters are bound to scratch strings, so ReadResponseHeaders is called the
    // same way whichever pointers are set, and pointers that alias each other see its writes in
    // its own order.
    std::string& responseHeaders = call.responseHeaders ? *call.responseHeaders : scratchHeaders;
    std::string& statusText = call.statusText ? *call.statusText : scratchStatus;
    std::string& location = call.location ? *call.location : scratchLocation;
    std::string block = Utf8ToText(a.headerBlock);
    ReadResponseHeaders(block, responseHeaders, statusText, returned, location);
    if (call.cookies) MergeCookies(*call.cookies, returned);
    if (call.rawBody) *call.rawBody = a.body;

    // rawBody above got the full body; the text is cut at its first NUL byte. It is converted from
    // UTF-8 only when its meta tag names a charset other than gbk or gb2312, compared with exact
    // case. Without a meta tag the bytes are returned unchanged.
    std::string text = a.body.substr(0, a.body.find('\0'));
    std::string charset = MetaCharset(text);
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") text = Utf8ToText(text);
    return text;
}

}  // namespace

ShareHttpFunction LoopbackShareHttp() { return Perform; }
