// Figures of the world model: sections packed per second, light computations per second for
// 3 x 3 neighbourhoods of terrain on one and on eight threads (beside the code before the
// top-down fill), chunk cache put / compress / take throughput and bytes per chunk.
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/world/chunk_cache.h"
#include "client/world/chunk_light.h"
#include "tests/client/world/light_before.h"
#include "tests/client/world/light_reference.h"
#include "tests/client/world/world_kit.h"

using namespace drovik;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Terrain {
    Block stone, dirt, grass, water, log, leaves, torch, deepslate, air = 0;
};

// One chunk column of rolling terrain with caves, ores of granite, trees and a few torches.
std::shared_ptr<Chunk> terrainChunk(int cx, int cz, const Terrain& t, uint64_t seed) {
    auto chunk = std::make_shared<Chunk>();
    DenseSection dense[24];
    auto set = [&](int x, int y, int z, Block b) {
        dense[(y + 64) >> 4][sectionCellIndex(x, y & 15, z)] = b;
    };
    uint64_t s = seed ^ (uint64_t(uint32_t(cx)) << 32 | uint32_t(cz));
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            int wx = cx * 16 + x, wz = cz * 16 + z;
            int height = 62 + ((wx * 7 + wz * 3) % 23 + 23) % 23 / 3 - 3;
            for (int y = -64; y <= height; ++y) {
                Block b = y < 0 ? t.deepslate : y < height - 3 ? t.stone : y < height ? t.dirt : t.grass;
                set(x, y, z, b);
            }
            for (int y = height + 1; y <= 62; ++y) set(x, y, z, t.water);
        }
    // Caves: random air tunnels below ground, torches in some.
    for (int k = 0; k < 40; ++k) {
        s = worldtest::xorshift(s);
        int x = int(s % 16), y = int((s >> 8) % 100) - 50, z = int((s >> 16) % 16);
        for (int d = 0; d < 12; ++d) {
            for (int dy = 0; dy < 3; ++dy)
                if (y + dy < 55) set(x, y + dy, z, t.air);
            x = (x + 1) & 15;
            if ((s >> (20 + d)) & 1) z = (z + 1) & 15;
        }
        if (k % 8 == 0) set(x, y, z, t.torch);
    }
    // A tree.
    int tx = 4 + int(s % 8), tz = 4 + int((s >> 4) % 8);
    for (int y = 63; y < 69; ++y) set(tx, y, tz, t.log);
    for (int dx = -2; dx <= 2; ++dx)
        for (int dz = -2; dz <= 2; ++dz)
            for (int y = 67; y < 71; ++y)
                if (dx || dz || y > 68) set(tx + dx, y, tz + dz, t.leaves);
    for (int i = 0; i < 24; ++i) chunk->sections[i] = DenseSection::pack(dense[i]);
    auto biomes = std::make_shared<BiomeGrid>();
    for (size_t i = 0; i < biomes->cells.size(); ++i) biomes->cells[i] = uint8_t(i / 300);
    chunk->biomes = biomes;
    return chunk;
}

void benchPacking() {
    std::vector<DenseSection> inputs(3);
    uint64_t s = 7;
    for (int i = 0; i < 4096; ++i) inputs[0][i] = static_cast<Block>(1 + worldtest::xorshift(s) % 2000);  // random
    for (int i = 0; i < 4096; ++i) inputs[1][i] = (worldtest::xorshift(s) % 50 == 0) ? Block(1 + s % 5) : Block(0);
    inputs[2].blocks.fill(3);
    const char* names[] = {"random (direct)", "sparse (4-bit)", "uniform"};
    for (int k = 0; k < 3; ++k) {
        int n = k == 2 ? 400000 : 40000;
        size_t sink = 0;
        auto a = Clock::now();
        for (int i = 0; i < n; ++i) sink += DenseSection::pack(inputs[k]) != nullptr;
        auto b = Clock::now();
        std::printf("pack %-16s %10.0f sections/s (%zu)\n", names[k], n / seconds(a, b), sink);
    }
}

