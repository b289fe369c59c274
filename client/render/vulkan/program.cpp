#include "client/render/vulkan/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/pipeline.h"
#include "client/render/vulkan/shader_twins.h"

namespace drovik::vulkan {

namespace {

constexpr uint32_t kGlVertexShader = 0x8B31;
constexpr uint32_t kMaxBlockSize = 1024;
constexpr uint32_t kSamplerBindings = 8;

// Hands the program's pipelines and modules to the deferred release and forgets them.
void releaseModules(GlProgram& program, uint32_t number) {
    std::vector<VkPipeline> pipelines;
    PipelineCache& cache = pipelineCache();
    if (auto entry = cache.find(number); entry != cache.end()) {
        for (const auto& [key, pipeline] : entry->second) pipelines.push_back(pipeline);
        cache.erase(entry);
    }
    if (pipelines.empty() && program.vertexModule == VK_NULL_HANDLE && program.fragmentModule == VK_NULL_HANDLE) return;
    deferRelease([pipelines = std::move(pipelines), vertex = program.vertexModule, fragment = program.fragmentModule] {
        VkDevice device = context().device;
        for (VkPipeline pipeline : pipelines) vkDestroyPipeline(device, pipeline, nullptr);
        if (vertex != VK_NULL_HANDLE) vkDestroyShaderModule(device, vertex, nullptr);
        if (fragment != VK_NULL_HANDLE) vkDestroyShaderModule(device, fragment, nullptr);
    });
    program.vertexModule = VK_NULL_HANDLE;
    program.fragmentModule = VK_NULL_HANDLE;
}

}  // namespace

std::vector<uint32_t> storageBlockForm(const uint32_t* words, uint64_t wordCount) {
    constexpr uint32_t kOpTypePointer = 32, kOpVariable = 59, kOpDecorate = 71;
    constexpr uint32_t kUniform = 2, kStorageBuffer = 12, kBinding = 33;
    std::vector<uint32_t> out(words, words + wordCount);
    // The Uniform-class variables first: their decorations come before them.
    std::vector<uint32_t> blockVariables;
    for (uint64_t at = 5; at < out.size();) {
        const uint32_t length = out[at] >> 16, opcode = out[at] & 0xFFFF;
        if (length == 0 || at + length > out.size()) break;
        if (opcode == kOpVariable && length >= 4 && out[at + 3] == kUniform) blockVariables.push_back(out[at + 2]);
        at += length;
    }
    for (uint64_t at = 5; at < out.size();) {
        const uint32_t length = out[at] >> 16, opcode = out[at] & 0xFFFF;
        if (length == 0 || at + length > out.size()) break;
        // OpTypePointer: result, storage class, type; OpVariable: type, result, storage class;
        // OpDecorate: target, decoration, literal.
        if (opcode == kOpTypePointer && length >= 4 && out[at + 2] == kUniform) out[at + 2] = kStorageBuffer;
        if (opcode == kOpVariable && length >= 4 && out[at + 3] == kUniform) out[at + 3] = kStorageBuffer;
        if (opcode == kOpDecorate && length >= 4 && out[at + 2] == kBinding &&
            std::find(blockVariables.begin(), blockVariables.end(), out[at + 1]) != blockVariables.end())
            out[at + 3] = 1;
        at += length;
    }
    return out;
}

VkShaderModule createShaderModule(const uint32_t* words, uint64_t wordCount, bool storageForm) {
    std::vector<uint32_t> storageWords;
    if (storageForm) {
        storageWords = storageBlockForm(words, wordCount);
        words = storageWords.data();
    }
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = static_cast<size_t>(wordCount) * 4;
    info.pCode = words;
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(context().device, &info, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
    return module;
}

void releaseProgram(GlProgram& program, unsigned int number) {
    releaseModules(program, number);
    program = GlProgram{};
}

void destroyAllPipelines() {
    VkDevice device = context().device;
    for (auto& [number, table] : pipelineCache()) {
        for (auto& [key, pipeline] : table) vkDestroyPipeline(device, pipeline, nullptr);
    }
    pipelineCache().clear();
    for (GlProgram& program : glState().programs) {
        if (program.vertexModule != VK_NULL_HANDLE) vkDestroyShaderModule(device, program.vertexModule, nullptr);
        if (program.fragmentModule != VK_NULL_HANDLE) vkDestroyShaderModule(device, program.fragmentModule, nullptr);
        program.vertexModule = VK_NULL_HANDLE;
        program.fragmentModule = VK_NULL_HANDLE;
    }
}

namespace glemu {

void LinkProgram(uint32_t number) {
    GlState& state = glState();
    if (number == 0 || number >= state.programs.size() || !state.programs[number].inUse) return;
    GlProgram& program = state.programs[number];
    program.linked = false;
    program.infoLog.clear();
    // A second link starts from new modules: the old ones (and pipelines made from them) go once
    // the frames that may use them have finished.
    releaseModules(program, number);

    const ShaderTwin* vertex = nullptr;
    const ShaderTwin* fragment = nullptr;
    uint32_t flags = 0;
    for (uint32_t id : program.shaders) {
        if (id == 0 || id >= state.shaders.size()) continue;
        const GlShader& shader = state.shaders[id];
        if (!shader.inUse || !shader.compiled) continue;
        flags |= shader.specFlags;
        (shader.type == kGlVertexShader ? vertex : fragment) = shader.twin;
    }
    if (vertex == nullptr || fragment == nullptr) {
        program.infoLog = "a program needs a compiled vertex shader and a compiled fragment shader";
        return;
    }
    std::string error;
    if (!reflectSpirv(vertex->code, vertex->wordCount, program.vertexStage, error) ||
        !reflectSpirv(fragment->code, fragment->wordCount, program.fragmentStage, error)) {
        program.infoLog = error;
        return;
    }
    program.uniforms = program.vertexStage.members;
    for (const UniformMember& member : program.fragmentStage.members) {
        auto same = std::find_if(program.uniforms.begin(), program.uniforms.end(),
                                 [&member](const UniformMember& u) { return u.name == member.name; });
        if (same == program.uniforms.end()) {
            program.uniforms.push_back(member);
        } else if (same->offset != member.offset) {
            program.infoLog = "the uniform '" + member.name + "' is at different places in the two stages' blocks";
            return;
        }
    }
    program.blockSize = std::max(program.vertexStage.blockSize, program.fragmentStage.blockSize);
    if (program.blockSize > kMaxBlockSize) {
        program.infoLog = "the uniform block is larger than 1024 bytes";
        return;
    }
    program.samplers = program.fragmentStage.samplers;
    program.samplers.insert(program.samplers.end(), program.vertexStage.samplers.begin(),
                            program.vertexStage.samplers.end());
    for (const SamplerBinding& sampler : program.samplers) {
        if (sampler.binding >= kSamplerBindings) {
            program.infoLog = "the sampler '" + sampler.name + "' is bound beyond the 8 a program may have";
            return;
        }
    }
    program.vertexInputs = program.vertexStage.inputs;
    program.specFlags = flags;
    program.uniformData.assign(program.blockSize, 0);
    program.uniformsDirty = true;
    program.samplerUnits.fill(0);
    program.vertexTwin = vertex;
    program.fragmentTwin = fragment;
    program.storageBlock = context().storageBlockBinding &&
                           (!program.vertexStage.branchMembers.empty() || !program.fragmentStage.branchMembers.empty());
    program.vertexModule = createShaderModule(vertex->code, vertex->wordCount, program.storageBlock);
    program.fragmentModule = createShaderModule(fragment->code, fragment->wordCount, program.storageBlock);
    static const bool trace = std::getenv("DROVIK_VK_TRACE") != nullptr;
    if (trace && program.storageBlock)
        std::fprintf(stderr, "[vulkan] program (%s, %s) reads its block through the storage buffer\n", vertex->name,
                     fragment->name);
    if (program.vertexModule != VK_NULL_HANDLE && program.fragmentModule != VK_NULL_HANDLE) program.linked = true;
    else program.infoLog = "the graphics card did not take the shader module";
}

}  // namespace glemu

}  // namespace drovik::vulkan
