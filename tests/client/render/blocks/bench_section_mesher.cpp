// The section mesher on kit scenes (hilly ground with caves, a forest of leaves and plants, a
// water pool), smooth light on and off: sections meshed per second on 1, 2, 4 and 8 threads, and
// bytes per section (packed vertices, the packed upload with its counts, the mesher's output
// before packing, scratch per thread), and each thread count's speed as a ratio to one thread's.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/render/blocks/section_mesher.h"
#include "tests/client/render/blocks/mesh_test_support.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::meshtest;

namespace {

struct Job {
    MeshSnapshot snap;
    int x, y, z;
};

void bench(const char* name, const World& world, int cx0, int cz0, int cx1, int cz1, int yLow, int yHigh) {
    std::vector<Job> jobs;
    for (int cz = cz0; cz <= cz1; ++cz)
        for (int cx = cx0; cx <= cx1; ++cx)
            for (int s = sectionOf(yLow); s <= sectionOf(yHigh); ++s)
                jobs.push_back({snapshotSections(world, cx, s, cz), cx * 16, (s - 4) * 16, cz * 16});
    BlockModels& models = demoModels();
    for (const bool ao : {true, false}) {
        const MeshOptions options{ao, true, false};
        // Warm: every record built once.
        size_t vertexBytes = 0, uploadBytes = 0, geometryBytes = 0, quads = 0;
        for (const Job& j : jobs) {
            const SectionGeometry g = meshSection(j.snap, models, j.x, j.y, j.z, options);
            geometryBytes += sizeof(SectionGeometry);
            for (int l = 0; l < 3; ++l)
                geometryBytes += g.vertices[size_t(l)].capacity() * sizeof(SectionVertex) + g.facings[size_t(l)].capacity();
            SectionUpload u;
            sectionMeshUpload(u, g);
            vertexBytes += u.vertices.size() * sizeof(SectionVertex);
            uploadBytes += u.vertices.capacity() * sizeof(SectionVertex) + sizeof(SectionUpload);
            quads += u.vertices.size() / 4;
        }
        std::printf("%-18s ao %-3s  %3zu sections, %6.0f quads/section, %7.0f bytes packed/section, "
                    "%7.0f bytes upload/section, %7.0f bytes mesher output/section\n",
                    name, ao ? "on" : "off", jobs.size(), double(quads) / jobs.size(), double(vertexBytes) / jobs.size(),
                    double(uploadBytes) / jobs.size(), double(geometryBytes) / jobs.size());
        double single = 0;
        for (const int threads : {1, 2, 4, 8}) {
            // Each thread meshes about as many sections at every thread count, so the runs stay
            // long enough to time on a loaded machine.
            const size_t rounds = size_t(6 * threads);
            // Wall time and the threads' processor time, each the least of three runs: on a loaded
            // machine the sections a processor-second say what a thread of its own would do.
            double ms = 1e300, cpuMs = 1e300;
            for (int run = 0; run < 3; ++run) {
                std::atomic<size_t> next{0};
                std::atomic<int64_t> cpuMicros{0};
                const double wall = kit::millis([&] {
                    std::vector<std::thread> pool;
                    for (int t = 0; t < threads; ++t)
                        pool.emplace_back([&] {
                            const double cpu0 = kit::threadCpuMs();
                            for (size_t i; (i = next.fetch_add(1)) < jobs.size() * rounds;) {
                                const Job& j = jobs[i % jobs.size()];
                                // As the world renderer's mesh workers do: packed, then the lists given back.
                                SectionGeometry g = meshSection(j.snap, models, j.x, j.y, j.z, options);
                                SectionUpload u;
                                sectionMeshUpload(u, g);
                                recycleSectionGeometry(std::move(g));
                            }
                            cpuMicros.fetch_add(int64_t((kit::threadCpuMs() - cpu0) * 1000));
                        });
                    for (auto& t : pool) t.join();
                });
                ms = std::min(ms, wall);
                cpuMs = std::min(cpuMs, double(cpuMicros.load()) / 1000);
            }
            const double sections = double(jobs.size() * rounds);
            const double rate = sections / (ms / 1000);
            if (threads == 1) single = rate;
            std::printf("    %d thread%s: %8.0f sections/s (meshed and packed), %.2fx one thread; %8.0f sections a "
                        "processor-second\n",
                        threads, threads > 1 ? "s" : " ", rate, rate / single, sections / (cpuMs / 1000));
        }
    }
}

}  // namespace

// With the argument "hills" only the hills with caves are meshed (for a profiler).
int main(int argc, char** argv) {
    const bool hillsOnly = argc > 1 && std::string(argv[1]) == "hills";
    const BlockRegistry& registry = kitRegistry();
    std::printf("mesher scratch per thread: %zu bytes\n", meshScratchBytes());
    {
        kit::MeshScene scene;
        kit::addHillsWithCaves(scene, registry, -1, -1, 4, 4, 11);
        bench("hills with caves", scene.build(), 0, 0, 3, 3, 40, 79);
    }
    if (hillsOnly) return 0;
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
    return 0;
}
