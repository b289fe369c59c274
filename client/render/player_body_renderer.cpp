/*
 * Draws one player body in layers: the skin, then armour, then wings or a cape. create loads the
 * models, the fallback skin and the GL objects; render poses a copy of the body model, bakes it,
 * and places the other layers from the same root transform so that they move with it. Other
 * textures are read on first use, and the outcome is kept even when the read fails. The scratch
 * vectors and the one vertex buffer are refilled from layer to layer, and drawLayer relies on the
 * GL state that render has set up.
 */
#include "client/render/player_body_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/app/core/image.h"
#include "client/render/entity_renderer.h"
#include "client/render/gl/shader_sources.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
// The order is part of the meaning: defaultSkin picks an entry by index modulo 9.
const char* const kSkinNames[9] = {"alex", "ari", "efe", "kai", "makena", "noor", "steve", "sunny", "zuri"};
// In the slot order of PlayerBodyPose::equipment, since the armour models loaded under these names
// are indexed by slot.
const char* const kArmourParts[4] = {"helmet", "chestplate", "leggings", "boots"};

PartTransform rx(double degrees) { return PartTransform::rotationX(degrees * kRadians); }
PartTransform ry(double degrees) { return PartTransform::rotationY(degrees * kRadians); }
PartTransform rz(double degrees) { return PartTransform::rotationZ(degrees * kRadians); }
// Multiplies from left to right, so the last factor listed is the first to act on a point.
PartTransform chain(std::initializer_list<PartTransform> factors) {
    PartTransform out = PartTransform::identity();
    for (const PartTransform& f : factors) out = composeTransforms(out, f);
    return out;
}

// Every direct child of `target`'s root takes the pose of the posed body's child of that name.
void copyPoses(ModelPartTree& target, const ModelPartTree& body) {
    // Matches by name, so a child the body lacks keeps its own pose. Deeper parts are not visited
    // and simply follow their parent.
    for (ModelPartTree& child : target.children)
        if (const ModelPartTree* source = body.findChild(child.name)) child.pose = source->pose;
}

}  // namespace

// Writes the matrix column by column, so m[0], m[3], m[6] come first and the translation lands in
// elements 12 to 14.
std::array<double, 16> matrixOf(const PartTransform& t) {
    return {t.m[0], t.m[3], t.m[6], 0, t.m[1], t.m[4], t.m[7], 0, t.m[2], t.m[5], t.m[8], 0, t.t[0], t.t[1], t.t[2], 1};
}

// Factors are appended on the right, so the code reads from the world inwards and the last one
// appended meets the model first. The camera is subtracted in doubles, before the bake narrows to
// floats, which keeps precision far from the origin. Sleeping takes precedence over gliding, and
// gliding over swimming.
PartTransform bodyRootTransform(const PlayerBodyPose& pose, const std::array<double, 3>& camera) {
    PartTransform r = PartTransform::translation(pose.position[0] - camera[0],
                                                 pose.position[1] - camera[1] + (pose.crouching ? -0.125 : 0.0),
                                                 pose.position[2] - camera[2]);
    if (!pose.sleeping) r = composeTransforms(r, ry(180.0 - pose.bodyYaw));
    if (pose.deathAngle > 0) r = composeTransforms(r, rz(pose.deathAngle));
    if (pose.sleeping) {
        // The offset stands ahead of the bed's rotations, so they do not turn it: a bed direction
        // of (1, 0) shifts the body by -1.52 in x.
        if (pose.hasBedDirection)
            r = composeTransforms(r, PartTransform::translation(-1.52 * pose.bedDirectionX, 0, -1.52 * pose.bedDirectionZ));
        r = chain({r, ry(pose.bedRotation), rz(90), ry(270)});
    } else if (pose.fallFlying) {
        // The units differ: glidePitch is in degrees and goes through the local rx, while
        // glideRoll is already in radians and must bypass ry.
        r = chain({r, rx(pose.glidePitch), PartTransform::rotationY(pose.glideRoll)});
    } else if (pose.swimAmount > 0) {
        // The tilt grows with swimAmount: in water with a head pitch of 30 it is -120 degrees at 1
        // and -60 at 0.5. Out of water the head pitch has no part in it.
        const double a = pose.inWater ? -90.0 - double(pose.headPitch) : -90.0;
        r = composeTransforms(r, rx(double(pose.swimAmount) * a));
        if (pose.visuallySwimming) r = composeTransforms(r, PartTransform::translation(0, -1, 0.3));
    }
    // The shift acts first, then the mirroring of x and y with the shrink to 15/16. A model point
    // at y = 1.5 blocks becomes (1.5 - 1.501) * -0.9375, about 0.0009 above the feet position.
    // With two axes mirrored, the handedness is unchanged.
    return chain({r, PartTransform::scaling(-0.9375, -0.9375, 0.9375), PartTransform::translation(0, -1.501, 0)});
}

