// The world program on Mesa: one section quad over the whole view, its pixel against a Python
// evaluation of the fragment formula (light formula, brightness, tint and shade, both fogs), and
// a floor under a steep perspective, every pixel in its own texture layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "client/render/gl/shader_program.h"
#include "client/render/gl/shader_sources.h"
#include "client/render/world/world_renderer.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scoped_env.h"

namespace drovik {
namespace {

struct Case {
    std::array<int, 3> texel, tint;
    int shade, sky, block;
    float gamma;
    std::array<float, 2> fog, env;
    std::array<float, 3> fogColour;
};

#pragma pack(push, 1)
struct Vertex {
    int16_t x, y, z, layer;
    int16_t u, v;
    uint8_t tint[4];
    uint8_t light[4];
};
#pragma pack(pop)
static_assert(sizeof(Vertex) == 20);

std::vector<std::array<int, 3>> pythonWorld(const std::vector<Case>& cases, float distance) {
    std::ostringstream in;
    in.precision(9);
    for (const Case& c : cases) {
        for (int t : c.texel) in << t << ' ';
        for (int t : c.tint) in << t << ' ';
        in << c.shade << ' ' << c.sky << ' ' << c.block << ' ' << c.gamma << ' ' << distance << ' ' << c.fog[0]
           << ' ' << c.fog[1] << ' ' << c.env[0] << ' ' << c.env[1];
        for (float f : c.fogColour) in << ' ' << f;
        in << '\n';
    }
    const auto folder = kit::freshFolder("world-oracle");
    kit::writeTextFile(folder / "in.txt", in.str());
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR +
                                "/tests/client/render/world/world_oracle.py' < '" + (folder / "in.txt").string() + "'";
    std::vector<std::array<int, 3>> out;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<int, 3> px{};
    while (pipe && std::fscanf(pipe, "%d %d %d", &px[0], &px[1], &px[2]) == 3) out.push_back(px);
    if (pipe) pclose(pipe);
    return out;
}

class WorldProgram : public gltest::GlTest {};

TEST_F(WorldProgram, PixelsMatchThePythonFormula) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", "1");
    const std::string vs = shaderPrelude(shaderSource("world", GL_VERTEX_SHADER));
    const std::string fs = shaderPrelude(shaderSource("world", GL_FRAGMENT_SHADER));
    ShaderProgram program("world", vs.c_str(), fs.c_str());

    const float far[2] = {1e9f, 2e9f};
    const std::vector<Case> cases = {
        // Full daylight on a stone texel, no brightness boost.
        {{128, 128, 128}, {255, 255, 255}, 255, 255, 0, 0.0f, {far[0], far[1]}, {far[0], far[1]}, {0, 0, 0}},
        // Midnight-dark: low sky light, some block light, brightness 1, a shaded grass tint.
        {{200, 180, 90}, {120, 200, 80}, 204, 51, 119, 1.0f, {far[0], far[1]}, {far[0], far[1]}, {0, 0, 0}},
        // Only block light (a torch), half brightness.
        {{250, 250, 250}, {255, 255, 255}, 153, 0, 238, 0.5f, {far[0], far[1]}, {far[0], far[1]}, {0, 0, 0}},
        // The render-distance fog halfway, then the medium's fog winning over it.
        {{128, 128, 128}, {255, 255, 255}, 255, 255, 0, 0.0f, {0.0f, 3.0f}, {far[0], far[1]}, {0.2f, 0.4f, 0.9f}},
        {{128, 128, 128}, {255, 255, 255}, 255, 255, 0, 0.0f, {0.0f, 4.0f}, {0.0f, 2.0f}, {0.1f, 0.3f, 0.6f}},
    };

