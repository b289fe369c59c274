// The player tick on a flat world: the keys and their latches, the scripted camera, the void,
// underwater vision, item pickup, movement statistics, the field of view, the body's animation,
// and the body moving exactly as the entity rules move it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "client/app/core/key_bindings.h"
#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int kKeyW = 87, kKeyS = 83, kKeySpace = 32, kKeyShift = 340, kKeyControl = 341;

class SessionPlayer : public SessionTest {
protected:
    void TearDown() override {
        SessionTest::TearDown();
        if (savedItems_) setItemRegistry(savedItems_);
    }
    // Publishes the fixture's kit items (the session does not load items yet), put back after.
    void useKitItems() {
        savedItems_ = sharedItemRegistry();
        std::string error;
        auto items = ItemRegistry::loadFromGameData(fixture.root, fixture.game / "drovik_cache", &*session->blockRegistry,
                                                    error);
        ASSERT_TRUE(items) << error;
        setItemRegistry(items);
    }
    std::shared_ptr<const ItemRegistry> savedItems_;

    uint16_t item(const char* name) { return *itemRegistry().findItem(name); }
    // The player standing still on the flat world's grass (top y -60) at x, z.
    void standAt(double x, double z) {
        session->player.setPos(x, -60.0, z);
        session->player.motion = Vec3d{};
        session->player.onGround = true;
    }
    // Moves the body by (dx, dz) since its previous position, as a tick would.
    void moveBy(double dx, double dy, double dz) {
        Entity& p = session->player;
        p.previousPosition = p.position;
        p.position = Vec3d{p.position.x + dx, p.position.y + dy, p.position.z + dz};
    }
    // One game tick through the driver (the accumulator emptied first).
    void tick(bool acceptInput = true) {
        session->tickAccumulator = 0;
        session->tickPlayer(kTickSeconds, acceptInput);
    }
};

TEST(SessionPlayerRules, UnderwaterVision) {
    struct Case {
        int ticks;
        bool eyes, spectator;
        int expected;
    };
    const Case cases[] = {
        {595, true, false, 596}, {600, true, false, 600}, {5, false, false, 0},    {-3, false, false, -3},
        {100, true, true, 110},  {595, true, true, 600},  {300, false, true, 290}, {-3, true, false, 0},
        {2147483647, true, true, 600}, {0, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextWaterVisionTicks(c.ticks, c.eyes, c.spectator), c.expected)
            << c.ticks << " " << c.eyes << " " << c.spectator;
}

TEST_F(SessionPlayer, KeysBindingsAndLatches) {
    GameSession& s = playFlat();
    EXPECT_FALSE(s.isKeyBindingDown("key.nothing"));
    window.hold(kKeySpace);
    EXPECT_TRUE(s.isKeyBindingDown("key.jump"));
    const size_t jump = keyBindingIndex("key.jump");
    options.keyBindings.set(jump, InputKey{InputKey::kMouse, 1});
    EXPECT_FALSE(s.isKeyBindingDown("key.jump"));
    window.holdButton(1);
    EXPECT_TRUE(s.readMovementInput().jump);
    options.keyBindings.set(jump, InputKey{InputKey::kKeyboard, -1});
    EXPECT_FALSE(s.isKeyBindingDown("key.jump"));
    window.release(kKeySpace);
    window.releaseButton(1);

    // Toggled sprint: the latch is the sprint key; releasing forward clears it even while the
    // sprint key is held.
    options.toggleSprint = true;
    s.sprintToggled = true;
    window.hold(kKeyW);
    window.hold(kKeyControl);
    EXPECT_TRUE(s.readMovementInput().sprint);
    tick();
    EXPECT_TRUE(s.sprintToggled);
    window.release(kKeyW);
    tick();
    EXPECT_FALSE(s.sprintToggled);
    EXPECT_FALSE(s.readMovementInput().sprint);
    // Without input (another screen on top) the latch stays.
    s.sprintToggled = true;
    tick(false);
    EXPECT_TRUE(s.sprintToggled);

    // Toggled crouch: sneak is the latch, not the key.
    options.toggleCrouch = true;
    s.sneakToggled = true;
    EXPECT_TRUE(s.readMovementInput().sneak);
    s.sneakToggled = false;
    window.hold(kKeyShift);
    EXPECT_FALSE(s.readMovementInput().sneak);
    options.toggleCrouch = false;
    EXPECT_TRUE(s.readMovementInput().sneak);
}

TEST_F(SessionPlayer, AScriptedCameraKeepsTheBodyButTheWorldTicks) {
    GameSession& s = playFlat(1);
    std::vector<std::string> steps;
    s.tickTrace = [&](const char* step) { steps.emplace_back(step); };
    s.scriptedCamera = true;
    s.player.setPos(3.5, -200.0, 3.5);  // in the void, in creative
    const uint64_t itemTicks = s.itemEntities.tickCount();
    window.hold(kKeyW);
    tick();
    EXPECT_EQ(s.player.position, (Vec3d{3.5, -200.0, 3.5}));
    EXPECT_EQ(s.itemEntities.tickCount(), itemTicks + 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"hunger", "air", "fire", "items", "time", "mobs", "portals", "dragon",
                                               "fluids", "block physics", "redstone", "block storages", "mods"}));
    // Without it the player part runs first.
    steps.clear();
    s.scriptedCamera = false;
    standAt(0.5, 0.5);
    tick();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), "player");
    EXPECT_EQ(steps.size(), 14u);
}

