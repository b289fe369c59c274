// A scripted 400-tick run over a kit course: walk onto a slab, step onto a plateau, jump, sneak to
// its edge, fall into a pit, wade and swim through a pool, climb a ladder, fly, and glide into a
// wall. Every tick's position, motion (doubles as hex) and flags are compared with
// golden/body_trace.txt. Set DROVIK_UPDATE_GOLDEN=1 to write it again, then check it by hand as
// described below before committing. Gliding calls the C library's cosine, so the list is made
// with this toolchain's libm.
//
// Ticks checked by hand against the rules (figures recomputed on their own with python3's
// float rounding, and asserted below beside the comparison):
// - tick 1: standing start, no keys: motion y = (0 - 0.08) x 0.98f;
// - ticks 4 and 5: forward on stone: the input 0.98 times the ground speed 0.1f (friction 0.6
//   gives exactly the speed), z moves by it, and motion keeps 0.91f x 0.6f of it;
// - tick 15: the step onto the half slab: y 64 to 64.5 in one move, no horizontal collision;
// - tick 16: the jump: y rises by 0.42f and motion y becomes (0.42f - 0.08) x 0.98f;
// - ticks 51 to 70: sneaking stops z 0.05 or less short of 11.3 (the plateau ends at z 11);
// - tick 81: the fall of 4 blocks into the pit lands with a fall damage of 1;
// - tick 301: the glide meets the wall at about 0.5 a tick: damage (0.502 - 0) x 10 - 3 = 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/client/entity/body_kit.h"
#include "tests/client/entity/golden_trace.h"

