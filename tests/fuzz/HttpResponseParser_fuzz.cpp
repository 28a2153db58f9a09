// A server's answer to the download engine, through its response parser. Input: one byte that chooses how
// the bytes arrive (the size of the pieces), then the response. Beyond memory safety it checks what the
// parser promises: body bytes never exceed the input, a Content-Length body is exactly that long, and the
// outcome (state, status, body) does not depend on how the bytes were split.
//
// The engine's sources are not part of quillet_core (xldl.dll stands alone), so the parser is compiled
// into this target directly.
#include "engine/xldl/HttpResponseParser.cpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

namespace {

struct Outcome {
    xldl::HttpResponseParser::State state;
    int status;
    std::string body;
    int64_t contentLength;
    xldl::HttpResponseParser::Framing framing;
};

Outcome Run(const std::string& wire, size_t piece, bool head, bool closeAtEnd) {
    xldl::HttpResponseParser p;
    p.Reset(head);
    std::string body;
    size_t at = 0;
    using State = xldl::HttpResponseParser::State;
    while (at < wire.size() && p.GetState() != State::kDone && p.GetState() != State::kError) {
        size_t n = std::min(piece, wire.size() - at);
        size_t used = 0;
        while (used < n && p.GetState() != State::kDone && p.GetState() != State::kError) {
            const char* b = nullptr;
            size_t bl = 0;
            size_t u = p.Parse(wire.data() + at + used, n - used, &b, &bl);
            FUZZ_CHECK(u <= n - used);
            FUZZ_CHECK(bl == 0 || (b >= wire.data() + at + used && b + bl <= wire.data() + at + used + u));
            body.append(b ? b : "", bl);
            if (u == 0) break;
            used += u;
        }
        at += used;
        if (used < n) break;
    }
    if (closeAtEnd && p.GetState() != State::kDone && p.GetState() != State::kError) p.Finish();
    return {p.GetState(), p.Status(), body, p.ContentLength(), p.GetFraming()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = 1 + (data[0] & 0x1F);
    bool head = (data[0] & 0x40) != 0;
    bool closeAtEnd = (data[0] & 0x80) != 0;
    const std::string wire(reinterpret_cast<const char*>(data + 1), size - 1);

    Outcome whole = Run(wire, wire.size() + 1, head, closeAtEnd);
    Outcome split = Run(wire, piece, head, closeAtEnd);
    FUZZ_CHECK(whole.body.size() <= wire.size());
    FUZZ_CHECK(whole.state == split.state);
    FUZZ_CHECK(whole.status == split.status);
    FUZZ_CHECK(whole.body == split.body);
    using State = xldl::HttpResponseParser::State;
    if (whole.state == State::kDone && whole.framing == xldl::HttpResponseParser::Framing::kLength)
        FUZZ_CHECK(static_cast<int64_t>(whole.body.size()) == whole.contentLength);
    return 0;
}
