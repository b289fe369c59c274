// The twin table of a build without twins: the back end refuses to start without them.
#include "client/render/vulkan/shader_twins.h"

namespace drovik::vulkan {

const ShaderTwin shaderTwins[1] = {{nullptr, nullptr, 0}};
const size_t shaderTwinCount = 0;

}  // namespace drovik::vulkan
