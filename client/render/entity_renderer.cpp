/*
 * Turns a table row, its cached model and one draw's state into triangles on screen. For an entity
 * draw, control runs from the cache lookup through posing a working copy and computing its
 * placement to baking, upload and the draw call; a sheep then repeats the last steps for its wool.
 * Posing and placement touch no GL and leave the cached model unchanged. The draw path shares the
 * posed trees and the vertex list between draws, so what they hold is valid until the next draw
 * overwrites it. Uniforms and buffers must be set up by beginDraw before drawList runs.
 */
#include "client/render/entity_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "client/app/core/image.h"
#include "client/render/gl/shader_sources.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

// Degrees to radians: the poses in single precision, the placement in double precision (the
// same constant widened).
constexpr float kPoseRadians = 0.017453292f;
constexpr double kPlaceRadians = 0.01745329238474369;
constexpr float kPiF = 3.14159265f;

// A null part is ignored, so a pose may name parts that a given model lacks.
void setRotation(ModelPartTree* part, const std::array<float, 3>& degrees) {
    if (!part) return;
    for (size_t i = 0; i < 3; ++i) part->pose.rotation[i] = degrees[i] * kPoseRadians;
}

// Removes the first direct child of that name together with its subtree; an absent name changes
// nothing. Erasing shifts the later siblings, so pointers from an earlier findChild must not be
// used afterwards.
void removeChild(ModelPartTree& root, std::string_view name) {
    const auto it = std::find_if(root.children.begin(), root.children.end(),
                                 [name](const ModelPartTree& c) { return c.name == name; });
    if (it != root.children.end()) root.children.erase(it);
}

// Replaces the angles of the named parts, then drops the parts the flags hide. Flag 4 has to be
// set to keep the arms, while flag 8 has to be set to lose the plate: flags 0 gives no arms but a
// plate, flags 12 gives arms and no plate.
void poseArmorStand(ModelPartTree& root, const EntityPose& pose) {
    setRotation(root.findChild("head"), pose.headRotation);
    setRotation(root.findChild("body"), pose.bodyRotation);
    setRotation(root.findChild("left_arm"), pose.leftArmRotation);
    setRotation(root.findChild("right_arm"), pose.rightArmRotation);
    setRotation(root.findChild("left_leg"), pose.leftLegRotation);
    setRotation(root.findChild("right_leg"), pose.rightLegRotation);
    // The sticks are looked up beside the body, not under it, so they need the body's angles
    // themselves to turn with it.
    for (const char* stick : {"right_body_stick", "left_body_stick", "shoulder_stick"})
        setRotation(root.findChild(stick), pose.bodyRotation);
    if (!(pose.armorStandFlags & 4)) {
        removeChild(root, "left_arm");
        removeChild(root, "right_arm");
    }
    if (pose.armorStandFlags & 8) removeChild(root, "base_plate");
}

void poseDragon(ModelPartTree& root, const EntityPose& pose) {
    const float u = float(pose.age) * 0.075f * kPiF;
    if (ModelPartTree* p = root.findChild("left_wing")) {
        p->pose.rotation[1] = -0.25f;
        p->pose.rotation[0] = 0.125f - 0.2f * std::cos(u);
        p->pose.rotation[2] = -0.8f * (std::sin(u) + 0.125f);
    }
    if (ModelPartTree* p = root.findChild("left_wing_tip")) p->pose.rotation[2] = 0.75f * (std::sin(u + 2.0f) + 0.5f);
    if (ModelPartTree* p = root.findChild("right_wing")) {
        p->pose.rotation[1] = 0.25f;
        p->pose.rotation[0] = 0.125f - 0.2f * std::cos(u);
        p->pose.rotation[2] = 0.8f * (std::sin(u) + 0.125f);
    }
    if (ModelPartTree* p = root.findChild("right_wing_tip")) p->pose.rotation[2] = -0.75f * (std::sin(u + 2.0f) + 0.5f);
    // Half the pitch is applied: a pitch of 30 degrees turns the head by 15.
    if (ModelPartTree* p = root.findChild("head")) p->pose.rotation[0] = pose.pitch * kPoseRadians * 0.5f;
    // The sine is moved into 0..1 before scaling, so the jaw angle stays between 0 and 0.4 radians
    // and never goes negative.
    if (ModelPartTree* p = root.findChild("jaw")) p->pose.rotation[0] = (std::sin(u * 0.5f) * 0.5f + 0.5f) * 0.4f;
    // Each segment lags the one before it by 0.4 radians of phase, which makes the 0.08 radian
    // sway travel along the tail as a wave.
    for (int n = 0; n < 12; ++n)
        if (ModelPartTree* p = root.findChild("tail" + std::to_string(n)))
            p->pose.rotation[1] = std::sin(u * 0.5f - float(n) * 0.4f) * 0.08f;
}

