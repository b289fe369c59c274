// The emulated GL context's own entry points: fixed-function state, strings, shader and program
// bookkeeping, uniforms, timer queries, fence syncs, and the draw path: the rendering pass
// (dynamic rendering), deferred clears, viewport and scissor, the uniform and texture descriptor
// sets, vertex and index buffers and the draw commands.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_emu.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/pipeline.h"

namespace drovik::vulkan {

namespace {

// These two bits are tested against the mask given to Clear; other bits in that mask have no
// effect.
constexpr GLenum kColourBufferBit = 0x4000;
constexpr GLenum kDepthBufferBit = 0x0100;
constexpr GLenum kTimeElapsed = 0x88BF;
constexpr GLenum kUnsignedInt = 0x1405;
// A timer takes two slots, one for its start stamp and one for its end stamp, so 64 slots give
// room for 32 timers in a frame.
constexpr uint32_t kQueriesPerFrame = 64;

// Built on first use. The holder itself is returned by reference, not the state inside it, so that
// resetGlState can swap in a new object through the same function.
std::unique_ptr<GlState>& glStateHolder() {
    static std::unique_ptr<GlState> state = std::make_unique<GlState>();
    return state;
}

// Drops the record of what is bound in the command buffer, so the next draw binds and sets
// everything again. It has to run whenever that record may no longer match the command buffer; a
// stale entry would make prepareDraw skip a bind that is needed.
void forgetDrawCaches(GlState& state) {
    state.lastPipeline = VK_NULL_HANDLE;
    state.lastUniformSet = VK_NULL_HANDLE;
    state.lastTextureSet = VK_NULL_HANDLE;
    state.lastDynamicOffset = -1;
    state.viewportCached = false;
    state.scissorCached = false;
}

// The colour image alone identifies the target of an open pass. The rendering flag is tested
// first, so with no pass open the answer is false whatever currentTarget holds.
bool sameTarget(const GlState& state, const RenderTarget& target) {
    return state.rendering && state.currentTarget.colourImage == target.colourImage;
}

// Clears inside the open pass, so it takes effect after the draws already recorded there. The
// caller must have a pass open on this target. vkCmdClearAttachments ignores the scissor set in
// the command buffer, which is why the rectangle is worked out here and passed in.
void clearAttachments(bool colour, bool depth, const RenderTarget& target) {
    const GlState& state = glState();
    const VkRect2D rect = clampedScissor(target.width, target.height);
    // Vulkan does not accept a clear rectangle with zero width or height, and a scissor lying
    // wholly outside the target yields one.
    if (rect.extent.width == 0 || rect.extent.height == 0) return;
    VkClearAttachment attachments[2]{};
    uint32_t count = 0;
    if (colour) {
        attachments[count].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        attachments[count].colorAttachment = 0;
        std::memcpy(attachments[count].clearValue.color.float32, state.clearColour, sizeof state.clearColour);
        ++count;
    }
    // Entries are packed from the front, so a clear of depth alone uses element 0. The depth value
    // is fixed at 1.0.
    if (depth) {
        attachments[count].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
        attachments[count].clearValue.depthStencil = {1.0f, 0};
        ++count;
    }
    if (count == 0) return;
    VkClearRect clearRect{rect, 0, 1};
    vkCmdClearAttachments(commandBuffer(), count, attachments, 1, &clearRect);
}

// UseProgram stores its number unchecked, so the check is made here at each use. Number 0, a
// number past the end and a record not in use give null, and callers then do nothing.
GlProgram* currentProgram() {
    GlState& state = glState();
    const uint32_t number = state.currentProgram;
    if (number == 0 || number >= state.programs.size() || !state.programs[number].inUse) return nullptr;
    return &state.programs[number];
}

// Shader numbers are indices into the vector. The returned pointer lasts only until the vector
// grows, so it must not be kept across CreateShader.
GlShader* findShader(GLuint number) {
    std::vector<GlShader>& shaders = glState().shaders;
    if (number == 0 || number >= shaders.size() || !shaders[number].inUse) return nullptr;
    return &shaders[number];
}

GlProgram* findProgram(GLuint number) {
    std::vector<GlProgram>& programs = glState().programs;
    if (number == 0 || number >= programs.size() || !programs[number].inUse) return nullptr;
    return &programs[number];
}

// Copies as much as fits and terminates it. With bufSize 4 and the text "abcdef", three characters
// and the terminator are written and length receives 3, which leaves the terminator out. With no
// room or no buffer, length is left untouched as well.
void copyLog(const std::string& text, GLsizei bufSize, GLsizei* length, GLchar* log) {
    if (bufSize <= 0 || log == nullptr) return;
    const size_t count = std::min<size_t>(text.size(), static_cast<size_t>(bufSize) - 1);
    std::memcpy(log, text.data(), count);
    log[count] = '\0';
    if (length != nullptr) *length = static_cast<GLsizei>(count);
}

// Modes other than the two tested here are drawn as a triangle list.
VkPrimitiveTopology topologyOf(GLenum mode) {
    if (mode == 0x0001) return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    if (mode == 0x0005) return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// One set per buffer is enough within a slot, because the descriptor covers 1024 bytes from offset
// 0 and the dynamic offset given at bind time moves that window to the wanted slice. Draws whose
// slices share a buffer therefore share the set.
VkDescriptorSet uniformSet(FrameSlot& slot, VkBuffer buffer) {
    auto found = slot.uniformSets.find(buffer);
    if (found != slot.uniformSets.end()) return found->second;
    VkDescriptorSet set = allocateDescriptorSet(slot, context().uniformSetLayout);
    // The same slice as a uniform buffer and, where programs may read it so, a storage buffer.
    const VkDescriptorBufferInfo info{buffer, 0, 1024};
    VkWriteDescriptorSet writes[2]{};
    for (uint32_t i = 0; i < 2; ++i) {
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
        writes[i].pBufferInfo = &info;
    }
    // Both writes are prepared, but the second is submitted only where storageBlockBinding is on.
    // The number of offsets passed in prepareDraw follows the same switch, and the two must stay
    // in step.
    vkUpdateDescriptorSets(context().device, context().storageBlockBinding ? 2 : 1, writes, 0, nullptr);
    slot.uniformSets.emplace(buffer, set);
    return set;
}

// Finds or builds the set for one combination of views and samplers. usedBindings must not be
// zero: the fallback is its lowest set bit, and with no bit set that index would be 32, outside
// the key's arrays. prepareDraw checks this before calling.
VkDescriptorSet textureSet(FrameSlot& slot, const SamplerSetKey& key, uint32_t usedBindings) {
    auto found = slot.textureSets.find(key);
    if (found != slot.textureSets.end()) return found->second;
    VkDescriptorSet set = allocateDescriptorSet(slot, context().samplerSetLayout);
    VkDescriptorImageInfo infos[8]{};
    VkWriteDescriptorSet writes[8]{};
    uint32_t count = 0;
    // Bindings the program does not sample still get a descriptor (the first used one's): some
    // drivers read every binding of the set.
    const uint32_t fallback = static_cast<uint32_t>(std::countr_zero(usedBindings));
    // With usedBindings 0b0110 the fallback is 1, so bindings 1 and 2 get their own images while 0
    // and 3 to 7 repeat the image and sampler of binding 1.
    for (uint32_t j = 0; j < 8; ++j) {
        const uint32_t from = (usedBindings & (1u << j)) != 0 ? j : fallback;
        infos[count] = {reinterpret_cast<VkSampler>(key.sampler[from]),
                        reinterpret_cast<VkImageView>(key.imageView[from]), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[count] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[count].dstSet = set;
        writes[count].dstBinding = j;
        writes[count].descriptorCount = 1;
        writes[count].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[count].pImageInfo = &infos[count];
        ++count;
    }
    if (count > 0) vkUpdateDescriptorSets(context().device, count, writes, 0, nullptr);
    // The key leaves usedBindings out, so a set found later is the one written for the first draw
    // that had this key.
    slot.textureSets.emplace(key, set);
    return set;
}

// The common part of every draw; false when the draw records nothing.
bool prepareDraw(VkPrimitiveTopology topology, bool indexed, GLenum indexType, uint64_t indicesOffset,
                 uint32_t& firstIndex) {
    // Set before the early returns so that the caller's value is defined on each path.
    firstIndex = 0;
    GlProgram* program = currentProgram();
    if (program == nullptr || !program->linked) return false;
    GlState& state = glState();
    const uint32_t programNumber = state.currentProgram;
    syncFrameState();

    // Collects the view and sampler for each of the program's samplers. The unit comes from
    // samplerUnits, which is read again on each draw, so a changed unit needs no dirty flag.
    SamplerSetKey key;
    uint32_t usedBindings = 0;
    for (const SamplerBinding& sampler : program->samplers) {
        const SamplingChoice choice = textureForSampling(program->samplerUnits[sampler.binding], sampler.kind);
        // A sampler with no view leaves its bit clear. textureSet then fills that binding from the
        // fallback, or no texture set is bound if no sampler has a view.
        if (choice.view == VK_NULL_HANDLE) continue;
        usedBindings |= 1u << sampler.binding;
        key.imageView[sampler.binding] = reinterpret_cast<uint64_t>(choice.view);
        key.sampler[sampler.binding] = reinterpret_cast<uint64_t>(choice.sampler);
    }
    // Must come before the caches are consulted: opening a pass forgets them, and it also sets
    // currentTarget, which the pipeline request and the viewport below read.
    if (!beginRendering()) return false;

    const GlVertexArray& vertexArray = state.vertexArrays[state.vertexArray];
    // Passed to getPipeline by reference; its contents are read further down, when the vertex
    // buffers are bound.
    VertexBufferBindings vertexBuffers;
    const VkPipeline pipeline =
        PipelineRequest{*program, programNumber, vertexArray, topology, state.currentTarget}.getPipeline(vertexBuffers);
    if (pipeline == VK_NULL_HANDLE) return false;
    VkCommandBuffer commands = commandBuffer();
    if (pipeline != state.lastPipeline) {
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        state.lastPipeline = pipeline;
    }

    const RenderTarget& target = state.currentTarget;
    VkViewport viewport{static_cast<float>(state.viewport[0]), static_cast<float>(state.viewport[1]),
                        static_cast<float>(state.viewport[2]), static_cast<float>(state.viewport[3]),
                        state.depthRange[0], state.depthRange[1]};
    // Vulkan requires a viewport width above zero, so an empty or negative size is replaced by the
    // size of the whole target. The origin is kept as it was set.
    if (state.viewport[2] < 1 || state.viewport[3] < 1) {
        viewport.width = static_cast<float>(target.width);
        viewport.height = static_cast<float>(target.height);
    }
    // The comparison is bytewise and means something only while viewportCached is true; after
    // forgetDrawCaches the stored value may belong to an earlier command buffer.
    if (!state.viewportCached || std::memcmp(&viewport, &state.cachedViewport, sizeof viewport) != 0) {
        vkCmdSetViewport(commands, 0, 1, &viewport);
        state.cachedViewport = viewport;
        state.viewportCached = true;
    }
    // The scissor is set even with the scissor test off; clampedScissor then returns the whole
    // target.
    const VkRect2D scissor = clampedScissor(target.width, target.height);
    if (!state.scissorCached || std::memcmp(&scissor, &state.cachedScissor, sizeof scissor) != 0) {
        vkCmdSetScissor(commands, 0, 1, &scissor);
        state.cachedScissor = scissor;
        state.scissorCached = true;
    }

    const Context& ctx = context();
    FrameSlot& slot = currentFrame();
    VkDescriptorSet uniforms = VK_NULL_HANDLE;
    // The value -1 marks a program without a uniform block, which keeps it distinct from a real
    // offset of 0 in the comparison below.
    int64_t dynamicOffset = -1;
    if (program->blockSize > 0) {
        // A slice is reused until the frame changes or a uniform does. Changed data goes to a new
        // slice instead of over the old one, because draws already recorded in this frame still
        // read the old one when the GPU runs them.
        if (program->uniformFrame != ctx.frameCount || program->uniformsDirty || program->uniformBuffer == VK_NULL_HANDLE) {
            // Rounds up to a multiple of 16: a block of 100 bytes gives 115 / 16 = 7, so 112
            // bytes, and a block of 112 stays at 112. The copy below writes uniformData.size()
            // bytes, which must not exceed this length.
            const uint64_t length = (uint64_t{program->blockSize} + 15) / 16 * 16;
            const UploadSlice slice = allocateUpload(slot.uploads, length, ctx.uniformSliceAlignment);
            std::memcpy(slice.pointer, program->uniformData.data(), program->uniformData.size());
            program->uniformBuffer = slice.buffer;
            program->uniformOffset = slice.offset;
            program->uniformPointer = slice.pointer;
            program->uniformFrame = ctx.frameCount;
            program->uniformsDirty = false;
        }
        uniforms = uniformSet(slot, program->uniformBuffer);
        dynamicOffset = static_cast<int64_t>(program->uniformOffset);
    }
    VkDescriptorSet textures = usedBindings != 0 ? textureSet(slot, key, usedBindings) : VK_NULL_HANDLE;
    // The offset takes part in the comparison because the set often stays the same while a new
    // slice in the same buffer changes the offset alone.
    if (uniforms != state.lastUniformSet || textures != state.lastTextureSet || dynamicOffset != state.lastDynamicOffset) {
        const uint32_t offset = static_cast<uint32_t>(dynamicOffset < 0 ? 0 : dynamicOffset);
        const uint32_t offsets[2] = {offset, offset};
        // Vulkan expects exactly one offset per dynamic descriptor in the bound sets. Both entries
        // are equal because the uniform and the storage binding describe the same slice.
        const uint32_t offsetCount = ctx.storageBlockBinding ? 2 : 1;
        if (uniforms != VK_NULL_HANDLE && textures != VK_NULL_HANDLE) {
            const VkDescriptorSet sets[2] = {uniforms, textures};
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, ctx.pipelineLayout, 0, 2, sets, offsetCount,
                                    offsets);
        } else if (uniforms != VK_NULL_HANDLE) {
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, ctx.pipelineLayout, 0, 1, &uniforms,
                                    offsetCount, offsets);
        } else if (textures != VK_NULL_HANDLE) {
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, ctx.pipelineLayout, 1, 1, &textures, 0,
                                    nullptr);
        }
        state.lastUniformSet = uniforms;
        state.lastTextureSet = textures;
        state.lastDynamicOffset = dynamicOffset;
    }

