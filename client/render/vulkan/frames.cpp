// The two frames in flight, the swapchain and presentation, and the deferred release of GPU
// objects that ties each release to its frame slot's fence.
#include "client/render/vulkan/vk_functions.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "client/render/vulkan/backbuffer.h"
#include "client/render/vulkan/context.h"

namespace drovik::vulkan {

// A frame opens lazily: the first call that needs the slot or its command buffer runs beginFrame,
// which waits until the GPU has finished the slot's previous submission. Recording then goes on in
// that slot until presentFrame copies the Backbuffer to a swapchain image, submits and moves to
// the other slot. Objects handed to deferRelease travel with the slot and are released once its
// fence has been waited on. The fence, the `submitted` flag and the serial change together, so
// submissions go through submitFrame.
FrameSlot& currentFrame() {
    Context& ctx = context();
    if (!ctx.frameOpen) beginFrame();
    return ctx.frames[ctx.frameIndex];
}

VkCommandBuffer commandBuffer() { return currentFrame().commandBuffer; }

namespace {

// Call this only while a submission with this fence is pending. The fence starts unsignalled, so
// waiting on a slot that was never submitted would not return.
void waitAndResetFence(FrameSlot& slot) {
    VkDevice device = context().device;
    check(vkWaitForFences(device, 1, &slot.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
    check(vkResetFences(device, 1, &slot.fence), "vkResetFences");
    slot.submitted = false;
}

// The command buffer must be back in its initial state, so both callers reset the slot's command
// pool first. Each recording is submitted once and then recorded anew.
void beginCommands(FrameSlot& slot) {
    VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check(vkBeginCommandBuffer(slot.commandBuffer, &info), "vkBeginCommandBuffer");
    slot.recording = true;
}

}  // namespace

void beginFrame() {
    Context& ctx = context();
    FrameSlot& slot = ctx.frames[ctx.frameIndex];
    // A slot has no pending submission on its first use, and a wait there would never end.
    if (slot.submitted) waitAndResetFence(slot);
    // This follows the fence wait because the releases may destroy objects the previous commands
    // used, and it precedes the query reset because the read-backs need the old timestamps.
    slot.runPendingWork();
    check(vkResetCommandPool(ctx.device, slot.commandPool, 0), "vkResetCommandPool");
    slot.uploads.age();
    // Resetting a pool frees its sets in one go, so the two maps below must be emptied with it;
    // otherwise a lookup would return a freed set.
    for (VkDescriptorPool pool : slot.descriptorPools) vkResetDescriptorPool(ctx.device, pool, 0);
    slot.poolIndex = 0;
    slot.uniformSets.clear();
    slot.textureSets.clear();
    slot.nextQuery = 0;
    beginCommands(slot);
    // A query has to be reset before it is written again. The reset is recorded first, while no
    // rendering has begun, since the command is not allowed inside a render pass.
    vkCmdResetQueryPool(slot.commandBuffer, slot.queryPool, 0, 64);
    ctx.frameCount += 1;
    ctx.frameOpen = true;
}

// Ends the recording and submits it with the slot's fence. The frame stays marked open, so the
// caller must follow with advanceFrame, or restart the command buffer as flushCommands does,
// before anything else is recorded.
void submitFrame(VkSemaphore wait, VkSemaphore signal) {
    Context& ctx = context();
    if (!ctx.frameOpen) beginFrame();
    FrameSlot& slot = ctx.frames[ctx.frameIndex];
    check(vkEndCommandBuffer(slot.commandBuffer), "vkEndCommandBuffer");
    slot.recording = false;
    VkSemaphoreSubmitInfo waitInfo{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    waitInfo.semaphore = wait;
    waitInfo.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSemaphoreSubmitInfo signalInfo{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    signalInfo.semaphore = signal;
    signalInfo.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkCommandBufferSubmitInfo commandInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    commandInfo.commandBuffer = slot.commandBuffer;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    // A count of 0 keeps the driver from reading the array, so a null semaphore means no wait or
    // no signal.
    submit.waitSemaphoreInfoCount = wait != VK_NULL_HANDLE ? 1 : 0;
    submit.pWaitSemaphoreInfos = &waitInfo;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &commandInfo;
    submit.signalSemaphoreInfoCount = signal != VK_NULL_HANDLE ? 1 : 0;
    submit.pSignalSemaphoreInfos = &signalInfo;
    check(vkQueueSubmit2(ctx.queue, 1, &submit, slot.fence), "vkQueueSubmit2");
    // Set only after the submission has succeeded: if check throws, nobody later waits on a fence
    // that will not signal.
    slot.submitted = true;
    // The first submission gets serial 1, which leaves 0 free to mean no submission.
    ctx.lastSerial += 1;
    slot.serial = ctx.lastSerial;
}

// Submits what is recorded so far, blocks until the GPU has finished it, and reopens the same
// slot. Uploads, descriptor sets and the query counter are kept because the frame goes on; only
// beginFrame renews them. Bound pipelines, sets and dynamic state do not carry over into the new
// recording and must be set again.
void flushCommands() {
    Context& ctx = context();
    if (!ctx.frameOpen) beginFrame();
    submitFrame(VK_NULL_HANDLE, VK_NULL_HANDLE);
    FrameSlot& slot = ctx.frames[ctx.frameIndex];
    waitAndResetFence(slot);
    slot.runPendingWork();
    check(vkResetCommandPool(ctx.device, slot.commandPool, 0), "vkResetCommandPool");
    beginCommands(slot);
}

// Returns true when the submission is finished or the serial was never issued, and false only on a
// timeout. The fence is not reset here, so the slot's own later wait still works.
bool waitForSubmission(uint64_t serial, uint64_t timeoutNs) {
    Context& ctx = context();
    if (serial == 0 || serial > ctx.lastSerial) return true;
    for (FrameSlot& slot : ctx.frames) {
        if (slot.serial != serial) continue;
        if (!slot.submitted) return true;
        const VkResult result = vkWaitForFences(ctx.device, 1, &slot.fence, VK_TRUE, timeoutNs);
        if (result == VK_SUCCESS) return true;
        if (result == VK_TIMEOUT) return false;
        check(result, "vkWaitForFences");
    }
    // No slot holds the serial any more. A slot takes a new serial only after its old fence was
    // waited on, so the submission is complete. With serials 6 and 7 in the slots, a query for 5
    // ends here.
    return true;
}

// Switches between slots 0 and 1 without waiting; the wait comes when the next frame is begun.
void advanceFrame() {
    Context& ctx = context();
    ctx.frameIndex = (ctx.frameIndex + 1) % 2;
    ctx.frameOpen = false;
}

// The present mode is fixed when a swapchain is created, so a change only takes effect at the
// rebuild in the next present. An unchanged value returns early and spares that rebuild.
void setVsync(bool vsync) {
    Swapchain& chain = swapchain();
    if (vsync == chain.vsync) return;
    chain.vsync = vsync;
    chain.rebuild = true;
}

void requestSwapchainRebuild() { swapchain().rebuild = true; }

// Works only from its arguments, without calling the device, so its choices can be checked with
// made-up surface answers.
SwapchainSettings chooseSwapchainSettings(const VkSurfaceCapabilitiesKHR& capabilities,
                                          const std::vector<VkSurfaceFormatKHR>& formats,
                                          const std::vector<VkPresentModeKHR>& modes, bool vsync, uint32_t width,
                                          uint32_t height) {
    SwapchainSettings settings;
    if (formats.empty()) {
        settings.format = {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    } else {
        settings.format = formats.front();
        // B8G8R8A8_UNORM wins wherever it stands in the list, since a R8G8B8A8_UNORM match does
        // not stop the search. With neither in the sRGB colour space, the first listed format
        // stays.
        for (const VkSurfaceFormatKHR& format : formats) {
            if (format.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
            if (format.format == VK_FORMAT_R8G8B8A8_UNORM) settings.format = format;
            if (format.format == VK_FORMAT_B8G8R8A8_UNORM) {
                settings.format = format;
                break;
            }
        }
    }
    auto listed = [&modes](VkPresentModeKHR mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
    // FIFO is the one mode every surface must support, so it needs no lookup and remains when
    // neither unsynchronised mode is listed.
    settings.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    if (!vsync) {
        if (listed(VK_PRESENT_MODE_IMMEDIATE_KHR)) settings.presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
        else if (listed(VK_PRESENT_MODE_MAILBOX_KHR)) settings.presentMode = VK_PRESENT_MODE_MAILBOX_KHR;
    }
    settings.extent = capabilities.currentExtent;
    // This special width means the surface takes its size from the swapchain, so the window size
    // is used, held within the surface's limits. Otherwise the surface dictates the extent.
    if (capabilities.currentExtent.width == 0xFFFFFFFFu) {
        settings.extent.width = std::clamp(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width);
        settings.extent.height =
            std::clamp(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height);
    }
    const VkCompositeAlphaFlagsKHR alpha = capabilities.supportedCompositeAlpha;
    settings.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    if ((alpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) == 0) {
        for (VkCompositeAlphaFlagBitsKHR bit : {VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                                                VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
            if ((alpha & bit) != 0) {
                settings.compositeAlpha = bit;
                break;
            }
        }
    }
    // Asks for three images or the surface's minimum if larger; a maximum of 0 means no limit.
    // Minimum 2 with maximum 0 gives 3, minimum 2 with maximum 2 gives 2, and minimum 4 with
    // maximum 8 gives 4.
    settings.imageCount = std::max(capabilities.minImageCount, 3u);
    if (capabilities.maxImageCount != 0) settings.imageCount = std::min(settings.imageCount, capabilities.maxImageCount);
    return settings;
}

namespace {

// Remakes the swapchain for a window of w x h pixels; false when the extent is zero (the present
// is given up for this frame and the old swapchain stays).
bool rebuildSwapchain(uint32_t w, uint32_t h) {
    Context& ctx = context();
    Swapchain& chain = swapchain();
    // Earlier submissions may still use the semaphores and images that are destroyed below.
    vkDeviceWaitIdle(ctx.device);
    VkSurfaceCapabilitiesKHR capabilities{};
    check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(ctx.physicalDevice, ctx.surface, &capabilities),
          "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    // recordBlit writes the image with a transfer, which needs this usage.
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) == 0)
        throw std::runtime_error("Vulkan: the swapchain cannot be copied onto");
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(ctx.physicalDevice, ctx.surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    if (count > 0) vkGetPhysicalDeviceSurfaceFormatsKHR(ctx.physicalDevice, ctx.surface, &count, formats.data());
    // The second call may return fewer entries than the first announced, so the list is cut to
    // what was written.
    formats.resize(count);
    count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(ctx.physicalDevice, ctx.surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    if (count > 0) vkGetPhysicalDeviceSurfacePresentModesKHR(ctx.physicalDevice, ctx.surface, &count, modes.data());
    modes.resize(count);
    const SwapchainSettings settings = chooseSwapchainSettings(capabilities, formats, modes, chain.vsync, w, h);
    if (settings.extent.width == 0 || settings.extent.height == 0) return false;

    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = ctx.surface;
    info.minImageCount = settings.imageCount;
    info.imageFormat = settings.format.format;
    info.imageColorSpace = settings.format.colorSpace;
    info.imageExtent = settings.extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = settings.compositeAlpha;
    info.presentMode = settings.presentMode;
    info.clipped = VK_TRUE;
    // Passing the old swapchain retires it even if creation fails. That is why it is destroyed and
    // its handle cleared before the result is checked: after a throw, the next present finds a
    // null handle and starts afresh.
    info.oldSwapchain = chain.swapchain;
    VkSwapchainKHR made = VK_NULL_HANDLE;
    const VkResult result = vkCreateSwapchainKHR(ctx.device, &info, nullptr, &made);
    releaseSwapchain(false);
    if (chain.swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(ctx.device, chain.swapchain, nullptr);
    chain.swapchain = VK_NULL_HANDLE;
    check(result, "vkCreateSwapchainKHR");
    chain.swapchain = made;
    chain.format = settings.format.format;
    chain.width = settings.extent.width;
    chain.height = settings.extent.height;
    chain.rebuild = false;
    count = 0;
    vkGetSwapchainImagesKHR(ctx.device, made, &count, nullptr);
    chain.images.assign(count, VK_NULL_HANDLE);
    if (count > 0) vkGetSwapchainImagesKHR(ctx.device, made, &count, chain.images.data());
    chain.images.resize(count);
    // The semaphores belong to images, not frame slots, because a slot's fence does not tell when
    // the presentation has finished with its semaphore. Acquiring the same image again does.
    for (size_t i = 0; i < chain.images.size(); ++i) {
        VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore semaphore = VK_NULL_HANDLE;
        check(vkCreateSemaphore(ctx.device, &semaphoreInfo, nullptr, &semaphore), "vkCreateSemaphore");
        chain.renderFinished.push_back(semaphore);
    }
    return true;
}

// Records the copy of the Backbuffer onto swapchain image `index`, upside down so that the
// Backbuffer's row 0 (GL's bottom row) lands at the bottom of the window.
void recordBlit(VkCommandBuffer commands, uint32_t index) {
    Backbuffer& back = backbuffer();
    const Swapchain& chain = swapchain();
    VkImage target = chain.images[index];
    imageLayoutBarrier(commands, back.colour.image, VK_IMAGE_ASPECT_COLOR_BIT, back.colourLayout,
                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 1, 1);
    // The tracked layout must follow the barrier, as the next transition of the Backbuffer starts
    // from it.
    back.colourLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    // The undefined old layout discards the image's former contents, which is fine because the
    // blit covers the whole image.
    imageLayoutBarrier(commands, target, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, 1);
    VkImageBlit region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffsets[0] = {0, 0, 0};
    region.srcOffsets[1] = {static_cast<int32_t>(back.width), static_cast<int32_t>(back.height), 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // The destination corners are swapped in y, which makes the blit flip. At equal heights of
    // 720, source row 0 lands on row 719.
    region.dstOffsets[0] = {0, static_cast<int32_t>(chain.height), 0};
    region.dstOffsets[1] = {static_cast<int32_t>(chain.width), 0, 1};
    // At equal sizes each texel maps to exactly one pixel, so nearest filtering copies it
    // unchanged; scaling uses linear filtering.
    const bool sameSize = back.width == chain.width && back.height == chain.height;
    vkCmdBlitImage(commands, back.colour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, sameSize ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
    imageLayoutBarrier(commands, target, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 1, 1);
}

}  // namespace

// Once a frame is open, it is submitted and the slot advanced whether or not an image can be
// shown; without an open frame nothing happens.
void presentFrame() {
    Context& ctx = context();
    if (!ctx.frameOpen) return;
    FrameSlot& slot = ctx.frames[ctx.frameIndex];
    Swapchain& chain = swapchain();
    if (ctx.present && ctx.surface != VK_NULL_HANDLE && backbuffer().colour.image != VK_NULL_HANDLE) {
        // The second attempt exists for a swapchain found out of date while acquiring: it is
        // rebuilt and tried once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            uint32_t w = 0, h = 0;
            windowFramebufferSize(w, h);
            if (w == 0 || h == 0) break;
            if (chain.swapchain == VK_NULL_HANDLE || chain.rebuild || w != chain.width || h != chain.height) {
                if (!rebuildSwapchain(w, h)) break;
            }
            uint32_t index = 0;
            const VkResult acquired =
                vkAcquireNextImageKHR(ctx.device, chain.swapchain, UINT64_MAX, slot.imageAvailable, VK_NULL_HANDLE, &index);
            // A failed acquire leaves the semaphore unsignalled, so the next attempt can use it
            // again.
            if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
                chain.rebuild = true;
                continue;
            }
            // A suboptimal acquire still delivers an image and signals the semaphore, so this
            // frame goes ahead and the rebuild waits for the next present. It must bypass check,
            // which throws on anything but VK_SUCCESS.
            if (acquired == VK_SUBOPTIMAL_KHR) chain.rebuild = true;
            else check(acquired, "vkAcquireNextImageKHR");
            recordBlit(slot.commandBuffer, index);
            submitFrame(slot.imageAvailable, chain.renderFinished[index]);
            VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
            info.waitSemaphoreCount = 1;
            info.pWaitSemaphores = &chain.renderFinished[index];
            info.swapchainCount = 1;
            info.pSwapchains = &chain.swapchain;
            info.pImageIndices = &index;
            const VkResult presented = vkQueuePresentKHR(ctx.queue, &info);
            // The commands are already submitted, so there is no retry here; the next present
            // rebuilds.
            if (presented == VK_SUBOPTIMAL_KHR || presented == VK_ERROR_OUT_OF_DATE_KHR) chain.rebuild = true;
            else check(presented, "vkQueuePresentKHR");
            advanceFrame();
            return;
        }
    }
    // Reached when nothing can be shown, for example with a minimised window. The recorded work
    // still has to reach the GPU, and the fence has to be submitted so that the slot's releases
    // can run later.
    submitFrame(VK_NULL_HANDLE, VK_NULL_HANDLE);
    advanceFrame();
}

void imageLayoutBarrier(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                        VkImageLayout to, uint32_t levels, uint32_t layers) {
    imageRangeBarrier(commands, image, aspect, from, to, 0, levels, layers);
}

void imageRangeBarrier(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                       VkImageLayout to, uint32_t baseLevel, uint32_t levels, uint32_t layers) {
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // Coming from an undefined layout there are no earlier writes worth keeping, so none are made
    // available. The stage mask stays at all commands, so for a swapchain image the transition
    // still follows the wait on the acquire semaphore.
    barrier.srcAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? VK_ACCESS_2_NONE : VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {aspect, baseLevel, levels, 0, layers};
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(commands, &dependency);
}

void windowFramebufferSize(uint32_t& width, uint32_t& height) {
    width = height = 0;
    GLFWwindow* window = context().window;
    if (window == nullptr) return;
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    width = w > 0 ? static_cast<uint32_t>(w) : 0;
    height = h > 0 ? static_cast<uint32_t>(h) : 0;
}

// An empty function is dropped here, since calling it later would throw. The release runs at the
// slot's next beginFrame or at a flushCommands before that, in both cases after the fence wait.
void deferRelease(std::function<void()> release) {
    if (!release) return;
    currentFrame().releases.push_back(std::move(release));
}

// The GPU must be done with the semaphores; both callers idle the device first. The images belong
// to the swapchain, so their handles are only forgotten, not destroyed.
void releaseSwapchain(bool destroySwapchain) {
    Swapchain& chain = swapchain();
    VkDevice device = context().device;
    for (VkSemaphore semaphore : chain.renderFinished) vkDestroySemaphore(device, semaphore, nullptr);
    chain.renderFinished.clear();
    chain.images.clear();
    if (destroySwapchain && chain.swapchain != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device, chain.swapchain, nullptr);
        chain.swapchain = VK_NULL_HANDLE;
    }
}

// Does nothing without a device, so it may be called before one exists. The rebuild flag makes the
// next present create a new swapchain.
void waitIdleAndReleaseSwapchain() {
    if (context().device == VK_NULL_HANDLE) return;
    vkDeviceWaitIdle(context().device);
    releaseSwapchain(true);
    swapchain().rebuild = true;
}

}  // namespace drovik::vulkan
