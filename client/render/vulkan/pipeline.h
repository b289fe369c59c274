#pragma once
// The graphics pipeline a draw needs: made from the program, the bound vertex array's layout, the
// topology, the fixed-function state and the render target's formats, with the vertex buffers
// and offsets the draw binds.
#include <array>
#include <cstdint>

#include "client/render/vulkan/vk_functions.h"

namespace drovik::vulkan {

struct GlProgram;
struct GlVertexArray;
struct RenderTarget;

struct PipelineChoice {
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::array<VkBuffer, 16> buffers{};
    std::array<VkDeviceSize, 16> offsets{};
    uint32_t bindingCount = 0;
};

// False when no pipeline can be made for the draw (it then records nothing).
bool requestPipeline(GlProgram& program, uint32_t programNumber, const GlVertexArray& vertexArray,
                     VkPrimitiveTopology topology, const RenderTarget& target, PipelineChoice& out);

}  // namespace drovik::vulkan
