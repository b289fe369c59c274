/*
 * Turns a draw's GL-style state into a Vulkan graphics pipeline and keeps it for later draws.
 * getPipeline has describe build the vertex input and a byte key from the program's inputs, the
 * vertex array, the global GL state and the render target; it then looks the key up in the
 * program's table and calls createPipeline on a miss. The key and createPipeline must agree: any
 * state that createPipeline reads has to be in the key or be fixed for the life of the program's
 * table. Viewport and scissor are dynamic, and buffer handles are bound by the draw, so these stay
 * out of the key.
 */
#include "client/render/vulkan/pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_state.h"

namespace drovik::vulkan {

namespace {

constexpr uint32_t kGlByte = 0x1400;
constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlShort = 0x1402;
constexpr uint32_t kGlUnsignedShort = 0x1403;
// Bindings take the indices 0 to 14, which keeps them inside the 16-entry arrays of
// VertexInputLayout.
constexpr uint32_t kMaxBindings = 15;

// Counts the successful creations in getPipeline. Releasing pipelines does not lower it.
uint64_t& pipelineCounter() {
    static uint64_t count = 0;
    return count;
}

// Numbers the trace lines only, so it stays at zero when tracing is off.
int& tracedPipelines() {
    static int count = 0;
    return count;
}

// Writes four bytes, lowest first, whatever the value, so neighbouring fields cannot run together:
// 0x0302 becomes 02 03 00 00. The length is passed to append because the bytes may include zeros,
// which would end a C string.
void appendWord(std::string& key, uint32_t value) {
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                           char((value >> 24) & 0xFF)};
    key.append(bytes, 4);
}

void appendFlag(std::string& key, bool value) { key.push_back(value ? 1 : 0); }

// Used for the stride of tightly packed attributes. The default of 4 matches vertexFormatOf, which
// treats every other type as 32-bit floats.
uint32_t componentBytes(uint32_t type) {
    switch (type) {
        case kGlByte:
        case kGlUnsignedByte: return 1;
        case kGlShort:
        case kGlUnsignedShort: return 2;
        default: return 4;
    }
}

// Reads the current GL state, so it must run while that state is still the one describe put in the
// key. Throws when the driver refuses, before getPipeline has stored anything.
VkPipeline createPipeline(const GlProgram& program, const VertexInputLayout& layout, VkPrimitiveTopology topology,
                          const RenderTarget& target) {
    const GlState& state = glState();
    const Context& ctx = context();
    const bool hasDepth = target.depthImage != VK_NULL_HANDLE;
    // Bit 0 of specFlags feeds specialisation constant 0 and bit 1 feeds constant 1, so a value of
    // 2 gives {0, 1}. The flags are not in the key: LinkProgram drops the program's pipelines
    // before it changes them.
    const uint32_t specData[2] = {program.specFlags & 1u, (program.specFlags >> 1) & 1u};
    // Each entry is constant id, byte offset into specData and size.
    const VkSpecializationMapEntry entries[2] = {{0, 0, 4}, {1, 4, 4}};
    VkSpecializationInfo specialisation{2, entries, sizeof specData, specData};
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = program.vertexModule;
    stages[0].pName = "main";
    stages[0].pSpecializationInfo = &specialisation;
    // Copies the vertex stage so that both stages share the entry point name and the
    // specialisation constants; only the stage bit and the module differ.
    stages[1] = stages[0];
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = program.fragmentModule;

    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = uint32_t(layout.bindings.size());
    vertexInput.pVertexBindingDescriptions = layout.bindings.data();
    vertexInput.vertexAttributeDescriptionCount = uint32_t(layout.attributes.size());
    vertexInput.pVertexAttributeDescriptions = layout.attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = topology;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts are needed even though the rectangles themselves are dynamic state, set while
    // recording.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.lineWidth = 1.0f;
    // With culling enabled, any mode other than the two tested here culls back faces.
    raster.cullMode = !state.cullFace                         ? VK_CULL_MODE_NONE
                      : state.cullFaceMode == 0x0404          ? VK_CULL_MODE_FRONT_BIT
                      : state.cullFaceMode == 0x0408          ? VK_CULL_MODE_FRONT_AND_BACK
                                                              : VK_CULL_MODE_BACK_BIT;
    // GL's rows stay in GL's order (row 0 at the bottom), which mirrors the winding.
    raster.frontFace = state.frontFace == 0x0901 ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // Without a depth image both flags are off, whatever the GL state says. Writes also need the
    // test enabled, as in GL, where a disabled depth test leaves the depth buffer untouched.
    depth.depthTestEnable = hasDepth && state.depthTest;
    depth.depthWriteEnable = hasDepth && state.depthTest && state.depthMask;
    // GL's comparison functions start at 0x0200 and run in the same order as VkCompareOp, so a
    // subtraction converts them: 0x0203 gives 3, less or equal. The signed 64-bit type lets a
    // smaller value go negative and clamp to 0 instead of wrapping round to a huge one.
    const int64_t compare = std::clamp<int64_t>(int64_t(state.depthFunc) - 0x0200, 0, 7);
    depth.depthCompareOp = VkCompareOp(compare);
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = state.blend;
    attachment.srcColorBlendFactor = blendFactorToVk(state.blendSrcRgb);
    attachment.dstColorBlendFactor = blendFactorToVk(state.blendDstRgb);
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    attachment.srcAlphaBlendFactor = blendFactorToVk(state.blendSrcAlpha);
    attachment.dstAlphaBlendFactor = blendFactorToVk(state.blendDstAlpha);
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;
    const VkDynamicState dynamics[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamics;
    // The pipeline is made for dynamic rendering: there is no render pass object, and the
    // attachment formats come through pNext instead. They must match those of the rendering it is
    // used in, which is why describe puts both in the key.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &target.format;
    rendering.depthAttachmentFormat = hasDepth ? target.depthFormat : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = ctx.pipelineLayout;
    // No base pipeline: -1 is the value for an unused index.
    info.basePipelineIndex = -1;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // ctx.vkPipelineCache is the driver's own cache and only speeds up creation; the table that
    // pipelineCache() returns is what avoids the call altogether.
    const VkResult result = vkCreateGraphicsPipelines(ctx.device, ctx.vkPipelineCache, 1, &info, nullptr, &pipeline);
    if (result != VK_SUCCESS)
        throw std::runtime_error(std::string("Vulkan: vkCreateGraphicsPipelines failed (") + resultName(result) + ")");
    return pipeline;
}

}  // namespace

PipelineCache& pipelineCache() {
    static PipelineCache cache;
    return cache;
}

uint64_t pipelinesMade() { return pipelineCounter(); }

// Takes GL's blend factor numbers. GL's one is 1, which has no case of its own and reaches the
// default along with any unknown factor.
VkBlendFactor blendFactorToVk(uint32_t factor) {
    switch (factor) {
        case 0: return VK_BLEND_FACTOR_ZERO;
        case 0x0300: return VK_BLEND_FACTOR_SRC_COLOR;
        case 0x0301: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case 0x0302: return VK_BLEND_FACTOR_SRC_ALPHA;
        case 0x0303: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case 0x0304: return VK_BLEND_FACTOR_DST_ALPHA;
        case 0x0305: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case 0x0306: return VK_BLEND_FACTOR_DST_COLOR;
        case 0x0307: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        default: return VK_BLEND_FACTOR_ONE;
    }
}

// The table is chosen by type and flag, the entry by component count less one: a normalized short
// with two components gives kShortNorm[1], R16G16_SNORM. Integers that are not normalized use the
// SCALED formats, so the shader still receives floats: an unsigned byte of 255 arrives as 255.0,
// and as 1.0 when normalized. A count outside 1 to 4 is clamped, which keeps the index inside the
// tables.
VkFormat vertexFormatOf(uint32_t type, bool normalized, int32_t components) {
    const size_t n = size_t(std::clamp(components, 1, 4) - 1);
    static constexpr VkFormat kByteNorm[4] = {VK_FORMAT_R8_SNORM, VK_FORMAT_R8G8_SNORM, VK_FORMAT_R8G8B8_SNORM,
                                              VK_FORMAT_R8G8B8A8_SNORM};
    static constexpr VkFormat kByte[4] = {VK_FORMAT_R8_SSCALED, VK_FORMAT_R8G8_SSCALED, VK_FORMAT_R8G8B8_SSCALED,
                                          VK_FORMAT_R8G8B8A8_SSCALED};
    static constexpr VkFormat kUbyteNorm[4] = {VK_FORMAT_R8_UNORM, VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8_UNORM,
                                               VK_FORMAT_R8G8B8A8_UNORM};
    static constexpr VkFormat kUbyte[4] = {VK_FORMAT_R8_USCALED, VK_FORMAT_R8G8_USCALED, VK_FORMAT_R8G8B8_USCALED,
                                           VK_FORMAT_R8G8B8A8_USCALED};
    static constexpr VkFormat kShortNorm[4] = {VK_FORMAT_R16_SNORM, VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16B16_SNORM,
                                               VK_FORMAT_R16G16B16A16_SNORM};
    static constexpr VkFormat kShort[4] = {VK_FORMAT_R16_SSCALED, VK_FORMAT_R16G16_SSCALED,
                                           VK_FORMAT_R16G16B16_SSCALED, VK_FORMAT_R16G16B16A16_SSCALED};
    static constexpr VkFormat kUshortNorm[4] = {VK_FORMAT_R16_UNORM, VK_FORMAT_R16G16_UNORM,
                                                VK_FORMAT_R16G16B16_UNORM, VK_FORMAT_R16G16B16A16_UNORM};
    static constexpr VkFormat kUshort[4] = {VK_FORMAT_R16_USCALED, VK_FORMAT_R16G16_USCALED,
                                            VK_FORMAT_R16G16B16_USCALED, VK_FORMAT_R16G16B16A16_USCALED};
    static constexpr VkFormat kFloat[4] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                                           VK_FORMAT_R32G32B32A32_SFLOAT};
    switch (type) {
        case kGlByte: return (normalized ? kByteNorm : kByte)[n];
        case kGlUnsignedByte: return (normalized ? kUbyteNorm : kUbyte)[n];
        case kGlShort: return (normalized ? kShortNorm : kShort)[n];
        case kGlUnsignedShort: return (normalized ? kUshortNorm : kUshort)[n];
        default: return kFloat[n];
    }
}