    if (vertexBuffers.bindingCount > 0)
        vkCmdBindVertexBuffers(commands, 0, vertexBuffers.bindingCount, vertexBuffers.buffers.data(),
                               vertexBuffers.offsets.data());

    if (indexed) {
        // The element buffer belongs to the vertex array, not to the context as a whole. Without
        // one, nothing is drawn, though the pass and the binds above are already recorded.
        const ResolvedBuffer elements = resolveBuffer(state.vertexArrays[state.vertexArray].elementBuffer);
        if (elements.buffer == VK_NULL_HANDLE) return false;
        // An index type other than kUnsignedInt is read as 16-bit.
        const bool wide = indexType == kUnsignedInt;
        vkCmdBindIndexBuffer(commands, elements.buffer, elements.offset, wide ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
        // The byte offset becomes an index count instead of part of the bind offset. An offset of
        // 12 bytes gives firstIndex 6 with 16-bit indices and 3 with 32-bit ones; the division
        // drops a remainder.
        firstIndex = static_cast<uint32_t>(indicesOffset / (wide ? 4 : 2));
    }
    // Tells barrierBeforeTransfer that a memory barrier is due before the next transfer.
    state.drawSinceTransfer = true;
    return true;
}

// Runs later than EndQuery, from the frame slot's list of readbacks. It asks for both stamps
// without waiting; if they are not ready, the query is left without a result.
void readTimerQuery(uint32_t number, VkQueryPool pool, uint32_t firstSlot) {
    uint64_t stamps[2] = {0, 0};
    if (vkGetQueryPoolResults(context().device, pool, firstSlot, 2, sizeof stamps, stamps, 8, VK_QUERY_RESULT_64_BIT) !=
        VK_SUCCESS)
        return;
    std::vector<GlQuery>& queries = glState().queries;
    // The number was captured earlier, and resetGlState may have replaced the query list since
    // then, so it is checked again.
    if (number >= queries.size()) return;
    // timestampPeriod is the number of nanoseconds per tick, so with a period of 2.5 a difference
    // of 1000 ticks is stored as 2500 ns.
    const double period = context().properties.limits.timestampPeriod;
    queries[number].result = static_cast<uint64_t>(static_cast<double>(stamps[1] - stamps[0]) * period);
    queries[number].resultAvailable = true;
}

}  // namespace

GlState& glState() { return *glStateHolder(); }

// Destroys the old state, so a reference or pointer obtained earlier through glState, findShader
// or findProgram must not be used afterwards.
void resetGlState() { glStateHolder() = std::make_unique<GlState>(); }

// Opens a frame if none is open, then does the per-frame work once. The frame number is compared
// with lastFrame, so repeated calls within a frame return early and the entry points can call this
// freely.
void syncFrameState() {
    Context& ctx = context();
    if (!ctx.frameOpen) beginFrame();
    GlState& state = glState();
    if (state.lastFrame == ctx.frameCount) return;
    state.lastFrame = ctx.frameCount;
    ensureBackbuffer();
    // Pipelines, descriptor sets and dynamic state do not carry over from one command buffer to
    // another, so the record of the last frame's binds is worthless here.
    forgetDrawCaches(state);
    state.drawSinceTransfer = false;
    // Until the program calls Viewport, the viewport and scissor sizes follow the back buffer, and
    // so pick up a new size at the start of a frame.
    if (!state.viewportSet) {
        const Backbuffer& back = backbuffer();
        state.viewport[2] = state.scissor[2] = static_cast<int32_t>(back.width);
        state.viewport[3] = state.scissor[3] = static_cast<int32_t>(back.height);
    }
}

// Makes sure a pass is open on the bound framebuffer. A pass already open on that target is
// continued, so consecutive draws share it. Otherwise the old pass is closed, the images are moved
// to the attachment layout, and the new pass takes over whatever clear was deferred for the
// target.
bool beginRendering() {
    syncFrameState();
    GlState& state = glState();
    RenderTarget target;
    if (!describeFramebuffer(state.framebuffer, target)) return false;
    if (sameTarget(state, target)) return true;
    // The order matters: copies and image layout changes are not allowed inside a rendering pass,
    // so the old one must end before the uploads and barriers below are recorded.
    if (state.rendering) endRendering();
    flushTextureUploads();
    VkCommandBuffer commands = commandBuffer();
    TargetOwner owner = targetOwner(target);
    // The owner holds pointers to the tracked layout and flags, so writing through them updates
    // the record that later passes read. An image never written yet is moved from the undefined
    // layout, which lets the driver discard its contents.
    if (*owner.colourLayout != VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL) {
        imageLayoutBarrier(commands, target.colourImage, VK_IMAGE_ASPECT_COLOR_BIT,
                           *owner.colourInitialised ? *owner.colourLayout : VK_IMAGE_LAYOUT_UNDEFINED,
                           VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, 1, 1);
        *owner.colourLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
    }
    // A depth image is attached only if its layout is tracked as well; otherwise the pass runs
    // without depth.
    const bool depth = target.depthImage != VK_NULL_HANDLE && owner.depthLayout != nullptr;
    if (depth && *owner.depthLayout != VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL) {
        imageLayoutBarrier(commands, target.depthImage, context().depthAspect,
                           *owner.depthInitialised ? *owner.depthLayout : VK_IMAGE_LAYOUT_UNDEFINED,
                           VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, 1, 1);
        *owner.depthLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
    }
    PendingClear& pending = *owner.pendingClear;
    VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    colour.imageView = target.colourView;
    colour.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // An image with no contents yet is cleared even if nobody asked for it, since loading it would
    // read undefined data.
    const bool clearColour = pending.colour || !*owner.colourInitialised;
    colour.loadOp = clearColour ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    // Copied in both cases; Vulkan ignores the clear value when the attachment is loaded.
    std::memcpy(colour.clearValue.color.float32, pending.clearColour, sizeof pending.clearColour);
    VkRenderingAttachmentInfo depthInfo{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    if (depth) {
        depthInfo.imageView = target.depthView;
        depthInfo.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        depthInfo.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        depthInfo.loadOp =
            pending.depth || !*owner.depthInitialised ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        depthInfo.clearValue.depthStencil = {1.0f, 0};
    }
    // The clear is now part of this pass. Left set, these flags would wipe the image again when
    // the next pass on the same target begins.
    pending.colour = false;
    pending.depth = false;
    *owner.colourInitialised = true;
    if (depth) *owner.depthInitialised = true;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {target.width, target.height}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &colour;
    info.pDepthAttachment = depth ? &depthInfo : nullptr;
    vkCmdBeginRendering(commands, &info);
    state.rendering = true;
    state.currentTarget = target;
    // The forgotten caches make the first draw of the pass set its full state again.
    forgetDrawCaches(state);
    return true;
}

// Does nothing if no pass is open, so callers need not check first. A texture target is left ready
// for sampling, while the default target stays in the attachment layout.
void endRendering() {
    GlState& state = glState();
    if (!state.rendering) return;
    VkCommandBuffer commands = commandBuffer();
    vkCmdEndRendering(commands);
    state.rendering = false;
    if (!state.currentTarget.isDefault) {
        // The texture is looked up again by number, and the barrier is skipped if it is no longer
        // found.
        if (GlTexture* texture = findTexture(state.currentTarget.texture)) {
            imageLayoutBarrier(commands, state.currentTarget.colourImage, VK_IMAGE_ASPECT_COLOR_BIT,
                               VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1, 1);
            // Keeps the tracked layout in step with the barrier, so that the next pass on this
            // texture sees it must move it back.
            texture->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        }
    }
    // Also removes the old image handles, so nothing later can mistake them for a current target.
    state.currentTarget = RenderTarget{};
}

// Makes earlier writes of whatever kind visible to later reads and writes, at the price of holding
// back all later work until earlier work is done. It must be recorded outside a rendering pass.
void fullMemoryBarrier(VkCommandBuffer commands) {
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(commands, &dependency);
}

// Call this before recording a copy. It closes the pass, since copies are not allowed inside one,
// and adds a barrier only if something was drawn since the last one, so a run of copies pays for
// it once.
void barrierBeforeTransfer() {
    endRendering();
    GlState& state = glState();
    if (state.drawSinceTransfer) {
        fullMemoryBarrier(commandBuffer());
        state.drawSinceTransfer = false;
    }
}

// Intersects the GL scissor with the target. With width 100, x = -10 and w = 50 give x0 = 0 and x1
// = 40, so 40 pixels from 0. With x = 150 and w = 20, x0 becomes 100 and the extent 0, which is
// empty but still valid.
VkRect2D clampedScissor(uint32_t width, uint32_t height) {
    const GlState& state = glState();
    if (!state.scissorTest) return {{0, 0}, {width, height}};
    // 64-bit values keep x + w from overflowing when both are near the 32-bit limit.
    const int64_t W = width, H = height;
    const int64_t x = state.scissor[0], y = state.scissor[1];
    const int64_t w = std::max<int64_t>(state.scissor[2], 0), h = std::max<int64_t>(state.scissor[3], 0);
    const int64_t x0 = std::min(std::max<int64_t>(x, 0), W);
    const int64_t y0 = std::min(std::max<int64_t>(y, 0), H);
    // Taking at least x0 keeps the extent from going negative when the scissor ends left of the
    // target: x = -30 and w = 10 end at -20, which becomes 0.
    const int64_t x1 = std::max(x + w, x0);
    const int64_t y1 = std::max(y + h, y0);
    return {{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
            {static_cast<uint32_t>(std::min(x1, W) - x0), static_cast<uint32_t>(std::min(y1, H) - y0)}};
}

// Writes into the program's CPU copy of its uniform block; prepareDraw uploads it at the next
// draw. Sampler locations lie past the end of uniforms and are turned away here. A write that
// would run past the block is dropped whole.
void setUniformData(int32_t location, const void* bytes, uint32_t length) {
    GlProgram* program = currentProgram();
    if (program == nullptr || location < 0 || static_cast<size_t>(location) >= program->uniforms.size()) return;
    const uint32_t offset = program->uniforms[static_cast<size_t>(location)].offset;
    if (uint64_t{offset} + length > program->uniformData.size()) return;
    uint8_t* target = program->uniformData.data() + offset;
    // Setting the value already held leaves the block clean, which saves a new upload slice and a
    // rebind at the next draw.
    if (std::memcmp(target, bytes, length) == 0) return;
    std::memcpy(target, bytes, length);
    program->uniformsDirty = true;
}

// Takes a set from the slot's current pool and moves to the next pool when that one is full,
// creating it if needed. poolIndex stays on the last pool used, so full pools are not tried again
// on later calls.
VkDescriptorSet allocateDescriptorSet(FrameSlot& slot, VkDescriptorSetLayout layout) {
    VkDevice device = context().device;
    for (;; ++slot.poolIndex) {
        if (slot.poolIndex >= slot.descriptorPools.size()) {
            // Sized for 512 sets: 512 texture sets of 8 samplers need 4096. The storage type comes
            // last so that poolSizeCount can leave it out where it is not used.
            const VkDescriptorPoolSize sizes[3] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4096},
                                                   {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 512},
                                                   {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 512}};
            VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
            info.maxSets = 512;
            info.poolSizeCount = context().storageBlockBinding ? 3 : 2;
            info.pPoolSizes = sizes;
            VkDescriptorPool pool = VK_NULL_HANDLE;
            check(vkCreateDescriptorPool(device, &info, nullptr, &pool), "vkCreateDescriptorPool");
            slot.descriptorPools.push_back(pool);
        }
        VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        info.descriptorPool = slot.descriptorPools[slot.poolIndex];
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult result = vkAllocateDescriptorSets(device, &info, &set);
        if (result == VK_SUCCESS) return set;
        // Both results mean that this pool has no room left; continue runs the increment in the
        // loop header and tries the next one.
        if (result == VK_ERROR_OUT_OF_POOL_MEMORY || result == VK_ERROR_FRAGMENTED_POOL) continue;
        check(result, "vkAllocateDescriptorSets");
    }
}

namespace glemu {

// Only records the flag. Capabilities not listed here are ignored without an error, as in Disable.
void Enable(GLenum cap) {
    GlState& state = glState();
    switch (cap) {
        case 0x0B44: state.cullFace = true; break;
        case 0x0B71: state.depthTest = true; break;
        case 0x0BE2: state.blend = true; break;
        case 0x0C11: state.scissorTest = true; break;
        default: break;
    }
}

void Disable(GLenum cap) {
    GlState& state = glState();
    switch (cap) {
        case 0x0B44: state.cullFace = false; break;
        case 0x0B71: state.depthTest = false; break;
        case 0x0BE2: state.blend = false; break;
        case 0x0C11: state.scissorTest = false; break;
        default: break;
    }
}

void BlendFuncSeparate(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha) {
    GlState& state = glState();
    state.blendSrcRgb = srcRgb;
    state.blendDstRgb = dstRgb;
    state.blendSrcAlpha = srcAlpha;
    state.blendDstAlpha = dstAlpha;
}

void DepthFunc(GLenum func) { glState().depthFunc = func; }
void DepthMask(GLboolean flag) { glState().depthMask = flag != 0; }
// The clamped pair becomes the depth range of the Vulkan viewport, which by default must lie
// between 0 and 1. A near value above the far value is kept, giving reversed depth.
void DepthRange(GLdouble nearValue, GLdouble farValue) {
    GlState& state = glState();
    state.depthRange[0] = static_cast<float>(std::clamp(nearValue, 0.0, 1.0));
    state.depthRange[1] = static_cast<float>(std::clamp(farValue, 0.0, 1.0));
}
void CullFace(GLenum mode) { glState().cullFaceMode = mode; }
void FrontFace(GLenum mode) { glState().frontFace = mode; }

void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    GlState& state = glState();
    state.viewport[0] = x;
    state.viewport[1] = y;
    state.viewport[2] = width;
    state.viewport[3] = height;
    // From now on syncFrameState no longer overwrites the viewport and scissor sizes with those of
    // the back buffer.
    state.viewportSet = true;
}

void Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    GlState& state = glState();
    state.scissor[0] = x;
    state.scissor[1] = y;
    state.scissor[2] = width;
    state.scissor[3] = height;
}

void ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    float* colour = glState().clearColour;
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

// Chooses among three ways. If a pass is open on the target, it clears at once inside it. If not,
// and the scissor test is off, the clear is noted and becomes the load operation of the next pass.
// A scissored clear cannot be a load operation for the whole image, so it opens a pass and clears
// the rectangle.
void Clear(GLbitfield mask) {
    syncFrameState();
    GlState& state = glState();
    RenderTarget target;
    if (!describeFramebuffer(state.framebuffer, target)) return;
    const bool colour = (mask & kColourBufferBit) != 0;
    const bool depth = (mask & kDepthBufferBit) != 0 && target.depthImage != VK_NULL_HANDLE;
    if (!colour && !depth) return;
    if (sameTarget(state, target)) {
        clearAttachments(colour, depth, target);
        return;
    }
    if (!state.scissorTest) {
        PendingClear& pending = *targetOwner(target).pendingClear;
        if (colour) {
            pending.colour = true;
            // The colour is copied now because a later ClearColor must not change a clear already
            // requested. A second deferred clear simply replaces the first.
            std::memcpy(pending.clearColour, state.clearColour, sizeof state.clearColour);
        }
        if (depth) pending.depth = true;
        return;
    }
    if (!beginRendering()) return;
    clearAttachments(colour, depth, target);
}

