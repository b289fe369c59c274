/*
 * Asks a game server for its status and measures the round trip, on one detached thread per ping.
 * The thread waits for a slot, parses the address, and lets a PingRun resolve, connect and hold
 * the conversation. Results go through ServerPing::update into a snapshot guarded by a mutex, and
 * each change raises its revision, so that another thread can poll cheaply with refresh.
 * Cancelling freezes the snapshot and shuts down the socket in use.
 */
#include "client/net/server_ping.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <fcntl.h>
#include <semaphore>
#include <thread>

#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/net/server_address.h"

namespace drovik {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Addresses tried per ping, so a host with many dead addresses cannot hold a slot for a connect
// timeout on each.
constexpr int kMaxAddresses = 4;
// Also about the longest time a cancel goes unnoticed while a connect is pending.
constexpr int kConnectStepMs = 100;
constexpr std::string_view kFaviconPrefix = "data:image/png;base64,";
// Sent in the handshake and compared with the server's answer to choose between Online and
// Incompatible.
constexpr int32_t kProtocol = 777;

// Process-wide state that detached ping threads touch: made once and never destroyed, so a ping
// still running at exit finds it intact.
std::counting_semaphore<5>& pingSlots() {
    // Five permits: further pings wait in their own threads until one is released.
    static auto* slots = new std::counting_semaphore<5>(5);
    return *slots;
}

// The setting is replaced as a whole and never edited in place. A running ping keeps the object it
// took at its start, even when setPingNetwork installs another.
struct NetworkSetting {
    std::mutex mutex;
    std::shared_ptr<const PingNetwork> network = std::make_shared<PingNetwork>();
};
NetworkSetting& networkSetting() {
    static auto* setting = new NetworkSetting;
    return *setting;
}

// A steady clock, so a change of the system time cannot distort the measured delay.
int64_t nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }

