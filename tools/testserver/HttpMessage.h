// HttpMessage — what the loopback test server receives and what it answers, as plain data.
//
// A Request keeps both the parsed form (method, target, headers in arrival order, decoded body) and the raw
// bytes exactly as they came off the wire, so a test can assert on either. A Response is a scripted answer:
// besides the ordinary status, headers and body it can describe misbehaviour a client must survive: a
// status line of any text, a chunked body, a body cut off by a connection reset, no answer at all.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testserver {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

// ASCII-only case-insensitive equality, as HTTP header names compare.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

struct Request {
    std::string method;   // "GET", "POST", ...
    std::string target;   // the request line's target exactly as sent
    std::string version;  // "HTTP/1.1"
    std::string path;     // the target's path (also for an absolute URI), without the query
    std::string query;    // after the first "?", without it; empty when there is none
    bool absoluteForm = false;    // the target was an absolute URI, as a client sends to a proxy
    std::string authority;        // host[:port] of an absolute URI; empty otherwise
    std::vector<Header> headers;  // in arrival order, names and values as sent (values without edge blanks)
    std::string headBlock;        // the header lines exactly as sent, each with its CR LF, without the request
                                  // line and without the empty line that ends the head
    std::string body;             // the body, de-chunked when it came chunked
    bool chunked = false;         // the body came with Transfer-Encoding: chunked
    std::string raw;              // every byte of this request as received: head and body
    int connection = 0;           // serial number of the connection that carried it (1, 2, ...)

    // The first header of that name (case ignored), or nothing.
    std::optional<std::string> Find(std::string_view name) const;
    // Every value of headers of that name, in order.
    std::vector<std::string> FindAll(std::string_view name) const;
};

class ResponseStream;

struct Response {
    int status = 200;
    std::string reason = "OK";
    std::string statusLine;        // when non-empty: sent verbatim (without CR LF) instead of "HTTP/1.1 status reason"
    std::vector<Header> headers;   // sent in this order, each exactly as given (several Set-Cookie are fine)
    std::string body;              // may hold NUL bytes

    enum class Framing {
        kContentLength,   // Content-Length added from the body's size
        kChunked,         // Transfer-Encoding: chunked added; body sent in chunks of chunkSize bytes
        kCloseDelimited,  // no length at all: the body ends when the server closes the connection
        kAsGiven,         // nothing added: the headers say whatever the scenario wants them to say
    };
    Framing framing = Framing::kContentLength;
    std::size_t chunkSize = 0;     // kChunked: bytes per chunk, 0 = the whole body in one chunk

    // Send the head and only this many body bytes (which must already have reached the client's side),
    // then reset the connection: the client's next read fails.
    std::optional<std::size_t> resetAfterBodyBytes;
    // Answer nothing and keep the connection open until the client gives up or the server stops.
    bool hold = false;
    // Close the connection after this answer (a "Connection: close" header is added).
    bool close = false;
    // When set, the body is produced by this function after the head went out (paced or endless bodies);
    // framing must then be kChunked, kCloseDelimited or kAsGiven with the headers giving the length.
    std::function<void(ResponseStream&)> streamBody;

    Response& With(std::string name, std::string value) {
        headers.push_back({std::move(name), std::move(value)});
        return *this;
    }

    static Response Text(int status, std::string reason, std::string body,
                         std::string contentType = "text/html");
    static Response Redirect(int status, std::string reason, std::string location);
    static Response NotFound();
    static Response Hold();
};

// Handed to Response::streamBody: writes body bytes as they are produced.
class ResponseStream {
public:
    virtual ~ResponseStream() = default;
    virtual bool Write(std::string_view bytes) = 0;  // false once the client is gone (stop producing)
    virtual bool Stopping() const = 0;               // the server is shutting down
};

// Incremental reader of requests from one connection: keeps bytes that arrived beyond one request for the
// next (keep-alive, pipelining).
class RequestReader {
public:
    enum class Result { kRequest, kClosed, kMalformed };
    // receive(buffer, size) behaves like recv: > 0 bytes, 0 closed, < 0 error.
    using ReceiveFunction = std::function<long(char*, std::size_t)>;

    // Reads one complete request. On kMalformed, *why says what was wrong.
    Result Read(const ReceiveFunction& receive, Request& request, std::string* why);

    // Called after a head with "Expect: 100-continue" was read, before its body is awaited: the server
    // answers "100 Continue" from here.
    std::function<void()> onExpectContinue;

private:
    bool Fill(const ReceiveFunction& receive);
    std::string buffer_;
    std::size_t offset_ = 0;  // start of unconsumed bytes in buffer_
};

// The response's head (status line, headers, the framing header, the empty line), and a piece of body framed
// as the response asks (chunked: in chunks of chunkSize, with the terminating chunk when last is true).
std::string SerializeHead(const Response& response);
std::string FrameBody(const Response& response, std::string_view body, bool last);

}  // namespace testserver
