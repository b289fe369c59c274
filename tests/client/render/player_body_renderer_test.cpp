// The player body renderer on Mesa, its draws read back through the GL spy: creation failures,
// the skin and model choice, the armour layers and their tints, wings or cape, the cape's angles
// and offset, the hand poses, and the root transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/render/player_body_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_entity_models.h"
#include "tests/kit/kit_textures.h"
#include "tools/demo/demo_entities.h"
#include "tools/demo/demo_hud.h"

namespace drovik {
namespace {

// The demo tree's skins and equipment, the kit's player models, and a few more textures.
struct BodyPack {
    // Lays out a complete resource folder on disk: textures under assets, and the entity models at
    // the root, where create looks for them. Naming model ids in leaveOutModels gives a renderer
    // that has to do without them.
    explicit BodyPack(const std::vector<std::string>& leaveOutModels = {}) : folder(kit::freshFolder("player-body")) {
        for (auto* files : {&demo::demoHudFiles, &demo::demoEntityFiles})
            for (const auto& [path, bytes] : (*files)()) kit::writeTextFile(folder / "assets" / path, bytes);
        std::vector<std::pair<std::string, std::string>> models;
        for (auto& entry : kit::kitPlayerModels())
            if (std::find(leaveOutModels.begin(), leaveOutModels.end(), entry.first) == leaveOutModels.end())
                models.push_back(entry);
        kit::writeEntityModels(folder, models);
        // The armour test needs these two, whose names differ from the item ids that lead to them.
        texture("entity/equipment/humanoid/gold", {250, 210, 60, 255});
        texture("entity/equipment/humanoid/turtle_scute", {60, 160, 60, 255});
        resources = std::make_unique<ResourceManager>(folder / "assets", ResourceSourceList{});
    }
    ~BodyPack() {
        // The error_code overload keeps a failed clean-up from throwing out of the destructor,
        // which would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void texture(const std::string& name, std::array<uint8_t, 4> colour) const {
        kit::writeTextFile(folder / "assets/zuriredev/textures" / (name + ".png"), kit::pngBytes(kit::solidImage(64, 32, colour)));
    }
    // Reports a failure but still returns the null pointer, so callers check the result with
    // ASSERT before using it.
    std::unique_ptr<PlayerBodyRenderer> renderer() const {
        std::string error;
        auto r = PlayerBodyRenderer::create(*resources, folder, error);
        EXPECT_TRUE(r) << error;
        return r;
    }
    std::filesystem::path folder;
    std::unique_ptr<ResourceManager> resources;
};

// What one draw call used, so a test can tell layers apart by texture, tint and geometry.
struct LayerDraw {
    GLuint texture = 0;
    std::array<double, 3> tint{};
    std::vector<EntityVertex> vertices;
};

// Each glDrawArrays with the texture bound and the tint and vertices uploaded before it.
std::vector<LayerDraw> layerDraws(const gltest::GlSpy& spy, const std::vector<std::vector<EntityVertex>>& uploads) {
    std::vector<LayerDraw> draws;
    // Never reset between draws, just as GL state persists: a draw that sets no new tint or
    // texture is recorded with the previous one.
    LayerDraw current;
    size_t upload = 0;
    for (const gltest::GlCall& c : spy.calls()) {
        const std::string name = c.name;
        if (name == "glBindTexture" && c.arg(0) == GL_TEXTURE_2D) current.texture = GLuint(c.arg(1));
        // Argument 0 is the uniform location and is not checked, so the latest glUniform3f of any
        // kind counts as the tint.
        if (name == "glUniform3f") current.tint = {c.realArg(1), c.realArg(2), c.realArg(3)};
        // Log entries and captured uploads are paired purely by order. That holds as long as each
        // glBufferData in the log is one that draw() captured, meaning vertex data sent to
        // GL_ARRAY_BUFFER.
        if (name == "glBufferData" && upload < uploads.size()) current.vertices = uploads[upload++];
        if (name == "glDrawArrays") draws.push_back(current);
    }
    return draws;
}

class PlayerBodyGl : public gltest::GlTest {
protected:
    // Renders one body with the spy on and returns its layers.
    std::vector<LayerDraw> draw(PlayerBodyRenderer& r, const PlayerBodyPose& pose, HandPoses* hands = nullptr) {
        gltest::GlSpy spy;
        spy.wrapAll();
        std::vector<std::vector<EntityVertex>> uploads;
        // The vertices are copied during the call, because GL does not require the caller's
        // pointer to stay valid afterwards. The call is then forwarded, so the real buffer is
        // filled and the draw works as usual.
        spy.replace<glBufferData>([&](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
            if (target == GL_ARRAY_BUFFER && data) {
                std::vector<EntityVertex> v(size_t(size) / sizeof(EntityVertex));
                std::memcpy(v.data(), data, v.size() * sizeof(EntityVertex));
                uploads.push_back(std::move(v));
            }
            gltest::GlSpy::forward<glBufferData>()(target, size, data, usage);
        });
        r.render(Matrix4f::identity(), {0, 0, 0}, pose, hands);
        // Counts glEnable alone, as a sign that the renderer began to set up GL state. Each draw
        // overwrites it.
        gl_calls = spy.count("glEnable");
        return layerDraws(spy, uploads);
    }
    size_t gl_calls = 0;
};

// Keeps expected coordinates simple. With the position and camera at the origin, a model point (x,
// y, z) in blocks lands at (-0.9375 x, 0.9375 (1.501 - y), 0.9375 z).
PlayerBodyPose facing() {
    PlayerBodyPose pose;
    pose.bodyYaw = 180;  // RY(0): the model's mirror only
    return pose;
}

float minX(const std::vector<EntityVertex>& vertices) {
    float x = 1e9f;
    for (const EntityVertex& v : vertices) x = std::min(x, v.x);
    return x;
}

TEST_F(PlayerBodyGl, CreateNeedsTheMainModelAndTheFallbackSkin) {
    BodyPack pack;
    std::string error;
    EXPECT_FALSE(PlayerBodyRenderer::create(*pack.resources, pack.folder / "nowhere", error));
    EXPECT_EQ(error, "entity-models.json is not in " + (pack.folder / "nowhere").string());
    const auto steve = pack.folder / "assets/zuriredev/textures/entity/player/wide/steve.png";
    // An undecodable picture and a missing file must both give the same message, so the fallback
    // skin is needed in readable form.
    kit::writeTextFile(steve, "not a picture");
    error.clear();
    EXPECT_FALSE(PlayerBodyRenderer::create(*pack.resources, pack.folder, error));
    EXPECT_EQ(error, "the default skin (entity/player/wide/steve.png) is not readable");
    std::filesystem::remove(steve);
    // The message expected next is the same as the last one, so without clearing it a stale string
    // could pass the check.
    error.clear();
    EXPECT_FALSE(PlayerBodyRenderer::create(*pack.resources, pack.folder, error));
    EXPECT_EQ(error, "the default skin (entity/player/wide/steve.png) is not readable");
}

TEST_F(PlayerBodyGl, SkinAndModelChoice) {
    BodyPack pack;
    // Takes away the texture behind case index 2 below, which then keeps its slim model but is
    // drawn with the fallback skin.
    std::filesystem::remove(pack.folder / "assets/zuriredev/textures/entity/player/slim/efe.png");
    auto r = pack.renderer();
    ASSERT_TRUE(r && r->hasSlimModel());
    const GLuint steve = r->fallbackSkin().id();
    // The left sleeve reaches a pixel further out on the wide body (mirrored in x; the idle bob
    // tilts the arms a little): -0.558 against -0.500.
    auto isSlim = [](const std::vector<EntityVertex>& v) { return minX(v) > -0.53f; };
    struct Case {
        int32_t index;
        bool slimBody;
        bool fallback;
    };
    // -1 and 18 lie outside the table of default skins and get the fallback on the wide body. 4
    // and 13 are a slim and a wide skin with textures of their own.
    for (const Case& c : {Case{-1, false, true}, Case{4, true, false}, Case{13, false, false}, Case{18, false, true},
                          Case{2, true, true}}) {
        PlayerBodyPose pose = facing();
        pose.defaultSkinIndex = c.index;
        const std::vector<LayerDraw> draws = draw(*r, pose);
        ASSERT_EQ(draws.size(), 1u) << c.index;
        EXPECT_EQ(draws[0].texture, c.fallback ? steve : r->defaultSkin(c.index)->id()) << c.index;
        EXPECT_NE(r->defaultSkin(c.index), nullptr);
        // One model pixel is 0.9375 / 16, about 0.059 blocks, which is the gap between the two
        // sleeve positions; the threshold of -0.53 lies between them.
        EXPECT_EQ(isSlim(draws[0].vertices), c.slimBody) << c.index;
        EXPECT_EQ(draws[0].tint, (std::array<double, 3>{1, 1, 1}));
    }
    // Guards the loop above: if both indices shared one texture, its texture checks would prove
    // little.
    EXPECT_NE(r->defaultSkin(4)->id(), r->defaultSkin(13)->id());

    // A custom slim skin on a renderer without the slim model: the wide model.
    BodyPack noSlim({"zuriredev:player_slim#main"});
    auto wideOnly = noSlim.renderer();
    ASSERT_TRUE(wideOnly);
    EXPECT_FALSE(wideOnly->hasSlimModel());
    Texture custom(kit::solidImage(64, 64, {1, 2, 3, 255}), false);
    PlayerBodyPose pose = facing();
    pose.customSkin = &custom;
    // The skin asks for a slim body that this renderer cannot offer. The custom texture must still
    // be used, just on the wide geometry.
    pose.customSkinSlim = true;
    const std::vector<LayerDraw> draws = draw(*wideOnly, pose);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].texture, custom.id());
    EXPECT_FALSE(isSlim(draws[0].vertices));
}

