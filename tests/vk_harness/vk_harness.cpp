/*
 * Puts counting hooks between the back end and the Vulkan driver, and supplies the contexts,
 * windows, pixel readers and fixture for tests. While a VkSpy lives, lookups go through
 * spyGetInstanceProcAddr and spyGetDeviceProcAddr, which hand out Hook::call for functions in the
 * back end's lists. Such a call is recorded, then answered by an injected result, a replacement or
 * the driver; driver calls that make or destroy handles update the spy's ledger. The hooks find
 * the spy through activeSpy, so one can exist at a time, and it has to be made before the context
 * it watches.
 */
#include "tests/vk_harness/vk_harness.h"

#include "client/render/vulkan/backbuffer.h"
#include "client/render/vulkan/context.h"
#include "client/render/vulkan/program.h"
#include "client/render/vulkan/vk_functions.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace drovik::vktest {

const char* const kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

namespace {

// Before any test: only lavapipe, validation on, unless the environment says otherwise (a test's
// child that names another driver file).
[[maybe_unused]] const bool environmentSet = [] {
    setenv("VK_ICD_FILENAMES", kLavapipeIcd, 0);
    setenv("DROVIK_VK_VALIDATION", "1", 0);
    // Mesa's device-selection layer would reorder devices; nothing here needs it.
    setenv("NODEVICE_SELECT", "1", 0);
    // The loader unloads the driver and the layer with each instance; kept loaded, the leak
    // checker can name what they keep for the process (suppressed in the tests' main).
    for (const char* name : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"}) dlopen(name, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

// Null while no spy lives; the hooks test it at each call, as pointers to them can stay with the
// back end after the spy is gone.
VkSpy* activeSpy = nullptr;
PFN_vkGetInstanceProcAddr realGetInstanceProcAddr = nullptr;
PFN_vkGetDeviceProcAddr realGetDeviceProcAddr = nullptr;

// The type-erased side of one Hook: realSlot is the address of its static real, filled when the
// name is looked up, and hook is its call.
struct HookEntry {
    void** realSlot;
    PFN_vkVoidFunction hook;
};
// The table is a static inside the function, so it is built when the first registered_ initialiser
// reaches for it, whatever the order of the statics.
std::unordered_map<std::string, HookEntry>& hooks() {
    static std::unordered_map<std::string, HookEntry> table;
    return table;
}

template <typename T>
uint64_t handleValue(T handle) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uint64_t>(handle);
    else return static_cast<uint64_t>(handle);
}

// "vkCreateFence" -> "Fence"; pipelines, memory and the rest the same way.
std::string handleType(std::string_view name) {
    // The made and the destroyed name must come out alike: vkAllocateMemory and vkFreeMemory both
    // give "Memory".
    for (std::string_view prefix : {"vkCreate", "vkDestroy", "vkAllocate", "vkFree"}) {
        if (name.substr(0, prefix.size()) == prefix) {
            std::string type(name.substr(prefix.size()));
            // vkCreateGraphicsPipelines makes several and vkDestroyPipeline destroys one, so the
            // plural is brought to the name the destroy gives.
            if (type == "GraphicsPipelines") type = "Pipeline";
            return type;
        }
    }
    return std::string(name);
}

// vkAllocateMemory is the one allocation counted: command buffers and descriptor sets go with
// their pools and are left out, here and in isDestroy.
bool isCreate(std::string_view name) {
    return name.substr(0, 8) == "vkCreate" || name == "vkAllocateMemory";
}
bool isDestroy(std::string_view name) { return name.substr(0, 9) == "vkDestroy" || name == "vkFreeMemory"; }

// Name is part of the type so that two functions with the same signature still get a real pointer
// of their own.
template <typename Pfn, const char* Name>
struct Hook;

template <typename R, typename... A, const char* Name>
struct Hook<R (*)(A...), Name> {
    using Pfn = R (*)(A...);
    static inline Pfn real = nullptr;

    // Keeps the books for one call from its arguments. It is compiled for each hooked signature,
    // so the if constexpr tests remove code that would not compile for some of them, and the name
    // decides at run time.
    static void ledger(std::tuple<A...>& args) {
        constexpr size_t n = sizeof...(A);
        const std::string_view name = Name;
        if (name == "vkDestroySurfaceKHR") return;  // surfaces are GLFW's
        if constexpr (n >= 2) {
            if (isCreate(name)) {
                using Last = std::tuple_element_t<n - 1, std::tuple<A...>>;
                // A create function writes its handle through the last parameter, so that must be
                // a pointer to a handle, itself a pointer type here.
                if constexpr (std::is_pointer_v<Last> && std::is_pointer_v<std::remove_pointer_t<Last>>) {
                    Last out = std::get<n - 1>(args);
                    if (out == nullptr) return;
                    size_t count = 1;
                    if constexpr (n >= 3 && std::is_integral_v<std::tuple_element_t<2, std::tuple<A...>>>) {
                        // Its third parameter is the number of pipelines: a call with 3 has 3
                        // handles at out; other creates write one.
                        if (name == "vkCreateGraphicsPipelines") count = std::get<2>(args);
                    }
                    for (size_t i = 0; i < count; ++i)
                        if (out[i] != nullptr) activeSpy->madeHandle(handleType(name), handleValue(out[i]));
                }
            } else if (isDestroy(name)) {
                // An instance or a device is destroyed through its own first argument; the others
                // pass the owner first and the handle second, as vkDestroyFence(device, fence,
                // ...) does.
                const bool own = name == "vkDestroyInstance" || name == "vkDestroyDevice";
                uint64_t handle = own ? handleValue(std::get<0>(args)) : handleValue(std::get<1>(args));
                // Vulkan allows destroying a null handle, which does nothing and must not count as
                // a stray destroy.
                if (handle != 0) activeSpy->destroyedHandle(handleType(name), handle);
            }
        }
    }

    // Stands in for one Vulkan function. The order matters: the call is recorded even when it does
    // not reach the driver, an injected result goes before a replacement, and calls answered by
    // either leave the ledger alone.
    static R call(A... a) {
        VkSpy* spy = activeSpy;
        if (spy == nullptr) return real(a...);  // a context that outlived its spy
        spy->record(Name);
        if constexpr (std::is_same_v<R, VkResult>) {
            // The out parameters stay as the caller left them when a result is injected.
            if (std::optional<VkResult> injected = spy->takeAnswer(Name)) return *injected;
        }
        if (const std::any* replacement = spy->replacementOf(Name)) {
            using Fn = std::function<R(A...)>;
            // The cast is null when the stored function has another signature, and the call then
            // goes on to the driver.
            if (const Fn* fn = std::any_cast<Fn>(replacement)) return (*fn)(a...);
        }
        std::tuple<A...> args(a...);
        if constexpr (std::is_void_v<R>) {
            if (isDestroy(Name)) ledger(args);  // before the driver forgets the handle
            real(a...);
            if (!isDestroy(Name)) ledger(args);
        } else {
            R result = real(a...);
            if constexpr (std::is_same_v<R, VkResult>) {
                if (result == VK_SUCCESS) ledger(args);
            } else {
                ledger(args);
            }
            return result;
        }
    }
};

// Makes one Hook per function and registers it under its name. The name needs an array of its own,
// as a string literal cannot be a template argument.
#define DROVIK_SPY_HOOK(name)                                                                            \
    constexpr char kHookName_##name[] = #name;                                                           \
    [[maybe_unused]] const bool registered_##name = [] {                                                 \
        using H = Hook<PFN_##name, kHookName_##name>;                                                    \
        hooks()[#name] = HookEntry{reinterpret_cast<void**>(&H::real), reinterpret_cast<PFN_vkVoidFunction>(&H::call)}; \
        return true;                                                                                     \
    }();
DROVIK_VK_LOADER_FUNCTIONS(DROVIK_SPY_HOOK)
DROVIK_VK_INSTANCE_FUNCTIONS(DROVIK_SPY_HOOK)
DROVIK_VK_SURFACE_FUNCTIONS(DROVIK_SPY_HOOK)
DROVIK_VK_DEBUG_FUNCTIONS(DROVIK_SPY_HOOK)
DROVIK_VK_DEVICE_FUNCTIONS(DROVIK_SPY_HOOK)
DROVIK_VK_SWAPCHAIN_FUNCTIONS(DROVIK_SPY_HOOK)
#undef DROVIK_SPY_HOOK

PFN_vkVoidFunction hookFor(const char* name, PFN_vkVoidFunction real) {
    // A function the driver lacks must still look absent; a hook in its place would call a null
    // pointer.
    if (real == nullptr) return nullptr;
    auto it = hooks().find(name);
    if (it == hooks().end()) return real;
    *it->second.realSlot = reinterpret_cast<void*>(real);
    return it->second.hook;
}

PFN_vkVoidFunction spyGetDeviceProcAddr(VkDevice device, const char* name) {
    // With no spy, or for a hidden name, the lookup answers null, as it does for a function that
    // does not exist.
    if (activeSpy == nullptr || activeSpy->hidden(name)) return nullptr;
    return hookFor(name, realGetDeviceProcAddr(device, name));
}

PFN_vkVoidFunction spyGetInstanceProcAddr(VkInstance instance, const char* name) {
    if (activeSpy == nullptr || activeSpy->hidden(name)) return nullptr;
    // Handing out the real one would let later lookups pass by the hooks.
    if (std::strcmp(name, "vkGetInstanceProcAddr") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&spyGetInstanceProcAddr);
    PFN_vkVoidFunction real = realGetInstanceProcAddr(instance, name);
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) {
        // Two layers from here on: the back end calls the hook, which counts; the hook calls
        // spyGetDeviceProcAddr, which picks the hooks; and that asks the pointer kept here.
        realGetDeviceProcAddr = reinterpret_cast<PFN_vkGetDeviceProcAddr>(real);
        if (real == nullptr) return nullptr;
        // The back end calls vkGetDeviceProcAddr through its own pointer: count it too.
        auto it = hooks().find(name);
        *it->second.realSlot = reinterpret_cast<void*>(&spyGetDeviceProcAddr);
        return it->second.hook;
    }
    return hookFor(name, real);
}

PFN_vkGetInstanceProcAddr wrapLoader(PFN_vkGetInstanceProcAddr real) {
    realGetInstanceProcAddr = real;
    return &spyGetInstanceProcAddr;
}

// Made-up handles that are distinct and not null: index 0 gives 0x5C0000, index 2 gives 0x5C0020.
// The driver does not know them, so they may go just to functions that scriptDevices replaces.
VkPhysicalDevice scriptedHandle(size_t index) { return reinterpret_cast<VkPhysicalDevice>(0x5C0000 + 16 * index); }

}  // namespace

