// The demo tree's sky: the day timeline and the overworld file load and give a bright noon and a
// dark, starry midnight; the biome files give their water fog; the sun and moon pictures fill the
// celestial atlas.
#include "tools/demo/demo_sky.h"

#include <gtest/gtest.h>

#include "client/render/sky/day_cycle.h"
#include "client/render/world/biome_visuals.h"
#include "client/render/world/sky_pass.h"
#include "client/resources/resource_manager.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

TEST(DemoSky, DayDataLoads) {
    const auto root = kit::freshFolder("demo-day");
    for (const auto& [path, text] : demo::demoDayDataFiles()) kit::writeTextFile(root / path, text);
    std::string error;
    const auto timeline = daycycle::loadTimeline(root, error);
    ASSERT_NE(timeline, nullptr) << error;
    EXPECT_EQ(timeline->tracks.size(), 6u);
    const daycycle::SkyState noon = timeline->evaluate(6000);
    const daycycle::SkyState midnight = timeline->evaluate(18000);
    EXPECT_NEAR(noon.skyColor[2], 1.0f, 1e-6);
    EXPECT_NEAR(noon.skyColor[0], 0x78 / 255.0f, 1e-6);
    EXPECT_NEAR(midnight.skyColor[2], 0.0f, 1e-6);  // the eased curve's start, found by halving
    EXPECT_EQ(noon.skyDarken, 0.0f);
    EXPECT_NEAR(midnight.skyDarken, 10.5f, 1e-4);
    EXPECT_EQ(midnight.starBrightness, 0.5f);
    EXPECT_GT(timeline->evaluate(0).sunriseColor[3], 0.4f);
    EXPECT_EQ(noon.sunriseColor[3], 0.0f);
    EXPECT_NEAR(noon.ambientLightColor[0], 10 / 255.0f, 1e-6);

    const BiomeVisuals visuals = loadBiomeVisuals(root);
    EXPECT_EQ(visuals.entries.size(), 4u);
    EXPECT_FLOAT_EQ(visuals.find("zuriredev:swamp").waterFogFactor, 0.85f);
    EXPECT_FLOAT_EQ(visuals.find("ocean").waterFogFactor, 1.0f);
    EXPECT_FLOAT_EQ(visuals.find("warm_ocean").waterFogFactor, 1.5f);
    EXPECT_FLOAT_EQ(visuals.find("warm_ocean").waterFogColour[2], 0x33 / 255.0f);
}

TEST(DemoSky, CelestialPicturesFillTheAtlas) {
    const auto files = demo::demoCelestialFiles();
    ASSERT_EQ(files.size(), 9u);
    std::optional<Image> sun;
    std::array<std::optional<Image>, 8> moons;
    for (size_t i = 0; i < files.size(); ++i) {
        auto image = decodeImage(std::vector<uint8_t>(files[i].second.begin(), files[i].second.end()));
        ASSERT_TRUE(image) << files[i].first;
        if (i == 0) sun = std::move(image);
        else moons[i - 1] = std::move(image);
    }
    EXPECT_EQ(files[0].first, "zuriredev/textures/environment/celestial/sun.png");
    EXPECT_EQ(files[5].first, "zuriredev/textures/environment/celestial/moon/new_moon.png");
    const Image atlas = celestialAtlas(sun, moons);
    ASSERT_EQ(atlas.width, 32);
    ASSERT_EQ(atlas.height, 288);
    // The middle pixel of each slot: the sun bright, the full moon lit, the new moon dark.
    auto middle = [&](int slot) { return &atlas.pixels[size_t((slot * 32 + 16) * 32 + 16) * 4]; };
    EXPECT_EQ(middle(0)[0], 255);
    EXPECT_GT(middle(1)[0], 180);
    EXPECT_LT(middle(5)[0], 40);
    EXPECT_EQ(middle(5)[3], 255);
}

TEST(DemoSky, CelestialPicturesThroughTheResourcePacks) {
    const auto folder = kit::freshFolder("demo-celestial");
    const auto files = demo::demoCelestialFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        if (i == 3) continue;  // the third quarter (slot 3) is missing
        kit::writeTextFile(folder / "assets" / files[i].first, i == 7 ? std::string("not a png") : files[i].second);
    }
    ResourceManager resources(folder / "assets", {});
    const Image atlas = loadCelestialPixels(resources);
    ASSERT_EQ(atlas.width, 32);
    ASSERT_EQ(atlas.height, 288);
    const size_t slot = 32 * 32 * 4;
    auto empty = [&](size_t k) {
        return std::all_of(atlas.pixels.begin() + std::ptrdiff_t(k * slot), atlas.pixels.begin() + std::ptrdiff_t((k + 1) * slot),
                           [](uint8_t b) { return b == 0; });
    };
    EXPECT_FALSE(empty(0));
    EXPECT_FALSE(empty(1));
    EXPECT_TRUE(empty(3));  // missing
    EXPECT_TRUE(empty(7));  // does not decode (the first quarter)
    EXPECT_FALSE(empty(5));
    // Without a sun the face size is 32 and every slot stays empty when nothing else is there.
    const Image none = loadCelestialPixels(ResourceManager(folder / "nowhere", {}));
    EXPECT_EQ(none.width, 32);
}

}  // namespace
}  // namespace drovik
