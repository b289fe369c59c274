// Dimension travel and the End on kit worlds: a nether the data cannot make, what a journey takes
// along and brings back, what the old dimension leaves running, the ring of eyes, the dragon's
// fight and the exit portal, a save made in the nether, the start dimension of a test, and the
// whole road through the real generators: a lit frame to the nether and back, and the End.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/session/session_save.h"
#include "client/world/block_physics.h"
#include "client/world/block_storages.h"
#include "client/world/redstone.h"
#include "client/worldgen/end_spikes.h"
#include "tests/client/session/session_harness.h"
#include "tests/kit/scoped_env.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int kY = -50;

std::vector<uint8_t> bytesOf(const NbtTag& tag) {
    return serializeNbt(tag, "");
}

class Travel : public SessionTest {
protected:
    std::string nameAt(int x, int y, int z) const { return session->blockRegistry->blockOf(at(x, y, z)).name; }
    std::string valueAt(int x, int y, int z, const char* property) const {
        return std::string(session->blockRegistry->propertyValue(at(x, y, z), property));
    }
    // The saved forms of the live dimension's items, storages and mobs.
    std::vector<std::vector<uint8_t>> savedForms() {
        GameSession& s = *session;
        std::vector<std::vector<uint8_t>> forms;
        for (const ItemEntity& item : s.itemEntities.items()) forms.push_back(bytesOf(itemEntityRecord(item)));
        forms.push_back(bytesOf(s.blockStorages.toNbt()));
        forms.push_back(bytesOf(s.mobs->save()));
        return forms;
    }
    // A travel, its jobs of the old dimension dropped as the pool would drop them.
    void travel(int dimension, double x, double y, double z, bool throughPortal = false) {
        session->travelTo(dimension, x, y, z, throughPortal);
        jobs.clear();
    }
    // The twelve frames around (cx, y, cz) in the order of the ring's test, all with eyes but `without`.
    std::vector<std::array<int, 3>> ring(int cx, int y, int cz) const {
        std::vector<std::array<int, 3>> frames;
        for (int k = -1; k <= 1; ++k)
            for (const auto& [dx, dz] : {std::pair{2, k}, std::pair{-2, k}, std::pair{k, 2}, std::pair{k, -2}})
                frames.push_back({cx + dx, y, cz + dz});
        return frames;
    }
    int endPortalBlocks(int cx, int y, int cz) const {
        int n = 0;
        for (int x = cx - 1; x <= cx + 1; ++x)
            for (int z = cz - 1; z <= cz + 1; ++z) n += nameAt(x, y, z) == "end_portal";
        return n;
    }
};

TEST_F(Travel, ANetherTheDataCannotMakeChangesNothing) {
    FixtureOptions writable;
    writable.writable = true;
    fixture = writeSessionFixture("no-nether", writable);
    fs::remove(fixture.root / "data/zuriredev/worldgen/noise_settings/nether.json");
    GameSession& s = start(fixture, makeWorld(fixture, "Flat", flatWorld()));
    ASSERT_TRUE(loadSpawnArea());
    const Vec3d where = s.player.position;
    LogCapture log;
    travel(1, 1, 70, 1);
    EXPECT_EQ(log.starting("the Nether could not be made (").size(), 1u);
    EXPECT_TRUE(log.starting("travelling to").empty());
    ASSERT_FALSE(chat.empty());
    EXPECT_EQ(chat.back(),
              "\xC2\xA7"
              "cThe game's data for that dimension cannot be read");
    EXPECT_EQ(s.dimension, 0);
    EXPECT_TRUE(s.ready);
    EXPECT_EQ(s.player.position, where);
    EXPECT_FALSE(s.dims[1].generator);
    // The travel to where the player is does nothing either.
    travel(0, 5, 5, 5);
    EXPECT_EQ(s.player.position, where);
}