// ---- VkSpy ----

VkSpy::VkSpy() {
    if (activeSpy != nullptr) throw std::logic_error("one VkSpy at a time");
    activeSpy = this;
    vulkan::setLoaderWrapperForTesting(&wrapLoader);
}

// A context may still be alive here: its hooks then go straight to the driver, and what it
// destroys later is not in this ledger.
VkSpy::~VkSpy() {
    vulkan::setLoaderWrapperForTesting(nullptr);
    activeSpy = nullptr;
}

VkSpy* VkSpy::current() { return activeSpy; }

// Works on later lookups; a pointer already handed out stays usable, so hide a name before the
// context is made.
void VkSpy::hide(const std::string& name) { hidden_.insert(name); }

// The number counts down with each call: 2 answers twice, 0 not at all, and a negative number for
// as long as the entry stands. A second answer for the same name replaces the first.
void VkSpy::answer(const std::string& name, VkResult result, int times) { answers_[name] = {result, times}; }

bool VkSpy::hidden(const char* name) const { return hidden_.count(name) != 0; }

void VkSpy::record(const char* name) {
    ++counts_[name];
    calls_.emplace_back(name);
}

std::optional<VkResult> VkSpy::takeAnswer(const char* name) {
    auto it = answers_.find(name);
    if (it == answers_.end() || it->second.second == 0) return std::nullopt;
    if (it->second.second > 0) --it->second.second;
    return it->second.first;
}

