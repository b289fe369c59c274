#pragma once
// The SPIR-V reader: what the draw path needs to know of a module (its uniform block's members,
// its combined image samplers, its input locations), read from the module's own instructions.
#include <cstdint>
#include <string>
#include <vector>

namespace drovik::vulkan {

struct UniformMember {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct SamplerBinding {
    std::string name;
    uint32_t binding = 0;
    uint32_t kind = 0;  // 0 2D, 1 2D array, 2 3D, 3 cube
};

struct StageInput {
    uint32_t location = 0;
    uint32_t components = 1;
};

struct StageReflection {
    std::vector<UniformMember> members;  // of the block at set 0, binding 0
    uint32_t blockSize = 0;              // rounded up to a multiple of 16
    std::vector<SamplerBinding> samplers;
    std::vector<StageInput> inputs;
    // The members (indices into `members`) a conditional branch, switch or select of the module
    // reads where its condition depends on nothing but the block's members and constants
    // (through any chain of values, local variables, calls and returns): the values a driver that
    // folds a bound block's values into the code would compile a copy of the shader for.
    std::vector<uint32_t> branchMembers;
};

// The literal string at `words`: bytes taken lowest first, up to the first zero byte or the end
// of maxWords words.
std::string readSpirvString(const uint32_t* words, size_t maxWords);

// Fills `out` (cleared first) from the module; false with the sentence in `error` for input
// that is not a module, a broken instruction (also one shorter than the operands read from it)
// or a block member of a type this reader does not know.
bool reflectSpirv(const uint32_t* words, size_t wordCount, StageReflection& out, std::string& error);

}  // namespace drovik::vulkan
