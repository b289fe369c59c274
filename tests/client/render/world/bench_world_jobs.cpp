// The world renderer's jobs on fallback terrain at view distance 12 on 8 workers: the time from
// the first update until every chunk within the distance is meshed, the jobs per second of each
// kind, and per frame the upload milliseconds and bytes against the loading (6.0 ms) and playing
// (1.5 ms) budgets. Runs on the GL of $DISPLAY.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "tests/client/render/world/world_jobs_support.h"

using namespace drovik;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Walks the offset table outwards from chunk (0, 0), with offsets used directly as chunk
// positions. The early break is right only while the table is sorted by rising distance2. The edge
// counts: at radius 12 an offset with distance2 144 is still checked, and 145 ends the walk.
bool allMeshed(const WorldRenderer& r, int radius) {
    for (const ChunkOffset& e : chunkOrderTable()) {
        if (e.distance2 > radius * radius) break;
        if (!r.isChunkMeshed(ChunkPos{e.dx, e.dz})) return false;
    }
    return true;
}

void run(double budget) {
    WorldRenderer r(meshtest::demoModels(), 12345, kFallbackNormal, 8);
    // Started after the constructor, so building the renderer and its workers is left out of the
    // total.
    const auto start = Clock::now();
    std::vector<double> updateMs, uploadMs;
    std::vector<uint64_t> uploadBytes;
    int frames = 0;
    // The cap ends a run that never finishes loading; as every unfinished frame lasts at least 16
    // ms, that is after 320 s or more.
    for (; frames < 20000; ++frames) {
        const auto t = Clock::now();
        // Block (8, 8) lies in chunk (0, 0), which is the centre allMeshed assumes; moving the
        // camera to another chunk would break that check.
        r.update(8, 8, 12, budget);
        updateMs.push_back(msSince(t));
        uploadMs.push_back(r.stats.uploadMilliseconds);
        uploadBytes.push_back(r.stats.uploadedBytes);
        if (updateMs.back() > budget)
            std::printf("  frame %d: update %.2f ms (upload step %.2f ms) over the budget, %d meshes uploaded, %zu chunks "
                        "loaded\n",
                        frames, updateMs.back(), uploadMs.back(), r.stats.meshesUploaded, r.world.chunks.size());
        // Leaving before the wait below keeps the last frame's idle time out of the total.
        if (r.loadedFraction(12) == 1.0f && allMeshed(r, 12) && r.meshResults.empty()) break;
        while (msSince(t) < 16.0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // a 60 Hz frame
    }
    const double total = msSince(start);
    std::printf("budget %.1f ms: everything within 12 chunks meshed after %.0f ms (%d frames), %zu chunks, %zu meshes\n",
                budget, total, frames + 1, r.world.chunks.size(), r.meshes.size());
    // The order must match the indices of stats.timings, since the loop pairs them by position.
    const char* names[] = {"terrain", "decoration", "light", "mesh building", "mesh packing"};
    // The rate divides by elapsed time, not by the work summed over the workers: 500 jobs in a
    // 2000 ms run print as 250 jobs/s, however long each job took.
    for (int i = 0; i < 5; ++i)
        std::printf("  %-14s %6d jobs, %8.1f ms of work, %8.0f jobs/s of wall time\n", names[i], r.stats.timings[size_t(i)].jobs,
                    r.stats.timings[size_t(i)].milliseconds, r.stats.timings[size_t(i)].jobs / (total / 1000.0));
    // Takes a copy, so sorting leaves the per-frame order of the caller's samples alone. It needs
    // at least one sample, which the frame loop has always pushed before it can break. With 200
    // samples it picks indices 100, 190 and 199.
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::array<double, 3>{v[v.size() / 2], v[v.size() * 95 / 100], v.back()};
    };
    const auto update = spread(updateMs), upload = spread(uploadMs);
    uint64_t maxBytes = *std::max_element(uploadBytes.begin(), uploadBytes.end());
    uint64_t sumBytes = 0;
    for (uint64_t b : uploadBytes) sumBytes += b;
    std::printf("  update per frame: median %.2f ms, 95th %.2f ms, max %.2f ms\n", update[0], update[1], update[2]);
    std::printf("  upload step per frame: median %.2f ms, 95th %.2f ms, max %.2f ms (budget %.1f ms); vertex bytes "
                "uploaded per frame: mean %.0f KB, max %.0f KB\n",
                upload[0], upload[1], upload[2], budget, double(sumBytes) / double(uploadBytes.size()) / 1024,
                double(maxBytes) / 1024);
}

}  // namespace

int main() {
    try {
        gltest::GlContext context;
        meshtest::demoModels();
        // Each call builds its own renderer, so the second budget also starts from an empty world.
        run(6.0);
        run(1.5);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_world_jobs: %s\n", e.what());
        return 1;
    }
    return 0;
}
