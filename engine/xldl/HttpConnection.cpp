/*
 * Implements a plain HTTP/1.1 stream: one socket with a 64 KiB input buffer, an incremental
 * response parser and keep-alive reuse. Open sends a GET and reads until the parser leaves its
 * head state; body bytes that arrived in those same reads are kept as pending, and ReadBody hands
 * them out first. After that, ReadBody parses buffered input, reads length-framed bodies straight
 * into the caller's buffer, or refills the input buffer for other framings. Socket and parse
 * failures mark the connection broken so it is not reused; https streams come from the factory set
 * through SetSecureStreamFactory.
 */
#include "engine/xldl/HttpConnection.h"

#include <cstring>

namespace xldl {
namespace {

// Null until SetSecureStreamFactory is called; until then an https address gets no stream at all.
SecureStreamFactory g_secureFactory = nullptr;
constexpr size_t kInBuffer = 64 * 1024;

}  // namespace

// Folds case for ASCII letters only; any other byte, including UTF-8, must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

const std::string* ResponseHead::Find(std::string_view name) const {
    for (const auto& h : headers)
        if (EqualsNoCase(h.first, name)) return &h.second;
    return nullptr;
}

std::unique_ptr<HttpStream> MakePlainStream() { return std::make_unique<HttpConnection>(); }
void SetSecureStreamFactory(SecureStreamFactory factory) { g_secureFactory = factory; }
std::unique_ptr<HttpStream> MakeStreamFor(const Url& url) {
    if (!url.Secure()) return MakePlainStream();
    // Without a factory a secure address yields nullptr, which callers must handle.
    return g_secureFactory ? g_secureFactory() : nullptr;
}

HttpConnection::HttpConnection() : in_(kInBuffer) {}

// Clears buffered and pending bytes so that nothing from the old response is read as part of the
// next.
void HttpConnection::Drop() {
    socket_.Close();
    broken_ = true;
    inPos_ = inEnd_ = 0;
    pendingLen_ = 0;
}

// Reuse requires the previous response to be fully consumed: parser done, keep-alive allowed, and
// no pending body or unread input; leftover bytes would otherwise be parsed as the start of the
// next response.
bool HttpConnection::Reusable() const {
    return !broken_ && socket_.IsOpen() && parser_.GetState() == HttpResponseParser::State::kDone &&
           parser_.KeepAlive() && pendingLen_ == 0 && inPos_ == inEnd_;
}

NetError HttpConnection::SendRequest(const Url& url, const std::string& extraHeaders) {
    std::string request = "GET " + url.target + " HTTP/1.1\r\nHost: " + url.HostHeader() +
                          "\r\nUser-Agent: Quillet-xldl/1.0\r\nAccept: */*\r\nAccept-Encoding: identity\r\n" +
                          extraHeaders + "Connection: keep-alive\r\n\r\n";
    return socket_.SendAll(request.data(), request.size());
}

NetError HttpConnection::Open(const Url& url, const std::string& extraHeaders, ResponseHead* head) {
    // Only an idle connection to the same host and port is reused.
    bool reuse = Reusable() && host_ == url.host && port_ == url.port;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!reuse) {
            Drop();
            NetError e = socket_.Connect(url.host, url.port, kConnectTimeoutMs);
            if (e != NetError::kNone) return e;
            host_ = url.host;
            port_ = url.port;
        }
        // Reset on every attempt, including on a reused socket, so the parser starts a fresh head.
        broken_ = false;
        inPos_ = inEnd_ = 0;
        pendingLen_ = 0;
        parser_.Reset(false);
        NetError e = SendRequest(url, extraHeaders);
        if (e == NetError::kNone) e = ReadHead(head);
        // a kept-alive connection the server closed meanwhile: one fresh try, never more
        if (e == NetError::kNone || !reuse || e == NetError::kAborted || e == NetError::kTimeout) return e;
        reuse = false;
    }
    return NetError::kClosed;
}

