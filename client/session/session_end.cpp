// The End of a local world: the ring of eyes that opens the end portal, the arrival platform, the
// dragon fight's start and end, and the exit portal.
#include <cmath>
#include <optional>

#include "client/app/core/log.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/session/game_session.h"
#include "client/worldgen/end_spikes.h"

namespace drovik {

void GameSession::tryLightEndPortal(int x, int y, int z) {
    const BlockRegistry& r = *blockRegistry;
    // 1.
    const std::optional<Block> portal = r.defaultState("end_portal");
    if (!portal) return;
    const auto withEye = [&](int bx, int bz) {
        const Block b = worldRenderer.world.getBlock(bx, y, bz);
        return b != 0 && r.blockOf(b).name == "end_portal_frame" && r.propertyValue(b, "eye") == "true";
    };
    // 2. Each centre within 3 blocks; its four sides of three frames (corners untested).
    for (int cx = x - 3; cx <= x + 3; ++cx)
        for (int cz = z - 3; cz <= z + 3; ++cz) {
            bool complete = true;
            for (int k = -1; k <= 1 && complete; ++k)
                complete = withEye(cx + 2, cz + k) && withEye(cx - 2, cz + k) && withEye(cx + k, cz + 2) &&
                           withEye(cx + k, cz - 2);
            if (!complete) continue;
            // 3. The 3 x 3 interior.
            placingPortalBlocks = true;
            ++worldRenderer.editBatchDepth;
            for (int bx = cx - 1; bx <= cx + 1; ++bx)
                for (int bz = cz - 1; bz <= cz + 1; ++bz) setBlock(bx, y, bz, *portal);
            worldRenderer.flushBlockEdits();
            placingPortalBlocks = false;
            const double at[3] = {cx + 0.5, y + 0.5, cz + 0.5};
            playSound("block.end_portal.spawn", 4, 1.0f, 1.0f, at);
            return;
        }
}

void GameSession::buildEndPlatform() {
    const std::optional<Block> obsidian = blockRegistry->defaultState("obsidian");
    // 1, 2. The 5 x 5 floor at y 47 with three blocks of air above it.
    if (obsidian) {
        ++worldRenderer.editBatchDepth;
        for (int z = -2; z <= 2; ++z)
            for (int x = 98; x <= 102; ++x) {
                setBlock(x, 47, z, *obsidian);
                for (int y = 48; y <= 50; ++y) setBlock(x, y, z, 0);
            }
        worldRenderer.flushBlockEdits();
    }
    // 3. The player on it, looking west.
    player.setPos(100.5, 49, 0.5);
    player.yaw = player.previousYaw = 90.0f;
    player.pitch = player.previousPitch = 0.0f;
    player.motion = Vec3d{};
    portalCooldown = true;
}

void GameSession::startDragonFight() {
    // 1, 2.
    if (!mobs || dragonFightStarted || dragonDefeated || dimension != 2) return;
    dragonFightStarted = true;
    // 3. A dragon saved with the world stays the only one.
    if (findEnderDragon(*mobs)) return;
    // 4. The dragon over the island's centre.
    if (Mob* dragon = mobs->spawn(dragonType, 0.5, 96, 0.5, true)) dragon->yaw = dragon->prevYaw = 180.0f;
    // 5. A crystal on each spike.
    worldgen::EndSpikes spikes;
    worldgen::endSpikes(spikes, levelInfo.seed);
    for (const worldgen::EndSpike& spike : spikes)
        mobs->spawn(crystalType, spike.x + 0.5, spike.height + 1, spike.z + 0.5, true);
    // 6.
    log::logMessage("the Ender Dragon and its ten crystals are in the End\n");
}

void GameSession::checkDragonDeath() {
    // 1.
    if (!mobs || dimension != 2 || !dragonFightStarted || dragonDefeated || findEnderDragon(*mobs)) return;
    // The exit portal is built on the island's top: it waits for the chunks of x and z -4..4.
    for (const int cx : {-1, 0})
        for (const int cz : {-1, 0})
            if (!worldRenderer.hasChunk(cx, cz)) return;
    // 2.
    dragonDefeated = true;
    buildExitPortal(true);
    playSound("entity.ender_dragon.death", 5, 5.0f, 1.0f);
    log::logMessage("the Ender Dragon is dead: the exit portal is open\n");
}

void GameSession::buildExitPortal(bool active) {
    const BlockRegistry& r = *blockRegistry;
    // 1.
    const std::optional<Block> bedrock = r.defaultState("bedrock"), endStone = r.defaultState("end_stone"),
                               portal = r.defaultState("end_portal");
    if (!bedrock || !endStone || !portal) return;
    // 2. The island's top at the centre, between y 80 and 31.
    int f = 31;
    for (int y = 80; y >= 31; --y)
        if (worldRenderer.world.getBlock(0, y, 0) != 0) {
            f = y + 1;
            break;
        }
    // 3. The bowl: bedrock or end stone below, the rim, the portal, and air above.
    placingPortalBlocks = true;
    ++worldRenderer.editBatchDepth;
    for (int x = -4; x <= 4; ++x)
        for (int z = -4; z <= 4; ++z) {
            const double d = std::sqrt(double(x * x + z * z));
            if (d > 3.5) continue;
            setBlock(x, f - 1, z, d <= 2.5 ? *bedrock : *endStone);
            setBlock(x, f, z, d > 2.5 ? *bedrock : active ? *portal : Block(0));
            for (int y = f + 1; y <= f + 6; ++y) setBlock(x, y, z, 0);
        }
    // 4. The pillar.
    for (int y = f; y <= f + 2; ++y) setBlock(0, y, 0, *bedrock);
    // 5. Its four torches, facing away from it.
    if (const std::optional<Block> torch = r.defaultState("wall_torch")) {
        constexpr struct {
            int x, z;
            const char* facing;
        } kTorches[] = {{0, -1, "north"}, {0, 1, "south"}, {-1, 0, "west"}, {1, 0, "east"}};
        for (const auto& t : kTorches) setBlock(t.x, f + 2, t.z, r.withProperty(*torch, "facing", t.facing));
    }
    // 6. The egg on top.
    if (active)
        if (const std::optional<Block> egg = r.defaultState("dragon_egg")) setBlock(0, f + 3, 0, *egg);
    worldRenderer.flushBlockEdits();
    // 7.
    placingPortalBlocks = false;
}

}  // namespace drovik
