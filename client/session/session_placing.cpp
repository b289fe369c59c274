// Placing blocks: a slab doubled, the held block placed at the target with its checks (the
// player's box, the height, the support rules, two-half blocks), a new chest joined to its
// neighbour, the sound and the item's cost.
#include <algorithm>
#include <string_view>

#include "client/data/block_behaviours.h"
#include "client/data/block_registry.h"
#include "client/inventory/remote_menu.h"
#include "client/session/game_session.h"
#include "client/world/placement.h"

namespace drovik {

namespace {

constexpr int kLowestY = -64;
constexpr int kHighestY = 319;
// The block beside each face: east, west, up, down, south, north.
constexpr int kFaceOffsets[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Horizontal directions 0 north, 1 east, 2 south, 3 west.
constexpr int kDirectionX[4] = {0, 1, 0, -1};
constexpr int kDirectionZ[4] = {-1, 0, 1, 0};
constexpr const char* kDirectionNames[4] = {"north", "east", "south", "west"};

}  // namespace

bool GameSession::doubleSlab() {
    ItemStack& held = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    if (held.isEmpty() || held.info().block < 0) return false;
    const BlockRegistry& r = *blockRegistry;
    const Block state = worldRenderer.world.getBlock(target.x, target.y, target.z);
    const BlockType& block = r.blockOf(state);
    if (r.stateInfo(state).block != held.info().block || !hasProperty(block, "type") || !block.name.ends_with("_slab"))
        return false;
    const std::string_view type = r.propertyValue(state, "type");
    if (!((type == "bottom" && target.face == 2) || (type == "top" && target.face == 3))) return false;
    setBlock(target.x, target.y, target.z, r.withProperty(state, "type", "double"));
    const double centre[3] = {target.x + 0.5, target.y + 0.5, target.z + 0.5};
    playBlockSound(state, "place", (block.soundVolume + 1.0f) * 0.5f, block.soundPitch * 0.8f, 4, centre);
    swingHand();
    if (gameMode() != 1 && !isRemote() && --held.count <= 0) held = ItemStack();
    return true;
}

void GameSession::placeBlock() {
    ItemStack& held = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    const BlockRegistry& r = *blockRegistry;
    World& world = worldRenderer.world;
    const auto replaceable = [&](int x, int y, int z) {
        return (r.stateInfo(world.getBlock(x, y, z)).flags & BlockStateFlag::Replaceable) != 0;
    };
    // 1. Into a replaceable target, else beside the clicked face.
    int x = target.x, y = target.y, z = target.z;
    if (!replaceable(x, y, z)) {
        const int face = std::clamp(target.face, 0, 5);
        x += kFaceOffsets[face][0], y += kFaceOffsets[face][1], z += kFaceOffsets[face][2];
    }
    // 2. The player's box against the cube; touching faces do not count.
    const Aabb box = player.boundingBox();
    const bool overlaps = box.minX < x + 1 && box.maxX > x && box.minY < y + 1 && box.maxY > y && box.minZ < z + 1 &&
                          box.maxZ > z;
    // 3, 4.
    if (held.isEmpty() || held.info().block < 0 || y < kLowestY || y > kHighestY) return;
    if (!replaceable(x, y, z) || overlaps) return;

    // 5. The state the context chooses.
    PlacementContext context{r};
    context.block = held.info().block;
    context.targetX = target.x, context.targetY = target.y, context.targetZ = target.z;
    context.face = target.face;
    context.yaw = player.yaw, context.pitch = player.pitch;
    context.hitX = lookOrigin[0] + lookDirection[0] * target.distance - target.x;
    context.hitY = lookOrigin[1] + lookDirection[1] * target.distance - target.y;
    context.hitZ = lookOrigin[2] + lookDirection[2] * target.distance - target.z;
    Block state = placementState(context);

    // 6. The support rules, and room above the lower half of a two-half block.
    bool lower = false, survives = true, upperFree = true;
    if (blockSupport) {
        const BlockLookup lookup = [&world](int bx, int by, int bz) { return world.getBlock(bx, by, bz); };
        if (!blockSupport->canSurvive(state, x, y, z, lookup)) state = r.blocks[size_t(context.block)].defaultState;
        lower = blockSupport->isLowerHalf(state);
        if (lower) {
            if (y == kHighestY) return;
            upperFree = replaceable(x, y + 1, z);
        }
        survives = blockSupport->canSurvive(state, x, y, z, lookup);
    }
    // 7.
    if (state == 0 || (r.stateInfo(state).flags & BlockStateFlag::Air) || !survives || !upperFree) return;
    // 8. The upper half first, straight through the renderer, then the block.
    if (lower) worldRenderer.setBlock(x, y + 1, z, blockSupport->upperHalf(state));
    setBlock(x, y, z, state);
    // 9-12.
    if (!isRemote()) pairChest(x, y, z);
    swingHand();
    const BlockType& block = r.blockOf(state);
    const double centre[3] = {x + 0.5, y + 0.5, z + 0.5};
    playBlockSound(state, "place", (block.soundVolume + 1.0f) * 0.5f, block.soundPitch * 0.8f, 4, centre);
    if (gameMode() != 1 && !isRemote() && --held.count <= 0) held = ItemStack();
}

void GameSession::pairChest(int x, int y, int z) {
    // 1. Only a chest with a type and a known facing.
    const BlockRegistry& r = *blockRegistry;
    const World& world = worldRenderer.world;
    const Block state = world.getBlock(x, y, z);
    const BlockType& block = r.blockOf(state);
    if (storageKindFor(block.name) != StorageKind::Chest || !hasProperty(block, "type")) return;
    int facing = facingIndex(r.propertyValue(state, "facing"));
    if (facing < 0) return;
    const int index = r.stateInfo(state).block;
    // A single chest of the same block in direction d from the new one; its facing, or -1.
    const auto singleChestAt = [&](int d) {
        const Block other = world.getBlock(x + kDirectionX[d], y, z + kDirectionZ[d]);
        if (r.stateInfo(other).block != index || r.propertyValue(other, "type") != "single") return -1;
        return facingIndex(r.propertyValue(other, "facing"));
    };
    std::string_view type = "single";
    if (player.crouching) {
        // 2. A crouch-click on a side joins the chest clicked, taking its facing.
        if (target.hit && target.face != 2 && target.face != 3) {
            constexpr int kFaceDirection[6] = {1, 3, -1, -1, 2, 0};
            const int d = kFaceDirection[target.face];
            const int clicked = (d + 2) % 4;
            const int f = singleChestAt(clicked);
            if (f >= 0 && (f & 1) != (d & 1)) {
                facing = f;
                type = (f + 3) % 4 == clicked ? "right" : "left";
            }
        }
    } else {
        // 3. A single chest of the same facing on the left, else on the right.
        if (singleChestAt((facing + 1) % 4) == facing)
            type = "left";
        else if (singleChestAt((facing + 3) % 4) == facing)
            type = "right";
    }
    // 4. Both halves.
    if (type == "single") return;
    const Block joined = r.withProperty(r.withProperty(state, "facing", kDirectionNames[facing]), "type", type);
    const int side = chestPartnerSide(facing, type);
    const int px = x + kDirectionX[side], pz = z + kDirectionZ[side];
    const Block partner = world.getBlock(px, y, pz);
    setBlock(x, y, z, joined);
    setBlock(px, y, pz, r.withProperty(partner, "type", type == "left" ? "right" : "left"));
}

}  // namespace drovik
