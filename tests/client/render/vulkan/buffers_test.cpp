// The emulated GL's buffers and vertex arrays on lavapipe: the two kinds, the frame copies of
// streamed buffers, the upload buffer's chunks, the memory choice, copies and bindings.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/client/render/vulkan/gl_fixture.h"

namespace drovik {
namespace {

using vktest::GlEmulationTest;

class VulkanGlBuffers : public GlEmulationTest {};

constexpr uint64_t kMiB = 1024 * 1024;

// Leaves the new buffer bound to the target, so the GL calls that follow in a test act on it
// without naming it.
GLuint boundBuffer(GLenum target = GL_ARRAY_BUFFER) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    return buffer;
}

TEST_F(VulkanGlBuffers, StreamedAndStaticStorage) {
    const GLuint streamed = boundBuffer();
    glBufferData(GL_ARRAY_BUFFER, 10, nullptr, GL_STREAM_DRAW);
    const vulkan::GlBuffer* record = vulkan::findBuffer(streamed);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->deviceLocal);
    // A null data pointer still gives the shadow its full length, filled with zeros.
    EXPECT_EQ(record->shadow, std::vector<uint8_t>(10, 0));
    EXPECT_EQ(record->size, 10);

    std::vector<VkDeviceSize> copied;
    // Records each region's size and then passes the call on, so the upload still takes place. The
    // lambda holds copied by reference and must not run after this test has returned.
    spy().replace<PFN_vkCmdCopyBuffer>(
        "vkCmdCopyBuffer", [this, &copied](VkCommandBuffer commands, VkBuffer from, VkBuffer to, uint32_t count,
                                           const VkBufferCopy* regions) {
            for (uint32_t i = 0; i < count; ++i) copied.push_back(regions[i].size);
            spy().real<PFN_vkCmdCopyBuffer>("vkCmdCopyBuffer")(commands, from, to, count, regions);
        });
    const GLuint fixed = boundBuffer();
    const uint8_t two[2] = {1, 2};
    glBufferData(GL_ARRAY_BUFFER, 2, two, GL_STATIC_DRAW);
    record = vulkan::findBuffer(fixed);
    EXPECT_TRUE(record->deviceLocal);
    // The storage is rounded up from 2 to 4 bytes, but only the 2 given bytes are copied. A
    // device-local buffer keeps no shadow on the CPU side.
    EXPECT_EQ(record->storage.size, 4u);
    EXPECT_EQ(copied, std::vector<VkDeviceSize>{2});
    EXPECT_TRUE(record->shadow.empty());
}

TEST_F(VulkanGlBuffers, FrameCopiesKeepTheBytesOfTheirMoment) {
    const GLuint buffer = boundBuffer();
    const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    glBufferData(GL_ARRAY_BUFFER, 8, first, GL_STREAM_DRAW);
    const vulkan::ResolvedBuffer before = vulkan::resolveBuffer(buffer);
    // Taken now because the record only knows its latest copy: the resolve after the change below
    // makes frameCopy point elsewhere.
    const uint8_t* beforeBytes = static_cast<const uint8_t*>(vulkan::findBuffer(buffer)->frameCopy.pointer);
    EXPECT_EQ(vulkan::resolveBuffer(buffer).offset, before.offset);  // one copy per frame while unchanged
    const uint8_t later[2] = {90, 91};
    // Changes bytes 2 and 3 after a copy was handed out. Draws already recorded read the old copy,
    // so the next resolve has to make a new one and must not write over the first.
    glBufferSubData(GL_ARRAY_BUFFER, 2, 2, later);
    const vulkan::ResolvedBuffer after = vulkan::resolveBuffer(buffer);
    EXPECT_NE(after.offset, before.offset);
    const uint8_t* afterBytes = static_cast<const uint8_t*>(vulkan::findBuffer(buffer)->frameCopy.pointer);
    EXPECT_EQ(std::vector<uint8_t>(beforeBytes, beforeBytes + 8), std::vector<uint8_t>(first, first + 8));
    EXPECT_EQ(std::vector<uint8_t>(afterBytes, afterBytes + 8), (std::vector<uint8_t>{1, 2, 90, 91, 5, 6, 7, 8}));

    // Grown past its end: the GL size stays, the copy holds the whole shadow.
    const uint8_t tail[4] = {40, 41, 42, 43};
    // Writing 4 bytes at offset 20 stretches the shadow from 8 to 24 bytes. The gap from 8 to 19
    // is filled with zeros, of which bytes 16 to 19 are checked below.
    glBufferSubData(GL_ARRAY_BUFFER, 20, 4, tail);
    const vulkan::GlBuffer* record = vulkan::findBuffer(buffer);
    EXPECT_EQ(record->size, 8);
    EXPECT_EQ(record->shadow.size(), 24u);
    vulkan::resolveBuffer(buffer);
    const uint8_t* grown = static_cast<const uint8_t*>(record->frameCopy.pointer);
    EXPECT_EQ(std::vector<uint8_t>(grown + 16, grown + 24), (std::vector<uint8_t>{0, 0, 0, 0, 40, 41, 42, 43}));
    // The next slice starts past the whole copy.
    const vulkan::UploadSlice next = vulkan::allocateUpload(vulkan::currentFrame().uploads, 4, 16);
    // If the upload position moved on by the GL size of 8 and not by the 24 bytes copied, this
    // slice would overlap the end of the copy.
    EXPECT_GE(next.offset, record->frameCopy.offset + 24);
}