// The buffer has the size of an IPv6 address and so holds either result; just the success of the
// parse matters.
bool isLiteralAddress(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// One send may take only part of the bytes, so it goes on from where the last one stopped. Zero or
// a negative result counts as failure.
bool sendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = platform::sendSome(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads a VarInt of at most five bytes from `data` starting at `pos`; it must end inside.
std::optional<int32_t> varIntAt(const std::vector<uint8_t>& data, size_t& pos) {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (pos >= data.size()) return std::nullopt;
        const uint8_t b = data[pos++];
        // Seven bits per byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300. The fifth
        // byte is shifted by 28, and its bits beyond 32 fall away.
        value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return static_cast<int32_t>(value);
    }
    return std::nullopt;
}

void setTimeouts(int fd, int ms) {
    // Whole seconds and the rest in microseconds: 2500 ms becomes 2 s and 500000 µs. The limit
    // holds for each single send or receive, not for the whole conversation.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Waits in short steps for a non-blocking connect; false when it failed, timed out or the ping
// was cancelled.
bool awaitConnect(int fd, int timeoutMs, const ServerPing& ping) {
    // A fixed deadline, so interrupted or empty polls do not extend the wait. The last poll may
    // overrun it by up to one step.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ping.cancelled() || Clock::now() >= deadline) return false;
        pollfd p{fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, kConnectStepMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return false;
        if (rc == 0) continue;
        int error = 0;
        socklen_t length = sizeof error;
        // A finished connect wakes poll whether it succeeded or not; SO_ERROR tells which.
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 && (p.revents & POLLOUT);
    }
}

}  // namespace

void setPingNetwork(PingNetwork network) {
    auto& s = networkSetting();
    std::lock_guard lock(s.mutex);
    s.network = std::make_shared<const PingNetwork>(std::move(network));
}

// Hands out shared ownership, so the caller can use the network without holding the lock.
std::shared_ptr<const PingNetwork> pingNetwork() {
    auto& s = networkSetting();
    std::lock_guard lock(s.mutex);
    return s.network;
}

void appendVarInt(std::vector<uint8_t>& out, int32_t value) {
    // Unsigned, so that the shift brings in zeros and the loop ends for negative values too: -1
    // takes five bytes. As an example, 300 is written as 0xAC 0x02.
    uint32_t v = static_cast<uint32_t>(value);
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

std::vector<uint8_t> lengthPrefixed(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    appendVarInt(out, static_cast<int32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Reads one packet: a VarInt length, then that many bytes, of which the first hold the packet id.
// The length is fetched byte by byte because its own size is unknown and nothing of the body may
// be swallowed with it. No value on a closed or failed stream or a malformed packet.
std::optional<std::pair<int32_t, std::vector<uint8_t>>> readStatusPacket(
    const std::function<long(uint8_t* data, size_t size)>& receive) {
    uint32_t length = 0;
    for (int i = 0;; ++i) {
        if (i == 5) return std::nullopt;
        uint8_t b = 0;
        if (receive(&b, 1) <= 0) return std::nullopt;
        length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) break;
    }
    // At least one byte is needed for the id. The upper bound is checked before the buffer is
    // allocated, and a negative length, being unsigned here, is a huge number that fails it too.
    if (length < 1 || length > static_cast<uint32_t>(kMaxStatusPacket)) return std::nullopt;
    std::vector<uint8_t> body(length);
    for (size_t got = 0; got < body.size();) {
        const long n = receive(body.data() + got, body.size() - got);
        if (n <= 0) return std::nullopt;
        got += static_cast<size_t>(n);
    }
    size_t pos = 0;
    const auto id = varIntAt(body, pos);
    if (!id) return std::nullopt;
    // Drops the id, so the caller gets the payload alone.
    body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(pos));
    return std::make_pair(*id, std::move(body));
}

std::optional<std::pair<int32_t, std::vector<uint8_t>>> readStatusPacket(int fd) {
    return readStatusPacket([fd](uint8_t* data, size_t size) { return platform::receiveSome(fd, data, size); });
}

std::optional<std::string> statusJsonOf(const std::vector<uint8_t>& payload) {
    size_t pos = 0;
    const auto length = varIntAt(payload, pos);
    // The subtraction cannot wrap, since varIntAt never moves pos past the end. Bytes after the
    // string are ignored.
    if (!length || *length < 0 || *length > kMaxStatusJson || static_cast<size_t>(*length) > payload.size() - pos)
        return std::nullopt;
    return std::string(payload.begin() + static_cast<std::ptrdiff_t>(pos),
                       payload.begin() + static_cast<std::ptrdiff_t>(pos) + *length);
}

// Fills the descriptive fields and leaves state, pingMs and revision to the callers. A part that
// is missing or of the wrong type keeps its reset value and does not spoil the others.
void parseServerStatus(const json& status, PingSnapshot& s) {
    s.message = PingMessage::None;
    s.hasPlayers = false;
    s.sample.clear();
    s.description.clear();
    s.unlisted = 0;
    s.favicon.clear();
    if (!status.is_object()) return;
    if (auto it = status.find("description"); it != status.end()) s.description = textComponentSpans(*it);

    s.versionName.clear();
    s.protocol = 0;
    s.noVersion = true;
    if (auto it = status.find("version"); it != status.end() && it->is_object()) {
        s.noVersion = false;
        if (auto name = it->find("name"); name != it->end() && name->is_string()) s.versionName = name->get<std::string>();
        if (auto protocol = it->find("protocol"); protocol != it->end() && protocol->is_number_integer())
            s.protocol = static_cast<int32_t>(protocol->get<int64_t>());
    }

    if (auto it = status.find("players"); it != status.end() && it->is_object()) {
        auto max = it->find("max");
        auto online = it->find("online");
        // Both numbers must be there; with one missing, the sample is passed over as well.
        if (max != it->end() && online != it->end() && max->is_number_integer() && online->is_number_integer()) {
            s.hasPlayers = true;
            s.max = static_cast<int32_t>(max->get<int64_t>());
            s.online = static_cast<int32_t>(online->get<int64_t>());
            if (auto sample = it->find("sample"); sample != it->end() && sample->is_array()) {
                for (const json& player : *sample) {
                    if (!player.is_object()) continue;
                    auto id = player.find("id");
                    auto name = player.find("name");
                    if (id == player.end() || name == player.end() || !id->is_string() || !name->is_string()) continue;
                    const auto& idText = id->get_ref<const std::string&>();
                    const auto& nameText = name->get_ref<const std::string&>();
                    const bool anonymous =
                        idText == "00000000-0000-0000-0000-000000000000" && nameText == "Anonymous Player";
                    // An anonymous player becomes an empty string instead of being left out, so
                    // that it still counts in the sample size used below.
                    s.sample.push_back(anonymous ? std::string() : nameText);
                }
            }
            // Players online but not named: 20 online with 12 in the sample gives 8. A sample
            // larger than the online count leaves 0. Computed in 64 bits, so an extreme count from
            // the server cannot overflow.
            const int64_t beyond = int64_t{s.online} - static_cast<int64_t>(s.sample.size());
            if (beyond > 0) s.unlisted = static_cast<int32_t>(beyond);
        }
    }

    if (auto it = status.find("favicon"); it != status.end() && it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        if (text.size() >= kFaviconPrefix.size() && text.compare(0, kFaviconPrefix.size(), kFaviconPrefix) == 0) {
            // Text that does not decode leaves the favicon empty, as does any other prefix.
            if (auto png = base64Decode(std::string_view(text).substr(kFaviconPrefix.size()))) s.favicon = std::move(*png);
        }
    }
}

// ---- ServerPing ----

std::shared_ptr<ServerPing> ServerPing::start(const std::string& address) {
    // The thread holds its own reference, so the object outlives a caller that drops the returned
    // pointer.
    auto ping = std::make_shared<ServerPing>();
    auto& slots = pingSlots();
    std::thread([ping, address, &slots] {
        slots.acquire();
        // A ping cancelled while it waited for its slot gives the slot back without touching the
        // network.
        if (!ping->cancelled()) ping->run(address);
        slots.release();
    }).detach();
    return ping;
}

// The shutdown happens under the lock that setSocket also takes. The worker withdraws the
// descriptor before closing it, so this cannot hit a number already reused for another socket.
// Calls after the first do nothing.
void ServerPing::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_.exchange(true)) return;
    const int fd = socket_.load();
    if (fd >= 0) platform::shutdownBoth(fd);
}

