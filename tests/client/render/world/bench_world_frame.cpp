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
#include <array>
#include <cstdint>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/heap.h"

#include "client/render/blocks/section_mesher.h"
#include "client/render/gl/shader_program.h"
#include "client/render/world/world_pass.h"
#include "client/render/world/world_pass_gl.h"
#include "tests/client/render/floor_draw.h"
#include "tests/client/render/world/world_frame_bench.h"
#include "tests/gl_harness/gl_harness.h"

#include <GLFW/glfw3.h>

extern char** environ;

using namespace drovik;

namespace {

using Clock = std::chrono::steady_clock;
using benchscene::kView;
using benchscene::kWorkers;
using benchscene::threadCpuMs;
using benchscene::viewReady;

// The machine's load averages over 1, 5 and 15 minutes.
std::string loadNow() {
    char text[64] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = 0;
    }
    std::string load(text);
    size_t cut = 0;
    for (int fields = 0; fields < 3 && cut != std::string::npos; ++fields) cut = load.find(' ', cut + (fields ? 1 : 0));
    return load.substr(0, cut);
}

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


// The section pass's triangles of the last frame (the runs each path draws; no section fades at
// rest), camera-relative: layer 0 and 1 runs of the visible sections, then the translucent
// layers, four vertices a quad.
std::vector<std::array<float, 3>> sectionPassQuads(const WorldRenderer& r) {
    std::vector<FaceRun> runs;
    std::vector<std::array<float, 3>> positions;
    auto add = [&](const FaceRun& run, const VisibleSection& v) {
        const size_t count = size_t(run.indexCount) / 6 * 4;
        const std::vector<uint8_t> bytes = gltest::readBuffer(r.meshBuffer, size_t(run.baseVertex) * 20, count * 20);
        for (size_t i = 0; i + 20 <= bytes.size(); i += 20) {
            int16_t p[3];
            std::memcpy(p, bytes.data() + i, sizeof p);
            positions.push_back({float(p[0]) / 1024.0f + v.x, float(p[1]) / 1024.0f + v.y, float(p[2]) / 1024.0f + v.z});
        }
    };
    for (int layer = 0; layer < 2; ++layer)
        for (const VisibleSection& v : r.pass->visible) {
            runs.clear();
            appendFaceRuns(*v.mesh, layer, piecesShown(v.x, v.y, v.z, &r.frustum, false), runs);
            for (const FaceRun& run : runs) add(run, v);
        }
    for (const VisibleSection* v : r.pass->translucentOrder) add(translucentRun(*v->mesh), *v);
    return positions;
}

// Every quad of every loaded section's opaque and cut-out layers, camera-relative.
std::vector<std::array<float, 3>> allSectionQuads(const WorldRenderer& r, const Camera& camera) {
    std::vector<std::array<float, 3>> positions;
    for (const auto& [key, mesh] : r.meshes) {
        const uint32_t count = mesh.layerCounts[0] + mesh.layerCounts[1];
        if (count == 0) continue;
        const float cx = float(double(key.x) * 16.0 - camera.x), cy = float(-64.0 + 16.0 * key.section - camera.y),
                    cz = float(double(key.z) * 16.0 - camera.z);
        const std::vector<uint8_t> bytes = gltest::readBuffer(r.meshBuffer, size_t(mesh.firstVertex) * 20, size_t(count) * 20);
        for (size_t i = 0; i + 20 <= bytes.size(); i += 20) {
            int16_t p[3];
            std::memcpy(p, bytes.data() + i, sizeof p);
            positions.push_back({float(p[0]) / 1024.0f + cx, float(p[1]) / 1024.0f + cy, float(p[2]) / 1024.0f + cz});
        }
    }
    return positions;
}

// The brute-force visibility model of one view: of all the quads given, those that face the
// camera (counter-clockwise seen from it) and whose box is not wholly outside a frustum plane, and of those the ones with at least one pixel left after every quad
// is drawn with its number as its colour and the depth test.
struct Visibility {
    size_t facingInFrustum = 0, withPixels = 0;
    size_t emptyPixels = 0;  // pixels no quad covers
};
// Counter-clockwise seen from the camera (the origin): a triangle's normal points to the camera's
// side. A quad faces the camera when either of its triangles (0, 1, 2) and (0, 2, 3) does (a
// merged face's fan has quads whose first triangle has no area).
bool triangleFacesCamera(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c) {
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return -(nx * a[0] + ny * a[1] + nz * a[2]) > 0;
}
bool facesCamera(const std::array<float, 3>* quad) {
    return triangleFacesCamera(quad[0], quad[1], quad[2]) || triangleFacesCamera(quad[0], quad[2], quad[3]);
}
// Its box not wholly outside a frustum plane.
bool insideFrustum(const std::array<float, 3>* quad, const std::array<std::array<float, 4>, 6>& planes) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], quad[k][size_t(i)]), hi[i] = std::max(hi[i], quad[k][size_t(i)]);
    return !boxOutsideFrustum(planes, lo[0], lo[1], lo[2], hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}
