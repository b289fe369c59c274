// The world frame of bench_world_frame on both back ends: Mesa's llvmpipe through GL, and the
// Vulkan back end on lavapipe through the same GL calls, each back end and draw path (multi-draw,
// and one draw per section with DROVIK_NO_MDI) in a process of its own (a hidden window, no
// presentation; validation off). Each frame is the game session's: update, render, resetGlState
// and the present (the buffer swap, or vulkan::present), then a fence waited for, so that every
// frame's GPU work is done before the next begins.
//
// Printed per back end, draw path and phase (the camera moving at 24 blocks a second with the
// 1.5 ms upload budget, then at rest): the main thread's CPU ms per frame for the four steps
// (median and maximum), the wall ms of the whole frame with the wait, the draw calls, the
// pipelines made after the first frames (0 at rest: every pipeline was made while loading), and
// the CPU ns per draw, and the process's CPU ms per frame (every thread: lavapipe works on its
// queue's and rasteriser threads, llvmpipe on the calling thread and its own); at the end the
// ratios Vulkan / GL of the medians of the main thread's CPU ms, the wall ms and the process's
// CPU ms, goal at most 1.0 for the wall time.
//
// The floor, after the frames at rest: the same section vertices drawn in one call a frame by
// the cheapest program and state (the lines program, depth test, no blending, no texture), with
// the same clear, present and wait; each back end's frame is printed over its own floor (where
// the two floors differ, the difference is the drivers'), and the load average at the start and
// the end of the run.
//
// Usage: bench_vulkan_frame [width height]   (default 1280 x 720)
//        bench_vulkan_frame --api opengl|vulkan [--per-section] [width height]   (one child)
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "client/render/gl/shader_program.h"
#include "client/render/gl/shader_sources.h"
#include "client/render/vulkan/pipeline.h"
#include "client/render/vulkan/vulkan_backend.h"
#include "client/render/world/world_pass.h"
#include "platform/heap.h"
#include "tests/client/render/world/world_frame_bench.h"

using namespace drovik;

namespace {

using Clock = std::chrono::steady_clock;
using benchscene::kView;

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Frame {
    double cpuMs = 0, wallMs = 0, processCpuMs = 0, draws = 0, pipelines = 0;
};

// The CPU time of every thread of the process, in milliseconds.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

using benchscene::spread;
using benchscene::Spread;

// One back end's window and its present.
class BackEnd {
public:
    BackEnd(bool vulkan, int width, int height) : vulkan_(vulkan) {
        if (!vulkan) {
            gl_ = std::make_unique<gltest::GlContext>(width, height);
            return;
        }
        if (glfwInit() != GLFW_TRUE) throw std::runtime_error("GLFW could not start (no display?)");
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(width, height, "bench_vulkan_frame", nullptr, nullptr);
        std::string reason;
        if (window_ == nullptr || !vulkan::start(window_, false, false, reason))
            throw std::runtime_error("the Vulkan back end did not start: " + reason);
    }
    ~BackEnd() {
        if (vulkan_) {
            vulkan::teardown();
            if (window_ != nullptr) glfwDestroyWindow(window_);
            glfwTerminate();
        }
    }
    std::string name() const {
        return vulkan_ ? "vulkan (" + std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ")"
                       : "opengl (" + gl_->renderer() + ")";
    }
    void present() {
        if (vulkan_) vulkan::present();
        else glfwSwapBuffers(gl_->window());
    }
    uint64_t pipelines() const { return vulkan_ ? vulkan::pipelinesMade() : 0; }
    bool vulkan() const { return vulkan_; }

private:
    bool vulkan_;
    std::unique_ptr<gltest::GlContext> gl_;
    GLFWwindow* window_ = nullptr;
};

struct Bench {
    int width, height;
    BackEnd& backEnd;
    WorldRenderer& r;
    // The vertices of every section mesh the renderer has taken, kept for the floor.
    std::unordered_map<SectionKey, SectionVertexList, SectionKeyHash> meshes;

