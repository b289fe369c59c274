#pragma once
// The server status ping: asks a server, without joining it, for its description, players,
// version and icon, and times a ping packet. Each ping runs on a detached thread of its own and
// publishes into a shared record under a mutex; the main thread only copies snapshots. At most
// five pings use the network at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/ui/styled_text.h"
#include "platform/dns_srv.h"
#include "platform/socket.h"

namespace drovik {

enum class PingState : int32_t { Pinging = 0, Unreachable = 1, Incompatible = 2, Online = 3 };
// The line a row shows instead of the description: none, "multiplayer.status.pinging",
// "multiplayer.status.cannot_connect", "multiplayer.status.cannot_resolve".
enum class PingMessage : int32_t { None = 0, Pinging = 1, CannotConnect = 2, CannotResolve = 3 };

struct PingSnapshot {
    PingState state = PingState::Pinging;
    PingMessage message = PingMessage::Pinging;
    std::vector<TextSpan> description;
    bool hasPlayers = false;
    int32_t online = 0;
    int32_t max = 0;
    std::vector<std::string> sample;
    int32_t unlisted = 0;       // online players beyond the sample names
    std::string versionName;
    bool noVersion = false;
    int32_t protocol = 0;
    int64_t pingMs = 0;
    std::vector<uint8_t> favicon;   // PNG bytes
    uint64_t revision = 0;          // updates applied so far
};

// How pings reach the network: the SRV query, name resolution and the time limits. The system's
// by default; tests replace them (before they start pings) so that no test asks a real DNS server.
struct PingNetwork {
    std::function<std::optional<std::vector<platform::SrvRecord>>(const std::string& name)> querySrv = platform::querySrv;
    std::function<bool(const std::string& host, int port, std::vector<platform::SocketAddress>& out)> resolve =
        platform::resolveStream;
    int connectTimeoutMs = 10000;   // each connection attempt
    int socketTimeoutMs = 30000;    // each blocked send or receive
};
void setPingNetwork(PingNetwork network);
std::shared_ptr<const PingNetwork> pingNetwork();

class ServerPing {
public:
    // Starts the ping of `address` (as typed) on its own thread and returns its record.
    static std::shared_ptr<ServerPing> start(const std::string& address);
    // No update changes the snapshot after this; a blocked send or receive returns at once.
    void cancel();
    PingSnapshot snapshot() const;
    // Replaces `copy` with the snapshot when its revision differs (under the mutex, as snapshot
    // does); true when it did. A reader that keeps its copy pays for the favicon and the sample
    // only when they may have changed.
    bool refresh(PingSnapshot& copy) const;
    // Applies `change` and counts the revision, unless cancelled.
    void update(const std::function<void(PingSnapshot&)>& change);
    // The whole ping on the calling thread.
    void run(const std::string& address);

    bool cancelled() const { return cancelled_.load(); }
    // Stores or clears the socket of the conversation (under the mutex, so cancel never shuts
    // down a descriptor that was closed and reused).
    void setSocket(int fd);

private:
    mutable std::mutex mutex_;
    PingSnapshot snapshot_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> socket_{-1};
};

// The steps of one ping.
class PingRun {
public:
    explicit PingRun(ServerPing& ping);
    void run(const std::string& host, int port, bool allowSrv);
    // An open, blocking socket with the time-outs set, or -1; `resolved` tells whether the name
    // resolved.
    int connect(const std::string& host, int port, bool& resolved);
    // The status conversation; true when everything up to the pong succeeded.
    bool converse(int fd, const std::string& host, int port);
    void finish(PingState state, PingMessage message);

private:
    ServerPing& ping_;
    std::shared_ptr<const PingNetwork> network_;
};

// The limits of the status protocol: the JSON text and the packet around it.
inline constexpr int32_t kMaxStatusJson = 98304;
inline constexpr int32_t kMaxStatusPacket = 98320;

void appendVarInt(std::vector<uint8_t>& out, int32_t value);
std::vector<uint8_t> lengthPrefixed(const std::vector<uint8_t>& payload);
// One uncompressed packet: the id and the payload. `receive` works like recv() (0 or less ends).
std::optional<std::pair<int32_t, std::vector<uint8_t>>> readStatusPacket(
    const std::function<long(uint8_t* data, size_t size)>& receive);
std::optional<std::pair<int32_t, std::vector<uint8_t>>> readStatusPacket(int fd);
// The JSON text of a status response packet's payload; no value past the limit or the payload.
std::optional<std::string> statusJsonOf(const std::vector<uint8_t>& payload);
// Fills the snapshot from the status JSON.
void parseServerStatus(const nlohmann::json& status, PingSnapshot& snapshot);

}  // namespace drovik
