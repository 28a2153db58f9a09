#include "tools/testserver/Socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <climits>

namespace testserver {

namespace {

#ifdef _WIN32
// Winsock must be started once per process before the first socket; it stays up until the process ends.
void EnsureStarted() {
    // The function-local static runs its initializer on the first call only, even when several
    // threads make their first socket at once; the result is not checked here.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
void CloseNative(NativeSocket s) { closesocket(static_cast<SOCKET>(s)); }
constexpr int kShutBoth = SD_BOTH;
constexpr int kSendFlags = 0;
#else
void EnsureStarted() {}
void CloseNative(NativeSocket s) { ::close(s); }
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a vanished peer is an error result, not a SIGPIPE
#endif

// Address and port go into network byte order; port 0 leaves the choice of a free port to bind.
sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

NativeSocket NewStreamSocket() {
    EnsureStarted();
    return static_cast<NativeSocket>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

}  // namespace

// Self-assignment is skipped: otherwise Close would free the handle and Release would then hand
// back kInvalid, leaving this socket invalid.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.Release();
    }
    return *this;
}

bool Socket::Valid() const { return handle_ != kInvalid; }

NativeSocket Socket::Release() {
    NativeSocket h = handle_;
    handle_ = kInvalid;
    return h;
}

void Socket::Close() {
    if (Valid()) CloseNative(Release());
}

// Each early return gives a default (invalid) Socket, and s's destructor closes the half-made
// handle.
Socket Socket::ListenLoopback(std::uint16_t port, std::string* error) {
    Socket s(NewStreamSocket());
    if (!s.Valid()) {
        if (error) *error = "socket() failed";
        return {};
    }
    sockaddr_in address = LoopbackAddress(port);
    if (::bind(s.handle_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (error) *error = "bind(127.0.0.1:" + std::to_string(port) + ") failed";
        return {};
    }
    // 64 is the backlog of connections waiting for Accept.
    if (::listen(s.handle_, 64) != 0) {
        if (error) *error = "listen() failed";
        return {};
    }
    return s;
}

Socket Socket::ConnectLoopback(std::uint16_t port) {
    Socket s(NewStreamSocket());
    if (!s.Valid()) return {};
    sockaddr_in address = LoopbackAddress(port);
    if (::connect(s.handle_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    return s;
}

// Returns 0 on failure; after a bind to port 0 this reports the port the system picked.
std::uint16_t Socket::LocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

Socket Socket::Accept() const {
    NativeSocket s = static_cast<NativeSocket>(::accept(handle_, nullptr, nullptr));
    Socket accepted(s);
    if (accepted.Valid()) {
        int one = 1;  // answers go out at once; tests wait on them, not on Nagle's timer
        ::setsockopt(accepted.handle_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    }
    return accepted;
}

long Socket::Receive(char* buffer, std::size_t size) {
    // recv takes an int length, so one call fills at most INT_MAX bytes of a larger buffer.
    int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    return static_cast<long>(::recv(handle_, buffer, chunk, 0));
}

// The timeout is split for select: 1500 ms becomes 1 s and 500000 µs. A peer's close also counts
// as readable, so the following Receive returns 0.
int Socket::WaitReadable(int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle_, &readable);
    timeval timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    // the first argument is ignored by Winsock
    int result = ::select(static_cast<int>(handle_) + 1, &readable, nullptr, nullptr, &timeout);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// send may take fewer bytes than offered, so the loop sends the rest; each call offers at most
// 65536 bytes, which fits the int length. Zero or an error returns false with part of the data
// unsent.
bool Socket::SendAll(std::string_view data) {
    while (!data.empty()) {
        int chunk = data.size() > 65536 ? 65536 : static_cast<int>(data.size());
        long sent = static_cast<long>(::send(handle_, data.data(), chunk, kSendFlags));
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void Socket::ShutdownBoth() {
    if (Valid()) ::shutdown(handle_, kShutBoth);
}

// Unlike ShutdownBoth, no validity check is made on the handle here.
void ShutdownNative(NativeSocket handle) { ::shutdown(handle, kShutBoth); }

void Socket::CloseWithReset() {
    if (!Valid()) return;
    linger option{};
    option.l_onoff = 1;
    option.l_linger = 0;  // close() now discards unsent data and sends RST instead of FIN
    ::setsockopt(handle_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
    Close();
}

}  // namespace testserver