TEST_F(Travel, AJourneyTakesTheDimensionsStateAlongAndBringsItBack) {
    GameSession& s = playFlat();
    LogCapture log;
    // The overworld's state: a dropped item, a chest with contents, a mob.
    ItemStack stick(*s.items->findItem("stick"), 3);
    s.itemEntities.spawn(std::move(stick), 2.5, kY, 2.5, 0, 0, 0, 10, 1.5f);
    place(4, kY, 4, "chest");
    BlockStorage* chest = s.blockStorages.getOrCreate(StoragePos{4, kY, 4}, StorageKind::Chest);
    ASSERT_NE(chest, nullptr);
    chest->container.item(3) = ItemStack(*s.items->findItem("coal"), 7);
    ASSERT_NE(s.mobs->spawn("cow", 6.5, kY, 6.5, true), nullptr);
    s.mobs->populated.insert({0, 0});
    const std::vector<std::vector<uint8_t>> before = savedForms();
    EXPECT_EQ(s.lava.delay(), 30);

    // Into the nether: the live state stashed, nothing of it here; lava flows faster.
    travel(1, 0.5, 70, 0.5);
    EXPECT_EQ(log.starting("travelling to the Nether at 0.5 70.0 0.5").size(), 1u);
    EXPECT_EQ(s.dimension, 1);
    EXPECT_FALSE(s.ready);
    EXPECT_TRUE(s.pendingTravel);
    EXPECT_TRUE(s.portalCooldown);
    EXPECT_TRUE(s.itemEntities.items().empty());
    EXPECT_EQ(s.blockStorages.size(), 0u);
    EXPECT_TRUE(s.mobs->mobs.empty());
    EXPECT_TRUE(s.mobs->populated.empty());  // a dimension without saved mobs starts unpopulated
    EXPECT_EQ(s.lava.delay(), 10);
    EXPECT_FALSE(s.worldRenderer.skyLight);
    EXPECT_FALSE(s.worldRenderer.lodAllowed);
    EXPECT_TRUE(s.dims[1].stashed == false && s.dims[0].stashed);
    EXPECT_EQ(s.worldEdits, s.dims[1].edits);
    EXPECT_EQ(s.worldRenderer.worldEdits, s.dims[1].edits);
    EXPECT_EQ(s.player.position, (Vec3d{0.5, 70, 0.5}));
    EXPECT_TRUE(s.worldRenderer.world.chunks.empty());

    // And back: everything as it was, saved forms equal.
    travel(0, 8.5, kY, 8.5);
    EXPECT_EQ(log.starting("travelling to the Overworld at 8.5 -50.0 8.5").size(), 1u);
    EXPECT_EQ(savedForms(), before);
    EXPECT_EQ(s.lava.delay(), 30);
    EXPECT_TRUE(s.worldRenderer.skyLight);
    EXPECT_TRUE(s.worldRenderer.lodAllowed);
    EXPECT_EQ(s.worldEdits, s.dims[0].edits);
    EXPECT_TRUE(s.dims[1].stashed);
    EXPECT_EQ(s.worldRenderer.decorator, s.dims[0].decorator);
}

TEST_F(Travel, ARespawnInTheNetherGoesHome) {
    GameSession& s = playFlat();
    travel(1, 0.5, 70, 0.5);
    s.dead = true;
    s.respawn();
    EXPECT_FALSE(s.dead);
    EXPECT_EQ(s.dimension, 0);
    EXPECT_EQ(s.player.position, (Vec3d{s.spawnX, s.spawnY, s.spawnZ}));
    EXPECT_TRUE(s.pendingTravel);
    EXPECT_FALSE(s.pendingTravelHasTarget);
}

TEST_F(Travel, NothingTheOldDimensionScheduledRunsInTheNew) {
    GameSession& s = playFlat();
    ASSERT_TRUE(s.blockPhysics && s.redstone);
    s.blockPhysics->primeTnt(3, kY, 3, 80);
    s.blockPhysics->spawnFallingBlock(state("sand"), 5.5, kY + 5, 5.5);
    s.blockPhysics->scheduleUpdate(1, kY, 1, 5);
    s.redstone->scheduleTick(2, kY, 2, 4);
    s.setBlock(7, kY, 7, state("water"));
    ASSERT_FALSE(s.blockPhysics->primedTnt().empty());
    ASSERT_FALSE(s.blockPhysics->fallingBlocks().empty());
    ASSERT_GT(s.water.scheduledCount(), 0u);
    travel(1, 0.5, 70, 0.5);
    EXPECT_TRUE(s.blockPhysics->primedTnt().empty());
    EXPECT_TRUE(s.blockPhysics->fallingBlocks().empty());
    EXPECT_EQ(s.blockPhysics->scheduledCount(), 0u);
    EXPECT_EQ(s.redstone->scheduledCount(), 0u);
    EXPECT_EQ(s.water.scheduledCount(), 0u);
    // Ticks of the new dimension explode nothing.
    s.ready = true;
    for (int i = 0; i < 100; ++i) s.blockPhysics->tick();
    EXPECT_EQ(soundsNamed("entity.generic.explode"), 0u);
}

