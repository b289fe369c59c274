/*
 * Opens TCP connections in steps and moves bytes over them. resolveStream gives candidate
 * addresses, startConnect begins one without blocking, and finishConnect waits for the outcome and
 * returns the socket to blocking mode, after which sendSome and receiveSome may wait. The
 * descriptor belongs to the caller once startConnect returns it.
 */
#include "platform/socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace drovik::platform {

bool resolveStream(const std::string& host, int port, std::vector<SocketAddress>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || list == nullptr) return false;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress address;
        address.family = a->ai_family;
        address.type = a->ai_socktype;
        address.protocol = a->ai_protocol;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out.push_back(address);
    }
    ::freeaddrinfo(list);
    return !out.empty();
}

int startConnect(const SocketAddress& address) {
    const int fd = ::socket(address.family, address.type | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    } while (rc != 0 && errno == EINTR);
    // EINPROGRESS is the normal answer of a non-blocking connect; finishConnect learns how it
    // ended.
    if (rc != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool finishConnect(int fd, int timeoutMs) {
    using clock = std::chrono::steady_clock;
    // Fixed once, so interrupted waits do not extend it: of 5000 ms, a signal after 1200 leaves
    // 3800 for the next poll.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        // poll reports the socket as ready after a failed connect as well; SO_ERROR tells the two
        // apart.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
        const int flags = ::fcntl(fd, F_GETFL);
        return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
}

void setNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

long sendSome(int fd, const uint8_t* data, size_t size) {
    ssize_t n;
    do {
        n = ::send(fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long sendSomeNow(int fd, const uint8_t* data, size_t size) {
    ssize_t n;
    do {
        // MSG_DONTWAIT applies to this call alone, so the socket stays blocking for other sends
        // and receives.
        n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return static_cast<long>(n);
}

long receiveSome(int fd, uint8_t* data, size_t size) {
    ssize_t n;
    do {
        n = ::recv(fd, data, size, 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

// The descriptor stays open, so its number cannot be reused while another thread still holds it;
// closeSocket releases it.
void shutdownBoth(int fd) { ::shutdown(fd, SHUT_RDWR); }

void closeSocket(int fd) { ::close(fd); }

}  // namespace drovik::platform
