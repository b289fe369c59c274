// The loader, instance, device choice and context of the Vulkan back end, on lavapipe and on
// devices the spy makes up.
#include "client/render/vulkan/context.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/vulkan/vulkan_backend.h"
#include "tests/kit/scoped_env.h"
#include "tests/vk_harness/vk_harness.h"

namespace drovik {
namespace {

using vktest::ScriptedDevice;
using vktest::VkSpy;

// Checks how a Vulkan context is set up, refused and taken down, through the one global object
// that vulkan::context() returns. Device choice runs over scripted devices on a real instance,
// while the failure tests hide functions or force error codes and then ask the spy whether
// anything is still alive. Because the context is shared by the whole process, each test must
// leave it destroyed or reset before the next one starts. The last tests need no device: they
// check result names, the choice of memory types, and the libraries the built programs are linked
// to.
class VulkanContext : public vktest::VkTest {};

// An instance made by the back end's own steps (no window), for chooseDevice over scripted devices.
class ScriptedInstance {
public:
    // Starts from an empty global context, then loads the loader before the instance, since
    // creating the instance needs the loaded functions. A constructor cannot use ASSERT, so a
    // failure throws and gtest reports the reason. Pass present as true when the test will choose
    // a device for a surface.
    explicit ScriptedInstance(bool present = false) {
        std::string reason;
        vulkan::context() = vulkan::Context{};
        if (!vulkan::loadLoader(reason) || !vulkan::createInstance(present, reason))
            throw std::runtime_error("no instance: " + reason);
    }
    // Runs before the spy goes away when the spy was declared first, because locals are destroyed
    // in reverse order.
    ~ScriptedInstance() { vulkan::destroyContext(); }
};

// One row of the table. Either chosen or sentence is compared, never both: a null chosen means
// refusal, and then the whole sentence must match.
struct ChoiceCase {
    const char* label;
    std::vector<ScriptedDevice> devices;
    const char* filter;      // DROVIK_VK_DEVICE, null: unset
    bool surface;
    const char* chosen;      // null: refused
    const char* sentence;    // the refusal
};

// Sets only the name and type. The table counts on the remaining defaults describing a usable
// device, so that each refused row can spoil a single property.
ScriptedDevice device(const char* name, VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
    ScriptedDevice d;
    d.name = name;
    d.type = type;
    return d;
}

// Takes the device by value, changes that copy and returns it, so that a variant can be written
// inside a table row.
template <typename F>
ScriptedDevice with(ScriptedDevice d, F change) {
    change(d);
    return d;
}

TEST_F(VulkanContext, ChoosesTheDeviceAsTheTableSays) {
    const auto integrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    // Version 1.2.197 is refused as "Vulkan 1.2": the patch number does not reach the sentence.
    const auto old = [](ScriptedDevice& d) { d.apiVersion = VK_MAKE_API_VERSION(0, 1, 2, 197); };
    // With a filter that matches nothing, the refusal names the unusable devices, joined by "; ".
    // In the "Zed" row with three devices, B is usable and therefore goes unmentioned. If all of
    // them are usable, the sentence only says that no device has that name.
    const ChoiceCase cases[] = {
        {"integrated before discrete", {device("Intel iGPU", integrated), device("Big GPU")}, nullptr, false, "Big GPU", ""},
        {"two discrete: the first", {device("First GPU"), device("Second GPU")}, nullptr, false, "First GPU", ""},
        {"the filter beats the rank", {device("Big GPU"), device("Small iGPU", integrated)}, "iGPU", false, "Small iGPU", ""},
        {"a filter no name holds, all usable", {device("A"), device("B")}, "Zed", false, nullptr, "no device with that name"},
        {"a filter no name holds, some unusable",
         {with(device("Old GPU"), old), device("B"), with(device("Flat GPU"), [](ScriptedDevice& d) { d.dynamicRendering = false; })},
         "Zed", false, nullptr, "Old GPU is Vulkan 1.2 (1.3 is needed); Flat GPU has no dynamic rendering / synchronization2"},
        {"1.2 beside 1.3", {with(device("Old GPU"), old), device("New GPU", integrated)}, nullptr, false, "New GPU", ""},
        {"1.2 alone", {with(device("Old GPU"), old)}, nullptr, false, nullptr, "Old GPU is Vulkan 1.2 (1.3 is needed)"},
        {"no synchronization2", {with(device("G"), [](ScriptedDevice& d) { d.synchronization2 = false; })}, nullptr, false,
         nullptr, "G has no dynamic rendering / synchronization2"},
        {"no scaled vertex data", {with(device("G"), [](ScriptedDevice& d) { d.scaledVertexData = false; })}, nullptr, false,
         nullptr, "G cannot read 16-bit scaled vertex data"},
        {"no texture format", {with(device("G"), [](ScriptedDevice& d) { d.textureFormats = false; })}, nullptr, false,
         nullptr, "G lacks a texture format"},
        {"no depth format", {with(device("G"), [](ScriptedDevice& d) { d.depthFormats.clear(); })}, nullptr, false,
         nullptr, "G has no depth format"},
        {"no drawing queue", {with(device("G"), [](ScriptedDevice& d) { d.graphicsQueue = false; })}, nullptr, false,
         nullptr, "G has no queue that draws"},
        {"no queue that shows frames", {with(device("G"), [](ScriptedDevice& d) { d.surfaceSupport = false; })}, nullptr,
         true, nullptr, "G has no queue that draws and shows frames"},
        {"no swapchain without a surface", {with(device("G"), [](ScriptedDevice& d) { d.swapchain = false; })}, nullptr,
         false, "G", ""},
        {"no swapchain with a surface", {with(device("G"), [](ScriptedDevice& d) { d.swapchain = false; })}, nullptr, true,
         nullptr, "G cannot show frames (no swapchain)"},
        {"no devices", {}, nullptr, false, nullptr, "no Vulkan device"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.label);
        kit::ScopedEnv env;
        // A null filter must unset the variable, otherwise a value from the developer's shell
        // would decide the rows without a filter.
        env.set("DROVIK_VK_DEVICE", c.filter);
        VkSpy spy;
        ScriptedInstance instance(c.surface);
        // The instance already exists here; only the devices listed on it are replaced before
        // chooseDevice asks for them.
        spy.scriptDevices(c.devices);
        vulkan::DeviceChoice choice;
        std::string reason;
        // No surface object stands behind this number. It only has to differ from null, so that
        // chooseDevice also demands presentation and a swapchain, as the two rows about the
        // missing swapchain show.
        const VkSurfaceKHR surface = c.surface ? reinterpret_cast<VkSurfaceKHR>(uintptr_t{0x5F00}) : VK_NULL_HANDLE;
        const bool chosen = vulkan::chooseDevice(vulkan::context().instance, surface, choice, reason);
        EXPECT_EQ(chosen, c.chosen != nullptr);
        if (c.chosen != nullptr) {
            EXPECT_STREQ(choice.properties.deviceName, c.chosen);
            EXPECT_EQ(choice.queueFamily, 1u);  // the scripted drawing family comes second
        } else {
            EXPECT_EQ(reason, c.sentence);
        }
    }
}

TEST_F(VulkanContext, DepthFormatAndIndirectFeaturesComeFromTheDevice) {
    VkSpy spy;
    ScriptedInstance instance;
    spy.scriptDevices({with(device("G"), [](ScriptedDevice& d) {
        // The preferred format comes second here, so taking the device's first format would fail
        // the check below.
        d.depthFormats = {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT};
        // Turned off alone, to show that the two indirect features are reported separately:
        // multiDrawIndirect has to stay true.
        d.drawIndirectFirstInstance = false;
    })});
    vulkan::DeviceChoice choice;
    std::string reason;
    ASSERT_TRUE(vulkan::chooseDevice(vulkan::context().instance, VK_NULL_HANDLE, choice, reason)) << reason;
    EXPECT_EQ(choice.depthFormat, VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(choice.depthAspect, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
    EXPECT_TRUE(choice.multiDrawIndirect);
    EXPECT_FALSE(choice.drawIndirectFirstInstance);
}

// Each row hides functions of one level: loader, instance or device. The names in the sentence
// follow the back end's own order, not the order of hiding: vkCreateDevice is hidden first in the
// second row but reported after vkGetPhysicalDeviceFeatures2.
TEST_F(VulkanContext, MissingFunctionsAreNamedAtEveryLevel) {
    struct Case {
        std::vector<std::string> hidden;
        bool window;
        const char* sentence;
    };
    const Case cases[] = {
        {{"vkCreateInstance", "vkEnumerateInstanceLayerProperties"}, false,
         "the Vulkan loader is missing: vkCreateInstance vkEnumerateInstanceLayerProperties"},
        {{"vkCreateDevice", "vkGetPhysicalDeviceFeatures2"}, false,
         "the Vulkan instance is missing: vkGetPhysicalDeviceFeatures2 vkCreateDevice"},
        {{"vkGetPhysicalDeviceSurfaceFormatsKHR"}, true, "the Vulkan instance is missing: vkGetPhysicalDeviceSurfaceFormatsKHR"},
        {{"vkCmdBlitImage", "vkQueueSubmit2"}, false, "the Vulkan device is missing: vkQueueSubmit2 vkCmdBlitImage"},
        {{"vkQueuePresentKHR"}, true, "the Vulkan device is missing: vkQueuePresentKHR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        // Made before the spy's block and destroyed after it, so the window outlives every attempt
        // to build a context on it.
        GLFWwindow* window = c.window ? vktest::makeVulkanWindow(32, 32, false) : nullptr;
        {
            VkSpy spy;
            for (const std::string& name : c.hidden) spy.hide(name);
            std::string reason;
            EXPECT_FALSE(vulkan::createContext(window, c.window, reason));
            EXPECT_EQ(reason, c.sentence);
            // A refusal at device level comes after an instance has been made, so a null handle
            // here means that createContext undid its earlier steps.
            EXPECT_EQ(vulkan::context().instance, VK_NULL_HANDLE);
            EXPECT_EQ(vulkan::context().device, VK_NULL_HANDLE);
            EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
            EXPECT_EQ(spy.strayDestroys(), 0u);
        }
        if (window != nullptr) glfwDestroyWindow(window);
    }
    // The loader without a vkGetInstanceProcAddr of its own.
    std::string reason;
    EXPECT_TRUE(vulkan::loadLoader(reason)) << reason;
}

TEST_F(VulkanContext, AFailedFenceLeavesNothingAndTheNextContextWorks) {
    {
        VkSpy spy;
        // The fence is refused late: the command pool check below proves that objects already
        // existed and had to be released.
        spy.answer("vkCreateFence", VK_ERROR_OUT_OF_DEVICE_MEMORY);
        std::string reason;
        EXPECT_FALSE(vulkan::createContext(nullptr, false, reason));
        EXPECT_EQ(reason, "Vulkan: vkCreateFence failed (VK_ERROR_OUT_OF_DEVICE_MEMORY)");
        const vulkan::Context& ctx = vulkan::context();
        EXPECT_EQ(ctx.device, VK_NULL_HANDLE);
        EXPECT_EQ(ctx.instance, VK_NULL_HANDLE);
        // The function pointers must be cleared along with the handles, or later code could call
        // through a pointer that belongs to a destroyed instance or device.
        EXPECT_EQ(vulkan::vkCreateDevice, nullptr);
        EXPECT_EQ(vulkan::vkCreateFence, nullptr);
        EXPECT_EQ(vulkan::vkDestroyInstance, nullptr);
        // One call only: creation stops at the first refusal and does not try the fences of
        // further frame slots.
        EXPECT_EQ(spy.count("vkCreateFence"), 1u);
        EXPECT_GT(spy.made("CommandPool"), 0u);
        EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
        EXPECT_EQ(spy.strayDestroys(), 0u);
    }
    // The spy is gone by now, so this second attempt gets its fences and shows that the failure
    // left no state in the way.
    std::string reason;
    ASSERT_TRUE(vulkan::createContext(nullptr, false, reason)) << reason;
    EXPECT_NE(vulkan::context().device, VK_NULL_HANDLE);
    vulkan::destroyContext();
}

TEST_F(VulkanContext, LavapipeIsDescribedAndMadeWhole) {
    std::string sentence;
    ASSERT_TRUE(vulkan::probeDevice(sentence)) << sentence;
    // Searching backwards from position 0 can match only at index 0, so this tests for a prefix.
    EXPECT_EQ(sentence.rfind("llvmpipe", 0), 0u) << sentence;
    EXPECT_NE(sentence.find(" (Vulkan 1.3)"), std::string::npos) << sentence;
    // The suffix is 13 characters long, counting the leading space and both brackets, so nothing
    // may follow it.
    EXPECT_EQ(sentence.substr(sentence.size() - 13), " (Vulkan 1.3)");
    // Probing leaves no context behind. The instance functions are cleared, but
    // vkGetInstanceProcAddr stays loaded, as the checks below require.
    EXPECT_EQ(vulkan::context().instance, VK_NULL_HANDLE);
    EXPECT_EQ(vulkan::vkEnumeratePhysicalDevices, nullptr);
    EXPECT_NE(vulkan::vkGetInstanceProcAddr, nullptr);

    VkSpy spy;
    {
        // The inner block ends the context before the ledger is read; inside it the ledger still
        // holds live objects.
        vktest::HeadlessContext context;
        const vulkan::Context& ctx = vulkan::context();
        EXPECT_EQ(ctx.vendorName, "Mesa");
        EXPECT_EQ(ctx.apiVersionText.rfind("1.3.", 0), 0u) << ctx.apiVersionText;
        EXPECT_EQ(vulkan::apiVersionText(), ctx.apiVersionText);
        EXPECT_EQ(vulkan::deviceName().rfind("llvmpipe", 0), 0u);
        EXPECT_TRUE(ctx.validation);
        EXPECT_NE(ctx.messenger, VK_NULL_HANDLE);
        EXPECT_EQ(ctx.surface, VK_NULL_HANDLE);
        EXPECT_EQ(ctx.depthFormat, VK_FORMAT_D32_SFLOAT);
        for (const vulkan::FrameSlot& slot : ctx.frames) {
            EXPECT_NE(slot.commandBuffer, VK_NULL_HANDLE);
            EXPECT_NE(slot.fence, VK_NULL_HANDLE);
            EXPECT_NE(slot.queryPool, VK_NULL_HANDLE);
        }
        EXPECT_EQ(spy.live("DescriptorSetLayout"), 2u);
        EXPECT_EQ(spy.live("Fence"), 2u);
        // Only the 1.3 core names, never extension suffixes.
        EXPECT_EQ(spy.count("vkQueueSubmit2KHR"), 0u);
    }
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    EXPECT_EQ(spy.strayDestroys(), 0u);
}

// Validation is off when the variable is unset, empty or exactly "0". The text is not read as a
// number, so "00" turns it on.
TEST_F(VulkanContext, ValidationFollowsTheSetting) {
    struct Case {
        const char* value;  // null: unset
        bool on;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        kit::ScopedEnv env;
        env.set("DROVIK_VK_VALIDATION", c.value);
        VkSpy spy;
        std::string reason;
        ASSERT_TRUE(vulkan::createContext(nullptr, false, reason)) << reason;
        EXPECT_EQ(vulkan::context().validation, c.on);
        EXPECT_EQ(vulkan::context().messenger != VK_NULL_HANDLE, c.on);
        EXPECT_EQ(spy.count("vkCreateDebugUtilsMessengerEXT"), c.on ? 1u : 0u);
        // Capturing starts after creation, so the expected text is what shutdown alone prints: the
        // error count with validation on, nothing with it off.
        testing::internal::CaptureStderr();
        vulkan::shutdown();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.on ? "[vulkan] validation: 0 error(s)\n" : "");
        EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    }
}

// The test does not set DROVIK_VK_VALIDATION itself. It relies on the setting being on already,
// since the expected warning is about a setting that cannot be met.
TEST_F(VulkanContext, AMissingValidationLayerIsOneWarning) {
    VkSpy spy;
    // Vulkan lists are read by asking for a count and then for the entries. A count of zero with
    // VK_SUCCESS means that no layer is installed, which is not an error.
    spy.replace<PFN_vkEnumerateInstanceLayerProperties>(
        "vkEnumerateInstanceLayerProperties", [](uint32_t* count, VkLayerProperties*) {
            *count = 0;
            return VK_SUCCESS;
        });
    testing::internal::CaptureStderr();
    std::string reason;
    const bool made = vulkan::createContext(nullptr, false, reason);
    // Kept in a variable while the context still stands. The assertions wait until stderr is
    // released, because a failing ASSERT returns at once and would leave it captured.
    const bool validation = vulkan::context().validation;
    vulkan::shutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made) << reason;
    EXPECT_FALSE(validation);
    EXPECT_EQ(err, "[vulkan] DROVIK_VK_VALIDATION is set but the validation layer is not installed\n");
}

TEST_F(VulkanContext, ResultNamesAndChecks) {
    EXPECT_STREQ(vulkan::resultName(VK_ERROR_OUT_OF_DATE_KHR), "VK_ERROR_OUT_OF_DATE_KHR");
    EXPECT_STREQ(vulkan::resultName(VK_ERROR_DEVICE_LOST), "VK_ERROR_DEVICE_LOST");
    // A code without an entry of its own gets a general phrase instead of a null pointer.
    EXPECT_STREQ(vulkan::resultName(VK_ERROR_FRAGMENTATION), "a Vulkan error");
    EXPECT_NO_THROW(vulkan::check(VK_SUCCESS, "vkQueueSubmit2"));
    // These codes are positive, which Vulkan does not count as errors, yet check accepts
    // VK_SUCCESS alone. A call that may normally return one of them has to handle it before using
    // check.
    for (VkResult positive : {VK_TIMEOUT, VK_NOT_READY, VK_SUBOPTIMAL_KHR}) EXPECT_THROW(vulkan::check(positive, "x"), std::runtime_error);
    try {
        vulkan::check(VK_ERROR_DEVICE_LOST, "vkWaitForFences");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan: vkWaitForFences failed (VK_ERROR_DEVICE_LOST)");
    }
    EXPECT_STREQ(vulkan::vendorNameOf(0x10DE), "NVIDIA");
    EXPECT_STREQ(vulkan::vendorNameOf(0x1234), "Unknown");
    EXPECT_EQ(vulkan::versionText(VK_MAKE_API_VERSION(0, 1, 3, 230)), "1.3.230");
}

// The arguments are a mask of allowed types, the flags required and the flags forbidden. Host
// memory without DEVICE_LOCAL skips type 1, which has that flag, and gives 2. With the mask 0b011
// the same request gives -1, so the third argument is a ban and not a preference.
TEST_F(VulkanContext, MemoryTypesAreChosenByFlags) {
    vulkan::Context& ctx = vulkan::context();
    ctx = vulkan::Context{};
    ctx.memoryProperties.memoryTypeCount = 3;
    ctx.memoryProperties.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    ctx.memoryProperties.memoryTypes[1].propertyFlags =
        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    ctx.memoryProperties.memoryTypes[2].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    EXPECT_EQ(vulkan::findMemoryType(0b111, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0), 0);
    EXPECT_EQ(vulkan::findMemoryType(0b111, host, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 2);
    EXPECT_EQ(vulkan::findMemoryType(0b011, host, 0), 1);
    EXPECT_EQ(vulkan::findMemoryType(0b011, host, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), -1);
    // Bit 3 lies beyond the three types, so even a request without any flags finds nothing.
    EXPECT_EQ(vulkan::findMemoryType(0b1000, 0, 0), -1);
    // Clears the invented memory types so that no later step takes them for those of a device.
    ctx = vulkan::Context{};
}

// Nothing links the Vulkan loader: GLFW opens it at run time. This program carries the whole back
// end, and so does the client when it is built beside it.
TEST(VulkanBinary, NoProgramNamesTheLoader) {
    // Resolved in this process, because /proc/self inside the readelf child would point at
    // readelf.
    std::vector<std::string> programs = {std::filesystem::read_symlink("/proc/self/exe").string()};
    if (const char* bin = std::getenv("DROVIK_BIN_DIR")) {
        const std::string client = std::string(bin) + "/Drovik";
        // The client is checked only if it has been built; its absence is not a failure.
        if (std::ifstream(client).good()) programs.push_back(client);
    }
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        FILE* pipe = popen(("readelf -d '" + program + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        // If readelf is missing or fails, its exit status is not zero. Without this check its
        // empty output would count as free of libvulkan.
        ASSERT_EQ(pclose(pipe), 0);
        // The dynamic section must be there and name GLFW; only then does the absence of libvulkan
        // below mean anything.
        EXPECT_NE(out.find("(NEEDED)"), std::string::npos);
        EXPECT_NE(out.find("libglfw"), std::string::npos);
        EXPECT_EQ(out.find("libvulkan"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace drovik