Visibility visibleFaces(const std::vector<std::array<float, 3>>& quads, const std::array<float, 16>& viewProj,
                        const std::array<std::array<float, 4>, 6>& planes, int width, int height) {
    Visibility out;
    const size_t n = quads.size() / 4;
    for (size_t q = 0; q < n; ++q) out.facingInFrustum += facesCamera(&quads[4 * q]) && insideFrustum(&quads[4 * q], planes);
    // The pixels: quad numbers + 1 as 24-bit colours.
    ShaderProgram ids("face ids",
                      "#version 330 core\n"
                      "layout(location = 0) in vec3 aPos;\n"
                      "uniform mat4 uViewProj;\n"
                      "flat out int vQuad;\n"
                      "void main() { gl_Position = uViewProj * vec4(aPos, 1.0); vQuad = gl_VertexID / 4 + 1; }\n",
                      "#version 330 core\n"
                      "flat in int vQuad;\n"
                      "out vec4 colour;\n"
                      "void main() { colour = vec4(float(vQuad & 255), float((vQuad >> 8) & 255), float((vQuad >> 16) & 255), 255.0) / 255.0; }\n");
    GLuint vao = 0, vbo = 0, ebo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * 12), quads.data(), GL_STATIC_DRAW);
    std::vector<uint32_t> indices(n * 6);
    for (uint32_t q = 0; q < n; ++q) {
        const uint32_t v = 4 * q, six[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        std::copy(six, six + 6, indices.begin() + ptrdiff_t(q) * 6);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    ids.use();
    glUniformMatrix4fv(ids.uniformLocation("uViewProj"), 1, GL_FALSE, viewProj.data());
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
    const std::vector<uint8_t> pixels = gltest::readPixels(0, 0, width, height);
    std::vector<bool> seen(n + 1, false);
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        const uint32_t id = uint32_t(pixels[i]) | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]) << 16;
        out.emptyPixels += id == 0;
        if (id != 0 && id <= n && !seen[id]) seen[id] = true, ++out.withPixels;
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    glDeleteBuffers(1, &ebo);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    return out;
}

// The section vertex's attributes and the view, as every program over them reads them.
constexpr const char* kSectionInputs = R"(layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLight;
layout(location = 4) in vec3 aSectionOffset;
uniform mat4 uViewProj;
)";