// A part's pose can hold just three angles applied as Rz Ry Rx, so the product is built in its own
// order and then taken apart into that form. In such a matrix m[6] is -sin y, and the other two
// angles come from entries sharing the factor cos y. The clamp keeps rounding from pushing asin
// out of its domain. With zero inputs the angles are about 174, 0 and 180 degrees.
std::array<float, 3> capeRotation(float capeForward, float capeLift, float capeSideways) {
    const PartTransform c =
        chain({rx(6.0 + double(capeForward) / 2 + double(capeLift)), rz(double(capeSideways) / 2), ry(180.0 - double(capeSideways) / 2)});
    // c.m is row-major: C[row][column] = m[3 row + column].
    const double y = std::asin(-std::clamp(c.m[6], -1.0, 1.0));
    const double x = std::atan2(c.m[7], c.m[8]);
    const double z = std::atan2(c.m[3], c.m[0]);
    return {float(x), float(y), float(z)};
}

// The material is whatever precedes the last underscore: "zuriredev:golden_helmet" becomes
// "golden" and then "gold". An id without an underscore, such as "elytra", yields nothing. The
// material is not checked against a list, so the later texture lookup decides whether the layer is
// drawn.
std::optional<ArmourLayer> armourLayerOf(const std::string& itemId, int slot) {
    std::string id = itemId.rfind("zuriredev:", 0) == 0 ? itemId.substr(10) : itemId;
    const size_t underscore = id.rfind('_');
    if (underscore == std::string::npos) return std::nullopt;
    std::string material = id.substr(0, underscore);
    if (material == "golden") material = "gold";
    if (material == "turtle") material = "turtle_scute";
    return ArmourLayer{slot == 2 ? "humanoid_leggings" : "humanoid", std::move(material)};
}

std::unique_ptr<PlayerBodyRenderer> PlayerBodyRenderer::create(const ResourceManager& resources,
                                                               const std::filesystem::path& dataFolder, std::string& error) {
    std::unique_ptr<PlayerBodyRenderer> r(new PlayerBodyRenderer(resources));
    std::optional<ModelPartTree> wide = loadEntityModel(dataFolder, "zuriredev:player#main", error);
    if (!wide) return nullptr;
    r->wideModel_ = std::move(*wide);
    std::optional<Texture> steve = r->readTexture("textures/entity/player/wide/steve.png");
    if (!steve) {
        error = "the default skin (entity/player/wide/steve.png) is not readable";
        return nullptr;
    }
    r->steveSkin_ = std::move(*steve);
    // From here on a model that fails to load is not fatal: its message is dropped, the optional
    // stays empty, and render tests for that before using it.
    std::string ignored;
    r->slimModel_ = loadEntityModel(dataFolder, "zuriredev:player_slim#main", ignored);
    for (int i = 0; i < 4; ++i) {
        r->slimArmour_[size_t(i)] = loadEntityModel(dataFolder, std::string("zuriredev:player_slim#") + kArmourParts[i], ignored);
        r->wideArmour_[size_t(i)] = loadEntityModel(dataFolder, std::string("zuriredev:player#") + kArmourParts[i], ignored);
    }
    r->capeModel_ = loadEntityModel(dataFolder, "zuriredev:player#cape", ignored);
    r->elytraModel_ = loadEntityModel(dataFolder, "zuriredev:elytra#main", ignored);

    r->program_ =
        ShaderProgram("player_body", shaderSource("mob", GL_VERTEX_SHADER), shaderSource("mob", GL_FRAGMENT_SHADER));
    r->uHurt_ = r->program_.uniformLocation("uHurt");
    r->uProj_ = r->program_.uniformLocation("uProj");
    r->uLight_ = r->program_.uniformLocation("uLight");
    r->uSkin_ = r->program_.uniformLocation("uSkin");
    r->uTint_ = r->program_.uniformLocation("uTint");
    makeEntityVertexArray(r->vertexArray_, r->vertexBuffer_);
    r->vertices_.reserve(2048);
    return r;
}

