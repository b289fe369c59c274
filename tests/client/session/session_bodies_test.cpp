// The local player's body: its pose record (interpolation, DROVIK_BODY_SKIN read at each call,
// the armour worn, the arm poses of the held items, the cape's angles) and when it is drawn
// (third person, never as spectator), with the test cape read from DROVIK_TEST_CAPE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/app/core/game_options.h"
#include "client/data/item_registry.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/player_body_renderer.h"
#include "tests/client/session/session_harness.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"
#include "tests/kit/scoped_env.h"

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

TEST_F(SessionBodies, TestCapeChild) {
    const char* file = std::getenv("DROVIK_SESSION_CAPE_CHILD");
    if (!file) GTEST_SKIP() << "run by TheTestCapeIsDecodedOnceAndRetriedWhileMissing";
    GameSession& s = playFlat();
    EXPECT_EQ(s.capeTexture(""), nullptr) << "the file is not there yet";
    kit::writeTextFile(file, kit::pngBytes(kit::solidImage(64, 32, {10, 200, 90, 255})));
    const Texture* cape = s.capeTexture("");
    ASSERT_NE(cape, nullptr);
    EXPECT_EQ(cape->width(), 64);
    std::filesystem::remove(file);
    EXPECT_EQ(s.capeTexture("someone-else"), cape) << "kept once decoded";
    EXPECT_EQ(s.localBodyPose().capeTexture, cape);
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
