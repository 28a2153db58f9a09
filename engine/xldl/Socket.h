// Socket — a blocking TCP client connection for the transfer path, over BSD sockets (Socket_posix.cpp)
// or Winsock (Socket_win.cpp). Blocking calls with time-outs keep each connection's thread simple; another
// thread can Abort() a connection at any moment (a stalled range handed to someone else, a pause), which
// wakes a thread blocked in Connect, Send or Receive.
//
// An abort sticks: every later call fails with kAborted until the owner, the one thread that uses the
// connection, calls ClearAbort before its next request. Nothing else clears it, in particular not a
// connect that completes after the abort arrived: a pause that lands while the connection is still being
// made must not be forgotten once it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <string>

namespace xldl {

// kCertificate: https only, the server's certificate was refused or no secure channel could be agreed.
enum class NetError { kNone, kResolve, kRefused, kTimeout, kClosed, kReset, kAborted, kCertificate, kOther };

class Socket {
public:
    Socket() = default;
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    NetError Connect(const std::string& host, uint16_t port, int timeoutMs);
    NetError SendAll(const char* data, size_t len);
    // > 0 bytes received, 0 orderly close, < 0 failure (reason in *error).
    long Receive(char* buffer, size_t size, NetError* error);
    // Any thread: shuts the connection down so blocked calls return; the owner still calls Close.
    void Abort();
    // Owner only, before a new request: forget an earlier abort.
    void ClearAbort() { aborted_ = false; }
    void Close();
    bool IsOpen() const { return handle_ != kInvalid; }
    bool Aborted() const { return aborted_; }

    static void SetTimeouts(int receiveMs) { receiveTimeoutMs_ = receiveMs; }

private:
#ifdef _WIN32
    using Handle = uintptr_t;
    static constexpr Handle kInvalid = ~static_cast<Handle>(0);
#else
    using Handle = int;
    static constexpr Handle kInvalid = -1;
#endif
    Handle handle_ = kInvalid;
    std::mutex mutex_;  // Abort against Close: never shut down a handle number that was reused
    std::atomic<bool> aborted_{false};
    static inline int receiveTimeoutMs_ = 20000;
};

// Once per process before the first connection (Winsock start-up); harmless elsewhere.
bool NetStartup();

}  // namespace xldl
