// Receiving play frames over loopback from an in-process peer: MB/s and packets/s plain,
// compressed at 256, encrypted, and both; the time to compress an outgoing 8 KiB packet; and the
// encrypted receive rate against `openssl speed -evp aes-128-cfb8` at 16384 bytes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/net/connection.h"
#include "client/net/reader.h"
#include "platform/aes_cfb8.h"

namespace {

using namespace drovik;
using Clock = std::chrono::steady_clock;

// Measures how fast a client connection receives frames from a peer thread in the same process.
// run() sets up one loopback connection, goes through a short login that may switch on compression
// and encryption, and times the play frames until the last arrives. main repeats this for four
// modes, keeps the fastest of three runs each, then times compression and relates the encrypted
// rate to openssl's. Each run moves 6000 packets of 8192 bytes, about 49 MB of payload.
constexpr size_t kPayload = 8192;
constexpr int kPackets = 6000;
const uint8_t kSecret[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Chunk-like payload: runs of a few values with some noise, so compression has work to do.
std::vector<uint8_t> payload(uint32_t seed) {
    std::vector<uint8_t> out(kPayload);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < out.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // When the top four bits are 0, 1 or 2, about 3 times in 16, the byte is noise. The others
        // are i / 64, which gives stretches of 64 equal bytes with values from 0 to 127.
        out[i] = (state >> 28) < 3 ? static_cast<uint8_t>(state >> 8) : static_cast<uint8_t>(i / 64);
    }
    return out;
}

// send may take part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL turns a
// closed connection into an error return instead of a signal that would end the process.
void sendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// The length comes in groups of 7 bits, lowest first, and the high bit says that another byte
// follows: 0x90 0x4E is 16 + 78 * 128 = 10000. The body is read to clear it from the socket and
// then dropped.
bool readFrame(int fd) {
    uint32_t length = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b;
        if (::recv(fd, &b, 1, MSG_WAITALL) != 1) return false;
        length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) break;
    }
    std::vector<uint8_t> body(length);
    return length == 0 || ::recv(fd, body.data(), length, MSG_WAITALL) == static_cast<ssize_t>(length);
}

struct Result {
    double seconds = 0;
    size_t payloadBytes = 0;
    size_t wireBytes = 0;
};

