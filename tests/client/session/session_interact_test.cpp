// Targeting and the attack and use keys through the harness window: air swings, the entity reach
// cut by a block, one hit per press, creative breaking (never the bottom layer), adventure,
// the use toggle, a server's use-item and use-on-block requests, crouching with an item, the
// boxes of a server's entities and pick-block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/world/redstone.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

// A server's entity standing still at (x, y, z).
RemoteEntity entityAt(const char* type, double x, double y, double z) {
    RemoteEntity e;
    e.type = type;
    e.x = e.previousX = x;
    e.y = e.previousY = y;
    e.z = e.previousZ = z;
    return e;
}

class Interact : public SessionTest {
protected:
    // A ready flat world in that mode; the player stands at (0.5, feet, 0) looking south (+z)
    // level, so its eyes at feet + 1.62 lie in block row `eyeY`. Swings and sounds are counted.
    GameSession& play(int mode, bool remote = false) {
        GameSession& g = playFlat(mode);
        feet = int(std::floor(g.player.position.y));
        eyeY = int(std::floor(feet + 1.62));
        stand(0.5, feet, 0.0);
        look(0, 0);
        g.handSwing = [this] { ++swings; };
        if (remote) playOnServer();
        return g;
    }
    void look(float yaw, float pitch) {
        session->player.yaw = session->player.previousYaw = yaw;
        session->player.pitch = session->player.previousPitch = pitch;
    }
    void hold(const char* item, int count = 1) {
        session->inventory.items[size_t(session->inventory.selected)] = ItemStack(*session->items->findItem(item), count);
    }
    // Frames of 1/16 s (four make the repeat time exactly) with the input.
    void frames(int n) {
        for (int i = 0; i < n; ++i) session->interact(0.0625, true);
    }
    size_t soundsStarting(const std::string& prefix) const {
        return size_t(std::count_if(sounds.begin(), sounds.end(),
                                    [&](const RecordedSound& s) { return s.event.rfind(prefix, 0) == 0; }));
    }
    Mob& zombie(double x, double y, double z) {
        if (!session->mobs) session->mobs = std::make_unique<Mobs>(MobHooks{}, 7);
        Mob* mob = session->mobs->spawn("zombie", x, y, z, true);
        EXPECT_NE(mob, nullptr);
        return *mob;
    }

    int swings = 0;
    int feet = 0, eyeY = 0;
};

TEST_F(Interact, NothingWithinReachSwingsInTheAirAtThePressAndEveryQuarterSecond) {
    GameSession& g = play(0);
    look(0, -90);  // the open sky
    window.holdButton(kAttackButton);
    frames(1);
    EXPECT_FALSE(g.target.hit);
    EXPECT_EQ(swings, 1);  // at the press
    frames(8);  // again at 0.25 and 0.5 s
    EXPECT_EQ(swings, 3);
    window.releaseButton(kAttackButton);
    frames(1);
    window.holdButton(kAttackButton);
    frames(1);  // a new press swings at once
    EXPECT_EQ(swings, 4);
}

TEST_F(Interact, AnEntityBehindANearerBlockIsNotAttacked) {
    GameSession& g = play(0);
    // The zombie's front 2.5 away; a block 2 away at the eyes cuts the reach.
    Mob& mob = zombie(0.5, feet, 2.8);
    const float full = mob.health;
    window.holdButton(kAttackButton);
    place(0, eyeY, 2, "stone");
    frames(1);
    ASSERT_TRUE(g.target.hit);
    EXPECT_NEAR(g.target.distance, 2.0, 1e-9);
    EXPECT_EQ(g.mobs->find(mob.id)->health, full);
    EXPECT_EQ(soundsStarting("entity.player.attack"), 0u);
    // Without the block the same press hits (a new press: the first still mines the stone).
    window.releaseButton(kAttackButton);
    frames(1);
    place(0, eyeY, 2, "air");
    window.holdButton(kAttackButton);
    frames(1);
    EXPECT_LT(g.mobs->find(mob.id)->health, full);
    EXPECT_EQ(soundsStarting("entity.player.attack"), 1u);
}

