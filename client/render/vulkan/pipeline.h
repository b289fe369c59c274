#pragma once
// The graphics pipelines of the draws: one per program and byte-string key of the vertex layout,
// fixed-function state and target formats, made on the first miss and kept until the program is
// released or the back end is torn down. The vertex buffers are bound by handle outside the
// pipeline, so draws over other buffers share it.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/render/vulkan/vk_functions.h"

namespace drovik::vulkan {

struct GlProgram;
struct GlVertexArray;
struct RenderTarget;

struct VertexInputLayout {
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::array<VkBuffer, 16> buffers{};
    std::array<VkDeviceSize, 16> offsets{};
    uint32_t bindingCount = 0;
    std::string key;
};

// What the draw binds from binding 0.
struct VertexBufferBindings {
    std::array<VkBuffer, 16> buffers{};
    std::array<VkDeviceSize, 16> offsets{};
    uint32_t bindingCount = 0;
};

struct PipelineRequest {
    GlProgram& program;
    uint32_t programNumber;
    const GlVertexArray& vertexArray;
    VkPrimitiveTopology topology;
    const RenderTarget& target;

    // The pipeline for the request (made on a miss), with the vertex buffers to bind; null when
    // the vertex input needs more bindings than a draw may have. Throws std::runtime_error when
    // the driver refuses the pipeline.
    VkPipeline getPipeline(VertexBufferBindings& out) const;
    // The vertex input and the whole key of the request; false as getPipeline.
    bool describe(VertexInputLayout& layout) const;
};

// Program number -> key -> pipeline.
using PipelineCache = std::map<uint32_t, std::unordered_map<std::string, VkPipeline>>;
PipelineCache& pipelineCache();

VkBlendFactor blendFactorToVk(uint32_t factor);
// The vertex format of a GL attribute type, normalized flag and component count (1 to 4).
VkFormat vertexFormatOf(uint32_t type, bool normalized, int32_t components);
// Pipelines made since the process began.
uint64_t pipelinesMade();

}  // namespace drovik::vulkan
