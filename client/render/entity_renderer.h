#pragma once
// The entity renderer: every entity drawn from an entity model (mobs, boats, minecarts, armour
// stands, the dragon, end crystals, arrows), and paintings and item frames from geometry it
// builds itself, all with the one "mob" program, vertex array and stream buffer.
//
// Models and textures are loaded on an id's first draw and kept for the renderer's lifetime; a
// failure is remembered too (never retried, never logged: the thing is simply not drawn). Each
// draw poses a copy of the model, bakes it and issues one upload and one draw call per texture.
// Main thread only.
//
// The posing, the placement and the vertex lists of paintings and item frames are free
// functions below, so they can be checked without GL; the renderer only uploads and draws them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/render/entity_model.h"
#include "client/render/entity_table.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/matrices.h"
#include "client/render/gl/shader_program.h"
#include "client/render/model_bake.h"

namespace drovik {

class ResourceManager;

// A texture of the resources (namespace "zuriredev"), nearest filtering; empty when it is missing,
// does not decode or is empty.
std::optional<Texture> loadEntityTexture(const ResourceManager& resources, const std::string& path);
// One vertex array and one buffer laid out for EntityVertex (attribute 0 the position, 1 the
// texture coordinates, 2 the shade; stride 24); the vertex array is left unbound.
void makeEntityVertexArray(GLuint& vertexArray, GLuint& vertexBuffer);

// One entity's state for one draw; angles in degrees.
struct EntityPose {
    double x = 0, y = 0, z = 0;  // the model's feet in the world
    float bodyYaw = 0;
    float headYaw = 0;  // relative to the body
    float pitch = 0;    // the head's; the vehicle's or arrow's for kinds M and A
    float limbSwing = 0;
    float limbSwingAmount = 0;
    double age = 0;  // ticks with the partial tick: the idle animations
    uint32_t armorStandFlags = 0;  // 1 small, 4 show arms, 8 no base plate
    std::array<float, 3> headRotation{}, bodyRotation{}, leftArmRotation{}, rightArmRotation{}, leftLegRotation{},
        rightLegRotation{};
    std::array<float, 3> light{1, 1, 1};  // light colour at the entity, 0..1
    float hurt = 0;       // above 0 while the hurt flash shows
    float deathTime = 0;  // 0 alive; while dying the ticks since death plus 1
    float swelling = 0;   // a creeper's fuse, 0..1
};

struct EntityModelEntry {
    bool loaded = false;
    ModelPartTree model;
    std::optional<ModelPartTree> woolModel;   // sheep only
    std::optional<ModelPartTree> smallModel;  // armour stand only
    std::optional<Texture> texture;
    std::optional<Texture> woolTexture;
    char kind = 's';
    float scale = 1.0f;
};

// One quad of an item frame's model: x, y, z in model units (0..16 across the block), u, v
// (0..1), outline order; `back` when it takes the back texture.
struct FrameQuad {
    std::array<std::array<float, 5>, 4> vertices{};
    bool back = false;
};

// What an item frame's block models give: the quads and the two texture names ("textures/" +
// name + ".png" in the "zuriredev" namespace).
struct ItemFrameGeometry {
    std::string woodTexture;
    std::string backTexture;
    std::vector<FrameQuad> quads;
};

struct ItemFrameModels {
    bool built = false;   // the build was attempted (once)
    bool usable = false;  // it gave at least one quad and both textures
    std::vector<FrameQuad> quads;
    std::optional<Texture> woodTexture;
    std::optional<Texture> backTexture;
};

// ---- Posing and geometry (no GL) ----

// The working copy of an entry's model posed for one draw: the small armour stand model when
// flag 1 asks for it, the part angles of the entry's kind, walking and the idle animations.
ModelPartTree poseEntityModel(const EntityModelEntry& entry, const EntityPose& pose);
// The same into a tree kept by the caller (its storage is reused).
void poseEntityModel(const EntityModelEntry& entry, const EntityPose& pose, ModelPartTree& out);
// The placement of model space in camera-relative world space for a kind and scale: facing,
// the death tilt, the creeper's swelling, the vehicles' and arrows' own rules, then the offset
// from the camera.
PartTransform entityPlacement(char kind, float scale, const EntityPose& pose, const std::array<double, 3>& camera);

// A painting's two faces (A, B, C, A, C, D each; the back face empty when hasBack is false).
struct PaintingVertices {
    std::vector<EntityVertex> front, back;
};
PaintingVertices paintingVertices(int width, int height, const std::array<double, 3>& position, float yaw,
                                  const std::array<double, 3>& camera, bool hasBack);

// Reads an item frame's model ("textures") and the frame template ("elements"); nothing when
// either text is not a JSON object with its member, an element lacks numeric "from" and "to"
// (three numbers) or "faces", or a face of the six names lacks four numeric "uv" entries.
// Texture names that are not strings, or refer to another variable ("#..."), are left empty.
std::optional<ItemFrameGeometry> readItemFrameModel(std::string_view frameModel, std::string_view templateModel);

// An item frame's lists: the wood quads, the back quads and the held item's quad (empty when
// hasItem is false). itemRotation counts eighths of a turn; only its low three bits count.
struct ItemFrameVertices {
    std::vector<EntityVertex> wood, back, item;
};
ItemFrameVertices itemFrameVertices(const std::vector<FrameQuad>& quads, const std::array<double, 3>& position,
                                    float yaw, const std::array<double, 3>& camera, bool hasItem, int itemRotation);

// ---- The renderer ----

class EntityRenderer {
public:
    // Builds the "mob" program (throws its compile or link error, leaving nothing made), looks
    // up its uniforms and makes the vertex array and buffer. dataFolder holds entity-models.json.
    static std::unique_ptr<EntityRenderer> create(const ResourceManager& resources, std::filesystem::path dataFolder);
    ~EntityRenderer();
    EntityRenderer(const EntityRenderer&) = delete;
    EntityRenderer& operator=(const EntityRenderer&) = delete;

