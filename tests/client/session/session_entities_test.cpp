// The session's entity pass: a mob of the local simulation drawn with the demo tree's model and
// skin, its colour the texel times the face's shade times the light at its feet (python3 reads
// the texel from the demo PNG).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "client/entity/mobs.h"
#include "client/render/entity_renderer.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/world/light_map.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionEntities : public SessionTest {};

TEST_F(SessionEntities, AMobIsDrawnWithItsSkinAndTheLightAtItsFeet) {
    fixtureOptions.writable = true;  // the test writes into its fixture
    GameSession& s = playFlat();
    ASSERT_NE(s.entityRenderer, nullptr);
    // The models and skins are read on the first draw, so they may arrive after the start.
    testing::writeDemoEntities(fixture.root);
    options.bobView = false;
    s.timeFrozen = true;
    s.dayTime = 6000;
    s.partialTick = 0;

    // A pig three blocks ahead (+Z), turned to face the player; the eyes aimed at the middle of
    // its snout (model point (0.5, 12.5) of the head's front, 14 pixels ahead of its centre).
    const Vec3d feet = s.player.position;
    s.mobs = std::make_unique<Mobs>(MobHooks{}, 7);
    Mob* pig = s.mobs->spawn("pig", feet.x, feet.y, feet.z + 3, true);
    ASSERT_NE(pig, nullptr);
    pig->yaw = pig->prevYaw = 180;
    const double targetX = feet.x - 0.5 / 16, targetY = feet.y + 1.501 - 12.5 / 16, targetZ = feet.z + 3 - 14.0 / 16;
    const double eyeY = feet.y + s.player.eyeHeight;
    const double pitch = std::atan2(eyeY - targetY, targetZ - feet.z) * 180 / std::numbers::pi;
    const double yaw = std::atan2(-(targetX - feet.x), targetZ - feet.z) * 180 / std::numbers::pi;
    s.player.previousPosition = s.player.position;
    s.player.previousPitch = s.player.pitch = float(pitch);
    s.player.previousYaw = s.player.yaw = float(yaw);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.render(64, 64);
    const std::vector<uint8_t> centre = gltest::readPixels(32, 32, 1, 1);
    ASSERT_TRUE(s.entityRenderer->entityModel("pig").loaded);

    int sky = 0, block = 0;
    s.worldRenderer.lightAt(int(std::floor(pig->x)), int(std::floor(pig->y)), int(std::floor(pig->z)), sky, block);
    const Rgb light = lightColor(sky, block, float(options.gamma));
    std::ostringstream line;
    // The head's front faces -Z in the world (the normal of a face turned to the player).
    line << (fixture.root / "assets/zuriredev/textures/entity/pig/pig_temperate.png").string() << " 12 12 0 0 -1 "
         << light[0] << ' ' << light[1] << ' ' << light[2] << " 0 1 1 1\n";
    testing::writeEntityTestFile(fixture.root / "probe.txt", line.str());
    std::istringstream answer(testing::entityCommandOutput(std::string("python3 '") + DROVIK_SOURCE_DIR +
                                                           "/tests/client/render/entity_pixel_oracle.py' < '" +
                                                           (fixture.root / "probe.txt").string() + "'"));
    int expected[3] = {};
    ASSERT_TRUE(answer >> expected[0] >> expected[1] >> expected[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(centre[size_t(k)]), expected[k], 2) << "channel " << k;
    EXPECT_GT(expected[0], expected[1] + 30);  // the snout's pink, not the sky
}

TEST_F(SessionEntities, AMobsShadowDarkensTheGroundBesideItFromTheNextFrame) {
    // A pig below and beside eyes that look straight down (yaw 0: the view's right is -x, its
    // top +z). The first frame draws the pig and lays its shadow spot; the second frame's world
    // pass darkens the ground round the pig's feet by python3's opacity of the fading disc, and
    // leaves the pig's back as it was.
    fixtureOptions.writable = true;  // the test writes into its fixture
    GameSession& s = playFlat();
    ASSERT_NE(s.entityRenderer, nullptr);
    testing::writeDemoEntities(fixture.root);
    options.bobView = false;
    options.entityShadows = true;
    options.chunkSectionFadeInTime = 0;
    s.hideGui = true;
    s.timeFrozen = true;
    s.dayTime = 6000;
    s.partialTick = 0;
    const Vec3d feet = s.player.position;
    s.mobs = std::make_unique<Mobs>(MobHooks{}, 7);
    Mob* pig = s.mobs->spawn("pig", feet.x, feet.y, feet.z, true);
    ASSERT_NE(pig, nullptr);
    pig->yaw = pig->prevYaw = 0;
    pig->headYaw = 0, pig->headPitch = 0;
    // The eyes 0.8 to the pig's +x side and 2.5 above its feet.
    const double eyeHeight = 2.5, side = 0.8;
    s.player.position = s.player.previousPosition = {pig->x + side, pig->y + eyeHeight - s.player.eyeHeight, pig->z};
    s.player.pitch = s.player.previousPitch = 90;
    s.player.yaw = s.player.previousYaw = 0;
    s.worldRenderer.shadows.clear();

    auto draw = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.render(64, 64);
        return gltest::readPixels(0, 0, 64, 64);
    };
    const std::vector<uint8_t> first = draw();
    ASSERT_TRUE(s.entityRenderer->entityModel("pig").loaded);
    ASSERT_EQ(s.worldRenderer.shadows.size(), 1u) << "laid while the pig was drawn";
    const std::vector<uint8_t> second = draw();

    // The ground from 0.33 to 0.44 blocks on the pig's +x side, which its body (0.3125 wide on
    // each side, 0.875 high) cannot hide from these eyes; the shadow lies 0.02 above the ground.
    std::ostringstream input;
    input << 64 << ' ' << s.frameCamera().fov << ' ' << eyeHeight - 0.02 << ' ' << -side << " 0 0.45 0.33 0.44\n";
    std::istringstream answer(runPython("shadow_pixels.py", input.str()));
    int col = 0, row = 0, checked = 0;
    double alpha = 0;
    while (answer >> col >> row >> alpha) {
        SCOPED_TRACE(::testing::Message() << "pixel " << col << ", " << row << " alpha " << alpha);
        const size_t i = size_t(row * 64 + col) * 4;
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(double(second[i + k]), double(first[i + k]) * (1 - alpha), 2.0);
        ++checked;
    }
    EXPECT_GE(checked, 4) << "python3 found the ground";
    // The pig's back (its top at 0.875 above the feet) keeps its colour: the shadow is under it.
    const double nx = side / ((eyeHeight - 0.875) * std::tan(double(s.frameCamera().fov) * std::numbers::pi / 360));
    const size_t back = size_t(32 * 64 + int((nx + 1) * 32)) * 4;
    EXPECT_GT(int(first[back]), int(first[back + 1]) + 20) << "the pig's pink";
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(second[back + k], first[back + k]) << "channel " << k;
}

}  // namespace
}  // namespace drovik