TEST_F(PlayerBodyGl, ArmourLayersByItemId) {
    // The material comes from the part of the id before the underscore, with any namespace
    // removed. Most names here carry over unchanged, but golden becomes gold and turtle becomes
    // turtle_scute.
    EXPECT_EQ(armourLayerOf("golden_helmet", 0)->material, "gold");
    EXPECT_EQ(armourLayerOf("turtle_helmet", 0)->material, "turtle_scute");
    // The second argument is the slot: 0 head, 1 chest, 2 legs, 3 feet. Slot 2 is the one expected
    // to use the humanoid_leggings layer, while helmets and boots share humanoid.
    EXPECT_EQ(armourLayerOf("iron_leggings", 2)->layer, "humanoid_leggings");
    EXPECT_EQ(armourLayerOf("iron_leggings", 2)->material, "iron");
    EXPECT_EQ(armourLayerOf("zuriredev:netherite_boots", 3)->material, "netherite");
    EXPECT_EQ(armourLayerOf("leather_boots", 3)->layer, "humanoid");
    EXPECT_FALSE(armourLayerOf("pumpkin", 0));

    BodyPack pack;
    auto r = pack.renderer();
    ASSERT_TRUE(r);
    PlayerBodyPose pose = facing();
    pose.equipment = {"golden_helmet", "turtle_chestplate", "iron_leggings", "leather_boots"};
    const std::vector<LayerDraw> draws = draw(*r, pose);
    // One draw for the body, one each for helmet, chestplate and leggings, and two for the leather
    // boots. The order is fixed too, since the checks below index into it.
    ASSERT_EQ(draws.size(), 6u);
    EXPECT_EQ(draws[1].texture, r->equipmentTexture("humanoid", "gold")->id());
    EXPECT_EQ(draws[2].texture, r->equipmentTexture("humanoid", "turtle_scute")->id());
    EXPECT_EQ(draws[3].texture, r->equipmentTexture("humanoid_leggings", "iron")->id());
    EXPECT_EQ(draws[4].texture, r->equipmentTexture("humanoid", "leather")->id());
    // The tolerance of 1e-6 only covers float rounding of the uniform, so the tint has to be these
    // three decimals.
    EXPECT_NEAR(draws[4].tint[0], 0.627, 1e-6);
    EXPECT_NEAR(draws[4].tint[1], 0.396, 1e-6);
    EXPECT_NEAR(draws[4].tint[2], 0.251, 1e-6);
    EXPECT_EQ(draws[5].texture, r->equipmentTexture("humanoid", "leather_overlay")->id());
    EXPECT_EQ(draws[5].tint, (std::array<double, 3>{1, 1, 1}));
    // The overlay repeats the boots' geometry without the tint, so its colours show unchanged over
    // the dyed layer.
    EXPECT_EQ(draws[5].vertices.size(), draws[4].vertices.size());
    // Missing textures and ids without "_" draw nothing.
    pose.equipment = {"stick", "diamond_chestplate", "", ""};
    EXPECT_EQ(draw(*r, pose).size(), 1u);
}

