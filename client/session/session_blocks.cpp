// Setting blocks: the one way the session changes a block of its world, with the follow-ups of a
// local world in their fixed order (storage contents, fluids, block physics, portals, redstone
// and the neighbours' support).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "client/data/block_behaviours.h"
#include "client/data/block_registry.h"
#include "client/inventory/remote_menu.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/world/block_physics.h"
#include "client/world/placement.h"
#include "client/world/redstone.h"

namespace drovik {

namespace {

constexpr int kLowestY = -64;
constexpr int kHighestY = 319;
constexpr int kMaxNeighbourPops = 256;
// A slot spills at most this many entities; the last takes all that is left.
constexpr int kMaxSpillsPerSlot = 10;

// Below, above, north, south, west, east.
constexpr int kNeighbours[6][3] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
// The direction indices of chestPartnerSide: 0 z - 1, 1 x + 1, 2 z + 1, 3 x - 1.
constexpr int kSideX[4] = {0, 1, 0, -1};
constexpr int kSideZ[4] = {-1, 0, 1, 0};

struct Position {
    int32_t x, y, z;
};

}  // namespace

bool GameSession::blockNameIs(Block state, const char* name) const {
    if (state == 0) return std::strcmp(name, "air") == 0;
    return blockRegistry->blockOf(state).name == name;
}

bool GameSession::setBlock(int x, int y, int z, Block state) {
    // 1-3. The write through the renderer (which records and re-meshes it).
    const Block previous = worldRenderer.world.getBlock(x, y, z);
    if (!worldRenderer.setBlock(x, y, z, state)) return false;
    if (isRemote()) return true;
    const uint16_t flags = blockRegistry->stateInfo(state).flags;

    // 4. The contents of a storage block that went.
    traceBlockStep("storage");
    storageBlockChanged(previous, state, x, y, z);

    // 5. The fluids at and around the block.
    traceBlockStep("water");
    water.blockChanged(worldRenderer.world, x, y, z);
    traceBlockStep("lava");
    lava.blockChanged(worldRenderer.world, x, y, z);
    // 6. Water meeting lava.
    if (flags & BlockStateFlag::Liquid) {
        traceBlockStep("fluid contact");
        fluidContact(x, y, z);
    }

    // 7. Block physics.
    if (blockPhysics) {
        traceBlockStep("physics");
        blockPhysics->blockPlaced(x, y, z);
    }

    // 8. The nether portal rules, unless portal code writes the blocks.
    if (!placingPortalBlocks) {
        if (blockNameIs(state, "fire")) {
            traceBlockStep("light portal");
            lightNetherPortal(x, y, z);
        } else if (blockNameIs(previous, "obsidian") || blockNameIs(previous, "nether_portal")) {
            traceBlockStep("break portal");
            breakNetherPortal(x, y, z);
        }
    }

    // 9. Redstone.
    if (redstone) {
        traceBlockStep("redstone");
        redstone->blockChanged(x, y, z);
    }

    // 10. The neighbours' support, through a bounded work stack; their sections are re-meshed
    // once, when the cascade ends.
    if (blockSupport || blockPhysics) {
        traceBlockStep("neighbours");
        ++worldRenderer.editBatchDepth;
        const World& world = worldRenderer.world;
        const BlockLookup lookup = [&world](int bx, int by, int bz) { return world.getBlock(bx, by, bz); };
        std::vector<Position> stack{{x, y, z}};
        int pops = 0;
        while (!stack.empty() && pops < kMaxNeighbourPops) {
            const Position p = stack.back();
            stack.pop_back();
            for (const auto& d : kNeighbours) {
                const int nx = p.x + d[0], ny = p.y + d[1], nz = p.z + d[2];
                if (ny < kLowestY || ny > kHighestY) continue;
                const Block current = lookup(nx, ny, nz);
                Block next = current;
                if (blockSupport) next = blockSupport->supportedState(current, nx, ny, nz, lookup);
                if (next == current && blockPhysics) next = blockPhysics->adjustPlacement(current, nx, ny, nz, lookup);
                if (next == current) continue;
                if (!worldRenderer.setBlock(nx, ny, nz, next)) continue;
                water.blockChanged(world, nx, ny, nz);
                lava.blockChanged(world, nx, ny, nz);
                stack.push_back({nx, ny, nz});
            }
            ++pops;
        }
        worldRenderer.flushBlockEdits();
    }
    return true;
}

void GameSession::fluidContact(int x, int y, int z) {
    if (isRemote()) return;
    const BlockRegistry& r = *blockRegistry;
    const World& world = worldRenderer.world;
    const BlockStateInfo& here = r.stateInfo(world.getBlock(x, y, z));
    if (!(here.flags & BlockStateFlag::Liquid)) return;
    const std::optional<Block> obsidian = r.defaultState("obsidian"), cobblestone = r.defaultState("cobblestone");
    if (!obsidian || !cobblestone) return;
    // Above (or below, for water), then the four sides.
    constexpr int kOffsets[5][3] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    const auto isLiquid = [&r](Block b, uint16_t kind) {
        const uint16_t f = r.stateInfo(b).flags;
        return (f & BlockStateFlag::Liquid) && (f & kind);
    };
    if ((here.flags & BlockStateFlag::Water) && !(here.flags & BlockStateFlag::Lava)) {
        // Water boils away in the nether.
        if (dimension == 1) {
            setBlock(x, y, z, 0);
            playFizz(x, y, z);
            return;
        }
        // Every lava block below or beside the water hardens.
        for (const auto& o : kOffsets) {
            const int nx = x - o[0], ny = y - o[1], nz = z - o[2];
            const Block neighbour = world.getBlock(nx, ny, nz);
            if (!isLiquid(neighbour, BlockStateFlag::Lava)) continue;
            setBlock(nx, ny, nz, r.stateInfo(neighbour).fluidLevel == 0 ? *obsidian : *cobblestone);
            playFizz(nx, ny, nz);
        }
        return;
    }
    if (!(here.flags & BlockStateFlag::Lava)) return;
    // Lava with water above or beside it hardens once.
    for (const auto& o : kOffsets) {
        if (!isLiquid(world.getBlock(x + o[0], y + o[1], z + o[2]), BlockStateFlag::Water)) continue;
        setBlock(x, y, z, here.fluidLevel == 0 ? *obsidian : *cobblestone);
        playFizz(x, y, z);
        return;
    }
}

void GameSession::storageBlockChanged(Block previous, Block state, int x, int y, int z) {
    // 1. Only a block with a storage that became another block.
    const BlockRegistry& r = *blockRegistry;
    if (!(r.stateInfo(previous).flags & BlockStateFlag::HasBlockEntity)) return;
    if (r.stateInfo(previous).block == r.stateInfo(state).block) return;
    const StorageKind kind = storageKindFor(r.blockOf(previous).name);
    if (kind == StorageKind::None) return;

    // 2. The other half of a double chest becomes a single chest.
    if (kind == StorageKind::Chest) {
        const std::string_view type = r.propertyValue(previous, "type");
        const int facing = facingIndex(r.propertyValue(previous, "facing"));
        if ((type == "left" || type == "right") && facing >= 0) {
            const int side = chestPartnerSide(facing, type);
            const int px = x + kSideX[side], pz = z + kSideZ[side];
            const Block partner = worldRenderer.world.getBlock(px, y, pz);
            if (r.stateInfo(partner).block == r.stateInfo(previous).block && r.propertyValue(partner, "type") != "single")
                setBlock(px, y, pz, r.withProperty(partner, "type", "single"));
        }
    }

    // 3. The storage leaves the collection; its open menu closes first, while its slots still
    // have their container (the carried stack goes back to the player, the close sound plays).
    if (openBlockPosValid && openBlockPos[0] == x && openBlockPos[1] == y && openBlockPos[2] == z) {
        if (containerOpen && remoteMenu) remoteMenu->removed();
        containerOpen = false;
        openBlockPosValid = false;
        containerClosedByServer = true;
    }
    std::unique_ptr<BlockStorage> storage = blockStorages.take(StoragePos{x, y, z});
    if (!storage) return;

    // 4. Each slot's stack as dropped items of 10 to 30; eleven draws per item.
    for (int slot = 0; slot < storage->container.size(); ++slot) {
        ItemStack& stack = storage->container.item(slot);
        for (int spill = 0; spill < kMaxSpillsPerSlot && !stack.isEmpty(); ++spill) {
            float u[11];
            for (float& v : u) v = uniformDraw(random);
            const double px = x + 0.125 + 0.75 * u[0], py = y + 0.75 * u[1], pz = z + 0.125 + 0.75 * u[2];
            // The last spill of a slot takes the rest: a forged count makes ten items, not millions.
            const int32_t n =
                spill + 1 == kMaxSpillsPerSlot ? stack.count : std::min(stack.count, 10 + int32_t(std::floor(21.0f * u[3])));
            ItemStack dropped = stack;
            dropped.count = n;
            stack.count -= n;
            if (stack.count <= 0) stack = ItemStack();
            const float spin = 6.2831855f * u[4];
            const double mz = 0.115 * (u[5] - u[6]), my = 0.115 * (u[7] - u[8]) + 0.2, mx = 0.115 * (u[9] - u[10]);
            itemEntities.spawn(std::move(dropped), px, py, pz, mx, my, mz, 10, spin);
        }
    }
    // 5. The storage goes with `storage`.
}

// The portal rules come with nether portals; until then lighting and breaking do nothing.
void GameSession::lightNetherPortal(int x, int y, int z) {}
void GameSession::breakNetherPortal(int x, int y, int z) {}

}  // namespace drovik
