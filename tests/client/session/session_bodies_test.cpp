// The local player's body: its pose record (interpolation, DROVIK_BODY_SKIN read at each call,
// the armour worn, the arm poses of the held items, the cape's angles) and when it is drawn
// (third person, never as spectator), with the test cape read from DROVIK_TEST_CAPE and seen on
// the back from behind; the first-person hand bare and holding a block.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>
#include <string>

#include "client/app/core/game_options.h"
#include "client/data/item_registry.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/hand_renderer.h"
#include "client/render/player_body_renderer.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/world/camera_view.h"
#include "tests/client/session/session_harness.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"
#include "tests/kit/scoped_env.h"
#include "tools/demo/demo_items.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionBodies : public SessionTest {
protected:
    ItemStack stack(const char* name) const {
        const std::optional<uint16_t> id = session->items->findItem(name);
        EXPECT_TRUE(id) << name;
        return ItemStack(id.value_or(0), 1);
    }
};

TEST_F(SessionBodies, ThePoseBetweenTheTicks) {
    GameSession& s = playStanding(0, 1);
    s.partialTick = 0.5;
    s.previousBodyYaw = 170, s.bodyYaw = -170;  // across the wrap: 180 half-way
    s.player.yaw = -150;
    s.player.pitch = 30;
    s.previousLimbSpeed = 0.4f, s.limbSpeed = 1.8f, s.limbPosition = 10;
    s.previousSwimAmount = 0, s.swimAmount = 0.5f;
    s.tickCount = 100;
    const PlayerBodyPose pose = s.localBodyPose();
    EXPECT_FLOAT_EQ(pose.bodyYaw, 180);
    EXPECT_FLOAT_EQ(pose.headYaw, 30);  // wrapped: -150 - 180
    EXPECT_FLOAT_EQ(pose.headPitch, 30);
    EXPECT_FLOAT_EQ(pose.limbSwing, 10 - 0.5f * 1.8f);
    EXPECT_FLOAT_EQ(pose.limbSwingAmount, 1);  // 1.1 capped
    EXPECT_FLOAT_EQ(pose.swimAmount, 0.25f);
    EXPECT_DOUBLE_EQ(pose.age, 100.5);
    EXPECT_DOUBLE_EQ(pose.position[1], s.player.position.y);
    EXPECT_EQ(pose.capeTexture, nullptr);
    // The skin options and the fresh record's values the session leaves.
    options.modelParts = {false, true, true, true, true, true, false};
    const PlayerBodyPose parts = s.localBodyPose();
    EXPECT_EQ(parts.layers.cape, 0);
    EXPECT_EQ(parts.layers.jacket, 1);
    EXPECT_EQ(parts.layers.hat, 0);
    EXPECT_FLOAT_EQ(parts.limbDivisor, 1);
    EXPECT_FLOAT_EQ(parts.chargeTicks, 25);
    EXPECT_FALSE(parts.leftHanded);
}

TEST_F(SessionBodies, TheSkinIndexIsReadAtEachCall) {
    GameSession& s = playFlat();
    struct Case {
        const char* value;
        int32_t index;
    };
    const Case cases[] = {{nullptr, -1}, {"4", 4}, {"13", 13}, {" -7x", -7}, {"abc", 0}, {"99999999999", 2147483647}};
    for (const Case& c : cases) {
        kit::ScopedEnv env;
        env.set("DROVIK_BODY_SKIN", c.value);
        EXPECT_EQ(s.localBodyPose().defaultSkinIndex, c.index) << (c.value ? c.value : "unset");
    }
}

TEST_F(SessionBodies, ArmourAndHeldItems) {
    GameSession& s = playFlat();
    s.inventory.items[39] = stack("iron_helmet");
    s.inventory.items[38] = stack("diamond");  // not wearable
    s.inventory.items[37] = ItemStack();
    s.inventory.items[36] = stack("iron_chestplate");  // whatever slot holds it, it is worn
    PlayerBodyPose pose = s.localBodyPose();
    EXPECT_EQ(pose.equipment, (std::array<std::string, 4>{"iron_helmet", "", "", "iron_chestplate"}));
    EXPECT_FALSE(pose.wearingElytra);
    s.inventory.items[38] = stack("elytra");
    EXPECT_TRUE(s.localBodyPose().wearingElytra);

    struct Case {
        const char* what;
        bool mainItem, offItem, zooming, mainRight;
        ArmPose right, left;
    };
    const Case cases[] = {
        {"empty hands", false, false, false, true, ArmPose::Empty, ArmPose::Empty},
        {"a main-hand item: right, whatever the option", true, false, false, false, ArmPose::Item, ArmPose::Empty},
        {"an offhand item", false, true, false, true, ArmPose::Empty, ArmPose::Item},
        {"zooming right-handed", true, true, true, true, ArmPose::Spyglass, ArmPose::Item},
        {"zooming left-handed", true, false, true, false, ArmPose::Item, ArmPose::Spyglass},
    };
    for (const Case& c : cases) {
        s.inventory.selected = 2;
        s.inventory.items[2] = c.mainItem ? stack("stick") : ItemStack();
        s.inventory.items[40] = c.offItem ? stack("shield") : ItemStack();
        s.zooming = c.zooming;
        options.mainHandRight = c.mainRight;
        pose = s.localBodyPose();
        EXPECT_EQ(pose.rightArmPose, c.right) << c.what;
        EXPECT_EQ(pose.leftArmPose, c.left) << c.what;
    }
}