// The world program as it was before its varyings were packed into three vec4s: seven varyings
// (the layer and the face flat), four slots on llvmpipe. The frame at rest is drawn with it too,
// frame for frame with today's, as the old figure beside the new.
const std::string kFormerWorldVertex = std::string(kSectionInputs) + R"(uniform vec3 uOffset;
uniform float uInstanced;
out vec2 vUv;
flat out float vLayer;
out vec3 vTint;
out vec2 vLight;
out vec3 vPos;
out float vDistance;
flat out float vFace;
void main() {
    vFace = floor(aLight.z * 255.0 + 0.5);
    vec3 p = aPos.xyz / 1024.0 + (uInstanced > 0.5 ? aSectionOffset : uOffset);
    gl_Position = uViewProj * vec4(p, 1.0);
    vUv = aUv / 1024.0;
    vLayer = aPos.w;
    vTint = aColor.rgb * aColor.a;
    vLight = aLight.xy;
    vPos = p;
    vDistance = length(p);
}
)";
constexpr const char* kFormerWorldFragment = R"(in vec2 vUv;
flat in float vLayer;
in vec3 vTint;
in vec2 vLight;
in vec3 vPos;
in float vDistance;
flat in float vFace;
uniform sampler2DArray uTex;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec2 uEnvFog;
uniform float uAlphaCut;
uniform float uGamma;
uniform float uFade;
uniform sampler3D uHeldLight;
uniform vec3 uHeldOrigin;
uniform float uHeldOn;
uniform sampler2D uLightmap;
out vec4 fragColor;
vec3 faceNormal() {
#ifdef FLAT_NORMAL
    if (vFace > 0.5) {
        int f = int(vFace) - 1;
        if (f == 0) return vec3(1.0, 0.0, 0.0);
        if (f == 1) return vec3(-1.0, 0.0, 0.0);
        if (f == 2) return vec3(0.0, 1.0, 0.0);
        if (f == 3) return vec3(0.0, -1.0, 0.0);
        if (f == 4) return vec3(0.0, 0.0, 1.0);
        return vec3(0.0, 0.0, -1.0);
    }
#endif
    return normalize(cross(dFdx(vPos), dFdy(vPos)));
}
vec3 lightColour(float sky, float block) {
#ifdef LIGHT_LUT
    return texture(uLightmap, vec2(sky, block) * (15.0 / 16.0) + 1.0 / 32.0).rgb;
#else
    float bb = block / (4.0 - 3.0 * block) * 1.4;
    float sb = sky / (4.0 - 3.0 * sky);
    float k = (2.0 * block - 1.0) * (2.0 * block - 1.0);
    vec3 l = clamp(vec3(sb) + mix(vec3(1.0, 0.84705883, 0.54901963), vec3(1.0), 0.9 * k) * bb, 0.0, 1.0);
    float m = max(l.r, max(l.g, l.b));
    if (m > 0.0) {
        float i = 1.0 - m;
        l = mix(l, l * (1.0 - i * i * i * i) / m, uGamma);
    }
    return l;
#endif
}
void main() {
    vec4 c = texture(uTex, vec3(vUv, vLayer));
    if (c.a < uAlphaCut) discard;
    float blockLight = vLight.y;
    if (uHeldOn > 0.5) {
        vec3 n = faceNormal();
        if (dot(n, vPos) > 0.0) n = -n;
        blockLight = max(blockLight, texture(uHeldLight, (vPos + 0.5 * n - uHeldOrigin) / 32.0).r);
    }
    vec3 l = lightColour(vLight.x, blockLight);
    float fog = max(clamp((vDistance - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0),
                    clamp((vDistance - uEnvFog.x) / (uEnvFog.y - uEnvFog.x), 0.0, 1.0));
    fragColor = vec4(mix(c.rgb * vTint * l, uFogColor, fog), c.a * uFade);
}
)";

// Puts `other` in the pass's place as its world program (and the pass's in `other`'s), with the
// uniform locations of the one now in place.
void swapWorldProgram(WorldPassGl& p, ShaderProgram& other) {
    std::swap(p.world, other);
    p.locateWorldUniforms();
}

// Throwaway programs over the section vertices (kSectionInputs), for the cost of what the vertex
// stage hands on.

// `slots` vec4s handed on from every attribute and summed by the fragment stage.
ShaderProgram slotsProgram(int slots) {
    std::string vertex = kSectionInputs, fragment = "#version 330 core\nout vec4 fragColor;\n";
    std::string body = "void main() {\n    vec3 p = aPos.xyz / 1024.0 + aSectionOffset;\n    gl_Position = uViewProj * vec4(p, 1.0);\n";
    std::string sum = "void main() { fragColor = vec4(0.0)";
    for (int k = 0; k < slots; ++k) {
        const std::string number = std::to_string(k);
        vertex.append("out vec4 v").append(number).append(";\n");
        fragment.append("in vec4 v").append(number).append(";\n");
        body.append("    v").append(number).append(" = vec4(aUv, aLight.xy) + ").append(number).append(".0 * aColor;\n");
        sum.append(" + v").append(number);
    }
    return ShaderProgram("slots", shaderPrelude((vertex + body + "}\n").c_str()).c_str(), (fragment + sum + "; }\n").c_str());
}

