// GameSession::updateNetwork on a ready session joined to a listener of our own on 127.0.0.1 that
// never answers: microseconds per frame with the client holding 500 entities (players, pigs and
// thrown snowballs) and 200 item entities, and nothing arriving; goal below 0.5 ms a frame. Then
// the same with 100,000 listed players, against the old step that made the player list every
// frame; then with 100,000 entities (what they take and the step) and at the spawn cap. Runs on
// the GL of $DISPLAY.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

#include "client/net/multiplayer_client.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

// A socket listening on 127.0.0.1 at a free port; -1 when it cannot.
int listenLocally(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int main() {
    try {
        BenchSession bench("bench-network-step", "Net", flatWorld(), 2, 7);
        GameSession& s = *bench.session;
        s.saveEnabled = false;
        bench.loaded(20000, 2);

        int port = 0;
        const int listener = listenLocally(port);
        if (listener < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
        std::string error;
        if (!s.connectRemote("127.0.0.1", port, "Bench", error)) throw std::runtime_error(error);
        const int peer = ::accept(listener, nullptr, nullptr);
        net::MultiplayerClient& c = *s.multiplayer;
        c.phase = net::kPhasePlay;
        s.positionReceived = true;
        s.playerLoadedSent = true;

        // 500 entities: a tenth players, a fifth thrown snowballs, the rest pigs; 200 items.
        const int player = c.playerTypeId, pig = 0, snowball = 4;
        const uint16_t apple = s.items->findItem("apple").value_or(1);
        for (int i = 0; i < 500; ++i) {
            net::RemoteEntity e;
            e.id = 1000 + i;
            e.typeId = i % 10 == 0 ? player : i % 5 == 1 ? snowball : pig;
            e.position = e.previousPosition = Vec3d{double(i % 23), 70.0, double(i / 23)};
            c.entities[e.id] = e;
        }
        for (int i = 0; i < 200; ++i) {
            net::ItemEntity e;
            e.id = 5000 + i;
            e.item = ItemStack(apple, 1 + i % 64);
            e.position = e.previousPosition = Vec3d{double(i % 17), 70.0, double(i / 17)};
            c.itemEntities[e.id] = e;
        }

        const int frames = 5000;
        std::vector<double> us;
        us.reserve(frames);
        for (int i = 0; i < 200; ++i) s.updateNetwork();  // warm-up
        for (int i = 0; i < frames; ++i) {
            const auto start = BenchClock::now();
            s.updateNetwork();
            us.push_back(usSince(start));
        }
        std::sort(us.begin(), us.end());
        double mean = 0;
        for (double v : us) mean += v;
        mean /= double(us.size());
        std::printf("updateNetwork, 500 entities and 200 item entities (%zu drawn as items): median %.1f us, p99 %.1f "
                    "us, mean %.1f us (goal under 500 us)\n",
                    s.itemEntities.items().size(), us[us.size() / 2], us[us.size() * 99 / 100], mean);

        // 100,000 listed players with the player-list key up: the step leaves the overlay's list
        // unmade; the old step sorted it out of them every frame.
        for (uint32_t i = 0; i < 100000; ++i) {
            net::UuidBytes u{};
            for (size_t b = 0; b < 4; ++b) u[b] = uint8_t(i >> (8 * b));
            net::PlayerInfo& info = c.playerInfos[u];
            info.uuid = u;
            info.name = "player" + std::to_string(i);
            info.listed = true;
        }
        const auto medianOf = [&](bool oldStep) {
            std::vector<double> t;
            for (int i = 0; i < 60; ++i) {
                const auto start = BenchClock::now();
                s.updateNetwork();
                if (oldStep) s.remotePlayerList = serverPlayerList(c);
                t.push_back(usSince(start));
            }
            std::sort(t.begin(), t.end());
            return t[t.size() / 2];
        };
        const double newUs = medianOf(false), oldUs = medianOf(true);
        std::printf("updateNetwork with 100,000 listed players, list key up: median %.1f us, the old step (list made "
                    "every frame) %.1f us: old/new %.1fx\n",
                    newUs, oldUs, oldUs / newUs);
        c.playerInfos.clear();

        // 100,000 entities of the same mix spread over 316 x 316 blocks (a server has no cap on
        // them): the step's microseconds and what the records take.
        const auto residentKiB = [] {
            long kib = 0;
            if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, f))
                    if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
                std::fclose(f);
            }
            return kib;
        };
        const long before = residentKiB();
        for (int i = 0; i < 100000; ++i) {
            net::RemoteEntity e;
            e.id = 100000 + i;
            e.typeId = i % 10 == 0 ? player : i % 5 == 1 ? snowball : pig;
            e.position = e.previousPosition = e.targetPosition = Vec3d{double(i % 316), 70.0, double(i / 316)};
            c.entities[e.id] = e;
        }
        const long after = residentKiB();
        std::vector<double> many;
        for (int i = 0; i < 60; ++i) {
            const auto start = BenchClock::now();
            s.updateNetwork();
            many.push_back(usSince(start));
        }
        std::sort(many.begin(), many.end());
        std::printf("updateNetwork with 100,500 entities (put in directly, past the spawn cap): median %.1f us, p90 %.1f "
                    "us; the records took %.1f MiB (%.0f bytes an entity)\n",
                    many[many.size() / 2], many[many.size() * 9 / 10], double(after - before) / 1024.0,
                    double(after - before) * 1024.0 / 100000.0);
        // As many as the spawns now keep: the step's cost at the cap.
        while (c.entities.size() > net::MultiplayerClient::kMaxEntities) c.entities.erase(std::prev(c.entities.end()));
        std::vector<double> capped;
        for (int i = 0; i < 60; ++i) {
            const auto start = BenchClock::now();
            s.updateNetwork();
            capped.push_back(usSince(start));
        }
        std::sort(capped.begin(), capped.end());
        std::printf("updateNetwork with %zu entities (the spawn cap): median %.1f us, p90 %.1f us: 100,500/cap %.1fx\n",
                    c.entities.size(), capped[capped.size() / 2], capped[capped.size() * 9 / 10],
                    many[many.size() / 2] / capped[capped.size() / 2]);
        s.multiplayer->close();
        if (peer >= 0) ::close(peer);
        ::close(listener);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_network_step: %s\n", failure.what());
        return 1;
    }
}
