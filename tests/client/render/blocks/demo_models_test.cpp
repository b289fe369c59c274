// The demo tree's block models, read and baked as the client does.
#include "tools/demo/demo_models.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/client/render/blocks/model_test_support.h"

namespace drovik {
namespace {

using modeltest::kitRegistry;
using modeltest::kitState;
using modeltest::TextureTable;

// The variant lists that apply to a state, chosen as the block models provider chooses them.
std::vector<const std::vector<ModelVariant>*> listsFor(const BlockStateDefinition& d, Block state) {
    // The pointers refer to lists inside d, so the result must not outlive the definition.
    std::vector<const std::vector<ModelVariant>*> lists;
    if (d.multipart) {
        // A case without a condition applies to every state. Matching cases add up, so one state
        // can get several lists, or none.
        for (const auto& c : d.cases)
            if (!c.when || conditionMatches(*c.when, kitRegistry(), state)) lists.push_back(&c.apply);
        return lists;
    }
    for (const auto& entry : d.variants)
        if (variantMatches(entry, kitRegistry(), state)) {
            // The first matching entry wins, so a definition without multipart gives at most one
            // list and the order of its entries matters.
            lists.push_back(&entry.list);
            break;
        }
    return lists;
}

TEST(DemoModels, EveryDrawnKitStateHasModelsThatBake) {
    const auto folder = kit::freshFolder("demo-models");
    for (const auto& [path, text] : demo::demoModelFiles()) kit::writeTextFile(folder / "assets" / path, text);
    ResourceManager resources(folder / "assets", {});
    TextureTable textures;
    BlockModelCaches caches(resources, textures.lookup());
    // Held to the end of the test, since every cache call below takes it.
    auto lock = caches.lockModels();

    const BlockRegistry& registry = kitRegistry();
    size_t drawnBlocks = 0;
    for (const BlockType& block : registry.blocks) {
        // The default state alone decides whether a block is tested; all states of a block that
        // passes are then checked.
        if (!(registry.stateInfo(block.defaultState).flags & BlockStateFlag::ModelShape)) continue;
        ++drawnBlocks;
        SCOPED_TRACE(block.name);
        const BlockStateDefinition& d = caches.blockStateDefinition(lock, block.name);
        ASSERT_TRUE(!d.variants.empty() || !d.cases.empty());
        // Fluids must still name a model that loads, but are let off the check for baked quads.
        const bool fluid = block.name == "water" || block.name == "lava";
        for (uint32_t s = block.firstState; s < uint32_t(block.firstState) + block.stateCount; ++s) {
            const auto lists = listsFor(d, Block(s));
            ASSERT_FALSE(lists.empty()) << registry.stateToString(Block(s));
            for (const auto* list : lists) {
                ASSERT_FALSE(list->empty()) << registry.stateToString(Block(s));
                for (const ModelVariant& v : *list) {
                    // The raw lookup gets the name without its prefix, while bakeQuads takes it as
                    // the variant writes it.
                    ASSERT_TRUE(caches.rawModel(lock, stripZuriredevPrefix(v.model))) << v.model;
                    if (!fluid) {
                        EXPECT_FALSE(caches.bakeQuads(lock, v.model, v.x, v.y, v.uvlock)->empty()) << v.model;
                    }
                }
            }
        }
    }
    // Without this floor the loop would also pass if it had skipped every block.
    EXPECT_GT(drawnBlocks, 90u);

    // Plain cubes are the six-face full block; a wire with two sides is three parts.
    auto stone = caches.bakeQuads(lock, "block/stone", 0, 0, false);
    ASSERT_EQ(stone->size(), 6u);
    for (const ModelQuad& q : *stone) {
        EXPECT_EQ(q.cullface, q.facing);
        EXPECT_EQ(q.layer, textures.layerOf("block/stone"));
    }
    const BlockStateDefinition& wire = caches.blockStateDefinition(lock, "redstone_wire");
    // The size counts matching cases; the variants branch of listsFor could never give more than
    // one.
    EXPECT_EQ(listsFor(wire, kitState("redstone_wire[north=side,east=up,south=none,west=none]")).size(), 3u);
    // Logs lie down by their axis.
    const BlockStateDefinition& log = caches.blockStateDefinition(lock, "oak_log");
    const auto lying = listsFor(log, kitState("oak_log[axis=x]"));
    // Stops the test here on a wrong count, so that lying[0] below is not read from an empty
    // vector.
    ASSERT_EQ(lying.size(), 1u);
    EXPECT_EQ(lying[0]->front(), (ModelVariant{"block/oak_log", 90, 90, 1, false}));
    auto leaves = caches.bakeQuads(lock, "block/oak_leaves", 0, 0, false);
    ASSERT_EQ(leaves->size(), 6u);
    EXPECT_EQ(leaves->front().tintIndex, 0);
}

}  // namespace
}  // namespace drovik
