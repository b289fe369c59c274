#pragma once
// The emulated GL's tests: the back end started whole on a hidden window without a client API
// (no presentation), under the harness's spy; at the end the teardown must leave the ledger
// empty, destroy nothing twice and write no validation message.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/gl/gl_functions.h"
#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/vulkan_backend.h"
#include "tests/vk_harness/vk_harness.h"

namespace drovik::vktest {

class GlEmulationTest : public VkTest {
protected:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 24;

    void SetUp() override {
        VkTest::SetUp();
        if (HasFatalFailure()) return;
        spy_ = std::make_unique<VkSpy>();
        window_ = makeVulkanWindow(kWidth, kHeight, false);
        configure(*spy_);
        std::string reason;
        ASSERT_TRUE(vulkan::start(window_, false, false, reason)) << reason;
    }

    void TearDown() override {
        if (spy_ != nullptr) {
            testing::internal::CaptureStderr();
            vulkan::teardown();
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err, "[vulkan] validation: 0 error(s)\n");
            EXPECT_TRUE(spy_->ledgerEmpty()) << spy_->describeLedger();
            EXPECT_EQ(spy_->strayDestroys(), 0u);
            spy_.reset();
        }
        if (window_ != nullptr) glfwDestroyWindow(window_);
        VkTest::TearDown();
    }

    // Changes to the spy before the back end starts.
    virtual void configure(VkSpy&) {}

    VkSpy& spy() { return *spy_; }

    // glReadPixels of the bound framebuffer, tightly packed unless the pack alignment says more.
    static std::vector<uint8_t> read(int x, int y, int width, int height, size_t bytes = 0) {
        std::vector<uint8_t> pixels(bytes != 0 ? bytes : size_t(width) * height * 4, 0xEE);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static uint32_t pixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
        const size_t i = (size_t(y) * width + x) * 4;
        return uint32_t(pixels[i]) << 24 | uint32_t(pixels[i + 1]) << 16 | uint32_t(pixels[i + 2]) << 8 | pixels[i + 3];
    }

    // A 2D texture made as a render target (no pixels), attached to a new framebuffer left bound.
    static GLuint textureFramebuffer(int width, int height, GLuint* textureOut = nullptr) {
        GLuint texture = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        if (textureOut != nullptr) *textureOut = texture;
        return framebuffer;
    }

    GLFWwindow* window_ = nullptr;

private:
    std::unique_ptr<VkSpy> spy_;
};

}  // namespace drovik::vktest
