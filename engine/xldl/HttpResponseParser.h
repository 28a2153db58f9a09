// HttpResponseParser — an incremental parser of one HTTP/1.x response from an untrusted server.
//
// Bytes are fed as they arrive, split anywhere. The head (status line and headers, 1xx interim answers
// skipped) is collected under hard limits; the body's framing is decided from it (Content-Length, chunked,
// or until the connection closes) and body bytes are handed back as spans inside the caller's buffer, so a
// Content-Length body is never copied. Anything malformed - a bad status line, conflicting lengths, a
// header or chunk-size line that runs on, an overflowing number - ends in kError with a reason; nothing
// here asserts, throws or allocates without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xldl {

class HttpResponseParser {
public:
    enum class State { kHead, kBody, kDone, kError };
    enum class Framing { kNone, kLength, kChunked, kUntilClose };

    static constexpr size_t kMaxHeadBytes = 64 * 1024;
    static constexpr size_t kMaxHeaders = 128;

    struct Header {
        std::string name;
        std::string value;
    };

    // Starts over for a new response; noBody for the answer to a HEAD request.
    void Reset(bool noBody = false);

    // Consumes a prefix of data and returns its length. When body bytes are among them, *body and *bodyLen
    // point at them (one span per call, inside data); otherwise *bodyLen is 0. Call again with the rest
    // until everything is consumed or the state is kDone or kError.
    size_t Parse(const char* data, size_t len, const char** body, size_t* bodyLen);

    // The connection closed: a body that runs until close is complete now; anything else still open is an
    // error (a response cut short). Returns State() == kDone.
    bool Finish();

    State GetState() const { return state_; }
    const char* Error() const { return error_; }
    int Status() const { return status_; }
    Framing GetFraming() const { return framing_; }
    // Declared Content-Length (-1 when there is none or the body is chunked).
    int64_t ContentLength() const { return contentLength_; }
    // Body bytes still expected in kLength framing.
    uint64_t LengthRemaining() const { return remaining_; }
    // May the connection carry another request once this response is complete?
    bool KeepAlive() const { return keepAlive_; }
    const std::vector<Header>& Headers() const { return headers_; }
    // Value of the first header with that name (ASCII case ignored), or nullptr.
    const std::string* Find(std::string_view name) const;

    // Tells the parser that the caller consumed n body bytes itself, reading them straight off the
    // connection in kLength framing (the fast path).
    void ConsumedBodyDirectly(uint64_t n);

private:
    bool TakeLine(const char* data, size_t len, size_t* used, std::string_view* line, size_t limit);
    bool HeadLine(std::string_view line);
    bool StatusLine(std::string_view line);
    bool EndOfHead();
    bool ChunkSizeLine(std::string_view line);
    void Fail(const char* why);

    enum class Step { kStatus, kHeaders, kLengthBody, kChunkSize, kChunkData, kChunkEnd, kTrailers, kCloseBody };

    State state_ = State::kHead;
    Step step_ = Step::kStatus;
    Framing framing_ = Framing::kNone;
    const char* error_ = "";
    bool noBody_ = false;
    int status_ = 0;
    int minor_ = 1;
    bool keepAlive_ = false;
    int64_t contentLength_ = -1;
    uint64_t remaining_ = 0;
    size_t headBytes_ = 0;
    std::string line_;  // a line split across calls
    std::vector<Header> headers_;
};

}  // namespace xldl
