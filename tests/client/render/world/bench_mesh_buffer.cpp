// applyMeshResult throughput: results per millisecond and megabytes per second of vertices taken
// into the mesh buffer, through the staging buffer and written directly, for first meshes (new
// allocations) and for re-meshes of the same sections (allocations reused or moved); then frames
// of a view that loads and re-meshes while the buffer grows and compacts in steps: the longest
// single frame's upload step (against the 8 ms goal, with the machine's load), and that frame's
// CPU time and work. Runs on the GL of $DISPLAY (Mesa's llvmpipe under Xvfb: the copies are CPU
// copies there).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/mesh_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;

namespace {

using Key = WorldRenderer::SectionKey;

// Section meshes of 400 to 12,000 vertices (a flat layer of ground to a busy forest section).
std::vector<MeshResult> results(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<MeshResult> out;
    for (int i = 0; i < count; ++i) {
        Key key{i % 32 - 16, i / 32 % 32 - 16, i / 1024 % 24};
        out.push_back(meshtest::result(key, (100 + uint32_t(random() % 2900)) * 4, uint32_t(i) + seed));
    }
    return out;
}

void report(const char* path, const char* what, int count, uint64_t bytes, double ms) {
    std::printf("applyMeshResult, %s, %s: %d results in %.1f ms: %.2f results per ms, %.0f MB/s\n", path, what, count, ms,
                count / ms, double(bytes) / (1 << 20) / (ms / 1000.0));
}

void run(bool direct) {
    auto finish = reinterpret_cast<PFNGLFINISHPROC>(glfwGetProcAddress("glFinish"));
    const char* path = direct ? "direct" : "staged";
    constexpr int kResults = 1024;
    WorldRenderer r;
    r.directUpload = direct;
    for (const char* what : {"new sections", "re-meshes"}) {
        std::vector<MeshResult> batch = results(kResults, what[0] == 'n' ? 1 : 2);
        uint64_t bytes = 0;
        for (MeshResult& m : batch) {
            meshtest::request(r, m.key);
            bytes += m.vertices.size() * sizeof(SectionVertex);
        }
        finish();
        const GLuint buffer = r.meshBuffer;
        double slowest = 0;
        auto start = std::chrono::steady_clock::now();
        for (MeshResult& m : batch) {
            auto one = std::chrono::steady_clock::now();
            r.applyMeshResult(std::move(m));
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - one).count());
        }
        finish();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        report(path, what, kResults, bytes, ms);
        std::printf("  slowest result %.1f ms%s\n", slowest, r.meshBuffer != buffer ? " (the buffer grew or was compacted meanwhile)" : "");
    }
    std::printf("  buffer: %llu of %llu vertices handed out, %llu in holes\n", (unsigned long long)r.meshTop,
                (unsigned long long)r.meshCapacity, (unsigned long long)r.meshHoles);
}

