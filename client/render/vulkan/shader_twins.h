#pragma once
// The built-in SPIR-V twins of the renderers' GLSL sources: one constant table, sorted by name in
// byte order, generated when the program is built; the lookup of a source's twin by its
// "// vk: <name>" line, and the emulated shader object.
#include <cstddef>
#include <cstdint>
#include <string>

namespace drovik::vulkan {

struct ShaderTwin {
    const char* name;       // "<base>.vert" or "<base>.frag"
    const uint32_t* code;   // a whole SPIR-V module
    uint64_t wordCount;
};

extern const ShaderTwin shaderTwins[];
extern const size_t shaderTwinCount;

// The emulated GL shader object, one per GL shader number.
struct GlShader {
    bool inUse = false;
    uint32_t type = 0;  // GL_VERTEX_SHADER (0x8B31) or another value (a fragment shader)
    std::string source;
    const ShaderTwin* twin = nullptr;  // found by the last compile
    uint32_t specFlags = 0;            // bit 0 "#define LIGHT_LUT", bit 1 "#define FLAT_NORMAL"
    bool compiled = false;
    std::string infoLog;
};

// The twin named by the source's "// vk: <name>" tag among `count` rows of `table`; null with the
// sentence in error. specFlags is always written.
const ShaderTwin* findShaderTwin(bool vertexStage, const std::string& source, uint32_t& specFlags, std::string& error,
                                 const ShaderTwin* table = shaderTwins, size_t count = shaderTwinCount);

namespace glemu {
// The emulated glCompileShader: the shader's twin, or the sentence in its info log.
void CompileShader(uint32_t shader);
}  // namespace glemu

}  // namespace drovik::vulkan
