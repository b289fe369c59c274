#pragma once
// The TCP connection to a game server: framing, compression and AES/CFB-8 encryption. One reader
// thread cuts the incoming stream into packets and queues them; the main thread sends, polls the
// queue and closes. The reader itself applies the login phase's compression threshold and notices
// the end of the login phase, since the frames after those packets must already be decoded with
// the new settings.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/aes_cfb8.h"
#include "platform/socket.h"

namespace drovik::net {

// A frame may hold at most this many bytes after its length.
inline constexpr uint32_t kMaxFrameLength = 16777216;
// The reader stops reading while the queued payloads take more than this.
inline constexpr size_t kReceiveQueueCap = size_t{64} << 20;
// Each address gets this long to accept the connection.
inline constexpr int kConnectTimeoutMs = 10000;
// What may wait to be sent while the server does not take it; past this the connection fails.
inline constexpr size_t kSendBacklogCap = size_t{16} << 20;
inline constexpr const char* kServerNotReading = "the server does not take what Drovik sends";

struct ReceivedPacket {
    int32_t id = 0;
    std::vector<uint8_t> payload;  // the bytes after the packet id
};

// AES-128/CFB-8 for one direction; the context carries the IV from call to call.
class Cfb8Cipher {
public:
    bool init(const uint8_t key[16], const uint8_t iv[16], bool encrypt) { return aes_.start(key, iv, encrypt); }
    bool started() const { return aes_.started(); }
    void process(uint8_t* data, size_t size) { aes_.process(data, size); }

private:
    platform::AesCfb8 aes_;
};

// One frame: the length, then (with compression on) the data length and the packet, zlib-packed
// from the threshold on.
std::vector<uint8_t> buildFrame(int32_t id, const uint8_t* payload, size_t size, int32_t threshold);
inline std::vector<uint8_t> buildFrame(int32_t id, const std::vector<uint8_t>& payload, int32_t threshold) {
    return buildFrame(id, payload.data(), payload.size(), threshold);
}

// Cuts a byte stream into packets. Bytes are received into the space it hands out; `next` then
// gives the packets one at a time. The buffer grows as bytes arrive, never from a declared length
// alone.
class FrameDecoder {
public:
    enum class Result { NeedMore, Packet, Failed };
    // Where the next received bytes go, and how many fit (at least 1).
    uint8_t* receiveSpace(size_t& available);
    // `count` bytes were written at the receive space.
    void received(size_t count) { tail_ += count; }
    // The next packet, decoded with the compression threshold in force for it (-1: none). On
    // Failed, `error` holds the reason; the decoder is then of no further use.
    Result next(int32_t threshold, ReceivedPacket& out, const char*& error);
    // Bytes received but not yet handed out.
    size_t pending() const { return tail_ - head_; }

private:
    std::vector<uint8_t> buffer_;
    size_t head_ = 0;
    size_t tail_ = 0;
    size_t wanted_ = 0;  // the bytes the frame under way needs in all, once its length is known
    std::vector<uint8_t> inflated_;
};

// How a connection finds and reaches its server: name resolution and the start of a
// non-blocking connect (the system's by default; tests replace them).
struct Dialer {
    std::function<bool(const std::string& host, int port, std::vector<platform::SocketAddress>& out)> resolve =
        platform::resolveStream;
    std::function<int(const platform::SocketAddress&)> start = platform::startConnect;
};

class Connection {
public:
    Connection() = default;
    explicit Connection(Dialer dialer) : dialer_(std::move(dialer)) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Resolves, connects (each address for at most connectTimeoutMs) and starts the reader.
    // Errors: "cannot find <host>", "cannot connect to <host>:<port>". Once per connection.
    bool connect(const std::string& host, int port, std::string& error);
    // Sends one packet with the current threshold; nothing when the connection is not open.
    // Never waits for the server: what the socket cannot take now waits in the send backlog
    // (sent by later sends and by flush); a backlog past sendBacklogCap fails the connection
    // with kServerNotReading.
    void sendPacket(int32_t id, const std::vector<uint8_t>& payload);
    // Sends what it can of the send backlog without waiting (once a frame).
    void flush();
    // Starts both ciphers with the secret as key and IV, sends this packet (the encryption
    // response) in the clear and encrypts everything after it. False when the connection is not
    // open, encryption is already on, or a cipher cannot be made (then nothing is sent).
    bool enableEncryption(int32_t id, const std::vector<uint8_t>& payload, const uint8_t secret[16]);
    // The oldest queued packet; false when the queue is empty. Never blocks.
    bool poll(ReceivedPacket& out);
    // What takeAhead does with a queued packet, by its id.
    enum class Ahead { Leave, Take, Stop };
    // Takes out of the queue, oldest first, the packets among its first `lookAhead` for which
    // `sort` says Take, at most `most` of them, passing over those it leaves; the look ends
    // before the first packet it says Stop to. The others keep their order. The number taken.
    size_t takeAhead(const std::function<Ahead(int32_t id)>& sort, size_t lookAhead, size_t most,
                     std::vector<ReceivedPacket>& out);
    // Ends the connection and waits for the reader. Safe to call more than once.
    void close();
    // The first failure text, empty while nothing failed.
    std::string lastError() const;

    bool isOpen() const { return open.load(); }
    // What this side sends is encrypted (main thread, as the senders).
    bool encrypted() const { return encryptOn_; }
    // What the queued packets take (their payloads and a little for each).
    size_t queuedBytes() const;

    // How long each address may take to accept; tests shorten it.
    int connectTimeoutMs = kConnectTimeoutMs;
    // How much the queued payloads may take before the reader waits; tests shrink it.
    size_t queueCap = kReceiveQueueCap;
    // How much may wait to be sent; tests shrink it.
    size_t sendBacklogCap = kSendBacklogCap;

    std::atomic<bool> open{false};
    std::atomic<bool> loginPhase{false};
    std::atomic<int32_t> compressionThreshold{-1};

private:
    void readerLoop();
    void sendBytes(std::vector<uint8_t>& frame);
    // Sends what the socket takes of the backlog now (sendLock_ held).
    void sendBacklog();
    void fail(const std::string& text);

    Dialer dialer_;
    int socket_ = -1;
    std::thread reader_;

    mutable std::mutex queueLock_;
    std::condition_variable queueDrained_;
    std::deque<ReceivedPacket> queue_;
    size_t queuedBytes_ = 0;
    bool readerWaiting_ = false;
    std::string error_;

    std::mutex sendLock_;
    std::vector<uint8_t> backlog_;  // bytes not yet sent, from backlogSent_ on
    size_t backlogSent_ = 0;
    Cfb8Cipher encryptCipher_;
    bool encryptOn_ = false;
    Cfb8Cipher decryptCipher_;
    std::atomic<bool> decryptOn_{false};
};

}  // namespace drovik::net
