#pragma once
// Shared pieces of the block models provider tests: a folder pack of blockstates, models and
// textures with a provider over it (made on first use, after the files are written), and the
// read-back of array layers.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/log.h"
#include "client/render/blocks/block_models.h"
#include "tests/client/render/blocks/model_test_support.h"
#include "tests/kit/kit_textures.h"

namespace drovik::modeltest {

struct ProviderPack {
    ProviderPack()
        : folder(kit::freshFolder("block-provider")),
          models(folder / "pack" / "assets"),
          textures(folder / "pack" / "assets"),
          counter(std::make_shared<CountingSource>(makeDirectoryPack(folder / "pack"))),
          resources(folder / "base", {counter}) {}

    // The provider over the files written so far (its constructor reads the stone texture and the
    // colour maps), over the kit's registry unless another is given.
    BlockModels& provider(const BlockRegistry& registry = kitRegistry()) {
        if (!made) made = std::make_unique<BlockModels>(resources, registry, limits);
        return *made;
    }
    int reads(const std::string& location) const { return counter->reads(location); }

    std::filesystem::path folder;
    kit::ModelFixture models;
    kit::TextureFixture textures;
    std::shared_ptr<CountingSource> counter;
    ResourceManager resources;
    BlockModelLimits limits;  // read when the provider is made
    std::unique_ptr<BlockModels> made;
};

// How many of the log's recent lines contain the text.
inline size_t logLinesWith(const std::string& text) {
    size_t count = 0;
    for (const std::string& line : log::recentLines(log::RecentLineCount))
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

inline std::array<uint8_t, 4> pixelOf(const Image& image, int x, int y) {
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace drovik::modeltest

namespace drovik::modeltest {

// A block of a hand-made registry: its states all carry `flags`.
struct TestBlock {
    TestBlock(std::string n, uint16_t f = BlockStateFlag::ModelShape, std::vector<BlockProperty> p = {})
        : name(std::move(n)), flags(f), properties(std::move(p)) {}
    std::string name;
    uint16_t flags;
    std::vector<BlockProperty> properties;
};

// A registry of exactly these blocks (air first), states numbered as the game does: the last
// property varies fastest.
inline std::shared_ptr<BlockRegistry> testRegistry(const std::vector<TestBlock>& blocks) {
    auto registry = std::make_shared<BlockRegistry>();
    std::vector<TestBlock> all{{"air", BlockStateFlag::Air, {}}};
    all.insert(all.end(), blocks.begin(), blocks.end());
    for (const TestBlock& b : all) {
        BlockType type;
        type.name = b.name;
        type.firstState = uint16_t(registry->states.size());
        uint32_t count = 1;
        for (const BlockProperty& p : b.properties) count *= uint32_t(p.values.size());
        type.stateCount = uint16_t(count);
        type.defaultState = type.firstState;
        type.properties = b.properties;
        for (uint32_t i = 0; i < count; ++i) registry->states.push_back(BlockStateInfo{b.flags});
        registry->addBlock(std::move(type));
    }
    registry->finishStates();
    return registry;
}

inline Block testState(const BlockRegistry& registry, const std::string& text) {
    auto state = registry.parseState(text);
    if (!state) throw std::runtime_error("no test state " + text);
    return *state;
}

}  // namespace drovik::modeltest
