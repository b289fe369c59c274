/*
 * Carries packets over a socket between a reader thread and the thread that polls and sends. The
 * reader receives, decrypts, cuts the bytes into frames, unpacks them and queues the packets;
 * sending builds a frame, encrypts it and drains a backlog without waiting for the socket. One
 * lock guards the queue, its byte count and the error text, another the backlog and the outgoing
 * cipher, while atomics carry the open state, login phase and compression threshold. A failure
 * clears the open state, and close() then joins the thread and frees the socket.
 */
#include "client/net/connection.h"

#include <algorithm>
#include <cstring>

#include "client/net/reader.h"
#include "platform/zlib_stream.h"

namespace drovik::net {

namespace {

// The level of outgoing compression.
constexpr int kCompressionLevel = 4;
// The receive buffer's smallest free space for one recv().
constexpr size_t kReceiveChunk = 64 * 1024;
// A queued packet costs its payload and about this much besides.
constexpr size_t kQueuedPacketOverhead = 64;

// A VarInt inside one frame: at most 5 bytes, never past the end.
uint32_t frameVarInt(const uint8_t*& p, const uint8_t* end) {
    Reader r(p, static_cast<size_t>(end - p));
    const uint32_t v = r.readVarInt();
    // Moving p past the number leaves it on what follows, which is how the callers find the
    // payload.
    p += r.pos;
    return v;
}

}  // namespace

// A negative threshold means no compression: length, id, payload. Otherwise a size field follows
// the length, 0 for a body sent as it is and the unpacked size for a compressed one. With
// threshold 256, id 5 and a 10-byte payload, the body is 11 bytes, the 0 makes 12, and the frame
// is 13 bytes with its length.
std::vector<uint8_t> buildFrame(int32_t id, const uint8_t* payload, size_t size, int32_t threshold) {
    std::vector<uint8_t> body;
    body.reserve(size + 5);
    writeVarInt(body, static_cast<uint32_t>(id));
    body.insert(body.end(), payload, payload + size);

    std::vector<uint8_t> data;
    if (threshold < 0) {
        data = std::move(body);
    } else if (body.size() < static_cast<size_t>(threshold)) {
        data.reserve(body.size() + 1);
        data.push_back(0);
        data.insert(data.end(), body.begin(), body.end());
    } else {
        writeVarInt(data, static_cast<uint32_t>(body.size()));
        platform::zlibCompress(body.data(), body.size(), kCompressionLevel, data);
    }
    std::vector<uint8_t> frame;
    frame.reserve(data.size() + 5);
    writeVarInt(frame, static_cast<uint32_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

// Unread bytes lie between head_ and tail_, and the space handed out starts at tail_. The pointer
// holds until the next call, which may move or reallocate the buffer.
uint8_t* FrameDecoder::receiveSpace(size_t& available) {
    if (head_ == tail_) {
        head_ = tail_ = 0;
        // A buffer grown for one large frame is given back once it is drained.
        if (buffer_.size() > 4 * kReceiveChunk && wanted_ == 0) std::vector<uint8_t>().swap(buffer_);
    }
    if (buffer_.size() - tail_ < kReceiveChunk) {
        if (head_ > 0) {
            // Moving the unread bytes to the front often frees enough room without an allocation.
            std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
            tail_ -= head_;
            head_ = 0;
        }
        if (buffer_.size() - tail_ < kReceiveChunk) {
            // Room for the frame under way when its length is known, growing by doubling.
            const size_t doubled = std::max(buffer_.size() * 2, tail_ + kReceiveChunk);
            // With a 64 KiB buffer holding 10000 bytes, a frame of 300000 grows it to 131072 and
            // one of 80000 to 80000. A claimed length alone therefore does not reserve its full
            // size before bytes arrive.
            const size_t target = std::max(tail_ + kReceiveChunk, std::min(doubled, wanted_));
            buffer_.resize(target);
        }
    }
    available = buffer_.size() - tail_;
    return buffer_.data() + tail_;
}

FrameDecoder::Result FrameDecoder::next(int32_t threshold, ReceivedPacket& out, const char*& error) {
    const uint8_t* start = buffer_.data() + head_;
    const size_t have = tail_ - head_;
    // The frame length: at most five bytes, the fifth ending it whatever its high bit.
    uint64_t length = 0;
    size_t header = 0;
    for (;;) {
        // Nothing has been consumed yet, so the next call starts over from the first length byte.
        if (header == have) return Result::NeedMore;
        const uint8_t b = start[header];
        // Seven bits a byte, lowest first: AC 02 gives 44 + 2 * 128 = 300. Five bytes can carry 35
        // bits, hence the 64-bit sum and the limit check after it.
        length |= static_cast<uint64_t>(b & 0x7F) << (7 * header);
        ++header;
        if (!(b & 0x80) || header == 5) break;
    }
    if (length == 0 || length > kMaxFrameLength) {
        error = "the server sent a bad packet length";
        return Result::Failed;
    }
    // Remembered across calls so that receiveSpace knows how large the frame under way is.
    wanted_ = header + static_cast<size_t>(length);
    if (have < wanted_) return Result::NeedMore;

    const uint8_t* p = start + header;
    const uint8_t* end = p + length;
    // The frame counts as consumed from here, yet p and end stay valid because the buffer is not
    // touched before the next receiveSpace.
    head_ += wanted_;
    wanted_ = 0;
    if (threshold >= 0) {
        const int32_t dataLength = static_cast<int32_t>(frameVarInt(p, end));
        // A size of 0 marks a body left uncompressed because it was under the threshold; it is
        // read below like a plain frame.
        if (dataLength > 0) {
            size_t produced = 0;
            // The claimed size is held to the limit before unpacking, since it sets how much
            // output is asked for.
            if (static_cast<uint32_t>(dataLength) > kMaxFrameLength ||
                !platform::zlibInflateInto(p, static_cast<size_t>(end - p), static_cast<size_t>(dataLength), inflated_,
                                           produced)) {
                error = "a compressed packet could not be unpacked";
                return Result::Failed;
            }
            const uint8_t* q = inflated_.data();
            const uint8_t* qEnd = q + produced;
            out.id = static_cast<int32_t>(frameVarInt(q, qEnd));
            out.payload.assign(q, qEnd);
            return Result::Packet;
        }
    }
    out.id = static_cast<int32_t>(frameVarInt(p, end));
    out.payload.assign(p, end);
    return Result::Packet;
}

// Destroying a std::thread that is still joinable ends the program, so the reader has to be joined
// first.
Connection::~Connection() { close(); }

bool Connection::connect(const std::string& host, int port, std::string& error) {
    std::vector<platform::SocketAddress> addresses;
    if (!dialer_.resolve || !dialer_.resolve(host, port, addresses) || addresses.empty()) {
        error = "cannot find " + host;
        return false;
    }
    // Addresses are tried in the order the resolver gave them, and the first that connects is
    // kept.
    for (const platform::SocketAddress& address : addresses) {
        const int fd = dialer_.start ? dialer_.start(address) : -1;
        if (fd < 0) continue;
        if (!platform::finishConnect(fd, connectTimeoutMs)) {
            platform::closeSocket(fd);
            continue;
        }
        platform::setNoDelay(fd);
        socket_ = fd;
        // The state is set before the thread starts: the reader loop leaves at once if it finds
        // open false, and its first frame must be read without compression.
        open.exchange(true);
        loginPhase.exchange(true);
        compressionThreshold.exchange(-1);
        reader_ = std::thread([this] { readerLoop(); });
        return true;
    }
    error = "cannot connect to " + host + ":" + std::to_string(port);
    return false;
}

void Connection::readerLoop() {
    FrameDecoder decoder;
    ReceivedPacket packet;
    while (open.load()) {
        const char* failure = nullptr;
        // Frames already buffered are taken before the next receive, which could otherwise block
        // while a complete packet sits waiting.
        const FrameDecoder::Result result = decoder.next(compressionThreshold.load(), packet, failure);
        if (result == FrameDecoder::Result::Failed) {
            fail(failure);
            break;
        }
        if (result == FrameDecoder::Result::NeedMore) {
            size_t available = 0;
            uint8_t* space = decoder.receiveSpace(available);
            const long n = platform::receiveSome(socket_, space, available);
            if (n <= 0) {
                fail("the connection was closed");
                break;
            }
            // Received bytes are decrypted in place, once and in order, before the decoder sees
            // them.
            if (decryptOn_.load(std::memory_order_acquire)) decryptCipher_.process(space, static_cast<size_t>(n));
            decoder.received(static_cast<size_t>(n));
            continue;
        }
        // The new threshold applies to the very next frame, so it has to be set here; the polling
        // thread would see the packet too late. Packet 2 ends the phase, after which ids 2 and 3
        // no longer have these meanings. Both packets are still queued.
        if (loginPhase.load()) {
            if (packet.id == 3) {
                Reader r(packet.payload);
                compressionThreshold.exchange(static_cast<int32_t>(r.readVarInt()));
            } else if (packet.id == 2) {
                loginPhase.exchange(false);
            }
        }
        std::unique_lock lock(queueLock_);
        // poll and takeAhead subtract this same sum, so the three must change together or the
        // count drifts.
        queuedBytes_ += packet.payload.size() + kQueuedPacketOverhead;
        queue_.push_back(std::move(packet));
        packet = ReceivedPacket{};
        // A main thread that does not keep up holds the reader back instead of letting the queue
        // grow without end.
        if (queuedBytes_ > queueCap) {
            readerWaiting_ = true;
            // The packet that crossed the cap is already queued, so the queue can exceed the cap
            // by that one packet. The test of open lets close() end the wait.
            queueDrained_.wait(lock, [this] { return queuedBytes_ <= queueCap || !open.load(); });
            readerWaiting_ = false;
        }
    }
    open.exchange(false);
}

// The first text is kept, since later failures tend to follow from it, and it is stored before
// open is cleared. The send path calls this while holding sendLock_, so code that holds queueLock_
// must not go on to take sendLock_.
void Connection::fail(const std::string& text) {
    {
        std::lock_guard lock(queueLock_);
        if (error_.empty()) error_ = text;
    }
    open.exchange(false);
}

// The caller holds sendLock_. Frames are encrypted as they join the backlog, so the cipher runs
// over the bytes in the order they will be sent.
void Connection::sendBytes(std::vector<uint8_t>& frame) {
    if (encryptOn_) encryptCipher_.process(frame.data(), frame.size());
    // A server that stops reading must not hold the main thread in send(): the bytes wait here,
    // in their order, and a backlog past the cap ends the connection.
    if (backlogSent_ == backlog_.size()) {
        // Everything earlier has gone, so the frame's storage is taken over instead of copied.
        backlog_.swap(frame);
        backlogSent_ = 0;
    } else {
        backlog_.insert(backlog_.end(), frame.begin(), frame.end());
    }
    sendBacklog();
    // The cap is applied to what remains unsent after the attempt above.
    if (backlog_.size() - backlogSent_ > sendBacklogCap) {
        backlog_.clear();
        backlogSent_ = 0;
        fail(kServerNotReading);
    }
}

void Connection::sendBacklog() {
    while (backlogSent_ < backlog_.size()) {
        const long n = platform::sendSomeNow(socket_, backlog_.data() + backlogSent_, backlog_.size() - backlogSent_);
        // Zero means the socket takes nothing more for now; the rest waits for the next send or
        // flush().
        if (n == 0) break;
        if (n < 0) {
            backlog_.clear();
            backlogSent_ = 0;
            fail("the connection was closed");
            return;
        }
        backlogSent_ += static_cast<size_t>(n);
    }
    // Compacting waits until over 1 MiB and more than half has gone, so an erase moves fewer bytes
    // than were sent: with 2 MiB of 3 sent, 1 MiB moves.
    if (backlogSent_ == backlog_.size()) {
        backlog_.clear();
        backlogSent_ = 0;
    } else if (backlogSent_ > (size_t{1} << 20) && backlogSent_ * 2 > backlog_.size()) {
        // Most of the backlog went: what is left moves to the front.
        backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(backlogSent_));
        backlogSent_ = 0;
    }
}

// Needs calling regularly: when no new packet is sent, nothing else retries the backlog while the
// connection is open.
void Connection::flush() {
    if (!open.load()) return;
    std::lock_guard lock(sendLock_);
    sendBacklog();
}

void Connection::sendPacket(int32_t id, const std::vector<uint8_t>& payload) {
    if (!open.load()) return;
    // Built before the lock is taken, so compression does not hold up another sender.
    std::vector<uint8_t> frame = buildFrame(id, payload, compressionThreshold.load());
    std::lock_guard lock(sendLock_);
    sendBytes(frame);
}

// Sends the packet that switches encryption on. The packet itself goes out in the clear, and what
// is sent after it is encrypted.
bool Connection::enableEncryption(int32_t id, const std::vector<uint8_t>& payload, const uint8_t secret[16]) {
    if (!open.load()) return false;
    std::vector<uint8_t> frame = buildFrame(id, payload, compressionThreshold.load());
    std::lock_guard lock(sendLock_);
    // The reader may already be decrypting with the cipher: it is started once only.
    if (encryptOn_ || decryptOn_.load()) return false;
    if (!encryptCipher_.init(secret, secret, true)) return false;
    if (!decryptCipher_.init(secret, secret, false)) return false;
    // Set before the packet leaves, because the server may answer encrypted as soon as it has it.
    // The release pairs with the reader's acquire, so the reader sees a cipher that is fully set
    // up.
    decryptOn_.store(true, std::memory_order_release);
    sendBytes(frame);
    // Set after sendBytes, or the packet carrying the switch would itself be encrypted.
    encryptOn_ = true;
    return true;
}

bool Connection::poll(ReceivedPacket& out) {
    std::lock_guard lock(queueLock_);
    if (queue_.empty()) return false;
    out = std::move(queue_.front());
    queue_.pop_front();
    // The size is taken from `out` because the queue's packet has been moved into it.
    queuedBytes_ -= out.payload.size() + kQueuedPacketOverhead;
    if (readerWaiting_ && queuedBytes_ <= queueCap) queueDrained_.notify_one();
    return true;
}

size_t Connection::takeAhead(const std::function<Ahead(int32_t id)>& sort, size_t lookAhead, size_t most,
                             std::vector<ReceivedPacket>& out) {
    // The callback runs with queueLock_ held, so it must not call back into methods that take the
    // lock, such as poll.
    std::lock_guard lock(queueLock_);
    const size_t end = std::min(lookAhead, queue_.size());
    size_t kept = 0, looked = 0, taken = 0;
    // Packets passed over close up to the front in their old order. With verdicts keep, take,
    // keep, stop, the third packet moves to slot 1, kept is 2 and looked is 3, so the erase below
    // removes slot 2.
    for (; looked < end && taken < most; ++looked) {
        ReceivedPacket& packet = queue_[looked];
        const Ahead verdict = sort(packet.id);
        if (verdict == Ahead::Stop) break;
        if (verdict == Ahead::Take) {
            queuedBytes_ -= packet.payload.size() + kQueuedPacketOverhead;
            out.push_back(std::move(packet));
            ++taken;
            continue;
        }
        // Until something is taken, kept equals looked and the packet would be moved onto itself.
        if (taken > 0) queue_[kept] = std::move(packet);
        ++kept;
    }
    if (taken == 0) return 0;
    // The packets left in front moved up over the taken ones: the gap is what remains of them.
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(kept), queue_.begin() + static_cast<std::ptrdiff_t>(looked));
    if (readerWaiting_ && queuedBytes_ <= queueCap) queueDrained_.notify_one();
    return taken;
}

void Connection::close() {
    if (socket_ >= 0) {
        {
            // What the socket takes now of the backlog still goes; the rest is dropped.
            std::lock_guard lock(sendLock_);
            if (open.load()) sendBacklog();
            backlog_.clear();
            backlogSent_ = 0;
        }
        // Cleared before the wake-up, because a reader held back by the queue tests it on waking.
        open.exchange(false);
        {
            // Wakes a reader held back by a full queue.
            std::lock_guard lock(queueLock_);
            // Taking the lock means the reader cannot be between its test and its sleep, where the
            // notification would be lost.
            queueDrained_.notify_all();
        }
        // Ends a receive the reader may be blocked in; without it the join could wait for the
        // server's next bytes.
        platform::shutdownBoth(socket_);
        if (reader_.joinable()) reader_.join();
        // Closed after the join, since the system may hand the same number to a new socket while
        // the reader still used it.
        platform::closeSocket(socket_);
        // Makes a second close(), such as the destructor's, pass over the socket steps.
        socket_ = -1;
    } else if (reader_.joinable()) {
        reader_.join();
    }
}

size_t Connection::queuedBytes() const {
    std::lock_guard lock(queueLock_);
    // Includes the 64 bytes added for each queued packet, so it is more than the payloads alone.
    return queuedBytes_;
}

std::string Connection::lastError() const {
    std::lock_guard lock(queueLock_);
    return error_;
}

}  // namespace drovik::net