    // The cache entry of an id, loaded on first use (a failure stays in the cache, not loaded).
    EntityModelEntry& entityModel(const std::string& id);

    // projection maps camera-relative positions to clip space (column-major); camera in blocks.
    void drawEntity(const Matrix4f& projection, const std::array<double, 3>& camera, const std::string& id,
                    const EntityPose& pose);
    // variant without namespace; width and height in blocks; position the board's centre; yaw
    // 180, 0, 90 or 270 for the four facings.
    void drawPainting(const Matrix4f& projection, const std::array<double, 3>& camera, const std::string& variant,
                      int width, int height, const std::array<double, 3>& position, float yaw,
                      const std::array<float, 3>& light);
    // itemTexture: the held item's picture, or null for an empty frame.
    void drawItemFrame(const Matrix4f& projection, const std::array<double, 3>& camera, bool glow,
                       const std::array<double, 3>& position, float yaw, const Texture* itemTexture, int itemRotation,
                       const std::array<float, 3>& light);
    // textures/painting/<variant>.png, loaded on first use; null when missing or undecodable.
    const Texture* paintingTexture(const std::string& variant);

    // The entity table's queries.
    static bool isKnownEntity(std::string_view id);
    // False, with the outputs left as they were, for an id not in the table.
    static bool boxSize(std::string_view id, float& width, float& height);
    // Known and not an arrow.
    static bool isTargetable(std::string_view id);
    static std::vector<std::string> knownEntityIds();

    GLuint programId() const { return program_.id(); }

private:
    EntityRenderer(const ResourceManager& resources, std::filesystem::path dataFolder);
    void loadItemFrameModels(ItemFrameModels& set, bool glow);
    std::optional<Texture> loadTexture(const std::string& path) const;
    // Depth test on, culling and blending off, the program with projection and light, the
    // vertex array and buffer bound.
    void beginDraw(const Matrix4f& projection, const std::array<float, 3>& light, float hurt);
    // Binds the texture to unit 0, sets the tint, uploads the list (stream) and draws it.
    void drawList(const std::vector<EntityVertex>& vertices, const Texture& texture, const std::array<float, 3>& tint);

    const ResourceManager& resources_;
    std::filesystem::path dataFolder_;
    std::map<std::string, EntityModelEntry, std::less<>> models_;
    ItemFrameModels plainFrames_, glowFrames_;
    std::map<std::string, std::optional<Texture>, std::less<>> paintingTextures_;
    ShaderProgram program_;
    GLint uProj_ = -1, uLight_ = -1, uSkin_ = -1, uTint_ = -1, uHurt_ = -1;
    GLuint vertexArray_ = 0, vertexBuffer_ = 0;
    // Kept between draws so that a frame allocates nothing once they have grown: the posed
    // working copies and the bake's list.
    ModelPartTree posed_, woolPosed_;
    std::vector<EntityVertex> vertices_;
};

}  // namespace drovik
