/*
 * Serves HTTPS on a loopback port that the system picks, so that a client can be timed without a
 * real network. The constructor loads the certificate, binds and starts an accepting thread, which
 * gives each connection a serving thread that answers requests in turn until the peer leaves. The
 * destructor sets a flag, shuts the sockets down to wake blocked threads and joins them before
 * freeing what they use. The lists of sockets and threads are shared under a mutex. If the set-up
 * fails, the port stays 0, so callers should check it first.
 */
#pragma once
// A small HTTPS server for benchmarks (OpenSSL, keep-alive, bodies served from memory), with the
// test authority's certificate of 127.0.0.1. Every GET of "/bytes/<n>" answers n bytes, one of
// "/gif/<n>" n bytes that begin as a GIF picture (anything after the number is ignored); any
// other path answers "ok". One thread per connection; it ends with the object.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/https_standin.h"

namespace launcher::testing {

// A benchmark's set-up: the test authority trusted for 127.0.0.1 and no proxy from the
// environment; its authority file, or empty (with the reason printed) when there is none.
inline std::string trustBenchAuthority() {
    const auto& authority = drovik::testing::testAuthority();
    if (!authority.ready) {
        std::printf("no test authority: %s\n", authority.error.c_str());
        return {};
    }
    ::setenv("DROVIK_EXTRA_CA_FILE", authority.caFile.c_str(), 1);
    // These calls change the environment of the whole process, so this belongs before the start of
    // threads that may read it.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    return authority.caFile.string();
}

// The threads hold a pointer to the object, so it must stay in place; its atomic and mutex members
// already rule out copying and moving.
class HttpsBenchServer {
public:
    HttpsBenchServer() : chunk_(size_t{1} << 20, 'b') {
        // A connection the client has dropped (or that the destructor shuts down) makes a write
        // fail with EPIPE instead of ending the process.
        ::signal(SIGPIPE, SIG_IGN);
        const auto& authority = drovik::testing::testAuthority();
        if (!authority.ready) return;
        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ || SSL_CTX_use_certificate_chain_file(context_, authority.certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, authority.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at 0, which makes bind choose a free one; getsockname then writes the
        // chosen port back into this structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Started last, because the thread reads the listener and the context without a lock.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~HttpsBenchServer() {
        // Set before the shutdown, so that the accepting thread, woken by a failed accept, sees
        // the flag and returns instead of trying again.
        stopping_ = true;
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        // No lock is needed here: the accepting thread was the only one to add to this list, and
        // it has already been joined.
        for (std::thread& t : connections_) t.join();
        if (listener_ >= 0) ::close(listener_);
        if (context_) SSL_CTX_free(context_);
    }
    int port() const { return port_; }
    std::string address() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    void acceptLoop() {
        while (!stopping_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_) return;
                continue;
            }
            // The header and the body go out in separate writes; without this option the second
            // could wait for the first one's acknowledgement and distort the timings.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const std::lock_guard<std::mutex> lock(mutex_);
            open_.push_back(fd);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            // Holds bytes that were read but not yet used, since one read may bring part of a head
            // or the start of the next request. Only heads are taken out, so requests must come
            // without a body.
            std::string pending;
            char buffer[16384];
            for (;;) {
                size_t end;
                while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                    const int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0) goto done;
                    pending.append(buffer, static_cast<size_t>(n));
                }
                const std::string head = pending.substr(0, end);
                pending.erase(0, end + 4);
                const size_t space = head.find(' ');
                // For "GET /bytes/500 HTTP/1.1" the spaces are at 3 and 14, so 14 - 3 - 1 = 10
                // characters are taken from position 4: "/bytes/500".
                const std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
                // The length of "ok", the answer when neither prefix matches.
                size_t size = 2;
                const bool bytes = path.rfind("/bytes/", 0) == 0, picture = path.rfind("/gif/", 0) == 0;
                // Parsing stops at the first character that is no digit: "/bytes/500?x" gives 500,
                // and no digits at all give 0, an empty body.
                if (bytes) size = std::strtoull(path.c_str() + 7, nullptr, 10);
                // At least 6, because the six signature bytes are written in any case: "/gif/3"
                // announces 6, and the length still matches the body.
                if (picture) size = std::max<size_t>(6, std::strtoull(path.c_str() + 5, nullptr, 10));
                const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                                           "\r\nContent-Type: application/octet-stream\r\n\r\n";
                if (SSL_write(ssl, header.data(), static_cast<int>(header.size())) <= 0) break;
                if (!bytes && !picture) {
                    if (SSL_write(ssl, "ok", 2) <= 0) break;
                    continue;
                }
                size_t sent = 0;
                if (picture) {
                    if (SSL_write(ssl, "GIF89a", 6) <= 0) break;
                    sent = 6;
                }
                // A body of 2500000 bytes goes out as two pieces of 1048576 and one of 402848. The
                // limit of one chunk also keeps each length within an int.
                while (sent < size) {
                    const size_t piece = std::min(chunk_.size(), size - sent);
                    const int n = SSL_write(ssl, chunk_.data(), static_cast<int>(piece));
                    if (n <= 0) goto done;
                    sent += static_cast<size_t>(n);
                }
            }
        }
    // A failed handshake, a closed connection and a failed write all end here. SSL_free does not
    // close a descriptor given by SSL_set_fd, so it is closed separately.
    done:
        SSL_free(ssl);
        ::close(fd);
        ERR_clear_error();
    }

    // Shared by the serving threads without a lock, which works because it is never changed after
    // construction.
    const std::string chunk_;
    SSL_CTX* context_ = nullptr;
    // The value -1 tells the destructor that there is no socket to shut down or close.
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> connections_;
};

}  // namespace launcher::testing
