#pragma once
// The emulated GL context: every GL object table, binding and fixed-function setting of the
// renderers' GL calls under the Vulkan back end. Object numbers index the tables; entry 0 of
// each exists from the start and is never handed out.
#include "client/render/vulkan/gpu_memory.h"

namespace drovik::vulkan {

struct GlState {
    // 16 bytes of mapped host memory holding 0, 0, 0, 1: what a program input without an enabled
    // vertex array reads.
    GpuBuffer constantAttributeBuffer;
};

// Made on first use, destroyed at exit.
GlState& glState();
// Replaces the state by a fresh default one.
void resetGlState();

// Teardown: the storage of every device-local buffer and the constant-attribute buffer destroyed
// at once.
void destroyAllBufferStorage();

}  // namespace drovik::vulkan
