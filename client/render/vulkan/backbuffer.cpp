#include "client/render/vulkan/backbuffer.h"

#include <stdexcept>

#include "client/render/vulkan/context.h"

namespace drovik::vulkan {

Backbuffer& backbuffer() {
    static Backbuffer record;
    return record;
}

bool createGpuImage2D(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage, GpuImage& out) {
    out = GpuImage{};
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkDevice device = context().device;
    if (vkCreateImage(device, &info, nullptr, &out.image) != VK_SUCCESS) {
        out = GpuImage{};
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, out.image, &requirements);
    if (!allocateGpuMemory(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, false, out.memory,
                           out.allocationSize, nullptr) ||
        vkBindImageMemory(device, out.image, out.memory, 0) != VK_SUCCESS) {
        out.destroy();
        return false;
    }
    return true;
}

VkImageView createImageView2D(VkImage image, VkFormat format, VkImageAspectFlags aspect) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {aspect, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    check(vkCreateImageView(context().device, &info, nullptr, &view), "vkCreateImageView");
    return view;
}

namespace {

void destroyBackbufferObjects(VkImageView colourView, VkImageView depthView, GpuImage colour, GpuImage depth) {
    VkDevice device = context().device;
    if (colourView != VK_NULL_HANDLE) vkDestroyImageView(device, colourView, nullptr);
    if (depthView != VK_NULL_HANDLE) vkDestroyImageView(device, depthView, nullptr);
    colour.destroy();
    depth.destroy();
}

}  // namespace

void releaseBackbufferImages(Backbuffer& record) {
    if (record.colour.image != VK_NULL_HANDLE || record.depth.image != VK_NULL_HANDLE ||
        record.colourView != VK_NULL_HANDLE || record.depthView != VK_NULL_HANDLE) {
        deferRelease([colourView = record.colourView, depthView = record.depthView, colour = record.colour,
                      depth = record.depth] { destroyBackbufferObjects(colourView, depthView, colour, depth); });
    }
    record.colour = {};
    record.depth = {};
    record.colourView = VK_NULL_HANDLE;
    record.depthView = VK_NULL_HANDLE;
}

void ensureBackbuffer() {
    Backbuffer& record = backbuffer();
    uint32_t width = 0, height = 0;
    windowFramebufferSize(width, height);
    const bool hasImages = record.colour.image != VK_NULL_HANDLE;
    if (width == 0 || height == 0) {
        if (hasImages) return;
        width = width < 1 ? 1 : width;
        height = height < 1 ? 1 : height;
    }
    if (hasImages && record.width == width && record.height == height) return;
    if (hasImages) releaseBackbufferImages(record);

    const Context& ctx = context();
    if (!createGpuImage2D(VK_FORMAT_R8G8B8A8_UNORM, width, height,
                          VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                          record.colour))
        throw std::runtime_error("Vulkan: no memory for the window's picture");
    if (!createGpuImage2D(ctx.depthFormat, width, height, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, record.depth))
        throw std::runtime_error("Vulkan: no memory for the window's depth buffer");
    record.colourView = createImageView2D(record.colour.image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT);
    record.depthView = createImageView2D(record.depth.image, ctx.depthFormat, VK_IMAGE_ASPECT_DEPTH_BIT);
    record.colourLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    record.depthLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    record.colourInitialised = false;
    record.depthInitialised = false;
    record.width = width;
    record.height = height;
}

void destroyBackbuffer() {
    Backbuffer& record = backbuffer();
    if (context().device != VK_NULL_HANDLE)
        destroyBackbufferObjects(record.colourView, record.depthView, record.colour, record.depth);
    record = Backbuffer{};
}

}  // namespace drovik::vulkan
