// Blockstate and model bytes: the input is up to three files separated by NUL bytes, read as
// blockstates/fuzz.json, models/block/fuzz.json and models/block/parent.json. The definition is
// read, its keys and conditions are evaluated against states of the kit, its variants and the two
// models are baked, and item bakes are made of both models. The definition never holds more
// entries, cases or models in a list than a file gives.
#include <cstdint>
#include <map>
#include <string>

#include "tests/client/render/blocks/model_test_support.h"
#include "tests/client/resources/memory_source.h"

namespace {

using namespace drovik;

using drovik::testing::MemorySource;

// States of kit blocks whose properties the conditions name: fire, wire, lever, stairs and stone.
const std::vector<Block>& sampleStates() {
    static const std::vector<Block> states = [] {
        std::vector<Block> list;
        const BlockRegistry& registry = modeltest::kitRegistry();
        for (const char* name : {"fire", "redstone_wire", "lever", "oak_stairs", "stone"}) {
            auto index = registry.findBlock(name);
            if (!index) continue;
            const BlockType& block = registry.blocks[size_t(*index)];
            const uint32_t step = block.stateCount > 64 ? block.stateCount / 64 : 1;
            for (uint32_t s = 0; s < block.stateCount; s += step) list.push_back(Block(block.firstState + s));
        }
        return list;
    }();
    return states;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    auto source = std::make_shared<MemorySource>();
    const char* const paths[3] = {"zuriredev:blockstates/fuzz.json", "zuriredev:models/block/fuzz.json",
                                  "zuriredev:models/block/parent.json"};
    size_t start = 0;
    for (const char* path : paths) {
        const size_t end = std::min(input.find('\0', start), input.size());
        source->files[path] = input.substr(start, end - start);
        if (end >= input.size()) break;
        start = end + 1;
    }
    ResourceManager resources("/nonexistent-drovik-fuzz-assets", {source});
    modeltest::TextureTable textures;
    BlockModelCaches caches(resources, textures.lookup());
    const BlockRegistry& registry = modeltest::kitRegistry();

    int bakes = 0;
    auto bakeAll = [&](const BlockModelCaches::ModelsLock& lock, const std::vector<ModelVariant>& list) {
        for (const ModelVariant& v : list)
            if (bakes++ < 64) (void)caches.bakeQuads(lock, v.model, v.x, v.y, v.uvlock);
    };
    {
        auto lock = caches.lockModels();
        const BlockStateDefinition& d = caches.blockStateDefinition(lock, "fuzz");
        if (d.variants.size() > kMaxVariantEntries || d.cases.size() > kMaxMultipartCases) __builtin_trap();
        for (const VariantEntry& entry : d.variants)
            if (entry.list.size() > kMaxVariantChoices) __builtin_trap();
        for (const MultipartCase& c : d.cases)
            if (c.apply.size() > kMaxVariantChoices) __builtin_trap();
        for (const VariantEntry& entry : d.variants) {
            for (Block state : sampleStates()) (void)variantMatches(entry, registry, state);
            bakeAll(lock, entry.list);
        }
        for (const MultipartCase& c : d.cases) {
            if (c.when)
                for (Block state : sampleStates()) (void)conditionMatches(*c.when, registry, state);
            bakeAll(lock, c.apply);
        }
        (void)caches.rawModel(lock, "block/fuzz");
        (void)caches.bakeQuads(lock, "block/fuzz", 0, 90, true);
        (void)caches.bakeQuads(lock, "block/parent", 270, 180, false);
    }
    (void)caches.bakeModel("block/fuzz");
    (void)caches.bakeModel("zuriredev:block/parent");
    return 0;
}
