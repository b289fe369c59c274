#pragma once
// TCP sockets over POSIX: name resolution, a connect that gives up after a time limit, and the
// blocking sends and receives of an established connection. Sends never raise SIGPIPE.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace drovik::platform {

// One address a host name resolved to, ready for socket() and connect().
struct SocketAddress {
    int family = 0;
    int type = 0;
    int protocol = 0;
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// getaddrinfo for a stream socket of any family; the addresses in the order the system gives
// them. False when the name does not resolve or yields nothing.
bool resolveStream(const std::string& host, int port, std::vector<SocketAddress>& out);

// Makes a non-blocking socket for the address and starts connecting it. Returns the descriptor
// (the connect may still be in progress), or -1 when no socket could be made or the connect
// failed at once.
int startConnect(const SocketAddress& address);

// Waits until a socket from startConnect is connected, for at most `timeoutMs`; then the socket
// is made blocking again. False when the time ran out or the connect failed (the caller closes
// the descriptor).
bool finishConnect(int fd, int timeoutMs);

// TCP_NODELAY on.
void setNoDelay(int fd);
// One send() without SIGPIPE; what send() returns (-1 on error, retried on EINTR).
long sendSome(int fd, const uint8_t* data, size_t size);
// One send() that does not wait: the bytes taken, 0 when the socket's buffer is full, -1 on error.
long sendSomeNow(int fd, const uint8_t* data, size_t size);
// One recv(); what recv() returns (0 at the end of the stream, -1 on error, retried on EINTR).
long receiveSome(int fd, uint8_t* data, size_t size);
// shutdown() of both directions: a thread blocked in recv() on the socket wakes up.
void shutdownBoth(int fd);
void closeSocket(int fd);

}  // namespace drovik::platform
