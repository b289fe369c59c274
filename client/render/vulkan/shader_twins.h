#pragma once
// The built-in SPIR-V twins of the renderers' GLSL sources: one constant table, sorted by name in
// byte order, generated when the program is built.
#include <cstddef>
#include <cstdint>

namespace drovik::vulkan {

struct ShaderTwin {
    const char* name;       // "<base>.vert" or "<base>.frag"
    const uint32_t* code;   // a whole SPIR-V module
    uint64_t wordCount;
};

extern const ShaderTwin shaderTwins[];
extern const size_t shaderTwinCount;

}  // namespace drovik::vulkan
