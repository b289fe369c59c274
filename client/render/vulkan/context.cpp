#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_state.h"

#include "client/render/vulkan/vk_functions.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace drovik::vulkan {

#define DROVIK_VK_DEFINE(name) PFN_##name name = nullptr;
DROVIK_VK_ALL_FUNCTIONS(DROVIK_VK_DEFINE)
#undef DROVIK_VK_DEFINE

namespace {

uint32_t validationMessages = 0;
LoaderWrapper loaderWrapper = nullptr;

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Appends " name" to `missing` for a null pointer.
template <typename Fn>
void noteMissing(Fn pointer, const char* name, std::string& missing) {
    if (pointer == nullptr) {
        missing += ' ';
        missing += name;
    }
}

void forgetLoader() {
    vkGetInstanceProcAddr = nullptr;
#define DROVIK_VK_FORGET(name) name = nullptr;
    DROVIK_VK_LOADER_FUNCTIONS(DROVIK_VK_FORGET)
#undef DROVIK_VK_FORGET
}

std::vector<VkExtensionProperties> instanceExtensions() {
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> list(count);
    if (count > 0) vkEnumerateInstanceExtensionProperties(nullptr, &count, list.data());
    list.resize(count);
    return list;
}

std::vector<VkLayerProperties> instanceLayers() {
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> list(count);
    if (count > 0) vkEnumerateInstanceLayerProperties(&count, list.data());
    list.resize(count);
    return list;
}

bool validationAsked() {
    const char* value = std::getenv("DROVIK_VK_VALIDATION");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

int typeRank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    default: return 0;
    }
}

bool hasFeatures(VkFormatFeatureFlags have, VkFormatFeatureFlags want) { return (have & want) == want; }

// The first failed test of a device as its verdict sentence; empty when the device is usable,
// with `choice` filled.
std::string judgeDevice(VkPhysicalDevice device, VkSurfaceKHR surface, DeviceChoice& choice) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(device, &properties);
    const std::string name = properties.deviceName;
    if (properties.apiVersion < VK_API_VERSION_1_3) {
        return name + " is Vulkan " + std::to_string(VK_API_VERSION_MAJOR(properties.apiVersion)) + "." +
               std::to_string(VK_API_VERSION_MINOR(properties.apiVersion)) + " (1.3 is needed)";
    }
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &features13;
    vkGetPhysicalDeviceFeatures2(device, &features);
    if (!features13.dynamicRendering || !features13.synchronization2)
        return name + " has no dynamic rendering / synchronization2";
    if (surface != VK_NULL_HANDLE) {
        uint32_t count = 0;
        vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
        std::vector<VkExtensionProperties> extensions(count);
        if (count > 0) vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data());
        extensions.resize(count);
        bool swapchain = false;
        for (const VkExtensionProperties& e : extensions)
            if (std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0) swapchain = true;
        if (!swapchain) return name + " cannot show frames (no swapchain)";
    }
    auto formatProperties = [device](VkFormat format) {
        VkFormatProperties out{};
        vkGetPhysicalDeviceFormatProperties(device, format, &out);
        return out;
    };
    for (VkFormat format : {VK_FORMAT_R16G16_SSCALED, VK_FORMAT_R16G16B16A16_SSCALED})
        if (!hasFeatures(formatProperties(format).bufferFeatures, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT))
            return name + " cannot read 16-bit scaled vertex data";
    const VkFormatFeatureFlags sampled =
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    if (!hasFeatures(formatProperties(VK_FORMAT_R8G8B8A8_UNORM).optimalTilingFeatures,
                     sampled | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT |
                         VK_FORMAT_FEATURE_BLIT_DST_BIT) ||
        !hasFeatures(formatProperties(VK_FORMAT_R8_UNORM).optimalTilingFeatures, sampled) ||
        !hasFeatures(formatProperties(VK_FORMAT_R16G16B16A16_SFLOAT).optimalTilingFeatures, sampled))
        return name + " lacks a texture format";
    bool depthFound = false;
    for (VkFormat format : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT}) {
        if (hasFeatures(formatProperties(format).optimalTilingFeatures, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
            choice.depthFormat = format;
            choice.depthAspect = format == VK_FORMAT_D32_SFLOAT
                                     ? VK_IMAGE_ASPECT_DEPTH_BIT
                                     : VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
            depthFound = true;
            break;
        }
    }
    if (!depthFound) return name + " has no depth format";
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    if (familyCount > 0) vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
    families.resize(familyCount);
    bool queueFound = false;
    for (uint32_t i = 0; i < families.size() && !queueFound; ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0 || families[i].queueCount == 0) continue;
        if (surface != VK_NULL_HANDLE) {
            VkBool32 supported = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &supported);
            if (!supported) continue;
        }
        choice.queueFamily = i;
        queueFound = true;
    }
    if (!queueFound)
        return name + " has no queue that draws" + (surface != VK_NULL_HANDLE ? " and shows frames" : "");
    VkPhysicalDeviceFeatures2 plain{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    vkGetPhysicalDeviceFeatures2(device, &plain);
    choice.physicalDevice = device;
    choice.properties = properties;
    choice.multiDrawIndirect = plain.features.multiDrawIndirect == VK_TRUE;
    choice.drawIndirectFirstInstance = plain.features.drawIndirectFirstInstance == VK_TRUE;
    return {};
}

}  // namespace