// No error state is kept; the entry points here mostly answer bad arguments by doing nothing.
GLenum GetError() { return 0; }

const GLubyte* GetString(GLenum name) {
    // Static so that the returned pointers outlive the call. Asking for the same name again
    // reassigns its string, which may invalidate the earlier pointer.
    static std::string vendor, renderer, version, empty;
    const Context& ctx = context();
    switch (name) {
        case 0x1F00: vendor = ctx.vendorName; return reinterpret_cast<const GLubyte*>(vendor.c_str());
        case 0x1F01: renderer = ctx.deviceName; return reinterpret_cast<const GLubyte*>(renderer.c_str());
        case 0x1F02:
            version = "Vulkan " + ctx.apiVersionText;
            return reinterpret_cast<const GLubyte*>(version.c_str());
        default: return reinterpret_cast<const GLubyte*>(empty.c_str());
    }
}

void DrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (count <= 0) return;
    uint32_t firstIndex = 0;
    if (!prepareDraw(topologyOf(mode), false, 0, 0, firstIndex)) return;
    vkCmdDraw(commandBuffer(), static_cast<uint32_t>(count), 1, static_cast<uint32_t>(first), 0);
}

// indices is not a CPU pointer here but a byte offset into the bound element buffer. prepareDraw
// turns it into firstIndex, and Vulkan adds baseVertex to each index read.
void DrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex) {
    if (count <= 0) return;
    uint32_t firstIndex = 0;
    if (!prepareDraw(topologyOf(mode), true, type, reinterpret_cast<uintptr_t>(indices), firstIndex)) return;
    vkCmdDrawIndexed(commandBuffer(), static_cast<uint32_t>(count), 1, firstIndex, baseVertex, 0);
}

