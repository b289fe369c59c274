/*
 * Links GL-style programs from precompiled SPIR-V and manages the life of their shader modules and
 * pipelines. LinkProgram releases the old modules, reflects both stages, merges their uniforms and
 * samplers, and makes new modules through createShaderModule. Where the context has a storage
 * block binding, the members listed in branchMembers are read through a storage buffer, for which
 * storageMembersForm rewrites the SPIR-V, with storageBlockForm as its fallback for modules it
 * cannot split. Relinking and releasing defer the destruction of Vulkan objects, while
 * destroyAllPipelines destroys them at once.
 */
#include "client/render/vulkan/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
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
        // The handles are copied out before the table is erased, as the deferred release runs
        // after the table is gone.
        for (const auto& [key, pipeline] : entry->second) pipelines.push_back(pipeline);
        cache.erase(entry);
    }
    // A program that was never linked has nothing to destroy, so no empty release is queued.
    if (pipelines.empty() && program.vertexModule == VK_NULL_HANDLE && program.fragmentModule == VK_NULL_HANDLE) return;
    // The handles are captured by value because the program's fields are cleared below and the
    // program may have new modules by the time this runs.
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

// Turns the module's uniform block into a storage buffer at binding 1 by changing storage classes
// and binding numbers in place. No instruction changes length and no id is added, so the header
// stays valid. The descriptor set is left as it was.
std::vector<uint32_t> storageBlockForm(const uint32_t* words, uint64_t wordCount) {
    constexpr uint32_t kOpTypePointer = 32, kOpVariable = 59, kOpDecorate = 71;
    constexpr uint32_t kUniform = 2, kStorageBuffer = 12, kBinding = 33;
    std::vector<uint32_t> out(words, words + wordCount);
    // The Uniform-class variables first: their decorations come before them.
    std::vector<uint32_t> blockVariables;
    // A SPIR-V module starts with five header words. After them, the first word of each
    // instruction holds its length in words in the upper half and its opcode in the lower:
    // 0x0004003B is a four-word OpVariable (59).
    for (uint64_t at = 5; at < out.size();) {
        const uint32_t length = out[at] >> 16, opcode = out[at] & 0xFFFF;
        // A length of zero would loop for ever, and one past the end would read outside the words.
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
        // Only decorations of the variables collected above are changed, so samplers keep their
        // binding numbers.
        if (opcode == kOpDecorate && length >= 4 && out[at + 2] == kBinding &&
            std::find(blockVariables.begin(), blockVariables.end(), out[at + 1]) != blockVariables.end())
            out[at + 3] = 1;
        at += length;
    }
    return out;
}