// The spin is 3 degrees a tick, a full turn in 120 ticks, shared by the three parts.
void poseCrystal(ModelPartTree& root, const EntityPose& pose) {
    const float v = float(pose.age);
    const float spin = 3.0f * v * kPoseRadians;
    if (ModelPartTree* p = root.findChild("outer_glass")) {
        p->pose.rotation[1] = spin;
        // This replaces the model's own height instead of adding to it, so the glass bobs between
        // 22 and 26 pixels.
        p->pose.translation[1] = 2.0f * std::sin(0.2f * v) + 24.0f;
    }
    if (ModelPartTree* p = root.findChild("inner_glass")) {
        p->pose.rotation[0] = 0.6f * std::sin(0.1f * v);
        p->pose.rotation[1] = spin;
        p->pose.rotation[2] = 0.6f * std::cos(0.1f * v);
    }
    // Sine and cosine are swapped against the inner glass, so the two parts tilt differently at
    // the same age: at age 0 the glass leans 0.6 about z and the cube 0.6 about x.
    if (ModelPartTree* p = root.findChild("cube")) {
        p->pose.rotation[0] = 0.6f * std::cos(0.1f * v);
        p->pose.rotation[1] = spin;
        p->pose.rotation[2] = 0.6f * std::sin(0.1f * v);
    }
}

// Sets the x angle and leaves the model's y and z angles as they are; a missing part is skipped.
void setRotationX(ModelPartTree& root, const char* name, float radians) {
    if (ModelPartTree* p = root.findChild(name)) p->pose.rotation[0] = radians;
}

// p and q are half a cycle apart, so q is -p apart from rounding. With limbSwing 0 and an amount
// of 0.5, p is 1 and the right leg turns 0.7 radians, the left -0.7. An amount of 0 sets the
// swinging limbs to an x angle of 0.
void poseWalking(ModelPartTree& root, char kind, const EntityPose& pose) {
    const float p = std::cos(0.6662f * pose.limbSwing);
    const float q = std::cos(0.6662f * pose.limbSwing + kPiF);
    const float amount = pose.limbSwingAmount;
    // Four legs move in diagonal pairs: right hind with left front, left hind with right front.
    if (kind == 'q') {
        setRotationX(root, "right_hind_leg", 1.4f * p * amount);
        setRotationX(root, "left_hind_leg", 1.4f * q * amount);
        setRotationX(root, "right_front_leg", 1.4f * q * amount);
        setRotationX(root, "left_front_leg", 1.4f * p * amount);
        return;
    }
    setRotationX(root, "right_leg", 1.4f * p * amount);
    setRotationX(root, "left_leg", 1.4f * q * amount);
    // These arms ignore the stride: they are held a quarter turn (pi / 2) up and sway by at most
    // 0.05 radians with age, the two sides in opposite directions.
    if (kind == 'a') {
        const float t = float(pose.age);
        if (ModelPartTree* arm = root.findChild("right_arm")) {
            arm->pose.rotation[1] = -0.1f;
            arm->pose.rotation[0] = 0.05f * std::sin(0.067f * t) - 1.5707964f;
            arm->pose.rotation[2] = 0.05f * std::cos(0.09f * t) + 0.05f;
        }
        if (ModelPartTree* arm = root.findChild("left_arm")) {
            arm->pose.rotation[1] = 0.1f;
            arm->pose.rotation[0] = -1.5707964f - 0.05f * std::sin(0.067f * t);
            arm->pose.rotation[2] = -(0.05f * std::cos(0.09f * t) + 0.05f);
        }
    } else {
        // Each arm swings against the leg on its own side, hence q on the right, where the leg
        // took p.
        setRotationX(root, "right_arm", q * amount);
        setRotationX(root, "left_arm", p * amount);
    }
}

