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

struct GlProgram {
    bool inUse = false;
    std::vector<uint32_t> shaders;  // in attach order
    bool linked = false;
    std::string infoLog;
    const ShaderTwin* vertexTwin = nullptr;
    const ShaderTwin* fragmentTwin = nullptr;
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    // The modules read the members their branches depend on alone (StageReflection::branchMembers)
    // through the storage buffer at binding 1 and the rest through the uniform buffer at binding 0
    // (their storage form): on a device that folds uniform buffers (Context::storageBlockBinding),
    // a program with such members. Lavapipe compiles a copy of such a program for every value those
    // members take in a uniform buffer, and every copy stays resident (a played world grew 55 to
    // 68 MB between its 20th and 50th second, whether eight copies or one were let be made); it
    // folds no storage buffer, but reads one in a shader lane by lane (the world frame took 1.5
    // times GL's processor time with the whole block there), so only those members move.
    bool storageBlock = false;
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

// A shader module of the words (in the storage form of those members when there are any); null
// when the driver refuses.
VkShaderModule createShaderModule(const uint32_t* words, uint64_t wordCount, const std::vector<uint32_t>& storageMembers);
// The module with the block's members of those indices read through a second variable of the
// block's type in the StorageBuffer class, at the block's set and binding 1 (listed in the entry
// points from SPIR-V 1.4 on): each access chain into one of them (and each chain from such a
// chain) starts at that variable and has a StorageBuffer pointer type. The other members keep
// the uniform buffer. Where the module reads the block otherwise than by loads through chains
// with a constant first index (or has more than one Uniform-class variable, or is malformed),
// the whole block moves (storageBlockForm); with no chain into those members, the module is
// unchanged.
std::vector<uint32_t> storageMembersForm(const uint32_t* words, uint64_t wordCount, const std::vector<uint32_t>& members);
// The module with every Uniform-class pointer and variable (the twins' one uniform block) in the
// StorageBuffer class and the block's variable at binding 1: the same std140 offsets, read
// through the storage-buffer descriptor of set 0. A malformed instruction stream is copied
// unchanged from there on.
std::vector<uint32_t> storageBlockForm(const uint32_t* words, uint64_t wordCount);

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