TEST_F(PlayerBodyGl, ASlimBodyWithoutTheWideHelmetModelWearsNoHelmet) {
    BodyPack pack({"zuriredev:player#helmet"});
    auto r = pack.renderer();
    ASSERT_TRUE(r);
    PlayerBodyPose pose = facing();
    // Index 4 is a slim skin, as the skin test shows, and the helmet model missing from this pack
    // is the wide one, so the slim body must depend on it.
    pose.defaultSkinIndex = 4;
    pose.equipment[0] = "iron_helmet";
    EXPECT_EQ(draw(*r, pose).size(), 1u);
    pose.equipment[3] = "iron_boots";
    // Body and boots: the missing helmet model costs just the helmet, not the other armour.
    EXPECT_EQ(draw(*r, pose).size(), 2u);
}

TEST_F(PlayerBodyGl, WingsOrCape) {
    BodyPack pack;
    auto r = pack.renderer();
    ASSERT_TRUE(r);
    const GLuint elytra = r->elytraTexture()->id();
    Texture cape(kit::solidImage(64, 32, {200, 20, 20, 255}), false);
    struct Case {
        bool wings, capeTexture, capeFlag;
        size_t layers;
        GLuint last;
    };
    // Wings win over a cape, but they take the cape's texture when there is one and its layer is
    // on; otherwise they use the elytra texture. Without wings, a cape needs both its texture and
    // the flag. The 0 in the last two rows is a filler, as there is no second layer to compare.
    for (const Case& c : {Case{true, false, true, 2, elytra}, Case{true, true, false, 2, elytra},
                          Case{true, true, true, 2, cape.id()}, Case{false, true, true, 2, cape.id()},
                          Case{false, true, false, 1, 0}, Case{false, false, true, 1, 0}}) {
        PlayerBodyPose pose = facing();
        pose.wearingElytra = c.wings;
        pose.capeTexture = c.capeTexture ? &cape : nullptr;
        pose.layers.cape = c.capeFlag;
        const std::vector<LayerDraw> draws = draw(*r, pose);
        ASSERT_EQ(draws.size(), c.layers) << c.wings << c.capeTexture << c.capeFlag;
        if (c.layers == 2) EXPECT_EQ(draws.back().texture, c.last);
    }
}

