// The world pass's frames: a 12-chunk view of fallback terrain over the demo models, drawn by
// WorldRenderer::render on the GL of $DISPLAY (Mesa llvmpipe under Xvfb) into a hidden window,
// for both draw paths: multi-draw in this process, then one draw per section in a second process
// started with DROVIK_NO_MDI (the GL layer reads the switch once per process).
//
// Each frame is what the game session does: update (6.0 ms upload budget while the view loads,
// 1.5 ms afterwards), render, resetGlState, and here glFinish so that the whole frame includes
// the GPU's work. Printed per phase, as medians and maxima over the frames: the time inside
// render (wall and the main thread's CPU), the whole frame, the update, draw calls, quads,
// visible sections and the uploads (meshes, command and offset buffers, texture layers) in bytes
// and milliseconds against the budget. At the end, with the camera still and the view meshed,
// the sections the occlusion walk and the frustum gather choose.
//
// Usage: bench_world_frame [width height]   (default 1280 x 720)
#include <spawn.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/heap.h"

#include "tests/client/render/world/world_frame_bench.h"

#include <GLFW/glfw3.h>

extern char** environ;

using namespace drovik;

namespace {

using Clock = std::chrono::steady_clock;
using benchscene::kView;
using benchscene::kWorkers;
using benchscene::threadCpuMs;
using benchscene::viewReady;

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Frame {
    double renderMs = 0, renderCpuMs = 0, frameMs = 0, updateMs = 0, updateCpuMs = 0;
    double meshMs = 0, drawBufferMs = 0, textureMs = 0;
    double meshKB = 0, drawBufferKB = 0, textureKB = 0;
    double textureLayers = 0, drawCalls = 0, quads = 0, visible = 0, commands = 0;
    bool walked = false;
    double uploadMs() const { return meshMs + drawBufferMs + textureMs; }
};

struct Bench {
    int width, height;
    WorldRenderer& r;
    std::vector<Frame> frames;
    // Not in the client's GL table: the client never waits for the GPU.
    void (*finish)() = reinterpret_cast<void (*)()>(glfwGetProcAddress("glFinish"));

