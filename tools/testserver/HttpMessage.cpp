/*
 * Parses HTTP/1.1 requests from a byte stream and serializes responses for the test server.
 * RequestReader pulls bytes through a receive callback into buffer_ and cuts out one request per
 * Read call. Bytes beyond that request stay buffered for the next call, so pipelined requests on
 * one connection are read in turn. A body is decoded from chunked framing or taken by
 * Content-Length, and the raw bytes are kept alongside. On the way out, SerializeHead builds the
 * status line and headers for a chosen framing, and FrameBody wraps body bytes to match it.
 */
#include "tools/testserver/HttpMessage.h"

#include <algorithm>
#include <cstdlib>

namespace testserver {

namespace {

// Caps on the head bytes buffered and on a decoded body; exceeding either makes Read report the
// request as malformed.
constexpr std::size_t kMaxHead = 256 * 1024;
constexpr std::size_t kMaxBody = 256 * 1024 * 1024;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Compares each comma-separated element, trimmed, with token. The loop runs while start <= size,
// so an empty last element is also checked and the loop ends at size + 1. "gzip, chunked" matches
// "chunked"; "chunkedx" does not.
bool ContainsTokenIgnoreCase(std::string_view list, std::string_view token) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        if (EqualsIgnoreCase(TrimBlanks(list.substr(start, comma - start)), token)) return true;
        start = comma + 1;
    }
    return false;
}

