// The back end's entry points: the probe's one answer for the run, the start and teardown, and the
// frame-time calls of an inactive back end, which do nothing.
#include "client/render/vulkan/vulkan_backend.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "client/render/vulkan/context.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/program.h"
#include "client/render/vulkan/shader_twins.h"
#include "tests/kit/scoped_env.h"
#include "tests/vk_harness/vk_harness.h"

namespace drovik {
namespace {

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

// Lavapipe is described once: the probe leaves nothing made, and a later change of the
// environment does not change its answer.
TEST_F(VulkanStart, TheProbeAnswersOnceForTheRun) {
    EXPECT_TRUE(vulkan::isCompiledIn());
    std::string reason = "old";
    ASSERT_TRUE(vulkan::probe(&reason)) << reason;
    EXPECT_TRUE(std::regex_match(reason, std::regex(R"(llvmpipe .* \(Vulkan 1\.3\))"))) << reason;
    EXPECT_EQ(vulkan::context().instance, VK_NULL_HANDLE);
    kit::ScopedEnv env;
    env.set("DROVIK_VK_DEVICE", "no such device");
    std::string again;
    EXPECT_TRUE(vulkan::probe(&again));
    EXPECT_EQ(again, reason);
    EXPECT_TRUE(vulkan::probe(nullptr));
}

TEST_F(VulkanStart, StartsHeadlessAndTearsDownWhole) {
    vktest::VkSpy spy;
    std::string reason;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(vulkan::start(nullptr, false, true, reason)) << reason;
    EXPECT_TRUE(vulkan::isActive());
    EXPECT_TRUE(vulkan::start(nullptr, false, true, reason));  // already active: nothing more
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

// The wait for the GPU's frame before last belongs to the frame's start: once the frame's work
// has begun, its first upload (which the world's mesh uploads time against their budget) waits
// for nothing. Frames 3 and 4 reuse slots whose earlier frames were submitted.
TEST_F(VulkanStart, AFramesWorkBeginsWithItsWaitAndItsFirstUploadWaitsForNothing) {
    vktest::VkSpy spy;
    std::string reason;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(vulkan::start(nullptr, false, true, reason)) << reason;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const std::vector<uint8_t> bytes(4096, 7);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), nullptr, GL_STATIC_DRAW);
    vulkan::present();
    for (int frame = 2; frame <= 5; ++frame) {
        vulkan::beginFrameWork();
        EXPECT_TRUE(vulkan::context().frameOpen) << frame;
        const size_t waits = spy.count("vkWaitForFences");
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
        EXPECT_EQ(spy.count("vkWaitForFences"), waits) << "frame " << frame << "'s first upload waited";
        vulkan::present();
    }
    EXPECT_GE(spy.count("vkWaitForFences"), 3u);
    glDeleteBuffers(1, &buffer);
    vulkan::teardown();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[vulkan] validation: 0 error(s)\n");
}

TEST_F(VulkanStart, AFailedStartLeavesNothing) {
    vktest::VkSpy spy;
    spy.answer("vkAllocateMemory", VK_ERROR_OUT_OF_DEVICE_MEMORY);
    std::string reason;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vulkan::start(nullptr, false, false, reason));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reason, "Vulkan: no memory for a small buffer");
    EXPECT_FALSE(vulkan::isActive());
    EXPECT_EQ(vulkan::context().instance, VK_NULL_HANDLE);
    EXPECT_EQ(glCompileShader, nullptr);
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
}

}  // namespace
}  // namespace drovik