PartTransform rotateYDegrees(double degrees) { return PartTransform::rotationY(degrees * kPlaceRadians); }
PartTransform rotateZDegrees(double degrees) { return PartTransform::rotationZ(degrees * kPlaceRadians); }

// Multiplies the factors in reading order, so the last one listed acts on the model first.
// Reordering a list changes the placement.
PartTransform chain(std::initializer_list<PartTransform> factors) {
    PartTransform r;
    for (const PartTransform& f : factors) r = composeTransforms(r, f);
    return r;
}

}  // namespace

ModelPartTree poseEntityModel(const EntityModelEntry& entry, const EntityPose& pose) {
    ModelPartTree root;
    poseEntityModel(entry, pose, root);
    return root;
}

// Overwrites the whole tree before posing, so nothing of the previous draw survives in a reused
// one. An armour stand whose small model did not load falls back to the full-size one. Kinds
// without a case here keep the pose stored in the model.
void poseEntityModel(const EntityModelEntry& entry, const EntityPose& pose, ModelPartTree& root) {
    const char kind = entry.kind;
    // Copy assignment keeps the target's storage where it is large enough, so a renderer that
    // poses into the same tree every frame allocates nothing once it has grown.
    root = kind == 'S' && (pose.armorStandFlags & 1) && entry.smallModel ? *entry.smallModel : entry.model;
    switch (kind) {
    case 'S': poseArmorStand(root, pose); break;
    case 'D': poseDragon(root, pose); break;
    case 'C': poseCrystal(root, pose); break;
    case 'a':
    case 'b':
    case 'q':
    case 's':
        // Kind 's' stops after the head; the other three go on to the limbs.
        if (ModelPartTree* head = root.findChild("head")) {
            head->pose.rotation[1] = pose.headYaw * kPoseRadians;
            head->pose.rotation[0] = pose.pitch * kPoseRadians;
        }
        if (kind != 's') poseWalking(root, kind, pose);
        break;
    default: break;
    }
}

// Vehicles and arrows have their own chains and do not read the scale; other kinds share the
// default branch, where scale, swelling and death tilt apply.
PartTransform entityPlacement(char kind, float scale, const EntityPose& pose, const std::array<double, 3>& camera) {
    PartTransform placement;
    switch (kind) {
    case 'B':
        placement = chain({PartTransform::translation(0, 0.375, 0), rotateYDegrees(180.0 - double(pose.bodyYaw)),
                           PartTransform::scaling(-1, -1, 1), rotateYDegrees(90.0)});
        break;
    case 'M':
        placement = chain({PartTransform::translation(0, 0.375, 0), rotateYDegrees(180.0 - double(pose.bodyYaw)),
                           rotateZDegrees(-double(pose.pitch)), PartTransform::scaling(-1, -1, 1)});
        break;
    case 'A': placement = chain({rotateYDegrees(double(pose.bodyYaw) - 90.0), rotateZDegrees(double(pose.pitch))}); break;
    default: {
        double sh = 1, sv = 1;
        // Width and height pulse against each other, since g multiplies one and divides the other,
        // while the f4 terms take over near the end. At a swelling of 1, g is about 0.995, giving
        // a width factor of about 1.393 and a height factor of about 1.106. Larger values are
        // clamped to 1.
        if (pose.swelling > 0) {
            const double f = std::min(double(pose.swelling), 1.0);
            const double g = std::sin(100.0 * f) * f * 0.01 + 1.0;
            const double f4 = f * f * f * f;
            sh = (0.4 * f4 + 1.0) * g;
            sv = (0.1 * f4 + 1.0) / g;
        }
        PartTransform tilt;
        // The dragon never tips over. For others the angle rises quickly and then slows: a
        // deathTime of 6 gives progress 0.4 and about 57 degrees, and 13.5 gives progress 1 and
        // the full 90, where it stays.
        if (pose.deathTime > 0 && kind != 'D') {
            // Clamped at 0: a deathTime below 1 (before the first tick of dying) gives no tilt.
            const double progress = std::max(0.0, (double(pose.deathTime) - 1.0) / 20.0 * 1.6);
            tilt = rotateZDegrees(90.0 * std::min(1.0, std::sqrt(std::min(1.6, progress))));
        }
        const double k = scale;
        // The shift acts first and the negative y scale then turns the model upright: a point at
        // model height 1.501 lands at the feet, and height 0 lands 1.501 * k * sv above them.
        // Negating both x and y is a half turn, so the model is not mirrored.
        placement = chain({rotateYDegrees(180.0 - double(pose.bodyYaw)), tilt,
                           PartTransform::scaling(-k * sh, -k * sv, k * sh), PartTransform::translation(0, -1.501, 0)});
        break;
    }
    }
    // The camera is subtracted in double precision, so an entity near the camera keeps its small
    // offset accurately even far from the world's origin.
    return composeTransforms(
        PartTransform::translation(pose.x - camera[0], pose.y - camera[1], pose.z - camera[2]), placement);
}

