// The demo tree's block textures, loaded as the client loads them: every texture that a kit
// state's models name exists and decodes, water and lava animate, and the colour maps are there.
#include "tools/demo/demo_models.h"
#include "tools/demo/demo_textures.h"

#include <gtest/gtest.h>

#include "client/render/blocks/texture_metadata.h"
#include "tests/client/render/blocks/provider_test_support.h"

namespace drovik {
namespace {

TEST(DemoTextures, EveryKitStateFindsItsTextures) {
    const auto folder = kit::freshFolder("demo-textures");
    for (const auto& [path, text] : demo::demoModelFiles()) kit::writeTextFile(folder / "assets" / path, text);
    size_t strips = 0;
    for (const auto& [path, bytes] : demo::demoTextureFiles()) {
        kit::writeTextFile(folder / "assets" / path, bytes);
        if (path.ends_with(".mcmeta")) {
            const TextureMetadata metadata = readTextureMetadata(bytes);
            EXPECT_TRUE(metadata.animation) << path;
            ++strips;
        }
    }
    EXPECT_EQ(strips, 4u);
    ResourceManager resources(folder / "assets", {});
    const BlockRegistry& registry = modeltest::kitRegistry();
    BlockModels models(resources, registry);
    EXPECT_EQ(models.textureSize(), 16);

    const size_t missingBefore = modeltest::logLinesWith("block texture ");
    size_t drawn = 0, cubes = 0, tintedCubes = 0;
    for (size_t s = 0; s < registry.states.size(); ++s) {
        const StateRenderInfo& info = models.renderInfo(uint16_t(s));
        if (info.kind != RenderKind::None) ++drawn;
        if (info.kind == RenderKind::Cube) ++cubes;
        if (info.kind == RenderKind::Cube && info.faceTint[Face::Up] == 0) ++tintedCubes;
    }
    EXPECT_EQ(modeltest::logLinesWith("block texture "), missingBefore) << "a demo texture is missing";
    EXPECT_GT(drawn, 300u);
    EXPECT_GT(cubes, 30u);
    EXPECT_GE(tintedCubes, 1u);  // the grass block's top

    // Grass takes its colour from the map, plants from the tinted planes.
    EXPECT_NE(models.grassColour(0.8f, 0.4f), 0x91BD59u);
    EXPECT_NE(models.foliageColour(0.8f, 0.4f), 0x77AB2Fu);
    const auto grass = models.stateQuads(*registry.defaultState("short_grass"));
    ASSERT_FALSE(grass.empty());
    EXPECT_EQ(grass[0].tintIndex, 0);
    EXPECT_EQ(grass[0].renderLayer, 1);  // cut-out
    const StateRenderInfo& leaves = models.renderInfo(*registry.defaultState("oak_leaves"));
    EXPECT_EQ(models.layerTransparency(leaves.faceLayer[Face::Up]), 1);
    // Water is a translucent strip.
    const StateRenderInfo& water = models.renderInfo(*registry.defaultState("water"));
    ASSERT_EQ(water.kind, RenderKind::Fluid);
    EXPECT_EQ(models.layerTransparency(water.fluidStill), 2);
    EXPECT_EQ(models.layerImage(water.fluidFlow).width, 16);
}

}  // namespace
}  // namespace drovik
