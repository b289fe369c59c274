// The section mesher on kit scenes (hilly ground with caves, a forest of leaves and plants, a
// water pool), smooth light on and off: sections meshed per second on 1, 2, 4 and 8 threads, and
// bytes per section (packed vertices, the packed upload with its counts, the mesher's output
// before packing, scratch per thread), and each thread count's speed as a ratio to one thread's.
// The mesher and packing of before the last rewrite (tests/.../baseline) run in turn with the
// current ones on the same sections, so the ratio of new to old is measured in one run under
// one load; their packed uploads are compared first.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/render/blocks/section_mesher.h"
#include "tests/client/render/blocks/baseline/mesher_baseline.h"
#include "tests/client/render/blocks/mesh_test_support.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::meshtest;

namespace {

struct Job {
    MeshSnapshot snap;
    int x, y, z;
};

// One mesher with its packing: the current code or the baseline.
struct Code {
    SectionGeometry (*mesh)(const MeshSnapshot&, BlockRenderProvider&, int, int, int, const MeshOptions&);
    void (*recycle)(SectionGeometry&&);
    void (*pack)(SectionUpload&, const SectionGeometry&);
};
const Code kNew{&drovik::meshSection, &drovik::recycleSectionGeometry, &drovik::sectionMeshUpload};
const Code kOld{&baseline::meshSection, &baseline::recycleSectionGeometry, &baseline::sectionMeshUpload};

// "profile": the current code alone, for a profiler.
bool newOnly = false;

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct Rate {
    double wall = 0;  // sections a second
    double cpu = 0;   // sections a processor-second
};

// Sections a second meshed and packed on `threads` threads, each about as many sections at every
// count (so the runs stay long enough to time on a loaded machine): wall time and the threads'
// processor time, each the least of `runs` runs.
Rate measure(const Code& code, const std::vector<Job>& jobs, const MeshOptions& options, int threads, int runs) {
    BlockModels& models = demoModels();
    const size_t total = jobs.size() * size_t(12 * threads);
    double ms = 1e300, cpuMs = 1e300;
    for (int run = 0; run < runs; ++run) {
        std::atomic<size_t> next{0};
        std::atomic<int64_t> cpuMicros{0};
        const double wall = kit::millis([&] {
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t)
                pool.emplace_back([&] {
                    const double cpu0 = kit::threadCpuMs();
                    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < total;) {
                        const Job& j = jobs[i % jobs.size()];
                        // As the world renderer's mesh workers do: packed, then the lists given back.
                        SectionGeometry g = code.mesh(j.snap, models, j.x, j.y, j.z, options);
                        SectionUpload u;
                        code.pack(u, g);
                        code.recycle(std::move(g));
                    }
                    cpuMicros.fetch_add(int64_t((kit::threadCpuMs() - cpu0) * 1000));
                });
            for (auto& t : pool) t.join();
        });
        ms = std::min(ms, wall);
        cpuMs = std::min(cpuMs, double(cpuMicros.load()) / 1000);
    }
    return {double(total) / (ms / 1000), double(total) / (cpuMs / 1000)};
}

bool sameUpload(const SectionUpload& a, const SectionUpload& b) {
    return a.vertices == b.vertices && a.layerCounts == b.layerCounts && a.groupCounts == b.groupCounts &&
           a.pieces == b.pieces;
}