TEST_F(Travel, TheTwelfthEyeOpensTheRingWhicheverFrameItIs) {
    GameSession& s = playFlat();
    const Block empty = state("end_portal_frame[eye=false]"), full = state("end_portal_frame[eye=true]");
    const std::vector<std::array<int, 3>> frames = ring(0, kY, 0);
    ASSERT_EQ(frames.size(), 12u);
    for (size_t last = 0; last < frames.size(); ++last) {
        for (int x = -1; x <= 1; ++x)
            for (int z = -1; z <= 1; ++z) place(x, kY, z, "air");
        for (size_t i = 0; i < frames.size(); ++i)
            s.worldRenderer.setBlock(frames[i][0], frames[i][1], frames[i][2], i == last ? empty : full);
        // Eleven eyes: nothing.
        s.tryLightEndPortal(frames[(last + 1) % 12][0], kY, frames[(last + 1) % 12][2]);
        EXPECT_EQ(endPortalBlocks(0, kY, 0), 0) << last;
        s.worldRenderer.setBlock(frames[last][0], kY, frames[last][2], full);
        s.tryLightEndPortal(frames[last][0], kY, frames[last][2]);
        EXPECT_EQ(endPortalBlocks(0, kY, 0), 9) << last;
    }
    EXPECT_EQ(soundsNamed("block.end_portal.spawn"), 12u);
}

TEST_F(Travel, TheDragonsFightAndTheExitPortal) {
    GameSession& s = playFlat();
    LogCapture log;
    // As in the End (the flat world's columns at x, z 0 hold nothing between y 31 and 80).
    s.dimension = 2;
    s.startDragonFight();
    EXPECT_TRUE(s.dragonFightStarted);
    const Mob* dragon = findEnderDragon(*s.mobs);
    ASSERT_NE(dragon, nullptr);
    EXPECT_EQ(dragon->x, 0.5);
    EXPECT_EQ(dragon->y, 96);
    EXPECT_EQ(dragon->yaw, 180.0f);
    worldgen::EndSpikes spikes;
    worldgen::endSpikes(spikes, s.levelInfo.seed);
    std::vector<std::array<double, 3>> crystals, expected;
    for (const Mob& m : s.mobs->mobs)
        if (std::string(m.definition->id) == "end_crystal") crystals.push_back({m.x, m.y, m.z});
    for (const worldgen::EndSpike& spike : spikes)
        expected.push_back({spike.x + 0.5, spike.height + 1.0, spike.z + 0.5});
    EXPECT_EQ(crystals, expected);
    EXPECT_EQ(log.starting("the Ender Dragon and its ten crystals are in the End").size(), 1u);
    // A second start spawns nothing.
    const size_t mobs = s.mobs->mobs.size();
    s.startDragonFight();
    EXPECT_EQ(s.mobs->mobs.size(), mobs);

    // Standing in an end portal before the dragon's death travels nowhere.
    place(20, kY, 20, "end_portal");
    stand(20.5, kY, 20.5);
    s.tickPortals();
    s.checkDragonDeath();
    EXPECT_EQ(s.dimension, 2);
    EXPECT_FALSE(s.dragonDefeated);

    // The dragon gone: the exit portal, the sound, the line; its base at 30 without ground.
    s.mobs->removeIf([](const Mob& m) { return std::string(m.definition->id) == "ender_dragon"; });
    s.checkDragonDeath();
    EXPECT_TRUE(s.dragonDefeated);
    EXPECT_EQ(soundsNamed("entity.ender_dragon.death"), 1u);
    EXPECT_EQ(log.starting("the Ender Dragon is dead: the exit portal is open").size(), 1u);
    const int f = 31;
    struct Column {
        int x, z;
        const char* base;  // at f - 1
        const char* top;   // at f
    } columns[] = {
        {1, 0, "bedrock", "end_portal"},   {2, 2, "end_stone", "bedrock"},
        {-2, 1, "bedrock", "end_portal"},  {3, 0, "end_stone", "bedrock"},
        {0, -3, "end_stone", "bedrock"},   {3, 2, "air", "air"},
        {-1, -1, "bedrock", "end_portal"}, {4, 0, "air", "air"},
    };
    for (const Column& c : columns) {
        EXPECT_EQ(nameAt(c.x, f - 1, c.z), c.base) << c.x << " " << c.z;
        EXPECT_EQ(nameAt(c.x, f, c.z), c.top) << c.x << " " << c.z;
    }
    for (int y = f; y <= f + 2; ++y) EXPECT_EQ(nameAt(0, y, 0), "bedrock") << y;
    EXPECT_EQ(nameAt(0, f + 3, 0), "dragon_egg");
    EXPECT_EQ(valueAt(0, f + 2, -1, "facing"), "north");
    EXPECT_EQ(valueAt(1, f + 2, 0, "facing"), "east");
    EXPECT_EQ(nameAt(-1, f + 2, 0), "wall_torch");

    // Now the end portal leads to the overworld's spawn.
    s.tickPortals();
    EXPECT_EQ(s.dimension, 0);
    EXPECT_EQ(s.pendingTravelX, s.spawnX);
    EXPECT_FALSE(s.pendingTravelHasTarget);
}

