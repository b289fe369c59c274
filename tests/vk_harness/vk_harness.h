#pragma once
// The Vulkan test harness: lavapipe pinned, validation on, a spy on every Vulkan function the
// back end resolves, scripted devices and surfaces, and contexts with and without a window.
//
// Link it with `drovik_tests(<lib> DEPS drovik_vk_harness)`. It is an object library: its set-up
// comes with it. Before anything runs it points the loader at Mesa's lavapipe only
// (VK_ICD_FILENAMES) and turns validation on (DROVIK_VK_VALIDATION=1), each unless the
// environment sets it already (as a test does for a child of its own).
//
//   class MyTest : public vktest::VkTest {};        // fails on a machine without lavapipe
//   TEST_F(MyTest, Something) {
//       vktest::VkSpy spy;                           // before the context it watches
//       spy.answer("vkCreateFence", VK_ERROR_OUT_OF_DEVICE_MEMORY);
//       vktest::HeadlessContext context;             // createContext without a window
//       ...
//       EXPECT_TRUE(spy.ledgerEmpty());
//   }
//
// The spy wraps the loader-level vkGetInstanceProcAddr before the back end resolves anything, so
// every instance- and device-level function comes back as a recorder that forwards to the driver:
// each call is counted, every handle made (vkCreate*, vkAllocateMemory) and destroyed
// (vkDestroy*, vkFreeMemory) is kept in a ledger by type, chosen functions resolve to null,
// answer chosen results instead of calling the driver, or are replaced by a function of the
// test. Surfaces are made by GLFW outside the table and are not in the ledger. Its destructor
// forgets the wrapped loader, so the next context resolves the real one again.
//
// VkTest checks at its end that no validation message (warning or error) was written during the
// test.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/vulkan/vk_functions.h"

struct GLFWwindow;

namespace drovik::vktest {

// The lavapipe driver's manifest that the harness pins.
extern const char* const kLavapipeIcd;

// One physical device that the spy makes up; every test passes unless its flag says otherwise.
struct ScriptedDevice {
    std::string name;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    uint32_t apiVersion = VK_API_VERSION_1_3;
    bool dynamicRendering = true;
    bool synchronization2 = true;
    bool swapchain = true;
    bool scaledVertexData = true;
    bool textureFormats = true;
    // The depth formats with DEPTH_STENCIL_ATTACHMENT, in any order.
    std::vector<VkFormat> depthFormats = {VK_FORMAT_D32_SFLOAT};
    bool graphicsQueue = true;
    bool surfaceSupport = true;
    bool multiDrawIndirect = true;
    bool drawIndirectFirstInstance = true;
};

// What a scripted surface answers.
struct ScriptedSurface {
    VkSurfaceCapabilitiesKHR capabilities{};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> modes;
};

class VkSpy {
public:
    VkSpy();
    ~VkSpy();
    VkSpy(const VkSpy&) = delete;
    VkSpy& operator=(const VkSpy&) = delete;

    static VkSpy* current();

    // The function resolves to null from now on.
    void hide(const std::string& name);
    // A function returning VkResult answers `result` without calling the driver, `times` times
    // (negative: always).
    void answer(const std::string& name, VkResult result, int times = -1);
    // The function is carried out by `replacement` (a std::function of the function's own
    // signature), which may call the driver through real<PFN>(name).
    template <typename Pfn, typename F>
    void replace(const std::string& name, F replacement);
    template <typename Pfn>
    Pfn real(const std::string& name) const {
        return reinterpret_cast<Pfn>(realOf(name));
    }

    // Devices and surfaces made up by the spy (through replace).
    void scriptDevices(std::vector<ScriptedDevice> devices);
    void scriptSurface(ScriptedSurface surface);

    size_t count(const std::string& name) const;
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

    // The ledger.
    size_t live(const std::string& type) const;
    size_t liveTotal() const;
    bool ledgerEmpty() const { return liveTotal() == 0; }
    // Destroys of a handle that was not live (null handles are not counted).
    size_t strayDestroys() const { return strayDestroys_; }
    size_t made(const std::string& type) const;
    std::string describeLedger() const;

    // Used by the recorders.
    void record(const char* name);
    std::optional<VkResult> takeAnswer(const char* name);
    const std::any* replacementOf(const char* name) const;
    void madeHandle(const std::string& type, uint64_t handle);
    void destroyedHandle(const std::string& type, uint64_t handle);
    bool hidden(const char* name) const;
    void* realOf(const std::string& name) const;

private:
    std::set<std::string> hidden_;
    std::map<std::string, std::pair<VkResult, int>> answers_;
    std::map<std::string, std::any> replacements_;
    std::map<std::string, size_t> counts_;
    std::vector<std::string> calls_;
    std::map<std::string, std::set<uint64_t>> live_;
    std::map<std::string, size_t> made_;
    size_t strayDestroys_ = 0;
    std::vector<ScriptedDevice> devices_;
    ScriptedSurface surface_;
};

template <typename T>
struct FunctionOf;
template <typename R, typename... A>
struct FunctionOf<R (*)(A...)> {
    using type = std::function<R(A...)>;
};

template <typename Pfn, typename F>
void VkSpy::replace(const std::string& name, F replacement) {
    replacements_[name] = typename FunctionOf<Pfn>::type(std::move(replacement));
}

// A Context made by createContext without a window; destroyed with destroyContext.
class HeadlessContext {
public:
    HeadlessContext();
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;
};

// A visible window without a client API on the X display, and a presenting Context on it.
class WindowContext {
public:
    WindowContext(int width = 64, int height = 48);
    ~WindowContext();
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;
    GLFWwindow* window() const { return window_; }

private:
    GLFWwindow* window_ = nullptr;
};

// GLFW initialised once for the process (throws without a display).
void initGlfw();

// A window without a client API (visible or hidden); GLFW initialised once for the process.
GLFWwindow* makeVulkanWindow(int width, int height, bool visible);

// The window's pixels as the X server shows them, rows from the top, RGBA8.
std::vector<uint8_t> readWindowPixels(GLFWwindow* window, int& width, int& height);
// The same of a shown top-level window with this title made by a child process of this one
// (its _NET_WM_PID); empty when there is none.
std::vector<uint8_t> readChildWindowPixels(const std::string& title, int& width, int& height);

// Fails the test when no validation message was written since SetUp; checks lavapipe is there.
class VkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    uint32_t messagesAtStart_ = 0;
};

}  // namespace drovik::vktest