NetError HttpConnection::ReadHead(ResponseHead* head) {
    // Keeps receiving and parsing while the parser is still in its head state; leaving it means
    // the body, done or error.
    while (parser_.GetState() == HttpResponseParser::State::kHead) {
        if (inPos_ == inEnd_) {
            NetError err = NetError::kNone;
            long n = socket_.Receive(in_.data(), in_.size(), &err);
            if (n <= 0) {
                broken_ = true;
                return n == 0 ? NetError::kClosed : err;
            }
            inPos_ = 0;
            inEnd_ = static_cast<size_t>(n);
        }
        const char* body = nullptr;
        size_t bodyLen = 0;
        inPos_ += parser_.Parse(in_.data() + inPos_, inEnd_ - inPos_, &body, &bodyLen);
        // Pending points into in_; that pointer stays valid because in_ is refilled only after
        // ReadBody has handed out all pending bytes.
        if (bodyLen > 0) {
            pending_ = body;
            pendingLen_ = bodyLen;
        }
    }
    if (parser_.GetState() == HttpResponseParser::State::kError) {
        broken_ = true;
        return NetError::kOther;
    }
    head->status = parser_.Status();
    // A chunked body has no length known in advance, so it reports -1.
    head->contentLength = parser_.GetFraming() == HttpResponseParser::Framing::kChunked ? -1 : parser_.ContentLength();
    head->headers.clear();
    for (const auto& h : parser_.Headers()) head->headers.emplace_back(h.name, h.value);
    return NetError::kNone;
}

long HttpConnection::ReadBody(char* buffer, size_t size, NetError* error) {
    for (;;) {
        if (pendingLen_ > 0) {
            size_t n = pendingLen_ < size ? pendingLen_ : size;
            std::memcpy(buffer, pending_, n);
            pending_ += n;
            pendingLen_ -= n;
            return static_cast<long>(n);
        }
        HttpResponseParser::State state = parser_.GetState();
        // 0 means the body ended normally.
        if (state == HttpResponseParser::State::kDone) return 0;
        if (state == HttpResponseParser::State::kError || broken_) {
            *error = socket_.Aborted() ? NetError::kAborted : NetError::kOther;
            broken_ = true;
            return -1;
        }
        // Unparsed input (bytes after the head, chunk framing) goes through the parser first; a
        // pass may yield no body bytes, e.g. only a chunk header, so the loop continues.
        if (inPos_ < inEnd_) {
            const char* body = nullptr;
            size_t bodyLen = 0;
            inPos_ += parser_.Parse(in_.data() + inPos_, inEnd_ - inPos_, &body, &bodyLen);
            pending_ = body;
            pendingLen_ = bodyLen;
            continue;
        }
        if (parser_.GetFraming() == HttpResponseParser::Framing::kLength) {
            // the fast path: straight from the socket into the caller's buffer
            uint64_t want = parser_.LengthRemaining();
            // Limited to the remaining length, so the socket read never consumes bytes of a
            // following response; e.g. 100 bytes left with a 64 KiB buffer reads at most 100.
            size_t take = want < size ? static_cast<size_t>(want) : size;
            long n = socket_.Receive(buffer, take, error);
            if (n <= 0) {
                broken_ = true;
                if (n == 0) *error = NetError::kClosed;
                return -1;
            }
            // Tells the parser about bytes it never saw, so its remaining length and done state
            // stay right.
            parser_.ConsumedBodyDirectly(static_cast<uint64_t>(n));
            return n;
        }
        // Chunked and close-delimited bodies go through in_ so that the parser can strip the
        // framing.
        long n = socket_.Receive(in_.data(), in_.size(), error);
        if (n < 0) {
            broken_ = true;
            return -1;
        }
        if (n == 0) {
            if (parser_.Finish()) return 0;  // a close-delimited body ends here
            // A close before any other framing is complete means the body was cut short.
            broken_ = true;
            *error = NetError::kClosed;
            return -1;
        }
        inPos_ = 0;
        inEnd_ = static_cast<size_t>(n);
    }
}

}  // namespace xldl
