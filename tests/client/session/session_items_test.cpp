// Using items through interact and the tick on a flat kit world: when eating starts, its ticks,
// sounds and results, remainders, armour, the firework boost, the spyglass, buckets, flint and
// steel and fire charges, ender eyes, a server's share, and the enchantment texts; then the whole
// road with the use button on the real renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/inventory/remote_menu.h"
#include "client/session/session_rules.h"
#include "client/world/block_physics.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class Items : public SessionTest {
protected:
    // A ready flat world; the player on the ground at (0.5, feet, 0.5) looking up at the sky.
    GameSession& play(int mode = 0) {
        GameSession& g = playStanding(mode, 7);
        look(0, -90);
        return g;
    }
    void look(float yaw, float pitch) {
        session->player.yaw = session->player.previousYaw = yaw;
        session->player.pitch = session->player.previousPitch = pitch;
    }
    ItemStack& held() { return session->inventory.items[size_t(session->inventory.selected)]; }
    uint16_t id(const char* item) const { return *session->items->findItem(item); }
    void hold(const char* item, int count = 1) { held() = ItemStack(id(item), count); }
    std::string heldName() { return held().isEmpty() ? "" : held().info().name; }
    std::string nameAt(int x, int y, int z) const { return session->blockRegistry->blockOf(at(x, y, z)).name; }
    std::string valueAt(int x, int y, int z, const char* property) const {
        return std::string(session->blockRegistry->propertyValue(at(x, y, z), property));
    }
    // One frame of the use key held (its cooldown over first).
    void use() {
        session->useCooldown = 0;
        window.holdButton(kUseButton);
        session->interact(0.05, true);
    }
    void release() {
        window.releaseButton(kUseButton);
        session->interact(0.05, true);
    }
    // The block one ahead of the feet (south), aimed at on its north face.
    void aimAhead() { look(0, 40); }
    size_t soundCount() const { return sounds.size(); }
    void fillInventory() {
        for (int slot = 0; slot < Inventory::kMain; ++slot)
            if (slot != session->inventory.selected) session->inventory.items[size_t(slot)] = ItemStack(id("dirt"), 64);
    }
};

TEST_F(Items, WhenEatingStarts) {
    struct Case {
        const char* what;
        int mode;
        const char* food;
        int foodLevel;
        bool starts;
    } cases[] = {
        {"full, survival", 0, "bread", 20, false}, {"hungry, survival", 0, "bread", 19, true},
        {"full, creative", 1, "bread", 20, true},  {"full, may always be eaten", 0, "golden_apple", 20, true},
        {"not consumable", 0, "apple", 10, false},
    };
    GameSession& s = play();
    for (const Case& c : cases) {
        s.setGameMode(c.mode);
        s.stopUsingItem();
        s.foodLevel = c.foodLevel;
        hold(c.food);
        use();
        EXPECT_EQ(s.usingItem, c.starts) << c.what;
        if (c.starts) {
            EXPECT_EQ(s.usingItemSlot, s.inventory.selected) << c.what;
            EXPECT_EQ(s.useTicksTotal, 32) << c.what;
            EXPECT_DOUBLE_EQ(s.useCooldown, 0.25) << c.what;
        }
        release();
    }
}

TEST_F(Items, EatingTakesItsTicksSoundsAndGivesFood) {
    GameSession& s = play();
    s.foodLevel = 10;
    s.saturation = 1;
    hold("bread", 3);
    use();
    ASSERT_TRUE(s.usingItem);
    // The periodic sound with 24, 20, 16, 12, 8 and 4 ticks left.
    std::vector<int> soundedAt;
    for (int tick = 1; tick <= 31; ++tick) {
        const int left = s.useTicksLeft;
        const size_t before = soundCount();
        s.tickUsingItem();
        if (soundCount() > before) soundedAt.push_back(left);
    }
    EXPECT_EQ(soundedAt, (std::vector<int>{24, 20, 16, 12, 8, 4}));
    EXPECT_TRUE(s.usingItem);
    EXPECT_EQ(s.foodLevel, 10);
    // The 32nd tick completes: the use sound, the eating sound, food and saturation, the burp.
    sounds.clear();
    s.tickUsingItem();
    EXPECT_FALSE(s.usingItem);
    EXPECT_EQ(s.usingItemSlot, -1);
    EXPECT_EQ(s.foodLevel, 15);
    EXPECT_FLOAT_EQ(s.saturation, 3.4f);
    EXPECT_EQ(held().count, 2);
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].event, "entity.generic.eat");
    EXPECT_EQ(sounds[1].category, 6);
    EXPECT_EQ(sounds[2].event, "entity.player.burp");

    // Let go on tick 31: nothing.
    use();
    ASSERT_TRUE(s.usingItem);
    for (int tick = 1; tick <= 30; ++tick) s.tickUsingItem();
    s.useKeyHeld = false;
    s.tickUsingItem();
    EXPECT_FALSE(s.usingItem);
    EXPECT_EQ(s.foodLevel, 15);
    EXPECT_EQ(held().count, 2);
    // Another slot, or the stack gone, ends it too.
    use();
    s.inventory.selected = (s.inventory.selected + 1) % 9;
    s.tickUsingItem();
    EXPECT_FALSE(s.usingItem);
}