TEST_F(SessionBodies, TheCapeTrailsFromTheTicksPoint) {
    GameSession& s = playStanding(0, 1);
    s.partialTick = 0;
    s.skinTextures["cape-1"] = std::make_unique<Texture>(kit::solidImage(64, 32, {200, 30, 30, 255}), false);
    s.localCapeKey = "cape-1";
    const Vec3d p = s.player.position;
    s.previousBodyYaw = s.bodyYaw = 0;  // sin 0, cos 1
    s.previousCapeX = p.x + 0.05, s.previousCapeY = p.y + 0.5, s.previousCapeZ = p.z - 0.3;
    s.previousWalkDistance = 0, s.previousBob = 0;
    PlayerBodyPose pose = s.localBodyPose();
    EXPECT_EQ(pose.capeTexture, s.skinTextures["cape-1"].get());
    EXPECT_NEAR(pose.capeLift, 5, 1e-4);        // 0.5 x 10
    EXPECT_NEAR(pose.capeForward, 30, 1e-4);    // 0.3 x 100
    EXPECT_NEAR(pose.capeSideways, -5, 1e-4);   // -0.05 x 100
    // Gliding from the tenth tick on: no swing back; the sideways angle stays clamped.
    s.player.gliding = true;
    s.player.glideTicks = 10;
    s.previousCapeX = p.x + 1;
    pose = s.localBodyPose();
    EXPECT_TRUE(pose.fallFlying);
    EXPECT_FLOAT_EQ(pose.capeForward, 0);
    EXPECT_FLOAT_EQ(pose.capeSideways, -20);
    EXPECT_FLOAT_EQ(pose.glidePitch, -90 - s.player.pitch);
    EXPECT_FLOAT_EQ(pose.glideRoll, 0);  // at rest
    s.localCapeKey = "unknown";
    EXPECT_EQ(s.localBodyPose().capeTexture, nullptr);
}

TEST_F(SessionBodies, DrawnInThirdPersonOnlyAndNeverAsSpectator) {
    struct Case {
        int32_t mode, perspective;
        bool drawn;
    };
    const Case cases[] = {{0, 0, false}, {0, 1, true}, {1, 2, true}, {3, 1, false}};
    GameSession& s = playFlat();
    for (const Case& c : cases) {
        s.levelInfo.gameType = c.mode;
        s.perspective = c.perspective;
        const Camera camera = s.frameCamera();
        gltest::GlSpy spy;
        spy.wrap<glUseProgram>();
        spy.wrap<glDrawArrays>();
        s.drawLocalBody(camera, 64, 64);
        EXPECT_EQ(spy.count("glDrawArrays") > 0, c.drawn) << "mode " << c.mode << " perspective " << c.perspective;
    }
}

