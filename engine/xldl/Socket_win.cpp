#include "engine/xldl/Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

#include "base/UniqueResource.h"

namespace xldl {
namespace {

// Waits up to ms for the socket to become readable (or writable); true when it is.
bool WaitReady(SOCKET s, bool forWrite, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv) > 0;
}

// The socket stays non-blocking: a blocked recv would not notice Abort under Wine (shutdown from another
// thread does not wake it), so waiting happens in short select() slices that look at the abort flag.
// While data flows, recv succeeds at once and no select is made.
constexpr int kSliceMs = 100;

struct SocketTraits {
    using Type = SOCKET;
    static Type Invalid() noexcept { return INVALID_SOCKET; }
    static void Close(Type s) noexcept { closesocket(s); }
};
using UniqueSocket = UniqueResource<SocketTraits>;

}  // namespace

bool NetStartup() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

NetError Socket::Connect(const std::string& host, uint16_t port, int timeoutMs) {
    Close();
    if (aborted_) return NetError::kAborted;
    NetStartup();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return NetError::kResolve;
    sockaddr_in addr{};
    std::memcpy(&addr, list->ai_addr, sizeof addr);
    freeaddrinfo(list);

    UniqueSocket owned(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!owned) return NetError::kOther;
    SOCKET s = owned.get();
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    int rcvbuf = 4 << 20;  // big kernel buffers: each recv call under Wine is costly, so take a lot at once
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&rcvbuf), sizeof rcvbuf);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int rc = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
        int e = WSAGetLastError();
        return e == WSAECONNREFUSED ? NetError::kRefused : NetError::kOther;
    }
    if (rc != 0) {
        // in slices, so an abort meanwhile is noticed within one
        for (int waited = 0;; waited += kSliceMs) {
            if (aborted_) return NetError::kAborted;
            if (waited >= timeoutMs) return NetError::kTimeout;
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            int slice = std::min(kSliceMs, timeoutMs - waited);
            timeval tv{slice / 1000, (slice % 1000) * 1000};
            rc = select(0, nullptr, &writable, &failed, &tv);
            if (rc < 0) return NetError::kOther;
            if (rc == 0) continue;
            if (FD_ISSET(s, &failed)) {
                int err = 0;
                int len = sizeof err;
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
                return err == WSAECONNREFUSED ? NetError::kRefused : NetError::kOther;
            }
            break;
        }
    }
    std::lock_guard lock(mutex_);
    handle_ = owned.release();
    // an abort that arrived while connecting found no handle to shut down: it still counts
    if (aborted_) return NetError::kAborted;
    return NetError::kNone;
}

NetError Socket::SendAll(const char* data, size_t len) {
    int waited = 0;
    while (len > 0) {
        if (aborted_) return NetError::kAborted;
        int chunk = len > (1u << 30) ? (1 << 30) : static_cast<int>(len);
        int n = send(handle_, data, chunk, 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            if (waited >= receiveTimeoutMs_) return NetError::kTimeout;
            if (!WaitReady(handle_, true, kSliceMs)) waited += kSliceMs;
            continue;
        }
        if (n <= 0) return aborted_ ? NetError::kAborted : NetError::kReset;
        data += n;
        len -= static_cast<size_t>(n);
        waited = 0;
    }
    return NetError::kNone;
}

long Socket::Receive(char* buffer, size_t size, NetError* error) {
    int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    int waited = 0;
    for (;;) {
        if (aborted_) {
            *error = NetError::kAborted;
            return -1;
        }
        int n = recv(handle_, buffer, chunk, 0);
        if (n > 0) return n;
        if (n == 0) {
            if (aborted_) {
                *error = NetError::kAborted;
                return -1;
            }
            return 0;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            *error = aborted_ ? NetError::kAborted : NetError::kReset;
            return -1;
        }
        if (waited >= receiveTimeoutMs_) {
            *error = NetError::kTimeout;
            return -1;
        }
        if (!WaitReady(handle_, false, kSliceMs)) waited += kSliceMs;
    }
}

void Socket::Abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    if (handle_ != kInvalid) shutdown(handle_, SD_BOTH);
}

void Socket::Close() {
    std::lock_guard lock(mutex_);
    if (handle_ != kInvalid) closesocket(handle_);
    handle_ = kInvalid;
}

}  // namespace xldl
