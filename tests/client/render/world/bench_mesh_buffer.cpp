// applyMeshResult throughput: results per millisecond and megabytes per second of vertices taken
// into the mesh buffer, through the staging buffer and written directly, for first meshes (new
// allocations) and for re-meshes of the same sections (allocations reused or moved). Runs on the
// GL of $DISPLAY (Mesa's llvmpipe under Xvfb: the copies are CPU copies there).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/mesh_test_support.h"
#include "tests/gl_harness/gl_harness.h"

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

}  // namespace

int main() {
    try {
        gltest::GlContext context;
        std::printf("GL renderer: %s\n", context.renderer().c_str());
        run(false);
        run(true);
    } catch (const std::exception& e) {
        std::printf("no GL context: %s\n", e.what());
        return 1;
    }
    return 0;
}