TEST_F(Interact, HoldingAttackOnAMobHitsOncePerPress) {
    GameSession& g = play(0);
    Mob& mob = zombie(0.5, feet, 2.0);
    window.holdButton(kAttackButton);
    frames(8);
    EXPECT_EQ(soundsStarting("entity.player.attack"), 1u);
    EXPECT_EQ(swings, 1);
    EXPECT_EQ(g.attackStrengthTicks, 0);
    EXPECT_FALSE(g.mining);
    window.releaseButton(kAttackButton);
    frames(1);
    window.holdButton(kAttackButton);
    frames(1);
    EXPECT_EQ(soundsStarting("entity.player.attack"), 2u);
    EXPECT_GT(g.statistics["custom/damage_dealt"], 0);
    (void)mob;
}

TEST_F(Interact, CreativeBreaksEveryQuarterSecondButNeverTheBottomLayer) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "server" : "local");
        GameSession& g = play(1, remote);
        for (int z = 1; z <= 4; ++z) place(0, eyeY, z, "stone");
        window.holdButton(kAttackButton);
        frames(9);  // at 0, 0.25 and 0.5 s
        window.releaseButton(kAttackButton);
        EXPECT_EQ(at(0, eyeY, 1), 0);
        EXPECT_EQ(at(0, eyeY, 2), 0);
        EXPECT_EQ(at(0, eyeY, 3), 0);
        EXPECT_EQ(at(0, eyeY, 4), state("stone"));
        EXPECT_EQ(g.statistics["mined/stone"], 3);
        EXPECT_EQ(server.starting("dig 0 ").size(), remote ? 3u : 0u);
        // Standing on the bottom layer's block, looking down: it stays, and no digging starts.
        server.requests.clear();
        for (int y = -63; y < feet; ++y) place(0, y, 0, "air");
        stand(0.5, -63, 0.5);
        look(0, 90);
        frames(1);
        ASSERT_TRUE(g.target.hit);
        ASSERT_EQ(g.target.y, -64);
        window.holdButton(kAttackButton);
        frames(9);
        window.releaseButton(kAttackButton);
        EXPECT_NE(at(0, -64, 0), 0);
        EXPECT_TRUE(server.starting("dig").empty());
        stop();
        server.requests.clear();
    }
}

TEST_F(Interact, AdventureActsOnEntitiesOnlyOnAServer) {
    // A local adventure world: no swing, no mining, no hit.
    {
        GameSession& g = play(2);
        Mob& mob = zombie(0.5, feet, 2.0);
        const float full = mob.health;
        window.holdButton(kAttackButton);
        frames(6);
        EXPECT_EQ(swings, 0);
        EXPECT_EQ(g.mobs->find(mob.id)->health, full);
        window.releaseButton(kAttackButton);
        stop();
    }
    // On a server: the attack request and an interaction; a block is left alone.
    GameSession& g = play(2, true);
    server.entityRecords[5] = entityAt("player", 0.5, feet, 2.0);
    window.holdButton(kAttackButton);
    frames(3);
    window.releaseButton(kAttackButton);
    EXPECT_EQ(server.starting("attack"), (std::vector<std::string>{"attack 5"}));
    window.holdButton(kUseButton);
    frames(1);
    window.releaseButton(kUseButton);
    ASSERT_EQ(server.starting("interact").size(), 1u);
    EXPECT_EQ(server.starting("interact")[0].rfind("interact 5 0 1.62 ", 0), 0u) << server.starting("interact")[0];
    server.entityRecords.clear();
    server.requests.clear();
    place(0, eyeY, 2, "stone");
    window.holdButton(kAttackButton);
    window.holdButton(kUseButton);
    frames(6);
    EXPECT_TRUE(server.starting("dig").empty());
    EXPECT_TRUE(server.starting("use on").empty());
    EXPECT_EQ(at(0, eyeY, 2), state("stone"));
    (void)g;
}

