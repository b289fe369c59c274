#pragma once
// The back end's Vulkan function table. Nothing links the Vulkan loader: GLFW opens it at run
// time and every Vulkan call goes through these process-wide pointers, resolved by name in three
// groups (loader, instance, device). The headers are the Vulkan SDK's without prototypes.
//
// Include this header instead of <vulkan/vulkan.h>; files that include GLFW as well include this
// one first and define GLFW_INCLUDE_NONE, so that GLFW declares its Vulkan helpers.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

// X(name), the loader level: resolved once through vkGetInstanceProcAddr(null, name).
#define DROVIK_VK_LOADER_FUNCTIONS(X) \
    X(vkCreateInstance)               \
    X(vkEnumerateInstanceExtensionProperties) \
    X(vkEnumerateInstanceLayerProperties)

// The instance level, always.
#define DROVIK_VK_INSTANCE_FUNCTIONS(X)      \
    X(vkDestroyInstance)                     \
    X(vkEnumeratePhysicalDevices)            \
    X(vkGetPhysicalDeviceProperties)         \
    X(vkGetPhysicalDeviceFeatures2)          \
    X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceMemoryProperties)   \
    X(vkGetPhysicalDeviceFormatProperties)   \
    X(vkEnumerateDeviceExtensionProperties)  \
    X(vkCreateDevice)                        \
    X(vkGetDeviceProcAddr)

// The instance level when frames are presented.
#define DROVIK_VK_SURFACE_FUNCTIONS(X)           \
    X(vkDestroySurfaceKHR)                       \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)      \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)

// The instance level with validation.
#define DROVIK_VK_DEBUG_FUNCTIONS(X)   \
    X(vkCreateDebugUtilsMessengerEXT) \
    X(vkDestroyDebugUtilsMessengerEXT)

// The device level, in resolution order.
#define DROVIK_VK_DEVICE_FUNCTIONS(X) \
    X(vkDestroyDevice)                \
    X(vkGetDeviceQueue)               \
    X(vkDeviceWaitIdle)               \
    X(vkQueueSubmit2)                 \
    X(vkCreateCommandPool)            \
    X(vkDestroyCommandPool)           \
    X(vkResetCommandPool)             \
    X(vkAllocateCommandBuffers)       \
    X(vkBeginCommandBuffer)           \
    X(vkEndCommandBuffer)             \
    X(vkCreateFence)                  \
    X(vkDestroyFence)                 \
    X(vkResetFences)                  \
    X(vkWaitForFences)                \
    X(vkGetFenceStatus)               \
    X(vkCreateSemaphore)              \
    X(vkDestroySemaphore)             \
    X(vkAllocateMemory)               \
    X(vkFreeMemory)                   \
    X(vkMapMemory)                    \
    X(vkUnmapMemory)                  \
    X(vkCreateBuffer)                 \
    X(vkDestroyBuffer)                \
    X(vkGetBufferMemoryRequirements)  \
    X(vkBindBufferMemory)             \
    X(vkCreateImage)                  \
    X(vkDestroyImage)                 \
    X(vkGetImageMemoryRequirements)   \
    X(vkBindImageMemory)              \
    X(vkCreateImageView)              \
    X(vkDestroyImageView)             \
    X(vkCreateSampler)                \
    X(vkDestroySampler)               \
    X(vkCreateShaderModule)           \
    X(vkDestroyShaderModule)          \
    X(vkCreateDescriptorSetLayout)    \
    X(vkDestroyDescriptorSetLayout)   \
    X(vkCreatePipelineLayout)         \
    X(vkDestroyPipelineLayout)        \
    X(vkCreateDescriptorPool)         \
    X(vkDestroyDescriptorPool)        \
    X(vkResetDescriptorPool)          \
    X(vkAllocateDescriptorSets)       \
    X(vkUpdateDescriptorSets)         \
    X(vkCreateGraphicsPipelines)      \
    X(vkDestroyPipeline)              \
    X(vkCreatePipelineCache)          \
    X(vkDestroyPipelineCache)         \
    X(vkCreateQueryPool)              \
    X(vkDestroyQueryPool)             \
    X(vkGetQueryPoolResults)          \
    X(vkCmdBeginRendering)            \
    X(vkCmdEndRendering)              \
    X(vkCmdBindPipeline)              \
    X(vkCmdSetViewport)               \
    X(vkCmdSetScissor)                \
    X(vkCmdBindDescriptorSets)        \
    X(vkCmdBindVertexBuffers)         \
    X(vkCmdBindIndexBuffer)           \
    X(vkCmdDraw)                      \
    X(vkCmdDrawIndexed)               \
    X(vkCmdDrawIndexedIndirect)       \
    X(vkCmdCopyBuffer)                \
    X(vkCmdCopyBufferToImage)         \
    X(vkCmdCopyImageToBuffer)         \
    X(vkCmdBlitImage)                 \
    X(vkCmdPipelineBarrier2)          \
    X(vkCmdClearAttachments)          \
    X(vkCmdResetQueryPool)            \
    X(vkCmdWriteTimestamp2)

// The device level when frames are presented.
#define DROVIK_VK_SWAPCHAIN_FUNCTIONS(X) \
    X(vkCreateSwapchainKHR)              \
    X(vkDestroySwapchainKHR)             \
    X(vkGetSwapchainImagesKHR)           \
    X(vkAcquireNextImageKHR)             \
    X(vkQueuePresentKHR)

#define DROVIK_VK_ALL_FUNCTIONS(X)      \
    X(vkGetInstanceProcAddr)            \
    DROVIK_VK_LOADER_FUNCTIONS(X)       \
    DROVIK_VK_INSTANCE_FUNCTIONS(X)     \
    DROVIK_VK_SURFACE_FUNCTIONS(X)      \
    DROVIK_VK_DEBUG_FUNCTIONS(X)        \
    DROVIK_VK_DEVICE_FUNCTIONS(X)       \
    DROVIK_VK_SWAPCHAIN_FUNCTIONS(X)

namespace drovik::vulkan {

#define DROVIK_VK_DECLARE(name) extern PFN_##name name;
DROVIK_VK_ALL_FUNCTIONS(DROVIK_VK_DECLARE)
#undef DROVIK_VK_DECLARE

}  // namespace drovik::vulkan
