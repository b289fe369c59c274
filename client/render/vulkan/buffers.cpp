// GL buffers and vertex arrays on Vulkan: streamed buffers live in a CPU shadow copied into the
// frame's upload memory when the GPU first needs them in a frame; the others are device-local
// Vulkan buffers written by staged copies. Every byte the CPU hands the GPU goes through the
// frame slot's upload buffer, a bump allocator over chunks of host memory.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_emu.h"
#include "client/render/vulkan/gl_state.h"

namespace drovik::vulkan {

namespace {

constexpr GLenum kArrayBuffer = 0x8892;
constexpr GLenum kElementArrayBuffer = 0x8893;
constexpr GLenum kCopyReadBuffer = 0x8F36;
constexpr GLenum kCopyWriteBuffer = 0x8F37;
constexpr GLenum kDrawIndirectBuffer = 0x8F3F;
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kChunkReserve = 1024;  // a uniform descriptor's range past any slice

bool streamedUsage(GLenum usage) { return usage == 0x88E0 || usage == 0x88E1 || usage == 0x88E2; }

uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

GlVertexAttrib* boundAttrib(GLuint index) {
    GlState& state = glState();
    if (index > 15 || state.vertexArray == 0) return nullptr;
    return &state.vertexArrays[state.vertexArray].attribs[index];
}

// The shadow grows with zero bytes to hold `end` bytes.
void growShadow(GlBuffer& buffer, uint64_t end) {
    if (buffer.shadow.size() < end) buffer.shadow.resize(end, 0);
}

}  // namespace

GlBuffer* findBuffer(uint32_t number) {
    GlState& state = glState();
    if (number == 0 || number >= state.buffers.size() || !state.buffers[number].inUse) return nullptr;
    return &state.buffers[number];
}

uint32_t* boundBufferSlot(uint32_t target) {
    GlState& state = glState();
    switch (target) {
        case kArrayBuffer: return &state.arrayBuffer;
        case kCopyReadBuffer: return &state.copyReadBuffer;
        case kCopyWriteBuffer: return &state.copyWriteBuffer;
        case kDrawIndirectBuffer: return &state.drawIndirectBuffer;
        case kElementArrayBuffer:
            return state.vertexArray == 0 ? nullptr : &state.vertexArrays[state.vertexArray].elementBuffer;
        default: return nullptr;
    }
}

UploadSlice allocateUpload(UploadBuffer& uploads, uint64_t length, uint64_t alignment) {
    if (alignment == 0) alignment = 4;
    for (; uploads.chunkIndex < uploads.chunks.size(); ++uploads.chunkIndex) {
        UploadChunk& chunk = uploads.chunks[uploads.chunkIndex];
        const uint64_t start = alignUp(chunk.used, alignment);
        if (chunk.buffer.size >= start + length + kChunkReserve) {
            chunk.used = start + length;
            uploads.handedOut += length;
            return {chunk.buffer.buffer, start, static_cast<uint8_t*>(chunk.buffer.mapped) + start};
        }
    }
    const uint64_t size = std::max<uint64_t>((length + alignment + kMiB + 1023) / kMiB * kMiB, 64 * kMiB);
    UploadChunk chunk;
    if (!createGpuBuffer(size,
                         VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                             VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                             VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                             VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT,
                         true, chunk.buffer))
        throw std::runtime_error("Vulkan: no memory for the frame's upload buffer");
    chunk.used = length;
    uploads.chunks.push_back(chunk);
    uploads.chunkIndex = uploads.chunks.size() - 1;
    uploads.handedOut += length;
    return {chunk.buffer.buffer, 0, chunk.buffer.mapped};
}

ResolvedBuffer resolveBuffer(uint32_t number) {
    GlBuffer* buffer = findBuffer(number);
    if (buffer == nullptr) return {};
    if (buffer->deviceLocal) return {buffer->storage.buffer, 0};
    const uint64_t frame = context().frameCount;
    if (buffer->frameCopy.buffer == VK_NULL_HANDLE || buffer->frameCopy.frame != frame) {
        // Sized from the shadow, which writes past the GL size may have grown.
        const uint64_t bytes = std::max<uint64_t>({buffer->shadow.size(), static_cast<uint64_t>(std::max<int64_t>(buffer->size, 0)), 4});
        const UploadSlice slice = allocateUpload(currentFrame().uploads, bytes, 16);
        if (!buffer->shadow.empty()) std::memcpy(slice.pointer, buffer->shadow.data(), buffer->shadow.size());
        buffer->frameCopy = {slice.buffer, slice.offset, slice.pointer, frame};
    }
    return {buffer->frameCopy.buffer, buffer->frameCopy.offset};
}

void uploadToBuffer(GlBuffer& buffer, uint64_t dstOffset, const void* bytes, uint64_t length) {
    if (length == 0 || bytes == nullptr) return;
    barrierBeforeTransfer();
    const UploadSlice slice = allocateUpload(currentFrame().uploads, length, 16);
    std::memcpy(slice.pointer, bytes, length);
    VkBufferCopy region{slice.offset, dstOffset, length};
    vkCmdCopyBuffer(commandBuffer(), slice.buffer, buffer.storage.buffer, 1, &region);
    glState().transferSinceDraw = true;
}

void releaseStorage(GlBuffer& buffer) {
    if (buffer.deviceLocal && buffer.storage.buffer != VK_NULL_HANDLE) {
        deferRelease([storage = buffer.storage]() mutable { storage.destroy(); });
    }
    buffer.deviceLocal = false;
    buffer.storage = {};
    buffer.frameCopy = {};
    buffer.shadow.clear();
    buffer.shadow.shrink_to_fit();
    buffer.size = 0;
}

void destroyAllBufferStorage() {
    GlState& state = glState();
    for (GlBuffer& buffer : state.buffers) {
        if (buffer.deviceLocal) buffer.storage.destroy();
    }
    state.constantAttributeBuffer.destroy();
}

namespace glemu {

void GenBuffers(GLsizei n, GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    GlState& state = glState();
    for (GLsizei i = 0; i < n; ++i) {
        ids[i] = static_cast<GLuint>(state.buffers.size());
        state.buffers.push_back(GlBuffer{.inUse = true});
    }
}

void DeleteBuffers(GLsizei n, const GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    GlState& state = glState();
    for (GLsizei i = 0; i < n; ++i) {
        GlBuffer* buffer = findBuffer(ids[i]);
        if (buffer == nullptr) continue;
        releaseStorage(*buffer);
        buffer->inUse = false;
        for (uint32_t* binding : {&state.arrayBuffer, &state.copyReadBuffer, &state.copyWriteBuffer,
                                  &state.drawIndirectBuffer}) {
            if (*binding == ids[i]) *binding = 0;
        }
    }
}

void BindBuffer(GLenum target, GLuint buffer) {
    uint32_t* slot = boundBufferSlot(target);
    if (slot == nullptr) return;
    if (buffer != 0 && findBuffer(buffer) == nullptr) return;
    *slot = buffer;
}

void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    uint32_t* slot = boundBufferSlot(target);
    if (slot == nullptr || size < 0) return;
    GlBuffer* buffer = findBuffer(*slot);
    if (buffer == nullptr) return;
    releaseStorage(*buffer);
    buffer->size = size;
    if (streamedUsage(usage)) {
        buffer->shadow.assign(static_cast<size_t>(size), 0);
        if (data != nullptr && size > 0) std::memcpy(buffer->shadow.data(), data, static_cast<size_t>(size));
        return;
    }
    buffer->deviceLocal = true;
    if (!createGpuBuffer(static_cast<uint64_t>(size),
                         VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                             VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                             VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT,
                         false, buffer->storage)) {
        buffer->deviceLocal = false;
        throw std::runtime_error("Vulkan: no memory on the graphics card for a buffer of " + std::to_string(size) +
                                 " bytes");
    }
    if (data != nullptr) uploadToBuffer(*buffer, 0, data, static_cast<uint64_t>(size));
}

void BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    uint32_t* slot = boundBufferSlot(target);
    if (slot == nullptr || data == nullptr || size <= 0 || offset < 0) return;
    GlBuffer* buffer = findBuffer(*slot);
    if (buffer == nullptr) return;
    const uint64_t start = static_cast<uint64_t>(offset);
    const uint64_t length = static_cast<uint64_t>(size);
    if (buffer->deviceLocal) {
        // A region past the end of the Vulkan buffer is dropped whole.
        if (start + length > buffer->storage.size) return;
        uploadToBuffer(*buffer, start, data, length);
        return;
    }
    growShadow(*buffer, start + length);
    std::memcpy(buffer->shadow.data() + start, data, length);
    buffer->frameCopy.frame = 0;
}

void CopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset,
                       GLsizeiptr size) {
    uint32_t* readSlot = boundBufferSlot(readTarget);
    uint32_t* writeSlot = boundBufferSlot(writeTarget);
    if (readSlot == nullptr || writeSlot == nullptr || size <= 0 || readOffset < 0 || writeOffset < 0) return;
    GlBuffer* source = findBuffer(*readSlot);
    GlBuffer* destination = findBuffer(*writeSlot);
    if (source == nullptr || destination == nullptr) return;
    const uint64_t from = static_cast<uint64_t>(readOffset);
    const uint64_t to = static_cast<uint64_t>(writeOffset);
    const uint64_t length = static_cast<uint64_t>(size);
    // A region past what the source holds is dropped whole, as in GL.
    const uint64_t sourceBytes = source->deviceLocal ? source->storage.size : source->shadow.size();
    if (from + length > sourceBytes) return;
    if (destination->deviceLocal) {
        if (to + length > destination->storage.size) return;
        const ResolvedBuffer resolved = resolveBuffer(*readSlot);
        if (resolved.buffer == VK_NULL_HANDLE) return;
        barrierBeforeTransfer();
        VkBufferCopy region{resolved.offset + from, to, length};
        vkCmdCopyBuffer(commandBuffer(), resolved.buffer, destination->storage.buffer, 1, &region);
        glState().transferSinceDraw = true;
        return;
    }
    if (source->deviceLocal) throw std::runtime_error("Vulkan: a copy from a device buffer into a streamed one");
    growShadow(*destination, to + length);
    std::memmove(destination->shadow.data() + to, source->shadow.data() + from, length);
    destination->frameCopy.frame = 0;
}

