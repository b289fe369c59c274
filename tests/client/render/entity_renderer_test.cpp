// The entity renderer on Mesa with the GL spy: creation and its failure, the model cache that
// never retries, the draws' GL sequence, and the posing and placement rules.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/entity_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit_entity_models.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

using kit::KitModelPart;

// A data folder with a few kit models and a 16 x 16 texture for each.
struct RendererFixture {
    // Declared before the resource manager, whose initialiser reads its path. Members are
    // destroyed in reverse order, so the folder is removed after the manager is gone.
    testing::EntityTempDir dir;
    ResourceManager resources{dir.path() / "assets", {}};

    RendererFixture() {
        KitModelPart zombie;
        zombie.children = {kit::kitBox("head", {-4, -8, -4}, {8, 8, 8}, 0, 0, 64, 64),
                           kit::kitBox("body", {-4, 0, -2}, {8, 12, 4}, 16, 16, 64, 64)};
        // The skeleton's model: it loads, but with no polygon it yields no vertices.
        // FailuresAreRememberedAndDrawNothing uses it to tell loaded but empty from failed to
        // load.
        KitModelPart empty;  // parts without polygons
        empty.children = {KitModelPart{"head", std::nullopt, {}, {}, {}}};
        KitModelPart sheep;
        sheep.children = {kit::kitBox("body", {-5, -4, -8}, {10, 8, 16}, 0, 32, 64, 64, kit::kitPivot(0, 14, 0))};
        KitModelPart wool = sheep;
        wool.children[0].pose = kit::kitPivot(0, 0, 0);
        KitModelPart arrow;
        arrow.children = {kit::kitBox("shaft", {-8, -1, -1}, {16, 2, 2}, 0, 0, 32, 32)};
        KitModelPart stand;
        for (const char* part : {"base_plate", "body", "head", "left_arm", "left_leg", "right_arm", "right_leg"})
            stand.children.push_back(kit::kitBox(part, {-1, 0, -1}, {2, 2, 2}, 0, 0, 64, 64));
        KitModelPart smallStand = stand;
        smallStand.children.push_back(kit::kitBox("small_marker", {0, 0, 0}, {1, 1, 1}, 0, 0, 64, 64));
        // Keys have the form zuriredev:model#layer, and the sheep has a second layer for its wool.
        // The husk has to stay out: a test needs an entity which the table knows and the model
        // file lacks. The spectral arrow needs no key, as its table row names the arrow's model.
        kit::writeEntityModels(dir.path(), {
                                               {"zuriredev:zombie#main", kit::entityModelJson(zombie)},
                                               {"zuriredev:skeleton#main", kit::entityModelJson(empty)},
                                               {"zuriredev:sheep#main", kit::entityModelJson(sheep)},
                                               {"zuriredev:sheep#wool", kit::entityModelJson(wool)},
                                               {"zuriredev:arrow#main", kit::entityModelJson(arrow)},
                                               {"zuriredev:armor_stand#main", kit::entityModelJson(stand)},
                                               {"zuriredev:armor_stand_small#main", kit::entityModelJson(smallStand)},
                                           });
        kit::TextureFixture textures(dir.path() / "assets");
        for (const char* name : {"entity/zombie/zombie", "entity/skeleton/skeleton", "entity/sheep/sheep",
                                 "entity/sheep/sheep_wool", "entity/projectiles/arrow", "entity/projectiles/arrow_spectral",
                                 "entity/armorstand/armorstand"})
            textures.texture(name, kit::solidImage(16, 16, {200, 100, 50, 255}));
    }
};

class EntityRendererGl : public gltest::GlTest {};

Matrix4f someProjection() { return Matrix4f::perspective(1.2f, 1.0f, 0.05f, 100.0f); }

EntityPose inFront() {
    EntityPose pose;
    pose.z = -4;
    return pose;
}

