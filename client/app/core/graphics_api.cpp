/*
 * Converts the graphics API to and from its text and answers which APIs can be used, from one
 * process-wide flag.
 */
#include "client/app/core/graphics_api.h"

#include <atomic>

namespace drovik {
namespace {

std::atomic<bool> vulkanPresent{false};

}  // namespace

std::string_view graphicsApiName(GraphicsApi api) { return api == GraphicsApi::Vulkan ? "vulkan" : "opengl"; }

GraphicsApi parseGraphicsApi(std::string_view text, GraphicsApi fallback) {
    if (text == "opengl") return GraphicsApi::OpenGL;
    if (text == "vulkan") return GraphicsApi::Vulkan;
    return fallback;
}

bool isGraphicsApiAvailable(GraphicsApi api) { return api == GraphicsApi::OpenGL || vulkanBackEndCompiledIn(); }

bool vulkanBackEndCompiledIn() { return vulkanPresent.load(std::memory_order_acquire); }

// This release store pairs with the acquire load above: a thread that reads true also sees what
// was written before the announcement.
void setVulkanBackEndCompiledIn(bool present) { vulkanPresent.store(present, std::memory_order_release); }

}  // namespace drovik