const std::any* VkSpy::replacementOf(const char* name) const {
    auto it = replacements_.find(name);
    return it == replacements_.end() ? nullptr : &it->second;
}

// Null for a name outside the lists and for one that has not been looked up yet.
void* VkSpy::realOf(const std::string& name) const {
    auto it = hooks().find(name);
    return it == hooks().end() ? nullptr : *it->second.realSlot;
}

void VkSpy::madeHandle(const std::string& type, uint64_t handle) {
    live_[type].insert(handle);
    ++made_[type];
}

// Stray means a handle that was not seen being made or was destroyed before.
void VkSpy::destroyedHandle(const std::string& type, uint64_t handle) {
    auto it = live_.find(type);
    if (it == live_.end() || it->second.erase(handle) == 0) ++strayDestroys_;
}

size_t VkSpy::count(const std::string& name) const {
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

size_t VkSpy::live(const std::string& type) const {
    auto it = live_.find(type);
    return it == live_.end() ? 0 : it->second.size();
}

size_t VkSpy::liveTotal() const {
    size_t total = 0;
    for (const auto& [type, handles] : live_) total += handles.size();
    return total;
}

size_t VkSpy::made(const std::string& type) const {
    auto it = made_.find(type);
    return it == made_.end() ? 0 : it->second;
}

// Two fences left and one stray destroy read "Fence x2 stray destroys: 1".
std::string VkSpy::describeLedger() const {
    std::string text;
    for (const auto& [type, handles] : live_)
        if (!handles.empty()) text += type + " x" + std::to_string(handles.size()) + " ";
    if (strayDestroys_ > 0) text += "stray destroys: " + std::to_string(strayDestroys_);
    return text.empty() ? "empty" : text;
}

// Replaces the device queries so that they describe the given devices instead of the machine's.
// The replacements hold this and read devices_ at each call, so calling the method again changes
// the answers.
void VkSpy::scriptDevices(std::vector<ScriptedDevice> devices) {
    devices_ = std::move(devices);
    auto device = [this](VkPhysicalDevice handle) -> const ScriptedDevice& {
        for (size_t i = 0; i < devices_.size(); ++i)
            if (scriptedHandle(i) == handle) return devices_[i];
        throw std::logic_error("not a scripted device");
    };
    replace<PFN_vkEnumeratePhysicalDevices>(
        "vkEnumeratePhysicalDevices", [this](VkInstance, uint32_t* count, VkPhysicalDevice* out) {
            // Vulkan's two-step query: a null array asks for the count, the second call brings
            // room for that many entries.
            if (out == nullptr) {
                *count = static_cast<uint32_t>(devices_.size());
                return VK_SUCCESS;
            }
            const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(devices_.size()));
            for (uint32_t i = 0; i < n; ++i) out[i] = scriptedHandle(i);
            *count = n;
            // With 3 devices and room for 2, two are written and the result says that there was
            // more.
            return n < devices_.size() ? VK_INCOMPLETE : VK_SUCCESS;
        });
    replace<PFN_vkGetPhysicalDeviceProperties>(
        "vkGetPhysicalDeviceProperties", [device](VkPhysicalDevice handle, VkPhysicalDeviceProperties* out) {
            const ScriptedDevice& d = device(handle);
            *out = VkPhysicalDeviceProperties{};
            out->apiVersion = d.apiVersion;
            out->deviceType = d.type;
            out->vendorID = 0x10005;
            std::strncpy(out->deviceName, d.name.c_str(), VK_MAX_PHYSICAL_DEVICE_NAME_SIZE - 1);
        });
    replace<PFN_vkGetPhysicalDeviceFeatures2>(
        "vkGetPhysicalDeviceFeatures2", [device](VkPhysicalDevice handle, VkPhysicalDeviceFeatures2* out) {
            const ScriptedDevice& d = device(handle);
            out->features = VkPhysicalDeviceFeatures{};
            out->features.multiDrawIndirect = d.multiDrawIndirect;
            out->features.drawIndirectFirstInstance = d.drawIndirectFirstInstance;
            // Walks the caller's pNext chain and fills the Vulkan 1.3 struct where there is one;
            // structs of other types are left untouched.
            for (auto* next = static_cast<VkBaseOutStructure*>(out->pNext); next != nullptr; next = next->pNext) {
                if (next->sType != VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES) continue;
                auto* f13 = reinterpret_cast<VkPhysicalDeviceVulkan13Features*>(next);
                f13->dynamicRendering = d.dynamicRendering;
                f13->synchronization2 = d.synchronization2;
            }
        });
    replace<PFN_vkEnumerateDeviceExtensionProperties>(
        "vkEnumerateDeviceExtensionProperties",
        [device](VkPhysicalDevice handle, const char*, uint32_t* count, VkExtensionProperties* out) {
            const ScriptedDevice& d = device(handle);
            const uint32_t have = d.swapchain ? 1 : 0;
            if (out == nullptr) {
                *count = have;
                return VK_SUCCESS;
            }
            if (have > 0 && *count > 0) {
                out[0] = VkExtensionProperties{};
                std::strcpy(out[0].extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
            }
            *count = std::min(*count, have);
            return VK_SUCCESS;
        });
    replace<PFN_vkGetPhysicalDeviceFormatProperties>(
        "vkGetPhysicalDeviceFormatProperties", [device](VkPhysicalDevice handle, VkFormat format, VkFormatProperties* out) {
            const ScriptedDevice& d = device(handle);
            *out = VkFormatProperties{};
            // Without the depth bit, so that a colour format is not mistaken for a usable depth
            // format.
            const VkFormatFeatureFlags all = ~VkFormatFeatureFlags{0} & ~VkFormatFeatureFlags{VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT};
            switch (format) {
            case VK_FORMAT_R16G16_SSCALED:
            case VK_FORMAT_R16G16B16A16_SSCALED:
                if (d.scaledVertexData) out->bufferFeatures = VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT;
                break;
            case VK_FORMAT_R8G8B8A8_UNORM:
            case VK_FORMAT_R8_UNORM:
            case VK_FORMAT_R16G16B16A16_SFLOAT:
                if (d.textureFormats) out->optimalTilingFeatures = all;
                break;
            default:
                // A format that is not scripted keeps zero features, which means unsupported.
                for (VkFormat depth : d.depthFormats)
                    if (depth == format) out->optimalTilingFeatures = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
            }
        });
    replace<PFN_vkGetPhysicalDeviceQueueFamilyProperties>(
        "vkGetPhysicalDeviceQueueFamilyProperties",
        [device](VkPhysicalDevice handle, uint32_t* count, VkQueueFamilyProperties* out) {
            const ScriptedDevice& d = device(handle);
            if (out == nullptr) {
                *count = 2;
                return;
            }
            // A transfer-only family first, then the drawing one.
            const uint32_t n = std::min(*count, 2u);
            // Index 1 draws, so code that takes family 0 without looking gets one that cannot.
            // Without graphicsQueue neither family can draw.
            VkQueueFamilyProperties families[2]{};
            families[0].queueFlags = VK_QUEUE_TRANSFER_BIT;
            families[0].queueCount = 1;
            families[1].queueFlags = d.graphicsQueue ? VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT : VK_QUEUE_TRANSFER_BIT;
            families[1].queueCount = 1;
            for (uint32_t i = 0; i < n; ++i) out[i] = families[i];
            *count = n;
        });
    replace<PFN_vkGetPhysicalDeviceSurfaceSupportKHR>(
        "vkGetPhysicalDeviceSurfaceSupportKHR",
        [device](VkPhysicalDevice handle, uint32_t family, VkSurfaceKHR, VkBool32* supported) {
            *supported = device(handle).surfaceSupport && family == 1 ? VK_TRUE : VK_FALSE;
            return VK_SUCCESS;
        });
}

// The surface and device handles are ignored: whatever surface is asked about gets the scripted
// answer, read from surface_ at the call.
void VkSpy::scriptSurface(ScriptedSurface surface) {
    surface_ = std::move(surface);
    replace<PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR>(
        "vkGetPhysicalDeviceSurfaceCapabilitiesKHR",
        [this](VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR* out) {
            *out = surface_.capabilities;
            return VK_SUCCESS;
        });
    replace<PFN_vkGetPhysicalDeviceSurfaceFormatsKHR>(
        "vkGetPhysicalDeviceSurfaceFormatsKHR",
        [this](VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR* out) {
            if (out == nullptr) {
                *count = static_cast<uint32_t>(surface_.formats.size());
                return VK_SUCCESS;
            }
            *count = std::min<uint32_t>(*count, static_cast<uint32_t>(surface_.formats.size()));
            for (uint32_t i = 0; i < *count; ++i) out[i] = surface_.formats[i];
            return VK_SUCCESS;
        });
    replace<PFN_vkGetPhysicalDeviceSurfacePresentModesKHR>(
        "vkGetPhysicalDeviceSurfacePresentModesKHR",
        [this](VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkPresentModeKHR* out) {
            if (out == nullptr) {
                *count = static_cast<uint32_t>(surface_.modes.size());
                return VK_SUCCESS;
            }
            *count = std::min<uint32_t>(*count, static_cast<uint32_t>(surface_.modes.size()));
            for (uint32_t i = 0; i < *count; ++i) out[i] = surface_.modes[i];
            return VK_SUCCESS;
        });
}

// ---- Contexts ----

void initGlfw() {
    // Succeeds once per process. An exception leaves the static unset, so the next caller tries
    // again.
    static const bool ready = [] {
        if (glfwInit() != GLFW_TRUE) throw std::runtime_error("GLFW could not be initialised (no X display?)");
        return true;
    }();
    (void)ready;
}

HeadlessContext::HeadlessContext() {
    initGlfw();
    std::string reason;
    if (!vulkan::createContext(nullptr, false, reason)) throw std::runtime_error("no Vulkan context: " + reason);
}

namespace {
// What a shutdown destroys before the context: the Backbuffer and the swapchain a test made.
void destroyContextWhole() {
    if (vulkan::context().device != VK_NULL_HANDLE) {
        // The device must be idle first: Vulkan forbids destroying objects that pending work still
        // uses.
        vulkan::vkDeviceWaitIdle(vulkan::context().device);
        vulkan::destroyAllPipelines();
        vulkan::destroyBackbuffer();
        vulkan::waitIdleAndReleaseSwapchain();
    }
    vulkan::destroyContext();
}
}  // namespace

HeadlessContext::~HeadlessContext() { destroyContextWhole(); }

GLFWwindow* makeVulkanWindow(int width, int height, bool visible) {
    initGlfw();
    // GLFW's hints stay set between windows, so those of an earlier window would otherwise carry
    // over.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(width, height, "drovik-vk-test", nullptr, nullptr);
    if (window == nullptr) throw std::runtime_error("no window on this display");
    // Other tests' windows open at the top left of the shared display; ours keep to the bottom
    // row, one place per shard of the program, where reading one back sees only its own pixels.
    const char* shard = std::getenv("GTEST_SHARD_INDEX");
    // Shard 3 takes place 3 and shard 8 place 0 again; on a display 1920 pixels wide those are x =
    // 1320 and x = 1770.
    const int place = shard != nullptr ? std::atoi(shard) % 8 : 0;
    if (const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor()))
        glfwSetWindowPos(window, mode->width - (place + 1) * 150, mode->height - 160);
    return window;
}

