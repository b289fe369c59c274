#pragma once
// The player body renderer: a whole player body, the humanoid model in its wide or slim variant
// with the player's skin, the four armour layers, and the cape or the elytra wings, drawn with
// the "player_body" program (the mob program's two sources). While drawing it reports where the
// two hands are, for the held items.
//
// Models come from entity-models.json at creation; textures are read on first use and kept,
// failures included. Per draw the chosen models are copied, posed and baked; nothing survives
// from one frame to the next. Main thread only, with the GL context current.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/render/entity_model.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/matrices.h"
#include "client/render/gl/shader_program.h"
#include "client/render/model_bake.h"
#include "client/render/player_body_pose.h"

namespace drovik {

class ResourceManager;

// The two hands of a drawn body: 4 x 4 column-major matrices from each arm part's own space
// (blocks) to camera-relative world space.
struct HandPoses {
    std::array<double, 16> right{};
    std::array<double, 16> left{};
    bool valid = false;  // both were written
};

// The 4 x 4 column-major matrix of a transform.
std::array<double, 16> matrixOf(const PartTransform& transform);

// The root transform of a body: its position relative to the camera, its turn, the sleeping,
// gliding, swimming and death rotations, and the model's mirroring and scale (the model point
// (0, 1.501, 0) lands on the position).
PartTransform bodyRootTransform(const PlayerBodyPose& pose, const std::array<double, 3>& camera);

// The cape's rotation (radians, in the part order Rz Ry Rx) for its three angles.
std::array<float, 3> capeRotation(float capeForward, float capeLift, float capeSideways);

// What an armour item id draws: the equipment texture layer and material, or nothing for an id
// without "_" ("golden" is "gold", "turtle" "turtle_scute"; a leading "zuriredev:" is ignored).
struct ArmourLayer {
    std::string layer;
    std::string material;
};
std::optional<ArmourLayer> armourLayerOf(const std::string& itemId, int slot);

class PlayerBodyRenderer {
public:
    // Null with `error` set when the main model does not load (the loader's message) or the
    // fallback skin is not readable ("the default skin (entity/player/wide/steve.png) is not
    // readable"). The other models are optional: each one missing removes its feature.
    static std::unique_ptr<PlayerBodyRenderer> create(const ResourceManager& resources,
                                                      const std::filesystem::path& dataFolder, std::string& error);
    ~PlayerBodyRenderer();
    PlayerBodyRenderer(const PlayerBodyRenderer&) = delete;
    PlayerBodyRenderer& operator=(const PlayerBodyRenderer&) = delete;

    // Draws one body; fills `hands` (when given) when the model has both arms, even when nothing
    // is drawn. projView maps camera-relative positions to clip space.
    void render(const Matrix4f& projView, const std::array<double, 3>& camera, const PlayerBodyPose& pose,
                HandPoses* hands);

    // Default skin 0 to 17 (slim 0 to 8, wide 9 to 17); the fallback skin for anything else or a
    // skin that does not load. Never null.
    const Texture* defaultSkin(int32_t index);
    // textures/entity/equipment/<layer>/<asset>.png, or null.
    const Texture* equipmentTexture(const std::string& layer, const std::string& asset);
    // textures/entity/equipment/wings/elytra.png (tried once), or null.
    const Texture* elytraTexture();

    bool hasSlimModel() const { return slimModel_.has_value(); }
    const Texture& fallbackSkin() const { return steveSkin_; }

private:
    explicit PlayerBodyRenderer(const ResourceManager& resources) : resources_(resources) {}
    std::optional<Texture> readTexture(const std::string& path) const;
    void drawLayer(const std::vector<EntityVertex>& vertices, const Texture& texture, const std::array<float, 3>& tint);

    ModelPartTree wideModel_;
    std::optional<ModelPartTree> slimModel_;
    std::array<std::optional<ModelPartTree>, 4> slimArmour_;
    std::map<int32_t, std::optional<Texture>> defaultSkins_;
    std::optional<ModelPartTree> capeModel_;
    std::optional<ModelPartTree> elytraModel_;
    std::optional<Texture> wingTexture_;
    bool wingTextureTried_ = false;
    GLint uHurt_ = -1;
    std::array<std::optional<ModelPartTree>, 4> wideArmour_;
    std::map<std::string, std::optional<Texture>> equipmentTextures_;
    const ResourceManager& resources_;
    Texture steveSkin_;
    ShaderProgram program_;
    GLint uProj_ = -1, uLight_ = -1, uSkin_ = -1, uTint_ = -1;
    GLuint vertexArray_ = 0, vertexBuffer_ = 0;
    std::vector<EntityVertex> vertices_;
    std::vector<EntityVertex> layerVertices_;
};

}  // namespace drovik