TEST_F(VulkanGlBuffers, UploadChunksAreSizedAndFilledInOrder) {
    vulkan::UploadBuffer uploads;
    // A request larger than the usual chunk of 64 MiB gets a chunk of its own size plus 1 MiB, so
    // 101 MiB here.
    vulkan::allocateUpload(uploads, 100 * kMiB, 16);
    ASSERT_EQ(uploads.chunks.size(), 1u);
    EXPECT_EQ(uploads.chunks[0].buffer.size, 101 * kMiB);
    vulkan::allocateUpload(uploads, 1024, 16);  // fits the first
    EXPECT_EQ(uploads.chunks.size(), 1u);

    vulkan::UploadBuffer small;
    vulkan::allocateUpload(small, 1024, 16);
    ASSERT_EQ(small.chunks.size(), 1u);
    EXPECT_EQ(small.chunks[0].buffer.size, 64 * kMiB);
    // Room for the slice only if the chunk's last 1024 bytes were given too: the next chunk.
    const uint64_t rest = 64 * kMiB - 1024;
    // After the first 1024 bytes this slice would end at 1024 + rest - 1023, which is 64 MiB -
    // 1023. That is one byte into the chunk's last 1024, which are held back, so a second chunk is
    // opened and the slice starts at its offset 0.
    const vulkan::UploadSlice slice = vulkan::allocateUpload(small, rest - 1023, 16);
    EXPECT_EQ(small.chunks.size(), 2u);
    EXPECT_EQ(slice.offset, 0u);
    EXPECT_EQ(small.chunkIndex, 1u);
    const vulkan::UploadSlice fits = vulkan::allocateUpload(small, 16, 16);
    EXPECT_EQ(fits.buffer, small.chunks[1].buffer.buffer);  // the passed-over chunk stays passed over
    // Counts only the bytes asked for. The space left in the first chunk and the 15 bytes of
    // padding that bring the last slice to a multiple of 16 are not included.
    EXPECT_EQ(small.handedOut, 1024 + (rest - 1023) + 16);
    // These two upload buffers belong to no frame, so the test has to release their chunks itself.
    uploads.releaseAll();
    small.releaseAll();
    EXPECT_TRUE(small.chunks.empty());
}

TEST(VulkanGlUploadAgeing, AChunkDiesAtItsThreeHundredAndFirstIdleBegin) {
    vulkan::UploadBuffer uploads;
    // The chunks have no Vulkan buffer behind them, which is enough for counting and lets this
    // test run without the device fixture.
    uploads.chunks.resize(2);
    uploads.chunks[1].used = 5;
    // The first chunk was unused and now has one idle begin. The second had 5 bytes in use, so its
    // count stays 0 and only its used bytes are cleared; from here on it is one begin behind.
    uploads.age();
    EXPECT_EQ(uploads.chunks[1].used, 0u);
    for (int begin = 2; begin <= 300; ++begin) uploads.age();
    ASSERT_EQ(uploads.chunks.size(), 2u);  // 300 idle begins for the first, 299 for the second
    // The 301st call removes the first chunk and brings the second to 300, which is still allowed.
    uploads.age();
    ASSERT_EQ(uploads.chunks.size(), 1u);
    EXPECT_EQ(uploads.chunks[0].idleFrames, 300u);
    // A single used byte is enough to start the count again from 0.
    uploads.chunks[0].used = 1;
    uploads.age();
    EXPECT_EQ(uploads.chunks[0].idleFrames, 0u);
}