// One run: a peer thread sends the login packets and kPackets play frames; the connection
// receives them and this thread polls until the last one.
Result run(int threshold, bool encrypt) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one, and getsockname below reads it back for
    // the client.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    // The frames are built before the clock starts; encryption runs live in the peer.
    std::vector<std::vector<uint8_t>> frames;
    size_t wire = 0;
    for (int i = 0; i < 16; ++i) {
        frames.push_back(net::buildFrame(0x27, payload(static_cast<uint32_t>(i)), threshold));
        wire += frames.back().size();
    }
    // The thread uses this function's locals by reference, so run() must join it before returning.
    std::thread peer([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        std::vector<uint8_t> login;
        if (threshold >= 0) {
            std::vector<uint8_t> t;
            net::writeVarInt(t, static_cast<uint32_t>(threshold));
            // This packet announces compression, so it is still framed without it; the frames
            // after it use the threshold.
            login = net::buildFrame(3, t, -1);
        }
        if (encrypt) {
            const auto request = net::buildFrame(1, std::vector<uint8_t>{}, threshold);
            login.insert(login.end(), request.begin(), request.end());
        }
        sendAll(fd, login.data(), login.size());
        platform::AesCfb8 cipher;
        if (encrypt) {
            // The encryption request went out in the clear. The peer waits for the client's
            // unencrypted reply before it starts the cipher, so both sides change over at the same
            // point in the stream.
            readFrame(fd);
            cipher.start(kSecret, kSecret, true);
        }
        // The whole stream is built (and encrypted) before the client's clock starts with
        // packet 2, so the peer's own work is not measured.
        std::vector<uint8_t> stream = net::buildFrame(2, std::vector<uint8_t>{}, threshold);
        for (int i = 0; i < kPackets; ++i) {
            const auto& f = frames[static_cast<size_t>(i) % frames.size()];
            stream.insert(stream.end(), f.begin(), f.end());
        }
        // One pass over the joined stream keeps the cipher state running from packet 2 through the
        // last play frame. In modes without encryption the cipher was never started, and the run
        // relies on the bytes staying as they are.
        cipher.process(stream.data(), stream.size());
        sendAll(fd, stream.data(), stream.size());
        // Waits for the client to go.
        uint8_t b;
        // Holds the socket open until the client closes it, since closing right after sending
        // could cut off a client that is still reading.
        while (::recv(fd, &b, 1, 0) > 0) {
        }
        ::close(fd);
    });

    net::Connection connection;
    std::string error;
    if (!connection.connect("127.0.0.1", ntohs(address.sin_port), error)) {
        std::fprintf(stderr, "connect: %s\n", error.c_str());
        std::exit(1);
    }
    net::ReceivedPacket p;
    // The login packets.
    for (;;) {
        // A false result may just mean that nothing has arrived yet, so the connection's state
        // decides between trying again and giving up.
        if (!connection.poll(p)) {
            if (!connection.isOpen()) {
                std::fprintf(stderr, "connection ended during login: %s\n", connection.lastError().c_str());
                std::exit(1);
            }
            std::this_thread::yield();
            continue;
        }
        // This must happen before the next poll, because everything the peer sends after packet 1
        // is encrypted.
        if (p.id == 1) connection.enableEncryption(1, {}, kSecret);
        if (p.id == 2) break;
    }
    Result result;
    const auto start = Clock::now();
    int received = 0;
    while (received < kPackets) {
        if (connection.poll(p)) {
            ++received;
            result.payloadBytes += p.payload.size();
        } else if (!connection.isOpen()) {
            std::fprintf(stderr, "connection ended: %s\n", connection.lastError().c_str());
            std::exit(1);
        } else {
            std::this_thread::yield();
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The 16 frames are sent in rotation and 6000 / 16 is 375 exactly, so the total is 375 times
    // their combined size. The login packets are not counted.
    result.wireBytes = wire * kPackets / frames.size();
    // Must come before the join: the peer waits in recv until this side closes, so the other order
    // would hang.
    connection.close();
    peer.join();
    return result;
}

// `openssl speed`'s figure for 16384-byte blocks, in bytes per second (0 when it cannot run).
double opensslSpeed() {
    FILE* pipe = ::popen("openssl speed -evp aes-128-cfb8 -seconds 2 2>/dev/null", "r");
    if (!pipe) return 0;
    char line[1024];
    double value = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::strncmp(line, "AES-128-CFB8", 12) != 0 && std::strncmp(line, "aes-128-cfb8", 12) != 0) continue;
        std::string text(line);
        const size_t end = text.find_last_not_of(" \t\r\n");
        const size_t begin = text.find_last_of(" \t", end);
        // Takes the last column of the line. A figure such as 123456.78k loses its k and is
        // multiplied by 1000 to give bytes per second.
        std::string figure = text.substr(begin + 1, end - begin);
        if (!figure.empty() && figure.back() == 'k') figure.pop_back();
        value = std::strtod(figure.c_str(), nullptr) * 1000.0;
    }
    ::pclose(pipe);
    return value;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("bench_net_connection: %d play frames of %zu bytes over loopback\n", kPackets, kPayload);
    struct Mode {
        const char* name;
        int threshold;
        bool encrypt;
    };
    const Mode modes[] = {{"plain", -1, false}, {"compressed at 256", 256, false}, {"encrypted", -1, true}, {"both", 256, true}};
    double encryptedRate = 0;
    for (const Mode& mode : modes) {
        Result best;
        for (int round = 0; round < 3; ++round) {
            const Result r = run(mode.threshold, mode.encrypt);
            // Zero seconds marks that no run has been kept yet. Taking the fastest run reduces the
            // effect of other load on the machine.
            if (best.seconds == 0 || r.seconds < best.seconds) best = r;
        }
        const double mb = static_cast<double>(best.payloadBytes) / 1e6 / best.seconds;
        const double wireMb = static_cast<double>(best.wireBytes) / 1e6 / best.seconds;
        std::printf("  %-18s %8.1f MB/s of payload (%7.1f MB/s on the wire), %9.0f packets/s\n", mode.name, mb, wireMb,
                    kPackets / best.seconds);
        // Taken from the mode with encryption alone, and in wire bytes, because those are the
        // bytes the cipher handles. In the mode with both, the time would include decompression.
        if (mode.encrypt && mode.threshold < 0) encryptedRate = static_cast<double>(best.wireBytes) / best.seconds;
    }

    // Compressing one outgoing 8 KiB packet at level 4.
    const std::vector<uint8_t> packet = payload(99);
    constexpr int rounds = 2000;
    size_t sink = 0;
    const auto start = Clock::now();
    // Summing the sizes uses each result, and the sum divided by rounds is the framed size printed
    // below.
    for (int i = 0; i < rounds; ++i) sink += net::buildFrame(0x10, packet, 256).size();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
    std::printf("  compressing an 8 KiB packet at level 4: %.1f us (%zu bytes framed)\n", us, sink / rounds);

    const double openssl = opensslSpeed();
    // Skips the ratio when openssl gave no figure, which also avoids a division by 0.
    if (openssl > 0) {
        std::printf("  openssl speed -evp aes-128-cfb8, 16384 bytes: %.1f MB/s\n", openssl / 1e6);
        std::printf("  encrypted receive / openssl: %.2f (goal: at least 0.7)\n", encryptedRate / openssl);
    } else {
        std::printf("  openssl speed could not run\n");
    }
    return 0;
}