PingSnapshot ServerPing::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

// Copies only when the revision differs from the caller's, so polling each frame costs little
// while nothing changes.
bool ServerPing::refresh(PingSnapshot& copy) const {
    std::lock_guard lock(mutex_);
    if (copy.revision == snapshot_.revision) return false;
    copy = snapshot_;
    return true;
}

// The callback runs with the lock held and must not call back into this ping. As cancel takes the
// same lock, the snapshot no longer changes once cancel has returned.
void ServerPing::update(const std::function<void(PingSnapshot&)>& change) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    change(snapshot_);
    ++snapshot_.revision;
}

void ServerPing::setSocket(int fd) {
    std::lock_guard lock(mutex_);
    socket_ = fd;
}

void ServerPing::run(const std::string& address) {
    const auto parsed = parseServerAddress(address);
    // Text that is no usable address is reported like a name that cannot be resolved, without any
    // lookup.
    if (!parsed) {
        update([](PingSnapshot& s) {
            s.state = PingState::Unreachable;
            s.message = PingMessage::CannotResolve;
        });
        return;
    }
    PingRun(*this).run(parsed->host, parsed->port, true);
}

// ---- PingRun ----

PingRun::PingRun(ServerPing& ping) : ping_(ping), network_(pingNetwork()) {}

// Touches just these two fields: a description already received stays in the snapshot when a later
// step fails.
void PingRun::finish(PingState state, PingMessage message) {
    ping_.update([&](PingSnapshot& s) {
        s.state = state;
        s.message = message;
    });
}

// Looks up where to connect, then connects, converses and closes the socket. A service record may
// redirect the connection, but is asked for only with a host name and the default port, typed or
// implied. Without a usable record the given host and port are used.
void PingRun::run(const std::string& host, int port, bool allowSrv) {
    std::string target = host;
    int targetPort = port;
    if (port == kDefaultServerPort && allowSrv && !isLiteralAddress(host) && network_->querySrv) {
        if (const auto records = network_->querySrv("_zuriredev._tcp." + host)) {
            const platform::SrvRecord* best = nullptr;
            for (const auto& r : *records) {
                if (r.target.empty()) continue;
                // Lowest priority wins, then highest weight, and the first named on a tie. Of
                // (priority 10, weight 5), (10, 20) and (20, 90), the second is taken.
                if (!best || r.priority < best->priority || (r.priority == best->priority && r.weight > best->weight))
                    best = &r;
            }
            if (best) {
                std::string name = best->target;
                while (!name.empty() && name.back() == '.') name.pop_back();
                // A target made of dots alone is empty by now and does not replace the host.
                if (!name.empty()) {
                    target = std::move(name);
                    targetPort = best->port;
                }
            }
        }
    }
    bool resolved = false;
    const int fd = connect(target, targetPort, resolved);
    // A cancelled ping reports nothing, but a descriptor already opened still has to be closed
    // here.
    if (ping_.cancelled()) {
        if (fd >= 0) platform::closeSocket(fd);
        return;
    }
    if (fd < 0) {
        finish(PingState::Unreachable, resolved ? PingMessage::CannotConnect : PingMessage::CannotResolve);
        return;
    }
    // From here cancel can break off a blocked send or receive; before this, awaitConnect polled
    // for the cancel itself.
    ping_.setSocket(fd);
    // The server is told the host and port the player gave, not the target of a service record.
    const bool ok = converse(fd, host, port);
    // Withdrawn before the close, so that cancel never shuts down a descriptor that is already
    // closed.
    ping_.setSocket(-1);
    platform::closeSocket(fd);
    if (!ok && !ping_.cancelled()) finish(PingState::Unreachable, PingMessage::CannotConnect);
}