void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    DrawElementsBaseVertex(mode, count, type, indices, 0);
}

void DrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances) {
    if (count <= 0 || instances <= 0) return;
    uint32_t firstIndex = 0;
    if (!prepareDraw(topologyOf(mode), true, type, reinterpret_cast<uintptr_t>(indices), firstIndex)) return;
    vkCmdDrawIndexed(commandBuffer(), static_cast<uint32_t>(count), static_cast<uint32_t>(instances), firstIndex, 0, 0);
}

void DrawElementsInstancedBaseVertexBaseInstance(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                 GLsizei instances, GLint baseVertex, GLuint baseInstance) {
    if (count <= 0 || instances <= 0) return;
    uint32_t firstIndex = 0;
    if (!prepareDraw(topologyOf(mode), true, type, reinterpret_cast<uintptr_t>(indices), firstIndex)) return;
    vkCmdDrawIndexed(commandBuffer(), static_cast<uint32_t>(count), static_cast<uint32_t>(instances), firstIndex,
                     baseVertex, baseInstance);
}

void MultiDrawElementsBaseVertex(GLenum mode, const GLsizei* counts, GLenum type, const void* const* indices,
                                 GLsizei drawCount, const GLint* baseVertices) {
    if (counts == nullptr || indices == nullptr || baseVertices == nullptr) return;
    // Issued as separate draws; after the first, the caches in prepareDraw avoid most of the
    // repeated binding.
    for (GLsizei i = 0; i < drawCount; ++i) {
        if (counts[i] > 0) DrawElementsBaseVertex(mode, counts[i], type, indices[i], baseVertices[i]);
    }
}

