#pragma once
// The Backbuffer: the colour and depth images that GL framebuffer 0 draws into, sized to the
// window and copied onto the swapchain at every present.
#include <cstdint>

#include "client/render/vulkan/gpu_memory.h"

namespace drovik::vulkan {

// A clear that waits for the next rendering pass on its target.
struct PendingClear {
    bool colour = false;
    bool depth = false;
    float clearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct Backbuffer {
    GpuImage colour;  // R8G8B8A8_UNORM, TRANSFER_SRC | TRANSFER_DST | COLOR_ATTACHMENT
    GpuImage depth;   // the device's depth format, DEPTH_STENCIL_ATTACHMENT
    VkImageView colourView = VK_NULL_HANDLE;
    VkImageView depthView = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    VkImageLayout colourLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout depthLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    bool colourInitialised = false;
    bool depthInitialised = false;
    PendingClear pendingClear;
};

Backbuffer& backbuffer();

// A 2D image of one level and layer with optimal tiling in device-local memory. False (nothing
// left behind) when it cannot be made.
bool createGpuImage2D(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage, GpuImage& out);
// A 2D view of one level and layer; failure goes to check("vkCreateImageView").
VkImageView createImageView2D(VkImage image, VkFormat format, VkImageAspectFlags aspect);

// Keeps the Backbuffer at the window's framebuffer size (kept while the window has no area;
// images of another size are released through the deferred queue).
void ensureBackbuffer();
// Teardown: both views and images destroyed at once; the record becomes blank.
void destroyBackbuffer();
// Hands a copy of the record's images and views to the deferred release; the record forgets them.
void releaseBackbufferImages(Backbuffer& record);

}  // namespace drovik::vulkan
