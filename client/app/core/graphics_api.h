#pragma once
// The graphics API the window draws with: its byte value (as in the options file's setting and
// "--graphics-api"), its text form and whether this build can use it.
#include <cstdint>
#include <string_view>

namespace drovik {

enum class GraphicsApi : uint8_t { OpenGL = 0, Vulkan = 1 };

// "vulkan" for Vulkan, "opengl" for every other value.
std::string_view graphicsApiName(GraphicsApi api);
// Exactly "opengl" or "vulkan"; any other text gives the fallback.
GraphicsApi parseGraphicsApi(std::string_view text, GraphicsApi fallback);
// OpenGL always; Vulkan only when the Vulkan back end is part of the program.
bool isGraphicsApiAvailable(GraphicsApi api);

// Whether the program carries the Vulkan back end. Core sits below the back end, so the back end
// (or the program that links it) announces itself here at start; until then this is false.
bool vulkanBackEndCompiledIn();
void setVulkanBackEndCompiledIn(bool present);

}  // namespace drovik
