#pragma once
// Vulkan buffers and images with their memory, and the per-frame upload buffer through which the
// CPU's bytes reach the GPU.
#include <cstdint>
#include <vector>

#include "client/render/vulkan/vk_functions.h"

namespace drovik::vulkan {

// A Vulkan buffer with its memory. A blank record has every field zero.
struct GpuBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t allocationSize = 0;
    void* mapped = nullptr;  // null unless the memory is host-visible and mapped
    uint64_t size = 0;       // the size the buffer was made with, at least 4

    // vkDestroyBuffer when there is a buffer; the memory unmapped when mapped, then freed; the
    // record becomes blank.
    void destroy();
};

// A Vulkan image with its memory. A blank record has every field zero.
struct GpuImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t allocationSize = 0;

    void destroy();
};

// One chunk of a frame slot's upload memory: host-visible, coherent and mapped.
struct UploadChunk {
    GpuBuffer buffer;
    uint64_t used = 0;  // bytes handed out in the current frame
    uint32_t idleFrames = 0;
};

// What an allocation from the upload buffer gives.
struct UploadSlice {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    void* pointer = nullptr;
};

// The upload memory of one frame slot.
class UploadBuffer {
public:
    std::vector<UploadChunk> chunks;
    size_t chunkIndex = 0;     // the chunk in use
    uint64_t handedOut = 0;    // bytes handed out in the current frame

    // The frame start of the slot: a chunk used since the last ageing becomes fresh, one unused
    // for more than 300 frame starts is destroyed; then everything is rewound.
    void age();
    // Teardown: every chunk destroyed, the list emptied, the counters zero.
    void releaseAll();
};

// Allocates memory for `requirements`: the first allowed type with every wanted flag and no
// unwanted one, else the first with every wanted flag; maps the whole of it when asked. Fills
// memory and allocationSize of the outputs; false when no type fits or a call fails.
bool allocateGpuMemory(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                       VkMemoryPropertyFlags unwanted, bool map, VkDeviceMemory& memory,
                       uint64_t& allocationSize, void** mapped);

// A buffer of max(size, 4) bytes with that usage, in host memory (host-visible, coherent, not
// device-local when possible, mapped) or device-local memory. False (and a blank record) when it
// cannot be made.
bool createGpuBuffer(uint64_t size, VkBufferUsageFlags usage, bool host, GpuBuffer& out);

}  // namespace drovik::vulkan