// Today's world program as it would be with the held light off: the position not handed on and
// the layer flat (uv and light, tint and distance, layer: three slots, the same picture), or
// with the layer left out as well (two slots: a bound on what packing can gain, not the picture).
ShaderProgram withoutHeldLight(bool layer) {
    const std::string vertex = std::string(kSectionInputs) + R"(out vec4 vUvLight;
out vec4 vTintDistance;
)" + (layer ? "flat out float vLayer;\n" : "") + R"(void main() {
    vec3 p = aPos.xyz / 1024.0 + aSectionOffset;
    gl_Position = uViewProj * vec4(p, 1.0);
    vUvLight = vec4(aUv / 1024.0, aLight.xy);
    vTintDistance = vec4(aColor.rgb * aColor.a, length(p));
)" + (layer ? "    vLayer = aPos.w;\n" : "") + "}\n";
    const std::string fragment = std::string(R"(in vec4 vUvLight;
in vec4 vTintDistance;
)") + (layer ? "flat in float vLayer;\n" : "") + R"(uniform sampler2DArray uTex;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec2 uEnvFog;
uniform float uAlphaCut;
uniform float uFade;
uniform sampler2D uLightmap;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vec3(vUvLight.xy, )" + (layer ? "vLayer" : "0.0") + R"());
    if (c.a < uAlphaCut) discard;
    vec3 l = texture(uLightmap, vUvLight.zw * (15.0 / 16.0) + 1.0 / 32.0).rgb;
    float fog = max(clamp((vTintDistance.w - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0),
                    clamp((vTintDistance.w - uEnvFog.x) / (uEnvFog.y - uEnvFog.x), 0.0, 1.0));
    fragColor = vec4(mix(c.rgb * vTintDistance.rgb * l, uFogColor, fog), c.a * uFade);
}
)";
    return ShaderProgram("without the held light", shaderPrelude(vertex.c_str()).c_str(), shaderPrelude(fragment.c_str()).c_str());
}