std::optional<Texture> loadEntityTexture(const ResourceManager& resources, const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = resources.read(ResourceLocation{"zuriredev", path});
    if (!bytes) return std::nullopt;
    const std::optional<Image> image = decodeImage(*bytes);
    if (!image || image->width <= 0 || image->height <= 0) return std::nullopt;
    return Texture(*image, false);
}

// The buffer must be bound before the attribute pointers are set, because each pointer records the
// buffer bound at that moment. The offsets 0, 12 and 20 follow from three position floats, two
// texture floats and one shade, so a change to EntityVertex has to be repeated here.
void makeEntityVertexArray(GLuint& vertexArray, GLuint& vertexBuffer) {
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    constexpr GLsizei stride = sizeof(EntityVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(20));
    glBindVertexArray(0);
}

// ---- The renderer ----

EntityRenderer::EntityRenderer(const ResourceManager& resources, std::filesystem::path dataFolder)
    : resources_(resources), dataFolder_(std::move(dataFolder)) {}

std::unique_ptr<EntityRenderer> EntityRenderer::create(const ResourceManager& resources,
                                                       std::filesystem::path dataFolder) {
    std::unique_ptr<EntityRenderer> r(new EntityRenderer(resources, std::move(dataFolder)));
    // Built before the vertex array and buffer: if it throws, both handles are still 0 and the
    // destructor has none to delete.
    r->program_ = ShaderProgram("mob", shaderSource("mob", GL_VERTEX_SHADER), shaderSource("mob", GL_FRAGMENT_SHADER));
    r->uProj_ = r->program_.uniformLocation("uProj");
    r->uLight_ = r->program_.uniformLocation("uLight");
    r->uSkin_ = r->program_.uniformLocation("uSkin");
    r->uTint_ = r->program_.uniformLocation("uTint");
    r->uHurt_ = r->program_.uniformLocation("uHurt");
    makeEntityVertexArray(r->vertexArray_, r->vertexBuffer_);
    r->vertices_.reserve(1024);
    return r;
}

// Needs the GL context still current, like the other GL calls here.
EntityRenderer::~EntityRenderer() {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    // The program, the textures and the models go with their owners.
}

std::optional<Texture> EntityRenderer::loadTexture(const std::string& path) const {
    return loadEntityTexture(resources_, path);
}

EntityModelEntry& EntityRenderer::entityModel(const std::string& id) {
    if (const auto it = models_.find(id); it != models_.end()) return it->second;
    // The entry goes into the map before anything is loaded, so an early return below leaves a
    // record that later calls find without trying again. References stay valid as more ids are
    // added, since a std::map does not move its elements.
    EntityModelEntry& entry = models_[id];
    const EntityTableRow* row = findEntityRow(id);
    if (!row) return entry;
    std::string error;  // dropped: a failure is remembered, not reported
    std::optional<ModelPartTree> model =
        loadEntityModel(dataFolder_, std::string("zuriredev:") + row->model + "#main", error);
    if (!model) return entry;
    std::optional<Texture> texture = loadTexture(std::string("textures/entity/") + row->texture + ".png");
    if (!texture) return entry;
    entry.model = std::move(*model);
    entry.texture = std::move(texture);
    entry.kind = row->kind;
    entry.scale = row->scale;
    // Optional: a failure leaves it empty and the entry still counts as loaded. This reads the
    // whole model file a second time.
    if (id == "armor_stand") entry.smallModel = loadEntityModel(dataFolder_, "zuriredev:armor_stand_small#main", error);
    if (id == "sheep") {
        std::optional<Texture> wool = loadTexture("textures/entity/sheep/sheep_wool.png");
        std::optional<ModelPartTree> woolModel = loadEntityModel(dataFolder_, "zuriredev:sheep#wool", error);
        // The wool needs both its model and its texture; with one missing, the sheep is drawn
        // without it.
        if (wool && woolModel) {
            entry.woolModel = std::move(woolModel);
            entry.woolTexture = std::move(wool);
        }
    }
    entry.loaded = true;
    return entry;
}