// Splits the request target into path/query, recognising the absolute form "http://host:port/path?q".
void SplitTarget(Request& r) {
    std::string_view target = r.target;
    std::size_t schemeEnd = target.find("://");
    if (schemeEnd != std::string_view::npos && target.find('/') > schemeEnd) {
        r.absoluteForm = true;
        std::string_view rest = target.substr(schemeEnd + 3);
        std::size_t slash = rest.find_first_of("/?");
        r.authority = std::string(rest.substr(0, slash));
        target = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    std::size_t question = target.find('?');
    r.path = std::string(target.substr(0, question));
    if (r.path.empty()) r.path = "/";
    r.query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
}

// Accepts at most 12 hex digits, which keeps the value below 2^48 so it cannot overflow. Blanks
// around the digits are trimmed.
bool ParseHex(std::string_view text, std::size_t& value) {
    text = TrimBlanks(text.substr(0, text.find(';')));  // chunk extensions are ignored
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : (Lower(c) >= 'a' && Lower(c) <= 'f') ? Lower(c) - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<std::size_t>(digit);
    }
    return true;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Returns the first header of that name in arrival order, compared without case; FindAll returns
// all of them.
std::optional<std::string> Request::Find(std::string_view name) const {
    for (const Header& h : headers)
        if (EqualsIgnoreCase(h.name, name)) return h.value;
    return std::nullopt;
}

std::vector<std::string> Request::FindAll(std::string_view name) const {
    std::vector<std::string> values;
    for (const Header& h : headers)
        if (EqualsIgnoreCase(h.name, name)) values.push_back(h.value);
    return values;
}

// An empty contentType adds no Content-Type header; Redirect relies on this to send only a
// Location.
Response Response::Text(int status, std::string reason, std::string body, std::string contentType) {
    Response r;
    r.status = status;
    r.reason = std::move(reason);
    r.body = std::move(body);
    if (!contentType.empty()) r.With("Content-Type", std::move(contentType));
    return r;
}

Response Response::Redirect(int status, std::string reason, std::string location) {
    Response r = Text(status, std::move(reason), "", "");
    r.With("Location", std::move(location));
    return r;
}

Response Response::NotFound() { return Text(404, "Not Found", "no route", "text/plain"); }

Response Response::Hold() {
    Response r;
    r.hold = true;
    return r;
}

// ---- reading ----------------------------------------------------------------------------------------------

bool RequestReader::Fill(const ReceiveFunction& receive) {
    // Makes one receive call for up to 16384 bytes. A zero or negative count appends nothing and
    // ends reading.
    char chunk[16384];
    long got = receive(chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

RequestReader::Result RequestReader::Read(const ReceiveFunction& receive, Request& request, std::string* why) {
    auto malformed = [&](const char* reason) {
        if (why) *why = reason;
        return Result::kMalformed;
    };
    request = Request{};
    buffer_.erase(0, offset_);  // drop the previous request; positions below stay valid within this call
    offset_ = 0;

    // the head: everything up to the first empty line (leading empty lines between requests are skipped)
    std::size_t headEnd;
    for (;;) {
        while (buffer_.compare(offset_, 2, "\r\n") == 0) offset_ += 2;
        headEnd = buffer_.find("\r\n\r\n", offset_);
        if (headEnd != std::string::npos) break;
        if (buffer_.size() - offset_ > kMaxHead) return malformed("request head too large");
        bool hadBytes = buffer_.size() > offset_;
        // A close with nothing buffered is the normal end of a connection; a close partway through
        // a head is an error.
        if (!Fill(receive)) return hadBytes ? malformed("connection closed inside a request head") : Result::kClosed;
    }
    std::string_view head(buffer_.data() + offset_, headEnd + 2 - offset_);  // with the last line's CR LF
    // raw starts as the head with its final empty line; body bytes are appended below exactly as
    // received.
    request.raw.assign(buffer_, offset_, headEnd + 4 - offset_);
    offset_ = headEnd + 4;

    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    // sp1 is the first space and sp2 the last, so a target with spaces stays whole: "GET /a b
    // HTTP/1.1" gives "/a b". A line with one space makes them equal and is refused.
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return malformed("bad request line");
    request.method = std::string(requestLine.substr(0, sp1));
    request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    request.version = std::string(requestLine.substr(sp2 + 1));
    if (request.target.empty() || request.version.rfind("HTTP/", 0) != 0) return malformed("bad request line");
    SplitTarget(request);

    request.headBlock = std::string(head.substr(lineEnd + 2));
    std::string_view rest = request.headBlock;
    // Every line ends in CR LF because head kept the last one, so find never returns npos here.
    // head and requestLine point into buffer_, and all their uses end before the body code calls
    // Fill, which can reallocate it.
    while (!rest.empty()) {
        std::size_t end = rest.find("\r\n");
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return malformed("header line without a name");
        request.headers.push_back({std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1)))});
    }

    // the body
    std::optional<std::string> transferEncoding = request.Find("Transfer-Encoding");
    std::optional<std::string> contentLength = request.Find("Content-Length");
    std::optional<std::string> expect = request.Find("Expect");
    bool expectsContinue = expect && EqualsIgnoreCase(*expect, "100-continue");
    // Chunked framing wins when Content-Length is also present. onExpectContinue, if set, runs
    // before any body bytes are awaited.
    if (transferEncoding && ContainsTokenIgnoreCase(*transferEncoding, "chunked")) {
        request.chunked = true;
        if (expectsContinue && onExpectContinue) onExpectContinue();
        std::size_t bodyStart = offset_;
        for (;;) {
            std::size_t sizeEnd;
            while ((sizeEnd = buffer_.find("\r\n", offset_)) == std::string::npos)
                if (!Fill(receive)) return malformed("connection closed inside a chunk size");
            std::size_t size;
            if (!ParseHex(std::string_view(buffer_).substr(offset_, sizeEnd - offset_), size))
                return malformed("bad chunk size");
            // The limit counts the body decoded so far plus the new chunk.
            if (request.body.size() + size > kMaxBody) return malformed("request body too large");
            std::size_t dataStart = sizeEnd + 2;
            if (size == 0) {  // trailers up to an empty line
                for (;;) {
                    while (buffer_.size() < dataStart + 2)
                        if (!Fill(receive)) return malformed("connection closed inside chunk trailers");
                    // Either the zero-size line is followed directly by CR LF, or trailer lines
                    // follow and end at the next empty line. Trailers are skipped and not stored
                    // as headers.
                    if (buffer_.compare(dataStart, 2, "\r\n") == 0) { offset_ = dataStart + 2; break; }
                    std::size_t end = buffer_.find("\r\n\r\n", dataStart);
                    if (end != std::string::npos) { offset_ = end + 4; break; }
                    if (!Fill(receive)) return malformed("connection closed inside chunk trailers");
                }
                break;
            }
            while (buffer_.size() < dataStart + size + 2)
                if (!Fill(receive)) return malformed("connection closed inside a chunk");
            if (buffer_.compare(dataStart + size, 2, "\r\n") != 0) return malformed("chunk not followed by CR LF");
            request.body.append(buffer_, dataStart, size);
            offset_ = dataStart + size + 2;
        }
        // raw gets the chunked bytes with their framing, while body holds only the chunk data.
        request.raw.append(buffer_, bodyStart, offset_ - bodyStart);
    } else if (contentLength) {
        char* end = nullptr;
        // strtoull wraps a leading minus, so "-1" becomes a huge value and fails the size check;
        // trailing text such as "5x" fails the end check.
        unsigned long long length = std::strtoull(contentLength->c_str(), &end, 10);
        if (contentLength->empty() || *end != '\0' || length > kMaxBody) return malformed("bad Content-Length");
        // No interim callback is made for an empty body, since no body bytes would be awaited.
        if (expectsContinue && length > 0 && onExpectContinue) onExpectContinue();
        while (buffer_.size() - offset_ < length)
            if (!Fill(receive)) return malformed("connection closed inside a request body");
        request.body.assign(buffer_, offset_, static_cast<std::size_t>(length));
        request.raw += request.body;
        offset_ += static_cast<std::size_t>(length);
    }
    // Without either header, the body stays empty.
    return Result::kRequest;
}

