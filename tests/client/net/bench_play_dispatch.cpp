// The play phase's cost on the main thread: one frame's update handling 4000 entity moves that
// arrived over loopback, the entity tick for 1000 and 5000 entities, and one chunk packet with
// light, all made by the python encoders.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client/net/multiplayer_client.h"
#include "tests/client/net/test_server.h"
#include "tests/kit/bench_timing.h"

namespace {

using namespace drovik;
using namespace drovik::net;

// Prints what three jobs cost the calling thread, as medians over many rounds. The first sends
// python-encoded moves through a real loopback socket, waits until the client's queue has stopped
// growing and then times one update. The other two need no socket: one fills the entity map by
// hand and times the entity tick, the other passes chunk packets straight to handlePacket. Setup,
// waiting and copying stay outside the clock readings, and no time measured here changes the exit
// code.
constexpr int kMoves = 4000;
constexpr int kMoved = 1000;
constexpr int kRounds = 20;

// Sorts its own copy, so the caller's times keep their order. With an even count it takes the
// upper of the two middle values: 20 rounds give index 10, the eleventh smallest. The vector must
// not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Creates the ids 0 to count - 1 without gaps, which the move packets and the passenger lists rely
// on. Id 8 stands at (4, 64, -2) and heads for x = 7 with three steps left.
void addEntities(MultiplayerClient& client, int count) {
    for (int id = 0; id < count; ++id) {
        RemoteEntity& e = client.entities[id];
        e.id = id;
        e.typeId = id % 10 == 0 ? 120 : 7;  // every tenth a player
        e.position = e.previousPosition = e.targetPosition = {id * 0.5, 64, -id * 0.25};
        e.targetPosition.x += 3;
        e.positionSteps = 3;
        e.targetYaw = static_cast<float>(id % 360);
        e.swinging = id % 3 == 0;
    }
}

// A loopback server that writes what it is given to its one client.
struct Loopback {
    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname reads it back
    // for the client. The accept runs on its own thread because the client connects from the
    // thread that builds this object.
    Loopback() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        acceptor = std::thread([this] { peer = ::accept(listener, nullptr, nullptr); });
    }
    // The thread may already have been joined by the user, hence the joinable check. Joining comes
    // before the closes because the thread uses listener and writes peer.
    ~Loopback() {
        if (acceptor.joinable()) acceptor.join();
        if (peer >= 0) ::close(peer);
        ::close(listener);
    }
    // send may take part of the buffer, so the loop goes on from where it stopped. MSG_NOSIGNAL
    // turns a closed connection into an error return instead of a SIGPIPE that would end the
    // process. Join acceptor before calling this, as it is what sets peer.
    void write(const std::vector<uint8_t>& bytes) const {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    int listener = -1, peer = -1, port = 0;
    std::thread acceptor;
};

void benchMoves() {
    std::string list = "[";
    // 4000 moves over 1000 ids make four moves for each entity: i = 1000 addresses id 0 again.
    for (int i = 0; i < kMoves; ++i)
        list += std::string(i ? "," : "") + "[\"move\",[" + std::to_string(i % kMoved) + ",0.125,0,-0.0625,true]]";
    const auto packets = testing::pythonPlayPackets(list + "]");
    std::vector<uint8_t> frames;
    for (const auto& [id, payload] : packets) {
        const auto frame = buildFrame(id, payload, -1);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    Loopback server;
    MultiplayerClient client(nullptr);
    std::string error;
    if (!client.connect("127.0.0.1", server.port, "Bench", error)) {
        std::printf("cannot connect: %s\n", error.c_str());
        return;
    }
    // Once the thread is joined, peer is set and can be read here without a race.
    server.acceptor.join();
    // The phase is set by hand in place of a login, and the entities are added directly, so the
    // moves find the ids they name.
    client.phase = kPhasePlay;
    addEntities(client, kMoved);
    RemoteHandler handler;
    ReceivedPacket drop;
    // Empties the queue before the first round, so that nothing left from connecting counts
    // towards the byte waits or the first time.
    while (client.connection.poll(drop)) {}
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        // The send can return before the client has queued the bytes, so the next loop waits for
        // at least 8 bytes per move, 32000 in all.
        server.write(frames);
        while (client.connection.queuedBytes() < static_cast<size_t>(kMoves) * 8) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The reader may still be appending: wait until the queue holds every move.
        size_t last = 0;
        // last starts at 0 while the queue already holds bytes, so the body runs at least once.
        // The loop ends when two readings 5 ms apart agree.
        while (client.connection.queuedBytes() != last) {
            last = client.connection.queuedBytes();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double start = kit::threadCpuMs();
        client.update(handler);
        times.push_back((kit::threadCpuMs() - start) * 1000.0);
    }
    std::printf("update with %d entity moves queued: %.0f us median, %.0f us best (goal under 2000)\n", kMoves,
                median(times), *std::min_element(times.begin(), times.end()));
    client.close();
}

void benchTick(int count) {
    MultiplayerClient client(nullptr);
    client.playerTypeId = 120;
    client.knownEntityTypes = {{7, "pig"}, {120, "player"}};
    addEntities(client, count);
    // Every fiftieth entity carries the next two ids. The bound v + 2 < count keeps both riders
    // inside the map: with 1000 entities the last vehicle is 950, with riders 951 and 952.
    for (int v = 0; v + 2 < count; v += 50) client.passengers[v] = {v + 1, v + 2};
    std::vector<double> times;
    for (int round = 0; round < 200; ++round) {
        // Rounds 0, 3, 6 and so on give all entities a new target and three steps, before the
        // clock starts, so later rounds still have movement to work on.
        if (round % 3 == 0)
            for (auto& [id, e] : client.entities) {
                e.targetPosition.x += 1;
                e.positionSteps = 3;
            }
        const double start = kit::threadCpuMs();
        client.tickEntities();
        times.push_back((kit::threadCpuMs() - start) * 1000.0);
    }
    std::printf("tickEntities with %d entities: %.0f us median (goal under 1000 for 5000)\n", count, median(times));
}

// Two packets for neighbouring chunks take turns, so a round never repeats the chunk of the round
// before. The registry gets 20000 states, the same number that both encoder requests carry.
void benchChunks() {
    const auto packets = testing::pythonPlayPackets(R"([["full_chunk",[0,0,20000,1]],["full_chunk",[1,0,20000,2]]])");
    BlockRegistry registry;
    registry.states.resize(20000);
    MultiplayerClient client(&registry);
    client.phase = kPhasePlay;
    size_t lit = 0;
    RemoteHandler handler;
    // Counts the chunks that arrive with light. The printed total shows whether all 100 rounds
    // really delivered a lit chunk, without which the median would describe less work.
    handler.onChunk = [&](ChunkPos, std::shared_ptr<Chunk> chunk) { lit += chunk->light ? 1 : 0; };
    std::vector<double> times;
    for (int round = 0; round < 100; ++round) {
        // The payload is copied into a new packet before the clock starts, so the copy is not part
        // of the time.
        ReceivedPacket packet{packets[round % 2].first, packets[round % 2].second};
        const double start = kit::threadCpuMs();
        client.handlePacket(packet, handler);
        times.push_back((kit::threadCpuMs() - start) * 1000.0);
    }
    std::printf("chunk packet with light (%zu bytes, 24 sections of 4-bit palettes, 52 light arrays): %.0f us median, "
                "%zu of 100 lit\n",
                packets[0].second.size(), median(times), lit);
}

}  // namespace

int main() {
    benchMoves();
    benchTick(1000);
    benchTick(5000);
    benchChunks();
    return 0;
}
