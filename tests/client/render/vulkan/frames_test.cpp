// Frames in flight, submissions and the deferred release on lavapipe; the swapchain's choices,
// rebuilds and the upside-down blit onto a window of the X display.
#include "client/render/vulkan/context.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/vulkan/backbuffer.h"
#include "tests/vk_harness/vk_harness.h"

namespace drovik {
namespace {

using vktest::VkSpy;

// An empty fixture: it adds nothing to VkTest and gives the tests of slots, submissions and
// releases a suite name of their own.
class VulkanFrames : public vktest::VkTest {};

TEST_F(VulkanFrames, SlotsAlternateAndWaitOnlyForTheirOwnSubmission) {
    // The spy counts Vulkan calls by name. It is declared before the context, so it is destroyed
    // after it and also sees the calls of the context's destruction.
    VkSpy spy;
    vktest::HeadlessContext context;
    vulkan::Context& ctx = vulkan::context();
    for (uint64_t frame = 1; frame <= 3; ++frame) {
        vulkan::beginFrame();
        EXPECT_EQ(ctx.frameCount, frame);
        // The first begin of each slot finds nothing submitted and does not wait.
        EXPECT_EQ(spy.count("vkWaitForFences"), frame <= 2 ? 0u : 1u);
        // Submitting and advancing are separate steps: the serial is recorded in the current slot
        // first, and advanceFrame then closes the frame. The slot's serial must therefore be read
        // between the two.
        vulkan::submitFrame(VK_NULL_HANDLE, VK_NULL_HANDLE);
        EXPECT_EQ(ctx.lastSerial, frame);
        EXPECT_EQ(ctx.frames[ctx.frameIndex].serial, frame);
        vulkan::advanceFrame();
        EXPECT_FALSE(ctx.frameOpen);
    }
    // Taken as a baseline, because the next three calls must return true without reaching
    // vkWaitForFences. Serial 0 names no submission, and 4 lies beyond the last one made, 3.
    const size_t waits = spy.count("vkWaitForFences");
    EXPECT_TRUE(vulkan::waitForSubmission(0, 0));
    EXPECT_TRUE(vulkan::waitForSubmission(4, 0));
    EXPECT_TRUE(vulkan::waitForSubmission(1, 0));  // its slot was reused by submission 3
    EXPECT_EQ(spy.count("vkWaitForFences"), waits);
    // Submission 2 is pending (its slot was not begun again): a zero wait answers the fence.
    const VkFence fence = ctx.frames[1].fence;
    // Whether lavapipe has already finished submission 2 depends on timing, so the fence is asked
    // directly and the expectations below follow its answer.
    const bool signalled = vulkan::vkGetFenceStatus(ctx.device, fence) == VK_SUCCESS;
    if (!signalled) EXPECT_FALSE(vulkan::waitForSubmission(2, 0));
    EXPECT_TRUE(vulkan::waitForSubmission(2, UINT64_MAX));
    // With the fence unsignalled, the zero wait and the unbounded one both call vkWaitForFences,
    // which adds 2. With it signalled, the test skips the zero wait and the unbounded one adds 1.
    EXPECT_EQ(spy.count("vkWaitForFences"), waits + (signalled ? 1 : 2));
}

TEST_F(VulkanFrames, AFlushGoesOnInTheSameSlot) {
    vktest::HeadlessContext context;
    vulkan::Context& ctx = vulkan::context();
    // No beginFrame is called in this test, yet the checks after the flush find frame 1 open. The
    // reference stays usable across the flush because the slot does not change.
    vulkan::FrameSlot& slot = vulkan::currentFrame();
    const int32_t index = ctx.frameIndex;
    // Non-zero marks: had the flush restarted the slot as a new frame would, the checks below
    // would not find 6 and 1 again.
    slot.nextQuery = 6;
    slot.poolIndex = 1;
    int ran = 0;
    vulkan::deferRelease([&ran] { ++ran; });
    vulkan::flushCommands();
    // The flush runs the queued release before it returns, whereas a release left to presentFrame
    // waits until its slot is begun again.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ctx.frameCount, 1u);
    EXPECT_EQ(ctx.frameIndex, index);
    EXPECT_TRUE(ctx.frameOpen);
    EXPECT_TRUE(slot.recording);
    EXPECT_FALSE(slot.submitted);
    EXPECT_EQ(slot.nextQuery, 6u);
    EXPECT_EQ(slot.poolIndex, 1u);
    // Serials count submissions, not frames: the flush is submission 1 and the present of the same
    // frame is submission 2, while frameCount stays at 1 through the flush.
    EXPECT_EQ(ctx.lastSerial, 1u);
    slot.poolIndex = 0;
    vulkan::presentFrame();  // no surface: submitted, not shown
    EXPECT_EQ(ctx.lastSerial, 2u);
    EXPECT_FALSE(ctx.frameOpen);
    // With two slots, 1 - index is the other one: 0 gives 1 and 1 gives 0.
    EXPECT_EQ(ctx.frameIndex, 1 - index);
}

TEST_F(VulkanFrames, AReleaseRunsTwoFramesLaterAfterItsFence) {
    // The spy and the order list live outside the inner scope, because the last release runs while
    // the context is being destroyed and the ledger is read after that.
    VkSpy spy;
    std::vector<std::string> order;
    {
        vktest::HeadlessContext context;
        vulkan::Context& ctx = vulkan::context();
        // A buffer whose destruction is queued in frame 1, beside two plain callbacks.
        vulkan::GpuBuffer buffer;
        vulkan::beginFrame();
        ASSERT_TRUE(vulkan::createGpuBuffer(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true, buffer));
        EXPECT_EQ(spy.live("Buffer"), 1u);
        // Filled in from inside the callback, so it holds the number of fence waits at the moment
        // the release ran. The begins of frames 1 and 2 wait for nothing, so a value of 1 means
        // that frame 3 waited on the fence first.
        size_t waitsAtRun = 0;
        vulkan::deferRelease([&order, &spy, &waitsAtRun] {
            order.push_back("first");
            waitsAtRun = spy.count("vkWaitForFences");
        });
        // The lambda holds its own copy of the buffer's handles, and it is mutable because
        // destroy() changes that copy. The local `buffer` must not be destroyed as well, or the
        // spy would count a stray destroy.
        vulkan::deferRelease([buffer, &order]() mutable {
            buffer.destroy();
            order.push_back("buffer");
        });
        // Queued last but expected first: a slot's readbacks run before its releases, and the
        // releases then run in the order they were queued.
        vulkan::currentFrame().queryReadbacks.push_back([&order] { order.push_back("readback"); });
        vulkan::presentFrame();  // frame 1 ends
        vulkan::beginFrame();    // frame 2, the other slot
        vulkan::presentFrame();
        // Frame 2 has begun and ended, but in the other slot, so nothing from frame 1 may have run
        // and its buffer must still be alive.
        EXPECT_TRUE(order.empty());
        EXPECT_EQ(spy.live("Buffer"), 1u);
        vulkan::beginFrame();  // frame 3 reuses frame 1's slot: its fence, then its work
        EXPECT_EQ((std::vector<std::string>{"readback", "first", "buffer"}), order);
        EXPECT_EQ(waitsAtRun, 1u);
        EXPECT_EQ(spy.live("Buffer"), 0u);
        EXPECT_TRUE(ctx.frames[ctx.frameIndex].releases.empty());
        // Releases still queued when the context goes are run by its destruction.
        vulkan::deferRelease([&order] { order.push_back("at the end"); });
    }
    EXPECT_EQ(order.back(), "at the end");
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    EXPECT_EQ(spy.strayDestroys(), 0u);
}

TEST_F(VulkanFrames, UploadChunksAgeOutAtTheir301stIdleBegin) {
    VkSpy spy;
    vktest::HeadlessContext context;
    // The test calls age() directly on a slot instead of running hundreds of frames, so the chunk
    // is put in by hand with the marks of an earlier use.
    vulkan::FrameSlot& slot = vulkan::context().frames[0];
    vulkan::UploadChunk chunk;
    ASSERT_TRUE(vulkan::createGpuBuffer(1024, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, chunk.buffer));
    chunk.used = 16;
    slot.uploads.chunks.push_back(chunk);
    slot.uploads.chunkIndex = 0;
    slot.uploads.handedOut = 16;
    // This call finds 16 bytes handed out, so it does not count as idle. It clears handedOut, and
    // the calls after it therefore find an unused chunk.
    slot.uploads.age();  // used: fresh again
    EXPECT_EQ(slot.uploads.chunks[0].idleFrames, 0u);
    EXPECT_EQ(slot.uploads.handedOut, 0u);
    // 300 idle calls take idleFrames to 300 and the chunk is still kept. The next call removes it
    // and frees its buffer and memory at once.
    for (int i = 0; i < 300; ++i) slot.uploads.age();
    ASSERT_EQ(slot.uploads.chunks.size(), 1u);
    EXPECT_EQ(slot.uploads.chunks[0].idleFrames, 300u);
    slot.uploads.age();
    EXPECT_TRUE(slot.uploads.chunks.empty());
    EXPECT_EQ(spy.live("Buffer"), 0u);
    EXPECT_EQ(spy.live("Memory"), 0u);
}

// ---- The swapchain's choices ----

VkSurfaceCapabilitiesKHR capabilities(uint32_t minImages, uint32_t maxImages) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = minImages;
    // A maximum of 0 means in Vulkan that the surface sets no upper limit, so the cases passing 0
    // must not have their image count cut to it.
    caps.maxImageCount = maxImages;
    // A definite current extent wins over the window's size: the cases below pass 100 by 100 and
    // still expect a width of 640.
    caps.currentExtent = {640, 480};
    caps.minImageExtent = {1, 1};
    caps.maxImageExtent = {4096, 4096};
    caps.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    caps.supportedUsageFlags = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    return caps;
}

TEST(VulkanSwapchainChoice, FollowsTheSurfacesAnswers) {
    const VkSurfaceFormatKHR rgba{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR bgra{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR other{VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const auto fifo = VK_PRESENT_MODE_FIFO_KHR, mailbox = VK_PRESENT_MODE_MAILBOX_KHR,
               immediate = VK_PRESENT_MODE_IMMEDIATE_KHR;
    // `caps` to `vsync` are the inputs; `format`, `mode` and `images` are the expected choice.
    struct Case {
        const char* label;
        VkSurfaceCapabilitiesKHR caps;
        std::vector<VkSurfaceFormatKHR> formats;
        std::vector<VkPresentModeKHR> modes;
        bool vsync;
        VkFormat format;
        VkPresentModeKHR mode;
        uint32_t images;
    };
    // The image count is at least three, raised to the surface's minimum and cut to its maximum:
    // minimum 2 gives 3, minimum 4 gives 4, and minimum 1 with maximum 2 gives 2. B8G8R8A8 is
    // taken wherever it stands in the list, then R8G8B8A8, then the first format offered; an empty
    // list gives B8G8R8A8.
    const Case cases[] = {
        {"vsync: FIFO", capabilities(2, 0), {bgra}, {fifo, mailbox, immediate}, true, VK_FORMAT_B8G8R8A8_UNORM, fifo, 3},
        {"no vsync: IMMEDIATE", capabilities(2, 0), {bgra}, {fifo, mailbox, immediate}, false, VK_FORMAT_B8G8R8A8_UNORM, immediate, 3},
        {"no vsync: MAILBOX", capabilities(2, 0), {bgra}, {fifo, mailbox}, false, VK_FORMAT_B8G8R8A8_UNORM, mailbox, 3},
        {"no vsync: FIFO", capabilities(2, 0), {bgra}, {fifo}, false, VK_FORMAT_B8G8R8A8_UNORM, fifo, 3},
        {"min 4", capabilities(4, 0), {bgra}, {fifo}, true, VK_FORMAT_B8G8R8A8_UNORM, fifo, 4},
        {"max 2", capabilities(1, 2), {bgra}, {fifo}, true, VK_FORMAT_B8G8R8A8_UNORM, fifo, 2},
        {"no formats", capabilities(2, 0), {}, {fifo}, true, VK_FORMAT_B8G8R8A8_UNORM, fifo, 3},
        {"R8G8B8A8 before B8G8R8A8", capabilities(2, 0), {rgba, bgra}, {fifo}, true, VK_FORMAT_B8G8R8A8_UNORM, fifo, 3},
        {"R8G8B8A8 alone after another", capabilities(2, 0), {other, rgba}, {fifo}, true, VK_FORMAT_R8G8B8A8_UNORM, fifo, 3},
        {"neither: the first", capabilities(2, 0), {other}, {fifo}, true, VK_FORMAT_A2B10G10R10_UNORM_PACK32, fifo, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const vulkan::SwapchainSettings s = vulkan::chooseSwapchainSettings(c.caps, c.formats, c.modes, c.vsync, 100, 100);
        EXPECT_EQ(s.format.format, c.format);
        EXPECT_EQ(s.format.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
        EXPECT_EQ(s.presentMode, c.mode);
        EXPECT_EQ(s.imageCount, c.images);
        EXPECT_EQ(s.extent.width, 640u);
        EXPECT_EQ(s.compositeAlpha, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    }
    // An extent of 0xFFFFFFFF takes the window's size, clamped.
    VkSurfaceCapabilitiesKHR caps = capabilities(2, 0);
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    caps.minImageExtent = {8, 8};
    caps.maxImageExtent = {300, 200};
    caps.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR | VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR;
    // The width 1000 is cut to 300 and the height 2 raised to 8. Without OPAQUE on offer, INHERIT
    // is chosen over POST_MULTIPLIED, although its bit is the higher one. The empty mode list
    // falls back to FIFO even without vsync.
    vulkan::SwapchainSettings s = vulkan::chooseSwapchainSettings(caps, {}, {}, false, 1000, 2);
    EXPECT_EQ(s.extent.width, 300u);
    EXPECT_EQ(s.extent.height, 8u);
    EXPECT_EQ(s.compositeAlpha, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    EXPECT_EQ(s.presentMode, VK_PRESENT_MODE_FIFO_KHR);
}

// ---- Presenting onto a window ----

// Fills the Backbuffer's colour image with rows of their own colour: row r is (r * 5, 255 - r,
// 40, 255), in the Backbuffer's own row order.
void paintNumberedRows() {
    vulkan::Backbuffer& back = vulkan::backbuffer();
    vulkan::GpuBuffer staging;
    ASSERT_TRUE(vulkan::createGpuBuffer(uint64_t{back.width} * back.height * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, staging));
    auto* bytes = static_cast<uint8_t*>(staging.mapped);
    for (uint32_t y = 0; y < back.height; ++y)
        for (uint32_t x = 0; x < back.width; ++x) {
            uint8_t* p = bytes + (size_t{y} * back.width + x) * 4;
            // Red fits a byte up to row 51 (255) and would wrap from row 52 on; the 30 rows used
            // here end at 145.
            p[0] = static_cast<uint8_t>(y * 5);
            p[1] = static_cast<uint8_t>(255 - y);
            p[2] = 40;
            p[3] = 255;
        }
    // Callers paint without calling beginFrame, so recording here also has to open a frame when
    // none is open.
    VkCommandBuffer commands = vulkan::commandBuffer();
    vulkan::imageLayoutBarrier(commands, back.colour.image, VK_IMAGE_ASPECT_COLOR_BIT, back.colourLayout,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, 1);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {back.width, back.height, 1};
    vulkan::vkCmdCopyBufferToImage(commands, staging.buffer, back.colour.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // The tracked layout must follow the barrier recorded above, since the next transition takes
    // its old layout from this field.
    back.colourLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    // The copy is only recorded so far and the GPU reads the staging buffer after submission, so
    // destroying it here would pull the data away too early.
    vulkan::deferRelease([staging]() mutable { staging.destroy(); });
}

// The window as X shows it once a present has reached it: the numbered rows are presented again
// until the bottom row shows Backbuffer row 0's green (255) or two seconds have passed (the
// presents reach the X server after the queue has finished).
std::vector<uint8_t> windowPixels(GLFWwindow* window, int& width, int& height) {
    std::vector<uint8_t> pixels;
    // 40 attempts of 50 ms make the two seconds. When they run out, the last pixels read are
    // returned and the caller's checks decide.
    for (int attempt = 0; attempt < 40; ++attempt) {
        vulkan::vkDeviceWaitIdle(vulkan::context().device);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        glfwPollEvents();
        pixels = vktest::readWindowPixels(window, width, height);
        // Green is 255 - r, so among the numbered rows 255 belongs to row 0 alone. The size is
        // tested first so that an empty result is not indexed.
        if (width > 0 && height > 0 && pixels[(size_t(height - 1) * width) * 4 + 1] == 255) break;
        // presentFrame does nothing without an open frame, so each retry paints again, which opens
        // one.
        paintNumberedRows();
        vulkan::presentFrame();
    }
    return pixels;
}

class VulkanPresent : public vktest::VkTest {};

TEST_F(VulkanPresent, TheBackbufferShowsRightWayUpAndScalesAfterAResize) {
    VkSpy spy;
    {
        vktest::WindowContext context(40, 30);
        vulkan::setVsync(true);
        vulkan::ensureBackbuffer();
        ASSERT_EQ(vulkan::backbuffer().width, 40u);
        ASSERT_EQ(vulkan::backbuffer().height, 30u);
        paintNumberedRows();
        vulkan::presentFrame();
        // Counted before windowPixels, whose retries may present more often.
        EXPECT_EQ(spy.count("vkQueuePresentKHR"), 1u);
        EXPECT_EQ(vulkan::swapchain().width, 40u);
        int w = 0, h = 0;
        std::vector<uint8_t> pixels = windowPixels(context.window(), w, h);
        ASSERT_EQ(w, 40);
        ASSERT_EQ(h, 30);
        for (int row = 0; row < h; ++row) {
            // Window row `row` from the top shows Backbuffer row h - 1 - row exactly.
            const uint8_t* p = &pixels[(size_t(row) * w + 17) * 4];
            // With h = 30, window row 0 shows r = 29, red 145 and green 226, and window row 29
            // shows r = 0, red 0 and green 255. Both sizes are equal here, so no filtering blurs
            // the values.
            const int r = h - 1 - row;
            EXPECT_EQ(p[0], r * 5) << "row " << row;
            EXPECT_EQ(p[1], 255 - r) << "row " << row;
            EXPECT_EQ(p[2], 40) << "row " << row;
        }

        // The window grows; the Backbuffer keeps its size until its next sync: the next present
        // remakes the swapchain and scales linearly.
        glfwSetWindowSize(context.window(), 40, 60);
        // The X server applies a resize asynchronously, so the test polls for up to a second until
        // GLFW reports the new height; presenting earlier could still meet the old size.
        for (int i = 0; i < 100; ++i) {
            glfwPollEvents();
            int fw = 0, fh = 0;
            glfwGetFramebufferSize(context.window(), &fw, &fh);
            if (fh == 60) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        paintNumberedRows();
        vulkan::presentFrame();
        EXPECT_EQ(spy.count("vkCreateSwapchainKHR"), 2u);
        EXPECT_EQ(vulkan::swapchain().height, 60u);
        pixels = windowPixels(context.window(), w, h);
        ASSERT_EQ(h, 60);
        const auto red = [&](int row) { return int(pixels[(size_t(row) * w + 5) * 4]); };
        EXPECT_EQ(red(h - 1), 0);           // the bottom row is Backbuffer row 0
        EXPECT_NEAR(red(0), 29 * 5, 1);     // the top row is its last
        bool between = false;               // linear filtering: values between the rows' own
        // Source reds are multiples of 5, so any other value must be a blend. At twice the height,
        // the second row from the bottom samples a quarter of the way from row 0 to row 1, about
        // 1.25.
        for (int row = 0; row < h; ++row) between = between || red(row) % 5 != 0;
        EXPECT_TRUE(between);
        // From top to bottom red may not rise, which rules out rows shown out of order.
        for (int row = 1; row < h; ++row) EXPECT_LE(red(row), red(row - 1));
        // Backbuffer and swapchain are released while the context still lives, ahead of the ledger
        // check after this scope.
        vulkan::destroyBackbuffer();
        vulkan::waitIdleAndReleaseSwapchain();
    }
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    EXPECT_EQ(spy.strayDestroys(), 0u);
}

TEST_F(VulkanPresent, VsyncChangesRemakeTheSwapchainOnlyWhenTheyChangeSomething) {
    VkSpy spy;
    vktest::WindowContext context(32, 32);
    vulkan::setVsync(true);
    vulkan::ensureBackbuffer();
    vulkan::beginFrame();
    vulkan::presentFrame();
    vulkan::presentFrame();  // no frame open: nothing
    EXPECT_EQ(spy.count("vkCreateSwapchainKHR"), 1u);
    // Setting the value already in force must not cost a swapchain: the count stays at 1 after the
    // next present.
    vulkan::setVsync(true);
    vulkan::beginFrame();
    vulkan::presentFrame();
    EXPECT_EQ(spy.count("vkCreateSwapchainKHR"), 1u);
    EXPECT_EQ(spy.count("vkQueuePresentKHR"), 2u);
    // The changed vsync and the explicit request fall before the same present and together add one
    // swapchain, taking the count from 1 to 2.
    vulkan::setVsync(false);
    vulkan::requestSwapchainRebuild();
    vulkan::beginFrame();
    vulkan::presentFrame();
    EXPECT_EQ(spy.count("vkCreateSwapchainKHR"), 2u);
    EXPECT_FALSE(vulkan::swapchain().rebuild);
}

TEST_F(VulkanPresent, GivingUpAPresentStillSubmitsTheFrame) {
    VkSpy spy;
    vktest::WindowContext context(32, 32);
    vulkan::ensureBackbuffer();
    vulkan::Context& ctx = vulkan::context();

    // Two out-of-date acquires: submitted unpresented, rebuild left set.
    spy.answer("vkAcquireNextImageKHR", VK_ERROR_OUT_OF_DATE_KHR, 2);
    // presentFrame tries a second acquire after the first out-of-date answer, then gives up. The
    // frame's work is still submitted as serial 1, so its fence and releases go on as usual.
    vulkan::beginFrame();
    vulkan::presentFrame();
    EXPECT_EQ(spy.count("vkAcquireNextImageKHR"), 2u);
    EXPECT_EQ(spy.count("vkQueuePresentKHR"), 0u);
    EXPECT_EQ(ctx.lastSerial, 1u);
    EXPECT_TRUE(vulkan::swapchain().rebuild);
    EXPECT_FALSE(ctx.frameOpen);
    // Both scripted answers are used up, so this frame acquires normally and makes the first
    // present.
    vulkan::beginFrame();
    vulkan::presentFrame();
    EXPECT_EQ(spy.count("vkQueuePresentKHR"), 1u);
    const VkSwapchainKHR kept = vulkan::swapchain().swapchain;

    // A zero extent: no swapchain made, the old one kept, the work submitted.
    vktest::ScriptedSurface zero;
    zero.capabilities = capabilities(2, 0);
    zero.capabilities.currentExtent = {0, 0};
    zero.formats = {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    zero.modes = {VK_PRESENT_MODE_FIFO_KHR};
    spy.scriptSurface(zero);
    const size_t made = spy.count("vkCreateSwapchainKHR");
    vulkan::requestSwapchainRebuild();
    vulkan::beginFrame();
    vulkan::presentFrame();
    EXPECT_EQ(spy.count("vkCreateSwapchainKHR"), made);
    EXPECT_EQ(vulkan::swapchain().swapchain, kept);
    // Serial 3 comes from three frames: the one given up, the one presented and this one without a
    // usable extent.
    EXPECT_EQ(ctx.lastSerial, 3u);

    // A surface that cannot be a transfer destination.
    vktest::ScriptedSurface noCopy = zero;
    // The extent must be non-zero again, or presentFrame would give up as before instead of
    // reaching the check of the usage flags.
    noCopy.capabilities.currentExtent = {32, 32};
    noCopy.capabilities.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    spy.scriptSurface(noCopy);
    // No new request is made: the rebuild asked for above produced no swapchain, so this present
    // attempts it again and meets the new surface answers.
    vulkan::beginFrame();
    try {
        vulkan::presentFrame();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan: the swapchain cannot be copied onto");
    }
    // The exception cut presentFrame short, so the test submits and advances the frame by hand
    // before the context is destroyed.
    vulkan::submitFrame(VK_NULL_HANDLE, VK_NULL_HANDLE);
    vulkan::advanceFrame();
}

}  // namespace
}  // namespace drovik