TEST_F(Items, FoodAndSaturationByTheirFormulas) {
    struct Case {
        const char* food;
        int foodLevel;
        float saturation;
        int newFood;
        float newSaturation;
    } cases[] = {
        {"bread", 10, 1.0f, 15, 3.4f},
        {"bread", 18, 19.0f, 20, 20.0f},
        {"golden_apple", 20, 5.0f, 20, 14.6f},
        {"golden_apple", 3, 0.0f, 7, 7.0f},
    };
    GameSession& s = play(1);
    for (const Case& c : cases) {
        s.foodLevel = c.foodLevel;
        s.saturation = c.saturation;
        hold(c.food);
        s.startUsingItem();
        s.useKeyHeld = true;
        for (int tick = 0; tick < 32 && s.usingItem; ++tick) s.tickUsingItem();
        EXPECT_EQ(s.foodLevel, c.newFood) << c.food << " " << c.foodLevel;
        EXPECT_FLOAT_EQ(s.saturation, c.newSaturation) << c.food << " " << c.foodLevel;
        EXPECT_EQ(held().count, 1) << "creative keeps the food";
    }
}

TEST_F(Items, APotionLeavesItsBottle) {
    GameSession& s = play();
    const auto drink = [&] {
        s.startUsingItem();
        s.useKeyHeld = true;
        for (int tick = 0; tick < 32 && s.usingItem; ++tick) s.tickUsingItem();
    };
    // From a stack of one: the bottle in its slot.
    hold("potion", 1);
    drink();
    EXPECT_EQ(heldName(), "glass_bottle");
    EXPECT_EQ(held().count, 1);
    // From a stack of two: one potion stays, the bottle goes elsewhere.
    hold("potion", 2);
    drink();
    EXPECT_EQ(heldName(), "potion");
    EXPECT_EQ(held().count, 1);
    const int bottle = s.inventory.findStack(ItemStack(id("glass_bottle"), 1));
    ASSERT_GE(bottle, 0);
    EXPECT_NE(bottle, s.inventory.selected);
    // With the inventory full: thrown.
    fillInventory();
    hold("potion", 2);
    const size_t dropped = s.itemEntities.items().size();
    drink();
    ASSERT_EQ(s.itemEntities.items().size(), dropped + 1);
    EXPECT_EQ(s.itemEntities.items().back().stack.info().name, "glass_bottle");
    // Its sounds are the drink's: "drink" at volume 0.5.
    EXPECT_GE(soundsNamed("entity.generic.drink"), 3u);
}

TEST_F(Items, ArmourIsPutOnBeforeAChestOpens) {
    GameSession& s = play();
    place(0, feet, 2, "chest");
    aimAhead();
    s.castLookRay();
    ASSERT_TRUE(s.target.hit);
    hold("iron_helmet");
    s.inventory.items[Inventory::kHead] = ItemStack(id("leather_chestplate"), 1);
    use();
    EXPECT_EQ(s.inventory.items[Inventory::kHead].info().name, "iron_helmet");
    EXPECT_EQ(heldName(), "leather_chestplate");
    EXPECT_DOUBLE_EQ(s.useCooldown, 0.5);
    EXPECT_FALSE(s.containerOpened);
    EXPECT_EQ(soundsNamed("item.armor.equip_generic"), 1u);
}