// A view of 12 chunks loading and then re-meshing twice, one update a frame with the loading
// budget of 6 ms: the mesh results arrive 48 a frame, as the jobs would hand them over, and every
// update's upload step and its whole time are kept. What counts is the longest frame.
void frames(bool direct) {
    const char* path = direct ? "direct" : "staged";
    WorldRenderer r;
    r.directUpload = direct;
    r.jobSink = [](float, std::function<void()>) {};
    // Every chunk the update keeps (radius 12 + 3) is loaded, so that it asks for none.
    for (int z = -15; z <= 15; ++z)
        for (int x = -15; x <= 15; ++x)
            if (x * x + z * z <= 225) r.world.chunks[ChunkPos{x, z}] = std::make_shared<Chunk>();
    std::vector<Key> keys;
    for (int z = -12; z <= 12; ++z)
        for (int x = -12; x <= 12; ++x)
            if (x * x + z * z <= 144)
                for (int s = 0; s < 3; ++s) keys.push_back(Key{x, z, s});

    std::vector<double> upload, whole, buffers, steps, cpu;
    std::vector<std::array<uint64_t, 3>> work;  // moved bytes, uploaded bytes, results
    int replaced = 0;
    uint64_t movedMost = 0, moved = 0;
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        std::vector<MeshResult> batch;
        for (size_t i = 0; i < keys.size(); ++i) {
            r.knownSections.insert(keys[i]);
            batch.push_back(meshtest::result(keys[i], (100 + uint32_t(random() % 2900)) * 4, uint32_t(i) + 1000u * uint32_t(round)));
        }
        size_t next = 0;
        for (int idle = 0; idle < 8;) {
            for (int k = 0; k < 48 && next < batch.size(); ++k) r.meshResults.push_back(std::move(batch[next++]));
            const GLuint buffer = r.meshBuffer, movedBefore = r.movedBuffer;
            auto start = std::chrono::steady_clock::now();
            const double cpuStart = kit::threadCpuMs();
            r.update(8, 8, 12, 6.0);
            cpu.push_back(kit::threadCpuMs() - cpuStart);
            whole.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            upload.push_back(r.stats.uploadMilliseconds);
            work.push_back({r.stats.movedBytes, r.stats.uploadedBytes, uint64_t(r.stats.meshesUploaded)});
            replaced += r.meshBuffer != buffer;
            // A frame that made a buffer (a growth or a shrink began) or gave one back (it ended).
            const bool madeOrFreed = (movedBefore == 0 && r.movedBuffer != 0) || r.meshBuffer != buffer;
            (madeOrFreed ? buffers : steps).push_back(upload.back());
            movedMost = std::max(movedMost, r.stats.movedBytes);
            moved += r.stats.movedBytes;
            const bool done = next == batch.size() && r.meshResults.empty() && r.meshMove == WorldRenderer::MeshMove::None;
            idle = done ? idle + 1 : 0;
        }
    }
    auto longest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const size_t worst = size_t(std::max_element(upload.begin(), upload.end()) - upload.begin());
    std::printf("  %s: the longest upload step's frame took %.1f ms of this thread's CPU (its update %.1f ms on the clock); "
                "the most CPU of any update %.1f ms; it moved %.1f MB and took %llu results (%.1f MB)\n",
                path, cpu[worst], whole[worst], longest(cpu), double(work[worst][0]) / (1 << 20),
                (unsigned long long)work[worst][2], double(work[worst][1]) / (1 << 20));
    double load[3] = {0, 0, 0};
    const int loads = getloadavg(load, 3);
    std::printf("frames, %s (load %.1f): %zu sections loaded and re-meshed twice in %zu frames; upload step longest %.1f ms "
                "(goal under 8 ms: %.2f x), median %.2f ms; whole update longest %.1f ms; longest upload step of the %zu frames that made or gave "
                "back a buffer %.1f ms, of the others %.1f ms; the buffer replaced %d times, %.0f MB moved in steps of at most "
                "%.1f MB, %llu stalls; %llu of %llu vertices handed out, %llu in holes\n",
                path, loads > 0 ? load[0] : -1.0, keys.size(), upload.size(), longest(upload), longest(upload) / 8.0,
                median(upload), longest(whole), buffers.size(),
                buffers.empty() ? 0.0 : longest(buffers), longest(steps), replaced,
                double(moved) / (1 << 20), double(movedMost) / (1 << 20), (unsigned long long)r.meshStalls,
                (unsigned long long)r.meshTop, (unsigned long long)r.meshCapacity, (unsigned long long)r.meshHoles);
}

}  // namespace

int main() {
    try {
        gltest::GlContext context;
        std::printf("GL renderer: %s\n", context.renderer().c_str());
        run(false);
        run(true);
        frames(false);
        frames(true);
    } catch (const std::exception& e) {
        std::printf("no GL context: %s\n", e.what());
        return 1;
    }
    return 0;
}