void MultiDrawElementsIndirect(GLenum mode, GLenum type, const void* indirect, GLsizei drawCount, GLsizei stride) {
    if (drawCount <= 0) return;
    uint32_t firstIndex = 0;
    // The index offset is 0 because each indirect command carries its own first index.
    if (!prepareDraw(topologyOf(mode), true, type, 0, firstIndex)) return;
    const ResolvedBuffer commands = resolveBuffer(glState().drawIndirectBuffer);
    if (commands.buffer == VK_NULL_HANDLE) return;
    // indirect is a byte offset into the indirect buffer. A stride of 0 means tightly packed
    // commands, and one indexed command is five 32-bit values, 20 bytes.
    vkCmdDrawIndexedIndirect(commandBuffer(), commands.buffer, commands.offset + reinterpret_cast<uintptr_t>(indirect),
                             static_cast<uint32_t>(drawCount), stride == 0 ? 20u : static_cast<uint32_t>(stride));
}

GLuint CreateShader(GLenum type) {
    std::vector<GlShader>& shaders = glState().shaders;
    GlShader shader;
    shader.inUse = true;
    shader.type = type;
    shaders.push_back(std::move(shader));
    // The new record's index is its number. Records are not erased from the vector, so numbers
    // handed out earlier stay valid.
    return static_cast<GLuint>(shaders.size() - 1);
}

