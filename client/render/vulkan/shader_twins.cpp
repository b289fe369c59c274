/*
 * Stands in for GLSL compilation: a shader's source is searched for a name tag and two define
 * lines, and the tag picks a prebuilt SPIR-V module from a table. CompileShader runs that lookup
 * for a shader object in the shared GL state and records the outcome there. Nothing is translated,
 * so the rest of the GLSL text has no effect on the result.
 */
#include "client/render/vulkan/shader_twins.h"

#include <cstring>

#include "client/render/vulkan/gl_state.h"

namespace drovik::vulkan {

namespace {
constexpr uint32_t kVertexShaderType = 0x8B31;
}

const ShaderTwin* findShaderTwin(bool vertexStage, const std::string& source, uint32_t& specFlags, std::string& error,
                                 const ShaderTwin* table, size_t count) {
    specFlags = 0;
    if (source.find("#define LIGHT_LUT") != std::string::npos) specFlags |= 1;
    if (source.find("#define FLAT_NORMAL") != std::string::npos) specFlags |= 2;
    const size_t tag = source.find("// vk:");
    if (tag == std::string::npos) {
        error = "the shader has no \"// vk: <name>\" line, so there is no Vulkan twin to use";
        return nullptr;
    }
    size_t start = tag + 6;
    while (start < source.size() && source[start] == ' ') ++start;
    size_t end = start;
    while (end < source.size() && source[end] != ' ' && source[end] != '\r' && source[end] != '\n') ++end;
    const std::string name = source.substr(start, end - start);
    const bool vertName = name.size() > 5 && name.compare(name.size() - 5, 5, ".vert") == 0;
    // The suffix must agree with the stage: the tag "world.vert" on a fragment shader fails here,
    // before the table is searched. A name without that suffix counts as a fragment shader's.
    if (vertexStage != vertName) {
        error = "the shader is tagged '" + name + "' but is a " + (vertexStage ? "vertex" : "fragment") + " shader";
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        if (table[i].name != nullptr && name == table[i].name) return &table[i];
    }
    error = "there is no Vulkan shader '" + name + "' in this build";
    return nullptr;
}

namespace glemu {

void CompileShader(uint32_t number) {
    std::vector<GlShader>& shaders = glState().shaders;
    if (number == 0 || number >= shaders.size() || !shaders[number].inUse) return;
    GlShader& shader = shaders[number];
    std::string error;
    shader.twin = findShaderTwin(shader.type == kVertexShaderType, shader.source, shader.specFlags, error);
    // A failed lookup also clears the twin of an earlier successful compile.
    shader.compiled = shader.twin != nullptr;
    shader.infoLog = shader.compiled ? std::string() : error;
}

}  // namespace glemu

}  // namespace drovik::vulkan