WindowContext::WindowContext(int width, int height) {
    window_ = makeVulkanWindow(width, height, true);
    std::string reason;
    if (!vulkan::createContext(window_, true, reason)) {
        // The destructor does not run when the constructor throws, so the window is freed here.
        glfwDestroyWindow(window_);
        throw std::runtime_error("no presenting Vulkan context: " + reason);
    }
}

WindowContext::~WindowContext() {
    // The context goes first: its surface and swapchain belong to the window.
    destroyContextWhole();
    glfwDestroyWindow(window_);
}

namespace {

std::vector<uint8_t> readPixelsOf(Display* display, ::Window xwindow, int& width, int& height) {
    // X leaves covered parts undefined in XGetImage, so the window comes to the front, and XSync
    // waits until the server has handled that.
    XRaiseWindow(display, xwindow);
    XSync(display, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, xwindow, &attributes);
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, xwindow, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* out = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            // The shifts fit a display with 8 bits a channel in the order 0xRRGGBB: 0x336699 gives
            // 0x33, 0x66, 0x99.
            out[0] = static_cast<uint8_t>((p & image->red_mask) >> 16);
            out[1] = static_cast<uint8_t>((p & image->green_mask) >> 8);
            out[2] = static_cast<uint8_t>(p & image->blue_mask);
            out[3] = 255;
        }
    XDestroyImage(image);
    return pixels;
}

