// Dimension travel: the nether and the end prepared on first use, the live dimension's state
// stored in its record, every simulation and the renderer switched over, and the arrival once the
// target's area has loaded.
#include <algorithm>
#include <cmath>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/log.h"
#include "client/app/core/system_info.h"
#include "client/app/core/task_pool.h"
#include "client/entity/mobs.h"
#include "client/session/game_session.h"
#include "client/session/session_save.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"
#include "client/world/save_file.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"

namespace drovik {

namespace {

const char* travelDimensionName(int32_t dimension) {
    return dimension == 1 ? "Nether" : dimension == 2 ? "End" : "Overworld";
}

}  // namespace

bool GameSession::prepareDimension(int32_t target) {
    if (target != 1 && target != 2) return false;
    DimensionState& record = dims[static_cast<size_t>(target)];
    // 1. Once per session.
    if (record.generator) return true;
    // 2-4. The generator with its own carver (the nether's caves; the end has none).
    std::string error;
    std::shared_ptr<worldgen::OverworldGenerator> generator =
        worldgen::makeDimension(dataDir, *blockRegistry, levelInfo.seed,
                                target == 1 ? worldgen::netherSettings() : worldgen::endSettings(), error);
    if (!generator) {
        log::logMessage("the %s could not be made (%s)\n", travelDimensionName(target), error.c_str());
        return false;
    }
    // 5, 6. The generator and its population, made as the renderer makes them.
    WorldRenderer::DimensionData decoration = WorldRenderer::decorationOf(generator);
    record.generator = std::move(decoration.generator);
    record.decorator = std::move(decoration.decorator);
    record.decorate = std::move(decoration.decorateHook);
    // 7, 8. Its own edits, with what its save file held (read when the world opened).
    if (!record.edits) record.edits = std::make_shared<WorldEdits>();
    if (record.saveLoaded) {
        ItemEntities restored(itemEntities.nextNumber());
        for (const NbtTag& item : record.savedItems) restoreItemEntity(item, restored);
        record.items = restored.items();
        record.savedItems.clear();
        record.saveLoaded = false;
    }
    return true;
}

void GameSession::travelTo(int32_t target, double x, double y, double z, bool throughPortal) {
    // 1. Only a local world, to another known dimension, at a real place.
    if (isRemote() || target < 0 || target > 2 || target == dimension) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        log::logMessage("cannot travel to the %s: the target is not a finite position\n", travelDimensionName(target));
        return;
    }
    // 2. The target's generator and records.
    if (target != 0 && !prepareDimension(target)) {
        addChatMessage(
            "\xC2\xA7"
            "cThe game's data for that dimension cannot be read");
        return;
    }
    // 3, 4. The live dimension into its record.
    stashDimension();
    dimension = target;
    DimensionState& record = dims[static_cast<size_t>(target)];

    // 5-7. Its dropped items and block storages. A menu open on one of the old storages closes
    // (the client closes its screen after the frame), and mining stops.
    if (openBlockPosValid) containerClosedByServer = true;
    openBlockPosValid = false;
    stopMining(false);
    itemEntities.items().clear();
    blockStorages.clear();
    if (record.blockStorages.type == NbtType::List) blockStorages.load(record.blockStorages);
    for (const ItemEntity& item : record.items) itemEntities.items().push_back(item);

    // 8, 9. Nothing scheduled for the old dimension's blocks runs on the new one's: block updates,
    // falling blocks and primed TNT, redstone's ticks, the fluids' updates.
    if (blockPhysics) {
        blockPhysics->dropScheduledUpdates();
        blockPhysics->removeFallingBlocks([](const FallingBlock&) { return true; });
        blockPhysics->removePrimedTnt([](const PrimedTnt&) { return true; });
    }
    if (redstone) redstone->dropScheduledTicks();
    water.clear();
    lava.clear();
    lava.setNether(target == 1);

    // 10. The mobs, with the dimension's populated chunks (none without a saved list).
    if (mobs) {
        mobs->clear();
        mobs->load(record.mobs.type == NbtType::Compound ? record.mobs : NbtTag::compound());
    }

    // 11, 12. The renderer and the edit record.
    WorldRenderer::DimensionData data;
    data.generator = record.generator;
    data.decorator = record.decorator;
    data.decorateHook = record.decorate;
    data.worldEdits = record.edits;
    data.skyLight = target != 1;
    data.lodAllowed = target == 0;
    worldRenderer.changeDimension(std::move(data));
    worldEdits = record.edits;

    // 13. The player.
    player.setPos(x, y, z);
    player.motion = Vec3d{};
    player.fallDistance = 0;

    // 14. Back to loading, with every worker.
    ready = false;
    loadProgress = loadProgressShown = 0;
    loadSeconds = 0;
    if (PriorityPool* pool = worldRenderer.pool.get()) {
        const unsigned workers = sessionStartWorkers(systemInfo().hardwareThreads, fpsTestRunning());
        pool->setActiveWorkers(std::min(workers, pool->workerCount()));
    }

    // 15. The arrival waits for the loaded area.
    pendingTravel = true;
    pendingTravelDimension = target;
    pendingTravelHasTarget = throughPortal;
    portalTicks = 0;
    portalEffect = 0;
    portalCooldown = true;
    pendingTravelX = x;
    pendingTravelY = y;
    pendingTravelZ = z;

    // 16.
    log::logMessage("travelling to the %s at %.1f %.1f %.1f\n", travelDimensionName(target), x, y, z);
}

void GameSession::returnToOverworld() {
    travelTo(0, spawnX, spawnY, spawnZ, false);
}

void GameSession::applyPendingTravel() {
    if (!pendingTravel) return;
    pendingTravel = false;
    if (pendingTravelDimension == 2) {
        buildEndPlatform();
        startDragonFight();
    } else if (pendingTravelHasTarget) {
        arriveThroughPortal(pendingTravelX, pendingTravelY, pendingTravelZ);
    } else {
        pushPlayerOutOfBlocks();
    }
}

}  // namespace drovik