// ---- writing ----------------------------------------------------------------------------------------------

std::string SerializeHead(const Response& response) {
    // A non-empty statusLine is sent verbatim in place of the line built from status and reason.
    std::string head = response.statusLine.empty()
                           ? "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason
                           : response.statusLine;
    head += "\r\n";
    for (const Header& h : response.headers) head += h.name + ": " + h.value + "\r\n";
    // kContentLength takes the length from body and kChunked announces chunking. kAsGiven adds
    // nothing, leaving the framing to the caller's own headers.
    switch (response.framing) {
    case Response::Framing::kContentLength:
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        break;
    case Response::Framing::kChunked:
        head += "Transfer-Encoding: chunked\r\n";
        break;
    case Response::Framing::kCloseDelimited:
    case Response::Framing::kAsGiven:
        break;
    }
    // Close-delimited framing always announces Connection: close, since the body ends only when
    // the connection does.
    if (response.close || response.framing == Response::Framing::kCloseDelimited) head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// For chunked framing, cuts body into pieces of chunkSize bytes, or one piece when it is 0, each
// prefixed by its length in lowercase hex. With chunkSize 2, "abcde" gives chunks of 2, 2 and 1
// bytes, and last adds the "0" terminator. An empty body yields no data chunk.
std::string FrameBody(const Response& response, std::string_view body, bool last) {
    if (response.framing != Response::Framing::kChunked) return std::string(body);
    static const char kHex[] = "0123456789abcdef";
    std::string framed;
    std::size_t step = response.chunkSize == 0 ? body.size() : response.chunkSize;
    for (std::size_t at = 0; at < body.size(); at += step) {
        std::size_t n = std::min(step, body.size() - at);
        std::string size;
        for (std::size_t v = n; v > 0; v /= 16) size.insert(size.begin(), kHex[v % 16]);
        framed += size + "\r\n";
        framed.append(body.substr(at, n));
        framed += "\r\n";
    }
    if (last) framed += "0\r\n\r\n";
    return framed;
}

}  // namespace testserver