TEST_F(PlayerBodyGl, TheCapeMovesOutOverAChestplate) {
    BodyPack pack;
    auto r = pack.renderer();
    ASSERT_TRUE(r);
    Texture cape(kit::solidImage(64, 32, {200, 20, 20, 255}), false);
    PlayerBodyPose pose = facing();
    pose.capeTexture = &cape;
    // Copies the vertices out, because the vector that draw returns is gone at the end of this
    // statement.
    const std::vector<EntityVertex> bare = draw(*r, pose).back().vertices;
    pose.equipment[1] = "iron_chestplate";
    const std::vector<LayerDraw> draws = draw(*r, pose);
    // Body, chestplate and cape, with the cape last, which is why back() picks it here and above.
    ASSERT_EQ(draws.size(), 3u);
    const std::vector<EntityVertex>& over = draws.back().vertices;
    ASSERT_EQ(over.size(), bare.size());
    // R's linear part at body yaw 180 is the mirror S(-0.9375, -0.9375, 0.9375).
    for (size_t i = 0; i < over.size(); ++i) {
        EXPECT_NEAR(over[i].x - bare[i].x, 0, 1e-5);
        // The offset in model space is (0, -0.053125, 0.06875). The mirror flips y, so on screen
        // the cape rises by about 0.050 and moves by about 0.064 in z.
        EXPECT_NEAR(over[i].y - bare[i].y, 0.9375 * 0.053125, 1e-5);
        EXPECT_NEAR(over[i].z - bare[i].z, 0.9375 * 0.06875, 1e-5);
    }
}

