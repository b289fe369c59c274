#include "client/render/gl/shader_sources.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace drovik {
namespace {

// One entry per stage of every program: {program, stage, prelude, text}. Each text is a raw
// string whose first line is its "// vk: " tag.
const std::vector<ShaderSource>& table() {
    static const std::vector<ShaderSource> sources = {
        // The GUI: textured, tinted quads in GUI units; a texel is dropped when its alpha is 0
        // or below the cutoff (0.1 while text is drawn).
        {"gui", GL_VERTEX_SHADER, false, R"(// vk: gui.vert
#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUV;
out vec4 vColor;
void main() {
    gl_Position = uProjection * vec4(aPos, 0.0, 1.0);
    vUV = aUV;
    vColor = aColor;
}
)"},
        {"gui", GL_FRAGMENT_SHADER, false, R"(// vk: gui.frag
#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTexture;
uniform float uCutoff;
out vec4 fragColor;
void main() {
    vec4 colour = texture(uTexture, vUV) * vColor;
    if (colour.a == 0.0 || colour.a < uCutoff) discard;
    fragColor = colour;
}
)"},
        // The menu panorama: the cube map seen from the cube's centre, sampled along the corner
        // direction.
        {"panorama", GL_VERTEX_SHADER, false, R"(// vk: panorama.vert
#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uProjection;
uniform mat4 uView;
out vec3 vDirection;
void main() {
    gl_Position = uProjection * uView * vec4(aPos, 1.0);
    vDirection = aPos;
}
)"},
        {"panorama", GL_FRAGMENT_SHADER, false, R"(// vk: panorama.frag
#version 330 core
in vec3 vDirection;
uniform samplerCube uSky;
out vec4 fragColor;
void main() {
    fragColor = texture(uSky, vDirection);
}
)"},
        // One direction of a box blur over a full-screen triangle made from the vertex number.
        // Each linear sample between two texels averages them; half a sample closes the box at
        // +radius, so radius 0 copies the input.
        {"box_blur", GL_VERTEX_SHADER, false, R"(// vk: blur.vert
#version 330 core
out vec2 vUV;
void main() {
    vec2 uv = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    vUV = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
)"},
        {"box_blur", GL_FRAGMENT_SHADER, false, R"(// vk: blur.frag
#version 330 core
in vec2 vUV;
uniform sampler2D uInput;
uniform vec2 uInSize;
uniform vec2 uBlurDir;
uniform float uRadius;
out vec4 fragColor;
void main() {
    vec2 texel = 1.0 / uInSize;
    vec2 stepUV = texel * uBlurDir;
    vec4 sum = vec4(0.0);
    for (float a = -uRadius + 0.5; a <= uRadius; a += 2.0) sum += texture(uInput, vUV + stepUV * a);
    sum += texture(uInput, vUV + stepUV * uRadius) * 0.5;
    fragColor = sum / (uRadius + 0.5);
}
)"},
    };
    return sources;
}

}  // namespace

std::span<const ShaderSource> shaderSources() { return table(); }

const char* shaderSource(std::string_view program, GLenum stage) {
    for (const ShaderSource& source : table())
        if (program == source.program && stage == source.stage) return source.text;
    throw std::logic_error("no shader source for " + std::string(program));
}

}  // namespace drovik
