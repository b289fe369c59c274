/*
 * Creates buffers with memory bound at offset 0, frees buffers and images, and recycles the chunks
 * of an upload buffer. createGpuBuffer asks allocateGpuMemory for the memory and falls back on
 * GpuBuffer::destroy when a step fails, so a caller gets a complete record or a blank one. The
 * destroy calls act at once, so the GPU must have finished with the resource before them.
 */
#include "client/render/vulkan/gpu_memory.h"

#include "client/render/vulkan/context.h"

namespace drovik::vulkan {

// Each handle is tested on its own, so a half-made record from createGpuBuffer can be passed too,
// and the final reset makes a second call do nothing.
void GpuBuffer::destroy() {
    VkDevice device = context().device;
    if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
    if (memory != VK_NULL_HANDLE) {
        if (mapped != nullptr) vkUnmapMemory(device, memory);
        vkFreeMemory(device, memory, nullptr);
    }
    *this = GpuBuffer{};
}

void GpuImage::destroy() {
    VkDevice device = context().device;
    if (image != VK_NULL_HANDLE) vkDestroyImage(device, image, nullptr);
    if (memory != VK_NULL_HANDLE) vkFreeMemory(device, memory, nullptr);
    *this = GpuImage{};
}

void UploadBuffer::age() {
    for (size_t i = 0; i < chunks.size();) {
        UploadChunk& chunk = chunks[i];
        if (chunk.used > 0) {
            // Any use restarts the count. A chunk left unused goes at the 301st ageing in a row,
            // when idleFrames reaches 301.
            chunk.idleFrames = 0;
        } else if (++chunk.idleFrames > 300) {
            chunk.buffer.destroy();
            // The erase moves the next chunk into place i, so the loop continues without
            // advancing.
            chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        chunk.used = 0;
        ++i;
    }
    chunkIndex = 0;
    handedOut = 0;
}

void UploadBuffer::releaseAll() {
    for (UploadChunk& chunk : chunks) chunk.buffer.destroy();
    chunks.clear();
    chunkIndex = 0;
    handedOut = 0;
}

bool allocateGpuMemory(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                       VkMemoryPropertyFlags unwanted, bool map, VkDeviceMemory& memory,
                       uint64_t& allocationSize, void** mapped) {
    int32_t type = findMemoryType(requirements.memoryTypeBits, wanted, unwanted);
    // The unwanted flags are only a preference: the second search drops them but still insists on
    // every wanted flag.
    if (type < 0) type = findMemoryType(requirements.memoryTypeBits, wanted, 0);
    if (type < 0) return false;
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = static_cast<uint32_t>(type);
    VkDevice device = context().device;
    if (vkAllocateMemory(device, &info, nullptr, &memory) != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        return false;
    }
    allocationSize = requirements.size;
    if (map) {
        void* pointer = nullptr;
        if (vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &pointer) != VK_SUCCESS) {
            vkFreeMemory(device, memory, nullptr);
            memory = VK_NULL_HANDLE;
            // A failed mapping undoes the allocation, so the caller has nothing to free.
            allocationSize = 0;
            return false;
        }
        if (mapped != nullptr) *mapped = pointer;
    }
    return true;
}

bool createGpuBuffer(uint64_t size, VkBufferUsageFlags usage, bool host, GpuBuffer& out) {
    out = GpuBuffer{};
    // Vulkan forbids a buffer of size zero, so 0 to 3 bytes become 4.
    const uint64_t bytes = size < 4 ? 4 : size;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = bytes;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkDevice device = context().device;
    if (vkCreateBuffer(device, &info, nullptr, &out.buffer) != VK_SUCCESS) {
        out = GpuBuffer{};
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, out.buffer, &requirements);
    const bool allocated =
        host ? allocateGpuMemory(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                 VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, true, out.memory, out.allocationSize, &out.mapped)
             : allocateGpuMemory(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, false, out.memory,
                                 out.allocationSize, nullptr);
    if (!allocated || vkBindBufferMemory(device, out.buffer, out.memory, 0) != VK_SUCCESS) {
        // Covers both failures: memory is still null if the allocation failed, and is unmapped and
        // freed if only the binding failed.
        out.destroy();
        return false;
    }
    out.size = bytes;
    return true;
}

}  // namespace drovik::vulkan
