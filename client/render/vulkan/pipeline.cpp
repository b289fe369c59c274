#include "client/render/vulkan/pipeline.h"

namespace drovik::vulkan {

// Pipelines are not made yet: every draw stops here and records nothing past its pass.
bool requestPipeline(GlProgram&, uint32_t, const GlVertexArray&, VkPrimitiveTopology, const RenderTarget&,
                     PipelineChoice&) {
    return false;
}

}  // namespace drovik::vulkan