    GLuint texture = 0, buffer = 0, vao = 0;
    glGenTextures(1, &texture);
    glGenBuffers(1, &buffer);
    glGenVertexArrays(1, &vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    bindSectionVertexFormat(vao, buffer, 0);

    program.use();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(program.uniformLocation("uViewProj"), 1, GL_FALSE, identity);
    glUniform3f(program.uniformLocation("uOffset"), 0.0f, 0.0f, 0.5f);
    glUniform1f(program.uniformLocation("uInstanced"), 0.0f);
    glUniform1i(program.uniformLocation("uTex"), 0);
    // Each sampler type on its own unit, as the pass binds them; nothing bound there is read.
    glUniform1i(program.uniformLocation("uHeldLight"), 1);
    glUniform1i(program.uniformLocation("uLightmap"), 2);
    glUniform1f(program.uniformLocation("uAlphaCut"), 0.0f);
    glUniform1f(program.uniformLocation("uFade"), 1.0f);
    glUniform1f(program.uniformLocation("uHeldOn"), 0.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    // The distance is computed per vertex and interpolated: every corner of the quad is
    // sqrt(1 + 1 + 0.25) = 1.5 from the camera, so every pixel sees 1.5.
    const float distance = 1.5f;
    const auto expected = pythonWorld(cases, distance);
    ASSERT_EQ(expected.size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const uint8_t texel[4] = {uint8_t(c.texel[0]), uint8_t(c.texel[1]), uint8_t(c.texel[2]), 255};
        glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        std::vector<Vertex> quad;
        for (auto [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}})
            quad.push_back({int16_t(x * 1024), int16_t(y * 1024), 0, 0, 0, 0,
                            {uint8_t(c.tint[0]), uint8_t(c.tint[1]), uint8_t(c.tint[2]), uint8_t(c.shade)},
                            {uint8_t(c.sky), uint8_t(c.block), 3, 0}});
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quad.size() * sizeof(Vertex)), quad.data(), GL_STATIC_DRAW);
        glUniform1f(program.uniformLocation("uGamma"), c.gamma);
        glUniform2f(program.uniformLocation("uFogRange"), c.fog[0], c.fog[1]);
        glUniform2f(program.uniformLocation("uEnvFog"), c.env[0], c.env[1]);
        glUniform3f(program.uniformLocation("uFogColor"), c.fogColour[0], c.fogColour[1], c.fogColour[2]);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
        const std::vector<uint8_t> px = gltest::readPixels(32, 32, 1, 1);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(int(px[size_t(ch)]), expected[i][size_t(ch)], 2) << "case " << i << " channel " << ch;
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
}

// The texture layer and the face reach the fragment stage in one interpolated value: under a
// steep perspective (the floor from 0.25 to 31 blocks ahead) every pixel of a quad still shows
// its own layer, up to the last one an array can have, beside each face code.
TEST_F(WorldProgram, EveryPixelShowsItsOwnLayerUnderPerspective) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", "1");
    const std::string vs = shaderPrelude(shaderSource("world", GL_VERTEX_SHADER));
    const std::string fs = shaderPrelude(shaderSource("world", GL_FRAGMENT_SHADER));
    ShaderProgram program("world", vs.c_str(), fs.c_str());

    GLint maxLayers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    const int layers = std::min(maxLayers, 2048);
    ASSERT_GE(layers, 256);
    // Layer l: red its low byte, green its high bits, blue 200 (never the clear colour).
    auto colourOf = [](int l) { return std::array<uint8_t, 4>{uint8_t(l & 255), uint8_t((l >> 8) * 32 + 16), 200, 255}; };
    std::vector<uint8_t> texels;
    for (int l = 0; l < layers; ++l)
        for (uint8_t b : colourOf(l)) texels.push_back(b);
    GLuint texture = 0, buffer = 0, vao = 0;
    glGenTextures(1, &texture);
    glGenBuffers(1, &buffer);
    glGenVertexArrays(1, &vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    bindSectionVertexFormat(vao, buffer, 0);

    program.use();
    // 90 degrees of view, near 0.1, far 100.
    const float n = 0.1f, f = 100.0f;
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
    glUniformMatrix4fv(program.uniformLocation("uViewProj"), 1, GL_FALSE, projection);
    glUniform3f(program.uniformLocation("uOffset"), 0.0f, -1.0f, 0.0f);
    glUniform1f(program.uniformLocation("uInstanced"), 0.0f);
    glUniform1i(program.uniformLocation("uTex"), 0);
    glUniform1i(program.uniformLocation("uHeldLight"), 1);
    glUniform1i(program.uniformLocation("uLightmap"), 2);
    glUniform1f(program.uniformLocation("uAlphaCut"), 0.0f);
    glUniform1f(program.uniformLocation("uFade"), 1.0f);
    glUniform1f(program.uniformLocation("uHeldOn"), 0.0f);
    glUniform1f(program.uniformLocation("uGamma"), 0.0f);
    glUniform2f(program.uniformLocation("uFogRange"), 1e9f, 2e9f);
    glUniform2f(program.uniformLocation("uEnvFog"), 1e9f, 2e9f);
    glUniform3f(program.uniformLocation("uFogColor"), 0, 0, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    for (int layer : {0, 1, 7, 8, 9, 255, 256, 1023, 1024, layers - 1}) {
        for (uint8_t face : {0, 3, 6}) {
            // Full sky light, no block light, white tint, no shade: the texel itself.
            std::vector<Vertex> quad;
            for (auto [x, z] : {std::pair{-8, -31}, {8, -31}, {8, 0}, {-8, -31}, {8, 0}, {-8, 0}})
                quad.push_back({int16_t(x * 1024), 0, int16_t(z == 0 ? -256 : z * 1024), int16_t(layer), 0, 0,
                                {255, 255, 255, 255}, {255, 0, face, 0}});
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quad.size() * sizeof(Vertex)), quad.data(), GL_STATIC_DRAW);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindVertexArray(vao);
            glDrawArrays(GL_TRIANGLES, 0, 6);
            glBindVertexArray(0);
            const std::vector<uint8_t> px = gltest::readPixels(0, 0, 64, 64);
            const std::array<uint8_t, 4> want = colourOf(layer);
            int covered = 0, wrong = 0;
            for (size_t i = 0; i + 4 <= px.size(); i += 4) {
                if (px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 0) continue;
                ++covered;
                wrong += px[i] != want[0] || px[i + 1] != want[1] || px[i + 2] != want[2];
            }
            EXPECT_GT(covered, 1000) << "layer " << layer << " face " << int(face);
            EXPECT_EQ(wrong, 0) << "layer " << layer << " face " << int(face);
        }
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace drovik
