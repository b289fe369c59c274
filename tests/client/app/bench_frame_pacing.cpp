// Frame pacing figures under the test display: frame-time percentiles for maxFps 30, 60, 120 and
// unlimited, and the frames in flight for frame-ahead limits 1 to 4: as the GPU sees them, and as
// the ring's fences made and not yet waited for. Run with DISPLAY set
// (Xvfb and LIBGL_ALWAYS_SOFTWARE=1 give Mesa's software rasteriser).
#include "client/app/frame_pacing.h"
#include "client/app/window.h"
#include "client/render/gl/gl_resources.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

using namespace drovik;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    size_t index = std::min(values.size() - 1, static_cast<size_t>(p / 100.0 * (values.size() - 1) + 0.5));
    return values[index];
}

// GPU work per frame, so that frames can pile up behind the CPU: full-screen triangles whose
// fragment shader loops a while.
GLuint loadProgram = 0, loadVao = 0;

void setUpLoad() {
    const char* vertex = R"(#version 330 core
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
})";
    const char* fragment = R"(#version 330 core
out vec4 colour;
void main() {
    float v = gl_FragCoord.x * 0.001;
    for (int i = 0; i < 8; ++i) v = fract(v * 1.37 + 0.11);
    colour = vec4(v, 0.2, 0.3, 1.0);
})";
    auto compile = [](GLenum kind, const char* source) {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    loadProgram = glCreateProgram();
    glAttachShader(loadProgram, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(loadProgram, compile(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(loadProgram);
    glGenVertexArrays(1, &loadVao);
}

void drawLoad(int passes) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(loadProgram);
    glBindVertexArray(loadVao);
    for (int i = 0; i < passes; ++i) glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Counts the frames the GPU has not finished, from a fence of its own per frame (the last 8).
struct InFlightProbe {
    std::vector<GLsync> fences;
    int afterFrame() {
        fences.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        if (fences.size() > 8) {
            glDeleteSync(fences.front());
            fences.erase(fences.begin());
        }
        int count = 0;
        for (GLsync f : fences) count += glClientWaitSync(f, 0, 0) == GL_TIMEOUT_EXPIRED ? 1 : 0;
        return count;
    }
    ~InFlightProbe() {
        for (GLsync f : fences) glDeleteSync(f);
    }
};

// The ring's own bookkeeping, seen through the GL function table: fences the ring made and has
// not yet waited for. This is the count the frame-ahead limit bounds, whatever the driver does;
// Mesa's software rasteriser finishes most frames before anyone waits, so the GPU-side count
// above cannot show the limit.
struct RingWatch {
    static inline PFNGLFENCESYNCPROC realFence = nullptr;
    static inline PFNGLCLIENTWAITSYNCPROC realWait = nullptr;
    static inline PFNGLDELETESYNCPROC realDelete = nullptr;
    static inline bool inRing = false;
    static inline std::set<GLsync> unwaited;

    static GLsync APIENTRY fence(GLenum condition, GLbitfield flags) {
        GLsync f = realFence(condition, flags);
        if (inRing) unwaited.insert(f);
        return f;
    }
    static GLenum APIENTRY wait(GLsync f, GLbitfield flags, GLuint64 timeout) {
        GLenum r = realWait(f, flags, timeout);
        if (inRing) unwaited.erase(f);
        return r;
    }
    static void APIENTRY remove(GLsync f) {
        if (inRing) unwaited.erase(f);  // only an old, already waited slot or the ring's clear
        realDelete(f);
    }
    static void install() {
        realFence = glFenceSync;
        realWait = glClientWaitSync;
        realDelete = glDeleteSync;
        glFenceSync = fence;
        glClientWaitSync = wait;
        glDeleteSync = remove;
    }
    // ring.afterPresent(limit) with its fences watched; returns the fences made and not yet
    // waited for afterwards.
    static int afterPresent(FrameFences& ring, int limit) {
        inRing = true;
        ring.afterPresent(limit);
        inRing = false;
        return static_cast<int>(unwaited.size());
    }
    static void clear(FrameFences& ring) {
        inRing = true;
        ring.clear();
        inRing = false;
        unwaited.clear();
    }
};

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_frame_pacing needs DISPLAY\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 1024);
    Window window(1280, 720, "Drovik pacing bench", false, false, false, false);
    window.setVsync(false);
    setUpLoad();
    // glFlush is not part of the client's function table; the bench looks it up itself.
    auto flush = reinterpret_cast<PFNGLFLUSHPROC>(glfwGetProcAddress("glFlush"));
    std::printf("frame pacing, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    std::printf("%-10s %8s %8s %8s %8s %8s\n", "maxFps", "frames", "p50 ms", "p90 ms", "p99 ms", "fps");
    for (int maxFps : {30, 60, 120, 260}) {
        const int frames = maxFps == 260 ? 600 : std::max(90, maxFps * 2);
        std::vector<double> times;
        FrameFences ring;
        Clock::time_point previous = Clock::now();
        const Clock::time_point begin = previous;
        for (int f = 0; f < frames; ++f) {
            Clock::time_point start = Clock::now();
            if (f > 0) times.push_back(std::chrono::duration<double, std::milli>(start - previous).count());
            previous = start;
            window.pollEvents();
            drawLoad(1);
            window.swapBuffers();
            ring.afterPresent(frameAheadLimit(std::nullopt, false, true, false, maxFps));
            sleepForFrame(frameSleep(false, false, true, 1, maxFps), start);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        ring.clear();
        std::printf("%-10s %8d %8.2f %8.2f %8.2f %8.1f\n", maxFps == 260 ? "unlimited" : std::to_string(maxFps).c_str(),
                    frames, percentile(times, 50), percentile(times, 90), percentile(times, 99), frames / seconds);
    }

    // Frames in flight. Mesa's software driver finishes a frame inside the present, so the limit
    // is measured twice: with the present, and with frames that are only flushed (the GPU then
    // works behind the CPU as a hardware driver's would).
    // "in flight" asks the GPU (a fence of the bench's own per frame); "unwaited" counts the
    // ring's fences made and not yet waited for, the frames the CPU has run ahead by.
    RingWatch::install();
    for (bool present : {true, false}) {
        std::printf("\n%s\n%-12s %10s %10s %10s %10s %10s %10s\n", present ? "with present" : "flushed, no present",
                    "frame ahead", "frames", "mean ms", "in flight", "max", "unwaited", "max");
        for (int limit = 0; limit <= 4; ++limit) {
            FrameFences ring;
            InFlightProbe probe;
            const int frames = 120;
            double inFlightSum = 0, unwaitedSum = 0;
            int inFlightMax = 0, unwaitedMax = 0;
            Clock::time_point begin = Clock::now();
            for (int f = 0; f < frames; ++f) {
                window.pollEvents();
                drawLoad(4);  // heavy enough that the GPU lags the CPU
                if (present) window.swapBuffers();
                else flush();
                const int unwaited = RingWatch::afterPresent(ring, limit);
                unwaitedSum += unwaited;
                unwaitedMax = std::max(unwaitedMax, unwaited);
                int inFlight = probe.afterFrame();
                inFlightSum += inFlight;
                inFlightMax = std::max(inFlightMax, inFlight);
            }
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count() / frames;
            RingWatch::clear(ring);
            std::printf("%-12s %10d %10.2f %10.2f %10d %10.2f %10d\n", limit == 0 ? "off" : std::to_string(limit).c_str(),
                        frames, ms, inFlightSum / frames, inFlightMax, unwaitedSum / frames, unwaitedMax);
        }
    }
    return 0;
}