TEST(PlayerBodyMath, CapeAnglesAgainstPython) {
    // Multiplies the cape's three turns in Python and reads the angles back from the matrix for
    // the order Rz Ry Rx: x from the last two entries of the bottom row, y from its first, z from
    // the first column. The clamp keeps rounding from pushing asin out of its range. Zero inputs
    // give about 174, 0 and 180 degrees. The script goes to the shell in single quotes, so it must
    // not contain any.
    const std::string script =
        "import math\n"
        "def rx(a):\n c,s=math.cos(a),math.sin(a); return [[1,0,0],[0,c,-s],[0,s,c]]\n"
        "def ry(a):\n c,s=math.cos(a),math.sin(a); return [[c,0,s],[0,1,0],[-s,0,c]]\n"
        "def rz(a):\n c,s=math.cos(a),math.sin(a); return [[c,-s,0],[s,c,0],[0,0,1]]\n"
        "def mul(a,b): return [[sum(a[i][k]*b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]\n"
        "d=math.pi/180\n"
        "for f,l,s in [(0,0,0),(40,5,-12),(150,-3,70),(-20,0,100)]:\n"
        " c=mul(rx((6+f/2+l)*d),mul(rz(s/2*d),ry((180-s/2)*d)))\n"
        " print(math.atan2(c[2][1],c[2][2]), math.asin(-max(-1,min(1,c[2][0]))), math.atan2(c[1][0],c[0][0]))\n";
    const std::string out = testing::entityCommandOutput("python3 -c '" + script + "'");
    std::istringstream in(out);
    // Must match the tuples in the script, in the same order, because answers are read back one
    // line per input.
    const std::array<float, 3> inputs[] = {{0, 0, 0}, {40, 5, -12}, {150, -3, 70}, {-20, 0, 100}};
    for (const auto& [forward, lift, sideways] : inputs) {
        double x, y, z;
        ASSERT_TRUE(in >> x >> y >> z);
        const std::array<float, 3> angles = capeRotation(forward, lift, sideways);
        EXPECT_NEAR(angles[0], x, 1e-5) << forward;
        EXPECT_NEAR(angles[1], y, 1e-5) << forward;
        EXPECT_NEAR(angles[2], z, 1e-5) << forward;
        // The angles rebuild the rotation in the part order Rz Ry Rx.
        const PartTransform rebuilt = composeTransforms(
            composeTransforms(PartTransform::rotationZ(angles[2]), PartTransform::rotationY(angles[1])),
            PartTransform::rotationX(angles[0]));
        const double k = M_PI / 180;
        // The same product as in the script, built with the renderer's own transforms. For (40, 5,
        // -12) the turns are 6 + 20 + 5 = 31 degrees about x, -6 about z and 186 about y.
        // Comparing matrices shows that the three angles together give the wanted rotation.
        const PartTransform c = composeTransforms(
            composeTransforms(PartTransform::rotationX((6 + forward / 2 + lift) * k), PartTransform::rotationZ(sideways / 2 * k)),
            PartTransform::rotationY((180 - sideways / 2) * k));
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(rebuilt.m[i], c.m[i], 1e-5) << forward;
    }
}

