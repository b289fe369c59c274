// The back end's entry points while it cannot draw the renderers' frames yet: the probe refuses
// before its own steps, so the window never starts it, and the frame-time calls of an inactive
// back end do nothing.
#include "client/render/vulkan/vulkan_backend.h"

#include <gtest/gtest.h>

#include "client/render/vulkan/context.h"
#include "client/render/vulkan/shader_twins.h"

namespace drovik {
namespace {

TEST(VulkanBackend, ProbeRefusesWhileTheBackEndCannotDraw) {
    EXPECT_FALSE(vulkan::isCompiledIn());
    std::string reason = "old";
    EXPECT_FALSE(vulkan::probe(&reason));
    EXPECT_EQ(reason, "this build has no Vulkan back end");
    EXPECT_FALSE(vulkan::probe(nullptr));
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

TEST(VulkanBackend, StartRefusesWithoutShaderTwins) {
    if (vulkan::shaderTwinCount != 0) GTEST_SKIP() << "this build has its twins";
    std::string reason;
    EXPECT_FALSE(vulkan::start(nullptr, false, false, reason));
    EXPECT_EQ(reason, "this build has no Vulkan shaders");
    EXPECT_FALSE(vulkan::isActive());
    EXPECT_EQ(vulkan::context().instance, VK_NULL_HANDLE);
}

}  // namespace
}  // namespace drovik