    Frame frame(const Camera& camera, double budget, bool pace) {
        Frame f;
        const auto start = Clock::now();
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const auto cleared = Clock::now();
        const double updateCpuStart = threadCpuMs();
        r.update(camera.x, camera.z, kView, budget);
        f.updateCpuMs = threadCpuMs() - updateCpuStart;
        const auto updated = Clock::now();
        const double cpuStart = threadCpuMs();
        r.render(camera, width, height, kView);
        f.renderCpuMs = threadCpuMs() - cpuStart;
        const auto rendered = Clock::now();
        r.resetGlState();
        finish();
        const auto end = Clock::now();
        f.updateMs = msBetween(cleared, updated);
        f.renderMs = msBetween(updated, rendered);
        f.frameMs = msBetween(start, end);
        f.meshMs = r.stats.uploadMilliseconds;
        f.meshKB = double(r.stats.uploadedBytes) / 1024;
        f.drawBufferMs = r.passUploads.drawBufferMilliseconds;
        f.drawBufferKB = double(r.passUploads.drawBufferBytes) / 1024;
        f.textureMs = r.passUploads.textureMilliseconds;
        f.textureKB = double(r.passUploads.textureBytes) / 1024;
        f.textureLayers = r.passUploads.textureLayers;
        f.drawCalls = r.passStats.drawCalls;
        f.quads = double(r.passStats.quadsDrawn);
        f.visible = r.passStats.visibleSections;
        f.commands = r.passStats.drawCommandCount;
        f.walked = r.passStats.occlusionUsed;
        // At most 60 frames a second, as with vertical sync.
        while (pace && msBetween(start, Clock::now()) < 1000.0 / 60) std::this_thread::sleep_for(std::chrono::microseconds(200));
        frames.push_back(f);
        return f;
    }
};

using benchscene::spread;
using benchscene::Spread;

void printPhase(const char* name, const std::vector<Frame>& frames, double budget) {
    // The mesh uploads stop at the first mesh that ends past the budget, so a frame with more
    // waiting than fits ends a little past it; the overshoot is the last mesh's copy.
    int walks = 0, reached = 0, overAll = 0;
    double overshoot = 0;
    for (const Frame& f : frames) {
        walks += f.walked;
        reached += f.meshMs >= budget;
        overAll += f.uploadMs() > budget;
        overshoot = std::max(overshoot, f.meshMs - budget);
    }
    std::printf("  %s, upload budget %.1f ms, %zu frames:\n", name, budget, frames.size());
    std::printf("    %-52s %10s %10s\n", "", "median", "max");
    auto row = [&](const char* label, auto get, const char* format = "%10.2f") {
        const Spread s = spread(frames, get);
        std::printf("    %-52s ", label);
        std::printf(format, s.median);
        std::printf(" ");
        std::printf(format, s.max);
        std::printf("\n");
    };
    const char* n0 = "%10.0f";
    row("frame ms (update + render + resetGlState + glFinish)", [](const Frame& f) { return f.frameMs; });
    row("render ms (wall time of the call)", [](const Frame& f) { return f.renderMs; });
    row("render ms (main thread's CPU time in the call)", [](const Frame& f) { return f.renderCpuMs; });
    row("update ms", [](const Frame& f) { return f.updateMs; });
    // The client's flight benchmark reports the main thread's CPU a frame: compare with this.
    row("update + render ms (main thread's CPU time)", [](const Frame& f) { return f.updateCpuMs + f.renderCpuMs; });
    double cpuSum = 0;
    for (const Frame& f : frames) cpuSum += f.updateCpuMs + f.renderCpuMs;
    std::printf("    %-52s %10.2f\n", "update + render ms (main thread's CPU time), mean",
                frames.empty() ? 0.0 : cpuSum / double(frames.size()));
    row("draw calls", [](const Frame& f) { return f.drawCalls; }, n0);
    row("draw commands", [](const Frame& f) { return f.commands; }, n0);
    row("quads drawn", [](const Frame& f) { return f.quads; }, n0);
    row(walks == int(frames.size()) ? "visible sections (occlusion walk)"
        : walks == 0              ? "visible sections (frustum gather)"
                                  : "visible sections (walk and gather)",
        [](const Frame& f) { return f.visible; }, n0);
    row("upload: meshes KB", [](const Frame& f) { return f.meshKB; }, "%10.1f");
    row("upload: meshes ms", [](const Frame& f) { return f.meshMs; }, "%10.3f");
    row("upload: command and offset buffers KB", [](const Frame& f) { return f.drawBufferKB; }, "%10.1f");
    row("upload: command and offset buffers ms", [](const Frame& f) { return f.drawBufferMs; }, "%10.3f");
    row("upload: texture layers (count)", [](const Frame& f) { return f.textureLayers; }, n0);
    row("upload: texture layers KB", [](const Frame& f) { return f.textureKB; }, "%10.1f");
    row("upload: texture layers and animation ms", [](const Frame& f) { return f.textureMs; }, "%10.3f");
    row("upload: all three ms", [](const Frame& f) { return f.uploadMs(); }, "%10.3f");
    double meshKB = 0, drawKB = 0, texKB = 0;
    for (const Frame& f : frames) meshKB += f.meshKB, drawKB += f.drawBufferKB, texKB += f.textureKB;
    std::printf("    uploaded in all: meshes %.0f KB, command and offset buffers %.0f KB, texture layers %.0f KB\n", meshKB,
                drawKB, texKB);
    std::printf("    frames whose mesh uploads reached the %.1f ms budget: %d (largest overshoot %.2f ms); all three uploads "
                "over it: %d\n",
                budget, reached, std::max(overshoot, 0.0), overAll);
}

void printAtRest(const char* name, const std::vector<Frame>& frames) {
    const Spread visible = spread(frames, [](const Frame& f) { return f.visible; });
    const Spread quads = spread(frames, [](const Frame& f) { return f.quads; });
    const Spread calls = spread(frames, [](const Frame& f) { return f.drawCalls; });
    const Spread render = spread(frames, [](const Frame& f) { return f.renderCpuMs; });
    const Spread whole = spread(frames, [](const Frame& f) { return f.frameMs; });
    std::printf("    %-16s %6.0f visible sections, %9.0f quads, %6.0f draw calls; render CPU ms median %.2f max %.2f, "
                "frame ms median %.2f max %.2f\n",
                name, visible.median, quads.median, calls.median, render.median, render.max, whole.median, whole.max);
}

void run(int width, int height) {
    gltest::GlContext context(width, height);
    // The demo tree's models and textures with its sun and moon, over the kit's registry.
    benchscene::WorldFrameScene scene("bench-world-frame");
    WorldRenderer& r = scene.renderer();

    std::printf("draw path: %s (%s), %d x %d, render distance %d, %u workers, fallback terrain\n",
                r.multiDraw ? "multi-draw" : "one draw per section", context.renderer().c_str(), width, height, kView,
                kWorkers);
    const auto spawn = scene.spawn();
    Camera& camera = scene.camera;
    auto placeCamera = [&](double x, double z) { scene.placeCamera(x, z); };
    Bench bench{width, height, r, {}};
    if (bench.finish == nullptr) throw std::runtime_error("no glFinish");

    // Loading: the view fills in with the 6.0 ms budget, at the spawn point and then after each
    // of seven jumps of 4,096 blocks to land where nothing is loaded (the frames of all eight
    // loads together).
    std::vector<double> loadMs;
    std::vector<int> loadFrames;
    for (int load = 0; load < 8; ++load) {
        placeCamera(spawn[0] + 4096.0 * load, spawn[2]);
        const auto loadStart = Clock::now();
        const size_t before = bench.frames.size();
        for (int i = 0; i < 3000; ++i) {
            bench.frame(camera, 6.0, true);
            if (viewReady(r)) break;
        }
        loadMs.push_back(msBetween(loadStart, Clock::now()));
        loadFrames.push_back(int(bench.frames.size() - before));
    }
    std::sort(loadMs.begin(), loadMs.end());
    std::sort(loadFrames.begin(), loadFrames.end());
    std::printf("  loading: every chunk within %d meshed after %.0f ms median, %.0f ms max (%d to %d frames) over 8 loads; "
                "%zu chunks, %zu meshes, %.1f MB of vertices in view\n",
                kView, loadMs[loadMs.size() / 2], loadMs.back(), loadFrames.front(), loadFrames.back(), r.world.chunks.size(),
                r.meshes.size(), double(r.meshBytes) / 1048576);
    printPhase("loading", bench.frames, 6.0);

    // Playing: the camera flies along +x at 24 blocks a second (0.4 a frame) looking around, so
    // new chunks load, light and mesh while it moves.
    bench.frames.clear();
    const double startX = camera.x;
    for (int i = 0; i < 480; ++i) {
        camera.x = startX + 0.4 * i;
        camera.y = std::max(camera.y, r.surfaceHeight(int(std::floor(camera.x)), int(std::floor(camera.z))) + 16.0);
        camera.yaw = -90 + 35 * float(std::sin(i * 0.02));
        bench.frame(camera, 1.5, true);
    }
    printPhase("moving camera", bench.frames, 1.5);

    // At rest once the new view is meshed: the walk against the gather.
    for (int i = 0; i < 3000 && !viewReady(r); ++i) bench.frame(camera, 1.5, true);
    std::printf("  camera at rest, view meshed, 60 frames each:\n");
    for (bool walk : {true, false}) {
        r.occlusionCulling = walk;
        bench.frames.clear();
        for (int i = 0; i < 60; ++i) bench.frame(camera, 1.5, false);
        printAtRest(walk ? "occlusion walk" : "frustum gather", bench.frames);
    }
    r.occlusionCulling = true;

    // The start-up trial the client runs, over the moving camera: the path it keeps.
    if (r.multiDraw) {
        r.drawPathTrial.start();
        const double trialX = camera.x;
        int frames = 0;
        for (; frames < 600 && r.drawPathTrial.running(); ++frames) {
            camera.x = trialX + 0.4 * frames;
            camera.y = std::max(camera.y, r.surfaceHeight(int(std::floor(camera.x)), int(std::floor(camera.z))) + 16.0);
            camera.yaw = -90 + 35 * float(std::sin(frames * 0.02));
            bench.frame(camera, 1.5, true);
        }
        std::printf("  start-up trial, camera moving: %s kept after %d frames (the pass's CPU ms from its "
                    "sections on, median %.2f with multi-draw, %.2f with one draw per section)\n",
                    r.multiDraw ? "multi-draw" : "one draw per section", frames, r.drawPathTrial.multiMedian(),
                    r.drawPathTrial.singleMedian());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The client's allocator settings: without them llvmpipe's multi-draw faults its buffers in
    // again every frame.
    drovik::platform::keepFreedMemoryAsClient();
    int width = 1280, height = 720;
    if (argc >= 3) {
        width = std::max(1, std::atoi(argv[1]));
        height = std::max(1, std::atoi(argv[2]));
    }
    try {
        run(width, height);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_world_frame: %s\n", e.what());
        return 1;
    }
    if (std::getenv("DROVIK_NO_MDI") != nullptr) return 0;
    // The other path in a process of its own.
    setenv("DROVIK_NO_MDI", "1", 1);
    const std::string w = std::to_string(width), h = std::to_string(height);
    char* childArgs[] = {argv[0], const_cast<char*>(w.c_str()), const_cast<char*>(h.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, childArgs, environ) != 0) {
        std::fprintf(stderr, "bench_world_frame: the second process could not start\n");
        return 1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