TEST(PlayerBodyMath, TheRootTransformPlacesTheModelOnThePosition) {
    PlayerBodyPose pose;
    pose.position = {10, 64, -3};
    pose.bodyYaw = 37;
    const std::array<double, 3> camera{8, 62, -1};
    // Applies the root transform to a model point. The matrix is stored row by row, with the
    // translation kept apart in t.
    auto place = [&](const PlayerBodyPose& p, std::array<double, 3> point) {
        const PartTransform r = bodyRootTransform(p, camera);
        std::array<double, 3> out{};
        for (int i = 0; i < 3; ++i) out[size_t(i)] = r.m[3 * i] * point[0] + r.m[3 * i + 1] * point[1] + r.m[3 * i + 2] * point[2] + r.t[i];
        return out;
    };
    // The point 1.501 below the model's origin is where the feet stand. It lies on the turning
    // axis, so whatever the yaw it must land on position minus camera, (2, 2, -2).
    const auto feet = place(pose, {0, 1.501, 0});
    EXPECT_NEAR(feet[0], 2, 1e-12);
    EXPECT_NEAR(feet[1], 2, 1e-12);
    EXPECT_NEAR(feet[2], -2, 1e-12);
    // The model's origin sits 1.501 * 0.9375 = 1.4071875 blocks above the feet.
    EXPECT_NEAR(place(pose, {0, 0, 0})[1], 2 + 1.4071875, 1e-12);
    pose.crouching = true;
    // Crouching lowers the whole body by 0.125 blocks, from 2 to 1.875.
    EXPECT_NEAR(place(pose, {0, 1.501, 0})[1], 1.875, 1e-12);
    // Asleep the body's yaw is not applied; a death angle of 0 adds no turn.
    PlayerBodyPose asleep;
    asleep.sleeping = true;
    asleep.bodyYaw = 77;
    PlayerBodyPose asleepOther = asleep;
    asleepOther.bodyYaw = -150;
    const PartTransform a = bodyRootTransform(asleep, camera), b = bodyRootTransform(asleepOther, camera);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(a.m[i], b.m[i]);
    // The differing yaw was just shown to have no effect, so a change in the matrix can only come
    // from the death angle.
    asleepOther.deathAngle = 90;
    EXPECT_GT(std::abs(bodyRootTransform(asleepOther, camera).m[0] - a.m[0]) + std::abs(bodyRootTransform(asleepOther, camera).m[1] - a.m[1]), 0.1);
}

TEST_F(PlayerBodyGl, HandPosesAreWrittenEvenWhenNothingIsDrawn) {
    testing::EntityTempDir dir;
    // A model of two bare arm pivots without any boxes: there is nothing to draw, but the arms
    // still have poses to report.
    kit::KitModelPart root;
    kit::KitModelPart right, left;
    right.name = "right_arm";
    right.pose = kit::kitPivot(-5, 2, 0);
    left.name = "left_arm";
    left.pose = kit::kitPivot(5, 2, 0);
    root.children = {right, left};
    kit::writeEntityModels(dir.path(), {{"zuriredev:player#main", kit::entityModelJson(root)}});
    // Supplies just the textures; the models come from the folder written above.
    BodyPack skins;
    std::string error;
    auto r = PlayerBodyRenderer::create(*skins.resources, dir.path(), error);
    ASSERT_TRUE(r) << error;
    HandPoses hands;
    PlayerBodyPose pose = facing();
    EXPECT_TRUE(draw(*r, pose, &hands).empty());
    EXPECT_EQ(gl_calls, 0u);
    ASSERT_TRUE(hands.valid);
    // The right arm's pivot (-5, 2, 0) pixels, mirrored and scaled from 1.501 above the feet.
    EXPECT_NEAR(hands.right[12], 5.0 / 16 * 0.9375, 1e-9);
    EXPECT_NEAR(hands.right[13], (1.501 - 2.0 / 16) * 0.9375, 1e-9);
    EXPECT_NEAR(hands.left[12], -5.0 / 16 * 0.9375, 1e-9);
    EXPECT_DOUBLE_EQ(hands.right[15], 1);
    // Without both arms the record is left alone.
    BodyPack pack;
    HandPoses untouched;
    // A marker value: if the record were partly filled before the missing arm was noticed, it
    // would be overwritten.
    untouched.right[0] = 42;
    testing::EntityTempDir one;
    // The right arm is still there, so this shows that one arm is not enough for even its own half
    // to be written.
    root.children = {right};
    kit::writeEntityModels(one.path(), {{"zuriredev:player#main", kit::entityModelJson(root)}});
    auto armless = PlayerBodyRenderer::create(*pack.resources, one.path(), error);
    ASSERT_TRUE(armless);
    draw(*armless, pose, &untouched);
    EXPECT_FALSE(untouched.valid);
    EXPECT_EQ(untouched.right[0], 42);
}

}  // namespace
}  // namespace drovik
