// The SPIR-V reader over arbitrary words: it must never read past the module or an instruction,
// and whatever it accepts has a block size that is a multiple of 16 covering every member.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/render/vulkan/spirv_reflect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    drovik::vulkan::StageReflection out;
    std::string error;
    if (drovik::vulkan::reflectSpirv(words.empty() ? nullptr : words.data(), words.size(), out, error)) {
        if (out.blockSize % 16 != 0) std::abort();
        for (const auto& member : out.members)
            if (uint64_t{member.offset} + member.size > out.blockSize) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