size_t SamplerSetKeyHash::operator()(const SamplerSetKey& key) const {
    uint64_t h = 0x14650fb0739d0383ull;
    for (size_t j = 0; j < 8; ++j) h = ((h ^ key.imageView[j]) * 0x100000001b3ull ^ key.sampler[j]) * 0x100000001b3ull;
    return static_cast<size_t>(h);
}

void FrameSlot::runPendingWork() {
    // A callback may queue more work on another slot, never on this list while it runs: move
    // the lists out first.
    std::vector<std::function<void()>> readbacks = std::move(queryReadbacks);
    queryReadbacks.clear();
    for (auto& work : readbacks) work();
    std::vector<std::function<void()>> pending = std::move(releases);
    releases.clear();
    for (auto& release : pending) release();
}

Context& context() {
    static Context record;
    return record;
}

Swapchain& swapchain() {
    static Swapchain record;
    return record;
}

void check(VkResult result, const char* call) {
    if (result == VK_SUCCESS) return;
    throw std::runtime_error(std::string("Vulkan: ") + call + " failed (" + resultName(result) + ")");
}

const char* resultName(VkResult result) {
    switch (result) {
#define DROVIK_VK_RESULT(name) \
    case name: return #name;
        DROVIK_VK_RESULT(VK_SUCCESS)
        DROVIK_VK_RESULT(VK_NOT_READY)
        DROVIK_VK_RESULT(VK_TIMEOUT)
        DROVIK_VK_RESULT(VK_SUBOPTIMAL_KHR)
        DROVIK_VK_RESULT(VK_ERROR_OUT_OF_HOST_MEMORY)
        DROVIK_VK_RESULT(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        DROVIK_VK_RESULT(VK_ERROR_INITIALIZATION_FAILED)
        DROVIK_VK_RESULT(VK_ERROR_DEVICE_LOST)
        DROVIK_VK_RESULT(VK_ERROR_MEMORY_MAP_FAILED)
        DROVIK_VK_RESULT(VK_ERROR_LAYER_NOT_PRESENT)
        DROVIK_VK_RESULT(VK_ERROR_EXTENSION_NOT_PRESENT)
        DROVIK_VK_RESULT(VK_ERROR_FEATURE_NOT_PRESENT)
        DROVIK_VK_RESULT(VK_ERROR_INCOMPATIBLE_DRIVER)
        DROVIK_VK_RESULT(VK_ERROR_TOO_MANY_OBJECTS)
        DROVIK_VK_RESULT(VK_ERROR_FORMAT_NOT_SUPPORTED)
        DROVIK_VK_RESULT(VK_ERROR_SURFACE_LOST_KHR)
        DROVIK_VK_RESULT(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
        DROVIK_VK_RESULT(VK_ERROR_OUT_OF_DATE_KHR)
#undef DROVIK_VK_RESULT
    default: return "a Vulkan error";
    }
}

int32_t findMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags excluded) {
    const VkPhysicalDeviceMemoryProperties& memory = context().memoryProperties;
    for (uint32_t i = 0; i < memory.memoryTypeCount && i < 32; ++i) {
        if ((typeBits & (1u << i)) == 0) continue;
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & required) == required && (flags & excluded) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

bool foldsUniformBuffers(const VkPhysicalDeviceProperties& properties) {
    constexpr uint32_t kMesaVendor = 0x10005;
    return properties.vendorID == kMesaVendor && properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

const char* vendorNameOf(uint32_t vendorId) {
    switch (vendorId) {
    case 0x1002: return "AMD";
    case 0x106B: return "Apple";
    case 0x10DE: return "NVIDIA";
    case 0x13B5: return "ARM";
    case 0x5143: return "Qualcomm";
    case 0x8086: return "Intel";
    case 0x10005: return "Mesa";
    default: return "Unknown";
    }
}

std::string versionText(uint32_t version) {
    return std::to_string((version >> 22) & 0x7F) + "." + std::to_string((version >> 12) & 0x3FF) + "." +
           std::to_string(version & 0xFFF);
}

const std::string& deviceName() { return context().deviceName; }
const std::string& apiVersionText() { return context().apiVersionText; }
uint32_t validationErrorCount() { return context().validationErrors; }
uint32_t validationMessageCountForTesting() { return validationMessages; }

void setLoaderWrapperForTesting(LoaderWrapper wrapper) {
    loaderWrapper = wrapper;
    forgetLoader();
}

bool loadLoader(std::string& reason) {
    if (vkGetInstanceProcAddr != nullptr) return true;
    if (glfwVulkanSupported() != GLFW_TRUE) {
        reason = "no Vulkan loader on this PC (vulkan-1.dll / libvulkan.so.1)";
        return false;
    }
    // GLFW closes the loader when it terminates, and a later window opens it again: one more
    // reference of our own keeps the resolved pointers valid for the rest of the process.
    dlopen("libvulkan.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    auto proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(glfwGetInstanceProcAddress(nullptr, "vkGetInstanceProcAddr"));
    if (proc != nullptr && loaderWrapper != nullptr) proc = loaderWrapper(proc);
    if (proc == nullptr) {
        reason = "the Vulkan loader does not give out vkGetInstanceProcAddr";
        return false;
    }
    vkGetInstanceProcAddr = proc;
    std::string missing;
#define DROVIK_VK_RESOLVE(name)                                                         \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(VK_NULL_HANDLE, #name)); \
    noteMissing(name, #name, missing);
    DROVIK_VK_LOADER_FUNCTIONS(DROVIK_VK_RESOLVE)
#undef DROVIK_VK_RESOLVE
    if (!missing.empty()) {
        reason = "the Vulkan loader is missing:" + missing;
        forgetLoader();
        return false;
    }
    return true;
}

bool loadInstanceFunctions(VkInstance instance, bool present, bool validation, std::string& reason) {
    std::string missing;
#define DROVIK_VK_RESOLVE(name)                                                    \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name)); \
    noteMissing(name, #name, missing);
    DROVIK_VK_INSTANCE_FUNCTIONS(DROVIK_VK_RESOLVE)
    if (present) {
        DROVIK_VK_SURFACE_FUNCTIONS(DROVIK_VK_RESOLVE)
    }
    if (validation) {
        DROVIK_VK_DEBUG_FUNCTIONS(DROVIK_VK_RESOLVE)
    }
#undef DROVIK_VK_RESOLVE
    if (!missing.empty()) {
        reason = "the Vulkan instance is missing:" + missing;
        return false;
    }
    return true;
}

bool loadDeviceFunctions(VkDevice device, bool present, std::string& reason) {
    std::string missing;
#define DROVIK_VK_RESOLVE(name)                                                \
    name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(device, #name)); \
    noteMissing(name, #name, missing);
    DROVIK_VK_DEVICE_FUNCTIONS(DROVIK_VK_RESOLVE)
    if (present) {
        DROVIK_VK_SWAPCHAIN_FUNCTIONS(DROVIK_VK_RESOLVE)
    }
#undef DROVIK_VK_RESOLVE
    if (!missing.empty()) {
        reason = "the Vulkan device is missing:" + missing;
        return false;
    }
    return true;
}

void clearFunctions() {
#define DROVIK_VK_CLEAR(name) name = nullptr;
    DROVIK_VK_INSTANCE_FUNCTIONS(DROVIK_VK_CLEAR)
    DROVIK_VK_SURFACE_FUNCTIONS(DROVIK_VK_CLEAR)
    DROVIK_VK_DEBUG_FUNCTIONS(DROVIK_VK_CLEAR)
    DROVIK_VK_DEVICE_FUNCTIONS(DROVIK_VK_CLEAR)
    DROVIK_VK_SWAPCHAIN_FUNCTIONS(DROVIK_VK_CLEAR)
#undef DROVIK_VK_CLEAR
}

VKAPI_ATTR VkBool32 VKAPI_CALL debugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                            void*) {
    const bool error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    const bool warning = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) != 0;
    if (!error && !warning) return VK_FALSE;
    if (error) ++context().validationErrors;
    ++validationMessages;
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no text)";
    std::fprintf(stderr, "[vulkan] validation %s: %s\n", error ? "ERROR" : "warning", text);
    return VK_FALSE;
}

bool createInstance(bool present, std::string& reason) {
    Context& ctx = context();
    std::vector<const char*> extensions;
    if (present) {
        uint32_t count = 0;
        const char** names = glfwGetRequiredInstanceExtensions(&count);
        if (names == nullptr) {
            reason = "this window system cannot show Vulkan frames";
            return false;
        }
        extensions.assign(names, names + count);
    }
    ctx.validation = false;
    std::vector<const char*> layers;
    if (validationAsked()) {
        bool layer = false, debugUtils = false;
        for (const VkLayerProperties& l : instanceLayers())
            if (std::strcmp(l.layerName, kValidationLayer) == 0) layer = true;
        for (const VkExtensionProperties& e : instanceExtensions())
            if (std::strcmp(e.extensionName, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0) debugUtils = true;
        if (layer && debugUtils) {
            layers.push_back(kValidationLayer);
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
            ctx.validation = true;
        } else {
            std::fputs("[vulkan] DROVIK_VK_VALIDATION is set but the validation layer is not installed\n", stderr);
        }
    }
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Drovik";
    app.applicationVersion = 1;
    app.pEngineName = "Drovik";
    app.engineVersion = 1;
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    const VkResult result = vkCreateInstance(&info, nullptr, &ctx.instance);
    if (result != VK_SUCCESS) {
        reason = std::string("vkCreateInstance failed (") + resultName(result) + ")";
        ctx.instance = VK_NULL_HANDLE;
        return false;
    }
    if (!loadInstanceFunctions(ctx.instance, present, ctx.validation, reason)) return false;
    if (ctx.validation) {
        VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        messenger.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        messenger.pfnUserCallback = debugMessage;
        if (vkCreateDebugUtilsMessengerEXT(ctx.instance, &messenger, nullptr, &ctx.messenger) != VK_SUCCESS)
            ctx.messenger = VK_NULL_HANDLE;
    }
    return true;
}

bool chooseDevice(VkInstance instance, VkSurfaceKHR surface, DeviceChoice& out, std::string& reason) {
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (count > 0) vkEnumeratePhysicalDevices(instance, &count, devices.data());
    devices.resize(count);
    if (devices.empty()) {
        reason = "no Vulkan device";
        return false;
    }
    const char* filterValue = std::getenv("DROVIK_VK_DEVICE");
    const std::string filter = filterValue != nullptr ? filterValue : "";
    std::string verdicts;
    bool chosen = false;
    DeviceChoice best;
    for (VkPhysicalDevice device : devices) {
        DeviceChoice candidate;
        const std::string verdict = judgeDevice(device, surface, candidate);
        if (!verdict.empty()) {
            if (!verdicts.empty()) verdicts += "; ";
            verdicts += verdict;
            continue;
        }
        if (!filter.empty() && std::string(candidate.properties.deviceName).find(filter) == std::string::npos) continue;
        if (!chosen || typeRank(candidate.properties.deviceType) > typeRank(best.properties.deviceType)) {
            best = candidate;
            chosen = true;
        }
    }
    if (!chosen) {
        reason = verdicts.empty() ? "no device with that name" : verdicts;
        return false;
    }
    out = best;
    return true;
}

bool createContext(GLFWwindow* window, bool present, std::string& reason) {
    Context& ctx = context();
    ctx = Context{};
    ctx.window = window;
    ctx.present = window != nullptr && present;
    auto fail = [] {
        destroyContext();
        return false;
    };
    if (!loadLoader(reason)) return fail();
    if (!createInstance(ctx.present, reason)) return fail();
    if (ctx.present) {
        const VkResult result = glfwCreateWindowSurface(ctx.instance, window, nullptr, &ctx.surface);
        if (result != VK_SUCCESS) {
            ctx.surface = VK_NULL_HANDLE;
            reason = std::string("the window has no Vulkan surface (") + resultName(result) + ")";
            return fail();
        }
    }
    DeviceChoice choice;
    if (!chooseDevice(ctx.instance, ctx.surface, choice, reason)) return fail();
    ctx.physicalDevice = choice.physicalDevice;
    ctx.queueFamily = choice.queueFamily;
    ctx.properties = choice.properties;
    ctx.multiDrawIndirect = choice.multiDrawIndirect;
    ctx.drawIndirectFirstInstance = choice.drawIndirectFirstInstance;
    ctx.depthFormat = choice.depthFormat;
    ctx.depthAspect = choice.depthAspect;
    vkGetPhysicalDeviceMemoryProperties(ctx.physicalDevice, &ctx.memoryProperties);
    ctx.deviceName = ctx.properties.deviceName;
    ctx.vendorName = vendorNameOf(ctx.properties.vendorID);
    ctx.apiVersionText = versionText(ctx.properties.apiVersion);
    ctx.storageBlockBinding = foldsUniformBuffers(ctx.properties);
    {
        const VkPhysicalDeviceLimits& limits = ctx.properties.limits;
        ctx.uniformSliceAlignment = std::max<uint64_t>(16, limits.minUniformBufferOffsetAlignment);
        if (ctx.storageBlockBinding)
            ctx.uniformSliceAlignment = std::max<uint64_t>(ctx.uniformSliceAlignment, limits.minStorageBufferOffsetAlignment);
    }

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = ctx.queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    features13.synchronization2 = VK_TRUE;
    features13.dynamicRendering = VK_TRUE;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &features13;
    features.features.multiDrawIndirect = ctx.multiDrawIndirect ? VK_TRUE : VK_FALSE;
    features.features.drawIndirectFirstInstance = ctx.drawIndirectFirstInstance ? VK_TRUE : VK_FALSE;
    const char* swapchainExtension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.pNext = &features;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = ctx.present ? 1 : 0;
    deviceInfo.ppEnabledExtensionNames = ctx.present ? &swapchainExtension : nullptr;
    const VkResult result = vkCreateDevice(ctx.physicalDevice, &deviceInfo, nullptr, &ctx.device);
    if (result != VK_SUCCESS) {
        ctx.device = VK_NULL_HANDLE;
        reason = std::string("vkCreateDevice failed (") + resultName(result) + ")";
        return fail();
    }
    if (!loadDeviceFunctions(ctx.device, ctx.present, reason)) return fail();
    vkGetDeviceQueue(ctx.device, ctx.queueFamily, 0, &ctx.queue);

    try {
        VkDescriptorSetLayoutBinding uniform[2]{};
        for (uint32_t i = 0; i < 2; ++i) {
            uniform[i].binding = i;
            uniform[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
            uniform[i].descriptorCount = 1;
            uniform[i].stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        }
        VkDescriptorSetLayoutCreateInfo uniformInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        uniformInfo.bindingCount = ctx.storageBlockBinding ? 2 : 1;
        uniformInfo.pBindings = uniform;
        check(vkCreateDescriptorSetLayout(ctx.device, &uniformInfo, nullptr, &ctx.uniformSetLayout),
              "vkCreateDescriptorSetLayout");

        VkDescriptorSetLayoutBinding samplers[8]{};
        for (uint32_t i = 0; i < 8; ++i) {
            samplers[i].binding = i;
            samplers[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            samplers[i].descriptorCount = 1;
            samplers[i].stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        }
        VkDescriptorSetLayoutCreateInfo samplerInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        samplerInfo.bindingCount = 8;
        samplerInfo.pBindings = samplers;
        check(vkCreateDescriptorSetLayout(ctx.device, &samplerInfo, nullptr, &ctx.samplerSetLayout),
              "vkCreateDescriptorSetLayout");

        const VkDescriptorSetLayout setLayouts[2] = {ctx.uniformSetLayout, ctx.samplerSetLayout};
        VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        layoutInfo.setLayoutCount = 2;
        layoutInfo.pSetLayouts = setLayouts;
        check(vkCreatePipelineLayout(ctx.device, &layoutInfo, nullptr, &ctx.pipelineLayout), "vkCreatePipelineLayout");

        VkPipelineCacheCreateInfo cacheInfo{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
        check(vkCreatePipelineCache(ctx.device, &cacheInfo, nullptr, &ctx.vkPipelineCache), "vkCreatePipelineCache");

        for (FrameSlot& slot : ctx.frames) {
            VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
            poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
            poolInfo.queueFamilyIndex = ctx.queueFamily;
            check(vkCreateCommandPool(ctx.device, &poolInfo, nullptr, &slot.commandPool), "vkCreateCommandPool");
            VkCommandBufferAllocateInfo bufferInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
            bufferInfo.commandPool = slot.commandPool;
            bufferInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            bufferInfo.commandBufferCount = 1;
            check(vkAllocateCommandBuffers(ctx.device, &bufferInfo, &slot.commandBuffer), "vkAllocateCommandBuffers");
            VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
            check(vkCreateFence(ctx.device, &fenceInfo, nullptr, &slot.fence), "vkCreateFence");
            VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
            check(vkCreateSemaphore(ctx.device, &semaphoreInfo, nullptr, &slot.imageAvailable), "vkCreateSemaphore");
            VkQueryPoolCreateInfo queryInfo{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
            queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
            queryInfo.queryCount = 64;
            check(vkCreateQueryPool(ctx.device, &queryInfo, nullptr, &slot.queryPool), "vkCreateQueryPool");
        }
    } catch (const std::exception& error) {
        reason = error.what();
        return fail();
    }
    return true;
}

void destroyContext() {
    Context& ctx = context();
    // After a refused start some pointers may be missing: each call is made only when resolved.
    if (ctx.device != VK_NULL_HANDLE && vkDestroyDevice != nullptr) {
        if (vkDeviceWaitIdle != nullptr) vkDeviceWaitIdle(ctx.device);
        for (FrameSlot& slot : ctx.frames) {
            slot.runPendingWork();
            slot.uploads.releaseAll();
            for (VkDescriptorPool pool : slot.descriptorPools) vkDestroyDescriptorPool(ctx.device, pool, nullptr);
            slot.descriptorPools.clear();
            if (slot.queryPool != VK_NULL_HANDLE) vkDestroyQueryPool(ctx.device, slot.queryPool, nullptr);
            if (slot.imageAvailable != VK_NULL_HANDLE) vkDestroySemaphore(ctx.device, slot.imageAvailable, nullptr);
            if (slot.fence != VK_NULL_HANDLE) vkDestroyFence(ctx.device, slot.fence, nullptr);
            if (slot.commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(ctx.device, slot.commandPool, nullptr);
        }
        destroySamplerCache();
        if (ctx.vkPipelineCache != VK_NULL_HANDLE) vkDestroyPipelineCache(ctx.device, ctx.vkPipelineCache, nullptr);
        if (ctx.pipelineLayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(ctx.device, ctx.pipelineLayout, nullptr);
        if (ctx.samplerSetLayout != VK_NULL_HANDLE)
            vkDestroyDescriptorSetLayout(ctx.device, ctx.samplerSetLayout, nullptr);
        if (ctx.uniformSetLayout != VK_NULL_HANDLE)
            vkDestroyDescriptorSetLayout(ctx.device, ctx.uniformSetLayout, nullptr);
        vkDestroyDevice(ctx.device, nullptr);
    }
    if (ctx.instance != VK_NULL_HANDLE) {
        if (ctx.surface != VK_NULL_HANDLE && vkDestroySurfaceKHR != nullptr) vkDestroySurfaceKHR(ctx.instance, ctx.surface, nullptr);
        if (ctx.messenger != VK_NULL_HANDLE && vkDestroyDebugUtilsMessengerEXT != nullptr)
            vkDestroyDebugUtilsMessengerEXT(ctx.instance, ctx.messenger, nullptr);
        if (vkDestroyInstance != nullptr) vkDestroyInstance(ctx.instance, nullptr);
    }
    const uint32_t errors = ctx.validationErrors;
    const bool validation = ctx.validation;
    ctx = Context{};
    ctx.validationErrors = errors;
    ctx.validation = validation;
    clearFunctions();
}

bool probeDevice(std::string& out) {
    bool chosen = false;
    if (loadLoader(out)) {
        Context& ctx = context();
        ctx = Context{};
        if (createInstance(false, out)) {
            DeviceChoice choice;
            if (chooseDevice(ctx.instance, VK_NULL_HANDLE, choice, out)) {
                chosen = true;
                out = std::string(choice.properties.deviceName) + " (Vulkan " +
                      std::to_string(VK_API_VERSION_MAJOR(choice.properties.apiVersion)) + "." +
                      std::to_string(VK_API_VERSION_MINOR(choice.properties.apiVersion)) + ")";
            }
        }
        if (ctx.messenger != VK_NULL_HANDLE && vkDestroyDebugUtilsMessengerEXT != nullptr)
            vkDestroyDebugUtilsMessengerEXT(ctx.instance, ctx.messenger, nullptr);
        if (ctx.instance != VK_NULL_HANDLE && vkDestroyInstance != nullptr) vkDestroyInstance(ctx.instance, nullptr);
        ctx = Context{};
        clearFunctions();
    }
    return chosen;
}

}  // namespace drovik::vulkan