// Adds a second variable over the same block, in a storage buffer at binding 1, and redirects to
// it only the access chains that reach the chosen members; the other members are still read from
// the uniform buffer. Where the split cannot be proved sound, it returns storageBlockForm's
// version, which moves the entire block.
std::vector<uint32_t> storageMembersForm(const uint32_t* words, uint64_t wordCount, const std::vector<uint32_t>& members) {
    constexpr uint32_t kOpEntryPoint = 15, kOpTypePointer = 32, kOpConstant = 43, kOpVariable = 59, kOpLoad = 61,
                       kOpStore = 62, kOpCopyMemory = 63, kOpAccessChain = 65, kOpInBoundsAccessChain = 66,
                       kOpPtrAccessChain = 67, kOpDecorate = 71, kOpCopyObject = 83, kOpPhi = 245, kOpSelect = 169,
                       kOpFunctionCall = 57;
    constexpr uint32_t kUniform = 2, kStorageBuffer = 12, kBinding = 33, kDescriptorSet = 34;
    const std::vector<uint32_t> whole = storageBlockForm(words, wordCount);
    if (wordCount <= 5) return whole;
    // The instructions, checked whole first: anything malformed takes the whole block over.
    std::vector<uint64_t> starts;
    for (uint64_t at = 5; at < wordCount;) {
        const uint32_t length = words[at] >> 16;
        if (length == 0 || at + length > wordCount) return whole;
        starts.push_back(at);
        at += length;
    }
    std::unordered_map<uint32_t, uint32_t> constants, pointees;  // id -> value; Uniform pointer -> pointee
    std::unordered_map<uint32_t, uint32_t> decorated;           // id -> its Binding and DescriptorSet seen (1, 2)
    uint32_t block = 0, blockPointer = 0;
    for (uint64_t at : starts) {
        const uint32_t length = words[at] >> 16, opcode = words[at] & 0xFFFF;
        const uint32_t* in = words + at;
        // Member indices in access chains are ids of constants, so their values are needed to tell
        // which member a chain selects.
        if (opcode == kOpConstant && length >= 4) constants[in[2]] = in[3];
        if (opcode == kOpDecorate && length >= 4 && (in[2] == kBinding || in[2] == kDescriptorSet))
            decorated[in[1]] |= in[2] == kBinding ? 1u : 2u;
        if (opcode == kOpTypePointer && length >= 4 && in[2] == kUniform) pointees[in[1]] = in[3];
        if (opcode == kOpVariable && length >= 4 && in[3] == kUniform) {
            // Id 0 is not valid in SPIR-V, so it can stand for no block found yet.
            if (block != 0) return whole;  // more than the one block
            block = in[2];
            blockPointer = in[1];
        }
    }
    // The value 3 means that both Binding and DescriptorSet were seen. The new variable's
    // decorations are written where the block's own are met, so a missing one would leave it
    // incomplete.
    if (block == 0 || pointees.count(blockPointer) == 0 || decorated[block] != 3) return whole;
    // The chains into the chosen members (and chains from them), with the pointee of their type.
    std::unordered_map<uint32_t, uint32_t> moved;  // chain result -> pointee type
    auto uses = [&](uint32_t id) { return id == block || moved.count(id) != 0; };
    for (uint64_t at : starts) {
        const uint32_t length = words[at] >> 16, opcode = words[at] & 0xFFFF;
        const uint32_t* in = words + at;
        // A chain is a candidate if it starts at the block or at a chain already moved. From the
        // block, its first index picks the member: with members {2}, a chain whose first index is
        // the constant 2 moves and one with the constant 0 stays. From a moved chain it always
        // moves.
        if ((opcode == kOpAccessChain || opcode == kOpInBoundsAccessChain) && length >= 4 && uses(in[3])) {
            bool chosen = moved.count(in[3]) != 0;
            if (in[3] == block) {
                // Without a known constant index the member cannot be determined.
                if (length < 5 || constants.count(in[4]) == 0) return whole;
                chosen = std::find(members.begin(), members.end(), constants[in[4]]) != members.end();
            }
            if (!chosen) continue;
            auto pointee = pointees.find(in[1]);
            if (pointee == pointees.end()) return whole;
            moved[in[2]] = pointee->second;
            continue;
        }
        // A chosen pointer (or the block) anywhere but a load or a chain's base: the whole block.
        uint32_t first = 0, last = 0;
        // Picks the range of operand words, first to last - 1, in which a pointer would be a
        // problem. A pointer's type includes its storage class, so a moved pointer passed to a
        // phi, a select or a function would no longer match the type declared there. A load is
        // harmless, as its result is a value; its pointer, word 3, is left out of the range.
        switch (opcode) {
        case kOpLoad: first = 4, last = length; break;  // the memory operands
        case kOpStore:
        case kOpCopyMemory: first = 1, last = std::min(length, 3u); break;
        case kOpCopyObject: first = 3, last = length; break;
        case kOpSelect: first = 4, last = length; break;
        case kOpPhi: first = 3, last = length; break;
        case kOpFunctionCall: first = 4, last = length; break;
        case kOpPtrAccessChain: first = 3, last = 4; break;
        default: break;
        }
        for (uint32_t i = first; i < last; ++i)
            if (uses(in[i])) return whole;
    }
    // No chain reaches a chosen member, so the module is returned unchanged and goes on using the
    // uniform buffer alone.
    if (moved.empty()) return std::vector<uint32_t>(words, words + wordCount);

    // Word 3 of the header is the bound, above every id in use, so new ids are taken from there.
    // With a bound of 100 and one pointee type, the pointer type of the block gets 100, the
    // variable 101, the member pointer type 102, and the new bound is 103.
    uint32_t bound = words[3];
    const uint32_t storagePointer = bound++, storageVariable = bound++;
    std::unordered_map<uint32_t, uint32_t> storagePointers;  // pointee -> StorageBuffer pointer type
    std::vector<uint32_t> pointeeOrder;
    for (uint64_t at : starts) {
        const uint32_t opcode = words[at] & 0xFFFF;
        if (opcode != kOpAccessChain && opcode != kOpInBoundsAccessChain) continue;
        // emplace succeeds only for a pointee not seen before, so each type is listed once. The
        // separate vector keeps the order of first use, which makes the output the same on each
        // run.
        if (auto it = moved.find(words[at + 2]); it != moved.end() && storagePointers.emplace(it->second, 0).second)
            pointeeOrder.push_back(it->second);
    }
    for (uint32_t pointee : pointeeOrder) storagePointers[pointee] = bound++;
    // From SPIR-V 1.4 on, an entry point must list all the global variables it uses; earlier
    // versions list only inputs and outputs.
    const bool interfaceListsEveryVariable = words[1] >= 0x00010400;

    std::vector<uint32_t> out(words, words + 5);
    out[3] = bound;
    // The list starts with the bare opcode; the length is taken from the list and packed into the
    // upper half of the first word.
    auto add = [&out](std::initializer_list<uint32_t> instruction) {
        out.push_back(uint32_t(instruction.size()) << 16 | *instruction.begin());
        out.insert(out.end(), instruction.begin() + 1, instruction.end());
    };
    for (uint64_t at : starts) {
        const uint32_t length = words[at] >> 16, opcode = words[at] & 0xFFFF;
        const uint64_t start = out.size();
        out.insert(out.end(), words + at, words + at + length);
        // Points into out, so it goes stale as soon as out grows. The branches below read through
        // it before they append, or use out[start] instead.
        uint32_t* in = out.data() + start;
        if (opcode == kOpEntryPoint && interfaceListsEveryVariable) {
            out.push_back(storageVariable);
            // Raises the length in the upper half by one word for the id just appended.
            out[start] += 1u << 16;
        } else if (opcode == kOpDecorate && length >= 4 && in[1] == block && in[2] == kDescriptorSet) {
            add({kOpDecorate, storageVariable, kDescriptorSet, in[3]});
        } else if (opcode == kOpDecorate && length >= 4 && in[1] == block && in[2] == kBinding) {
            // The new variable shares the block's descriptor set but sits at binding 1, the number
            // storageBlockForm uses too.
            add({kOpDecorate, storageVariable, kBinding, 1});
        } else if (opcode == kOpVariable && length >= 4 && in[2] == block) {
            // SPIR-V needs a type declared before its use. The pointees are parts of the block's
            // structure, which comes before this variable, so the new pointer types can follow it
            // here.
            add({kOpTypePointer, storagePointer, kStorageBuffer, pointees[blockPointer]});
            for (uint32_t pointee : pointeeOrder) add({kOpTypePointer, storagePointers[pointee], kStorageBuffer, pointee});
            add({kOpVariable, storagePointer, storageVariable, kStorageBuffer});
        } else if ((opcode == kOpAccessChain || opcode == kOpInBoundsAccessChain) && length >= 4) {
            if (auto it = moved.find(in[2]); it != moved.end()) {
                // The result keeps its id, so loads and further chains from it need no change.
                // Only a chain that starts at the block itself gets a new base.
                in[1] = storagePointers[it->second];
                if (in[3] == block) in[3] = storageVariable;
            }
        }
    }
    return out;
}

