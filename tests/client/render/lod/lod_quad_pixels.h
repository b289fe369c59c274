#pragma once
// Far terrain's drawn quads read back from the renderer's pages, and which of them give a pixel of
// a view: each quad drawn in a colour of its own under the depth test, the picture read back.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/render/gl/gl_resources.h"
#include "client/render/lod/lod_renderer.h"
#include "tests/client/render/floor_draw.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik::lodtest {

// The quads of the renderer's last draws, camera-relative, as the "lod" program places them:
// with `sealed` grown by the fraction of a block its vertex stage adds against cracks.
inline std::vector<std::array<float, 3>> drawnPositions(const LodRenderer& r, bool sealed) {
    std::vector<std::array<float, 3>> positions;
    for (const LodDraw& d : r.lastDraws()) {
        const std::vector<uint8_t> bytes = gltest::readBuffer(r.pages()[size_t(d.page)].buffer, size_t(d.firstVertex) * sizeof(LodVertex),
                                                              size_t(d.vertexCount) * sizeof(LodVertex));
        for (size_t i = 0; i + sizeof(LodVertex) <= bytes.size(); i += sizeof(LodVertex)) {
            LodVertex v;
            std::memcpy(&v, bytes.data() + i, sizeof v);
            std::array<float, 3> p{float(v.x) * d.cell + d.offset[0], float(v.y) + d.offset[1], float(v.z) * d.cell + d.offset[2]};
            if (sealed) {
                const int face = v.bits & 7, corner = v.bits >> 3 & 3;
                const float grow = std::min(0.04f, 0.005f + 0.00002f * std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
                const float alongX = corner == 2 || corner == 3 ? 1.0f : -1.0f, alongZ = corner == 1 || corner == 2 ? 1.0f : -1.0f;
                const float down = corner == 0 || corner == 3 ? -1.0f : 0.0f;
                if (face == 0) p[0] += alongX * grow, p[2] += alongZ * grow;
                else if (face == 1 || face == 2) p[0] += alongX * grow, p[1] += down * grow;
                else p[1] += down * grow, p[2] += alongX * grow;
            }
            positions.push_back(p);
        }
    }
    return positions;
}

// Each quad of the renderer's last draws, in drawnPositions's order: its page << 32 | first vertex.
inline std::vector<uint64_t> drawnQuads(const LodRenderer& r) {
    std::vector<uint64_t> quads;
    for (const LodDraw& d : r.lastDraws())
        for (uint32_t v = 0; v < d.vertexCount; v += 4) quads.push_back(uint64_t(uint32_t(d.page)) << 32 | (d.firstVertex + v));
    return quads;
}

// Which of some quads give at least one pixel of a width x height view (depth tested, no face
// culling), `viewProj` column-major. No mesh of the same quads draws the view's picture with fewer.
inline std::vector<bool> quadsGivingAPixel(const std::vector<std::array<float, 3>>& positions, const float* viewProj, int width,
                                           int height) {
    ShaderProgram program("quad ids", floortest::kPositionVertexShader,
                          "#version 330 core\n"
                          "out vec4 colour;\n"
                          "void main() {\n"
                          "    int q = gl_PrimitiveID / 2 + 1;\n"
                          "    colour = vec4(float(q & 255), float((q >> 8) & 255), float((q >> 16) & 255), 255.0) / 255.0;\n"
                          "}\n");
    floortest::FloorDraw floor;
    floor.load(positions);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    program.use();
    glUniformMatrix4fv(program.uniformLocation("uViewProj"), 1, GL_FALSE, viewProj);
    floor.bindForDraw();
    glDrawElements(GL_TRIANGLES, GLsizei(floor.quads() * 6), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    const std::vector<uint8_t> pixels = gltest::readPixels(0, 0, width, height);
    std::vector<bool> seen(floor.quads() + 1, false);
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        const size_t q = size_t(pixels[i]) | size_t(pixels[i + 1]) << 8 | size_t(pixels[i + 2]) << 16;
        if (q < seen.size()) seen[q] = true;
    }
    seen.erase(seen.begin());
    return seen;
}

}  // namespace drovik::lodtest
