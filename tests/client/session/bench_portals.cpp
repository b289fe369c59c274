// The portal code on a ready session over the kit's flat world at render distance 10: milliseconds
// for buildArrivalPortal over the loaded 33 x 33 columns around a target with no free spot (the
// whole height searched in every column, the portal's writes included), findNearestPortal at
// radius 128 over its 289 chunks with a portal block in a section of each (every such section
// searched block by block) and none near enough, breakNetherPortal of a 21 x 21 portal, and the
// time of one travel to the nether until its first playable frame. Goal: the first three within a
// 50 ms tick on one core. Runs on the GL of $DISPLAY.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "client/data/block_registry.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

double msSince(BenchClock::time_point start) { return usSince(start) / 1000.0; }

}  // namespace

int main() {
    try {
        BenchSession bench("bench-portals", "Portals", flatWorld(), 10, 7);
        GameSession& s = *bench.session;
        s.saveEnabled = false;
        bench.loaded(20000, 2);
        // Every chunk of the view loaded.
        for (int i = 0; i < 4000 && (s.worldRenderer.stats.jobsWaiting > 0 || s.worldRenderer.stats.jobsInFlight > 0 || i < 60);
             ++i) {
            s.update(0.016, true, 854, 480, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const BlockRegistry& r = *s.blockRegistry;
        const Block obsidian = r.defaultState("obsidian").value(), fire = r.defaultState("fire").value();
        const Block portal = r.defaultState("nether_portal").value();
        std::printf("bench_portals: %zu chunks loaded\n", s.worldRenderer.world.chunks.size());

        // Arrival portals where nothing fits (the flat world's ground lies below the lowest row):
        // each at its own place, so that no earlier portal becomes a spot.
        std::vector<double> buildMs;
        for (int i = 0; i < 9; ++i) {
            const double x = -60.0 + 15.0 * (i % 3), z = -60.0 + 15.0 * (i / 3);
            PortalFrame frame;
            const auto t = BenchClock::now();
            s.buildArrivalPortal(x + 0.5, 10, z + 0.5, 0, frame);
            buildMs.push_back(msSince(t));
        }
        std::printf("buildArrivalPortal, 33 x 33 columns and no spot: %.2f ms median (max %.2f)\n", median(buildMs),
                    *std::max_element(buildMs.begin(), buildMs.end()));

        // One portal block in a section of every chunk of the radius, 40 blocks or more from the
        // middle along x (none within 16).
        int seeded = 0;
        for (int cz = -8; cz <= 8; ++cz)
            for (int cx = -8; cx <= 8; ++cx)
                seeded += s.worldRenderer.setBlock(cx * 16 + 7, -20 + ((cx + cz) & 7) * 16, cz * 16 + 7, portal);
        std::vector<double> nearestMs;
        for (int i = 0; i < 20; ++i) {
            PortalFrame frame;
            const auto t = BenchClock::now();
            s.findNearestPortal(0.5, 0.5, 128, frame);
            nearestMs.push_back(msSince(t));
        }
        std::printf("findNearestPortal, radius 128 over 289 chunks with %d portal sections: %.2f ms median (max %.2f)\n",
                    seeded, median(nearestMs), *std::max_element(nearestMs.begin(), nearestMs.end()));
        for (int cz = -8; cz <= 8; ++cz)
            for (int cx = -8; cx <= 8; ++cx) s.worldRenderer.setBlock(cx * 16 + 7, -20 + ((cx + cz) & 7) * 16, cz * 16 + 7, 0);

        // A 21 x 21 portal lit, then one portal block taken out.
        std::vector<double> breakMs;
        for (int round = 0; round < 5; ++round) {
            const int x0 = 30, y0 = 0, z0 = -20 + 3 * round;
            for (int i = -1; i <= 21; ++i)
                for (int k = -1; k <= 21; ++k)
                    s.worldRenderer.setBlock(x0 + i, y0 + k, z0, i == -1 || i == 21 || k == -1 || k == 21 ? obsidian : 0);
            s.setBlock(x0 + 10, y0, z0, fire);
            const auto t = BenchClock::now();
            s.setBlock(x0 + 10, y0 + 10, z0, 0);
            breakMs.push_back(msSince(t));
        }
        std::printf("breakNetherPortal of 21 x 21 (441 blocks): %.2f ms median (max %.2f)\n", median(breakMs),
                    *std::max_element(breakMs.begin(), breakMs.end()));
        const double worst = std::max({median(buildMs), median(nearestMs), median(breakMs)});
        std::printf("goal: each within a 50 ms tick: %s\n", worst <= 50.0 ? "met" : "missed");

        // One travel to the nether until its first playable frame.
        const auto t = BenchClock::now();
        s.travelTo(1, 0.5, 70, 0.5, true);
        int frames = 0;
        while (!s.ready && frames < 20000) {
            s.update(0.016, true, 854, 480, false);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::printf("travel to the nether: %.0f ms to the first playable frame (%d frames)%s\n", msSince(t), frames,
                    s.ready ? "" : ", not ready");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_portals: %s\n", e.what());
        return 1;
    }
}