TEST_F(Travel, AnUnknownDragonOpensTheExitOnTheNextTick) {
    GameSession& s = playFlat();
    s.dimension = 2;
    s.dragonType = "no_such_dragon";
    s.startDragonFight();
    EXPECT_TRUE(s.dragonFightStarted);
    EXPECT_EQ(findEnderDragon(*s.mobs), nullptr);
    s.checkDragonDeath();
    EXPECT_TRUE(s.dragonDefeated);
    EXPECT_EQ(nameAt(0, 31, 1), "end_portal");
}

TEST_F(Travel, ASaveMadeInTheNetherOpensThereAgain) {
    GameSession& s = playFlat();
    travel(1, 0.5, 70, 0.5);
    ASSERT_TRUE(loadSpawnArea(0.05, 2000));
    const Vec3d where = s.player.position;
    s.itemEntities.spawn(ItemStack(*s.items->findItem("coal"), 2), where.x, where.y + 1, where.z, 0, 0, 0, 10, 0);
    ASSERT_TRUE(s.saveWorld());
    const fs::path folder = s.saveFile.parent_path();
    EXPECT_TRUE(fs::exists(folder / "drovik_save_nether.dat"));
    EXPECT_FALSE(fs::exists(folder / "drovik_save_end.dat"));
    const LevelInfo level = s.levelInfo;
    stop();
    LogCapture log;
    GameSession& again = start(fixture, level);
    jobs.clear();
    EXPECT_EQ(again.dimension, 1);
    EXPECT_EQ(again.player.position, where);
    ASSERT_EQ(again.itemEntities.items().size(), 1u);
    EXPECT_EQ(again.itemEntities.items()[0].stack.count, 2);
    EXPECT_EQ(log.starting("travelling to the Nether at ").size(), 1u);
}

TEST_F(Travel, AStartDimensionForTests) {
    kit::ScopedEnv env;
    for (const char* value : {"1", "2", "3"}) {
        env.set("DROVIK_START_DIMENSION", value);
        GameSession& s = startFlat();
        jobs.clear();
        if (std::string(value) == "1") {
            EXPECT_EQ(s.dimension, 1);
            EXPECT_EQ(s.pendingTravelX, s.spawnX / 8);
            EXPECT_EQ(s.pendingTravelY, 70);
            EXPECT_EQ(s.pendingTravelZ, s.spawnZ / 8);
        } else if (std::string(value) == "2") {
            EXPECT_EQ(s.dimension, 2);
            EXPECT_EQ(s.player.position, (Vec3d{100.5, 49, 0.5}));
        } else {
            EXPECT_EQ(s.dimension, 0);
        }
        stop();
    }
}

