// 2000 ticks of the whole mob simulation on the End island of mob_scene.h from a fixed seed:
// every hook call (with its tick), every mob that leaves the list, and every 20 ticks the state
// of each mob and shot must match golden/mob_sim_trace.txt. Set DROVIK_UPDATE_GOLDEN=1 to write
// it again, then check it as below before committing. The behaviours call the C library's sin,
// cos and atan2, so the list is made with this toolchain's libm.
//
// Checked by hand against the rules when the list was made:
// - tick 0: the pig's yaw -42.84572 and angle 3.1666622 are the first and fourth draws of the
//   seed (mt64_draws.py 4 0x5eed2026: r x 360 - 180 and r x 6.28318 in single precision);
// - the creeper chases the player, primes at tick 29 within 3 blocks with one
//   "entity.creeper.primed", and leaves the list at tick 58, its 30th primed tick, with the
//   player's damage and no drop, sound of death or experience;
// - the blaze's first burst at ticks 1, 7 and 13, its second from tick 101; the ghast warns at
//   10 and fires at 20, then warns at 70 and fires at 80;
// - the spider's hits from tick 783: 2 at normal difficulty, every 20 ticks;
// - ticks 1601..1800: with the player untargetable no hook call damages the player.
// Checked by python3 (mob_sim_checks.py, run on the trace below), each recomputed on its own:
// - the dragon's flight: from each state where it circles, twenty ticks of its steering, yaw
//   and pitch in single and double precision, compared bit for bit with the next state;
// - the creeper's blast: (1 - d/6) x 14 from the player's scripted feet and the creeper;
// - the cadence of the ghast (warn 10 ticks before each shot), the blaze (bursts of three, 6
//   ticks apart, bursts at least 100 ticks apart), the skeleton (at least 40 ticks between
//   arrows) and the dragon's bites (10 with knockback 1.6, at least 40 ticks apart, each with
//   its growl).
#include <gtest/gtest.h>

#include <set>

#include "tests/client/entity/golden_trace.h"
#include "tests/client/entity/mob_scene.h"
#include "tests/kit/kit.h"

namespace drovik::mobtest {
namespace {

void describe(std::string& out, uint64_t tick, const Mobs& mobs) {
    traceLine(out, "state", tick);
    for (const Mob& m : mobs.mobs) {
        std::string flags;
        flags += m.onGround ? 'g' : '-';
        flags += m.inWater ? 'w' : '-';
        flags += m.horizontalCollision ? 'h' : '-';
        traceLine(out, "mob", m.id, m.definition->id, m.x, m.y, m.z, "m", m.motionX, m.motionY, m.motionZ, "yaw", m.yaw,
             m.headYaw, m.headPitch, "hp", m.health, flags, "age", m.age, "t", m.hasTarget, "a", m.angryTicks, "f",
             m.fuse, "s", m.shotTimer, "c", m.attackCooldown, "b", m.burstLeft, "l", m.lookTimer, "g", m.angle, "p",
             m.pathIndex, m.path.size(), "d", m.deathTime, "burn", m.burnTicks);
    }
    for (const Shot& s : mobs.shots)
        traceLine(out, "shot", s.id, int(s.kind), s.x, s.y, s.z, "v", s.velocityX, s.velocityY, s.velocityZ, "age", s.age,
             "stuck", s.stuckTicks);
}

std::string runScene() {
    MobScene scene;
    Recorder rec;
    rec.light = MobScene::light;
    Mobs mobs(rec.hooks(), 0x5eed2026);
    MobScene::populate(mobs);
    std::string out;
    describe(out, 0, mobs);
    MobTickContext ctx;
    for (uint64_t t = 1; t <= 2000; ++t) {
        scene.fill(ctx, t);
        std::set<int32_t> before;
        for (const Mob& m : mobs.mobs) before.insert(m.id);
        mobs.tick(ctx);
        for (const std::string& c : rec.calls) out += std::to_string(t) + ' ' + c + '\n';
        rec.calls.clear();
        for (const Mob& m : mobs.mobs) before.erase(m.id);
        for (const int32_t id : before) traceLine(out, t, "gone", id);
        if (t % 20 == 0) describe(out, t, mobs);
    }
    return out;
}

using MobSimTrace = MobFixture;

TEST_F(MobSimTrace, TwoThousandTicksOfTheIslandMatchTheCommittedTrace) {
    setCollisionShapes(worldtest::kitCollisionShapes());
    const std::string trace = runScene();
    EXPECT_EQ(runScene(), trace) << "the same run twice";
    const auto folder = kit::freshFolder("mob_sim_trace");
    kit::writeTextFile(folder / "trace.txt", trace);
    const std::string report = runCommand("python3 '" + std::string(DROVIK_SOURCE_DIR) +
                                          "/tests/client/entity/mob_sim_checks.py' '" +
                                          (folder / "trace.txt").string() + "'");
    EXPECT_NE(report.find("all checks passed"), std::string::npos) << report;
    entitytest::expectGoldenTrace(trace, "mob_sim_trace.txt");
}

}  // namespace
}  // namespace drovik::mobtest
