// The records of callbacks through which the block physics, redstone and the mob simulation reach
// the session: setting blocks, sounds, drops, hurting and pushing the player, light and terrain
// height. Each captures only the session and runs on the main thread inside the game tick.
#include <algorithm>
#include <cstdlib>

#include "client/data/block_loot.h"
#include "client/entity/mobs.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"

namespace drovik {

namespace {

// A full turn in radians; a draw times this gives an item's starting spin, so 0.25 is a quarter
// turn.
constexpr float kTurn = 6.2831855f;
constexpr int kRuleItemDelay = 10;
constexpr int kTntFuse = 80;
// Half the width and the full height of a dropped item's box, whose position is the middle of its
// bottom face.
constexpr double kItemHalf = 0.125, kItemTall = 0.25;

// The tests are strict, so boxes that only touch do not overlap: one ending at x = 1 and one
// starting there fail 1 < 1.
bool overlaps(const Aabb& a, const Aabb& b) {
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY && a.minZ < b.maxZ &&
           b.minZ < a.maxZ;
}

}  // namespace

// Without block behaviours neither object is made, so users of blockPhysics and redstone must test
// for null. Each takes one draw of the session's generator as its seed, the physics first;
// swapping the two would change both seeds.
void GameSession::makeBlockRules() {
    if (!blockBehaviours) return;
    const auto setHook = [this](int x, int y, int z, Block state) { setBlock(x, y, z, state); };
    const auto soundHook = [this](const std::string& name, float volume, float pitch, double x, double y, double z) {
        const double at[3] = {x, y, z};
        playSound(name, 4, volume, pitch, at);
    };
    const auto lightHook = [this](int x, int y, int z, int& sky, int& block) {
        worldRenderer.storedLight(x, y, z, sky, block);
    };

    BlockPhysics::Hooks physics;
    physics.setBlock = setHook;
    physics.playSound = soundHook;
    physics.blockDrops = [this](Block state) { return rollBlockDrops(state); };
    // Built afresh at each call, so the physics sees the player as they are now. Only game modes 0
    // and 2 leave the player vulnerable.
    physics.playerInfo = [this] {
        PlayerInfo info;
        info.box = player.boundingBox();
        info.eyeY = player.position.y + double(player.eyeHeight);
        info.vulnerable = gameMode() == 0 || gameMode() == 2;
        return info;
    };
    physics.hurtPlayer = [this](float amount) { hurtPlayer(amount, false, false); };
    physics.lightAt = lightHook;
    // Pushes add to the motion instead of replacing it, so several in one tick sum up.
    physics.pushPlayer = [this](double dx, double dy, double dz) {
        player.motion.x += dx;
        player.motion.y += dy;
        player.motion.z += dz;
    };
    physics.beginEdits = [this] { ++worldRenderer.editBatchDepth; };
    physics.endEdits = [this] { worldRenderer.flushBlockEdits(); };
    blockPhysics = std::make_unique<BlockPhysics>(worldRenderer.world, blockBehaviours, itemEntities, ItemIds{},
                                                  std::move(physics), uint32_t(random()));

    Redstone::Hooks wires;
    wires.setBlock = setHook;
    wires.playSound = soundHook;
    wires.dropItem = [this](ItemStack stack, double x, double y, double z) { spawnRuleItem(stack, x, y, z); };
    wires.primeTnt = [this](int x, int y, int z) {
        // The pointer is looked up at each call, not captured, so the hook follows a blockPhysics
        // that has been replaced since.
        if (blockPhysics) blockPhysics->primeTnt(x, y, z, kTntFuse);
    };
    wires.entitiesInBox = [this](const Aabb& box, bool alsoItems) { return entityInBox(box, alsoItems); };
    redstone = std::make_unique<Redstone>(worldRenderer.world, std::move(wires), uint32_t(random()));

    // Read after the physics is built, since it overwrites one of its fields. A later setGameRule
    // of random_tick_speed replaces this value in turn.
    if (const char* speed = std::getenv("DROVIK_RANDOM_TICK_SPEED"))
        blockPhysics->randomTickSpeed = randomTickSpeedSetting(speed);
}

void GameSession::makeMobs() {
    MobHooks hooks;
    hooks.playSound = [this](const std::string& name, double x, double y, double z, float volume, float pitch,
                             bool hostile) {
        // The mobs give the position before volume and pitch, while playSound takes it last, as an
        // array.
        const double at[3] = {x, y, z};
        playSound(name, hostile ? 5 : 6, volume, pitch, at);
    };
    hooks.damagePlayer = [this](float amount, double fromX, double fromZ, float knockback) {
        hurtPlayerFrom(amount, fromX, fromZ, knockback);
    };
    hooks.explode = [this](double x, double y, double z, float power) {
        if (blockPhysics) blockPhysics->explode(x, y, z, power);
    };
    hooks.dropItem = [this](ItemStack stack, double x, double y, double z) { dropMobLoot(stack, x, y, z); };
    hooks.giveExperience = [this](int32_t points) { giveExperience(points); };
    // The longer fire wins: with 100 ticks left, a new fire of 60 leaves 100.
    hooks.setPlayerOnFire = [this](int32_t ticks) { onFireTicks = std::max(onFireTicks, ticks); };
    hooks.surfaceHeight = [this](int32_t x, int32_t z) { return int32_t(worldRenderer.surfaceHeight(x, z)); };
    hooks.lightAt = [this](int32_t x, int32_t y, int32_t z, int32_t& sky, int32_t& block) {
        worldRenderer.storedLight(x, y, z, sky, block);
    };
    mobs = std::make_unique<Mobs>(std::move(hooks), levelInfo.seed);
}

std::vector<ItemStack> GameSession::rollBlockDrops(Block state) {
    if (!gameRuleIsTrue("block_drops")) return {};
    // The loot rolls with a generator of its own, seeded by one draw, so the number of rolls does
    // not shift the session's later draws.
    std::mt19937 roll{uint32_t(random())};
    if (!blockLoot) return {};
    return blockLoot->rollDrops(state, ItemStack(), roll);
}

void GameSession::dropMobLoot(const ItemStack& stack, double x, double y, double z) {
    if (!gameRuleIsTrue("mob_drops") || stack.isEmpty()) return;
    // Drawn into variables because C++ does not fix the order in which call arguments are
    // evaluated. A draw of 0.75 gives a sideways speed of 0.75 * 0.2 - 0.1 = 0.05.
    const float u1 = uniformDraw(random), u2 = uniformDraw(random), u3 = uniformDraw(random);
    itemEntities.spawn(ItemStack(stack), x, y, z, u3 * 0.2 - 0.1, 0.2, u2 * 0.2 - 0.1, kRuleItemDelay, u1 * kTurn);
}

// No game rule is asked here, unlike dropMobLoot, and the item rises straight up, so the spin is
// the one random part.
void GameSession::spawnRuleItem(const ItemStack& stack, double x, double y, double z) {
    if (stack.isEmpty()) return;
    const float spin = uniformDraw(random) * kTurn;
    itemEntities.spawn(ItemStack(stack), x, y, z, 0, 0.1, 0, kRuleItemDelay, spin);
}

bool GameSession::entityInBox(const Aabb& box, bool alsoItems) const {
    if (gameMode() != 3 && overlaps(player.boundingBox(), box)) return true;
    if (!alsoItems) return false;
    for (const ItemEntity& item : itemEntities.items()) {
        if (item.stack.isEmpty()) continue;
        const Vec3d& p = item.position;
        // An item at (2.5, 64, 2.5) fills x and z from 2.375 to 2.625 and y from 64 to 64.25.
        if (overlaps(Aabb{p.x - kItemHalf, p.y, p.z - kItemHalf, p.x + kItemHalf, p.y + kItemTall, p.z + kItemHalf}, box))
            return true;
    }
    return false;
}

}  // namespace drovik
