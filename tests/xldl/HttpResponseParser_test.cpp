/*
 * Tests HttpResponseParser by feeding wire text through ParseIn, which cuts it into pieces of a
 * chosen size, collects the body bytes and then reads back the state, status and keep-alive. Every
 * valid response is run at several piece sizes, so the result must not depend on where the bytes
 * are split. Every malformed one must end in kError with keep-alive off. Separate tests cover
 * header lookup, framing, taking body bytes directly and answers to HEAD.
 */
#include "engine/xldl/HttpResponseParser.h"

#include <gtest/gtest.h>

#include <string>

using xldl::HttpResponseParser;

namespace {

struct Parsed {
    HttpResponseParser::State state;
    int status = 0;
    std::string body;
    bool keepAlive = false;
};

// Feeds the response in pieces of `step` bytes (0: all at once), then reports end of stream if asked.
Parsed ParseIn(const std::string& wire, size_t step, bool closeAtEnd, bool head = false) {
    // The head flag tells the parser the request was HEAD, which makes a response with
    // Content-Length end without a body (see AnswerToHeadHasNoBody).
    HttpResponseParser p;
    p.Reset(head);
    Parsed out;
    size_t at = 0;
    // The outer loop hands over one piece of step bytes at a time. It stops early once the parser
    // has finished or failed.
    while (at < wire.size() && p.GetState() != HttpResponseParser::State::kDone &&
           p.GetState() != HttpResponseParser::State::kError) {
        size_t n = step ? std::min(step, wire.size() - at) : wire.size() - at;
        const char* data = wire.data() + at;
        size_t left = n;
        // One Parse call may consume only part of a piece, for example up to the end of the head,
        // so the same piece is offered again until it is used up.
        while (left > 0 && p.GetState() != HttpResponseParser::State::kDone &&
               p.GetState() != HttpResponseParser::State::kError) {
            const char* body = nullptr;
            size_t bodyLen = 0;
            size_t used = p.Parse(data, left, &body, &bodyLen);
            // body points into the bytes just passed and may be null when this call yielded no
            // body.
            out.body.append(body ? body : "", bodyLen);
            data += used;
            left -= used;
            // A call that consumes nothing ends this piece, so the loop cannot spin.
            if (used == 0) break;
        }
        at += n;
    }
    // Finish reports end of stream. It completes a body framed by connection close ("until close")
    // and turns a cut-short head or body into kError.
    if (closeAtEnd && p.GetState() != HttpResponseParser::State::kDone) p.Finish();
    out.state = p.GetState();
    out.status = p.Status();
    out.keepAlive = p.KeepAlive();
    return out;
}

}  // namespace