namespace drovik {
namespace {

using bodytest::BodyWorld;
using bodytest::keysOf;
using entitytest::hexOf;

std::string flagsOf(const Entity& e) {
    std::string f;
    f += e.onGround ? 'g' : '-';
    f += e.horizontalCollision ? 'h' : '-';
    f += e.verticalCollision ? 'v' : '-';
    f += e.sprinting ? 'p' : '-';
    f += e.inWater ? 'w' : '-';
    f += e.eyesInWater ? 'e' : '-';
    f += e.swimming ? 'S' : '-';
    f += e.flying ? 'f' : '-';
    f += e.gliding ? 'G' : '-';
    f += e.movingSlowly ? 'm' : '-';
    f += static_cast<char>('0' + e.pose);
    return f;
}

struct Step {
    int ticks;
    const char* keys;
    std::function<void(Entity&)> before;  // what the session sets before these ticks (abilities)
};

struct BodyTrace : BodyWorld {
    // The course runs along +z (yaw 0) at x 0.5.
    void buildCourse() {
        fill(-8, 56, -8, 8, 63, 2, "stone");          // start: floor top 64
        fill(-8, 56, 3, 8, 63, 5, "stone");
        fill(-8, 64, 3, 8, 64, 5, "oak_slab[type=bottom]");  // slabs: top 64.5
        fill(-8, 56, 6, 8, 64, 10, "stone");          // plateau: top 65, ends at z 11
        fill(-8, 56, 11, 8, 60, 45, "stone");         // pit floor: top 61
        fill(-8, 61, 14, 8, 62, 18, "water");         // a pool two deep
        fill(-8, 61, 20, 8, 66, 30, "stone");         // a wall with its top at 67
        fill(0, 61, 19, 0, 66, 19, "ladder[facing=north]");
        fill(-8, 61, 40, 8, 110, 41, "stone");        // the wall the glide ends in
    }
};

TEST_F(BodyTrace, ScriptedRunMatchesTheCommittedTrace) {
    buildCourse();
    const std::vector<Step> script = {
        {3, "", {}},
        {12, "f", {}},   // walk onto the slabs
        {6, "fj", {}},   // jump on the slabs, then step onto the plateau
        {29, "f", {}},
        {20, "fs", {}},  // sneak to the plateau's edge
        {4, "", {}},
        {14, "f", {}},   // walk off: a fall of 4
        {6, "", {}},
        {30, "f", {}},   // wade into the pool
        {25, "fp", {}},  // sprint: swimming
        {20, "fj", {}},  // swim on to the ladder
        {60, "f", {}},   // climb the ladder and step onto the wall's top
        {5, "", [](Entity& e) { e.mayFly = true; }},
        {1, "j", {}},    // double tap: flight
        {1, "", {}},
        {1, "j", {}},
        {20, "j", {}},   // rise
        {12, "f", {}},   // fly on
        {1, "", {}},     // double tap: flight off
        {1, "j", {}},
        {1, "", {}},
        {1, "j", {}},
        {2, "", [](Entity& e) { e.canGlide = true; }},
        {1, "j", {}},    // in the air: glide
        {124, "", {}},
    };
    Entity e = body(0.5, 64.0, 0.5);
    std::vector<Entity> at{e};  // the body after each tick, at[0] before the first
    std::string trace;
    int tick = 0;
    for (const Step& s : script) {
        if (s.before) s.before(e);
        for (int i = 0; i < s.ticks; ++i) {
            this->tick(e, keysOf(s.keys));
            ++tick;
            trace += std::to_string(tick) + " " + hexOf(e.position.x) + " " + hexOf(e.position.y) + " " +
                     hexOf(e.position.z) + " " + hexOf(e.motion.x) + " " + hexOf(e.motion.y) + " " + hexOf(e.motion.z) +
                     " " + flagsOf(e) + " " + std::to_string(e.pendingFallDamage) + " " +
                     std::to_string(e.wallImpactDamage) + "\n";
            if (std::getenv("DROVIK_TRACE_PRINT"))
                std::printf("%3d %s pos %.4f %.4f %.4f mot %.4f %.4f %.4f fall %d wall %d fd %.3f\n", tick,
                            flagsOf(e).c_str(), e.position.x, e.position.y, e.position.z, e.motion.x, e.motion.y,
                            e.motion.z, e.pendingFallDamage, e.wallImpactDamage, e.fallDistance);
            at.push_back(e);
            e.pendingFallDamage = 0;  // the session takes the reports after each tick
            e.wallImpactDamage = 0;
            e.glideWearTick = false;
        }
    }
    EXPECT_EQ(tick, 400);

    const double drag = static_cast<double>(0.98f);
    EXPECT_EQ(at[1].motion.y, -0.08 * drag);
    const double walk = static_cast<double>(0.98f) * static_cast<double>(0.1f);
    const double keep = static_cast<double>(0.91f * 0.6f);
    EXPECT_EQ(at[4].position.z, 0.5 + walk);
    EXPECT_EQ(at[4].motion.z, walk * keep);
    EXPECT_EQ(at[5].position.z, 0.5 + walk + (walk * keep + walk));
    EXPECT_EQ(at[14].position.y, 64.0);
    EXPECT_EQ(at[15].position.y, 64.5);
    EXPECT_FALSE(at[15].horizontalCollision);
    EXPECT_EQ(at[16].position.y, 64.5 + static_cast<double>(0.42f));
    EXPECT_EQ(at[16].motion.y, (static_cast<double>(0.42f) - 0.08) * drag);
    EXPECT_EQ(at[70].position.y, 65.0);
    EXPECT_GE(at[70].position.z, 11.25);
    EXPECT_LT(at[70].position.z, 11.3);
    EXPECT_EQ(at[81].position.y, 61.0);
    EXPECT_EQ(at[81].pendingFallDamage, 1);
    EXPECT_TRUE(at[127].swimming);
    EXPECT_TRUE(at[160].horizontalCollision);  // climbing against the wall behind the ladder
    EXPECT_TRUE(at[240].flying);
    EXPECT_TRUE(at[290].gliding);
    EXPECT_EQ(at[301].wallImpactDamage, 2);
    EXPECT_EQ(at[400].position.y, 61.0);
    EXPECT_FALSE(at[400].gliding);

    entitytest::expectGoldenTrace(trace, "body_trace.txt");
}

}  // namespace
}  // namespace drovik