void ShaderSource(GLuint number, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    GlShader* shader = findShader(number);
    if (shader == nullptr || count < 0 || (count > 0 && strings == nullptr)) return;
    std::string source;
    for (GLsizei i = 0; i < count; ++i) {
        // Null pieces are skipped. A piece is read up to its terminator if there is no length
        // array or its length is negative; otherwise exactly that many characters are taken.
        if (strings[i] == nullptr) continue;
        if (lengths != nullptr && lengths[i] >= 0) source.append(strings[i], static_cast<size_t>(lengths[i]));
        else source.append(strings[i]);
    }
    shader->source = std::move(source);
}

void GetShaderiv(GLuint number, GLenum pname, GLint* out) {
    GlShader* shader = findShader(number);
    if (shader == nullptr || out == nullptr) return;
    if (pname == 0x8B81) *out = shader->compiled ? 1 : 0;
    else if (pname == 0x8B84) *out = static_cast<GLint>(shader->infoLog.size() + 1);
}

void GetShaderInfoLog(GLuint number, GLsizei bufSize, GLsizei* length, GLchar* log) {
    if (GlShader* shader = findShader(number)) copyLog(shader->infoLog, bufSize, length, log);
}

void DeleteShader(GLuint number) {
    // The record is reset in place, not erased, since erasing it would shift the numbers of the
    // shaders after it.
    if (GlShader* shader = findShader(number)) *shader = GlShader{};
}

GLuint CreateProgram() {
    std::vector<GlProgram>& programs = glState().programs;
    GlProgram program;
    program.inUse = true;
    program.uniformsDirty = true;
    programs.push_back(std::move(program));
    return static_cast<GLuint>(programs.size() - 1);
}

void AttachShader(GLuint program, GLuint shader) {
    if (GlProgram* record = findProgram(program)) record->shaders.push_back(shader);
}

void GetProgramiv(GLuint number, GLenum pname, GLint* out) {
    GlProgram* program = findProgram(number);
    if (program == nullptr || out == nullptr) return;
    if (pname == 0x8B82) *out = program->linked ? 1 : 0;
    else if (pname == 0x8B84) *out = static_cast<GLint>(program->infoLog.size() + 1);
}

void GetProgramInfoLog(GLuint number, GLsizei bufSize, GLsizei* length, GLchar* log) {
    if (GlProgram* program = findProgram(number)) copyLog(program->infoLog, bufSize, length, log);
}

void DeleteProgram(GLuint number) {
    if (GlProgram* program = findProgram(number)) releaseProgram(*program, number);
    // Deleting the program in use also unselects it, so later draws stop at the null check in
    // prepareDraw.
    if (glState().currentProgram == number) glState().currentProgram = 0;
}

void UseProgram(GLuint program) { glState().currentProgram = program; }

// Plain uniforms come first and samplers follow: with 5 uniforms, the third sampler has location 5
// + 2 = 7. Uniform1i takes the same scheme apart, so the two must change together. An unlinked
// program or unknown name gives -1, which the setters ignore.
GLint GetUniformLocation(GLuint number, const GLchar* name) {
    GlProgram* program = findProgram(number);
    if (program == nullptr || !program->linked || name == nullptr) return -1;
    for (size_t i = 0; i < program->uniforms.size(); ++i) {
        if (program->uniforms[i].name == name) return static_cast<GLint>(i);
    }
    for (size_t i = 0; i < program->samplers.size(); ++i) {
        if (program->samplers[i].name == name) return static_cast<GLint>(program->uniforms.size() + i);
    }
    return -1;
}

void Uniform1i(GLint location, GLint value) {
    GlProgram* program = currentProgram();
    if (program == nullptr || location < 0) return;
    const size_t index = static_cast<size_t>(location);
    if (index < program->uniforms.size()) {
        setUniformData(location, &value, 4);
    } else if (index - program->uniforms.size() < program->samplers.size()) {
        const SamplerBinding& sampler = program->samplers[index - program->uniforms.size()];
        // Stored by the sampler's binding, not its position in the list, because prepareDraw looks
        // it up by binding.
        program->samplerUnits[sampler.binding] = static_cast<uint32_t>(value);
    }
}

void Uniform1f(GLint location, GLfloat x) { setUniformData(location, &x, 4); }

