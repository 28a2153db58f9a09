/*
 * Feeds raw response bytes through a step machine: TakeLine assembles the status line, headers,
 * chunk-size lines and trailers, while the body steps hand back spans inside the caller's own
 * data. EndOfHead is the turning point: it chooses framing and keep-alive from the collected
 * headers, after which Parse moves on to the body steps. Every malformed input goes through Fail,
 * which records a reason, sets kError and rules out reuse. Parse, Finish and ConsumedBodyDirectly
 * all stop at kError. The caller feeds Parse until the response ends, may report direct reads
 * through ConsumedBodyDirectly, and calls Finish when the connection closes.
 */
#include "engine/xldl/HttpResponseParser.h"

#include <cstring>

namespace xldl {
namespace {

// A chunk-size line, extensions and LF included, may take at most this many bytes.
constexpr size_t kMaxChunkLine = 4096;
// Caps a declared length at 2^62, so the cast to int64_t contentLength_ in EndOfHead always keeps
// the value.
constexpr uint64_t kMaxBodyLength = uint64_t(1) << 62;

// Folds only ASCII A-Z, so bytes above 0x7F must match exactly; different sizes return false
// before any byte is compared.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // std::strchr also finds the terminating NUL when c is '\0', hence the explicit check.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Does a comma-separated header value contain this token (ASCII case ignored)?
bool HasToken(std::string_view value, std::string_view token) {
    // Each comma-separated piece is trimmed and compared, so HasToken("keep-alive, Upgrade",
    // "upgrade") matches on the second piece.
    while (!value.empty()) {
        size_t comma = value.find(',');
        if (EqualNoCase(Trim(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

bool ParseDecimal(std::string_view s, uint64_t* out) {
    // At most 19 digits can never overflow uint64_t (9999999999999999999 is below 2^64); signs,
    // blanks and empty text are refused.
    if (s.empty() || s.size() > 19) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > kMaxBodyLength) return false;
    *out = v;
    return true;
}

}  // namespace

void HttpResponseParser::Reset(bool noBody) {
    *this = HttpResponseParser();
    noBody_ = noBody;
}

void HttpResponseParser::Fail(const char* why) {
    state_ = State::kError;
    error_ = why;
    // A failed response never leaves the connection usable for another request.
    keepAlive_ = false;
}

const std::string* HttpResponseParser::Find(std::string_view name) const {
    for (const Header& h : headers_)
        if (EqualNoCase(h.name, name)) return &h.value;
    return nullptr;
}

// Collects one line ending in LF (CR before it dropped) from data, carrying a partial line in line_.
bool HttpResponseParser::TakeLine(const char* data, size_t len, size_t* used, std::string_view* line, size_t limit) {
    const void* lf = std::memchr(data, '\n', len);
    // take includes the LF; without an LF the whole input is taken and carried over as a partial
    // line.
    size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) + 1 : len;
    // The limit counts the carried part plus this piece with its LF, so a line whose length with
    // LF equals the limit still passes.
    if (line_.size() + take > limit) {
        Fail("line too long");
        *used = take;
        return false;
    }
    *used = take;
    if (!lf) {
        line_.append(data, take);
        return false;
    }
    // With nothing carried, line views data directly with no copy; otherwise it views line_, which
    // must stay untouched until the caller has used the line and cleared it.
    if (line_.empty()) {
        *line = std::string_view(data, take - 1);
    } else {
        line_.append(data, take - 1);
        *line = line_;
    }
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    return true;
}

bool HttpResponseParser::StatusLine(std::string_view line) {
    // HTTP/1.x SP 3DIGIT [SP reason]
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[7] < '0' || line[7] > '9' || line[8] != ' ') {
        Fail("bad status line");
        return false;
    }
    minor_ = line[7] - '0';
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            Fail("bad status code");
            return false;
        }
        status = status * 10 + (line[i] - '0');
    }
    // Refuses codes such as 099, and "HTTP/1.1 200OK", because anything after the code must start
    // with a space.
    if (status < 100 || (line.size() > 12 && line[12] != ' ')) {
        Fail("bad status code");
        return false;
    }
    // Tabs are allowed in the reason phrase; other control bytes and DEL are not.
    for (char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
            Fail("control character in status line");
            return false;
        }
    status_ = status;
    return true;
}

bool HttpResponseParser::HeadLine(std::string_view line) {
    // Parse passes only non-empty lines here, because an empty line ends the head, so front()
    // always has a character.
    if (line.front() == ' ' || line.front() == '\t') {
        Fail("folded header line");  // obsolete folding: refused, as a smuggling vector
        return false;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        Fail("header line without a name");
        return false;
    }
    std::string_view name = line.substr(0, colon);
    for (char c : name)
        if (!IsTokenChar(c)) {
            Fail("bad header name");
            return false;
        }
    // The value loses blanks and tabs at both ends; the name keeps its exact bytes.
    std::string_view value = Trim(line.substr(colon + 1));
    for (char c : value)
        if (c == '\0' || c == '\r' || c == '\n') {
            Fail("control character in header value");
            return false;
        }
    // The count is checked only after the line is otherwise valid; the 129th header fails.
    if (headers_.size() >= kMaxHeaders) {
        Fail("too many headers");
        return false;
    }
    headers_.push_back({std::string(name), std::string(value)});
    return true;
}

bool HttpResponseParser::EndOfHead() {
    // For an interim answer the headers and status are dropped, but headBytes_ is kept, so interim
    // heads count against the same 64 KiB budget.
    if (status_ >= 100 && status_ < 200) {
        if (status_ == 101) {
            Fail("unexpected protocol switch");
            return false;
        }
        // an interim answer (100 Continue, 103 Early Hints): the real one follows
        headers_.clear();
        step_ = Step::kStatus;
        status_ = 0;
        return true;
    }
    const std::string* connection = Find("Connection");
    // HTTP/1.1 stays open unless Connection lists close; HTTP/1.0 stays open only with keep-alive,
    // so a 1.0 response without Connection ends the connection.
    keepAlive_ = minor_ >= 1 ? !(connection && HasToken(*connection, "close"))
                             : (connection && HasToken(*connection, "keep-alive"));

    bool chunked = false, otherCoding = false;
    // Only the last coding of the last Transfer-Encoding header counts: "gzip, chunked" is
    // chunked, while "chunked, gzip" forces a read until close.
    for (const Header& h : headers_) {
        if (!EqualNoCase(h.name, "Transfer-Encoding")) continue;
        std::string_view v = h.value;
        size_t last = v.rfind(',');
        std::string_view lastCoding = Trim(last == std::string_view::npos ? v : v.substr(last + 1));
        chunked = EqualNoCase(lastCoding, "chunked");
        otherCoding = !chunked;
    }
    bool haveLength = false;
    uint64_t length = 0;
    for (const Header& h : headers_) {
        if (!EqualNoCase(h.name, "Content-Length")) continue;
        std::string_view v = h.value;
        while (true) {  // "12, 12" is one length said twice; differing values are an attack or a bug
            size_t comma = v.find(',');
            uint64_t n = 0;
            if (!ParseDecimal(Trim(v.substr(0, comma)), &n)) {
                Fail("bad Content-Length");
                return false;
            }
            // The check also spans separate headers, so Content-Length: 12 followed by
            // Content-Length: 13 fails.
            if (haveLength && n != length) {
                Fail("conflicting Content-Length");
                return false;
            }
            haveLength = true;
            length = n;
            if (comma == std::string_view::npos) break;
            v.remove_prefix(comma + 1);
        }
    }

    state_ = State::kBody;
    // Precedence: no-body answers first, then chunked, then any other coding, then a length, and
    // reading until close last.
    if (noBody_ || status_ == 204 || status_ == 304) {
        framing_ = Framing::kNone;
        // HEAD, 204 and 304 answers report any declared length but read no body; they are done at
        // once.
        contentLength_ = haveLength ? static_cast<int64_t>(length) : -1;
        state_ = State::kDone;
    } else if (chunked) {
        framing_ = Framing::kChunked;  // a Content-Length beside it is ignored
        step_ = Step::kChunkSize;
    } else if (otherCoding) {
        framing_ = Framing::kUntilClose;
        keepAlive_ = false;
        step_ = Step::kCloseBody;
    } else if (haveLength) {
        framing_ = Framing::kLength;
        contentLength_ = static_cast<int64_t>(length);
        remaining_ = length;
        step_ = Step::kLengthBody;
        // A zero length is done immediately, so Parse stops and leaves the following bytes
        // unconsumed.
        if (length == 0) state_ = State::kDone;
    } else {
        framing_ = Framing::kUntilClose;
        keepAlive_ = false;
        step_ = Step::kCloseBody;
    }
    return true;
}

bool HttpResponseParser::ChunkSizeLine(std::string_view line) {
    size_t semi = line.find(';');
    std::string_view digits = Trim(line.substr(0, semi));
    // At most 15 hex digits keeps the size below 2^60, so it never overflows; any extension after
    // ';' is ignored.
    if (digits.empty() || digits.size() > 15) {
        Fail("bad chunk size");
        return false;
    }
    uint64_t size = 0;
    for (char c : digits) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) {
            Fail("bad chunk size");
            return false;
        }
        size = size * 16 + static_cast<uint64_t>(v);
    }
    // A zero-size chunk ends the data, and the trailers follow.
    if (size == 0) {
        step_ = Step::kTrailers;
    } else {
        remaining_ = size;
        step_ = Step::kChunkData;
    }
    return true;
}

