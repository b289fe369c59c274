#pragma once
// The driver's floor for a frame, for the benchmarks: the triangles a frame drew, recorded as
// quads of camera-relative positions, drawn once with the cheapest program and state GL allows
// for them: one buffer of three floats a vertex, one element buffer, one draw call, a vertex
// stage that multiplies by one matrix and a fragment stage that writes one constant colour,
// depth test and writes on, back faces culled or not as the frame had them, no blending, no
// texture. The same vertices and the same fragments as the frame, nothing else: what the frame
// takes beyond it is the renderer's own (its programs, state changes, uniforms, draw calls,
// sorting and uploads).
//
// Main thread, GL context current (the GL harness's, for glFinish).
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/render/gl/gl_functions.h"
#include "client/render/gl/shader_program.h"

namespace drovik::floortest {

// The thread's CPU time in milliseconds.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The cheapest vertex stage: a position moved by uViewProj, nothing handed on.
inline constexpr const char* kPositionVertexShader =
    "#version 330 core\n"
    "layout(location = 0) in vec3 aPos;\n"
    "uniform mat4 uViewProj;\n"
    "void main() { gl_Position = uViewProj * vec4(aPos, 1.0); }\n";

class FloorDraw {
public:
    struct Time {
        double cpuMs = 0;       // the main thread's CPU in the draw
        double wallMs = 0;      // wall time of the draw
        double finishedMs = 0;  // wall time of the draw and glFinish
    };

    FloorDraw()
        : program_("floor",
                   kPositionVertexShader,
                   "#version 330 core\n"
                   "out vec4 colour;\n"
                   "void main() { colour = vec4(1.0); }\n") {
        viewProj_ = program_.uniformLocation("uViewProj");
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vertices_);
        glGenBuffers(1, &indices_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glBindVertexArray(0);
    }
    ~FloorDraw() {
        glDeleteBuffers(1, &indices_);
        glDeleteBuffers(1, &vertices_);
        glDeleteVertexArrays(1, &vao_);
    }
    FloorDraw(const FloorDraw&) = delete;
    FloorDraw& operator=(const FloorDraw&) = delete;

    // The frame's quads: four vertices each, x y z relative to the camera; a quad whose last two
    // corners are one point is its first triangle.
    void load(const std::vector<std::array<float, 3>>& positions) {
        quads_ = positions.size() / 4;
        std::vector<uint32_t> indices;
        indices.reserve(quads_ * 6);
        for (uint32_t q = 0; q < quads_; ++q) {
            const uint32_t v = 4 * q, six[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
            indices.insert(indices.end(), six, six + (positions[v + 2] == positions[v + 3] ? 3 : 6));
        }
        triangles_ = indices.size() / 3;
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads_ * 4 * 12), positions.data(), GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
    }
    size_t quads() const { return quads_; }
    size_t triangles() const { return triangles_; }
    // The loaded quads' vertex array bound, for a draw with another program.
    void bindForDraw() const { glBindVertexArray(vao_); }

    // One draw of everything loaded, timed; `finish` is glFinish. The caller clears before.
    Time draw(const std::array<float, 16>& viewProj, bool cullBackFaces, void (*finish)()) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        if (cullBackFaces) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CCW);
        } else {
            glDisable(GL_CULL_FACE);
        }
        glDisable(GL_BLEND);
        finish();
        using Clock = std::chrono::steady_clock;
        Time t;
        const auto start = Clock::now();
        const double cpu = threadCpuMs();
        program_.use();
        glUniformMatrix4fv(viewProj_, 1, GL_FALSE, viewProj.data());
        glBindVertexArray(vao_);
        glDrawElements(GL_TRIANGLES, GLsizei(triangles_ * 3), GL_UNSIGNED_INT, nullptr);
        t.cpuMs = threadCpuMs() - cpu;
        t.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        finish();
        t.finishedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        glBindVertexArray(0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        return t;
    }

private:
    ShaderProgram program_;
    GLint viewProj_ = -1;
    GLuint vao_ = 0, vertices_ = 0, indices_ = 0;
    size_t quads_ = 0, triangles_ = 0;
};

// The median of some figures (0 for none).
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace drovik::floortest
