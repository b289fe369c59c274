#pragma once
// The back end's one process-wide record (instance, device, queue, shared layouts and the two
// frames in flight), the steps that make and destroy it, and the frame, swapchain and
// presentation operations. Everything runs on the main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/render/vulkan/gpu_memory.h"
#include "client/render/vulkan/vk_functions.h"

struct GLFWwindow;

namespace drovik::vulkan {

// The image views and samplers of the eight texture bindings of a draw (0 for a binding the
// program does not use): the key of a frame's texture descriptor sets.
struct SamplerSetKey {
    std::array<uint64_t, 8> imageView{};
    std::array<uint64_t, 8> sampler{};
    bool operator==(const SamplerSetKey&) const = default;
};
struct SamplerSetKeyHash {
    size_t operator()(const SamplerSetKey& key) const;
};

// One of the two frames in flight.
struct FrameSlot {
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;            // created unsignalled
    VkSemaphore imageAvailable = VK_NULL_HANDLE;
    bool recording = false;
    bool submitted = false;                    // a submission with this fence is pending
    uint64_t serial = 0;                       // number of the slot's last submission
    UploadBuffer uploads;
    std::vector<VkDescriptorPool> descriptorPools;
    uint32_t poolIndex = 0;
    std::unordered_map<VkBuffer, VkDescriptorSet> uniformSets;
    std::unordered_map<SamplerSetKey, VkDescriptorSet, SamplerSetKeyHash> textureSets;
    std::vector<std::function<void()>> releases;
    VkQueryPool queryPool = VK_NULL_HANDLE;
    uint32_t nextQuery = 0;
    std::vector<std::function<void()>> queryReadbacks;

    // The slot's timestamp read-backs, then its releases, each in queue order; both lists end
    // empty.
    void runPendingWork();
};

struct Context {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    bool multiDrawIndirect = false;
    bool drawIndirectFirstInstance = false;
    VkFormat depthFormat = VK_FORMAT_D32_SFLOAT;
    VkImageAspectFlags depthAspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    // Set 0 holds the programs' uniform block as a dynamic uniform buffer at binding 0 and, on a
    // device that folds bound uniform buffers into the code (`foldsUniformBuffers`), the same
    // slice again as a dynamic storage buffer at binding 1, which a program's modules read in
    // their storage form; the alignment of a block's slice.
    bool storageBlockBinding = false;
    uint64_t uniformSliceAlignment = 16;
    std::string deviceName;
    std::string apiVersionText;
    std::string vendorName;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    uint32_t validationErrors = 0;
    bool validation = false;
    GLFWwindow* window = nullptr;
    bool present = false;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkDescriptorSetLayout uniformSetLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout samplerSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipelineCache vkPipelineCache = VK_NULL_HANDLE;
    FrameSlot frames[2];
    int32_t frameIndex = 0;
    bool frameOpen = false;
    uint64_t lastSerial = 0;
    uint64_t frameCount = 0;
};

// What chooseDevice found for the chosen device.
struct DeviceChoice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkPhysicalDeviceProperties properties{};
    bool multiDrawIndirect = false;
    bool drawIndirectFirstInstance = false;
    VkFormat depthFormat = VK_FORMAT_D32_SFLOAT;
    VkImageAspectFlags depthAspect = VK_IMAGE_ASPECT_DEPTH_BIT;
};

// The swapchain, beside the Context.
struct Swapchain {
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<VkImage> images;
    std::vector<VkSemaphore> renderFinished;  // one per image
    bool vsync = false;
    bool rebuild = false;
};

Context& context();
Swapchain& swapchain();
bool isActive();

