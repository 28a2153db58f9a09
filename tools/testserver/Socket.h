// Socket — the few stream-socket operations the loopback test server needs, over BSD sockets on POSIX and
// Winsock on Windows, so the same server runs in the native test programs and in the win32 ones under Wine.
// Only 127.0.0.1 is ever bound or connected to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testserver {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

class Socket {
public:
    Socket() = default;
    explicit Socket(NativeSocket handle) : handle_(handle) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : handle_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A listening socket on 127.0.0.1:port (0 = a free port chosen by the system); invalid on failure,
    // with the reason in *error.
    static Socket ListenLoopback(std::uint16_t port, std::string* error);
    // A connected socket to 127.0.0.1:port; invalid on failure.
    static Socket ConnectLoopback(std::uint16_t port);

    bool Valid() const;
    NativeSocket Native() const { return handle_; }
    std::uint16_t LocalPort() const;

    Socket Accept() const;                       // invalid when the listener failed or was closed
    long Receive(char* buffer, std::size_t size);  // > 0 bytes read, 0 orderly close, < 0 error
    int WaitReadable(int timeoutMs);             // 1 readable (or closed), 0 time-out, -1 error
    bool SendAll(std::string_view data);         // false when the peer is gone
    void ShutdownBoth();                         // wakes a thread blocked in Receive on this socket
    void CloseWithReset();                       // SO_LINGER 0, then close: the peer sees a reset (RST)
    void Close();
    NativeSocket Release();

private:
    NativeSocket handle_ = kInvalid;

public:
#ifdef _WIN32
    static constexpr NativeSocket kInvalid = ~static_cast<NativeSocket>(0);
#else
    static constexpr NativeSocket kInvalid = -1;
#endif
};

// Shuts down a socket known only by its handle (another thread owns it): used to wake connection threads
// when the server stops.
void ShutdownNative(NativeSocket handle);

}  // namespace testserver
