// The local world's own steps of a game tick: the time of day, the mobs with their diagnostic
// log, the fluids with water meeting lava, and the furnace-like block storages.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/inventory/remote_menu.h"
#include "client/render/sky/day_cycle.h"
#include "client/session/game_session.h"
#include "client/world/furnace.h"

namespace drovik {

namespace {

constexpr int kFluidBudget = 48;
constexpr size_t kMaxFluidContacts = 256;
constexpr int64_t kMobLogInterval = 20;

bool mobLogSet() {
    static const bool set = std::getenv("DROVIK_MOB_LOG") != nullptr;
    return set;
}

}  // namespace

void GameSession::advanceTime() {
    // Both clocks may come from a save at any value: the game time stops at its end.
    if (gameTime < INT64_MAX) gameTime += 1;
    if (timeFrozen || timePaused || !gameRuleIsTrue("advance_time")) return;
    const double t = timeCarry + timeRate;
    // A carry beyond the 64-bit range (a huge rate) has no whole number of ticks to add.
    if (!(std::fabs(t) < 9.0e18)) return;
    const double whole = std::trunc(t);
    dayTime = advancedDayTime(dayTime, int64_t(whole));
    timeCarry = t - whole;
}

MobTickContext GameSession::mobTickContext() const {
    MobTickContext c;
    c.world = &worldRenderer.world;
    c.playerX = player.position.x;
    c.playerY = player.position.y;
    c.playerZ = player.position.z;
    c.playerEyeY = player.position.y + double(player.eyeHeight);
    c.playerYaw = player.yaw;
    c.playerPitch = player.pitch;
    c.playerWidth = 0.6f;  // also while crouching
    c.playerHeight = 1.8f;
    c.playerTargetable = !dead && (gameMode() == 0 || gameMode() == 2);
    c.difficulty = difficulty;
    c.dayTime = dayTime;
    if (dimension == 0) {
        const double time = double(dayTime);
        c.skyDarken = (dayTimeline ? dayTimeline->evaluate(time) : daycycle::approximateSky(time)).skyDarken;
    }
    c.dimension = dimension;
    c.spawnMobs = gameRuleIsTrue("spawn_mobs");
    c.spawnMonsters = gameRuleIsTrue("spawn_monsters");
    c.mobGriefing = gameRuleIsTrue("mob_griefing");
    c.viewDistance = renderDistance();
    c.chunkVisible = [this](int32_t x, int32_t z) { return worldRenderer.isChunkVisible(x, z); };
    c.chunkLoaded = [this](int32_t x, int32_t z) { return worldRenderer.hasChunk(x, z); };
    return c;
}

void GameSession::tickMobs() {
    attackStrengthTicks = attackStrengthTicks < INT32_MAX ? attackStrengthTicks + 1 : attackStrengthTicks;
    if (!mobs) return;
    mobs->tick(mobTickContext());
    if (!mobLogSet() || gameTime % kMobLogInterval != 0) return;
    // Diagnostics on standard output, apart from the log file.
    for (const Mob& m : mobs->mobs)
        std::printf("[mob] t=%lld %s #%d at %.1f %.1f %.1f hp %.1f %s%s%spath=%zu/%zu speed=%.2f fuse=%d\n",
                    (long long)gameTime, m.definition ? m.definition->id : "?", int(m.id), m.x, m.y, m.z,
                    double(m.health), m.onGround ? "ground " : "air ", m.hasTarget ? "TARGET " : "",
                    m.health <= 0 ? "DEAD " : "", size_t(m.pathIndex), m.path.size(), double(m.speed), int(m.fuse));
    std::printf("[mob] player %.1f %.1f %.1f health %.1f\n", player.position.x, player.position.y, player.position.z,
                double(health));
    std::fflush(stdout);
}

void GameSession::tickFluids() {
    const FluidSimulator::SetBlock write = [this](int x, int y, int z, Block state) {
        if (!worldRenderer.setBlock(x, y, z, state)) return false;
        fluidChanges.push_back({x, y, z});
        return true;
    };
    // The tick's writes re-mesh each section they touched once, at the end, as the block rules'
    // do: a spreading pool writes up to a hundred blocks a tick, mostly in the same sections.
    ++worldRenderer.editBatchDepth;
    water.tick(worldRenderer.world, write, kFluidBudget);
    lava.tick(worldRenderer.world, write, kFluidBudget);
    for (size_t i = 0; i < fluidChanges.size() && i < kMaxFluidContacts; ++i) {
        const std::array<int32_t, 3> p = fluidChanges[i];
        fluidContact(p[0], p[1], p[2]);
    }
    fluidChanges.clear();
    worldRenderer.flushBlockEdits();
}

void GameSession::tickBlockStorages() {
    if (blockStorages.size() == 0) return;
    // 1. The recipes of this tick (none while they load: nothing lights then).
    const std::shared_ptr<const RecipeManager> recipes = recipeManager();
    const BlockRegistry& r = *blockRegistry;
    // 2. In position order.
    struct LitChange {
        StoragePos pos;
        bool lit;
    };
    std::vector<LitChange> changes;
    for (const auto& [pos, storage] : blockStorages.entries()) {
        if (!storage || !isFurnaceKind(storage->kind)) continue;
        if (!worldRenderer.world.hasChunkAt(pos.x, pos.z)) continue;
        const Block state = worldRenderer.world.getBlock(pos.x, pos.y, pos.z);
        if (state == 0 || storageKindFor(r.blockOf(state).name) != storage->kind) continue;
        const FurnaceTickResult result = tickFurnace(*storage, recipes.get());
        if (result.litChanged) changes.push_back({pos, result.litNow});
    }
    // 3. The blocks show it; copying the values into an open furnace menu comes with the menus.
    for (const LitChange& c : changes) {
        const Block state = worldRenderer.world.getBlock(c.pos.x, c.pos.y, c.pos.z);
        setBlock(c.pos.x, c.pos.y, c.pos.z, r.withProperty(state, "lit", c.lit ? "true" : "false"));
    }
}

}  // namespace drovik
