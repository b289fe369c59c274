#pragma once
// Emulated GL programs: a pair of twin modules, where each GL uniform lives in the program's one
// uniform block, the sampler bindings and the vertex inputs, joined by the emulated glLinkProgram.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/render/vulkan/spirv_reflect.h"
#include "client/render/vulkan/vk_functions.h"

namespace drovik::vulkan {

struct GlVertexArray;
struct ShaderTwin;
struct VertexInputLayout;

// The distinct values of a program's branch members a device that folds uniform buffers
// (Context::storageBlockBinding) is let compile copies for before the program reads its block
// through the storage buffer instead. None: every copy lavapipe compiles stays resident, and a
// played world grew 55 to 60 MB between its 20th and 35th second at eight copies, and still 68 MB
// at one on a loaded machine; so a program whose branches read its block moves over at its first
// upload, and only the programs without such branches keep the uniform buffer.
inline constexpr size_t kFoldedCopies = 0;

struct GlProgram {
    bool inUse = false;
    std::vector<uint32_t> shaders;  // in attach order
    bool linked = false;
    std::string infoLog;
    const ShaderTwin* vertexTwin = nullptr;
    const ShaderTwin* fragmentTwin = nullptr;
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    // The modules read the block through the storage buffer at binding 1 (their storage form),
    // not the uniform buffer at binding 0.
    bool storageBlock = false;
    // The bytes (offset, size) of the members the stages' branches depend on alone
    // (StageReflection::branchMembers), and the hashes of the distinct values they have had.
    std::vector<std::pair<uint32_t, uint32_t>> branchRanges;
    std::vector<uint64_t> branchValues;
    uint32_t specFlags = 0;
    StageReflection vertexStage;
    StageReflection fragmentStage;
    std::vector<UniformMember> uniforms;  // location = index
    std::vector<SamplerBinding> samplers;  // location = uniforms.size() + index
    std::vector<StageInput> vertexInputs;
    uint32_t blockSize = 0;  // at most 1024
    std::vector<uint8_t> uniformData;
    bool uniformsDirty = true;
    std::array<uint32_t, 8> samplerUnits{};  // by sampler binding
    // The uniform slice of the current frame (the draw path's).
    VkBuffer uniformBuffer = VK_NULL_HANDLE;
    uint64_t uniformOffset = 0;
    void* uniformPointer = nullptr;
    uint64_t uniformFrame = 0;

    // Maps the vertex inputs onto the vertex array's attributes (a disabled one reads the
    // constant-attribute buffer), sharing a binding per buffer, stride and divisor; false when more
    // than 15 bindings would be needed.
    bool buildVertexInput(const GlVertexArray& vertexArray, VertexInputLayout& layout) const;
};

// A shader module of the words (in their storage form if asked); null when the driver refuses.
VkShaderModule createShaderModule(const uint32_t* words, uint64_t wordCount, bool storageForm);
// The module with every Uniform-class pointer and variable (the twins' one uniform block) in the
// StorageBuffer class and the block's variable at binding 1: the same std140 offsets, read
// through the storage-buffer descriptor of set 0. A malformed instruction stream is copied
// unchanged from there on.
std::vector<uint32_t> storageBlockForm(const uint32_t* words, uint64_t wordCount);

// Before a draw uploads the program's block: on a device that folds uniform buffers, the values
// of its branch members are counted, and when more than kFoldedCopies distinct ones have come the
// program's modules are made again in the storage form (the old ones and their pipelines go
// through the deferred release). Lavapipe folds no storage buffer, but reads one in a fragment
// shader lane by lane, so the uniform buffer stays wherever the branch values are few.
void noteBranchValues(GlProgram& program, uint32_t number);

// Releases a program's modules (and its cached pipelines) through the deferred queue and blanks
// the record.
void releaseProgram(GlProgram& program, unsigned int number);

// Teardown: every cached pipeline and every program's modules destroyed at once.
void destroyAllPipelines();

namespace glemu {
// The emulated glLinkProgram.
void LinkProgram(uint32_t program);
}  // namespace glemu

}  // namespace drovik::vulkan
