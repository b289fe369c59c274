// Block edits on fallback terrain over the demo models at view distance 8 on 8 workers, once
// everything is meshed: the time of one setBlock for an edit inside a section (one section
// re-meshed) and at a corner (four), with the share spent re-meshing; the frames and time until
// the urgent light's re-meshes of the neighbours are uploaded at 60 frames a second; a 32^3 fill
// batched and flushed against the same edits one by one; and the carried light's flood at level
// 15 in open air. Runs on the GL of $DISPLAY.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "tests/client/render/world/world_jobs_support.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

bool allMeshed(const WorldRenderer& r, int radius) {
    for (const ChunkOffset& e : chunkOrderTable()) {
        if (e.distance2 > radius * radius) break;
        if (!r.isChunkMeshed(ChunkPos{e.dx, e.dz})) return false;
    }
    return true;
}

// Updates at 60 frames a second until nothing is pending; returns the frames it took.
int settle(WorldRenderer& r, double& ms) {
    const auto start = Clock::now();
    int frames = 0;
    for (; frames < 2000; ++frames) {
        const auto t = Clock::now();
        r.update(8, 8, 8, 1.5);
        const bool idle = r.pendingLight.empty() && r.pendingMeshes.empty() && r.stats.jobsInFlight == 0;
        if (idle && r.meshResults.empty()) break;
        while (msSince(t) < 16.0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ms = msSince(start);
    return frames + 1;
}

struct EditFigures {
    double setBlockUs = 0;
    double remeshUs = 0;
};

// `count` edits at (x, y, z), stone and back to what was there in turn.
EditFigures timeEdits(WorldRenderer& r, int x, int y, int z, int count) {
    const Block was = r.world.getBlock(x, y, z);
    const Block stone = commonBlocks().stone == was ? commonBlocks().dirt : commonBlocks().stone;
    EditFigures f;
    const TouchedSections touched = touchedSections(x, y, z);
    for (int i = 0; i < count; ++i) {
        const double cpu = kit::threadCpuMs();
        r.setBlock(x, y, z, i % 2 == 0 ? stone : was);
        f.setBlockUs += (kit::threadCpuMs() - cpu) * 1000.0;
        const double again = kit::threadCpuMs();
        for (const SectionKey& key : touched) r.remeshSectionNow(key);
        f.remeshUs += (kit::threadCpuMs() - again) * 1000.0;
        double ms = 0;
        if (i % 8 == 7) settle(r, ms);  // keep the light jobs from piling up
    }
    f.setBlockUs /= count;
    f.remeshUs /= count;
    return f;
}

void run() {
    WorldRenderer r(meshtest::demoModels(), 12345, kFallbackNormal, 8);
    for (int frame = 0; frame < 20000; ++frame) {
        r.update(8, 8, 8, 6.0);
        if (r.loadedFraction(8) == 1.0f && allMeshed(r, 8) && r.meshResults.empty() && r.stats.jobsInFlight == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("view distance 8 loaded and meshed: %zu chunks, %zu meshes\n", r.world.chunks.size(), r.meshes.size());

    // Just above the ground inside a section, and at a section corner.
    int ground = r.surfaceHeight(8, 8) + 1;
    while (((ground & 15) == 0) || ((ground & 15) == 15)) ++ground;
    int corner = r.surfaceHeight(16, 16) + 1;
    corner = (corner + 15) & ~15;  // y & 15 == 0
    struct Case {
        const char* name;
        int x, y, z;
    } cases[] = {{"interior edit (one section)", 8, ground, 8}, {"corner edit (four sections)", 16, corner, 16}};
    for (const Case& c : cases) {
        const EditFigures f = timeEdits(r, c.x, c.y, c.z, 64);
        std::printf("%-28s setBlock %7.0f us CPU, re-meshing its %d sections %7.0f us (%.0f %%)\n", c.name, f.setBlockUs,
                    touchedSections(c.x, c.y, c.z).count, f.remeshUs, 100.0 * f.remeshUs / std::max(f.setBlockUs, 1e-9));
    }

    // The urgent light and the neighbours' re-meshes after one edit.
    double ms = 0;
    settle(r, ms);
    r.setBlock(8, ground, 8, r.world.getBlock(8, ground, 8) == 0 ? commonBlocks().stone : Block(0));
    const int frames = settle(r, ms);
    std::printf("relit neighbours uploaded after %d frames, %.1f ms (60 fps frames)\n", frames, ms);

    // A 32^3 fill, batched and one by one (stone and then air again, so each write is a change).
    // Only the main thread's CPU time in setBlock and the flush is counted; one by one, the light
    // jobs each edit asks for are run and applied after every layer, outside the count.
    const int y0 = ground + 2;
    auto fill = [&](Block state, bool batched) {
        double cpuMs = 0;
        if (batched) ++r.editBatchDepth;
        for (int y = y0; y < y0 + 32; ++y) {
            const double cpu = kit::threadCpuMs();
            for (int z = -16; z < 16; ++z)
                for (int x = -16; x < 16; ++x) r.setBlock(x, y, z, state);
            cpuMs += kit::threadCpuMs() - cpu;
            if (!batched) {
                r.pool->waitIdle();
                r.update(8, 8, 8, 1e9);
            }
        }
        if (batched) {
            const double cpu = kit::threadCpuMs();
            r.flushBlockEdits();
            cpuMs += kit::threadCpuMs() - cpu;
        }
        return cpuMs;
    };
    const double batched = fill(commonBlocks().stone, true);
    settle(r, ms);
    fill(0, true);
    settle(r, ms);
    const double unbatched = fill(commonBlocks().stone, false);
    settle(r, ms);
    std::printf("32^3 fill: batched with one flush %.1f ms, unbatched %.1f ms (%.1f x)\n", batched, unbatched,
                unbatched / std::max(batched, 1e-9));

    // The carried light in open air.
    World air;
    std::vector<uint8_t> volume;
    air.floodLight(0, 100, 0, 15, 32, volume);
    const double floodMs = kit::best(50, [&] { air.floodLight(0, 100, 0, 15, 32, volume); });
    const double inWorldMs = kit::best(50, [&] { r.world.floodLight(8, ground + 40, 8, 15, 32, volume); });
    std::printf("floodLight level 15 in open air: %.0f us (over the loaded terrain's sky: %.0f us)\n", floodMs * 1000.0,
                inWorldMs * 1000.0);
}

}  // namespace

int main() {
    try {
        gltest::GlContext context;
        meshtest::demoModels();
        run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_block_edits: %s\n", e.what());
        return 1;
    }
    return 0;
}
