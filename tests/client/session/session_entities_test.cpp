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

}  // namespace
}  // namespace drovik