// The process that made a window (_NET_WM_PID), 0 when it does not say.
pid_t windowProcess(Display* display, ::Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    // Xlib returns items of format 32 as longs, whatever the size of a long, hence the cast to
    // unsigned long.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && count == 1 && format == 32)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return pid;
}

pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may hold spaces or a ')' itself: in "812 (my (x)
    // app) S 790" the last ')' is the one to start from, and the parent is 790.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    return std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

}  // namespace

std::vector<uint8_t> readWindowPixels(GLFWwindow* window, int& width, int& height) {
    return readPixelsOf(glfwGetX11Display(), glfwGetX11Window(window), width, height);
}

std::vector<uint8_t> readChildWindowPixels(const std::string& title, int& width, int& height) {
    width = height = 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {};
    // Other tests' windows come and go on the display: one gone by the time it is asked about
    // is an error to pass over, not a reason for Xlib to end the process.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::vector<uint8_t> pixels;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && pixels.empty(); ++i) {
            XWindowAttributes attributes{};
            char* name = nullptr;
            // XGetImage fails on a window that is not shown, so those are passed over first.
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
            const bool titled = XFetchName(display, children[i], &name) != 0 && name != nullptr && title == name;
            if (name != nullptr) XFree(name);
            if (!titled) continue;
            const pid_t pid = windowProcess(display, children[i]);
            // Another shard may show a window with the same title at the same time; the one that
            // counts belongs to a child of this process.
            if (pid == 0 || parentOf(pid) != getpid()) continue;
            pixels = readPixelsOf(display, children[i], width, height);
        }
        if (children != nullptr) XFree(children);
    }
    // Closed before the old handler returns, because errors still on their way are delivered
    // during the close.
    XCloseDisplay(display);
    XSetErrorHandler(previous);
    return pixels;
}

// ---- Fixture ----

void VkTest::SetUp() {
    ASSERT_EQ(access(kLavapipeIcd, R_OK), 0) << "lavapipe is not installed (" << kLavapipeIcd
                                               << "); tools/setup installs mesa-vulkan-drivers";
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && *display != '\0') << "no X display: tools/test starts Xvfb";
    ASSERT_NO_THROW(initGlfw());
    // The count may already be above 0 from earlier tests, so TearDown compares it with this
    // start.
    messagesAtStart_ = vulkan::validationMessageCountForTesting();
}

void VkTest::TearDown() {
    EXPECT_EQ(vulkan::validationMessageCountForTesting(), messagesAtStart_)
        << "the test wrote validation messages (see \"[vulkan] validation\" above)";
}

}  // namespace drovik::vktest