TEST_F(VulkanGlBuffers, TheMemoryChoice) {
    vulkan::Context& ctx = vulkan::context();
    // The cases below overwrite the live context's memory types, so the real ones are kept and put
    // back at the end; otherwise later allocations would choose from invented types.
    const VkPhysicalDeviceMemoryProperties real = ctx.memoryProperties;
    constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    struct Case {
        std::vector<VkMemoryPropertyFlags> types;
        // Bit i permits memory type i, as in Vulkan's memoryTypeBits: 0x5 permits types 0 and 2
        // and rules out type 1.
        uint32_t allowed;
        bool host;
        int chosen;  // -1: none
    };
    const Case cases[] = {
        {{kLocal, kHost, kLocal | kHost}, 0x7, true, 1},   // host memory avoids device-local
        {{kLocal | kHost, kHost}, 0x3, true, 1},
        {{kLocal | kHost}, 0x1, true, 0},                   // else takes what has the wanted flags
        {{kHost, kLocal | kHost, kLocal}, 0x7, false, 1},   // the first device-local one
        {{kHost, kLocal | kHost, kLocal}, 0x5, false, 2},   // within the allowed bits
        {{kHost}, 0x1, false, -1},
        {{kLocal}, 0x1, true, -1},
    };
    int asked = -2;
    // Notes which type was asked for and then refuses, so no memory is ever allocated from an
    // invented type. This is also why the allocation is expected to fail in every case.
    spy().replace<PFN_vkAllocateMemory>(
        "vkAllocateMemory", [&asked](VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                     VkDeviceMemory*) {
            asked = int(info->memoryTypeIndex);
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        });
    for (const Case& c : cases) {
        ctx.memoryProperties = {};
        ctx.memoryProperties.memoryTypeCount = uint32_t(c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i) ctx.memoryProperties.memoryTypes[i].propertyFlags = c.types[i];
        // Reset for each case, so that -1 afterwards means the search found no type and never
        // reached the allocation.
        asked = -1;
        VkMemoryRequirements requirements{64, 16, c.allowed};
        VkDeviceMemory memory = VK_NULL_HANDLE;
        uint64_t size = 0;
        void* mapped = nullptr;
        // Host memory asks for the visible and coherent flags and prefers types that are not
        // device-local; device memory asks for device-local and avoids nothing.
        EXPECT_FALSE(vulkan::allocateGpuMemory(requirements, c.host ? kHost : kLocal, c.host ? kLocal : 0, c.host,
                                               memory, size, &mapped));
        EXPECT_EQ(asked, c.chosen) << c.types.size() << " types, allowed " << c.allowed;
    }
    ctx.memoryProperties = real;
}

TEST_F(VulkanGlBuffers, Copies) {
    const GLuint streamedA = boundBuffer(GL_COPY_READ_BUFFER);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    glBufferData(GL_COPY_READ_BUFFER, 8, bytes, GL_STREAM_DRAW);
    const GLuint streamedB = boundBuffer(GL_COPY_WRITE_BUFFER);
    glBufferData(GL_COPY_WRITE_BUFFER, 4, nullptr, GL_STREAM_COPY);
    // Both streamed: the destination grows.
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 2, 6, 4);
    // Bytes 2 to 5 of the source, which are 3, 4, 5, 6, land at offset 6. The destination grows
    // from 4 to 10 bytes and the gap at 4 and 5 is zero.
    EXPECT_EQ(vulkan::findBuffer(streamedB)->shadow, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 3, 4, 5, 6}));
    // Regions past the source or with negative numbers are dropped whole.
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 6, 0, 4);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, -1, 0, 2);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, -1, 2);
    // Unchanged from the first copy, so none of the three bad regions was applied, not even in
    // part.
    EXPECT_EQ(vulkan::findBuffer(streamedB)->shadow.size(), 10u);
    EXPECT_EQ(vulkan::findBuffer(streamedB)->shadow[0], 0);

    // Into a device-local buffer: a recorded copy from the streamed source's frame copy.
    const GLuint local = boundBuffer(GL_COPY_WRITE_BUFFER);
    glBufferData(GL_COPY_WRITE_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
    // The count so far is kept because earlier uploads may have used the same call; only the
    // difference matters.
    const size_t copies = spy().count("vkCmdCopyBuffer");
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 8, 8);
    EXPECT_EQ(spy().count("vkCmdCopyBuffer"), copies + 1);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 12, 8);  // past the destination
    const uint8_t more[4] = {};
    glBufferSubData(GL_COPY_WRITE_BUFFER, 14, 4, more);  // past the Vulkan buffer
    // Still one more than before: regions that end at 20 and at 18 in a buffer of 16 bytes are
    // dropped before any command is recorded, since a Vulkan copy must stay inside its buffers.
    EXPECT_EQ(spy().count("vkCmdCopyBuffer"), copies + 1);

    // From a device-local buffer into a streamed one: the GPU cannot write a shadow.
    glBindBuffer(GL_COPY_READ_BUFFER, local);
    glBindBuffer(GL_COPY_WRITE_BUFFER, streamedA);
    try {
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, 4);
        ADD_FAILURE() << "the copy was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan: a copy from a device buffer into a streamed one");
    }
}

