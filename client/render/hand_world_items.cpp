// Items in the world: the stacks in bodies' hands, dropped items and the falling blocks and
// primed TNT of the block rules, each an item mesh drawn with the world's model-quad draw at its
// place relative to the camera.
#include <algorithm>
#include <cmath>

#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/entity/item_entities.h"
#include "client/render/blocks/block_models.h"
#include "client/render/hand_matrices.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/model_mesh.h"
#include "client/render/world/world_renderer.h"
#include "client/world/block_physics.h"

namespace drovik {

namespace {

// A stack whose count has dropped to zero or below is nothing to draw even if its id is still set.
bool noItem(const ItemStack& s) { return s.id == 0 || s.count <= 0; }

// The common state of the three: depth test, back faces culled (counter-clockwise in front), no
// blending.
void itemWorldState() {
    // GL state is global, so each of the draw functions below sets all of this again instead of
    // relying on what an earlier pass left.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
}

// The copies' hash: 24 bits.
uint32_t copyHash(uint32_t x) {
    // The unsigned products wrap modulo 2^32. The shifts fold high bits into low ones, which
    // matters because only the low 24 bits are returned.
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x & 0xFFFFFFu;
}
// Scales the 24-bit hash to -1 up to just under 1: hash 0 gives -1, 0x800000 gives 0.
double copyUnit(uint32_t x) { return 2.0 * double(copyHash(x)) * 0x1p-24 - 1.0; }

// Rounds down where a plain cast would round towards zero: -0.5 must give block -1, and then chunk
// -1 after the callers' shift by 4, not block 0 in chunk 0.
int floorInt(double v) { return int(std::floor(v)); }

}  // namespace

WorldItemTarget::WorldItemTarget(WorldRenderer& world) : world_(world) {}
WorldItemTarget::~WorldItemTarget() = default;
bool WorldItemTarget::hasChunk(int chunkX, int chunkZ) const { return world_.hasChunk(chunkX, chunkZ); }
void WorldItemTarget::lightAt(int x, int y, int z, int& sky, int& block) const { world_.lightAt(x, y, z, sky, block); }
void WorldItemTarget::drawMeshes(const std::vector<ItemDraw>& draws) {
    // The entries borrow the GPU meshes that the item meshes own, so those must live until
    // drawModelMeshes below has run.
    draws_.clear();
    for (const ItemDraw& d : draws) {
        if (!d.mesh) continue;
        // Made once per mesh, again only for another world renderer's index buffer. The joined
        // sides need the model program's full-size reads; the world program takes a side a pixel.
        if (!d.mesh->gpu || d.mesh->gpu->indexBuffer() != world_.quadIndexBuffer)
            d.mesh->gpu = world_.makeModelMesh(world_.drawsModelInstances() ? d.mesh->drawnVertices() : d.mesh->vertices);
        // The light is clamped before it is narrowed to a byte, otherwise -1 would wrap to 255.
        draws_.push_back({d.matrix, d.mesh->gpu.get(), uint8_t(std::clamp(d.sky, 0, 15)), uint8_t(std::clamp(d.block, 0, 15))});
    }
    // The items' state culls back faces (itemWorldState).
    world_.drawModelMeshes(draws_, true);
}

// The offset depends only on the entity number and the copy index, so a pile keeps its shape from
// frame to frame without storing anything. Copies stray up to 0.15 blocks in x and z and 0.05 in
// y. The casts to unsigned come before the products so that overflow wraps, which it may not do in
// signed arithmetic.
std::array<double, 3> itemCopyOffset(int32_t entityNumber, int copy) {
    const uint32_t e = 0x85EBCA6Bu - uint32_t(copy) * 0x6E3CA0BFu;
    const uint32_t s = uint32_t(entityNumber) * 0x9E3779B1u;
    return {0.15 * copyUnit(s + e), 0.05 * copyUnit(s + e + 0x85EBCA6Bu), 0.15 * copyUnit(s + e + 0x0BD794D6u)};
}

// Piles grow by one copy for each 16 items begun, with a single item as the exception: 16 gives 2,
// 17 gives 3, and 49 or more gives 5.
int itemCopies(int32_t count) {
    if (count < 2) return 1;
    if (count <= 16) return 2;
    if (count <= 32) return 3;
    if (count <= 48) return 4;
    return 5;
}

// Swelling over the last ten ticks, slow at first through the fourth power. With fuse 4 and
// partialTick 0, r is 5, u is 0.5 and the scale 1 + 0.3 * 0.0625 = 1.01875; at r = 0 it reaches
// 1.3, and the cap on u holds it there.
double tntScale(int32_t fuse, double partialTick) {
    const double r = double(fuse) - partialTick + 1.0;
    if (r >= 10.0) return 1.0;
    const double u = std::min(1.0 - r / 10.0, 1.0);
    return 1.0 + 0.3 * (u * u * u * u);
}

// Built once, from the mesh of the first call; later calls return the same copy. It has to be a
// copy because the layer and colours are overwritten, while positions and texture coordinates stay
// those of the TNT.
const ItemMesh& HandRenderer::tntFlash(const ItemMesh& tnt) {
    if (!tntFlash_) {
        tntFlash_ = std::make_unique<ItemMesh>();
        tntFlash_->vertices = tnt.vertices;
        tntFlash_->empty = tnt.empty;
        const uint16_t flash = models_ ? models_->textureLayer("zuriredev:block/white_concrete") : 0;
        for (SectionVertex& v : tntFlash_->vertices) {
            v.layer = int16_t(flash);
            v.red = v.green = v.blue = v.shade = 255;
        }
    }
    return *tntFlash_;
}

// The light comes from the caller, who knows the body's place; no chunk or distance test is made
// here.
void HandRenderer::drawItemInHand(ItemWorldTarget& world, const Matrix4f& projView, const ItemStack& stack,
                                  const std::array<double, 16>& hand, bool left, int skyLight, int blockLight) {
    using namespace handmath;
    // 1.
    if (noItem(stack)) return;
    const ItemMesh& m = mesh(stack);
    if (m.empty) return;
    // 2, 3.
    itemWorldState();
    const Mat4d D = left ? displayTransformMatrix(m.thirdPersonLeft, true) : displayTransformMatrix(m.thirdPersonRight, false);
    // Read from right to left: the model is centred on the origin, since the display transform
    // turns and scales about it, then displayed, moved into the palm, turned upright and carried
    // along by the hand's matrix.
    const Mat4d model = hand * Rx(-90) * Ry(180) * T(left ? -1.0 / 16 : 1.0 / 16, 2.0 / 16, -10.0 / 16) * D *
                        T(-0.5, -0.5, -0.5);
    // 4.
    draws_.assign(1, ItemDraw{toFloat(toDouble(projView) * model), &m, skyLight, blockLight});
    world.drawMeshes(draws_);
}

void HandRenderer::drawItemEntities(ItemWorldTarget& world, const Matrix4f& projView, const std::array<double, 3>& camera,
                                    const std::vector<ItemEntity>& items, double partialTick) {
    using namespace handmath;
    if (items.empty()) return;
    itemWorldState();
    draws_.clear();
    const Mat4d pv = toDouble(projView);
    // draws_ collects addresses of meshes across the whole loop, so a reference from mesh() has to
    // stay valid while later items fetch theirs.
    for (const ItemEntity& item : items) {
        // 1. The chunk before the distance and the mesh.
        if (noItem(item.stack)) continue;
        const Vec3d& now = item.position;
        if (!world.hasChunk(floorInt(now.x) >> 4, floorInt(now.z) >> 4)) continue;
        // 2.
        const Vec3d& was = item.previousPosition;
        // The camera is subtracted in double precision and only the finished matrix becomes float,
        // which keeps items steady far from the world's origin. projView must therefore not
        // contain the camera's position.
        const double dx = was.x + (now.x - was.x) * partialTick - camera[0];
        const double dy = was.y + (now.y - was.y) * partialTick - camera[1];
        const double dz = was.z + (now.z - was.z) * partialTick - camera[2];
        // Squared distance against 64 * 64 blocks.
        if (dx * dx + dy * dy + dz * dz > 4096.0) continue;
        // 3.
        const ItemMesh& m = mesh(item.stack);
        if (m.empty) continue;
        // 4. The ground display, or a quarter size 3/16 up.
        DisplayTransform ground = m.ground;
        // The lift follows the display's height scale: 0.5 gives 0.125. The fallback's 0.0625 is
        // the same rule at scale 0.25.
        double lift = 0.25 * double(ground.scale[1]);
        if (!ground.present) {
            ground = DisplayTransform{};
            ground.translation[1] = 3;
            ground.scale[0] = ground.scale[1] = ground.scale[2] = 0.25f;
            lift = 0.0625;
        }
        const Mat4d G = displayTransformMatrix(ground, false) * T(-0.5, -0.5, -0.5);
        // 5.
        const double t = double(item.age) + partialTick;
        // The spin shifts the phase of both bob and turn, so items with different spins do not
        // move in step. One turn takes about 126 ticks, one bob about 63.
        const double spin = double(item.spin);
        const double bob = std::sin(t / 10.0 + spin);
        const double angle = (t / 20.0 + spin) / kDegree;
        // 6. At the current position.
        int sky = 15, block = 0;
        // The 0.1 keeps an item lying slightly below a block boundary, at 63.95 say, from reading
        // the light of the block under it.
        world.lightAt(floorInt(now.x), floorInt(now.y + 0.1), floorInt(now.z), sky, block);
        // 7, 8.
        const Mat4d base = pv * T(dx, dy + 0.1 + 0.1 * bob + lift, dz) * Ry(angle);
        const int copies = itemCopies(item.stack.count);
        draws_.push_back({toFloat(base * G), &m, sky, block});
        // Copy 0 was drawn unshifted above. The offset stands between base and G, so it turns with
        // the item but is not shrunk by the ground scale.
        for (int k = 1; k < copies; ++k) {
            const std::array<double, 3> o = itemCopyOffset(item.number, k);
            draws_.push_back({toFloat(base * T(o[0], o[1], o[2]) * G), &m, sky, block});
        }
    }
    world.drawMeshes(draws_);
}

void HandRenderer::drawFallingBlocks(ItemWorldTarget& world, const Matrix4f& projView,
                                     const std::vector<FallingBlock>& blocks, const std::vector<PrimedTnt>& tnt,
                                     const std::array<double, 3>& camera, double partialTick) {
    using namespace handmath;
    if (blocks.empty() && tnt.empty()) return;
    itemWorldState();
    draws_.clear();
    const Mat4d pv = toDouble(projView);
    // Holding the shared pointer keeps the registry alive for the whole call.
    const std::shared_ptr<const ItemRegistry> items = sharedItemRegistry();
    auto lerp = [partialTick](double was, double now) { return was + (now - was) * partialTick; };
    auto tooFar = [&camera](double x, double y, double z) {
        const double dx = x - camera[0], dy = y - camera[1], dz = z - camera[2];
        // Squared distance against 96 * 96 blocks.
        return dx * dx + dy * dy + dz * dz > 9216.0;
    };

    // Falling blocks as their block's item.
    if (items && models_)
        for (const FallingBlock& f : blocks) {
            // 1.
            if (f.number < 0 || !world.hasChunk(floorInt(f.x) >> 4, floorInt(f.z) >> 4)) continue;
            // 2. The block of the state (record 0 beyond the registry), then its item.
            const std::vector<BlockStateInfo>& states = models_->registry().states;
            // Without this test the fallback to record 0 would read from an empty list.
            if (states.empty()) continue;
            const uint16_t blockId = states[f.state < states.size() ? f.state : 0].block;
            const auto item = items->itemOfBlock.find(int32_t(blockId));
            if (item == items->itemOfBlock.end() || item->second == 0) continue;
            // 3 to 6.
            const double x = lerp(f.prevX, f.x), y = lerp(f.prevY, f.y), z = lerp(f.prevZ, f.z);
            // Tested before mesh(), so a block too far away never asks for one.
            if (tooFar(x, y, z)) continue;
            const ItemMesh& m = mesh(ItemStack(item->second, 1));
            if (m.empty) continue;
            int sky = 15, block = 0;
            world.lightAt(floorInt(x), floorInt(y + 0.5), floorInt(z), sky, block);
            // x and z are the block's centre and y its bottom, while the mesh spans 0 to 1: a
            // block at x = 10.5 is drawn from 10 to 11.
            draws_.push_back({toFloat(pv * T(x - 0.5 - camera[0], y - camera[1], z - 0.5 - camera[2])), &m, sky, block});
        }

    // Primed TNT.
    if (!tntLooked_ && items && !tnt.empty()) {
        // Set whether or not the name is found, so a failed search is not repeated every frame;
        // tntItem_ then stays 0 and no TNT is drawn.
        tntLooked_ = true;
        tntItem_ = items->findItem("tnt").value_or(0);
    }
    const ItemMesh* m = tntItem_ != 0 && !tnt.empty() ? &mesh(ItemStack(tntItem_, 1)) : nullptr;
    if (m && !m->empty)
        for (const PrimedTnt& p : tnt) {
            if (p.number < 0 || !world.hasChunk(floorInt(p.x) >> 4, floorInt(p.z) >> 4)) continue;
            const double x = lerp(p.prevX, p.x), y = lerp(p.prevY, p.y), z = lerp(p.prevZ, p.z);
            if (tooFar(x, y, z)) continue;
            const double scale = tntScale(p.fuse, partialTick);
            int sky = 15, block = 0;
            world.lightAt(floorInt(x), floorInt(y + 0.5), floorInt(z), sky, block);
            // Scaling happens about the block's centre, so the swelling TNT also grows downwards:
            // at 1.3 its bottom is 0.15 below y. Flash and plain mesh share this matrix and change
            // places every five ticks of fuse: 10 to 14 flashes, 5 to 9 does not.
            const Matrix4f matrix =
                toFloat(pv * T(x - camera[0], y + 0.5 - camera[1], z - camera[2]) * S(scale, scale, scale) * T(-0.5, -0.5, -0.5));
            // The flash: white and fully lit.
            if ((p.fuse / 5) % 2 == 0) draws_.push_back({matrix, &tntFlash(*m), 15, 15});
            else draws_.push_back({matrix, m, sky, block});
        }
    world.drawMeshes(draws_);
}

}  // namespace drovik