// Returns a connected, blocking socket that the caller must close, or -1. `resolved` tells the
// caller whether the failure lay in the lookup or in the connecting.
int PingRun::connect(const std::string& host, int port, bool& resolved) {
    std::vector<platform::SocketAddress> addresses;
    resolved = network_->resolve && network_->resolve(host, port, addresses) && !addresses.empty();
    if (!resolved) return -1;
    int tried = 0;
    for (const auto& address : addresses) {
        // The counter rises for every address, even one whose connect could not be started; the
        // loop stops on reaching the fifth.
        if (tried++ == kMaxAddresses || ping_.cancelled()) break;
        const int fd = platform::startConnect(address);
        if (fd < 0) continue;
        if (!awaitConnect(fd, network_->connectTimeoutMs, ping_)) {
            platform::closeSocket(fd);
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        // Back to blocking mode: the conversation relies on waiting calls, which the timeouts set
        // below then limit.
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            platform::closeSocket(fd);
            continue;
        }
        setTimeouts(fd, network_->socketTimeoutMs);
        return fd;
    }
    return -1;
}

// Two exchanges on one connection: the status, then a ping for the delay. False on any failure,
// which the caller turns into CannotConnect unless the ping was cancelled.
bool PingRun::converse(int fd, const std::string& host, int port) {
    std::vector<uint8_t> handshake;
    appendVarInt(handshake, 0x00);
    appendVarInt(handshake, kProtocol);
    appendVarInt(handshake, static_cast<int32_t>(host.size()));
    handshake.insert(handshake.end(), host.begin(), host.end());
    // The port goes high byte first: 25565 is 0x63DD, sent as 0x63, 0xDD.
    handshake.push_back(static_cast<uint8_t>(port >> 8));
    handshake.push_back(static_cast<uint8_t>(port));
    // The next state asked for: 1 is status. The second packet sent below is the status request,
    // an id 0 with no fields.
    appendVarInt(handshake, 1);
    if (!sendAll(fd, lengthPrefixed(handshake)) || !sendAll(fd, lengthPrefixed({0x00}))) return false;

    const auto response = readStatusPacket(fd);
    if (!response || response->first != 0) return false;
    const auto text = statusJsonOf(response->second);
    if (!text) return false;
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
    // below.
    const json status = json::parse(*text, nullptr, false);
    if (!status.is_object() || ping_.cancelled()) return false;
    // Published before the delay is known, so the description and player counts can be shown while
    // the second exchange is still running.
    ping_.update([&](PingSnapshot& s) { parseServerStatus(status, s); });

    const int64_t t0 = nowMs();
    std::vector<uint8_t> ping = {0x01};
    // The start time as eight bytes, highest first. The delay is computed from the local t0, not
    // from the bytes that come back.
    for (int shift = 56; shift >= 0; shift -= 8) ping.push_back(static_cast<uint8_t>(static_cast<uint64_t>(t0) >> shift));
    if (!sendAll(fd, lengthPrefixed(ping))) return false;
    const auto pong = readStatusPacket(fd);
    if (!pong || pong->first != 1) return false;
    const int64_t elapsed = nowMs() - t0;
    ping_.update([&](PingSnapshot& s) {
        s.pingMs = elapsed;
        // A reply without a version leaves protocol at 0 and so ends as Incompatible.
        s.state = s.protocol == kProtocol ? PingState::Online : PingState::Incompatible;
    });
    return true;
}

}  // namespace drovik
