// The Vulkan interface of a build without the back end: it says so and never starts.
#include "client/render/vulkan/vulkan_backend.h"

#include <gtest/gtest.h>

namespace drovik {
namespace {

TEST(VulkanBackend, ReportsThatThisBuildHasNoBackEnd) {
    EXPECT_FALSE(vulkan::isCompiledIn());
    std::string reason = "old";
    EXPECT_FALSE(vulkan::probe(&reason));
    EXPECT_EQ(reason, "this build has no Vulkan back end");
    EXPECT_FALSE(vulkan::probe(nullptr));
    std::string startReason;
    EXPECT_FALSE(vulkan::start(nullptr, true, true, startReason));
    EXPECT_EQ(startReason, "this build has no Vulkan back end");
    EXPECT_FALSE(vulkan::isRunning());
    vulkan::present();
    vulkan::onFullscreenChanged();
    vulkan::setSwapInterval(false);
    vulkan::teardown();
}

}  // namespace
}  // namespace drovik
