#include "client/render/vulkan/vulkan_backend.h"

namespace drovik::vulkan {

namespace {

constexpr const char* kNoBackEnd = "this build has no Vulkan back end";

struct ProbeResult {
    bool usable = false;
    std::string reason;
};

ProbeResult& probeResult() {
    static ProbeResult result{false, kNoBackEnd};
    return result;
}

}  // namespace

bool isCompiledIn() { return false; }

bool probe(std::string* reason) {
    const ProbeResult& result = probeResult();
    if (reason != nullptr) *reason = result.reason;
    return result.usable;
}

void setProbeResultForTesting(bool usable, const std::string& reason) {
    probeResult() = ProbeResult{usable, reason};
}

bool start(GLFWwindow* window, bool present, bool vsync, std::string& reason) {
    reason = kNoBackEnd;
    return false;
}

bool isRunning() { return false; }

void present() {}
void onFullscreenChanged() {}
void setSwapInterval(bool vsync) {}
void teardown() {}

}  // namespace drovik::vulkan