void GenVertexArrays(GLsizei n, GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    GlState& state = glState();
    for (GLsizei i = 0; i < n; ++i) {
        ids[i] = static_cast<GLuint>(state.vertexArrays.size());
        state.vertexArrays.push_back(GlVertexArray{.inUse = true});
    }
}

void DeleteVertexArrays(GLsizei n, const GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    GlState& state = glState();
    for (GLsizei i = 0; i < n; ++i) {
        if (ids[i] == 0 || ids[i] >= state.vertexArrays.size()) continue;
        state.vertexArrays[ids[i]] = GlVertexArray{};
        if (state.vertexArray == ids[i]) state.vertexArray = 0;
    }
}

void BindVertexArray(GLuint array) {
    GlState& state = glState();
    if (array != 0 && (array >= state.vertexArrays.size() || !state.vertexArrays[array].inUse)) return;
    state.vertexArray = array;
}

void EnableVertexAttribArray(GLuint index) {
    if (GlVertexAttrib* attrib = boundAttrib(index)) attrib->enabled = true;
}

void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer) {
    GlVertexAttrib* attrib = boundAttrib(index);
    if (attrib == nullptr) return;
    attrib->size = size;
    attrib->type = type;
    attrib->normalized = normalized != 0;
    attrib->stride = stride;
    attrib->offset = reinterpret_cast<uintptr_t>(pointer);
    attrib->buffer = glState().arrayBuffer;
}

void VertexAttribDivisor(GLuint index, GLuint divisor) {
    if (GlVertexAttrib* attrib = boundAttrib(index)) attrib->divisor = divisor;
}

}  // namespace glemu

}  // namespace drovik::vulkan