TEST_F(SessionPlayer, TheVoidSendsCreativeBackToTheSpawn) {
    GameSession& s = playFlat(1);
    s.player.setPos(7.5, -130.0, 7.5);
    s.player.motion = Vec3d{0.2, -3.0, 0.1};
    s.player.fallDistance = 70;
    tick();
    EXPECT_EQ(s.player.position, (Vec3d{s.spawnX, s.spawnY, s.spawnZ}));
    EXPECT_EQ(s.player.previousPosition, s.player.position);
    EXPECT_EQ(s.player.motion, Vec3d{});
    EXPECT_EQ(s.player.fallDistance, 0.0);
    EXPECT_EQ(s.player.pendingFallDamage, 0);
    // Above -128 nothing happens.
    s.player.setPos(7.5, -120.0, 7.5);
    tick();
    EXPECT_NE(s.player.position, (Vec3d{s.spawnX, s.spawnY, s.spawnZ}));
}

TEST_F(SessionPlayer, PickingUpItems) {
    GameSession& s = playFlat();
    standAt(0.5, 0.5);
    const double top = s.player.boundingBox().maxY;
    auto drop = [&](const char* name, int count, double y, int delay = 0) {
        return s.itemEntities.spawn(ItemStack(item(name), count), 0.5, y, 0.5, 0, 0, 0, delay, 0.0f);
    };
    // Just above the grown box (0.5 over the head): not taken; 0.49 over it: taken.
    drop("coal", 3, top + 0.5);
    s.pickUpItems();
    EXPECT_EQ(s.itemEntities.items()[0].stack.count, 3);
    EXPECT_TRUE(sounds.empty());
    s.itemEntities.items()[0].position.y = top + 0.49;
    s.random.seed(7);
    std::mt19937 reference(7);
    s.pickUpItems();
    EXPECT_TRUE(s.itemEntities.items()[0].stack.isEmpty());  // left for the item tick to remove
    EXPECT_EQ(s.itemEntities.items().size(), 1u);
    EXPECT_EQ(s.inventory.countItem(item("coal")), 3);
    EXPECT_EQ(s.statistics["picked_up/coal"], 3);
    ASSERT_EQ(sounds.size(), 1u);
    const float u1 = uniformDraw(reference), u2 = uniformDraw(reference);
    EXPECT_EQ(sounds[0].event, "entity.item.pickup");
    EXPECT_EQ(sounds[0].category, 7);
    EXPECT_FLOAT_EQ(sounds[0].volume, 0.2f);
    EXPECT_FLOAT_EQ(sounds[0].pitch, std::clamp(((u1 - u2) * 0.7f + 1.0f) * 2.0f, 0.5f, 2.0f));
    s.itemEntities.items().clear();

    // A pickup delay, a spectator and a dead player take nothing.
    drop("coal", 2, -59.0, 5);
    s.pickUpItems();
    EXPECT_EQ(s.itemEntities.items()[0].stack.count, 2);
    s.itemEntities.items()[0].pickupDelay = 0;
    s.levelInfo.gameType = 3;
    s.pickUpItems();
    EXPECT_EQ(s.itemEntities.items()[0].stack.count, 2);
    s.levelInfo.gameType = 0;
    s.dead = true;
    s.pickUpItems();
    EXPECT_EQ(s.itemEntities.items()[0].stack.count, 2);
    s.dead = false;
    s.itemEntities.items().clear();

    // A partial fit: the statistic counts what went in, the rest stays on the ground.
    for (int i = 0; i < Inventory::kMain; ++i) s.inventory.items[i] = ItemStack(item("stone"), 64);
    s.inventory.items[5] = ItemStack(item("coal"), 60);
    drop("coal", 10, -59.5);
    s.pickUpItems();
    EXPECT_EQ(s.itemEntities.items()[0].stack.count, 6);
    EXPECT_EQ(s.statistics["picked_up/coal"], 3 + 4);
    // Nothing fits: no statistic, no sound.
    sounds.clear();
    s.pickUpItems();
    EXPECT_EQ(s.statistics["picked_up/coal"], 7);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(SessionPlayer, MovementStatistics) {
    GameSession& s = playFlat();
    standAt(0.5, 0.5);
    s.statistics.clear();
    s.lastStatValid = false;
    s.exhaustion = 0;
    // The first tick counts time only.
    s.countMovementStats(false);
    EXPECT_EQ(s.statistics["custom/play_time"], 1);
    EXPECT_EQ(s.statistics["custom/total_world_time"], 1);
    EXPECT_EQ(s.statistics["custom/time_since_death"], 1);
    EXPECT_EQ(s.statistics.size(), 3u);
    // 0.25 blocks walked: 25 cm.
    moveBy(0.25, 0, 0);
    s.countMovementStats(false);
    EXPECT_EQ(s.statistics["custom/walk_one_cm"], 25);
    // A teleport of 12 blocks counts nothing.
    moveBy(12, 0, 0);
    s.countMovementStats(false);
    EXPECT_EQ(s.statistics["custom/walk_one_cm"], 25);
    EXPECT_EQ(s.exhaustion, 0.0f);

    // The medium names the statistic; the exhaustion is per block.
    struct Case {
        const char* what;
        std::function<void(Entity&)> set;
        const char* key;
        double exhaustionPerBlock;
    };
    const std::vector<Case> cases = {
        {"under water", [](Entity& e) { e.eyesInWater = e.inWater = true; }, "custom/walk_under_water_one_cm", 0.01},
        {"swimming", [](Entity& e) { e.inWater = true; }, "custom/swim_one_cm", 0.01},
        {"flying", [](Entity& e) { e.flying = true; e.onGround = false; }, "custom/fly_one_cm", 0},
        {"in the air", [](Entity& e) { e.onGround = false; }, nullptr, 0},
        {"sprinting", [](Entity& e) { e.sprinting = true; }, "custom/sprint_one_cm", 0.1},
        {"crouching", [](Entity& e) { e.pose = Pose::Crouching; }, "custom/crouch_one_cm", 0},
    };
    for (const Case& c : cases) {
        s.statistics.clear();
        s.exhaustion = 0;
        Entity saved = s.player;
        c.set(s.player);
        moveBy(0.3, 0, 0.4);  // 0.5 blocks
        s.countMovementStats(false);
        if (c.key) EXPECT_EQ(s.statistics[c.key], 50) << c.what;
        EXPECT_EQ(s.statistics.size(), c.key ? 4u : 3u) << c.what;
        EXPECT_FLOAT_EQ(s.exhaustion, float(c.exhaustionPerBlock * 0.5)) << c.what;
        s.player = saved;
        moveBy(0, 0, 0);
        s.countMovementStats(false);
    }
    // Falling counts the drop; halves round away from zero.
    s.statistics.clear();
    s.player.onGround = false;
    moveBy(0, -0.125, 0);
    s.countMovementStats(false);
    EXPECT_EQ(s.statistics["custom/fall_one_cm"], 13);
    s.player.onGround = true;

    // Jumps: 0.2 sprinting, 0.05 walking, nothing in creative.
    s.statistics.clear();
    moveBy(0, 0, 0);
    s.exhaustion = 0;
    s.player.sprinting = true;
    s.countMovementStats(true);
    EXPECT_FLOAT_EQ(s.exhaustion, 0.2f);
    s.player.sprinting = false;
    s.countMovementStats(true);
    EXPECT_FLOAT_EQ(s.exhaustion, 0.25f);
    EXPECT_EQ(s.statistics["custom/jump"], 2);
    s.levelInfo.gameType = 1;
    s.countMovementStats(true);
    EXPECT_FLOAT_EQ(s.exhaustion, 0.25f);
    EXPECT_EQ(s.statistics["custom/jump"], 3);
}

TEST_F(SessionPlayer, FieldOfViewTargets) {
    GameSession& s = playFlat();
    struct Case {
        const char* what;
        bool zooming, flying, sprinting;
        double scale;
        float from, expected;
    };
    const Case cases[] = {
        {"zoom", true, false, false, 1.0, 1.0f, 0.55f},
        {"flying", false, true, false, 1.0, 1.0f, 1.05f},
        {"sprinting", false, false, true, 1.0, 1.0f, 1.075f},
        {"flying and sprinting", false, true, true, 1.0, 1.0f, (1.0f + 1.1f * 1.15f) / 2},
        {"effects scaled to 0", false, true, true, 0.0, 1.2f, 1.1f},
        {"clamped above", false, false, false, 1.0, 3.0f, 1.5f},
        {"clamped below", true, false, false, 1.0, 0.05f, 0.1f},
    };
    for (const Case& c : cases) {
        s.zooming = c.zooming;
        s.player.flying = c.flying;
        s.player.sprinting = c.sprinting;
        options.fovEffectScale = c.scale;
        s.fovFactor = c.from;
        s.updateFovModifier();
        EXPECT_FLOAT_EQ(s.fovFactor, c.expected) << c.what;
        EXPECT_EQ(s.previousFovFactor, c.from) << c.what;
    }
}

TEST_F(SessionPlayer, BodyAnimation) {
    GameSession& s = playFlat();
    standAt(0.5, 0.5);
    s.player.yaw = 0;
    s.bodyYaw = 0;
    // Walking backwards (yaw 0 looks along +z) keeps the body's yaw; walking sideways turns it.
    moveBy(0, 0, -0.2);
    s.updateBodyAnimation();
    EXPECT_NEAR(s.bodyYaw, 0.0f, 1e-4);
    moveBy(0.2, 0, 0);
    s.updateBodyAnimation();
    EXPECT_NEAR(s.bodyYaw, -27.0f, 1e-4);
    EXPECT_NEAR(s.previousBodyYaw, 0.0f, 1e-4);
    // Standing still: the body follows the head to within 75 degrees, and a fifth more beyond 50.
    moveBy(0, 0, 0);
    s.bodyYaw = 0;
    s.player.yaw = 120;
    s.updateBodyAnimation();
    EXPECT_FLOAT_EQ(s.bodyYaw, 60.0f);
    s.player.yaw = 40;
    s.bodyYaw = 0;
    s.updateBodyAnimation();
    EXPECT_FLOAT_EQ(s.bodyYaw, 0.0f);

    // The cape's anchor lags a quarter of the way, and jumps beyond 10 blocks.
    s.capeX = s.player.position.x - 4;
    s.updateBodyAnimation();
    EXPECT_DOUBLE_EQ(s.previousCapeX, s.player.position.x - 4);
    EXPECT_DOUBLE_EQ(s.capeX, s.player.position.x - 3);
    s.capeX = s.player.position.x - 20;
    s.updateBodyAnimation();
    EXPECT_DOUBLE_EQ(s.previousCapeX, s.player.position.x);
    EXPECT_DOUBLE_EQ(s.capeX, s.player.position.x + 5);

    // Walk, bob and limbs at their rates.
    s.walkDistance = 0;
    s.bob = 0;
    s.limbSpeed = 0;
    s.limbPosition = 0;
    moveBy(0.05, 0, 0);
    s.updateBodyAnimation();
    EXPECT_FLOAT_EQ(s.walkDistance, 0.03f);
    EXPECT_FLOAT_EQ(s.bob, 0.02f);
    EXPECT_FLOAT_EQ(s.limbSpeed, 0.08f);
    EXPECT_FLOAT_EQ(s.limbPosition, 0.08f);
    // In the air the bob falls back.
    s.player.onGround = false;
    moveBy(0.5, 0, 0);
    s.updateBodyAnimation();
    EXPECT_FLOAT_EQ(s.bob, 0.012f);
    EXPECT_FLOAT_EQ(s.previousBob, 0.02f);
    EXPECT_FLOAT_EQ(s.limbSpeed, 0.08f + (1.0f - 0.08f) * 0.4f);

    // The wings a third of the way to their targets; the swim amount in steps of 0.09.
    s.elytraRotX = s.elytraRotY = s.elytraRotZ = 0;
    s.player.pose = Pose::Crouching;
    s.updateBodyAnimation();
    EXPECT_FLOAT_EQ(s.elytraRotX, 0.6981317f * 0.3f);
    EXPECT_FLOAT_EQ(s.elytraRotY, 0.0872665f * 0.3f);
    EXPECT_FLOAT_EQ(s.elytraRotZ, -0.7853982f * 0.3f);
    s.player.pose = Pose::Swimming;
    s.swimAmount = 0.95f;
    s.updateBodyAnimation();
    EXPECT_FLOAT_EQ(s.swimAmount, 1.0f);
    s.player.pose = Pose::Standing;
    s.updateBodyAnimation();
    EXPECT_FLOAT_EQ(s.swimAmount, 0.91f);
}

TEST_F(SessionPlayer, TheElytraGlidesUntilOnePointFromBreaking) {
    GameSession& s = playFlat();
    useKitItems();
    EXPECT_FALSE(s.canGlide());
    const int32_t maxDamage = itemRegistry().items[item("elytra")].maxDamage;
    ASSERT_GT(maxDamage, 1);
    ItemStack elytra(item("elytra"), 1);
    elytra.damage = maxDamage - 2;
    s.inventory.items[Inventory::kChest] = elytra;
    EXPECT_TRUE(s.canGlide());
    s.inventory.items[Inventory::kChest].damage = maxDamage - 1;
    EXPECT_FALSE(s.canGlide());
    // Anywhere else it does nothing; nor does another item in the chest position.
    s.inventory.items[Inventory::kChest] = ItemStack(item("iron_chestplate"), 1);
    s.inventory.items[0] = elytra;
    EXPECT_FALSE(s.canGlide());
}

// The ledge course ahead of the spawn (along +z): a step up at z 1, a second one at z 2, the
// ledge's edge at z 3 (one down) and the flat ground again from z 4.
void buildLedge(GameSession& s) {
    const Block stone = *s.blockRegistry->defaultState("stone");
    for (int x = -3; x <= 3; ++x)
        for (int z = 1; z <= 3; ++z) {
            s.worldRenderer.world.setBlock(x, -60, z, stone);
            if (z == 2) s.worldRenderer.world.setBlock(x, -59, z, stone);
        }
}

TEST_F(SessionPlayer, TheSessionAddsNothingToTheBodysMovement) {
    GameSession& s = playFlat();
    buildLedge(s);
    standAt(0.5, 0.5);
    s.player.yaw = 0;
    Entity twin = s.player;
    window.hold(kKeyW);
    window.hold(kKeySpace);
    MovementInput keys;
    keys.forward = keys.jump = true;
    double highest = -1e9, furthest = -1e9;
    for (int i = 0; i < 40; ++i) {
        tick();
        twin.startTick(keys, s.worldRenderer.world);
        ASSERT_EQ(s.player.position, twin.position) << "tick " << i;
        ASSERT_EQ(s.player.motion, twin.motion) << "tick " << i;
        highest = std::max(highest, s.player.position.y);
        furthest = s.player.position.z;
    }
    EXPECT_GE(highest, -58.0);  // it climbed both steps
    EXPECT_GT(furthest, 4.5);   // and went down beyond the ledge

    // A starving player does not sprint.
    standAt(0.5, -8.5);
    window.release(kKeySpace);
    window.hold(kKeyControl);
    s.foodLevel = 0;
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_FALSE(s.player.sprinting);
    s.foodLevel = 20;
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_TRUE(s.player.sprinting);
}

}  // namespace
}  // namespace drovik
