/*
 * Implements the blocking TCP connection with BSD sockets. Connect resolves an IPv4 address,
 * connects in non-blocking mode while polling in 100 ms slices so the abort flag is checked, then
 * returns to blocking mode with send and receive time-outs. SendAll and Receive check aborted_
 * before each system call and report failures after an abort as kAborted. Abort and Close share
 * mutex_, so shutdown never reaches a descriptor that Close has already released.
 */
#include "engine/xldl/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/UniqueResource.h"

namespace xldl {

namespace {

constexpr int kSliceMs = 100;

struct DescriptorTraits {
    using Type = int;
    static Type Invalid() noexcept { return -1; }
    static void Close(Type fd) noexcept { close(fd); }
};
using UniqueDescriptor = UniqueResource<DescriptorTraits>;

}  // namespace

bool NetStartup() { return true; }

NetError Socket::Connect(const std::string& host, uint16_t port, int timeoutMs) {
    Close();
    // A sticky abort from before the call fails it without touching the network.
    if (aborted_) return NetError::kAborted;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return NetError::kResolve;
    sockaddr_in addr{};
    // Only the first resolved address is tried; the IPv4-only hints make it fit sockaddr_in.
    std::memcpy(&addr, list->ai_addr, sizeof addr);
    freeaddrinfo(list);

    // The descriptor is closed on every early return until release hands it to handle_.
    UniqueDescriptor owned(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!owned) return NetError::kOther;
    int fd = owned.get();
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error fails at once.
    if (rc != 0 && errno != EINPROGRESS) {
        int e = errno;
        return e == ECONNREFUSED ? NetError::kRefused : NetError::kOther;
    }
    if (rc != 0) {
        // in slices, so an abort meanwhile is noticed within one
        for (int waited = 0;; waited += kSliceMs) {
            if (aborted_) return NetError::kAborted;
            // With timeoutMs 250, the waits are 100, 100 and 50 ms, then kTimeout.
            if (waited >= timeoutMs) return NetError::kTimeout;
            pollfd p{fd, POLLOUT, 0};
            rc = poll(&p, 1, std::min(kSliceMs, timeoutMs - waited));
            if (rc > 0) break;
            if (rc < 0 && errno != EINTR) return NetError::kOther;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Writability alone does not mean success; SO_ERROR holds the connect's outcome.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) return err == ECONNREFUSED ? NetError::kRefused : NetError::kOther;
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // 1500 ms becomes 1 s plus 500000 µs; a recv or send that exceeds it fails with EAGAIN, mapped
    // to kTimeout.
    timeval tv{receiveTimeoutMs_ / 1000, (receiveTimeoutMs_ % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Abort sees either no handle or the finished one, never a half-set state.
    std::lock_guard lock(mutex_);
    handle_ = owned.release();
    // an abort that arrived while connecting found no handle to shut down: it still counts
    if (aborted_) return NetError::kAborted;
    return NetError::kNone;
}

NetError Socket::SendAll(const char* data, size_t len) {
    while (len > 0) {
        if (aborted_) return NetError::kAborted;
        ssize_t n = send(handle_, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return aborted_ ? NetError::kAborted : (errno == EAGAIN ? NetError::kTimeout : NetError::kReset);
        data += n;
        len -= static_cast<size_t>(n);
    }
    return NetError::kNone;
}

long Socket::Receive(char* buffer, size_t size, NetError* error) {
    for (;;) {
        if (aborted_) {
            *error = NetError::kAborted;
            return -1;
        }
        ssize_t n = recv(handle_, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *error = aborted_ ? NetError::kAborted : (errno == EAGAIN || errno == EWOULDBLOCK) ? NetError::kTimeout : NetError::kReset;
        // An aborted socket's recv returns 0, which the flag tells apart from the peer's orderly
        // close.
        if (n == 0 && aborted_) {
            *error = NetError::kAborted;
            return -1;
        }
        return static_cast<long>(n);
    }
}

void Socket::Abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // shutdown wakes blocked calls but leaves the descriptor for the owner's Close.
    if (handle_ != kInvalid) shutdown(handle_, SHUT_RDWR);
}

void Socket::Close() {
    std::lock_guard lock(mutex_);
    if (handle_ != kInvalid) close(handle_);
    handle_ = kInvalid;
}

}  // namespace xldl