// Gives every vertex input of the program one attribute, and shares a binding between attributes
// with the same buffer, stride and step rate. Two attributes of buffer 7 with stride 20 and
// offsets 0 and 12 need just one binding, as the offsets are kept per attribute. It appends to the
// layout, which must therefore arrive empty.
bool GlProgram::buildVertexInput(const GlVertexArray& vertexArray, VertexInputLayout& layout) const {
    struct Binding {
        uint32_t buffer, stride, divisor;
    };
    std::vector<Binding> made;
    const GpuBuffer& constants = glState().constantAttributeBuffer;
    for (const StageInput& input : vertexInputs) {
        const uint32_t location = input.location;
        // The fallback for an input whose array is disabled, whose buffer does not exist or whose
        // location is above 15: buffer 0 stands for the constant attribute buffer, and stride 0
        // makes every vertex read the same four floats at its start.
        Binding wanted{0, 0, 0};
        VkFormat format = VK_FORMAT_R32G32B32A32_SFLOAT;
        uint32_t offset = 0;
        const GlVertexAttrib* attrib = location <= 15 ? &vertexArray.attribs[location] : nullptr;
        if (attrib != nullptr && attrib->enabled && findBuffer(attrib->buffer) != nullptr) {
            const int32_t components = std::clamp(attrib->size, 1, 4);
            // In GL a stride of 0 means tightly packed, while in Vulkan it would repeat the first
            // element, so the real size is worked out: three floats give 3 * 4 = 12.
            const uint32_t stride =
                attrib->stride != 0 ? uint32_t(attrib->stride) : uint32_t(components) * componentBytes(attrib->type);
            wanted = {attrib->buffer, stride, attrib->divisor != 0 ? 1u : 0u};
            format = vertexFormatOf(attrib->type, attrib->normalized, components);
            offset = uint32_t(attrib->offset & 0xFFFFFFFFu);
        }
        uint32_t index = 0;
        while (index < made.size() && !(made[index].buffer == wanted.buffer && made[index].stride == wanted.stride &&
                                        made[index].divisor == wanted.divisor))
            ++index;
        if (index == made.size()) {
            // Tested before anything is added, so a sixteenth distinct binding fails the whole
            // request and the arrays are not overrun.
            if (index >= kMaxBindings) return false;
            made.push_back(wanted);
            layout.bindings.push_back({index, wanted.stride,
                                       wanted.divisor != 0 ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
            if (wanted.buffer == 0) {
                layout.buffers[index] = constants.buffer;
                layout.offsets[index] = 0;
            } else {
                // The handle and offset go to the draw and not into the key, so draws that differ
                // only in their buffers find the same pipeline.
                const ResolvedBuffer resolved = resolveBuffer(wanted.buffer);
                layout.buffers[index] = resolved.buffer;
                layout.offsets[index] = resolved.offset;
            }
        }
        layout.attributes.push_back({location, index, format, offset});
    }
    layout.bindingCount = uint32_t(made.size());
    // No counts are written. Each input yields exactly one attribute, so within one program's
    // table the number of attributes is fixed and the key's length tells how many bindings it
    // holds.
    for (const VkVertexInputBindingDescription& binding : layout.bindings) {
        appendWord(layout.key, binding.binding);
        appendWord(layout.key, binding.stride);
        appendWord(layout.key, uint32_t(binding.inputRate));
    }
    for (const VkVertexInputAttributeDescription& attribute : layout.attributes) {
        appendWord(layout.key, attribute.location);
        appendWord(layout.key, attribute.binding);
        appendWord(layout.key, uint32_t(attribute.format));
        appendWord(layout.key, attribute.offset);
    }
    return true;
}

// Completes the key that buildVertexInput began. Values go in as GL holds them, even when they
// have no effect, such as blend factors with blending off; that can cost an extra pipeline but
// cannot return a wrong one. A new piece of state read by createPipeline needs a line here as
// well.
bool PipelineRequest::describe(VertexInputLayout& layout) const {
    if (!program.buildVertexInput(vertexArray, layout)) return false;
    const GlState& state = glState();
    const bool hasDepth = target.depthImage != VK_NULL_HANDLE;
    std::string& key = layout.key;
    appendWord(key, uint32_t(topology));
    appendFlag(key, state.blend);
    appendWord(key, state.blendSrcRgb);
    appendWord(key, state.blendDstRgb);
    appendWord(key, state.blendSrcAlpha);
    appendWord(key, state.blendDstAlpha);
    // The same conditions as in createPipeline, so depth switches that cannot act on a target
    // without depth do not split the key.
    appendFlag(key, hasDepth && state.depthTest);
    appendFlag(key, hasDepth && state.depthTest && state.depthMask);
    appendWord(key, state.depthFunc);
    appendFlag(key, state.cullFace);
    appendWord(key, state.cullFaceMode);
    appendWord(key, state.frontFace);
    appendWord(key, uint32_t(target.format));
    appendWord(key, hasDepth ? uint32_t(target.depthFormat) : 0u);
    return true;
}

VkPipeline PipelineRequest::getPipeline(VertexBufferBindings& out) const {
    VertexInputLayout layout;
    if (!describe(layout)) return VK_NULL_HANDLE;
    // Filled before the lookup, because a hit needs the buffers of this draw just as much as a
    // miss does. When describe fails, out is left as it was.
    out.buffers = layout.buffers;
    out.offsets = layout.offsets;
    out.bindingCount = layout.bindingCount;
    std::string& key = layout.key;

    // Creates an empty table on the program's first request. releaseModules removes the whole
    // table when the program is linked again or released.
    auto& table = pipelineCache()[programNumber];
    auto found = table.find(key);
    if (found != table.end()) return found->second;

    // The environment is read once, on the first miss, so a later change to the variable has no
    // effect.
    static const bool trace = std::getenv("DROVIK_VK_TRACE") != nullptr;
    const auto start = std::chrono::steady_clock::now();
    const VkPipeline pipeline = createPipeline(program, layout, topology, target);
    ++pipelineCounter();
    if (trace) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "[vulkan] pipeline %d (program %u, %zu vertex bindings) made in %.2f ms\n", ++tracedPipelines(),
                     programNumber, size_t(layout.bindingCount), ms);
    }
    // The key is moved out of the layout, so this has to come after the last use of it. A creation
    // that throws never gets here, and the next draw tries again.
    table.emplace(std::move(key), pipeline);
    return pipeline;
}

}  // namespace drovik::vulkan