// The deletions are GL calls, so the context must still be current when the renderer is destroyed.
PlayerBodyRenderer::~PlayerBodyRenderer() {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
}

std::optional<Texture> PlayerBodyRenderer::readTexture(const std::string& path) const {
    return loadEntityTexture(resources_, path);
}

const Texture* PlayerBodyRenderer::defaultSkin(int32_t index) {
    // The cast turns negative indices into large values, so one comparison rejects both ends of
    // the range.
    if (static_cast<uint32_t>(index) > 17) return &steveSkin_;
    auto it = defaultSkins_.find(index);
    if (it == defaultSkins_.end()) {
        // Indices 0 to 8 are slim and 9 to 17 wide, which must agree with the slim test in render.
        // Index 15 gives "wide/" and 15 % 9 = 6, hence "steve".
        const std::string path = std::string("textures/entity/player/") + (index <= 8 ? "slim/" : "wide/") +
                                 kSkinNames[index % 9] + ".png";
        it = defaultSkins_.emplace(index, readTexture(path)).first;
    }
    return it->second ? &*it->second : &steveSkin_;
}

const Texture* PlayerBodyRenderer::equipmentTexture(const std::string& layer, const std::string& asset) {
    const std::string key = layer + "/" + asset;
    auto it = equipmentTextures_.find(key);
    // An unreadable texture is stored as an empty optional, so later draws get null without
    // touching the resources again.
    if (it == equipmentTextures_.end())
        it = equipmentTextures_.emplace(key, readTexture("textures/entity/equipment/" + key + ".png")).first;
    return it->second ? &*it->second : nullptr;
}

const Texture* PlayerBodyRenderer::elytraTexture() {
    if (!wingTextureTried_) {
        // Set before the read so that a failure is not retried on later frames.
        wingTextureTried_ = true;
        wingTexture_ = readTexture("textures/entity/equipment/wings/elytra.png");
    }
    return wingTexture_ ? &*wingTexture_ : nullptr;
}

// Expects render to have bound the program, the vertex array and the buffer. glBufferData replaces
// the buffer's whole contents, which lets successive layers share it.
void PlayerBodyRenderer::drawLayer(const std::vector<EntityVertex>& vertices, const Texture& texture,
                                   const std::array<float, 3>& tint) {
    texture.bind(0);
    glUniform3f(uTint_, tint[0], tint[1], tint[2]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(EntityVertex)), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
}