// The section pass's layers 0 and 1 of the frame at rest drawn alone, in one draw each, by
// programs taking turns: the floor (floor_draw.h), the 20-byte section vertices placed with no
// varyings, the former world program and today's, today's without the held light, and programs
// handing on 1 to 4 vec4s, over the same textures and uniforms as the pass (the section corners
// as a per-vertex attribute). What the vertex and each varying slot cost the driver apart from
// the pass's draws, state and uniforms.
void aloneFigures(WorldRenderer& r, int width, int height, void (*finish)()) {
    std::vector<uint8_t> bytes;
    std::vector<float> corners;
    std::vector<std::array<float, 3>> positions;
    std::vector<FaceRun> runs;
    for (int layer = 0; layer < 2; ++layer)
        for (const VisibleSection& v : r.pass->visible) {
            runs.clear();
            appendFaceRuns(*v.mesh, layer, piecesShown(v.x, v.y, v.z, &r.frustum, false), runs);
            for (const FaceRun& run : runs) {
                const size_t count = size_t(run.indexCount) / 6 * 4;
                const std::vector<uint8_t> b = gltest::readBuffer(r.meshBuffer, size_t(run.baseVertex) * 20, count * 20);
                bytes.insert(bytes.end(), b.begin(), b.end());
                for (size_t i = 0; i + 20 <= b.size(); i += 20) {
                    int16_t q[3];
                    std::memcpy(q, b.data() + i, sizeof q);
                    corners.insert(corners.end(), {v.x, v.y, v.z});
                    positions.push_back({float(q[0]) / 1024.0f + v.x, float(q[1]) / 1024.0f + v.y, float(q[2]) / 1024.0f + v.z});
                }
            }
        }
    const size_t quads = positions.size() / 4;
    floortest::FloorDraw floor;
    floor.load(positions);
    std::vector<uint32_t> indices(quads * 6);
    for (uint32_t q = 0; q < quads; ++q) {
        const uint32_t v = 4 * q, six[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        std::copy(six, six + 6, indices.begin() + ptrdiff_t(q) * 6);
    }
    GLuint vao = 0, buffers[3] = {0, 0, 0};
    glGenVertexArrays(1, &vao);
    glGenBuffers(3, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * 4), corners.data(), GL_STATIC_DRAW);
    bindSectionVertexFormat(vao, buffers[0], buffers[2], buffers[1]);
    glBindVertexArray(vao);
    glVertexAttribDivisor(4, 0);  // a corner a vertex
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);

    ShaderProgram placed("placed", shaderPrelude(R"(layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLight;
layout(location = 4) in vec3 aSectionOffset;
uniform mat4 uViewProj;
void main() {
    // Every attribute read, none handed on.
    vec3 p = aPos.xyz / 1024.0 + aSectionOffset + 1e-9 * (aUv.xyx + aColor.xyz + aLight.xyz + aPos.www);
    gl_Position = uViewProj * vec4(p, 1.0);
}
)").c_str(), "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
    ShaderProgram former("former world", shaderPrelude(kFormerWorldVertex.c_str()).c_str(), shaderPrelude(kFormerWorldFragment).c_str());
    ShaderProgram today = preludeProgram("world");
    ShaderProgram flatLayer = withoutHeldLight(true), noLayer = withoutHeldLight(false);
    ShaderProgram slots[4] = {slotsProgram(1), slotsProgram(2), slotsProgram(3), slotsProgram(4)};
    constexpr int kPrograms = 9;
    const ShaderProgram* programs[kPrograms] = {&placed, &former, &today, &flatLayer, &noLayer,
                                                &slots[0], &slots[1], &slots[2], &slots[3]};
    const char* names[kPrograms] = {"20-byte vertices, no varyings",
                                    "the former world program",
                                    "today's world program",
                                    "today's without the held light (the layer flat; 3 slots)",
                                    "the same without the layer (2 slots; not the picture)",
                                    "1 slot handed on",
                                    "2 slots",
                                    "3 slots",
                                    "4 slots"};
    auto draw = [&](const ShaderProgram& program) {
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        r.models->bindTextureArray(0);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, r.pass->lightMap.textureId());
        glActiveTexture(GL_TEXTURE0);
        finish();
        const double start = threadCpuMs();
        program.use();
        auto at = [&](const char* name) { return program.uniformLocation(name); };
        glUniformMatrix4fv(at("uViewProj"), 1, GL_FALSE, r.viewProj.data());
        glUniform1f(at("uInstanced"), 1.0f);
        glUniform1i(at("uTex"), 0);
        glUniform1i(at("uHeldLight"), 1);
        glUniform1i(at("uLightmap"), 2);
        glUniform1f(at("uAlphaCut"), 0.0f);
        glUniform1f(at("uGamma"), r.lightBrightness);
        glUniform1f(at("uFade"), 1.0f);
        glUniform1f(at("uHeldOn"), 0.0f);
        glUniform3f(at("uFogColor"), r.skyState[0], r.skyState[1], r.skyState[2]);
        glUniform2f(at("uFogRange"), 0.6f * 16.0f * float(kView), 16.0f * float(kView));
        glUniform2f(at("uEnvFog"), r.envFogRange[0], r.envFogRange[1]);
        glBindVertexArray(vao);
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
        const double cpu = threadCpuMs() - start;
        glBindVertexArray(0);
        finish();
        return cpu;
    };
    std::vector<double> floorCpu, cpu[kPrograms];
    for (int i = 0; i < 40; ++i) {
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        floorCpu.push_back(floor.draw(r.viewProj, true, finish).cpuMs);
        // Which goes first turns with the draw.
        for (int k = 0; k < kPrograms; ++k) {
            const int p = (k + i) % kPrograms;
            cpu[p].push_back(draw(*programs[p]));
        }
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDeleteBuffers(3, buffers);
    glDeleteVertexArrays(1, &vao);
    using floortest::median;
    const double fc = median(floorCpu);
    std::printf("  layers 0 and 1 of the frame at rest drawn alone (%zu quads, one draw each, 40 draws each by turns), "
                "the main thread's CPU, medians:\n    floor %.2f ms", quads, fc);
    for (int k = 0; k < kPrograms; ++k)
        std::printf("%s%s %.2f ms (%.2fx)", k == 5 ? ";\n    throwaway programs summing what they are handed: " : "; ", names[k],
                    median(cpu[k]), median(cpu[k]) / std::max(fc, 1e-3));
    std::printf("\n");
}

// The faces of layers 0 and 1 the pass draws in the frame at rest, against the visibility
// model over every face of every loaded section.
struct FaceCount {
    size_t loaded = 0, drawn = 0;    // quads
    size_t away = 0, outside = 0;    // of those drawn: turned away from the camera, outside the frustum
    std::array<size_t, 5> awayAxis{};  // turned away, by the normal: along x, y, z, none of them, no area
    Visibility model;
    size_t withArea() const { return drawn - awayAxis[4]; }
};