// The whole road on the real generators: fire in a frame, 80 survival ticks in the portal, the
// nether loads and the player stands in a portal found or built there; out and in again, and the
// overworld's first frame takes the player back.
TEST_F(Travel, ThroughAFrameToTheNetherAndBack) {
    GameSession& s = playFlat();
    LogCapture log;
    for (int i = -1; i <= 2; ++i)
        for (int k = -1; k <= 3; ++k)
            s.setBlock(i, kY + k, 4, i == -1 || i == 2 || k == -1 || k == 3 ? state("obsidian") : 0);
    ASSERT_TRUE(s.setBlock(0, kY, 4, state("fire")));
    ASSERT_EQ(nameAt(1, kY + 2, 4), "nether_portal");
    stand(1.0, kY, 4.5);
    for (int i = 0; i < 80 && s.dimension == 0; ++i) s.tickPlayer(0.05, true);
    ASSERT_EQ(s.dimension, 1);
    jobs.clear();
    ASSERT_EQ(log.starting("travelling to the Nether at 0.1 33.0 0.6").size(), 1u);
    ASSERT_TRUE(loadSpawnArea(0.05, 4000));
    EXPECT_TRUE(s.playerInBlock("nether_portal"));
    EXPECT_TRUE(s.portalCooldown);
    // Standing on: no travel back.
    for (int i = 0; i < 100; ++i) s.tickPortals();
    EXPECT_EQ(s.dimension, 1);
    // Out of the portal for a tick, then in again for 80.
    const Vec3d inside = s.player.position;
    stand(inside.x, inside.y + 6, inside.z + 3);
    s.tickPortals();
    EXPECT_FALSE(s.portalCooldown);
    stand(inside.x, inside.y, inside.z);
    for (int i = 0; i < 80 && s.dimension == 1; ++i) s.tickPortals();
    ASSERT_EQ(s.dimension, 0);
    jobs.clear();
    ASSERT_TRUE(loadSpawnArea(0.05, 4000));
    // Back in the first frame.
    EXPECT_EQ(s.player.position.z, 4.5);
    EXPECT_EQ(s.player.position.y, kY);
    EXPECT_EQ(s.player.position.x, 1.0);
    EXPECT_EQ(log.starting("spawn area loaded in ").size(), 2u);
}

// Twelve eyes in a ring open the end portal; the End's arrival builds the platform and starts the
// fight; with the dragon gone the exit portal waits for the island's centre to load (render
// distance 2 leaves it out from the platform), then leads to the spawn.
TEST_F(Travel, TwelveEyesToTheEndAndTheExitHome) {
    GameSession& s = playFlat();
    LogCapture log;
    for (const auto& f : ring(0, kY, 8)) s.setBlock(f[0], f[1], f[2], state("end_portal_frame[eye=true]"));
    s.tryLightEndPortal(2, kY, 8);
    ASSERT_EQ(endPortalBlocks(0, kY, 8), 9);
    stand(0.5, kY, 8.5);
    s.tickPortals();
    ASSERT_EQ(s.dimension, 2);
    jobs.clear();
    ASSERT_TRUE(loadSpawnArea(0.05, 4000));
    EXPECT_EQ(nameAt(100, 47, 0), "obsidian");
    EXPECT_EQ(s.player.position, (Vec3d{100.5, 49, 0.5}));
    EXPECT_EQ(s.player.yaw, 90.0f);
    EXPECT_TRUE(s.worldRenderer.skyLight);
    EXPECT_FALSE(s.worldRenderer.lodAllowed);
    ASSERT_NE(findEnderDragon(*s.mobs), nullptr);
    s.mobs->removeIf([](const Mob& m) { return std::string(m.definition->id) == "ender_dragon"; });
    ASSERT_FALSE(s.worldRenderer.hasChunk(0, 0));
    s.checkDragonDeath();
    EXPECT_FALSE(s.dragonDefeated);
    // Over the centre: once its chunks load, the exit opens.
    stand(0.5, 90, 0.5);
    for (int i = 0; i < 400 && !s.dragonDefeated; ++i) {
        frame(0.05, false);
        runJobs();
        s.checkDragonDeath();
    }
    ASSERT_TRUE(s.dragonDefeated);
    int portal = 0, f = 0;
    for (int y = 80; y >= 30 && !portal; --y)
        if (nameAt(1, y, 0) == "end_portal") portal = y;
    ASSERT_GT(portal, 0);
    f = portal;
    EXPECT_EQ(nameAt(0, f + 3, 0), "dragon_egg");
    // Out of every portal since the arrival, then into it: home to the spawn.
    s.tickPortals();
    EXPECT_FALSE(s.portalCooldown);
    stand(1.5, f, 0.5);
    s.tickPortals();
    EXPECT_EQ(s.dimension, 0);
    jobs.clear();
    ASSERT_TRUE(loadSpawnArea(0.05, 4000));
    EXPECT_NEAR(s.player.position.x, s.spawnX, 1e-9);
    EXPECT_NEAR(s.player.position.z, s.spawnZ, 1e-9);
}

}  // namespace
}  // namespace drovik