TEST_F(Interact, ToggleUseKeepsTheKeyDownUntilTheNextPress) {
    GameSession& g = play(0);
    options.toggleUse = true;
    look(0, -90);
    window.holdButton(kUseButton);
    frames(1);
    window.releaseButton(kUseButton);
    frames(3);
    EXPECT_TRUE(g.useKeyHeld);
    window.holdButton(kUseButton);
    frames(1);
    window.releaseButton(kUseButton);
    frames(1);
    EXPECT_FALSE(g.useKeyHeld);
    // Without the input the key states go.
    window.holdButton(kUseButton);
    frames(1);
    g.interact(0.05, false);
    EXPECT_FALSE(g.useKeyHeld);
    EXPECT_FALSE(g.useToggled);
    options.toggleUse = false;
}

TEST_F(Interact, AServerUseItemRequestAndItsReleaseOncePerPress) {
    GameSession& g = play(0, true);
    place(0, eyeY, 2, "stone");
    hold("bucket");
    window.holdButton(kUseButton);
    frames(1);
    EXPECT_EQ(server.starting("use item"), (std::vector<std::string>{"use item 0 0"}));
    EXPECT_TRUE(server.starting("use on").empty());  // the block use waits 0.25 s
    frames(3);
    EXPECT_TRUE(server.starting("use on").empty());
    frames(1);
    // The hit point is the block's own: (0.5, 0.62, 0) on its north face.
    EXPECT_EQ(server.starting("use on"), (std::vector<std::string>{"use on 0 " + std::to_string(eyeY) + " 2 face 5 at 0.5 0.62 0"}));
    frames(10);
    EXPECT_EQ(server.starting("use item").size(), 1u);
    window.releaseButton(kUseButton);
    frames(2);
    EXPECT_EQ(server.starting("action"), (std::vector<std::string>{"action 5"}));
    EXPECT_FALSE(g.useItemSent);
}

