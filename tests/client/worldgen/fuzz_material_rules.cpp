// The material rule compiler on any bytes: the text is the root rule file of a world beside the
// kit's rules, conditions, tags and noises. The pre-scan and the build must both end; a failed
// build names its reason, and a built system keeps every promise its tables make to the surface
// pass: operands refer to earlier rules, every index is in range, every block is a state of the
// registry, every biome bit a biome of the registry, and every density use lies in the world.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/material_system.h"
#include "client/worldgen/noise_router.h"
#include "tests/kit/kit.h"
#include "tests/client/worldgen/material_world.h"
#include "tests/kit/kit_worldgen.h"

using namespace drovik;
using namespace drovik::worldgen;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct World {
    std::filesystem::path folder;
    std::shared_ptr<BlockRegistry> registry = material_test::materialRegistry();
    std::vector<uint8_t> stateTable;
    std::unique_ptr<NoiseRouter> router;
    std::shared_ptr<const BiomeRegistry> biomes;

    World() {
        folder = kit::writeWorldgenFolder(kit::freshFolder("fuzz-material")).worldgenFolder;
        stateTable = stateMaterialBits(*registry);
        std::string error;
        router = NoiseRouter::create(folder, 7, error, "overworld",
                                     {"zuriredev:vein/toggle", "vein/richness", "vein/gap", "y"});
        biomes = loadBiomes(folder / "biome", error);
        check(router && biomes);
    }
};

World& world() {
    static World w;
    return w;
}

bool inRange(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    kit::writeTextFile(w.folder / "material_rule" / "fuzz.json",
                       std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> names;
    std::string error;
    if (!collectDensityRefs(w.folder, "fuzz", names, error)) check(!error.empty());
    MaterialSystemParams params{w.folder, "fuzz", w.router.get(), w.biomes, w.registry.get(), &w.stateTable};
    const auto system = buildMaterialSystem(params, error);
    if (!system) {
        check(!error.empty());
        return 0;
    }
    const MaterialSystem& s = *system;
    const size_t states = w.registry->states.size();
    check(inRange(s.root, s.rules.size()));
    for (size_t r = 0; r < s.rules.size(); ++r) {
        const MaterialRuleNode& node = s.rules[r];
        switch (node.kind) {
            case MaterialRuleKind::Sequence:
                check(node.a >= 0 && node.b >= 0 && static_cast<size_t>(node.a) + static_cast<size_t>(node.b) <= s.children.size());
                for (int32_t k = 0; k < node.b; ++k) check(inRange(s.children[static_cast<size_t>(node.a + k)], r));
                break;
            case MaterialRuleKind::Condition:
                check(inRange(node.a, s.conditions.size()) && inRange(node.b, r));
                break;
            case MaterialRuleKind::Block:
                check(node.state < states);
                break;
            case MaterialRuleKind::Bandlands:
                break;
            case MaterialRuleKind::OreVein:
                check(inRange(node.a, s.oreVeins.size()));
                break;
            default:
                check(false);
        }
    }
    for (size_t c = 0; c < s.conditions.size(); ++c) {
        const MaterialCondition& condition = s.conditions[c];
        check(static_cast<uint8_t>(condition.kind) <= static_cast<uint8_t>(MaterialConditionKind::Temperature));
        if (condition.kind == MaterialConditionKind::Not) check(inRange(condition.inverted, c));
        if (condition.kind == MaterialConditionKind::NoiseThreshold) check(condition.noise != nullptr);
        for (size_t id = w.biomes->size(); id < 256; ++id) check(((condition.biomes[id >> 6] >> (id & 63)) & 1) == 0);
    }
    for (const OreVeinRule& vein : s.oreVeins) {
        check(inRange(vein.densityUse, s.densityUses.size()) && inRange(vein.richnessUse, s.densityUses.size()));
        check(!vein.fillerGap.empty());
        check(vein.oreBlock < states && vein.rawOreBlock < states && vein.fillerBlock < states);
    }
    for (const DensityUse& use : s.densityUses) {
        check(!use.handle.empty() && use.count >= 0);
        if (use.count > 0) check(use.startY >= s.minY && use.startY + use.count - 1 <= s.minY + s.height - 1);
    }
    for (Block b : s.clayBands) check(b < states);
    return 0;
}