size_t HttpResponseParser::Parse(const char* data, size_t len, const char** body, size_t* bodyLen) {
    *body = nullptr;
    *bodyLen = 0;
    size_t pos = 0;
    while (pos < len && state_ != State::kDone && state_ != State::kError) {
        const char* p = data + pos;
        size_t avail = len - pos;
        switch (step_) {
            case Step::kStatus:
            case Step::kHeaders:
            case Step::kTrailers: {
                size_t used = 0;
                std::string_view line;
                // The head budget left over; trailers draw on it too, because headBytes_ keeps
                // counting.
                size_t limit = kMaxHeadBytes > headBytes_ ? kMaxHeadBytes - headBytes_ : 0;
                bool complete = TakeLine(p, avail, &used, &line, limit);
                pos += used;
                headBytes_ += used;
                // On failure the bytes taken so far are reported as consumed, and the state stays
                // kError.
                if (state_ == State::kError) return pos;
                // An unfinished line stays in line_ and this call has used all its input, so the
                // loop ends.
                if (!complete) break;
                if (step_ == Step::kStatus) {
                    // An empty line before any status line or header is skipped.
                    if (line.empty() && status_ == 0 && headers_.empty()) {
                        // a stray empty line between responses is tolerated
                    } else if (StatusLine(line)) {
                        step_ = Step::kHeaders;
                    }
                } else if (step_ == Step::kHeaders) {
                    if (line.empty()) {
                        // EndOfHead may move step_ to a body step, or back to kStatus for an
                        // interim answer; the loop goes on with the same input.
                        EndOfHead();
                    } else {
                        HeadLine(line);
                    }
                } else if (line.empty()) {  // end of trailers
                    state_ = State::kDone;
                }
                // Cleared only now because line may view line_.
                line_.clear();
                break;
            }
            case Step::kLengthBody: {
                // With remaining_ 100 and avail 300, take is 100 and the state becomes kDone; 200
                // bytes stay unconsumed for whatever follows.
                size_t take = avail < remaining_ ? avail : static_cast<size_t>(remaining_);
                remaining_ -= take;
                if (remaining_ == 0) state_ = State::kDone;
                *body = p;
                *bodyLen = take;
                // Returning here yields exactly one body span per call.
                return pos + take;
            }
            // A close-delimited body takes everything given.
            case Step::kCloseBody:
                *body = p;
                *bodyLen = avail;
                return len;
            case Step::kChunkSize: {
                size_t used = 0;
                std::string_view line;
                bool complete = TakeLine(p, avail, &used, &line, kMaxChunkLine);
                pos += used;
                if (state_ == State::kError) return pos;
                if (complete) {
                    ChunkSizeLine(line);
                    line_.clear();
                }
                break;
            }
            case Step::kChunkData: {
                size_t take = avail < remaining_ ? avail : static_cast<size_t>(remaining_);
                remaining_ -= take;
                // After a chunk's data comes its CRLF, which kChunkEnd expects.
                if (remaining_ == 0) step_ = Step::kChunkEnd;
                *body = p;
                *bodyLen = take;
                return pos + take;
            }
            case Step::kChunkEnd: {
                size_t used = 0;
                std::string_view line;
                // The line after a chunk must be empty; anything longer than 16 bytes, or any
                // non-empty content, fails.
                bool complete = TakeLine(p, avail, &used, &line, 16);
                pos += used;
                if (state_ == State::kError) return pos;
                if (complete) {
                    if (!line.empty()) Fail("chunk not followed by CRLF");
                    line_.clear();
                    step_ = Step::kChunkSize;
                }
                break;
            }
        }
    }
    // Less than len when the response reached kDone or kError before the input ran out.
    return pos;
}

void HttpResponseParser::ConsumedBodyDirectly(uint64_t n) {
    // Valid only while a length body is being read, and for no more than remains.
    if (step_ != Step::kLengthBody || n > remaining_) {
        Fail("body bytes beyond the declared length");
        return;
    }
    remaining_ -= n;
    if (remaining_ == 0) state_ = State::kDone;
}

bool HttpResponseParser::Finish() {
    // A close-delimited body is complete exactly when the connection closes.
    if (state_ == State::kBody && step_ == Step::kCloseBody) state_ = State::kDone;
    if (state_ != State::kDone && state_ != State::kError) Fail("connection closed before the response ended");
    // A closed connection is never reusable, whatever the outcome.
    keepAlive_ = false;
    return state_ == State::kDone;
}

}  // namespace xldl