// Throws std::runtime_error "Vulkan: <call> failed (<result name>)" unless result is VK_SUCCESS.
void check(VkResult result, const char* call);
const char* resultName(VkResult result);
// The first memory type allowed by typeBits with every required flag and no excluded one; -1.
int32_t findMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags excluded);
// Whether the device is Mesa's CPU driver (lavapipe), which compiles a copy of a shader with the
// values of a bound uniform buffer folded in wherever a branch depends on nothing else, and
// keeps every copy it has made: a program whose branch values keep changing grows the process
// and pays a compile at each new value.
bool foldsUniformBuffers(const VkPhysicalDeviceProperties& properties);
// The vendor table's name of a vendor id ("Unknown" for others).
const char* vendorNameOf(uint32_t vendorId);
// major.minor.patch of a Vulkan version number.
std::string versionText(uint32_t version);

const std::string& deviceName();
const std::string& apiVersionText();
uint32_t validationErrorCount();

// The steps of a start, in calling order; each refusal is a sentence in reason.
bool loadLoader(std::string& reason);
bool createInstance(bool present, std::string& reason);
bool loadInstanceFunctions(VkInstance instance, bool present, bool validation, std::string& reason);
bool chooseDevice(VkInstance instance, VkSurfaceKHR surface, DeviceChoice& out, std::string& reason);
bool loadDeviceFunctions(VkDevice device, bool present, std::string& reason);
bool createContext(GLFWwindow* window, bool present, std::string& reason);
void destroyContext();
// Every instance- and device-level pointer becomes null; the loader level stays.
void clearFunctions();
// The probe's work: a device chosen without a window; the sentence is its description or the
// refusal. Leaves the Context reset and the instance and device pointers null.
bool probeDevice(std::string& out);
VKAPI_ATTR VkBool32 VKAPI_CALL debugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT types,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void* user);
// Tests: every validation message (warnings and errors) written since the process began.
uint32_t validationMessageCountForTesting();
// Tests: from the next loadLoader on, the vkGetInstanceProcAddr that GLFW gives passes through
// `wrapper` (null: no wrapper) before anything is resolved through it. Forgets the loader level.
using LoaderWrapper = PFN_vkGetInstanceProcAddr (*)(PFN_vkGetInstanceProcAddr real);
void setLoaderWrapperForTesting(LoaderWrapper wrapper);

// Frames.
FrameSlot& currentFrame();
VkCommandBuffer commandBuffer();
void beginFrame();
void submitFrame(VkSemaphore wait, VkSemaphore signal);
void flushCommands();
bool waitForSubmission(uint64_t serial, uint64_t timeoutNs);
void advanceFrame();
void presentFrame();
void setVsync(bool vsync);
void requestSwapchainRebuild();

// What a swapchain rebuild chooses from a surface's answers.
struct SwapchainSettings {
    VkSurfaceFormatKHR format{};
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkExtent2D extent{};
    VkCompositeAlphaFlagBitsKHR compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    uint32_t imageCount = 0;
};
SwapchainSettings chooseSwapchainSettings(const VkSurfaceCapabilitiesKHR& capabilities,
                                          const std::vector<VkSurfaceFormatKHR>& formats,
                                          const std::vector<VkPresentModeKHR>& modes, bool vsync,
                                          uint32_t width, uint32_t height);

// Records one vkCmdPipelineBarrier2 with one image barrier (all commands both sides; base level
// and layer 0).
void imageLayoutBarrier(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                        VkImageLayout to, uint32_t levels, uint32_t layers);
// The same over the levels from baseLevel.
void imageRangeBarrier(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                       VkImageLayout to, uint32_t baseLevel, uint32_t levels, uint32_t layers);
// The Context window's framebuffer size, negative values counting as 0 (0 x 0 without a window).
void windowFramebufferSize(uint32_t& width, uint32_t& height);

// The deferred release of GPU objects: `release` runs once the GPU has finished the commands of
// the frame slot that records now (a frame is begun when none is open).
void deferRelease(std::function<void()> release);
// The swapchain's semaphores destroyed and its image list emptied; the swapchain itself too when
// asked.
void releaseSwapchain(bool destroySwapchain);
void waitIdleAndReleaseSwapchain();

}  // namespace drovik::vulkan
