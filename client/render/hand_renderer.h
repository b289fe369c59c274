#pragma once
// The hand renderer: what is drawn of items outside the GUI (the first-person item or bare arm,
// items held by bodies, dropped items, falling blocks). This holds the object itself: the "hand"
// program with its arm vertices, the skin of the first-person arm, and the first-person hand's
// animation, advanced once a game tick (which stack is shown, how far the hand is raised, the
// swing, and the hand's lag behind the view). One per game session; main thread only, with the
// GL context current.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/app/core/image.h"
#include "client/data/item_stack.h"
#include "client/render/blocks/model_files.h"
#include "client/render/blocks/section_vertex.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/matrices.h"
#include "client/render/gl/shader_program.h"

namespace drovik {

class BlockModels;
class ItemIcons;
class ModelMesh;
class ResourceManager;
struct ModelMeshDraw;
class WorldRenderer;
struct FallingBlock;
struct ItemEntity;
struct PrimedTnt;

// One vertex of the arm: view space (camera at the origin), the skin's u and v (0..1), the shade.
struct ArmVertex {
    float x, y, z;
    float u, v;
    float shade;
};
static_assert(sizeof(ArmVertex) == 24);

// The most quads one model-quad draw takes (the world's quad index buffer); a mesh stops growing
// there.
inline constexpr size_t kMaxItemMeshQuads = 49152;

// An item turned into world-format quads (four vertices each, light bytes 0) with its model's
// display transforms; a transform the model does not give is absent (present false). `gpu` is
// the vertices' copy in GPU memory, made by the world renderer on the mesh's first draw and
// given back with the mesh.
struct ItemMesh {
    std::vector<SectionVertex> vertices;
    // The same surfaces in fewer quads, what the world's GPU copy is made of when it draws with
    // the model program: the sides of neighbouring pixels along a border line joined, each pixel
    // of a joined side showing the texel its own side shows (the texture coordinate running over
    // the pixels' texels, read at the full-size level: the layer raised by kModelLevelZero; or,
    // where the layer's size does not let it, sides of one colour joined at their first pixel's
    // centre texel); where the pixels past an end of a joined side are clear, the side is one
    // triangle, its last two corners one vertex, whose legs run past its rectangle over them and
    // through the board (what the model program leaves out). Empty when nothing joins and no
    // side is a triangle.
    std::vector<SectionVertex> joined;
    const std::vector<SectionVertex>& drawnVertices() const { return joined.empty() ? vertices : joined; }
    DisplayTransform firstPersonRight, firstPersonLeft, ground, thirdPersonRight, thirdPersonLeft;
    bool empty = true;
    mutable std::shared_ptr<ModelMesh> gpu;
    ItemMesh();
};

// Appends one quad: positions in blocks, uvs in 0..1, a 0xRRGGBB tint, the shade clamped to 0..1
// (all rounded half away from zero). Nothing once the mesh holds kMaxItemMeshQuads quads.
void addQuad(ItemMesh& mesh, const std::array<std::array<float, 3>, 4>& positions,
             const std::array<std::array<float, 2>, 4>& uvs, uint16_t layer, uint32_t tint, float shade);
// T(tx / 16, ty / 16, tz / 16) Rx Ry Rz S, column-major; mirrored negates tx, ry and rz.
std::array<double, 16> displayTransformMatrix(const DisplayTransform& transform, bool mirrored);

// What the session tells the first-person drawing each frame.
struct FirstPersonView {
    int32_t width = 0, height = 0;  // the framebuffer
    double partialTick = 0;
    float yaw = 0, pitch = 0;  // the view, degrees
    bool rightHanded = true;
    bool showSleeve = true;  // the main arm's sleeve layer
    int32_t skyLight = 15, blockLight = 0;  // at the eye's block (the block light raised by held lights)
    float gamma = 0.5f;
    std::array<float, 16> bob{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // viewBobMatrix, or identity
    int32_t useDuration = 0;  // the full use time of an item being eaten or drunk, else 0
    float useTicksLeft = 0;   // remaining use ticks - partialTick + 1
};

// One face of a skin box: corners in skin pixels (c0 takes (uMin, vMin), c1 (uMax, vMin), c2
// (uMin, vMax), c3 (uMax, vMax)), its UV rectangle in pixels of the 64 x 64 skin, its normal.
struct SkinBoxQuad {
    std::array<std::array<double, 3>, 4> corners{};
    double uMin = 0, vMin = 0, uMax = 0, vMax = 0;
    std::array<double, 3> normal{};
};

// The limb box from x0 - g to x0 + w + g, -2 - g to 10 + g and -2 - g to 2 + g: back, front,
// west, east, top, bottom. The grow does not change the UV rectangles.
std::array<SkinBoxQuad, 6> skinBoxQuads(double u, double v, double x0, double w, double g);
// The hand's own projection: 70 degrees vertically, near 0.05, far 128; height 0 counts as 1.
Matrix4f handProjection(int width, int height);
// T(x, y, 0) Rz(roll) Rx(pitch), degrees, in 32-bit floats.
Matrix4f viewBobMatrix(float x, float y, float rollDegrees, float pitchDegrees);
// The first-person item's matrix (projection, bob, pose, display transform, the block centred),
// with the swing, the equip height and the lag of the hand behind the view.
Matrix4f firstPersonItemMatrix(const FirstPersonView& view, const DisplayTransform& display, float swing,
                               float equipDown, float pitchLag, float yawLag);
// The bare arm's triangles in view space (the sleeve after the arm when shown).
std::vector<ArmVertex> armVertices(const FirstPersonView& view, int side, float swing, float equipDown,
                                   float pitchLag, float yawLag);

// One item mesh drawn in the world: its matrix (to clip space) and the light levels (0..15) its
// vertices take in their light bytes.
struct ItemDraw {
    Matrix4f matrix;
    const ItemMesh* mesh = nullptr;
    int sky = 15, block = 0;
};

// What drawing items in the world asks of the world renderer: whether a chunk column is there,
// the light at a block (sky 15 and block 0 where it cannot tell) and the draws of item meshes.
// `WorldItemTarget` is the world renderer's (each mesh kept in GPU memory from its first draw,
// the draws made with the world program); tests record the calls.
class ItemWorldTarget {
public:
    virtual ~ItemWorldTarget() = default;
    virtual bool hasChunk(int chunkX, int chunkZ) const = 0;
    virtual void lightAt(int x, int y, int z, int& sky, int& block) const = 0;
    virtual void drawMeshes(const std::vector<ItemDraw>& draws) = 0;
};
class WorldItemTarget final : public ItemWorldTarget {
public:
    explicit WorldItemTarget(WorldRenderer& world);
    ~WorldItemTarget() override;
    bool hasChunk(int chunkX, int chunkZ) const override;
    void lightAt(int x, int y, int z, int& sky, int& block) const override;
    void drawMeshes(const std::vector<ItemDraw>& draws) override;

private:
    WorldRenderer& world_;
    std::vector<ModelMeshDraw> draws_;
};

// The offset of copy k (1 and up) of a dropped stack drawn several times: a hash of the entity
// number and k on unsigned 32-bit numbers, within +-0.15, +-0.05, +-0.15 blocks.
std::array<double, 3> itemCopyOffset(int32_t entityNumber, int copy);
// How many copies of a dropped stack are drawn: 1 below 2 items, then 2 up to 16, 3 up to 32,
// 4 up to 48, 5 above.
int itemCopies(int32_t count);
// The size of primed TNT with `fuse` ticks left: 1 until the last ten ticks, then growing to
// 1 + 0.3 x 0.9^4 at fuse 0.
double tntScale(int32_t fuse, double partialTick);

class HandRenderer {
public:
    // The arm's skin is the wide fallback skin when it decodes at width 64 and height 32 or
    // more, else a flat 64 x 64 skin colour. The held items' attack speed comes from the
    // published item registry. Throws what ShaderProgram throws ("shader 'hand' failed to ...").
    HandRenderer(const ResourceManager& resources, BlockModels* models, ItemIcons* icons);
    ~HandRenderer();
    HandRenderer(const HandRenderer&) = delete;
    HandRenderer& operator=(const HandRenderer&) = delete;