TEST_F(Interact, CrouchingWithAnItemSkipsTheBlocksOwnUse) {
    struct Case {
        const char* what;
        bool remote, crouching, holding;
        bool leverFlipped, stonePlaced, serverSwing;
    };
    const Case cases[] = {
        {"local, standing with an item", false, false, true, true, false, false},
        {"local, crouching with an item", false, true, true, false, true, false},
        {"local, crouching with an empty hand", false, true, false, true, false, false},
        {"server, standing with an item", true, false, true, false, false, true},
        {"server, crouching with an item", true, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSession& g = play(0, c.remote);
        g.redstone = std::make_unique<Redstone>(
            g.worldRenderer.world, Redstone::Hooks{.setBlock = [&g](int x, int y, int z, Block b) { g.setBlock(x, y, z, b); }}, 7);
        // A lever on the floor two blocks ahead, looked at from above (the kit's lever is a low
        // box on its cell's floor).
        place(0, feet, 2, "lever[face=floor,facing=north,powered=false]");
        look(0, 31.92f);
        frames(1);
        ASSERT_TRUE(g.target.hit);
        ASSERT_EQ(g.target.z, 2);
        ASSERT_EQ(g.target.y, feet);
        ASSERT_EQ(g.target.face, 2);
        if (c.holding) hold("stone", 5);
        g.player.crouching = c.crouching;
        window.holdButton(kUseButton);
        frames(1);
        window.releaseButton(kUseButton);
        EXPECT_EQ(g.blockRegistry->propertyValue(at(0, feet, 2), "powered") == "true", c.leverFlipped);
        EXPECT_EQ(at(0, eyeY, 2) == state("stone"), c.stonePlaced);
        EXPECT_EQ(!server.starting("swing").empty(), c.serverSwing);
        if (c.remote) EXPECT_EQ(server.starting("use on").size(), 1u);
        g.player.crouching = false;
        stop();
        server.requests.clear();
        swings = 0;
    }
}

TEST_F(Interact, TheBoxesOfAServersEntities) {
    GameSession& g = play(0, true);
    server.variants["wide"] = PaintingSize{2, 1};
    server.variants["small"] = PaintingSize{1, 1};
    const std::array<double, 3> south = {0, 0, 1}, east = {1, 0, 0}, down = {0, -1, 0};
    struct Case {
        const char* what;
        RemoteEntity entity;
        std::array<double, 3> origin, direction;
        double distance;  // -1: missed
    };
    const auto at = entityAt;
    RemoteEntity crouching = at("player", 0, 0, 3);
    crouching.crouching = true;
    RemoteEntity frameNorth = at("item_frame", 0, 1, 3);
    frameNorth.facing = 2;
    RemoteEntity frameUp = at("glow_item_frame", 0, 1, 3);
    frameUp.facing = 1;
    RemoteEntity wide = at("painting", 0, 1, 3);
    wide.facing = 2;
    wide.paintingVariant = "wide";
    RemoteEntity small = wide;
    small.paintingVariant = "small";
    RemoteEntity unknownVariant = wide;
    unknownVariant.paintingVariant = "nothing";
    RemoteEntity sideways = wide;
    sideways.facing = 5;  // east: thin along x, its width along z
    const Case cases[] = {
        {"a standing player at 1.6", at("player", 0, 0, 3), {0, 1.6, 0}, south, 2.7},
        {"a crouching player at 1.6", crouching, {0, 1.6, 0}, south, -1},
        {"a crouching player at 1.4", crouching, {0, 1.4, 0}, south, 2.7},
        {"a frame facing north, thin along z", frameNorth, {0.3, 1.3, 0}, south, 3 - 0.015625},
        {"a frame facing up, thin along y", frameUp, {0.3, 1.0, 0}, south, 3 - 0.375},
        {"a frame facing up from above", frameUp, {0.3, 5, 3.2}, down, 5 - 1 - 0.015625},
        {"a wide painting 0.9 off its centre", wide, {0.9, 1.3, 0}, south, 3 - 0.015625},
        {"a small painting 0.9 off its centre", small, {0.9, 1.3, 0}, south, -1},
        {"a painting of an unknown variant", unknownVariant, {0, 1.3, 0}, south, -1},
        {"a painting facing east, from the west", sideways, {-3, 1.3, 3.9}, east, 3 - 0.015625},
        {"an entity type without a box", at("zombie", 0, 0, 3), {0, 1, 0}, south, -1},
    };
    for (const Case& c : cases) {
        server.entityRecords.clear();
        server.entityRecords[11] = c.entity;
        double distance = -1;
        const int32_t id = g.pickRemoteEntity(c.origin, c.direction, 10.0, &distance);
        if (c.distance < 0) {
            EXPECT_EQ(id, -1) << c.what;
        } else {
            EXPECT_EQ(id, 11) << c.what;
            EXPECT_NEAR(distance, c.distance, 1e-9) << c.what;
        }
    }
    // A type the entity box table knows; the nearer of two; beyond the reach nothing.
    g.entityBox = [](const std::string& type, float& width, float& height) {
        if (type != "zombie") return false;
        width = 0.6f, height = 1.95f;
        return true;
    };
    server.entityRecords.clear();
    server.entityRecords[3] = at("zombie", 0, 0, 6);
    server.entityRecords[4] = at("zombie", 0, 0, 3);
    double distance = 0;
    EXPECT_EQ(g.pickRemoteEntity({0, 1, 0}, south, 10.0, &distance), 4);
    EXPECT_NEAR(distance, 2.7, 1e-6);
    EXPECT_EQ(g.pickRemoteEntity({0, 1, 0}, south, 2.0), -1);
    // A local world has no server entities.
    g.multiplayerConnected = false;
    EXPECT_EQ(g.pickRemoteEntity({0, 1, 0}, south, 10.0), -1);
}

TEST_F(Interact, PickBlockSelectsFetchesOrInCreativePutsOne) {
    GameSession& g = play(0);
    const Block stone = state("stone");
    const uint16_t stoneItem = *g.items->findItem("stone");
    // In the hotbar: selected.
    g.inventory.items[4] = ItemStack(stoneItem, 3);
    g.pickBlock(stone);
    EXPECT_EQ(g.inventory.selected, 4);
    // In the main storage: brought into the hotbar.
    g.inventory.items = {};
    g.inventory.selected = 0;
    g.inventory.items[20] = ItemStack(stoneItem, 7);
    g.pickBlock(stone);
    EXPECT_EQ(g.inventory.items[size_t(g.inventory.selected)].id, stoneItem);
    EXPECT_EQ(g.inventory.items[size_t(g.inventory.selected)].count, 7);
    EXPECT_TRUE(g.inventory.items[20].isEmpty());
    // Missing: nothing in survival, one in creative.
    g.inventory.items = {};
    g.pickBlock(stone);
    for (const ItemStack& s : g.inventory.items) EXPECT_TRUE(s.isEmpty());
    g.levelInfo.gameType = 1;
    g.pickBlock(stone);
    EXPECT_EQ(g.inventory.items[size_t(g.inventory.selected)].id, stoneItem);
    EXPECT_EQ(g.inventory.items[size_t(g.inventory.selected)].count, 1);
    // A block without an item: nothing.
    g.inventory.items = {};
    g.pickBlock(state("water"));
    for (const ItemStack& s : g.inventory.items) EXPECT_TRUE(s.isEmpty());
    g.levelInfo.gameType = 0;
}

// The real frame on the renderer: a survival player looking at dirt one block ahead at its feet
// holds attack until it breaks, picks the drop up, and puts it back with the use key.
TEST_F(Interact, MiningDirtAndPuttingItBackThroughTheFrame) {
    GameSession& g = play(0);
    // The drop is tossed in a random direction and flies up to about 1.2 blocks before it lands,
    // which can be out of the player's reach: fixed draws (seed 3) toss it towards the player.
    g.random.seed(3);
    stand(0.5, feet, 0.5);
    look(0, 48.24f);
    place(0, feet, 1, "dirt");
    g.inventory.items = {};
    frame(0.05);
    ASSERT_TRUE(g.target.hit);
    ASSERT_EQ(g.target.z, 1);
    ASSERT_EQ(g.target.y, feet);
    // Dirt by hand: 1 / 0.5 / 30 a tick, on its own 20 Hz clock after the starting frame.
    float progress = 0;
    int ticks = 0;
    while (progress < 1.0f) progress += 1.0f / 0.5f / 30.0f, ++ticks;
    window.holdButton(kAttackButton);
    frame(0.05);  // starts
    ASSERT_TRUE(g.mining);
    for (int i = 1; i < ticks; ++i) {
        frame(0.05);
        ASSERT_EQ(at(0, feet, 1), state("dirt")) << "tick " << i;
    }
    frame(0.05);
    EXPECT_EQ(at(0, feet, 1), 0);
    EXPECT_EQ(g.statistics["mined/dirt"], 1);
    window.releaseButton(kAttackButton);
    // The drop waits 10 ticks, then the player picks it up.
    for (int i = 0; i < 30; ++i) frame(0.05);
    EXPECT_TRUE(g.itemEntities.items().empty());
    const ItemStack& slot = g.inventory.items[size_t(g.inventory.selected)];
    ASSERT_FALSE(slot.isEmpty());
    EXPECT_EQ(slot.id, *g.items->findItem("dirt"));
    EXPECT_EQ(slot.count, 1);
    EXPECT_EQ(g.statistics["picked_up/dirt"], 1);
    // Use puts it back on the ground it came from.
    window.holdButton(kUseButton);
    frame(0.05);
    window.releaseButton(kUseButton);
    frame(0.05);
    EXPECT_EQ(at(0, feet, 1), state("dirt"));
    EXPECT_TRUE(g.inventory.items[size_t(g.inventory.selected)].isEmpty());
}

}  // namespace
}  // namespace drovik