FaceCount countFaces(Bench& bench, const Camera& camera, const std::vector<std::array<float, 3>>& drawn) {
    WorldRenderer& r = bench.r;
    FaceCount out;
    const std::vector<std::array<float, 3>> all = allSectionQuads(r, camera);
    out.loaded = all.size() / 4;
    out.model = visibleFaces(all, r.viewProj, r.frustum, bench.width, bench.height);
    for (const VisibleSection& v : r.pass->visible) {
        std::vector<FaceRun> runs;
        for (int layer = 0; layer < 2; ++layer) out.drawn += appendFaceRuns(*v.mesh, layer, piecesShown(v.x, v.y, v.z, &r.frustum, false), runs);
    }
    for (size_t q = 0; q < out.drawn && 4 * q + 3 < drawn.size(); ++q) {
        const std::array<float, 3>* quad = &drawn[4 * q];
        out.outside += !insideFrustum(quad, r.frustum);
        if (facesCamera(quad)) continue;
        ++out.away;
        // The normal of the triangle with the larger one.
        float n[3] = {0, 0, 0};
        for (int t = 0; t < 2; ++t) {
            const auto &p0 = quad[0], &p1 = quad[1 + t], &p2 = quad[2 + t];
            const float ux = p1[0] - p0[0], uy = p1[1] - p0[1], uz = p1[2] - p0[2];
            const float vx = p2[0] - p0[0], vy = p2[1] - p0[1], vz = p2[2] - p0[2];
            const float m[3] = {std::abs(uy * vz - uz * vy), std::abs(uz * vx - ux * vz), std::abs(ux * vy - uy * vx)};
            if (m[0] + m[1] + m[2] > n[0] + n[1] + n[2]) std::copy(m, m + 3, n);
        }
        const float total = n[0] + n[1] + n[2];
        size_t axis = total == 0 ? 4 : 3;
        for (size_t i = 0; i < 3 && total > 0; ++i)
            if (n[i] > 0.999f * total) axis = i;
        ++out.awayAxis[axis];
    }
    return out;
}

void printFaces(const FaceCount& f) {
    std::printf("  of the %zu drawn: %zu face away from the camera (normals along x %zu, y %zu, z %zu, slanted %zu; of no area %zu), "
                "%zu lie outside the frustum\n",
                f.drawn, f.away, f.awayAxis[0], f.awayAxis[1], f.awayAxis[2], f.awayAxis[3], f.awayAxis[4], f.outside);
    std::printf("  faces with area drawn %zu: %.2fx those facing the camera inside the frustum\n", f.withArea(),
                double(f.withArea()) / double(std::max<size_t>(f.model.facingInFrustum, 1)));
    std::printf("  faces of layers 0 and 1: %zu loaded, %zu drawn; the visibility model: %zu face the camera inside "
                "the frustum (drawn %.2fx that; goal at most 1.1x), %zu have a pixel after the depth test (drawn %.2fx that)\n",
                f.loaded, f.drawn, f.model.facingInFrustum, double(f.drawn) / double(std::max<size_t>(f.model.facingInFrustum, 1)),
                f.model.withPixels, double(f.drawn) / double(std::max<size_t>(f.model.withPixels, 1)));
}

// Remeshes every section and draws until the view is meshed again.
void remeshView(Bench& bench, const Camera& camera) {
    bench.r.remeshAll();
    for (int i = 0; i < 3000; ++i) {
        bench.frame(camera, 6.0, false);
        if (viewReady(bench.r)) break;
    }
    bench.frame(camera, 1.5, false);
}