    // Once a game tick: `held` is the selected hotbar stack, yaw and pitch the view (degrees).
    void tick(const ItemStack& held, float yaw, float pitch);
    // Starts the first-person swing (ignored while the running one is in its first three ticks).
    void swing();
    // The swing between the ticks, without a jump back when a swing has just ended.
    float swingProgress(float partialTick) const;

    // The cached mesh of a stack (by iconKey: stacks differing only in count or damage share
    // one), built on first request; failures are kept as empty meshes. Valid until
    // releaseMeshes.
    const ItemMesh& mesh(const ItemStack& stack);
    // Gives back every cached mesh with its GPU copy (when the models they were built from are
    // replaced); the next request builds anew.
    void releaseMeshes();
    size_t cachedMeshCount() const { return meshCache_.size(); }
    // A new mesh from the item's "firstperson_righthand" definition: each plain entry's baked
    // model (the transforms from the first that bakes), generated layers extruded at their
    // picture's own size (the first frame of a strip; the texture layer's picture when the file
    // is missing or wider than high).
    ItemMesh buildMesh(const ItemStack& stack);

    // The first-person view over a cleared depth buffer: the shown item through the world's
    // model-quad draw, or the bare arm when nothing is shown (an item without a mesh draws
    // nothing at all).
    void drawFirstPerson(WorldRenderer& world, const FirstPersonView& view);
    // Items in the world, drawn through the world's model-quad draw with depth test, back faces
    // culled and no blending, each mesh's copy lit by the light bytes:
    // - a stack in one hand of a body: `hand` is the arm part's matrix from HandPoses (blocks to
    //   camera-relative space), `left` picks the left hand's third-person display (mirrored);
    // - dropped items (a spinning, bobbing stack in 1 to 5 copies, within 64 blocks, their chunk
    //   loaded; nothing at all, not even the GL state, for an empty list);
    // - falling blocks as their block's item and primed TNT as "tnt" (swelling in its last ten
    //   ticks, flashing white every other five), within 96 blocks.
    void drawItemInHand(ItemWorldTarget& world, const Matrix4f& projView, const ItemStack& stack,
                        const std::array<double, 16>& hand, bool left, int skyLight, int blockLight);
    void drawItemEntities(ItemWorldTarget& world, const Matrix4f& projView, const std::array<double, 3>& camera,
                          const std::vector<ItemEntity>& items, double partialTick);
    void drawFallingBlocks(ItemWorldTarget& world, const Matrix4f& projView, const std::vector<FallingBlock>& blocks,
                           const std::vector<PrimedTnt>& tnt, const std::array<double, 3>& camera, double partialTick);