// Whether two lights hold the same levels everywhere.
bool sameLight(const ChunkLight& a, const ChunkLight& b) {
    for (int y = -64; y < 320; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x)
                if (a.skyAt(x, y, z) != b.skyAt(x, y, z) || a.blockAt(x, y, z) != b.blockAt(x, y, z)) return false;
    return true;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Chunk light of 3 x 3 neighbourhoods of terrain (each thread cycles through four different
// ones; the scene names the terrain), on one thread and on eight at once: neighbourhoods per second, and the processor time a
// neighbourhood took on its thread (when eight threads take more each, they slow one another
// down; when only the wall time grows, the machine had no free cores for them). The code before
// the top-down fill runs beside the current one, each in turn, and both must give the same light.
void benchLight(const Terrain& t, const char* scene) {
    std::vector<LightInput> inputs(4);
    for (size_t k = 0; k < inputs.size(); ++k) {
        inputs[k].hasSky = true;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                auto c = terrainChunk(dx + int(k) * 3, dz, t, 99 + k);
                for (int s = 0; s < 24; ++s) inputs[k].at(dx, dz, s) = c->sections[s];
            }
    }
    const BlockRegistry& registry = blockRegistry();
    for (const LightInput& input : inputs)
        if (!sameLight(*computeChunkLight(input), *lightbefore::computeChunkLightBefore(input, registry))) {
            std::printf("light differs from the code before: the figures below mean nothing\n");
            break;
        }
    uint64_t bytes = computeChunkLight(inputs[0])->memoryBytes();
    std::printf("load %s", [] {
        static char text[128] = "?\n";
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(text, sizeof text, f)) std::snprintf(text, sizeof text, "?\n");
            std::fclose(f);
        }
        return text;
    }());
    struct Figure {
        double rate = 0, cpuMs = 0;
    };
    auto run = [&](bool before, int threads) {
        const int perThread = threads == 1 ? 400 : 800;
        auto light = [&](const LightInput& input) {
            return before ? lightbefore::computeChunkLightBefore(input, registry) : computeChunkLight(input, registry);
        };
        std::vector<std::thread> pool;
        std::vector<double> cpu(size_t(threads), 0.0);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&, i] {
                light(inputs[0]);  // the thread's scratch is made before the clock runs
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                const double c0 = threadSeconds();
                for (int n = 0; n < perThread; ++n) light(inputs[size_t(n + i) % inputs.size()]);
                cpu[size_t(i)] = threadSeconds() - c0;
            });
        while (ready.load() < threads) std::this_thread::yield();
        auto a = Clock::now();
        go = true;
        for (auto& th : pool) th.join();
        auto b = Clock::now();
        const double total = double(perThread) * threads;
        double cpuTotal = 0;
        for (double c : cpu) cpuTotal += c;
        Figure f{total / seconds(a, b), 1000 * cpuTotal / total};
        std::printf("light 3x3 %s, %-6s %d thread%s %8.0f neighbourhoods/s (%.3f ms each on a thread, %.3f ms of "
                    "processor time, %llu bytes of light)\n",
                    scene, before ? "before" : "now", threads, threads == 1 ? " " : "s", f.rate,
                    1000 * seconds(a, b) * threads / total, f.cpuMs, static_cast<unsigned long long>(bytes));
        return f;
    };
    for (int threads : {1, 8}) {
        const Figure before = run(true, threads);
        const Figure now = run(false, threads);
        std::printf("light 3x3 %s, %d thread%s now / before: %.2fx the neighbourhoods a second, %.2fx the processor "
                    "time each; %d free cores would make %.0f a second now, %.0f before\n",
                    scene, threads, threads == 1 ? " " : "s", now.rate / before.rate, now.cpuMs / before.cpuMs, threads,
                    threads * 1000 / now.cpuMs, threads * 1000 / before.cpuMs);
    }
}

void benchCache(const Terrain& t) {
    std::vector<std::shared_ptr<Chunk>> chunks;
    for (int i = 0; i < 256; ++i) chunks.push_back(terrainChunk(i % 16, i / 16, t, 5));
    uint64_t live = 0;
    for (auto& c : chunks) live += c->memoryBytes();
    ChunkCache cache;
    auto a = Clock::now();
    for (int i = 0; i < 256; ++i) cache.put({i % 16, i / 16}, chunks[i]);
    auto b = Clock::now();
    for (int i = 0; i < 256; ++i) cache.compress({i % 16, i / 16});
    auto c = Clock::now();
    uint64_t held = cache.byteTotal();
    size_t ok = 0;
    for (int i = 0; i < 256; ++i) ok += cache.take({i % 16, i / 16}) != nullptr;
    auto d = Clock::now();
    std::printf("cache put              %10.0f chunks/s\n", 256 / seconds(a, b));
    std::printf("cache compress         %10.0f chunks/s\n", 256 / seconds(b, c));
    std::printf("cache take (decode)    %10.0f chunks/s (%zu decoded)\n", 256 / seconds(c, d), ok);
    std::printf("cache bytes per chunk  %10.0f compressed, %llu raw, %.0f live (memoryBytes)\n", held / 256.0,
                static_cast<unsigned long long>(ChunkCache::encodeRaw(*chunks[0]).size()), live / 256.0);
}

}  // namespace

// With the argument "light" only the light figures are made (for a profiler).
int main(int argc, char** argv) {
    const bool lightOnly = argc > 1 && std::string(argv[1]) == "light";
    const BlockRegistry& r = worldtest::kitRegistry();
    (void)r;
    Terrain t;
    t.stone = worldtest::kitState("stone");
    t.dirt = worldtest::kitState("dirt");
    t.grass = worldtest::kitState("grass_block");
    t.water = worldtest::kitState("water");
    t.log = worldtest::kitState("oak_log");
    t.leaves = worldtest::kitState("oak_leaves");
    t.torch = worldtest::kitState("torch");
    t.deepslate = worldtest::kitState("deepslate");
    if (!lightOnly) benchPacking();
    benchLight(t, "terrain");
    // The same terrain without the torches in its caves, as generated terrain mostly is: only the
    // sky's layers near the surface take part.
    Terrain dark = t;
    dark.torch = dark.air;
    benchLight(dark, "terrain without torches");
    if (!lightOnly) benchCache(t);
    return 0;
}