// The merged faces' cut against the fan from corner 0 of before (setMesherCornerFans), each in
// a view meshed with it: the faces and triangles drawn against the visibility model, the pixels
// no face covers, and the world pass's render CPU with the floors of both cuts' triangles drawn
// by turns with it (the floors measure the load the phase ran under). The phases go new, old,
// new.
void cutFigures(Bench& bench, const Camera& camera, const FaceCount& now, const std::vector<std::array<float, 3>>& drawnNow) {
    WorldRenderer& r = bench.r;
    setMesherCornerFans(true);
    remeshView(bench, camera);
    const std::vector<std::array<float, 3>> drawnFans = sectionPassQuads(r);
    const FaceCount fans = countFaces(bench, camera, drawnFans);
    floortest::FloorDraw floorNow, floorFans;
    floorNow.load(drawnNow);
    floorFans.load(drawnFans);
    struct Phase {
        const char* name;
        std::vector<double> pass, now, fans;
    };
    auto measure = [&](Phase& phase) {
        for (int i = 0; i < 40; ++i)
            for (int k = 0; k < 3; ++k) {
                const int which = (k + i) % 3;
                if (which == 0) {
                    phase.pass.push_back(bench.frame(camera, 1.5, false).renderCpuMs);
                    continue;
                }
                glViewport(0, 0, bench.width, bench.height);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                (which == 1 ? phase.now : phase.fans).push_back((which == 1 ? floorNow : floorFans).draw(r.viewProj, true, bench.finish).cpuMs);
            }
    };
    Phase fanPhase{"fans from corner 0 (before)", {}, {}, {}};
    measure(fanPhase);
    setMesherCornerFans(false);
    remeshView(bench, camera);
    Phase cutPhase{"triangles with area (now)", {}, {}, {}};
    measure(cutPhase);
    const FaceCount again = countFaces(bench, camera, sectionPassQuads(r));

    std::printf("  the merged faces' cut, each view meshed with it (load %s):\n", loadNow().c_str());
    for (const auto& [name, f] : {std::pair<const char*, const FaceCount&>{"fans from corner 0 (before)", fans},
                                  std::pair<const char*, const FaceCount&>{"triangles with area (now)", now}}) {
        std::printf("    %-28s %6zu quads of layers 0 and 1 drawn (%zu triangles, %zu of them with area), %zu of no area; "
                    "the model: %zu face the camera inside the frustum, drawn %.3fx that (quads with area %.3fx); "
                    "%zu pixels no face covers\n",
                    name, f.drawn, 2 * f.drawn, 2 * f.withArea(), f.awayAxis[4], f.model.facingInFrustum,
                    double(f.drawn) / double(std::max<size_t>(f.model.facingInFrustum, 1)),
                    double(f.withArea()) / double(std::max<size_t>(f.model.facingInFrustum, 1)), f.model.emptyPixels);
    }
    std::printf("    now against before: %.3fx the triangles drawn; the model's faces %.3fx; the view meshed again the "
                "same (%zu quads drawn, %zu pixels no face covers)\n",
                double(now.drawn) / double(std::max<size_t>(fans.drawn, 1)),
                double(now.model.facingInFrustum) / double(std::max<size_t>(fans.model.facingInFrustum, 1)), again.drawn,
                again.model.emptyPixels);
    using floortest::median;
    for (const Phase* p : {&fanPhase, &cutPhase}) {
        const double pass = median(p->pass), fn = median(p->now), ff = median(p->fans);
        std::printf("    meshed with %-28s render CPU %.2f ms; floors %.2f ms (now's triangles) and %.2f ms (before's): "
                    "%.2fx and %.2fx\n",
                    p->name, pass, fn, ff, pass / std::max(fn, 1e-3), pass / std::max(ff, 1e-3));
    }
    std::printf("    render CPU now against before %.3fx (%.3fx with each phase's CPU over its floor of before's triangles)\n",
                median(cutPhase.pass) / std::max(median(fanPhase.pass), 1e-3),
                (median(cutPhase.pass) / std::max(median(cutPhase.fans), 1e-3)) /
                    (median(fanPhase.pass) / std::max(median(fanPhase.fans), 1e-3)));
}

