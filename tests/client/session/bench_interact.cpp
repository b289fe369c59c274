// GameSession::interact on a ready session over the kit's flat world: microseconds per frame
// with the attack key held on a block (the look ray, the entity pick and the mining tick),
// locally with 100 mobs around the player and on a server with 1000 entities; goal below 0.1 ms
// a frame. Runs on the GL of $DISPLAY.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

using Clock = std::chrono::steady_clock;


// All three values are in the unit of the samples, microseconds here, and stay zero when there
// were no samples.
struct Figures {
    double median = 0, p99 = 0, mean = 0;
};

// The vector is taken by value, so sorting leaves the caller's samples in frame order. Both ranks
// are plain indexes into the sorted copy: 20000 samples give index 10000 for the median and 19800
// for p99. Since size * 99 / 100 stays below size, one sample is enough; the empty case has to
// return before the indexing and the division.
Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    Figures f;
    if (v.empty()) return f;
    f.median = v[v.size() / 2];
    f.p99 = v[v.size() * 99 / 100];
    for (double x : v) f.mean += x;
    f.mean /= double(v.size());
    return f;
}

// Stands in for a connection: each request only raises `sent`, and the getters hand back the maps
// that main fills, so the server run measures the session's own work without network traffic.
class NullServer final : public ServerLink {
public:
    std::map<int32_t, RemoteEntity> records;
    std::map<std::string, PaintingSize> variants;
    size_t sent = 0;
    void sendDigging(int32_t, int32_t, int32_t, int32_t, int) override { ++sent; }
    void sendSwing() override { ++sent; }
    void sendAttack(int32_t) override { ++sent; }
    void sendInteract(int32_t, double, double, double, bool) override { ++sent; }
    void sendUseItemOn(int32_t, int32_t, int32_t, int, double, double, double) override { ++sent; }
    void sendUseItem(float, float) override { ++sent; }
    void sendPlayerAction(int32_t) override { ++sent; }
    void sendChatCommand(const std::string&) override { ++sent; }
    void sendChatMessage(const std::string&) override { ++sent; }
    const std::map<int32_t, RemoteEntity>& entities() const override { return records; }
    const std::map<std::string, PaintingSize>& paintingVariants() const override { return variants; }
    const std::vector<std::string>& enchantments() const override { return names; }
    std::vector<std::string> names;
};

}  // namespace

int main() {
    try {
        BenchSession bench("bench-interact", "Hits", flatWorld(), 4, 7);
        GameSession& s = *bench.session;
        s.saveEnabled = false;
        bench.loaded(20000, 2);
        ScriptedWindow& window = bench.window;
        const BlockRegistry& r = *s.blockRegistry;
        const Block bedrock = r.defaultState("bedrock").value();
        const int feet = int(std::floor(s.player.position.y));
        // A wall of bedrock 3 blocks ahead at the eyes: always targeted, never broken.
        for (int x = -2; x <= 2; ++x)
            for (int y = feet; y <= feet + 2; ++y) s.worldRenderer.setBlock(x, y, 3, bedrock);
        s.player.yaw = 0, s.player.pitch = 0;
        window.holdButton(0);  // "key.attack"
        const int frames = 20000;

        // Local: 100 zombies around the player, none under the crosshair.
        s.mobs = std::make_unique<Mobs>(MobHooks{}, 7);
        // The step is 2 pi / 100, so 100 mobs make one full turn, and the abs folds the half that
        // would lie ahead back behind the player. At i = 25 the sine is about 1 and z is -6.5;
        // where the sine is near 0, z is still about -0.5, well away from the wall at z = 3.
        for (int i = 0; i < 100; ++i) {
            const double a = i * 0.0628318;
            s.mobs->spawn("zombie", 0.5 + 6 * std::cos(a), feet, 0.5 - 6 * std::abs(std::sin(a)) - 1, true);
        }
        std::vector<double> local;
        for (int i = 0; i < frames; ++i) {
            const auto t = Clock::now();
            s.interact(1.0 / 60.0, true);
            local.push_back(usSince(t));
        }
        // Read before the server run begins, so the printed flag tells whether the local run was
        // really mining.
        const bool mined = s.mining;
        s.mobs.reset();

        // A server: 1000 entities of the three boxed kinds spread around, none in front.
        NullServer server;
        server.variants["wide"] = PaintingSize{2, 1};
        for (int i = 0; i < 1000; ++i) {
            RemoteEntity e;
            e.type = i % 3 == 0 ? "player" : i % 3 == 1 ? "item_frame" : "painting";
            e.paintingVariant = "wide";
            e.facing = i % 6;
            // The grid has 40 columns two blocks apart, x from -40 to 38, and 25 rows going back
            // from z = -4 to -28. The previous position equals the current one, so the entities
            // stand still.
            e.x = e.previousX = -40 + (i % 40) * 2;
            e.y = e.previousY = feet + (i % 5);
            e.z = e.previousZ = -4 - (i / 40);
            server.records[i] = e;
        }
        s.multiplayerConnected = true;
        s.server = &server;
        s.stopMining(false);
        std::vector<double> remote;
        for (int i = 0; i < frames; ++i) {
            const auto t = Clock::now();
            s.interact(1.0 / 60.0, true);
            remote.push_back(usSince(t));
        }
        s.multiplayerConnected = false;
        // `server` is a local declared after `bench` and is destroyed before it, so the session
        // must let go of the pointer while both still exist.
        s.server = nullptr;

        const Figures l = figures(local), m = figures(remote);
        std::printf("interact with attack held on a block (%d frames each; mining: %s)\n", frames, mined ? "yes" : "no");
        std::printf("  local, 100 mobs:         median %.2f us, p99 %.2f us, mean %.2f us\n", l.median, l.p99, l.mean);
        std::printf("  server, 1000 entities:   median %.2f us, p99 %.2f us, mean %.2f us (%zu requests)\n", m.median,
                    m.p99, m.mean, server.sent);
        // The slower of the two medians decides; p99 and the mean are only printed.
        std::printf("  goal: below 100 us a frame: %s\n", std::max(l.median, m.median) < 100 ? "met" : "missed");
        bench.session.reset();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_interact: %s\n", e.what());
        return 1;
    }
}