TEST(HttpResponseParser, ValidResponsesInAnySplit) {
    struct Case {
        const char* name;
        std::string wire;
        bool closeAtEnd;
        int status;
        std::string body;
        bool keepAlive;
    };
    // For example, "chunked wins over length" expects the one chunk "z" despite Content-Length 99.
    // The 204 case expects no body despite Content-Length 10, and an HTTP/1.0 response keeps alive
    // only with Connection: keep-alive.
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 200, "hello", true},
        {"no reason", "HTTP/1.1 206\r\nContent-Length: 2\r\n\r\nab", false, 206, "ab", true},
        {"bare LF lines", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", false, 200, "abc", true},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: v\r\n\r\n",
         false, 200, "abc0123456789", true},
        {"chunked wins over length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n",
         false, 200, "z", true},
        {"until close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, 200, "all of it", false},
        {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false, 200, "x", false},
        {"HTTP/1.0 keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\nx", false, 200, "x", true},
        {"connection close", "HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 1\r\n\r\nx", false, 200, "x", false},
        {"100 continue skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 200, "ok", true},
        {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, 204, "", true},
        {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nab", false, 200, "ab", true},
        {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, 200, "", true},
    };
    for (const Case& c : cases) {
        // Step 0 passes everything at once; steps 1, 2 and 7 split the text inside tokens, line
        // ends and chunk sizes.
        for (size_t step : {size_t(0), size_t(1), size_t(2), size_t(7)}) {
            Parsed p = ParseIn(c.wire, step, c.closeAtEnd);
            EXPECT_EQ(p.state, HttpResponseParser::State::kDone) << c.name << " step " << step;
            EXPECT_EQ(p.status, c.status) << c.name;
            EXPECT_EQ(p.body, c.body) << c.name << " step " << step;
            EXPECT_EQ(p.keepAlive, c.keepAlive) << c.name;
        }
    }
}

TEST(HttpResponseParser, MalformedResponsesAreErrors) {
    struct Case {
        const char* name;
        std::string wire;
        bool closeAtEnd;
    };
    // One header line of 70000 bytes, meant to exceed the parser's limit on the size of a head.
    const std::string longLine = "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n";
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    // Two hundred headers named H0 to H199, each well formed on its own, so only their count can
    // cause the error.
    for (int i = 0; i < 200; ++i) {
        manyHeaders += 'H';
        manyHeaders += std::to_string(i);
        manyHeaders += ": v\r\n";
    }
    // "chunk without CRLF" declares a chunk of 1 byte but sends two before the line end.
    const Case cases[] = {
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", false},
        {"bad status", "HTTP/1.1 2x0 OK\r\n\r\n", false},
        {"status below 100", "HTTP/1.1 099 Huh\r\n\r\n", false},
        {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false},
        {"length overflows", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false},
        {"folded header", "HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", false},
        {"header without name", "HTTP/1.1 200 OK\r\n: x\r\n\r\n", false},
        {"space in header name", "HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", false},
        {"head too large", longLine, false},
        {"too many headers", manyHeaders + "\r\n", false},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false},
        {"chunk size overflows", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n", false},
        {"chunk without CRLF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n", false},
        {"length body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true},
        {"chunked body cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Le", true},
        {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        for (size_t step : {size_t(0), size_t(1), size_t(5)}) {
            Parsed p = ParseIn(c.wire, step, c.closeAtEnd);
            EXPECT_EQ(p.state, HttpResponseParser::State::kError) << c.name << " step " << step;
            // A response that failed to parse must never leave the connection marked for reuse.
            EXPECT_FALSE(p.keepAlive) << c.name;
        }
    }
}

TEST(HttpResponseParser, HeadersAndFramingAreReported) {
    HttpResponseParser p;
    p.Reset();
    // The lowercase name and the spaces around the value check that Find ignores case and that
    // values are trimmed.
    std::string wire = "HTTP/1.1 206 Partial Content\r\ncontent-range:  bytes 0-9/100 \r\nContent-Length: 10\r\nETag: \"x\"\r\n\r\n";
    const char* body = nullptr;
    size_t bodyLen = 0;
    // The whole head is consumed in one call and the parser waits in kBody with no body bytes yet.
    size_t used = p.Parse(wire.data(), wire.size(), &body, &bodyLen);
    EXPECT_EQ(used, wire.size());
    ASSERT_EQ(p.GetState(), HttpResponseParser::State::kBody);
    ASSERT_NE(p.Find("Content-Range"), nullptr);
    EXPECT_EQ(*p.Find("CONTENT-RANGE"), "bytes 0-9/100");
    EXPECT_EQ(p.GetFraming(), HttpResponseParser::Framing::kLength);
    EXPECT_EQ(p.ContentLength(), 10);
    // the fast path: body bytes taken straight off the socket by the caller
    p.ConsumedBodyDirectly(4);
    // 10 declared minus 4 taken leaves 6.
    EXPECT_EQ(p.LengthRemaining(), 6u);
    p.ConsumedBodyDirectly(6);
    EXPECT_EQ(p.GetState(), HttpResponseParser::State::kDone);
    p.ConsumedBodyDirectly(1);  // one byte more than declared is a fault, never a wrap-around
    EXPECT_EQ(p.GetState(), HttpResponseParser::State::kError);
}

// The last argument marks the request as HEAD: Content-Length 1000 still ends with kDone and an
// empty body.
TEST(HttpResponseParser, AnswerToHeadHasNoBody) {
    Parsed p = ParseIn("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 0, false, true);
    EXPECT_EQ(p.state, HttpResponseParser::State::kDone);
    EXPECT_EQ(p.body, "");
}
