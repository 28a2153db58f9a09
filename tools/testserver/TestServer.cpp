/*
 * Runs an HTTP test server on a loopback port: Start binds the listener and starts an accept
 * thread, which gives each connection its own thread running Serve. Serve reads requests with a
 * RequestReader, logs each one, answers it through Forward for absolute-form targets when proxying
 * is on or else through Dispatch's routes and fallback, and writes the scripted Response,
 * including held, reset and streamed answers. One mutex guards routes, log, counters and the set
 * of open handles, and a condition variable is notified on each change so tests can wait for
 * requests or closed connections. Stop flags stopping, wakes every blocked thread and joins them
 * all; the destructor calls it. ScenarioData is a separate locked store of string values.
 */
#include "tools/testserver/TestServer.h"

#include <cstdlib>
#include <utility>

namespace testserver {

// ---- ScenarioData -----------------------------------------------------------------------------------------

void ScenarioData::Set(const std::string& key, std::string value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
}

std::optional<std::string> ScenarioData::Get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string ScenarioData::GetOr(const std::string& key, std::string fallback) const {
    return Get(key).value_or(std::move(fallback));
}

// A missing or empty value counts as 0, so the first call yields 1; the value is kept as decimal
// text, and std::stoll throws when it holds text that is not a number.
long long ScenarioData::Increment(const std::string& key) {
    std::lock_guard lock(mutex_);
    std::string& value = values_[key];
    long long next = (value.empty() ? 0 : std::stoll(value)) + 1;
    value = std::to_string(next);
    return next;
}

void ScenarioData::Clear() {
    std::lock_guard lock(mutex_);
    values_.clear();
}

// ---- the server -------------------------------------------------------------------------------------------

namespace {

// Writes a streamed body to the connection, chunk-framed when the response says so.
class SocketStream : public ResponseStream {
public:
    // Keeps references only, so it must not outlive the socket, response and stopping function of
    // the Serve call that creates it.
    SocketStream(Socket& socket, const Response& response, const std::function<bool()>& stopping)
        : socket_(socket), response_(response), stopping_(stopping) {}
    bool Write(std::string_view bytes) override {
        // An empty piece is not framed: in chunked framing a zero-length chunk would mark the end
        // of the body.
        if (bytes.empty()) return alive_;
        // After one failed send, later writes send nothing and keep returning false.
        alive_ = alive_ && socket_.SendAll(FrameBody(response_, bytes, false));
        return alive_;
    }
    bool Stopping() const override { return stopping_(); }
    bool Alive() const { return alive_; }

private:
    Socket& socket_;
    const Response& response_;
    const std::function<bool()>& stopping_;
    bool alive_ = true;
};

// Only the first Connection header counts. HTTP/1.1 keeps the connection unless it says close;
// HTTP/1.0 closes unless it asks for keep-alive, so HTTP/1.0 without a Connection header gives
// true.
bool WantsClose(const Request& request) {
    std::optional<std::string> connection = request.Find("Connection");
    if (connection && EqualsIgnoreCase(*connection, "close")) return true;
    if (request.version == "HTTP/1.0") return !(connection && EqualsIgnoreCase(*connection, "keep-alive"));
    return false;
}

bool PathMatches(const std::string& pattern, const std::string& path, bool prefixPass) {
    bool isPrefix = !pattern.empty() && pattern.back() == '*';
    if (isPrefix != prefixPass) return false;
    if (!isPrefix) return pattern == path;
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
}

}  // namespace

TestServer::TestServer() = default;

TestServer::~TestServer() { Stop(); }

void TestServer::Route(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void TestServer::SetFallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

// Without a user no credentials are demanded; with one, forwarding is wrapped in
// RequireProxyBasic. The handler is built before the lock is taken.
void TestServer::EnableProxy(std::string user, std::string password) {
    Handler forward = [this](const Request& request) { return Forward(request); };
    if (!user.empty()) forward = RequireProxyBasic(std::move(user), std::move(password), std::move(forward));
    std::lock_guard lock(mutex_);
    proxy_ = true;
    forward_ = std::move(forward);
}

// A second Start while listening returns true and changes nothing; the port actually bound is
// stored so a caller passing 0 can read it back through Authority.
bool TestServer::Start(std::uint16_t port) {
    if (listener_.Valid()) return true;
    listener_ = Socket::ListenLoopback(port, &lastError_);
    if (!listener_.Valid()) return false;
    port_ = listener_.LocalPort();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void TestServer::Stop() {
    // Without a running accept thread this does nothing, so an explicit Stop followed by the
    // destructor's is harmless.
    if (!acceptThread_.joinable()) return;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (NativeSocket s : open_) ShutdownNative(s);  // wakes threads blocked in recv (held answers too)
    }
    // accept() is not reliably woken by closing the listener on every platform; a connection of our own is
    if (Socket wake = Socket::ConnectLoopback(port_); wake.Valid()) wake.Close();
    acceptThread_.join();
    listener_.Close();
    {
        std::lock_guard lock(mutex_);
        // The threads are taken out under the lock and joined outside it: each connection thread
        // locks mutex_ as it ends, so joining while holding it would deadlock.
        threads.swap(connectionThreads_);
    }
    for (std::thread& t : threads) t.join();
}

std::string TestServer::Authority() const { return "127.0.0.1:" + std::to_string(port_); }
std::string TestServer::BaseUrl() const { return "http://" + Authority(); }

bool TestServer::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void TestServer::AcceptLoop() {
    for (;;) {
        Socket socket = listener_.Accept();
        std::lock_guard lock(mutex_);
        // Checked under the same lock Stop uses to set the flag, so once Stop has set it no new
        // connection thread is started.
        if (stopping_) return;  // the socket (our wake-up call or a late client) is simply closed
        if (!socket.Valid()) continue;
        // Serials start at 1 and end up in each Request's connection field.
        int serial = ++accepted_;
        open_.insert(socket.Native());
        connectionThreads_.emplace_back([this, serial, s = std::move(socket)]() mutable { Serve(std::move(s), serial); });
        changed_.notify_all();
    }
}

void TestServer::Serve(Socket socket, int serial) {
    RequestReader reader;
    // Sent only when the reader sees Expect: 100-continue, before it waits for the body.
    reader.onExpectContinue = [&socket] { socket.SendAll("HTTP/1.1 100 Continue\r\n\r\n"); };
    std::function<bool()> stopping = [this] { return Stopping(); };
    // Waits in short slices so that Stop is noticed: shutting a socket down from another thread does not
    // wake a blocked recv on every platform (Wine's Winsock does not).
    auto receive = [&socket, &stopping](char* buffer, std::size_t size) -> long {
        // A stop is reported as a receive error (-1), like recv's.
        for (;;) {
            if (stopping()) return -1;
            int ready = socket.WaitReadable(50);
            if (ready < 0) return -1;
            if (ready > 0) return socket.Receive(buffer, size);
        }
    };
    bool reset = false;

    for (;;) {
        Request request;
        std::string why;
        RequestReader::Result result = reader.Read(receive, request, &why);
        if (result == RequestReader::Result::kClosed) break;
        if (result == RequestReader::Result::kMalformed) {
            {
                std::lock_guard lock(mutex_);
                malformed_.push_back(why);
                changed_.notify_all();
            }
            // No 400 is sent while stopping, since Stop may already have shut this socket down.
            if (!Stopping()) socket.SendAll(SerializeHead(Response::Text(400, "Bad Request", "", "")));
            break;
        }
        request.connection = serial;
        Log(request);

        Handler forward;
        {
            std::lock_guard lock(mutex_);
            // Only absolute-form targets go to the proxy; origin-form requests still reach the
            // routes while proxying is on.
            if (proxy_ && request.absoluteForm) forward = forward_;
        }
        Response response = forward ? forward(request) : Dispatch(request);

        if (response.hold) {  // say nothing until the client hangs up or the server stops
            char sink[4096];
            // Incoming bytes are read and dropped; receive gives 0 when the client closes and -1
            // on stop or error, which ends the wait.
            while (receive(sink, sizeof sink) > 0) {
            }
            break;
        }
        bool headOnly = request.method == "HEAD";
        std::string out = SerializeHead(response);
        if (response.resetAfterBodyBytes) {
            // The cut never exceeds the body: resetAfterBodyBytes 100 with a 40-byte body sends
            // all 40 bytes, then resets.
            std::size_t n = std::min(*response.resetAfterBodyBytes, response.body.size());
            out += FrameBody(response, std::string_view(response.body).substr(0, n), false);
            // On loopback the bytes are in the client's receive queue once send() returns, so they are
            // readable there before the reset that follows.
            socket.SendAll(out);
            reset = true;
            break;
        }
        // For HEAD only the head goes out; a streamed body is written after the head instead.
        if (!headOnly && !response.streamBody) out += FrameBody(response, response.body, true);
        if (!socket.SendAll(out)) break;
        if (response.streamBody && !headOnly) {
            SocketStream stream(socket, response, stopping);
            response.streamBody(stream);
            if (!stream.Alive()) break;
            // Each streamed piece was framed with last=false, so a chunked body still needs its
            // terminating zero chunk.
            if (response.framing == Response::Framing::kChunked && !socket.SendAll("0\r\n\r\n")) break;
        }
        // A close-delimited body ends only when the connection does, so the loop must end here.
        if (response.close || response.framing == Response::Framing::kCloseDelimited || WantsClose(request)) break;
    }

    {
        std::lock_guard lock(mutex_);
        open_.erase(socket.Native());  // before closing: Stop must never shut down a reused handle
    }
    if (reset) {
        socket.CloseWithReset();
    } else {
        // Both directions are shut down before the handle is freed.
        socket.ShutdownBoth();
        socket.Close();
    }
    std::lock_guard lock(mutex_);
    // Counted only after the socket is closed, so WaitForConnectionsClosed returns once the client
    // can see the close.
    ++closed_;
    changed_.notify_all();
}

// A forwarding proxy for loopback origins only: the request goes on in origin form with
// "Connection: close", and the origin's answer, read to its end, is relayed byte for byte.
Response TestServer::Forward(const Request& request) {
    std::string host = request.authority;
    std::uint16_t port = 80;
    if (std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        unsigned long number = std::strtoul(host.c_str() + colon + 1, nullptr, 10);
        port = number <= 65535 ? static_cast<std::uint16_t>(number) : 0;
        host.resize(colon);
    }
    if (host != "127.0.0.1" && host != "localhost")
        return Response::Text(502, "Bad Gateway", "this proxy forwards to loopback only", "text/plain");
    Socket origin = Socket::ConnectLoopback(port);
    if (!origin.Valid()) return Response::Text(502, "Bad Gateway", "origin unreachable", "text/plain");

    // The request line is rebuilt in origin form from path and query.
    std::string out = request.method + " " + request.path + (request.query.empty() ? "" : "?" + request.query) +
                      " HTTP/1.1\r\n";
    for (const Header& h : request.headers) {
        // Proxy, connection and framing headers are dropped: the body was already de-chunked, so a
        // fresh Content-Length replaces them.
        if (EqualsIgnoreCase(h.name, "Proxy-Authorization") || EqualsIgnoreCase(h.name, "Proxy-Connection") ||
            EqualsIgnoreCase(h.name, "Connection") || EqualsIgnoreCase(h.name, "Transfer-Encoding") ||
            EqualsIgnoreCase(h.name, "Content-Length"))
            continue;
        out += h.name + ": " + h.value + "\r\n";
    }
    // Content-Length goes out when there is a body or the client sent one, so an explicit 0
    // survives.
    if (!request.body.empty() || request.Find("Content-Length"))
        out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    // Connection: close makes the origin end its answer by closing, which is what ends the read
    // loop below.
    out += "Connection: close\r\n\r\n" + request.body;
    if (!origin.SendAll(out)) return Response::Text(502, "Bad Gateway", "origin closed", "text/plain");

    std::string reply;
    char buffer[16384];
    // Reads until the origin closes or fails, buffering the whole answer, head and body.
    for (long got; (got = origin.Receive(buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
    std::size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos) return Response::Text(502, "Bad Gateway", "no answer from origin", "text/plain");

    // relay: the origin's status line and headers verbatim; its body as the close-delimited rest
    Response relayed;
    relayed.statusLine = reply.substr(0, reply.find("\r\n"));
    // The header lines with their CR LFs, from just after the status line up to headEnd + 2: a
    // 15-byte status line and headEnd 40 give 25 bytes starting at 17.
    std::string_view lines = std::string_view(reply).substr(relayed.statusLine.size() + 2, headEnd - relayed.statusLine.size());
    while (!lines.empty()) {
        std::size_t end = lines.find("\r\n");
        std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
        std::size_t colon = line.find(':');
        // Empty lines and lines without a colon are skipped.
        if (line.empty() || colon == std::string_view::npos) continue;
        std::string name(line.substr(0, colon));
        // The origin's Connection header is dropped; relayed.close makes the server add its own.
        if (EqualsIgnoreCase(name, "Connection")) continue;
        // Only leading spaces are trimmed from the value; trailing blanks stay.
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        relayed.With(std::move(name), std::string(value));
    }
    relayed.body = reply.substr(headEnd + 4);
    relayed.framing = Response::Framing::kAsGiven;  // the origin's own framing headers travel as they were
    // The relay closes the client's connection after answering, so the relayed body may end by the
    // close.
    relayed.close = true;
    return relayed;
}

Response TestServer::Dispatch(const Request& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        for (bool prefixPass : {false, true}) {
            for (auto it = routes_.rbegin(); it != routes_.rend() && !handler; ++it)
                if ((it->method == "*" || it->method == request.method) && PathMatches(it->path, request.path, prefixPass))
                    handler = it->handler;
            if (handler) break;
        }
        // With no matching route the fallback answers, and without a fallback NotFound.
        if (!handler) handler = fallback_;
    }
    return handler ? handler(request) : Response::NotFound();
}

void TestServer::Log(const Request& request) {
    std::lock_guard lock(mutex_);
    // The log keeps a full copy of each request, raw bytes included.
    log_.push_back(request);
    changed_.notify_all();
}

std::vector<Request> TestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t TestServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return log_.size();
}

// The accepted and closed counters are left as they are.
void TestServer::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    malformed_.clear();
}

// Counts requests logged since the last ClearLog; the predicate is checked again after every
// notify.
bool TestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

int TestServer::ConnectionsAccepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

// closed_ counts connections whose Serve has finished and closed the socket.
bool TestServer::WaitForConnectionsClosed(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return closed_ >= count; });
}

std::vector<std::string> TestServer::MalformedRequests() const {
    std::lock_guard lock(mutex_);
    return malformed_;
}

}  // namespace testserver
