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
