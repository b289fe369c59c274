// The back end's entry points while it cannot draw the renderers' frames yet: the probe refuses
// before its own steps, so the window never starts it, and the frame-time calls of an inactive
// back end do nothing.
#include "client/render/vulkan/vulkan_backend.h"

#include <gtest/gtest.h>

#include "client/render/vulkan/context.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/program.h"
#include "client/render/vulkan/shader_twins.h"
#include "tests/vk_harness/vk_harness.h"

namespace drovik {
namespace {

TEST(VulkanBackend, ProbeRefusesWhileTheBackEndCannotDraw) {
    EXPECT_FALSE(vulkan::isCompiledIn());
    std::string reason = "old";
    EXPECT_FALSE(vulkan::probe(&reason));
    EXPECT_EQ(reason, "this build has no Vulkan back end");
    EXPECT_FALSE(vulkan::probe(nullptr));
    std::string startReason;
    EXPECT_FALSE(vulkan::start(nullptr, false, false, startReason));
    EXPECT_EQ(startReason, "this build has no Vulkan back end");
    EXPECT_FALSE(vulkan::isActive());
}

TEST(VulkanBackend, InactiveEntryPointsDoNothing) {
    EXPECT_FALSE(vulkan::isActive());
    const bool vsync = vulkan::swapchain().vsync;
    const bool rebuild = vulkan::swapchain().rebuild;
    vulkan::present();
    vulkan::onFullscreenChanged();
    vulkan::setSwapInterval(!vsync);
    vulkan::teardown();
    EXPECT_FALSE(vulkan::isActive());
    EXPECT_EQ(vulkan::context().frameCount, 0u);
    EXPECT_EQ(vulkan::swapchain().vsync, vsync);
    EXPECT_EQ(vulkan::swapchain().rebuild, rebuild);
}

class VulkanStart : public vktest::VkTest {};

TEST_F(VulkanStart, StartsHeadlessAndTearsDownWhole) {
    vktest::VkSpy spy;
    std::string reason;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(vulkan::startBackEnd(nullptr, false, true, reason)) << reason;
    EXPECT_TRUE(vulkan::isActive());
    EXPECT_TRUE(vulkan::startBackEnd(nullptr, false, true, reason));  // already active: nothing more
    EXPECT_EQ(spy.count("vkCreateDevice"), 1u);
    EXPECT_EQ(glVersionMajor, 4);
    EXPECT_EQ(glVersionMinor, 5);
    EXPECT_EQ(glCompileShader, &vulkan::glemu::CompileShader);
    EXPECT_EQ(glLinkProgram, &vulkan::glemu::LinkProgram);
    EXPECT_TRUE(vulkan::swapchain().vsync);
    const vulkan::GpuBuffer& constants = vulkan::glState().constantAttributeBuffer;
    ASSERT_NE(constants.mapped, nullptr);
    EXPECT_EQ(static_cast<const float*>(constants.mapped)[3], 1.0f);
    vulkan::teardown();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(vulkan::isActive());
    EXPECT_EQ(glCompileShader, nullptr);
    EXPECT_EQ(glLinkProgram, nullptr);
    EXPECT_EQ(glClear, nullptr);
    EXPECT_EQ(vulkan::context().device, VK_NULL_HANDLE);
    EXPECT_EQ(err, "[vulkan] validation: 0 error(s)\n");
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    EXPECT_EQ(spy.strayDestroys(), 0u);
    vulkan::teardown();  // inactive: nothing
}

TEST_F(VulkanStart, AFailedStartLeavesNothing) {
    vktest::VkSpy spy;
    spy.answer("vkAllocateMemory", VK_ERROR_OUT_OF_DEVICE_MEMORY);
    std::string reason;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vulkan::startBackEnd(nullptr, false, false, reason));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reason, "Vulkan: no memory for a small buffer");
    EXPECT_FALSE(vulkan::isActive());
    EXPECT_EQ(vulkan::context().instance, VK_NULL_HANDLE);
    EXPECT_EQ(glCompileShader, nullptr);
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
}

}  // namespace
}  // namespace drovik