TEST_F(VulkanGlBuffers, ElementBindingsBelongToTheVertexArray) {
    // The binding is ignored, but the buffer name is created all the same and is used again below.
    const GLuint elements = boundBuffer(GL_ELEMENT_ARRAY_BUFFER);  // vertex array 0: ignored
    EXPECT_EQ(vulkan::glState().vertexArrays[0].elementBuffer, 0u);
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    // glVertexAttribPointer takes its buffer from the array binding at the time of the call, so
    // this has to come before it.
    glBindBuffer(GL_ARRAY_BUFFER, elements);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_SHORT, GL_TRUE, 12, reinterpret_cast<const void*>(8));
    glVertexAttribDivisor(2, 1);
    // Attributes run from 0 to 15. Index 16 must be turned away before it is used to reach into
    // the record's attributes.
    glVertexAttribPointer(16, 3, GL_FLOAT, GL_FALSE, 0, nullptr);  // no 17th attribute
    // A reference and not a copy, so the check after glDeleteBuffers sees the binding as it is
    // then. It is not read again once the array has been deleted.
    const vulkan::GlVertexArray& record = vulkan::glState().vertexArrays[array];
    EXPECT_EQ(record.elementBuffer, elements);
    const vulkan::GlVertexAttrib& attrib = record.attribs[2];
    EXPECT_TRUE(attrib.enabled);
    EXPECT_EQ(attrib.size, 3);
    EXPECT_EQ(attrib.type, uint32_t(GL_SHORT));
    EXPECT_TRUE(attrib.normalized);
    EXPECT_EQ(attrib.stride, 12);
    EXPECT_EQ(attrib.offset, 8u);
    EXPECT_EQ(attrib.buffer, elements);
    EXPECT_EQ(attrib.divisor, 1u);
    // Deleting the buffer clears the plain array binding, while the vertex array keeps the old
    // name. Resolving that name gives a null handle, so whoever draws with it has to expect one.
    glDeleteBuffers(1, &elements);
    EXPECT_EQ(record.elementBuffer, elements);  // kept, as GL keeps it
    EXPECT_EQ(vulkan::glState().arrayBuffer, 0u);
    EXPECT_EQ(vulkan::resolveBuffer(elements).buffer, VK_NULL_HANDLE);
    glBindBuffer(GL_ARRAY_BUFFER, elements);  // no longer in use: the binding stays
    EXPECT_EQ(vulkan::glState().arrayBuffer, 0u);
    glDeleteVertexArrays(1, &array);
    EXPECT_EQ(vulkan::glState().vertexArray, 0u);
    // The name was freed with the array, so binding it again leaves vertex array 0 in place.
    glBindVertexArray(array);
    EXPECT_EQ(vulkan::glState().vertexArray, 0u);
}

TEST_F(VulkanGlBuffers, EachStorageOfAFrameIsReleasedAfterIt) {
    const GLuint buffer = boundBuffer();
    const size_t queued = vulkan::currentFrame().releases.size();
    const size_t destroyed = spy().count("vkDestroyBuffer");
    // The first call finds no storage to replace. The second and third each retire the one before,
    // so two releases are queued and the third storage stays in use.
    for (int i = 0; i < 3; ++i) glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(vulkan::currentFrame().releases.size(), queued + 2);
    EXPECT_TRUE(vulkan::findBuffer(buffer)->deviceLocal);
    // Nothing may be destroyed yet, because commands already recorded in this frame can still
    // refer to the old storages.
    EXPECT_EQ(spy().count("vkDestroyBuffer"), destroyed);
    // Each present ends a frame and the clear gives the next one work to do. After two rounds
    // exactly the two retired storages are gone and the live one remains.
    for (int frame = 0; frame < 2; ++frame) {
        vulkan::present();
        glClear(GL_COLOR_BUFFER_BIT);
    }
    EXPECT_EQ(spy().count("vkDestroyBuffer"), destroyed + 2);
}

TEST_F(VulkanGlBuffers, NoDeviceMemoryForABuffer) {
    const GLuint buffer = boundBuffer();
    // Makes the allocation for the next buffer fail, so that the exception and the state left
    // behind can be checked.
    spy().answer("vkAllocateMemory", VK_ERROR_OUT_OF_DEVICE_MEMORY, 1);
    try {
        glBufferData(GL_ARRAY_BUFFER, 4096, nullptr, GL_STATIC_DRAW);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan: no memory on the graphics card for a buffer of 4096 bytes");
    }
    const vulkan::GlBuffer* record = vulkan::findBuffer(buffer);
    // The record outlives the failed call, but with neither kind of storage: it is not marked
    // device-local, and no shadow stands in for the missing memory.
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->deviceLocal);
    EXPECT_TRUE(record->shadow.empty());
}

}  // namespace
}  // namespace drovik