void PlayerBodyRenderer::render(const Matrix4f& projView, const std::array<double, 3>& camera,
                                const PlayerBodyPose& pose, HandPoses* hands) {
    // 1, 2. The model and its pose, on a copy.
    const bool slim = slimModel_ && (pose.customSkin ? pose.customSkinSlim : static_cast<uint32_t>(pose.defaultSkinIndex) <= 8);
    // Posing writes into the tree, so it works on a copy and the loaded models stay as they were.
    // An index outside 0 to 17 selects the wide model, matching the wide fallback skin.
    ModelPartTree body = slim ? *slimModel_ : wideModel_;
    posePlayerBody(body, pose);
    // 3, 4. The root transform and the hands.
    const PartTransform root = bodyRootTransform(pose, camera);
    // Filled before the bake, so the hands are set even if nothing of the body gets drawn. If an
    // arm is missing the structure is left untouched, and valid is not cleared here.
    if (hands) {
        const ModelPartTree* right = body.findChild("right_arm");
        const ModelPartTree* left = body.findChild("left_arm");
        if (right && left) {
            const PartTransform base = composeTransforms(root, localTransform(body));
            hands->right = matrixOf(composeTransforms(base, localTransform(*right)));
            hands->left = matrixOf(composeTransforms(base, localTransform(*left)));
            hands->valid = true;
        }
    }
    // 5, 6. The body's bake; nothing at all when it is empty.
    vertices_.clear();
    // The root goes in as the model transform and the parent chain starts at identity. The bake
    // appends, so the vector has to be cleared first.
    bakeModelPart(body, PartTransform::identity(), root, pose.layers, vertices_);
    if (vertices_.empty()) return;
    // 7. The state every layer shares. A layer over the same geometry (the leather's overlay)
    // passes the depth test at equal depth.
    glEnable(GL_DEPTH_TEST);
    // These settings remain in force after the call; at the end the vertex array alone is unbound.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    program_.use();
    glUniformMatrix4fv(uProj_, 1, GL_FALSE, projView.m.data());
    glUniform3f(uLight_, pose.light[0], pose.light[1], pose.light[2]);
    // Texture unit 0 is the one drawLayer binds to.
    glUniform1i(uSkin_, 0);
    glUniform1f(uHurt_, pose.hurt);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // 8. The skin.
    constexpr std::array<float, 3> kWhite{1, 1, 1};
    drawLayer(vertices_, pose.customSkin ? *pose.customSkin : *defaultSkin(pose.defaultSkinIndex), kWhite);
    // 9. The armour.
    for (int i = 0; i < 4; ++i) {
        const std::string& item = pose.equipment[size_t(i)];
        // The wide model is required even for a slim body, because it is the fallback when the
        // slim piece did not load.
        if (item.empty() || !wideArmour_[size_t(i)]) continue;
        const std::optional<ArmourLayer> armour = armourLayerOf(item, i);
        if (!armour) continue;
        const Texture* texture = equipmentTexture(armour->layer, armour->material);
        if (!texture) continue;
        ModelPartTree model = slim && slimArmour_[size_t(i)] ? *slimArmour_[size_t(i)] : *wideArmour_[size_t(i)];
        // Gives the armour the finished arm, leg and head poses, so it needs the body to be posed
        // already.
        copyPoses(model, body);
        layerVertices_.clear();
        bakeModelPart(model, PartTransform::identity(), root, pose.layers, layerVertices_);
        if (layerVertices_.empty()) continue;
        if (armour->material == "leather") {
            // The tint applies to the base texture; the overlay reuses the same vertices untinted
            // and is skipped if its texture is missing.
            drawLayer(layerVertices_, *texture, {0.627f, 0.396f, 0.251f});
            if (const Texture* overlay = equipmentTexture(armour->layer, "leather_overlay"))
                drawLayer(layerVertices_, *overlay, kWhite);
        } else {
            drawLayer(layerVertices_, *texture, kWhite);
        }
    }
    // 10. The wings or the cape.
    if (pose.wearingElytra) {
        // A visible cape texture also dresses the wings. Hiding the cape layer falls back to the
        // plain elytra texture rather than removing the wings.
        const Texture* wings = pose.capeTexture && pose.layers.cape ? pose.capeTexture : elytraTexture();
        if (elytraModel_ && wings) {
            ModelPartTree model = *elytraModel_;
            ModelPartTree* left = model.findChild("left_wing");
            ModelPartTree* right = model.findChild("right_wing");
            if (left && right) {
                const float y = pose.crouching ? 3.0f : 0.0f;
                const std::array<float, 3>& w = pose.wingRotation;
                left->pose.translation = {5, y, 0};
                left->pose.rotation = w;
                right->pose.translation = {-5, y, 0};
                // The right wing mirrors the left: same pitch, with yaw, roll and the x pivot
                // negated.
                right->pose.rotation = {w[0], -w[1], -w[2]};
                layerVertices_.clear();
                // The shift is composed on the right of the root, so it is in model space: 0.125
                // block, or 2 pixels, along the model's own z.
                bakeModelPart(model, PartTransform::identity(),
                              composeTransforms(root, PartTransform::translation(0, 0, 0.125)), pose.layers, layerVertices_);
                if (!layerVertices_.empty()) drawLayer(layerVertices_, *wings, kWhite);
            }
        }
    } else if (pose.capeTexture && pose.layers.cape && capeModel_) {
        ModelPartTree model = *capeModel_;
        copyPoses(model, body);
        ModelPartTree* torso = model.findChild("body");
        ModelPartTree* cape = torso ? torso->findChild("cape") : nullptr;
        if (cape) {
            // The cape is a child of "body", which copyPoses does not reach, so its rotation is
            // set here on top of the torso's pose.
            cape->pose.rotation = capeRotation(pose.capeForward, pose.capeLift, pose.capeSideways);
            // A filled chestplate slot moves the cape by 0.85 pixel in y and 1.1 in z. The test is
            // on the slot, not on whether armour was drawn.
            const PartTransform placement =
                pose.equipment[1].empty() ? root
                                          : composeTransforms(root, PartTransform::translation(0, -0.053125, 0.06875));
            layerVertices_.clear();
            bakeModelPart(model, PartTransform::identity(), placement, pose.layers, layerVertices_);
            if (!layerVertices_.empty()) drawLayer(layerVertices_, *pose.capeTexture, kWhite);
        }
    }
    // 11.
    glBindVertexArray(0);
}

}  // namespace drovik