TEST_F(SessionBodies, TheFirstPersonHandShowsTheBareArmThenTheHeldBlock) {
    // Looking up into the noon sky, so only the hand stands before the sky's blue in the lower
    // right of the view: the bare arm, then, a few ticks after a stone is put into the selected
    // slot, the stone block in the hand, in its grey.
    fixtureOptions.writable = true;  // the test writes into its fixture
    GameSession& s = playFlat();
    ASSERT_NE(s.handRenderer, nullptr);
    s.timeFrozen = true;
    s.dayTime = 6000;
    options.bobView = false;
    s.player.pitch = s.player.previousPitch = -60;
    struct Seen {
        std::vector<uint8_t> pixels;
        size_t sky = 0, grey = 0;
    };
    auto lowerRight = [&] {
        for (int i = 0; i < 12; ++i) frame(0.05);  // past the equip easing
        s.partialTick = 0;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.render(64, 64);
        // The quarter right of the middle and below it (rows from the bottom).
        Seen seen{gltest::readPixels(40, 0, 24, 24)};
        for (size_t i = 0; i + 3 < seen.pixels.size(); i += 4) {
            const int r = seen.pixels[i], g = seen.pixels[i + 1], b = seen.pixels[i + 2];
            if (b > r + 30) ++seen.sky;
            else if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 30) ++seen.grey;
        }
        return seen;
    };
    const Seen bare = lowerRight();
    EXPECT_GT(bare.sky, 0u);
    EXPECT_GT(24u * 24u - bare.sky, 20u) << "the arm before the sky";
    // The demo's definition of the stone item (the fixture has the block models but no item
    // definitions), read when the mesh is first asked for.
    for (const auto& [path, bytes] : demo::demoItemFiles())
        if (path == "zuriredev/items/stone.json") kit::writeTextFile(fixture.root / "assets" / path, bytes);
    s.inventory.items[size_t(s.inventory.selected)] = stack("stone");
    const Seen held = lowerRight();
    EXPECT_EQ(s.handRenderer->shownStack.id, stack("stone").id);
    EXPECT_FALSE(s.handRenderer->mesh(stack("stone")).empty);
    EXPECT_GT(held.grey, 100u) << "the stone";
    EXPECT_NE(held.pixels, bare.pixels);
}

TEST_F(SessionBodies, TestCapeChild) {
    const char* file = std::getenv("DROVIK_SESSION_CAPE_CHILD");
    if (!file) GTEST_SKIP() << "run by TheTestCapeIsDecodedOnceAndRetriedWhileMissing";
    GameSession& s = playFlat();
    EXPECT_EQ(s.capeTexture(""), nullptr) << "the file is not there yet";
    kit::writeTextFile(file, kit::pngBytes(kit::solidImage(64, 32, {220, 30, 200, 255})));
    const Texture* cape = s.capeTexture("");
    ASSERT_NE(cape, nullptr);
    EXPECT_EQ(cape->width(), 64);
    std::filesystem::remove(file);
    EXPECT_EQ(s.capeTexture("someone-else"), cape) << "kept once decoded";
    EXPECT_EQ(s.localBodyPose().capeTexture, cape);

    // Seen from behind (F5 once) at noon: the cape's colour on the back. The cape hangs from the
    // shoulders to the knees a little behind the body (its trailing point at the feet): its
    // middle, 1 block above the feet and 0.2 behind them, where the frame's matrix puts it.
    s.timeFrozen = true;
    s.dayTime = 6000;
    s.partialTick = 0;
    s.perspective = 1;
    const Vec3d feet = s.player.position;
    s.player.previousPosition = feet;
    s.player.yaw = s.player.previousYaw = 0;
    s.player.pitch = s.player.previousPitch = 0;
    s.bodyYaw = s.previousBodyYaw = 0;
    s.capeX = s.previousCapeX = feet.x, s.capeY = s.previousCapeY = feet.y, s.capeZ = s.previousCapeZ = feet.z;
    const int size = 64;
    const Camera camera = s.frameCamera();
    ASSERT_LT(camera.z, feet.z - 1) << "the camera behind the player";
    const Matrix4f m = s.worldRenderer.overlayViewProjection(camera, size, size);
    const double rel[3] = {feet.x - camera.x, feet.y + 1.0 - camera.y, feet.z - 0.2 - camera.z};
    double clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = m.m[size_t(r)] * rel[0] + m.m[size_t(4 + r)] * rel[1] + m.m[size_t(8 + r)] * rel[2] + m.m[size_t(12 + r)];
    const int px = int((clip[0] / clip[3] + 1) / 2 * size), py = int((clip[1] / clip[3] + 1) / 2 * size);
    auto capeSeen = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.render(size, size);
        const std::vector<uint8_t> p = gltest::readPixels(px, py, 1, 1);
        // Magenta under any light: red and blue well above green.
        return p[0] > p[1] + 40 && p[2] > p[1] + 40;
    };
    EXPECT_TRUE(capeSeen()) << "at " << px << "," << py;
    s.perspective = 0;
    EXPECT_FALSE(capeSeen()) << "first person: no body";
}

TEST_F(SessionBodies, TheTestCapeIsDecodedOnceAndRetriedWhileMissing) {
    const fs::path file = kit::freshFolder("test-cape") / "cape.png";
    const std::string out = runSelf("DROVIK_TEST_CAPE='" + file.string() + "' DROVIK_SESSION_CAPE_CHILD='" +
                                        file.string() + "'",
                                    "SessionBodies.TestCapeChild");
    std::filesystem::remove_all(file.parent_path());
    if (out.find("[  SKIPPED ]") != std::string::npos && out.find("no X display") != std::string::npos)
        GTEST_SKIP() << "no display";
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

}  // namespace
}  // namespace drovik