    // The present, the GPU's work of the frame waited for (through the table on either back end),
    // and the frame's times from its start.
    void finish(Frame& f, Clock::time_point start, double cpuStart, double processStart) {
        backEnd.present();
        f.cpuMs = benchscene::threadCpuMs() - cpuStart;
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000ull) == GL_TIMEOUT_EXPIRED) {
        }
        glDeleteSync(fence);
        f.wallMs = msBetween(start, Clock::now());
        f.processCpuMs = processCpuMs() - processStart;
    }

    Frame frame(const Camera& camera, double budget) {
        for (const MeshResult& result : r.meshResults) meshes[result.key] = result.vertices;
        Frame f;
        const auto start = Clock::now();
        const uint64_t pipelinesBefore = backEnd.pipelines();
        const double cpuStart = benchscene::threadCpuMs();
        const double processStart = processCpuMs();
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        r.update(camera.x, camera.z, kView, budget);
        r.render(camera, width, height, kView);
        r.resetGlState();
        finish(f, start, cpuStart, processStart);
        f.draws = r.passStats.drawCalls;
        f.pipelines = double(backEnd.pipelines() - pipelinesBefore);
        return f;
    }
};

// The driver's floor for the frame: the same section vertices (every mesh in view, no culling),
// made camera-relative once and drawn in one call a frame by the cheapest program (the world's
// lines: a matrix, a colour per vertex), depth tested, nothing blended, no texture; the same
// clear, present and wait as a frame.
class Floor {
public:
    Floor(Bench& bench, const Camera& camera)
        : bench_(bench), program_("lines", shaderSource("lines", GL_VERTEX_SHADER), shaderSource("lines", GL_FRAGMENT_SHADER)) {
        struct Vertex {
            float x, y, z;
            uint8_t r, g, b, a;
        };
        std::vector<Vertex> vertices;
        for (const auto& [key, mesh] : bench.meshes) {
            const double cx = 16.0 * key.x - camera.x, cy = 16.0 * (key.section - 4) - camera.y, cz = 16.0 * key.z - camera.z;
            if (std::max(std::abs(cx + 8), std::abs(cz + 8)) > 16.0 * (kView + 1)) continue;
            for (const SectionVertex& v : mesh)
                vertices.push_back({float(cx + v.x / 1024.0), float(cy + v.y / 1024.0), float(cz + v.z / 1024.0), v.red, v.green,
                                    v.blue, 255});
        }
        quads = vertices.size() / 4;
        std::vector<uint32_t> indices;
        for (uint32_t q = 0; q < quads; ++q)
            for (uint32_t corner : {0u, 1u, 2u, 2u, 3u, 0u}) indices.push_back(4 * q + corner);
        glGenVertexArrays(1, &vertexArray_);
        glGenBuffers(1, &vertexBuffer_);
        glGenBuffers(1, &indexBuffer_);
        glBindVertexArray(vertexArray_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        viewProj_ = cameraViewProjection(camera, bench.width, bench.height, kView);
        indexCount_ = GLsizei(indices.size());
    }
    ~Floor() {
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteBuffers(1, &vertexBuffer_);
        glDeleteBuffers(1, &indexBuffer_);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    Frame frame() {
        Frame f;
        const auto start = Clock::now();
        const double cpuStart = benchscene::threadCpuMs();
        const double processStart = processCpuMs();
        glViewport(0, 0, bench_.width, bench_.height);
        glClearColor(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        program_.use();
        glUniformMatrix4fv(program_.uniformLocation("uViewProj"), 1, GL_FALSE, viewProj_.m.data());
        glBindVertexArray(vertexArray_);
        glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        glUseProgram(0);
        bench_.finish(f, start, cpuStart, processStart);
        f.draws = 1;
        return f;
    }

    size_t quads = 0;

private:
    Bench& bench_;
    ShaderProgram program_;
    GLuint vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    GLsizei indexCount_ = 0;
    Matrix4f viewProj_;
};

void printPhase(const char* path, const char* name, const std::vector<Frame>& frames) {
    const Spread cpu = spread(frames, [](const Frame& f) { return f.cpuMs; });
    const Spread wall = spread(frames, [](const Frame& f) { return f.wallMs; });
    const Spread process = spread(frames, [](const Frame& f) { return f.processCpuMs; });
    const Spread draws = spread(frames, [](const Frame& f) { return f.draws; });
    double pipelines = 0;
    for (const Frame& f : frames) pipelines += f.pipelines;
    std::printf("  %s, %zu frames:\n", name, frames.size());
    std::printf("    main thread CPU ms (update, render, resetGlState, present): median %.2f, max %.2f\n", cpu.median, cpu.max);
    std::printf("    wall ms (with the GPU's work): median %.2f, max %.2f\n", wall.median, wall.max);
    std::printf("    process CPU ms (all threads): median %.2f, max %.2f\n", process.median, process.max);
    std::printf("    draw calls: median %.0f, max %.0f; pipelines made: %.0f\n", draws.median, draws.max, pipelines);
    std::printf("    CPU ns per draw: %.0f\n", draws.median > 0 ? cpu.median * 1e6 / draws.median : 0.0);
    std::printf("    %s %s median cpu ms: %.4f\n", path, name, cpu.median);
    std::printf("    %s %s median wall ms: %.4f\n", path, name, wall.median);
    std::printf("    %s %s median process ms: %.4f\n", path, name, process.median);
}

int runOne(bool vulkan, int width, int height) {
    BackEnd backEnd(vulkan, width, height);
    benchscene::WorldFrameScene scene(vulkan ? "bench-vulkan-frame-vk" : "bench-vulkan-frame-gl");
    WorldRenderer& r = scene.renderer();
    std::printf("%s, %d x %d, render distance %d, %s\n", backEnd.name().c_str(), width, height, kView,
                r.multiDraw ? "multi-draw" : "one draw per section");
    Bench bench{width, height, backEnd, r};
    const auto spawn = scene.spawn();
    scene.placeCamera(spawn[0], spawn[2]);
    // The view loads (not measured), then a few frames make the pipelines of everything in it.
    const auto loadStart = Clock::now();
    int loadFrames = 0;
    for (; loadFrames < 3000 && !benchscene::viewReady(r); ++loadFrames) bench.frame(scene.camera, 6.0);
    for (int i = 0; i < 10; ++i) bench.frame(scene.camera, 1.5);
    std::printf("  loading: %d frames, %.0f ms; %llu pipelines made so far\n", loadFrames, msBetween(loadStart, Clock::now()),
                static_cast<unsigned long long>(backEnd.pipelines()));

    std::vector<Frame> frames;
    const double startX = scene.camera.x;
    for (int i = 0; i < 120; ++i) {
        scene.camera.x = startX + 0.4 * i;
        scene.camera.y = std::max(scene.camera.y, r.surfaceHeight(int(std::floor(scene.camera.x)),
                                                                  int(std::floor(scene.camera.z))) + 16.0);
        scene.camera.yaw = -90 + 35 * float(std::sin(i * 0.02));
        frames.push_back(bench.frame(scene.camera, 1.5));
    }
    const char* path = r.multiDraw ? "multi-draw" : "one draw per section";
    printPhase(path, "moving camera", frames);
    for (int i = 0; i < 3000 && !benchscene::viewReady(r); ++i) bench.frame(scene.camera, 1.5);
    for (int i = 0; i < 10; ++i) bench.frame(scene.camera, 1.5);
    frames.clear();
    for (int i = 0; i < 60; ++i) frames.push_back(bench.frame(scene.camera, 1.5));
    printPhase(path, "at rest", frames);
    const uint64_t quadsDrawn = r.passStats.quadsDrawn;
    {
        Floor floor(bench, scene.camera);
        for (int i = 0; i < 5; ++i) floor.frame();
        frames.clear();
        for (int i = 0; i < 60; ++i) frames.push_back(floor.frame());
        std::printf("  the floor: %zu quads in one draw (the frame at rest drew %llu)\n", floor.quads,
                    static_cast<unsigned long long>(quadsDrawn));
        printPhase(path, "floor", frames);
    }
    std::fflush(stdout);
    return 0;
}

// Runs one back end's child and echoes its output; the medians by draw path and phase.
std::map<std::string, double> runChild(const std::string& self, const char* api, bool perSection, int width, int height) {
    const std::string command = "'" + self + "' --api " + api + (perSection ? " --per-section " : " ") +
                                std::to_string(width) + " " + std::to_string(height) + " 2>&1";
    std::map<std::string, double> medians;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return medians;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::fputs(line, stdout);
        const std::string text = line;
        for (const char* figure : {"cpu", "wall", "process"}) {
            const std::string marker = std::string(" median ") + figure + " ms: ";
            const size_t at = text.find(marker);
            if (at != std::string::npos)
                medians[text.substr(4, at - 4) + "|" + figure] = std::atof(text.c_str() + at + marker.size());
        }
    }
    if (pclose(pipe) != 0) medians.clear();
    return medians;
}

// The machine's load over the last minute, from /proc/loadavg (-1 when unreadable).
double loadAverage() {
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = -1;
        std::fclose(file);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    // The client's allocator settings, as bench_world_frame keeps them: without them the drivers'
    // large per-frame blocks are mapped and faulted in again every frame.
    drovik::platform::keepFreedMemoryAsClient();
    int width = 1280, height = 720, at = 1;
    const char* api = nullptr;
    bool perSection = false;
    if (argc >= 3 && std::strcmp(argv[1], "--api") == 0) {
        api = argv[2];
        at = 3;
        if (argc > at && std::strcmp(argv[at], "--per-section") == 0) {
            perSection = true;
            ++at;
        }
    }
    if (argc >= at + 2) {
        width = std::max(1, std::atoi(argv[at]));
        height = std::max(1, std::atoi(argv[at + 1]));
    }
    if (api != nullptr) {
        // No validation in a measurement, whatever the environment says; the GL layer reads the
        // draw path's switch once, later.
        unsetenv("DROVIK_VK_VALIDATION");
        if (perSection) setenv("DROVIK_NO_MDI", "1", 1);
        else unsetenv("DROVIK_NO_MDI");
        try {
            return runOne(std::strcmp(api, "vulkan") == 0, width, height);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_vulkan_frame: %s\n", e.what());
            return 1;
        }
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const double loadBefore = loadAverage();
    std::printf("load average at the start: %.1f on %u cores\n", loadBefore, std::thread::hardware_concurrency());
    std::map<std::string, double> gl, vk;
    for (bool perSectionPath : {false, true}) {
        for (auto& [name, median] : runChild(self, "opengl", perSectionPath, width, height)) gl[name] = median;
        for (auto& [name, median] : runChild(self, "vulkan", perSectionPath, width, height)) vk[name] = median;
    }
    if (gl.size() != 18 || vk.size() != 18) {
        std::fprintf(stderr, "bench_vulkan_frame: a back end's process failed\n");
        return 1;
    }
    for (const auto& [key, glMs] : gl) {
        auto found = vk.find(key);
        if (found == vk.end() || glMs <= 0) continue;
        const std::string phase = key.substr(0, key.find('|')), figure = key.substr(key.find('|') + 1);
        const char* label = figure == "cpu" ? "main thread CPU" : figure == "wall" ? "wall" : "process CPU";
        const bool floor = phase.size() > 6 && phase.compare(phase.size() - 6, 6, " floor") == 0;
        std::printf("%s: Vulkan / GL median %s ms %.3f / %.3f = %.3f%s\n", phase.c_str(), label, found->second, glMs,
                    found->second / glMs, figure == "wall" && !floor ? " (goal at most 1.0)" : "");
    }
    // Each back end's frames against its own floor: what the frame costs beyond the driver's
    // least for the same vertices.
    for (const char* path : {"multi-draw", "one draw per section"}) {
        for (const char* phase : {"moving camera", "at rest"}) {
            for (const char* figure : {"wall", "process"}) {
                const std::string key = std::string(path) + " " + phase + "|" + figure;
                const std::string floorKey = std::string(path) + " floor|" + figure;
                std::printf("%s %s: median %s ms over the floor's, GL %.3f / %.3f = %.2f, Vulkan %.3f / %.3f = %.2f\n", path,
                            phase, figure == std::string("wall") ? "wall" : "process CPU", gl[key], gl[floorKey],
                            gl[key] / gl[floorKey], vk[key], vk[floorKey], vk[key] / vk[floorKey]);
            }
        }
    }
    std::printf("load average at the end: %.1f\n", loadAverage());
    return 0;
}