void bench(const char* name, const World& world, int cx0, int cz0, int cx1, int cz1, int yLow, int yHigh) {
    std::vector<Job> jobs;
    for (int cz = cz0; cz <= cz1; ++cz)
        for (int cx = cx0; cx <= cx1; ++cx)
            for (int s = sectionOf(yLow); s <= sectionOf(yHigh); ++s)
                jobs.push_back({snapshotSections(world, cx, s, cz), cx * 16, (s - 4) * 16, cz * 16});
    BlockModels& models = demoModels();
    for (const bool ao : {true, false}) {
        const MeshOptions options{ao, true, false};
        // Warm: every record built once; the old and the new code's uploads compared.
        size_t vertexBytes = 0, uploadBytes = 0, geometryBytes = 0, quads = 0, differ = 0;
        for (const Job& j : jobs) {
            const SectionGeometry g = meshSection(j.snap, models, j.x, j.y, j.z, options);
            geometryBytes += sizeof(SectionGeometry);
            for (int l = 0; l < 3; ++l)
                geometryBytes += g.vertices[size_t(l)].capacity() * sizeof(SectionVertex) + g.facings[size_t(l)].capacity();
            for (const auto& boxes : g.boxes) geometryBytes += boxes.capacity();
            SectionUpload u, old;
            sectionMeshUpload(u, g);
            baseline::sectionMeshUpload(old, baseline::meshSection(j.snap, models, j.x, j.y, j.z, options));
            differ += sameUpload(u, old) ? 0 : 1;
            vertexBytes += u.vertices.size() * sizeof(SectionVertex);
            uploadBytes += u.vertices.capacity() * sizeof(SectionVertex) + sizeof(SectionUpload);
            quads += u.vertices.size() / 4;
        }
        std::printf("%-18s ao %-3s  %3zu sections, %6.0f quads/section, %7.0f bytes packed/section, "
                    "%7.0f bytes upload/section, %7.0f bytes mesher output/section; %zu uploads differ from the "
                    "old code's\n",
                    name, ao ? "on" : "off", jobs.size(), double(quads) / jobs.size(), double(vertexBytes) / jobs.size(),
                    double(uploadBytes) / jobs.size(), double(geometryBytes) / jobs.size(), differ);
        Rate single, singleOld;
        for (const int threads : {1, 2, 4, 8}) {
            // Old and new in turn, three times, each the best of its runs: a change of load in
            // the middle falls on both.
            Rate now, old;
            for (int round = 0; round < 3; ++round) {
                const Rate o = newOnly ? Rate{1, 1} : measure(kOld, jobs, options, threads, 1);
                const Rate n = measure(kNew, jobs, options, threads, 1);
                old = {std::max(old.wall, o.wall), std::max(old.cpu, o.cpu)};
                now = {std::max(now.wall, n.wall), std::max(now.cpu, n.cpu)};
            }
            if (threads == 1) single = now, singleOld = old;
            // The processors the threads had on average (their processor time over the wall
            // time), and each thread's sections a processor-second against one thread's: when the
            // second stays near 100 % while the wall ratio falls short, the threads do not slow
            // each other; the machine gave them fewer processors than threads.
            std::printf("    %d thread%s: %8.0f sections/s (meshed and packed), %.2fx one thread, on %.2f processors; "
                        "%8.0f sections a processor-second (%.1f %% of one thread's) | old code %8.0f sections/s, "
                        "%.2fx one thread, %8.0f a processor-second | new/old %.2fx wall, %.2fx processor\n",
                        threads, threads > 1 ? "s" : " ", now.wall, now.wall / single.wall, now.wall / now.cpu, now.cpu,
                        100 * now.cpu / single.cpu, old.wall, old.wall / singleOld.wall, old.cpu, now.wall / old.wall,
                        now.cpu / old.cpu);
        }
    }
}

}  // namespace

// With the argument "hills" only the hills with caves are meshed; with "profile" only those and by
// the current code alone (for a profiler).
int main(int argc, char** argv) {
    newOnly = argc > 1 && std::string(argv[1]) == "profile";
    const bool hillsOnly = newOnly || (argc > 1 && std::string(argv[1]) == "hills");
    const BlockRegistry& registry = kitRegistry();
    std::printf("load %s; %u processors\n", loadAverage().c_str(), std::thread::hardware_concurrency());
    std::printf("mesher scratch per thread: %zu bytes (old code %zu)\n", meshScratchBytes(), baseline::meshScratchBytes());
    {
        kit::MeshScene scene;
        kit::addHillsWithCaves(scene, registry, -1, -1, 4, 4, 11);
        bench("hills with caves", scene.build(), 0, 0, 3, 3, 40, 79);
    }
    if (!hillsOnly) {
        {
            kit::MeshScene scene;
            kit::addForest(scene, registry, -1, -1, 4, 4, 5);
            bench("forest", scene.build(), 0, 0, 3, 3, 48, 79);
        }
        {
            kit::MeshScene scene;
            kit::addWaterPool(scene, registry, -1, -1, 4, 4);
            bench("water pool", scene.build(), 0, 0, 3, 3, 48, 79);
        }
    }
    std::printf("load %s\n", loadAverage().c_str());
    return 0;
}
