// The world preset and spawn target readers: any parsed document gives a result or a message,
// never both empty, and reading twice gives the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/worldgen/generator.h"

using namespace drovik::worldgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue root;
    std::string error;
    if (!parseJson(text, root, error)) return 0;
    GeneratorSettings a, b;
    std::string ea, eb;
    const bool ra = readWorldPreset(root, a, ea);
    const bool rb = readWorldPreset(root, b, eb);
    if (ra != rb || ea != eb || a.noiseSettings != b.noiseSettings || a.biomeSource != b.biomeSource ||
        a.singleBiome != b.singleBiome)
        __builtin_trap();
    if (!ra && ea.empty()) __builtin_trap();
    const auto targets = readSpawnTargets(root);
    for (const auto& target : targets)
        if (target.intervals[6][0] != -20000 || target.intervals[6][1] != 20000) __builtin_trap();
    return 0;
}