// The floor of the frame at rest (its section pass's triangles drawn once, floor_draw.h), world
// frames and floors taking turns, and the faces drawn against the visibility model.
void floorFigures(Bench& bench, const Camera& camera) {
    WorldRenderer& r = bench.r;
    bench.frames.clear();
    bench.frame(camera, 1.5, false);
    const std::vector<std::array<float, 3>> drawn = sectionPassQuads(r);
    floortest::FloorDraw floor;
    floor.load(drawn);
    ShaderProgram former("former world", shaderPrelude(kFormerWorldVertex.c_str()).c_str(),
                         shaderPrelude(kFormerWorldFragment).c_str());
    // Today's pass and the former ways it is compared with, each undone after its frame; they
    // take turns at going first.
    struct Way {
        const char* name;
        std::function<void(bool)> use;
        std::vector<double> cpu, wall, finished;
        double quads = 0, calls = 0;
    };
    std::vector<Way> ways;
    ways.push_back({"world pass", [](bool) {}, {}, {}, {}});
    ways.push_back({"the former world program (seven varyings in four slots)",
                    [&](bool) { swapWorldProgram(*r.pass, former); }, {}, {}, {}});
    ways.push_back({"the sky drawn first (under the sections, every pixel)", [&](bool on) { r.skyFirst = on; }, {}, {}, {}});
    ways.push_back({"the pieces by halves of the section (no quarters)", [&](bool on) { setQuarterBoxes(!on); }, {}, {}, {}});
    // One draw per section only (multi-draw reads its corners from the offset buffer anyway).
    const bool baseInstance = r.baseInstance;
    if (baseInstance && !r.multiDraw)
        ways.push_back({"the corner as a uniform before each draw (no base instances)",
                        [&](bool on) { r.baseInstance = !on; }, {}, {}, {}});
    // The clouds over the same frame: drawn with the sky under the sections, and both first.
    if (r.cloudsTexture.id() == 0) {
        Image picture{64, 64, std::vector<uint8_t>(64 * 64 * 4, 0)};
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((x / 8 + y / 8) % 3 == 0) std::fill_n(&picture.pixels[size_t(y * 64 + x) * 4], 4, uint8_t(255));
        r.cloudsTexture = Texture(picture, false);
    }
    r.cloudChunks = kView;
    ways.push_back({"the clouds on, drawn with the sky under the sections", [&](bool on) { r.clouds = on; }, {}, {}, {}});
    ways.push_back({"the clouds on, the sky and clouds drawn first (every pixel)",
                    [&](bool on) { r.clouds = on, r.skyFirst = on; }, {}, {}, {}});
    std::vector<double> floorCpu, floorWall, floorFinished;
    for (int i = 0; i < 60; ++i) {
        for (size_t k = 0; k < ways.size(); ++k) {
            Way& way = ways[(k + size_t(i)) % ways.size()];
            way.use(true);
            const Frame f = bench.frame(camera, 1.5, false);
            way.use(false);
            way.cpu.push_back(f.renderCpuMs);
            way.wall.push_back(f.renderMs);
            way.finished.push_back(f.frameMs - f.updateMs);
            way.quads = f.quads, way.calls = f.commands;
        }
        glViewport(0, 0, bench.width, bench.height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const floortest::FloorDraw::Time t = floor.draw(r.viewProj, true, bench.finish);
        floorCpu.push_back(t.cpuMs), floorWall.push_back(t.wallMs), floorFinished.push_back(t.finishedMs);
    }
    using floortest::median;
    const double fc = median(floorCpu), fw = median(floorWall), ff = median(floorFinished);
    std::printf("  the floor of the frame at rest (%zu quads of the section pass drawn once by the cheapest program), "
                "60 frames each by turns, medians:\n",
                floor.quads());
    std::printf("    floor:      draw CPU %.2f ms, draw wall %.2f ms, with glFinish %.2f ms\n", fc, fw, ff);
    for (const Way& way : ways) {
        const double c = median(way.cpu), w = median(way.wall), f = median(way.finished);
        std::printf("    %s: %.0f quads in %.0f draws; render CPU %.2f ms, render wall %.2f ms, with resetGlState and glFinish %.2f ms; "
                    "ratio to the floor: CPU %.2fx, wall %.2fx, with glFinish %.2fx%s\n",
                    way.name, way.quads, way.calls, c, w, f, c / std::max(fc, 1e-3), w / std::max(fw, 1e-3), f / std::max(ff, 1e-3),
                    &way == &ways.front() ? " (goal at most 1.3x)" : "");
    }
    {
        const Way& now = ways.front();
        const Way& halves = ways[3];
        std::printf("    pieces by quarters against halves: %.3fx the quads, %.3fx the render CPU (load %s)\n",
                    now.quads / std::max(halves.quads, 1.0), median(now.cpu) / std::max(median(halves.cpu), 1e-3),
                    loadNow().c_str());
    }

    const FaceCount faces = countFaces(bench, camera, drawn);
    printFaces(faces);
    setQuarterBoxes(false);
    const FaceCount halves = countFaces(bench, camera, sectionPassQuads(r));
    setQuarterBoxes(true);
    std::printf("  the pieces by halves of the section (before quarters): %zu quads drawn (quarters %.3fx that), %zu outside "
                "the frustum, %zu turned away; drawn %.3fx the model's %zu\n",
                halves.drawn, double(faces.drawn) / double(std::max<size_t>(halves.drawn, 1)), halves.outside, halves.away,
                double(halves.drawn) / double(std::max<size_t>(halves.model.facingInFrustum, 1)), halves.model.facingInFrustum);
    cutFigures(bench, camera, faces, drawn);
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
    floorFigures(bench, camera);
    aloneFigures(r, width, height, bench.finish);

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