TEST_F(Items, TheFireworkBoostsOnlyAGlidingPlayer) {
    GameSession& s = play();
    hold("firework_rocket", 3);
    use();
    EXPECT_EQ(held().count, 3);
    EXPECT_EQ(s.player.rocketBoostTicks, 0);
    for (const uint32_t seed : {1u, 2u, 99u}) {
        s.player.gliding = true;
        s.random.seed(seed);
        std::mt19937 copy = s.random;
        const float r1 = uniformDraw(copy), r2 = uniformDraw(copy);
        const int count = held().count;
        use();
        EXPECT_EQ(s.player.rocketBoostTicks, int(r1 * 6) + int(r2 * 7) + 10) << seed;
        EXPECT_EQ(held().count, count - 1);
        EXPECT_DOUBLE_EQ(s.useCooldown, 0.5);
    }
    EXPECT_EQ(soundsNamed("entity.firework_rocket.launch"), 3u);
}

TEST_F(Items, TheSpyglass) {
    GameSession& s = play();
    hold("spyglass");
    use();
    EXPECT_TRUE(s.zooming);
    EXPECT_EQ(s.statistics["used/spyglass"], 1);
    EXPECT_EQ(soundsNamed("item.spyglass.use"), 1u);
    use();
    EXPECT_TRUE(s.zooming);
    release();
    EXPECT_FALSE(s.zooming);
    EXPECT_EQ(soundsNamed("item.spyglass.stop_using"), 1u);
    // Losing the input stops it too.
    use();
    s.interact(0.05, false);
    EXPECT_FALSE(s.zooming);
    EXPECT_EQ(soundsNamed("item.spyglass.stop_using"), 2u);
    EXPECT_EQ(s.statistics["used/spyglass"], 2);
    // A lever ahead takes the use first.
    place(0, feet, 2, "lever[face=floor]");
    aimAhead();
    release();
    s.castLookRay();
    ASSERT_TRUE(s.target.hit);
    ASSERT_EQ(s.target.z, 2);
    use();
    EXPECT_FALSE(s.zooming);
    EXPECT_EQ(valueAt(0, feet, 2, "powered"), "true");
}

TEST_F(Items, BucketsFillAndEmpty) {
    GameSession& s = play();
    look(0, 0);
    const int eye = int(std::floor(feet + 1.62));
    // Flowing water is passed; the source behind fills the bucket.
    place(0, eye, 2, "water[level=3]");
    place(0, eye, 3, "water[level=0]");
    hold("bucket");
    use();
    EXPECT_EQ(heldName(), "water_bucket");
    EXPECT_EQ(at(0, eye, 3), 0);
    EXPECT_EQ(soundsNamed("item.bucket.fill"), 1u);
    // Emptied against a wall: into the cell before it.
    place(0, eye, 2, "air");
    place(0, eye, 4, "stone");
    use();
    EXPECT_EQ(heldName(), "bucket");
    EXPECT_EQ(nameAt(0, eye, 3), "water");
    EXPECT_EQ(valueAt(0, eye, 3, "level"), "0");
    // Into a slab that can hold water.
    place(0, eye, 3, "oak_slab");
    hold("water_bucket");
    use();
    EXPECT_EQ(valueAt(0, eye, 3, "waterlogged"), "true");
    // And out of it again.
    use();
    EXPECT_EQ(valueAt(0, eye, 3, "waterlogged"), "false");
    EXPECT_EQ(heldName(), "water_bucket");
    // In the nether water boils away: an empty bucket, no water.
    place(0, eye, 3, "air");
    s.dimension = 1;
    use();
    s.dimension = 0;
    EXPECT_EQ(heldName(), "bucket");
    EXPECT_EQ(at(0, eye, 3), 0);
    EXPECT_EQ(soundsNamed("block.fire.extinguish"), 1u);
}

TEST_F(Items, TheHeldBucketsExchange) {
    struct Case {
        const char* what;
        int mode, count;
        bool full;
        const char* heldAfter;
        int countAfter;
        bool elsewhere, thrown;
    } cases[] = {
        {"one", 0, 1, false, "water_bucket", 1, false, false},
        {"two", 0, 2, false, "bucket", 1, true, false},
        {"two, inventory full", 0, 2, true, "bucket", 1, false, true},
        {"creative", 1, 1, false, "bucket", 1, false, false},
    };
    GameSession& s = play();
    look(0, 0);
    const int eye = int(std::floor(feet + 1.62));
    for (const Case& c : cases) {
        for (ItemStack& stack : s.inventory.items) stack = ItemStack();
        if (c.full) fillInventory();
        s.setGameMode(c.mode);
        place(0, eye, 2, "water[level=0]");
        hold("bucket", c.count);
        const size_t thrown = s.itemEntities.items().size();
        use();
        EXPECT_EQ(heldName(), c.heldAfter) << c.what;
        EXPECT_EQ(held().count, c.countAfter) << c.what;
        const int slot = s.inventory.findStack(ItemStack(id("water_bucket"), 1));
        EXPECT_EQ(slot >= 0 && slot != s.inventory.selected, c.elsewhere) << c.what;
        EXPECT_EQ(s.itemEntities.items().size(), thrown + (c.thrown ? 1 : 0)) << c.what;
    }
}

