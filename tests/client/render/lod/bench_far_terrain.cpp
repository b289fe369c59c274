// Figures for far terrain on the kit's world generation: tile selection per detail and LOD
// distance, the mesh builder on flat, hilly and water tiles, tiles built per second on eight
// workers, and frames of a flying camera at render distance 12 and LOD distance 256.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "client/app/core/task_pool.h"
#include "client/render/gl/matrices.h"
#include "client/render/lod/lod_renderer.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"
#include "tests/client/render/blocks/model_test_support.h"
#include "tests/client/render/lod/lod_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

using namespace drovik;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

worldgen::LodTile grid(std::function<worldgen::LodSample(int, int)> cell) {
    worldgen::LodTile t;
    t.side = 35;
    for (int r = 0; r < 35; ++r)
        for (int k = 0; k < 35; ++k) t.samples.push_back(cell(k - 1, r - 1));
    return t;
}

void meshFigures() {
    LodMaterials m{};
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint16_t(i + 1);
    auto land = [](int h) {
        worldgen::LodSample s;
        s.top = s.ground = int16_t(h);
        s.colour = {120, 190, 80};
        return s;
    };
    struct Case {
        const char* name;
        worldgen::LodTile tile;
    };
    Case cases[] = {
        {"flat", grid([&](int, int) { return land(70); })},
        {"hilly", grid([&](int x, int z) {
             worldgen::LodSample s = land(80 + int(18 * std::sin(x * 0.45) + 14 * std::cos(z * 0.37)));
             if ((x * 7 + z * 3) % 11 == 0) s.treeKind = 1, s.treeHeight = 5, s.top = int16_t(s.top + 5);
             return s;
         })},
        {"water", grid([&](int, int) {
             worldgen::LodSample s = land(40);
             s.water = 1, s.kind = 7, s.colour = {40, 80, 200};
             return s;
         })},
    };
    for (Case& c : cases) {
        const int runs = 2000;
        size_t quads = 0;
        const auto t = Clock::now();
        for (int i = 0; i < runs; ++i) quads = buildTileMesh(c.tile, 16, m).vertices.size() / 4;
        std::printf("buildTileMesh, %s tile: %.1f us, %zu quads\n", c.name, msSince(t) * 1000.0 / runs, quads);
    }
}

void selectionFigures() {
    for (int detail = 0; detail <= 2; ++detail)
        for (int radius : {128, 1024, 8192}) {
            const LodDetail d = lodDetail(detail);
            const int levels = lodLevels(d, radius);
            std::vector<LodCandidate> list;
            const int runs = 200;
            const auto t = Clock::now();
            for (int i = 0; i < runs; ++i) {
                list.clear();
                selectLodTiles(1000.5 + i, -730.25, 12 * 16, radius * 16.0, d, levels, list);
                std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
            }
            std::printf("selection, detail %d, LOD distance %d: %.3f ms, %zu candidates\n", detail, radius, msSince(t) / runs,
                        list.size());
        }
}

}  // namespace

int main() {
    selectionFigures();
    meshFigures();

    gltest::GlContext context(960, 540);
    const auto data = kit::freshFolder("bench_far_terrain") / "data";
    kit::writeWorldgenFolder(data);
    std::string error;
    std::shared_ptr<const worldgen::OverworldGenerator> generator =
        worldgen::OverworldGenerator::create(data, modeltest::kitRegistry(), 12345, error, {});
    if (!generator) {
        std::fprintf(stderr, "no generator: %s\n", error.c_str());
        return 1;
    }
    auto models = lodtest::flatModels();
    worldgen::ChunkPopulator populator(generator, 0);
    PriorityPool pool(8);

    // Tiles built per second: a ring of Medium tiles at levels 2..4, all requested at once.
    {
        LodRenderer r(generator, populator.lodTrees(), pool, *models);
        r.configure({true, 256, 1});
        int requested = 0;
        for (int level = 2; level <= 4; ++level)
            for (int z = -3; z < 3; ++z)
                for (int x = -3; x < 3; ++x, ++requested) r.request({level, x, z}, 1.0);
        const auto t = Clock::now();
        while (r.inFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds = msSince(t) / 1000.0;
        std::printf("tiles built on 8 workers: %.1f tiles/s (%d tiles in %.2f s, %.2f ms per sampling part)\n",
                    requested / seconds, requested, seconds, r.shared()->buildMs.load() / std::max(1, r.shared()->buildParts.load()));
    }

    // Frames: render distance 12, LOD distance 256, flying east at 40 blocks a second for 600
    // frames of 1/60 s; update gets half of the 1.5 ms upload budget.
    {
        LodRenderer r(generator, populator.lodTrees(), pool, *models);
        r.configure({true, 256, 1});
        const int frames = 600;
        double updateMs = 0, renderMs = 0, maxUpdate = 0, maxRender = 0;
        int64_t triangles = 0, drawn = 0;
        int lastParts = 0, lastLoaded = 0, built = 0, applied = 0;
        const Matrix4f view = Matrix4f::rotationY(0.3f);
        glViewport(0, 0, 960, 540);
        for (int f = 0; f < frames; ++f) {
            const double x = f * 40.0 / 60.0, z = 100;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            r.update(x, z, 12, 0.75);
            r.render(view, 70, 960.0f / 540.0f, x, 120, z, 12, {0.6f, 0.7f, 0.9f}, {1e9f, 2e9f}, 0, -1, int(x) >> 4, int(z) >> 4, 144);
            gltest::finishGpu();
            const LodStats& s = r.stats();
            if (f >= 60) {  // after the first second
                updateMs += s.updateMs, renderMs += s.renderMs;
                maxUpdate = std::max(maxUpdate, s.updateMs), maxRender = std::max(maxRender, s.renderMs);
                triangles += s.triangles, drawn += s.tilesDrawn;
                built += s.buildParts - lastParts, applied += s.tilesLoaded - lastLoaded;
            }
            lastParts = s.buildParts, lastLoaded = s.tilesLoaded;
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        const int n = frames - 60;
        std::printf("per frame (render distance 12, LOD distance 256, flying): %.2f parts built, %.2f tiles applied (net), "
                    "%.0f tiles drawn, %.0f triangles, update %.3f ms (max %.3f), render CPU %.3f ms (max %.3f)\n",
                    double(built) / n, double(applied) / n, double(drawn) / n, double(triangles) / n, updateMs / n, maxUpdate,
                    renderMs / n, maxRender);
        std::printf("goals: selection under 1 ms at 8,192 chunks, update within 0.75 ms, render CPU under 2 ms\n");
    }
    pool.waitIdle();
    models.reset();
    return 0;
}