    // The bare arm of `side` (1 right, -1 left) with the "hand" program.
    void drawArm(const FirstPersonView& view, int side, float swing, float equipDown, float pitchLag, float yawLag);

    const Texture& handTexture() const { return handTexture_; }
    // A wide skin the first-person arm takes instead (the player's own, once downloaded).
    void setSkin(const Image& skin);
    GLuint programId() const { return program_.id(); }

    // The animation state (tests and the drawing read it; the session writes attackTicker).
    ItemStack shownStack;
    float equip = 0, prevEquip = 0;
    bool swinging = false;
    int32_t swingTick = 0;
    float swingValue = 0, prevSwing = 0;  // the swing progress, 0..1
    float handPitch = 0, handYaw = 0, prevHandPitch = 0, prevHandYaw = 0;
    int32_t attackTicker = 100;
    bool easedSet = false;

private:
    BlockModels* models_;
    ItemIcons* icons_;
    std::unordered_map<std::string, ItemMesh> meshCache_;
    // The draws of one call, handed to the target at its end.
    std::vector<ItemDraw> draws_;
    // The "tnt" item, looked up on the first primed TNT drawn (0: none), and its mesh in the
    // white flash (every vertex the flash layer, white and unshaded), made on first need.
    bool tntLooked_ = false;
    uint16_t tntItem_ = 0;
    std::unique_ptr<ItemMesh> tntFlash_;
    const ItemMesh& tntFlash(const ItemMesh& tnt);
    std::vector<ArmVertex> armVertices_;
    Texture handTexture_;
    ShaderProgram program_;
    GLint uProj_ = -1, uLight_ = -1, uSkin_ = -1;
    GLuint vertexArray_ = 0, vertexBuffer_ = 0;
};

}  // namespace drovik