// The program is made current first because the uniforms go to whichever program is in use. The
// buffer is bound separately, as a vertex array does not remember the GL_ARRAY_BUFFER binding that
// the upload relies on.
void EntityRenderer::beginDraw(const Matrix4f& projection, const std::array<float, 3>& light, float hurt) {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    program_.use();
    glUniformMatrix4fv(uProj_, 1, GL_FALSE, projection.data());
    glUniform3f(uLight_, light[0], light[1], light[2]);
    glUniform1i(uSkin_, 0);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glUniform1f(uHurt_, hurt > 0 ? 1.0f : 0.0f);
}

void EntityRenderer::drawList(const std::vector<EntityVertex>& vertices, const Texture& texture,
                              const std::array<float, 3>& tint) {
    texture.bind(0);
    glUniform3f(uTint_, tint[0], tint[1], tint[2]);
    // New storage is given on each upload, so a second list in the same draw does not disturb the
    // first one's data.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(EntityVertex)), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
}

void EntityRenderer::drawEntity(const Matrix4f& projection, const std::array<double, 3>& camera, const std::string& id,
                                const EntityPose& pose) {
    const EntityModelEntry& entry = entityModel(id);
    if (!entry.loaded || !entry.texture) return;
    poseEntityModel(entry, pose, posed_);
    const PartTransform model = entityPlacement(entry.kind, entry.scale, pose, camera);
    vertices_.clear();
    bakeModelPart(posed_, PartTransform::identity(), model, SkinLayers{}, vertices_);
    if (vertices_.empty()) return;
    beginDraw(projection, pose.light, pose.hurt);
    drawList(vertices_, *entry.texture, {1.0f, 1.0f, 1.0f});
    if (entry.woolModel && entry.woolTexture) {
        ModelPartTree& wool = woolPosed_;
        wool = *entry.woolModel;
        // Gives the wool parts the pose of the body parts of the same name, so the fleece follows
        // the walk. A part without a match keeps its own pose.
        for (ModelPartTree& part : wool.children)
            if (const ModelPartTree* match = posed_.findChild(part.name)) part.pose = match->pose;
        vertices_.clear();
        bakeModelPart(wool, PartTransform::identity(), model, SkinLayers{}, vertices_);
        if (!vertices_.empty()) drawList(vertices_, *entry.woolTexture, {0.976f, 1.0f, 0.996f});
    }
    // Unbound so that later attribute setup elsewhere cannot alter this vertex array.
    glBindVertexArray(0);
}

// ---- The entity table's queries ----

bool EntityRenderer::isKnownEntity(std::string_view id) { return findEntityRow(id) != nullptr; }

bool EntityRenderer::boxSize(std::string_view id, float& width, float& height) {
    const EntityTableRow* row = findEntityRow(id);
    if (!row) return false;
    width = row->width;
    height = row->height;
    return true;
}

// Goes by kind, so both the plain and the spectral arrow are excluded; an unknown id also gives
// false.
bool EntityRenderer::isTargetable(std::string_view id) {
    const EntityTableRow* row = findEntityRow(id);
    return row && row->kind != 'A';
}

std::vector<std::string> EntityRenderer::knownEntityIds() {
    std::vector<std::string> ids;
    for (const EntityTableRow& row : entityTable()) ids.emplace_back(row.id);
    return ids;
}

}  // namespace drovik
