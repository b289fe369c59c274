/*
 * Keeps the single GlState in a function-local static built on first use; resetGlState replaces
 * the object, so references from glState() must not outlive a reset.
 */
#include "client/render/vulkan/gl_state.h"

#include <memory>

namespace drovik::vulkan {

namespace {
std::unique_ptr<GlState>& glStateHolder() {
    static std::unique_ptr<GlState> state = std::make_unique<GlState>();
    return state;
}
}  // namespace

GlState& glState() { return *glStateHolder(); }

void resetGlState() { glStateHolder() = std::make_unique<GlState>(); }

void destroyAllBufferStorage() { glState().constantAttributeBuffer.destroy(); }

}  // namespace drovik::vulkan