TEST_F(EntityRendererGl, CreateLooksUpTheUniformsAndBindsTheVertexLayout) {
    RendererFixture f;
    // The spy is set up before create, so it records the name of each object made there; the final
    // check can then match every name against one deletion.
    gltest::GlSpy spy;
    spy.wrapAll();
    std::unique_ptr<EntityRenderer> renderer = EntityRenderer::create(f.resources, f.dir.path());
    std::vector<std::string> uniforms;
    for (const gltest::GlCall& c : spy.calls("glGetUniformLocation")) uniforms.push_back(c.text);
    // Order counts here as well as names, since the vectors are compared element by element. A
    // uniform the linker dropped as unused would still be looked up, but return -1, which the next
    // loop catches.
    EXPECT_EQ(uniforms, (std::vector<std::string>{"uProj", "uLight", "uSkin", "uTint", "uHurt"}));
    for (const gltest::GlCall& c : spy.calls("glGetUniformLocation")) EXPECT_GE(c.result.integer, 0) << c.text;
    const std::vector<gltest::GlCall> pointers = spy.calls("glVertexAttribPointer");
    ASSERT_EQ(pointers.size(), 3u);
    // Each row is attribute index, component count and byte offset. Three floats take 12 bytes and
    // two more reach 20, then one float ends the vertex at 24, the stride expected below. A change
    // to the vertex layout must keep the offsets and the stride in step.
    const int64_t expected[3][3] = {{0, 3, 0}, {1, 2, 12}, {2, 1, 20}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pointers[i].arg(0), expected[i][0]);
        EXPECT_EQ(pointers[i].arg(1), expected[i][1]);
        EXPECT_EQ(pointers[i].arg(2), GL_FLOAT);
        EXPECT_EQ(pointers[i].arg(3), GL_FALSE);
        EXPECT_EQ(pointers[i].arg(4), 24);
        EXPECT_EQ(reinterpret_cast<intptr_t>(pointers[i].pointerArg(5)), expected[i][2]);
    }
    EXPECT_EQ(spy.count("glEnableVertexAttribArray"), 3u);
    // The sources carry their Vulkan twins' tags.
    std::vector<std::string> tags;
    for (const gltest::GlCall& c : spy.calls("glShaderSource")) tags.push_back(c.text.substr(0, c.text.find('\n')));
    EXPECT_EQ(tags, (std::vector<std::string>{"// vk: entity.vert", "// vk: entity.frag"}));
    // The last call unbinds the vertex array.
    EXPECT_EQ(spy.calls("glBindVertexArray").back().arg(0), 0);
    renderer.reset();
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(EntityRendererGl, ACompileFailureLeavesNothing) {
    RendererFixture f;
    gltest::GlSpy spy;
    spy.wrapAll();
    // The fragment shader comes second, so a vertex shader already exists when the failure
    // strikes. create has to delete it before the exception leaves, as the caller gets no renderer
    // that could do so later.
    spy.failCompile(GL_FRAGMENT_SHADER, "0:3(1): error: forced");
    try {
        (void)EntityRenderer::create(f.resources, f.dir.path());
        ADD_FAILURE() << "create did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "shader 'mob' failed to compile: 0:3(1): error: forced");
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
    // No vertex array is generated, so the shaders have to be compiled first and the vertex array
    // made after them.
    EXPECT_EQ(spy.count("glGenVertexArrays"), 0u);
}

TEST_F(EntityRendererGl, TwoDrawsReadTheModelFileOnce) {
    RendererFixture f;
    std::unique_ptr<EntityRenderer> renderer = EntityRenderer::create(f.resources, f.dir.path());
    gltest::GlSpy spy;
    spy.wrapAll();
    renderer->drawEntity(someProjection(), {0, 0, 0}, "zombie", inFront());
    EXPECT_EQ(spy.count("glDrawArrays"), 1u);
    // With the file gone, the second draw still has its model: it was read once.
    std::filesystem::remove(f.dir.path() / "entity-models.json");
    renderer->drawEntity(someProjection(), {0, 0, 0}, "zombie", inFront());
    EXPECT_EQ(spy.count("glDrawArrays"), 2u);
    const std::vector<gltest::GlCall> draws = spy.calls("glDrawArrays");
    EXPECT_EQ(draws[0].arg(0), GL_TRIANGLES);
    // A quad is two triangles of three vertices, so a box gives 6 x 6 = 36 and the zombie's head
    // and body 72 together.
    EXPECT_EQ(draws[0].arg(2), 2 * 6 * 6);  // two boxes of six quads
}

TEST_F(EntityRendererGl, FailuresAreRememberedAndDrawNothing) {
    RendererFixture f;
    std::unique_ptr<EntityRenderer> renderer = EntityRenderer::create(f.resources, f.dir.path());
    ASSERT_TRUE(renderer->entityModel("skeleton").loaded);  // its texture made before the spy looks
    gltest::GlSpy spy;
    spy.wrapAll();
    renderer->drawEntity(someProjection(), {0, 0, 0}, "not_an_entity", inFront());
    renderer->drawEntity(someProjection(), {0, 0, 0}, "skeleton", inFront());  // loads, bakes to nothing
    renderer->drawEntity(someProjection(), {0, 0, 0}, "husk", inFront());      // no model in the file
    // Not one GL call may come from the three draws, not even a state change, so the renderer has
    // to find out that there is nothing to draw before it sets anything up. The streamed front()
    // is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(spy.calls().empty()) << spy.calls().front().name;
    EXPECT_TRUE(renderer->entityModel("skeleton").loaded);
    EXPECT_FALSE(renderer->entityModel("husk").loaded);
    EXPECT_FALSE(renderer->entityModel("not_an_entity").loaded);
    // The husk's model and texture arriving later change nothing: it is not retried.
    KitModelPart husk;
    husk.children = {kit::kitBox("head", {-4, -8, -4}, {8, 8, 8}, 0, 0, 64, 64)};
    kit::writeEntityModels(f.dir.path(), {{"zuriredev:husk#main", kit::entityModelJson(husk)}});
    kit::TextureFixture(f.dir.path() / "assets").texture("entity/zombie/husk", kit::solidImage(4, 4, {1, 2, 3, 255}));
    // The first husk draw left a failed entry under its id. That entry answers this draw too, so
    // the new files make no difference.
    renderer->drawEntity(someProjection(), {0, 0, 0}, "husk", inFront());
    EXPECT_EQ(spy.count("glDrawArrays"), 0u);
}

TEST_F(EntityRendererGl, ArrowsHaveAnEntryEach) {
    RendererFixture f;
    std::unique_ptr<EntityRenderer> renderer = EntityRenderer::create(f.resources, f.dir.path());
    // Both references are used after the second lookup, so the cache must keep an entry at its
    // address when another is added.
    EntityModelEntry& arrow = renderer->entityModel("arrow");
    EntityModelEntry& spectral = renderer->entityModel("spectral_arrow");
    ASSERT_TRUE(arrow.loaded && spectral.loaded);
    EXPECT_NE(&arrow, &spectral);
    EXPECT_NE(arrow.texture->id(), spectral.texture->id());
    EXPECT_EQ(arrow.kind, 'A');
    EXPECT_EQ(arrow.model.children.size(), spectral.model.children.size());
}

TEST_F(EntityRendererGl, DrawSequenceWithTheWoolPass) {
    RendererFixture f;
    std::unique_ptr<EntityRenderer> renderer = EntityRenderer::create(f.resources, f.dir.path());
    // Looked up before the spy is installed, so that loading the models and textures stays out of
    // the recorded sequence. The reference also supplies the skin's texture id used for labelling.
    const EntityModelEntry& sheep = renderer->entityModel("sheep");
    ASSERT_TRUE(sheep.woolModel && sheep.woolTexture);
    gltest::GlSpy spy;
    spy.wrapAll();
    EntityPose pose = inFront();
    pose.hurt = 0.5f;
    pose.light = {0.5f, 0.25f, 1.0f};
    renderer->drawEntity(someProjection(), {0, 0, 0}, "sheep", pose);
    std::vector<std::string> sequence;
    for (const gltest::GlCall& c : spy.calls()) {
        std::string name = c.name;
        if (name == "glEnable" || name == "glDisable")
            name += c.arg(0) == GL_DEPTH_TEST ? "(depth)" : c.arg(0) == GL_CULL_FACE ? "(cull)" : "(blend)";
        if (name == "glBindTexture") name += c.arg(1) == GLint(sheep.texture->id()) ? "(skin)" : "(wool)";
        // The usage hint is added to the name only if it differs from GL_STREAM_DRAW, so a buffer
        // filled with another hint breaks the comparison below.
        if (name == "glBufferData" && c.arg(3) != GL_STREAM_DRAW) name += "(not stream)";
        sequence.push_back(name);
    }
    // State, projection, light, sampler and hurt are set once. Then each pass repeats five calls:
    // pick the unit, bind the picture, set the tint, upload the vertices, draw. The wool pass
    // comes second and reuses the shared uniforms.
    const std::vector<std::string> expected = {
        "glEnable(depth)", "glDisable(cull)", "glDisable(blend)", "glUseProgram", "glUniformMatrix4fv",
        "glUniform3f",     "glUniform1i",     "glBindVertexArray", "glBindBuffer", "glUniform1f",
        "glActiveTexture", "glBindTexture(skin)", "glUniform3f", "glBufferData", "glDrawArrays",
        "glActiveTexture", "glBindTexture(wool)", "glUniform3f", "glBufferData", "glDrawArrays",
        "glBindVertexArray"};
    EXPECT_EQ(sequence, expected);
    const std::vector<gltest::GlCall> tints = spy.calls("glUniform3f");
    ASSERT_EQ(tints.size(), 3u);
    EXPECT_FLOAT_EQ(float(tints[0].realArg(1)), 0.5f);  // the light
    EXPECT_FLOAT_EQ(float(tints[0].realArg(2)), 0.25f);
    EXPECT_FLOAT_EQ(float(tints[1].realArg(1)), 1.0f);  // the skin untinted
    EXPECT_FLOAT_EQ(float(tints[2].realArg(1)), 0.976f);
    EXPECT_FLOAT_EQ(float(tints[2].realArg(3)), 0.996f);
    EXPECT_EQ(spy.calls("glUniform1f").at(0).realArg(1), 1.0);  // hurt above 0 shows in full
    EXPECT_EQ(spy.calls("glBindVertexArray").back().arg(0), 0);
}

// ---- Posing and placement (no GL) ----

ModelPartTree namedParts(std::initializer_list<const char*> names) {
    ModelPartTree root;
    for (const char* n : names) {
        ModelPartTree child;
        child.name = n;
        root.children.push_back(child);
    }
    return root;
}

std::vector<std::string> childNames(const ModelPartTree& tree) {
    std::vector<std::string> names;
    for (const ModelPartTree& c : tree.children) names.push_back(c.name);
    return names;
}

TEST(EntityPosing, ArmorStandFlags) {
    EntityModelEntry entry;
    entry.kind = 'S';
    entry.model = namedParts({"base_plate", "body", "head", "left_arm", "right_arm"});
    // The part called small exists in this tree alone, so its name in the result proves which of
    // the two models was posed.
    entry.smallModel = namedParts({"base_plate", "head", "left_arm", "right_arm", "small"});
    struct Case {
        uint32_t flags;
        std::vector<std::string> parts;
    };
    // Flag 1 picks the small model. Flags 0 drop both arms and keep the base plate; 12, which is
    // bits 4 and 8, keeps the arms and drops the plate. Arms dropped for 0 are present again for
    // 12, so posing has to leave the entry's own tree unchanged.
    const Case cases[] = {
        {1, {"base_plate", "head", "small"}},
        {0, {"base_plate", "body", "head"}},
        {12, {"body", "head", "left_arm", "right_arm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EntityPose pose;
        pose.armorStandFlags = c.flags;
        pose.headRotation = {90, 0, 0};
        pose.bodyRotation = {0, 45, 0};
        const ModelPartTree posed = poseEntityModel(entry, pose);
        EXPECT_EQ(childNames(posed), c.parts);
        EXPECT_FLOAT_EQ(posed.findChild("head")->pose.rotation[0], 90 * 0.017453292f);
        if (const ModelPartTree* body = posed.findChild("body")) EXPECT_FLOAT_EQ(body->pose.rotation[1], 45 * 0.017453292f);
    }
    // Without a small model the full one is drawn.
    entry.smallModel.reset();
    EntityPose small;
    small.armorStandFlags = 1;
    EXPECT_EQ(childNames(poseEntityModel(entry, small)), (std::vector<std::string>{"base_plate", "body", "head"}));
}

TEST(EntityPosing, HeadAnglesAndWalking) {
    EntityModelEntry entry;
    entry.kind = 'b';
    entry.model = namedParts({"head", "left_arm", "left_leg", "right_arm", "right_leg"});
    // A rotation about z already in the model. Head yaw and pitch set the y and x angles, so this
    // one must survive.
    entry.model.children[0].pose.rotation[2] = 0.5f;
    EntityPose pose;
    pose.headYaw = 30;
    pose.pitch = -10;
    pose.limbSwing = 2;
    pose.limbSwingAmount = 0.5f;
    const ModelPartTree posed = poseEntityModel(entry, pose);
    const ModelPartTree* head = posed.findChild("head");
    EXPECT_FLOAT_EQ(head->pose.rotation[1], 30 * 0.017453292f);
    EXPECT_FLOAT_EQ(head->pose.rotation[0], -10 * 0.017453292f);
    EXPECT_EQ(head->pose.rotation[2], 0.5f);  // kept
    // With a swing of 2 the phase is 1.3324 radians, so p is about 0.236 and q, half a turn later,
    // about -0.236. The right leg gets 1.4 x 0.236 x 0.5 = 0.165 and the left leg the opposite.
    // The right arm follows q, in step with the left leg, without the factor 1.4.
    const float p = std::cos(0.6662f * 2), q = std::cos(0.6662f * 2 + 3.14159265f);
    EXPECT_FLOAT_EQ(posed.findChild("right_leg")->pose.rotation[0], 1.4f * p * 0.5f);
    EXPECT_FLOAT_EQ(posed.findChild("left_leg")->pose.rotation[0], 1.4f * q * 0.5f);
    EXPECT_FLOAT_EQ(posed.findChild("right_arm")->pose.rotation[0], q * 0.5f);
    // A model without a head is posed only by its other parts.
    entry.model = namedParts({"body"});
    // No head, arm or leg is found here, so posing must cope with those lookups coming back empty
    // and leave the body as it was.
    const ModelPartTree headless = poseEntityModel(entry, pose);
    EXPECT_EQ(headless.children[0].pose.rotation, (std::array<float, 3>{0, 0, 0}));
    // Kind a holds both arms forward.
    entry.kind = 'a';
    entry.model = namedParts({"left_arm", "right_arm"});
    const ModelPartTree zombie = poseEntityModel(entry, EntityPose{});
    EXPECT_FLOAT_EQ(zombie.findChild("right_arm")->pose.rotation[0], -1.5707964f);
    EXPECT_FLOAT_EQ(zombie.findChild("left_arm")->pose.rotation[2], -0.1f);
}

// Where the placement puts the model point (0, 0, 0) and how it maps the x axis.
TEST(EntityPlacement, DeathTiltAndSwelling) {
    const std::array<double, 3> camera{0, 0, 0};
    EntityPose pose;
    // Standing: the model's origin 1.501 blocks above the feet, x kept, y flipped.
    PartTransform m = entityPlacement('b', 1.0f, pose, camera);
    // The matrix is stored row by row: m[0], m[4] and m[8] say how x, y and z map onto themselves,
    // and m[1] how much of the model's y goes into world x. The -1 in m[4] fits models whose y
    // axis points down.
    EXPECT_NEAR(m.t[1], 1.501, 1e-12);
    EXPECT_NEAR(m.m[0], 1.0, 1e-12);
    EXPECT_NEAR(m.m[4], -1.0, 1e-12);
    // deathTime 1: no tilt yet; 13.5 and later: the full 90 degrees; the dragon never tilts.
    pose.deathTime = 1;
    m = entityPlacement('b', 1.0f, pose, camera);
    EXPECT_NEAR(m.m[4], -1.0, 1e-12);
    for (float t : {13.5f, 40.0f}) {
        pose.deathTime = t;
        m = entityPlacement('b', 1.0f, pose, camera);
        EXPECT_NEAR(m.m[1], -1.0, 1e-6) << t;  // the model's y axis now lies along world -x
        EXPECT_NEAR(m.m[4], 0.0, 1e-6) << t;
    }
    pose.deathTime = 0.5f;  // before the first tick of dying: no tilt, no NaN
    m = entityPlacement('b', 1.0f, pose, camera);
    // A NaN would fail here too, since its distance from -1 does not compare as within the
    // tolerance.
    EXPECT_NEAR(m.m[4], -1.0, 1e-12);
    pose.deathTime = 13.5f;
    m = entityPlacement('D', 1.0f, pose, camera);
    EXPECT_NEAR(m.m[4], -1.0, 1e-12);
    // Swelling 0 leaves the scale; 1 widens by 1.4 g and heightens by 1.1 / g.
    pose = EntityPose{};
    m = entityPlacement('q', 2.0f, pose, camera);
    EXPECT_NEAR(m.m[0], 2.0, 1e-12);
    pose.swelling = 1;
    m = entityPlacement('q', 1.0f, pose, camera);
    // The sine takes radians: sin(100) is about -0.506, so g is about 0.9949. The width factor is
    // then about 1.393 and the height factor about 1.106. g multiplies one and divides the other,
    // so they shift in opposite directions.
    const double g = 1 + 0.01 * std::sin(100.0);
    EXPECT_NEAR(m.m[0], 1.4 * g, 1e-12);
    EXPECT_NEAR(m.m[4], -1.1 / g, 1e-12);
    EXPECT_NEAR(m.m[8], -1.4 * g, 1e-12);  // z flipped by the half turn
}

TEST(EntityPlacement, VehiclesAndArrowsAndTheCamera) {
    EntityPose pose;
    pose.x = 10, pose.y = 64, pose.z = -3;
    // Position minus camera gives (1, 4, -3). The boat's 0.375 makes its y 4.375, while the arrow
    // below keeps plain 4.0.
    const std::array<double, 3> camera{9, 60, 0};
    // A boat sits 0.375 above its position, turned a quarter more than a mob.
    PartTransform boat = entityPlacement('B', 1.0f, pose, camera);
    EXPECT_NEAR(boat.t[0], 1.0, 1e-12);
    EXPECT_NEAR(boat.t[1], 4.375, 1e-12);
    EXPECT_NEAR(boat.t[2], -3.0, 1e-12);
    // An arrow at yaw 90 and pitch 0 keeps the model's axes.
    pose.bodyYaw = 90;
    PartTransform arrow = entityPlacement('A', 1.0f, pose, camera);
    EXPECT_NEAR(arrow.m[0], 1.0, 1e-12);
    EXPECT_NEAR(arrow.m[4], 1.0, 1e-12);
    EXPECT_NEAR(arrow.t[1], 4.0, 1e-12);
}

}  // namespace
}  // namespace drovik
