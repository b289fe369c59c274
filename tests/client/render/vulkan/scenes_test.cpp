// The same pictures on both back ends: the title screen at a fixed moment, every widget in every
// state, dropped and held items, and the world pass's frame scenes (the pool at noon and midnight, the demo stone block
// from its sides and under water), drawn by the client's own renderers on Mesa's GL and then, in
// one start of the Vulkan back end on lavapipe, on the emulated GL; every channel within 3 of
// 255 except at most 0.1 % of the pixels (along polygon edges), no validation message, and the
// ledger empty after the teardown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/entity/item_entities.h"
#include "client/render/blocks/block_models.h"
#include "client/render/hand_matrices.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/fallback_terrain.h"
#include "client/render/world/world_renderer.h"
#include "client/render/world/panorama.h"
#include "client/resources/language.h"
#include "client/screens/title_screen.h"
#include "client/ui/screen_services.h"
#include "tests/client/render/item_test_support.h"
#include "tests/client/render/world/far_terrain_scene.h"
#include "tests/client/render/world/world_frame_scenes.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_picture_scene.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"
#include "tests/kit/scoped_env.h"
#include "tests/vk_harness/scene_harness.h"
#include "tests/vk_harness/vk_harness.h"
#include "tools/demo/demo_title.h"

namespace drovik {
namespace {

// A face of its own for each side of the cube: gradients, so that a sampling or a blending
// difference shows.
Image panoramaFace(unsigned face) {
    Image image{64, 64, std::vector<uint8_t>(64 * 64 * 4)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &image.pixels[size_t(y * 64 + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t(40 * face + 20);
            p[3] = 255;
        }
    return image;
}

// The title screen over the demo tree's sprites, font, logo and badge, with a splash, its fade
// over and the panorama held at 37 degrees, at GUI scale 2 (854 x 480).
void drawTitleScreen() {
    uitest::GuiHarness harness(427, 240, 2, true);
    for (const auto& [path, bytes] : demo::demoTitleFiles()) kit::writeTextFile(harness.assetsRoot() / path, bytes);
    uitest::FakeUiContext ui(harness.font());
    uitest::RecordingNavigator navigator(ui);
    PanoramaRenderer renderer(panoramaFace);
    Panorama panorama(renderer);
    panorama.angle = 37;
    Language language;
    GameOptions options;
    ScreenServices services;
    services.language = &language;
    services.font = &harness.font();
    services.panorama = &panorama;
    services.options = &options;
    services.gameDir = kit::freshFolder("vulkan-title-game");
    TitleScreenOptions titleOptions;
    titleOptions.splash = "Drawn twice!";
    titleOptions.versionText = "Zuriredev 26.3";
    TitleScreen screen(navigator, services, std::move(titleOptions));
    screen.resize(427, 240);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    harness.beginFrame(427, 240);
    screen.render(harness.g(), 300, 200, FrameTime{5000.0, 0.0f});  // no time passes: the angle holds
    harness.renderer().endFrame();
    std::filesystem::remove_all(services.gameDir);
}

// Dropped stacks all round the eye, or `item` held close up in a turn of its own, of generated
// items whose joined sides are triangles the model program cuts to their rectangles (a blade's
// staircase, a checkerboard, a ring with a hole), at 64 x 64.
void drawItemsScene(bool close, int turn = 0, const char* item = "blade") {
    itemtest::ItemPack pack;
    const int n = 16;
    auto picture = [n](auto opaque) {
        Image image = kit::solidImage(n, n, {0, 0, 0, 0});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                uint8_t* p = &image.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4];
                p[0] = uint8_t(40 + x * 12), p[1] = uint8_t(30 + y * 13), p[2] = uint8_t((x * 7 + y * 13) & 255);
                p[3] = opaque(x, y) ? 255 : 0;
            }
        return image;
    };
    const std::pair<const char*, Image> items[] = {
        {"blade", picture([](int x, int y) { return x + y >= 14 && x + y <= 16; })},
        {"board", picture([](int x, int y) { return (x + y) % 2 == 0; })},
        {"ring", picture([](int x, int y) { return x < 4 || x >= 12 || y < 5 || y >= 11; })},
    };
    for (const auto& [name, image] : items) {
        pack.textures.texture(std::string("item/") + name, image);
        pack.generatedModel(name, {std::string("item/") + name});
        pack.definition(name, std::string(R"({"model":{"type":"model","model":"item/)") + name + R"("}})");
    }
    itemtest::ScopedItems scoped({{"blade", "", 0}, {"board", "", 0}, {"ring", "", 0}});
    BlockModels& models = pack.provider();
    HandRenderer hand(pack.resources, &models, &pack.icons());
    WorldRenderer world(models, 1, kFallbackFlat, 1);
    WorldItemTarget target(world);
    const Matrix4f view = Matrix4f::perspective(1.2f, 1, 0.05f, 100);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (close) {
        using namespace handmath;
        const Mat4d held = T(0, 0, -1.6) * Ry(turn * 31.0 + 12) * Rx(turn * 47.0 + 20) * S(1.2, 1.2, 1.2);
        hand.drawItemInHand(target, view, scoped.stack(item), held, false, 15, 3);
        return;
    }
    std::vector<ItemEntity> dropped;
    for (int i = 0; i < 36; ++i) {
        ItemEntity e;
        const double angle = i * 0.7, radius = 0.9 + (i % 5) * 0.5;
        e.stack = scoped.stack(items[i % 3].first, 64);
        e.position = e.previousPosition = {std::sin(angle) * radius, -0.7 + (i % 4) * 0.45, -std::cos(angle) * radius};
        e.number = i + 1;
        e.age = i * 11;
        e.spin = float(i) * 0.37f;
        dropped.push_back(e);
    }
    hand.drawItemEntities(target, view, {0, 0, 0}, dropped, 0.5);
}

class VulkanScenes : public vktest::VkTest {};

TEST_F(VulkanScenes, TheSamePicturesAsMesasGl) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", nullptr);  // the light map of the client's default
    vktest::SceneRun run("vulkan-scenes");
    run.add("title", 854, 480, drawTitleScreen);
    run.add("widget", uitest::kPictureGuiWidth * uitest::kPictureScale, uitest::kPictureGuiHeight * uitest::kPictureScale,
            [](const vktest::Snap& snap) {
                uitest::GuiHarness harness(uitest::kPictureGuiWidth, uitest::kPictureGuiHeight, uitest::kPictureScale,
                                           true);
                const std::vector<uitest::Picture> pictures = uitest::widgetPictures();
                for (size_t i = 0; i < pictures.size(); ++i) {
                    uitest::drawPicture(harness, pictures[i]);
                    snap("-" + std::to_string(i));
                }
            });
    run.add("items-dropped", 64, 64, [] { drawItemsScene(false); });
    // Held in turns whose front is not seen at a grazing angle: there the two back ends read the
    // front from other mip levels (turns 1, 2, 8 and 9 part up to 163 pixels, the same with the
    // joined sides as quads).
    for (const int turn : {0, 3, 5, 7})
        for (const char* item : {"blade", "board", "ring"})
            run.add(std::string("items-held-") + item + std::to_string(turn), 64, 64, [turn, item] { drawItemsScene(true, turn, item); });
    run.add("pool-noon", 64, 64, [] { ASSERT_TRUE(frametest::drawPoolScene(false, false)); });
    run.add("pool-midnight", 64, 64, [] { ASSERT_TRUE(frametest::drawPoolScene(false, true)); });
    run.add("pool-multi-draw", 64, 64, [] { ASSERT_TRUE(frametest::drawPoolScene(true, false)); });
    for (size_t i = 0; i < std::size(frametest::kViews); ++i) {
        const frametest::SideView& view = frametest::kViews[i];
        run.add("stone-" + std::to_string(i), frametest::kView, frametest::kView,
                [&view] { EXPECT_EQ(frametest::drawStoneBlockScene(view, false), 1); });
    }
    ASSERT_TRUE(run.draw()) << run.failure();
    for (const vktest::SceneRun::Comparison& c : run.compare(3, 0.001)) {
        std::printf("%s: %s\n", c.name.c_str(), c.line.c_str());
        EXPECT_TRUE(c.agree) << c.name << ": " << c.line << " (" << c.differencePng << ")";
    }
}

// The sky and the clouds drawn under the sections at the far plane (the clouds by the depth
// range) on both back ends: the strips seen from below the clouds and from between their two
// layers, the lower one nearer than the strips, each also in the order that draws them first.
TEST_F(VulkanScenes, TheCloudsUnderTheSectionsAsOnMesasGl) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", nullptr);
    vktest::SceneRun run("vulkan-cloud-scenes");
    for (const bool skyFirst : {false, true}) {
        frametest::StripsFrame below;
        below.clouds = frametest::StripsFrame::kSeen;
        below.skyFirst = skyFirst;
        frametest::StripsFrame between = below;
        between.sectionY = 16, between.cameraY = 190, between.pitch = -60;
        const std::string order = skyFirst ? "-sky-first" : "";
        run.add("clouds-below" + order, 64, 64, [below] { ASSERT_TRUE(frametest::drawStripsScene(below)); });
        run.add("clouds-between" + order, 64, 64, [between] { ASSERT_TRUE(frametest::drawStripsScene(between)); });
    }
    ASSERT_TRUE(run.draw()) << run.failure();
    for (const vktest::SceneRun::Comparison& c : run.compare(3, 0.001)) {
        std::printf("%s: %s\n", c.name.c_str(), c.line.c_str());
        EXPECT_TRUE(c.agree) << c.name << ": " << c.line << " (" << c.differencePng << ")";
    }
}


// Far terrain of the kit's worldgen world with the sky and the clouds drawn where it left the far
// plane, on both back ends, each view also in the order that draws the sky and clouds first. The
// world is built and settled once on each back end and drawn from every view in turn (as the
// world renderer's own test of the two orders does): building far terrain out to 64 chunks under
// the sanitizers takes seconds, and both back ends draw the same views in the same order.
TEST_F(VulkanScenes, TheSkyAfterFarTerrainAsOnMesasGl) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", nullptr);
    vktest::SceneRun run("vulkan-far-terrain-scenes");
    run.add("far-terrain", 64, 64, [](const vktest::Snap& snap) {
        frametest::FarTerrainWorld world;
        ASSERT_TRUE(world.settle());
        world.renderer().clouds = true;
        for (const bool skyFirst : {false, true})
            for (size_t i = 1; i < std::size(frametest::kFarTerrainViews); ++i) {
                world.renderer().skyFirst = skyFirst;
                world.draw(world.camera(frametest::kFarTerrainViews[i]));
                snap("-" + std::to_string(i) + (skyFirst ? "-sky-first" : ""));
            }
    });
    ASSERT_TRUE(run.draw()) << run.failure();
    for (const vktest::SceneRun::Comparison& c : run.compare(3, 0.001)) {
        std::printf("%s: %s\n", c.name.c_str(), c.line.c_str());
        EXPECT_TRUE(c.agree) << c.name << ": " << c.line << " (" << c.differencePng << ")";
    }
}

}  // namespace
}  // namespace drovik