// With no storage members the words go to the driver as they are. Returns null when the driver
// refuses the module.
VkShaderModule createShaderModule(const uint32_t* words, uint64_t wordCount, const std::vector<uint32_t>& storageMembers) {
    // Declared outside the branch because words points into it until the module has been created.
    std::vector<uint32_t> storageWords;
    if (!storageMembers.empty()) {
        storageWords = storageMembersForm(words, wordCount, storageMembers);
        words = storageWords.data();
        wordCount = storageWords.size();
    }
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = static_cast<size_t>(wordCount) * 4;
    info.pCode = words;
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(context().device, &info, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
    return module;
}

// The modules must go first: the assignment below would otherwise lose their handles.
void releaseProgram(GlProgram& program, unsigned int number) {
    releaseModules(program, number);
    program = GlProgram{};
}

// Destroys at once instead of deferring, so the GPU must have finished all work that uses these
// objects. The handles are nulled so that a later releaseProgram does not destroy them a second
// time.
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

// The program counts as unlinked until the last step, so each early return leaves it unlinked,
// without modules and with the reason in infoLog.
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
        // The flags of all compiled shaders are combined, and both stages receive the result. If
        // several shaders of one type are attached, the last one sets the twin.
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
    // Both stages read the same uniform data, so their members are merged by name, the vertex
    // stage's first. A member at offset 16 in one stage and 32 in the other could not be served by
    // one write, so the link fails.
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
    // The larger size covers both stages: blocks of 192 and 256 bytes give 256.
    program.blockSize = std::max(program.vertexStage.blockSize, program.fragmentStage.blockSize);
    if (program.blockSize > kMaxBlockSize) {
        program.infoLog = "the uniform block is larger than 1024 bytes";
        return;
    }
    program.samplers = program.fragmentStage.samplers;
    program.samplers.insert(program.samplers.end(), program.vertexStage.samplers.begin(),
                            program.vertexStage.samplers.end());
    for (const SamplerBinding& sampler : program.samplers) {
        // Valid sampler bindings are 0 to 7.
        if (sampler.binding >= kSamplerBindings) {
            program.infoLog = "the sampler '" + sampler.name + "' is bound beyond the 8 a program may have";
            return;
        }
    }
    program.vertexInputs = program.vertexStage.inputs;
    program.specFlags = flags;
    // As GL requires, every uniform is zero after a link; values set before it are lost.
    program.uniformData.assign(program.blockSize, 0);
    program.uniformsDirty = true;
    program.samplerUnits.fill(0);
    program.vertexTwin = vertex;
    program.fragmentTwin = fragment;
    // One stage with branch members is enough. The other then passes an empty list, and
    // createShaderModule leaves its words alone.
    program.storageBlock = context().storageBlockBinding &&
                           (!program.vertexStage.branchMembers.empty() || !program.fragmentStage.branchMembers.empty());
    static const std::vector<uint32_t> none;
    program.vertexModule = createShaderModule(vertex->code, vertex->wordCount,
                                              program.storageBlock ? program.vertexStage.branchMembers : none);
    program.fragmentModule = createShaderModule(fragment->code, fragment->wordCount,
                                                program.storageBlock ? program.fragmentStage.branchMembers : none);
    static const bool trace = std::getenv("DROVIK_VK_TRACE") != nullptr;
    if (trace && program.storageBlock)
        std::fprintf(stderr, "[vulkan] program (%s, %s) reads its branches' members through the storage buffer\n", vertex->name,
                     fragment->name);
    // If only one module could be made, it stays in the program and is released by the next link
    // or by releaseProgram.
    if (program.vertexModule != VK_NULL_HANDLE && program.fragmentModule != VK_NULL_HANDLE) program.linked = true;
    else program.infoLog = "the graphics card did not take the shader module";
}

}  // namespace glemu

}  // namespace drovik::vulkan