void Uniform2f(GLint location, GLfloat x, GLfloat y) {
    const float values[2] = {x, y};
    setUniformData(location, values, sizeof values);
}

void Uniform3f(GLint location, GLfloat x, GLfloat y, GLfloat z) {
    const float values[3] = {x, y, z};
    setUniformData(location, values, sizeof values);
}

void Uniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const float values[4] = {x, y, z, w};
    setUniformData(location, values, sizeof values);
}

void UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    if (count <= 0 || value == nullptr) return;
    float matrix[16];
    // With transpose set, rows and columns change places: element 1 is read from value[4] and
    // element 4 from value[1].
    for (int i = 0; i < 16; ++i) matrix[i] = transpose ? value[(i % 4) * 4 + i / 4] : value[i];
    setUniformData(location, matrix, sizeof matrix);
}

void GenQueries(GLsizei n, GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    std::vector<GlQuery>& queries = glState().queries;
    for (GLsizei i = 0; i < n; ++i) {
        // Numbers are indices into the list and are not handed out again after deletion.
        ids[i] = static_cast<GLuint>(queries.size());
        queries.push_back(GlQuery{.inUse = true});
    }
}

void DeleteQueries(GLsizei n, const GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    std::vector<GlQuery>& queries = glState().queries;
    for (GLsizei i = 0; i < n; ++i) {
        // Only the flag changes. The record stays, so a readback still waiting for this number
        // finds a valid index.
        if (ids[i] != 0 && ids[i] < queries.size()) queries[ids[i]].inUse = false;
    }
}

void BeginQuery(GLenum target, GLuint id) {
    GlState& state = glState();
    if (target != kTimeElapsed || id == 0 || id >= state.queries.size() || state.activeTimerQuery != 0) return;
    // Must precede currentFrame and nextQuery below, since it may open the frame whose command
    // buffer and query pool are used.
    syncFrameState();
    GlQuery& query = state.queries[id];
    query.resultAvailable = false;
    FrameSlot& slot = currentFrame();
    // A timer needs both slots: with nextQuery at 62 the last pair is taken, and at 64 nothing is
    // recorded. activeTimerQuery then stays 0, so the matching EndQuery does nothing.
    if (slot.nextQuery + 2 > kQueriesPerFrame) {
        query.recorded = false;
        return;
    }
    query.recorded = true;
    vkCmdWriteTimestamp2(slot.commandBuffer, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, slot.queryPool, slot.nextQuery);
    state.activeTimerQuery = id;
    query.firstSlot = slot.nextQuery;
    slot.nextQuery += 2;
}

void EndQuery(GLenum target) {
    GlState& state = glState();
    if (target != kTimeElapsed || state.activeTimerQuery == 0) return;
    const uint32_t id = state.activeTimerQuery;
    state.activeTimerQuery = 0;
    FrameSlot& slot = currentFrame();
    const uint32_t first = state.queries[id].firstSlot;
    vkCmdWriteTimestamp2(slot.commandBuffer, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, slot.queryPool, first + 1);
    // Pool and slot are captured by value, because a later BeginQuery on the same id overwrites
    // firstSlot.
    slot.queryReadbacks.push_back([id, pool = slot.queryPool, first] { readTimerQuery(id, pool, first); });
}

void GetQueryObjectiv(GLuint id, GLenum pname, GLint* out) {
    const std::vector<GlQuery>& queries = glState().queries;
    if (id == 0 || id >= queries.size() || out == nullptr) return;
    // The 32-bit form keeps the low half of the result, so times above about 4.29 seconds in
    // nanoseconds wrap; GetQueryObjectui64v returns the full value.
    if (pname == 0x8867) *out = queries[id].resultAvailable ? 1 : 0;
    else if (pname == 0x8866) *out = static_cast<GLint>(static_cast<uint32_t>(queries[id].result));
}

void GetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* out) {
    const std::vector<GlQuery>& queries = glState().queries;
    if (id == 0 || id >= queries.size() || out == nullptr) return;
    if (pname == 0x8867) *out = queries[id].resultAvailable ? 1 : 0;
    else if (pname == 0x8866) *out = queries[id].resultAvailable ? queries[id].result : 0;
}

GLsync FenceSync(GLenum, GLbitfield) {
    const Context& ctx = context();
    // The handle is itself a submission number, with no object behind it. If 41 was the last
    // submission and a frame is open, the fence is 42, the submission that frame will become; with
    // no frame open it is 41.
    return reinterpret_cast<GLsync>(static_cast<uintptr_t>(ctx.lastSerial + (ctx.frameOpen ? 1 : 0)));
}

// A fence for a frame still being recorded returns the not-finished code at once, whatever the
// timeout, since waiting would block on work that has not been submitted. The caller has to submit
// the frame before a wait can succeed.
GLenum ClientWaitSync(GLsync sync, GLbitfield, GLuint64 timeout) {
    const uint64_t serial = reinterpret_cast<uintptr_t>(sync);
    // Serial 0 comes from a fence made before the first submission with no frame open, so there is
    // nothing to wait for.
    if (serial == 0) return 0x911A;
    // A submission not made yet cannot have completed.
    if (serial > context().lastSerial) return 0x911B;
    // The check with a zero timeout separates work already finished from work that finishes during
    // the wait, which are reported with different codes.
    if (waitForSubmission(serial, 0)) return 0x911A;
    return waitForSubmission(serial, timeout) ? 0x911C : 0x911B;
}

// A fence is only a number, so there is nothing to free.
void DeleteSync(GLsync) {}

}  // namespace glemu

}  // namespace drovik::vulkan