TEST_F(Items, MilkingNeedsABlockBehindTheCow) {
    GameSession& s = play();
    look(0, 0);
    const int eye = int(std::floor(feet + 1.62));
    ASSERT_TRUE(s.mobs);
    ASSERT_NE(s.mobs->spawn("cow", 0.5, feet, 2.5, true), nullptr);
    hold("bucket");
    // Open air behind, or a block beyond the bucket's 5.0 (its near face 5.5 from the eye): nothing.
    use();
    EXPECT_EQ(heldName(), "bucket");
    place(0, eye, 6, "stone");
    use();
    EXPECT_EQ(heldName(), "bucket");
    // A block within 5 behind it: milk.
    place(0, eye, 5, "stone");
    use();
    EXPECT_EQ(heldName(), "milk_bucket");
    EXPECT_EQ(soundsNamed("entity.cow.milk"), 1u);
}

TEST_F(Items, FireItems) {
    GameSession& s = play();
    aimAhead();
    // Flint and steel on TNT primes it, silently, and wears.
    place(0, feet, 2, "tnt");
    hold("flint_and_steel");
    use();
    EXPECT_EQ(at(0, feet, 2), 0);
    ASSERT_EQ(s.blockPhysics->primedTnt().size(), 1u);
    EXPECT_EQ(s.blockPhysics->primedTnt()[0].fuse, 80);
    EXPECT_EQ(soundsNamed("item.flintandsteel.use"), 0u);
    EXPECT_EQ(held().damage, 1);
    s.blockPhysics->removePrimedTnt([](const PrimedTnt&) { return true; });
    // An unlit, dry campfire lights; a lit one gets fire beside the clicked face (its north side,
    // below the low block's top).
    place(0, feet, 2, "campfire[lit=false]");
    look(0, 46);
    use();
    EXPECT_EQ(valueAt(0, feet, 2, "lit"), "true");
    EXPECT_EQ(soundsNamed("item.flintandsteel.use"), 1u);
    s.castLookRay();
    ASSERT_TRUE(s.target.hit);
    const int face = s.target.face;
    use();
    static constexpr int kOffsets[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    EXPECT_EQ(nameAt(kOffsets[face][0], feet + kOffsets[face][1], 2 + kOffsets[face][2]), "fire") << face;
    EXPECT_EQ(held().damage, 3);
    // A waterlogged one stays out.
    place(0, feet, 2, "campfire[lit=false,waterlogged=true]");
    place(0, feet, 1, "air");
    use();
    EXPECT_EQ(valueAt(0, feet, 2, "lit"), "false");
    // A fire charge is used up.
    place(0, feet, 1, "air");
    place(0, feet, 2, "candle");
    aimAhead();
    hold("fire_charge", 2);
    use();
    EXPECT_EQ(valueAt(0, feet, 2, "lit"), "true");
    EXPECT_EQ(held().count, 1);
    EXPECT_EQ(soundsNamed("item.firecharge.use"), 1u);
}

TEST_F(Items, AnEyeGoesOnlyIntoAnEmptyFrame) {
    play();
    aimAhead();
    place(0, feet, 2, "end_portal_frame[eye=false]");
    hold("ender_eye", 2);
    use();
    EXPECT_EQ(valueAt(0, feet, 2, "eye"), "true");
    EXPECT_EQ(held().count, 1);
    EXPECT_EQ(soundsNamed("block.end_portal_frame.fill"), 1u);
    // A frame with an eye goes on to the block use: nothing is placed or used.
    use();
    EXPECT_EQ(held().count, 1);
    EXPECT_EQ(soundsNamed("block.end_portal_frame.fill"), 1u);
}

TEST_F(Items, OnAServerTheUseStartsHereAndTheServerTellsTheResult) {
    GameSession& s = play();
    playOnServer();
    s.foodLevel = 10;
    hold("bread", 2);
    use();
    EXPECT_EQ(server.starting("use item").size(), 1u);
    ASSERT_TRUE(s.usingItem);
    for (int tick = 0; tick < 32; ++tick) s.tickUsingItem();
    EXPECT_FALSE(s.usingItem);
    EXPECT_EQ(s.foodLevel, 10);
    EXPECT_EQ(held().count, 2);
    release();
    EXPECT_EQ(server.starting("action 5").size(), 1u);
}

TEST_F(Items, EnchantmentTexts) {
    GameSession& s = play();
    EXPECT_EQ(s.enchantmentText(0, 1), "?");
    playOnServer();
    server.enchantmentNames = {"zuriredev:sharpness", "zuriredev:channeling", "unbreaking"};
    const std::string sharpness = s.translation("enchantment.zuriredev.sharpness");
    EXPECT_EQ(s.enchantmentText(0, 1), sharpness);
    EXPECT_EQ(s.enchantmentText(0, 3), sharpness + " " + s.translation("enchantment.level.3"));
    EXPECT_EQ(s.enchantmentText(0, -2), sharpness + " " + s.translation("enchantment.level.-2"));
    EXPECT_EQ(s.enchantmentText(1, 1),
              s.translation("enchantment.zuriredev.channeling") + " " + s.translation("enchantment.level.1"));
    EXPECT_EQ(s.enchantmentText(2, 1), s.translation("enchantment.zuriredev.unbreaking"));
    EXPECT_EQ(s.enchantmentText(3, 1), "?");
    EXPECT_EQ(s.enchantmentText(-1, 1), "?");
}

// With the use button through the session's frames on the real renderer: flint and steel on the
// inside floor of an obsidian frame lights it and the player standing in it reaches the nether;
// twelve ender eyes open the End's portal; bread held for 32 ticks feeds.
TEST_F(Items, TheUseButtonLightsAPortalFillsAFrameRingAndFeeds) {
    GameSession& s = play();
    LogCapture log;
    // A frame along x two blocks south, its floor at the feet's level.
    for (int i = -1; i <= 2; ++i)
        for (int k = -1; k <= 3; ++k)
            place(i, feet + k, 3, i == -1 || i == 2 || k == -1 || k == 3 ? "obsidian" : "air");
    // Looking at the floor block's top from in front of the frame.
    stand(0.5, feet, 1.5);
    look(0, 40);
    s.castLookRay();
    ASSERT_TRUE(s.target.hit);
    ASSERT_EQ(s.target.y, feet - 1);
    ASSERT_EQ(s.target.z, 3);
    ASSERT_EQ(s.target.face, 2);
    hold("flint_and_steel");
    window.holdButton(kUseButton);
    frame(0.05);
    window.releaseButton(kUseButton);
    frame(0.05);
    EXPECT_EQ(nameAt(0, feet + 1, 3), "nether_portal");
    // In: 80 ticks later the nether.
    stand(1.0, feet, 3.5);
    for (int i = 0; i < 100 && s.dimension == 0; ++i) frame(0.05);
    EXPECT_EQ(s.dimension, 1);
    EXPECT_EQ(log.starting("travelling to the Nether at ").size(), 1u);
    jobs.clear();
    s.travelTo(0, 0.5, feet, 0.5, false);
    jobs.clear();
    ASSERT_TRUE(loadSpawnArea(0.05, 2000));

    // Twelve eyes, each into its frame with the button.
    std::vector<std::array<int, 3>> frames;
    for (int k = -1; k <= 1; ++k)
        for (const auto& [dx, dz] : {std::pair{2, k}, std::pair{-2, k}, std::pair{k, 2}, std::pair{k, -2}})
            frames.push_back({20 + dx, feet, 20 + dz});
    for (const auto& f : frames) place(f[0], f[1], f[2], "end_portal_frame[eye=false]");
    hold("ender_eye", 12);
    for (const auto& f : frames) {
        // From above the frame, looking straight down at its top.
        stand(f[0] + 0.5, feet + 1, f[2] + 0.5);
        look(0, 90);
        window.holdButton(kUseButton);
        frame(0.05);
        window.releaseButton(kUseButton);
        frame(0.05);
    }
    EXPECT_EQ(held().count, 0);
    EXPECT_EQ(nameAt(20, feet, 20), "end_portal");
    EXPECT_EQ(soundsNamed("block.end_portal.spawn"), 1u);

    // Bread, held 32 ticks.
    stand(0.5, feet, 0.5);
    look(0, -90);
    s.foodLevel = 10;
    hold("bread", 1);
    window.holdButton(kUseButton);
    for (int i = 0; i < 40 && s.foodLevel == 10; ++i) frame(0.05);
    window.releaseButton(kUseButton);
    EXPECT_EQ(s.foodLevel, 15);
    EXPECT_TRUE(held().isEmpty());
}

}  // namespace
}  // namespace drovik
