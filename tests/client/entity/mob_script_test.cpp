// A fixed seed and script (spawns, hits, shots, spawning passes, a save and load) must give the
// same hook calls and states as the committed list under golden/. Set DROVIK_UPDATE_GOLDEN=1 to
// write the list again, then check the changed lines by hand before committing.
#include <gtest/gtest.h>

#include "tests/client/entity/mob_kit.h"
#include "tests/client/entity/golden_trace.h"

namespace drovik::mobtest {
namespace {

// Runs one Mobs through a fixed sequence of phases and turns each into text, which is compared
// with a committed trace. runScript builds the world and drives the phases; its step lambda
// appends the hook calls since the last step, then the state as dumped by describe. The phases
// share one random state and one id counter, so adding, dropping or reordering a call can shift
// ids and draws in the phases after it and change the trace there too.
std::string describe(const Mobs& mobs) {
    std::string out;
    for (const Mob& m : mobs.mobs)
        traceLine(out, "mob", m.id, m.definition->id, m.x, m.y, m.z, "yaw", m.yaw, "health", m.health, "motion", m.motionX,
             m.motionY, m.motionZ, "persistent", int(m.persistent), "burn", m.burnTicks, "angry", m.angryTicks, "target",
             m.hasTarget, "panic", m.panicTicks, "death", m.deathTime, "ambient", m.ambientTimer, "egg", m.eggTimer,
             "angle", m.angle);
    for (const Shot& s : mobs.shots)
        traceLine(out, "shot", s.id, "kind", int(s.kind), s.x, s.y, s.z, "v", s.velocityX, s.velocityY, s.velocityZ, "age",
             s.age, "stuck", s.stuckTicks);
    out += "populated";
    for (const auto& [x, z] : mobs.populated) {
        out += ' ';
        out += std::to_string(x);
        out += ',';
        out += std::to_string(z);
    }
    out += '\n';
    // Shows ids that were handed out even when their mob or shot is already gone.
    traceLine(out, "next id", mobs.nextId);
    return out;
}

std::string runScript() {
    World world;
    addChunks(world, -3, -3, 3, 3, kitState("stone"), -64, 62);
    for (int32_t cx = -3; cx <= 3; ++cx)
        for (int32_t cz = -3; cz <= 3; ++cz) fillColumnLayers(world, cx, cz, 63, 63, kitState("grass_block"));
    world.setBlock(12, 65, 8, kitState("stone"));  // a wall for the shots
    Recorder rec;
    rec.light = [](int32_t x, int32_t y, int32_t z, int32_t& sky, int32_t& block) {
        // The mask gives 0 to 15 for negative sums too: -1 & 15 is 15.
        sky = (x + z) & 15;
        block = y > 70 ? 3 : 0;
    };
    MobTickContext ctx;
    ctx.world = &world;
    ctx.playerX = 8.5;
    ctx.playerY = 64;
    ctx.playerZ = 8.5;
    ctx.playerTargetable = true;
    ctx.difficulty = 3;
    ctx.spawnMobs = ctx.spawnMonsters = true;
    ctx.viewDistance = 3;
    ctx.skyDarken = 4.5f;

    Mobs mobs(rec.hooks(), 20260326);
    std::string out;
    auto step = [&](const std::string& what) {
        out += "== " + what + "\n";
        for (const std::string& c : rec.calls) out += c + "\n";
        rec.calls.clear();
        out += describe(mobs);
    };

    const int32_t zombie = mobs.spawn("zombie", 4.5, 64, 4.5, false)->id;
    const int32_t skeleton = mobs.spawn("skeleton", 14.5, 64, 8.5, false)->id;
    const int32_t pig = mobs.spawn("pig", 2.5, 64, 9.5, false)->id;
    mobs.spawn("wolf", 0, 64, 0, false);
    std::vector<int32_t> piglins;
    for (int i = 0; i < 3; ++i) piglins.push_back(mobs.spawn("zombified_piglin", -5.5 + 6 * i, 64, -4.5, false)->id);
    const int32_t crystal = mobs.spawn("end_crystal", 0.5, 70, 0.5, true)->id;
    mobs.spawn("ender_dragon", 0.5, 96, 0.5, true);
    mobs.find(zombie)->onGround = true;
    step("spawns");

    mobs.hurt(zombie, 5, ctx.playerX, ctx.playerZ, 0.4f, true);
    // No tick runs between the two hits, so this stronger one meets whatever invulnerable time the
    // first left; zeroing the field before later hits lifts that.
    mobs.hurt(zombie, 8, ctx.playerX, ctx.playerZ, 0.4f, true);
    mobs.hurt(pig, 3, ctx.playerX, ctx.playerZ, 0.4f, true);
    mobs.find(pig)->invulnerableTime = 0;
    mobs.hurt(pig, 20, ctx.playerX, ctx.playerZ, 0.4f, true);
    mobs.hurt(piglins[1], 2, 10, -4.5, 0, false);
    mobs.hurt(crystal, 1, 0, 0, 0, true);
    mobs.find(zombie)->invulnerableTime = 0;
    // The source is the zombie's own spawn point, a case with no direction to push in.
    mobs.hurt(zombie, 1000000, 4.5, 4.5, 0, false);
    step("hits");

    mobs.spawnShot(ShotKind::Arrow, 14.5, 65.5, 8.5, -1.5, 0.1, 0, 2, skeleton);
    mobs.spawnShot(ShotKind::Arrow, 8.5, 65.5, 8.5, 1.25, 0, 0, 2, skeleton);
    mobs.spawnShot(ShotKind::SmallFireball, 8.5, 66.5, 14.5, 0, -0.1, -0.75, 5, skeleton);
    // At 0.5 a tick from x 20.5, the wall's near face at x 13 is 15 ticks away, well inside the 30
    // run below.
    mobs.spawnShot(ShotKind::LargeFireball, 20.5, 65.5, 8.5, -0.5, 0, 0, 6, skeleton);
    for (int t = 0; t < 30; ++t) mobs.tickShots(ctx);
    step("shots");

    // tickCount is set by hand because only the two passes run here, not a whole tick. Both ends
    // count, so each pass runs 41 times.
    for (uint64_t t = 0; t <= 40; ++t) {
        mobs.tickCount = t;
        mobs.spawnMonsters(ctx);
        mobs.populateChunks(ctx);
    }
    step("spawning passes");

    const NbtTag saved = mobs.save();
    mobs.clear();
    mobs.load(saved);
    step("save and load");
    // One more draw reveals a changed number of earlier draws that left no mark in the dumped
    // state.
    out += "next draw " + num(mobs.draw()) + "\n";
    return out;
}

using MobScript = MobFixture;

TEST_F(MobScript, ScriptedSessionGivesTheCommittedCallsAndStates) {
    const std::string actual = runScript();
    // A second run in the same process exposes state that leaks from one run to the next; EXPECT
    // lets the comparison with the file go on after a mismatch.
    EXPECT_EQ(runScript(), actual);  // the same run twice
    entitytest::expectGoldenTrace(actual, "mob_script.txt");
}

}  // namespace
}  // namespace drovik::mobtest
