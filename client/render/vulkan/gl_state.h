#pragma once
// The emulated GL context: every GL object table, binding and fixed-function setting of the
// renderers' GL calls under the Vulkan back end. Object numbers index the tables; entry 0 of
// each exists from the start and is never handed out.
#include <vector>

#include "client/render/vulkan/gpu_memory.h"
#include "client/render/vulkan/program.h"
#include "client/render/vulkan/shader_twins.h"

namespace drovik::vulkan {

struct GlState {
    // 16 bytes of mapped host memory holding 0, 0, 0, 1: what a program input without an enabled
    // vertex array reads.
    GpuBuffer constantAttributeBuffer;
    // Shader objects by GL shader number (glCreateShader appends).
    std::vector<GlShader> shaders = std::vector<GlShader>(1);
    // Programs by GL program number (glCreateProgram appends).
    std::vector<GlProgram> programs = std::vector<GlProgram>(1);
};

// Made on first use, destroyed at exit.
GlState& glState();
// Replaces the state by a fresh default one.
void resetGlState();

// Teardown: the storage of every device-local buffer and the constant-attribute buffer destroyed
// at once.
void destroyAllBufferStorage();

}  // namespace drovik::vulkan
