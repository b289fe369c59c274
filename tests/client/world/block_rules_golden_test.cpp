// Golden sequences: the block writes of four scripted scenes, for fixed seeds, compared line by
// line with the lists under golden/. Set DROVIK_UPDATE_GOLDEN=1 to write the lists again (then
// check them by hand as described at each scene before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/client/world/rules_scene.h"

namespace drovik::worldtest {
namespace {

std::string goldenPath(const std::string& name) {
    return std::string(DROVIK_SOURCE_DIR) + "/tests/client/world/golden/" + name + ".txt";
}

// Runs the scene for n ticks and returns one line per write: "tick x y z state".
std::string recordTicks(RulesScene& s, int ticks) {
    std::string out;
    size_t seen = 0;
    auto flush = [&](int tick) {
        for (; seen < s.writes.size(); ++seen) {
            const Write& w = s.writes[seen];
            out += std::to_string(tick) + " " + std::to_string(w.x) + " " + std::to_string(w.y) + " " +
                   std::to_string(w.z) + " " + kitRegistry().stateToString(w.state) + "\n";
        }
    };
    flush(0);
    for (int t = 1; t <= ticks; ++t) {
        s.tick();
        flush(t);
    }
    return out;
}

void compareGolden(const std::string& name, const std::string& actual) {
    const std::string path = goldenPath(name);
    if (const char* u = std::getenv("DROVIK_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << name;
}

// Two observers watching each other, with a lamp at the output of the second. Checked by hand:
// placing A (0,1,0) schedules B for tick 2; B turns on at tick 2 (and the lamp at (2,1,0) lights
// in the same tick), which schedules A for tick 4 and B's own release for tick 4; at tick 4 A
// turns on and then B turns off; at tick 6 A turns off, which schedules B for tick 8; the lamp
// goes out at tick 8 before B turns on again and relights it. The period is 6 ticks.
std::string redstoneClock() {
    RulesScene s(1, 11);
    s.runFluids = false;
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    s.fill(1, 1, 0, 1, 1, 0, S("observer[facing=west]"));
    s.fill(2, 1, 0, 2, 1, 0, S("redstone_lamp"));
    s.set(0, 1, 0, S("observer[facing=east]"));
    return recordTicks(s, 24);
}

// A water source on a 3 x 3 stone platform one block above the floor. Checked by hand: at tick
// 5 the four neighbours get level 1 in the order +x, -x, +z, -z (all four lie one block from a
// drop); at tick 10 the cells beyond the platform's edge (over air) get level 2; at tick 15 each
// of them falls into the cell below as level 8; at tick 20 the falls spread on the floor with
// level 1 (+x, +z, -z around the east fall: its west is the platform).
std::string waterSpill() {
    RulesScene s(1, 12);
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    s.fill(-1, 1, -1, 1, 1, 1, S("stone"));
    s.set(0, 2, 0, S("water"));
    return recordTicks(s, 40);
}

// Three TNT blocks in a row, the first lit as the player lights it (set to air, primed with an
// 80-tick fuse). Checked by hand: the only write before tick 80 is the lighting; at tick 80 the
// first blast writes air over its crater, among them the TNT at (3,1,0), which becomes primed
// TNT with a fuse of 10 to 29; the second blast follows within that many ticks and takes the
// TNT at (6,1,0) the same way.
std::string tntChain() {
    RulesScene s(1, 13);
    s.runFluids = false;
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    for (int x : {0, 3, 6}) s.fill(x, 1, 0, x, 1, 0, S("tnt"));
    s.set(0, 1, 0, 0);
    s.physics->primeTnt(0, 1, 0, 80);
    return recordTicks(s, 160);
}

// A fire on a 5 x 5 floor of planks. Checked by hand: fire ticks come every 30 to 39 ticks, so
// nothing is written before tick 30 (with planks' ignite odds 5 a neighbour catches fire with
// chance (5 + 54) / 30 = 1 in random(100) <= 1, and the age rises with chance 1/3, so the first
// writes come a few fire ticks later: here at tick 109, the fire's age 0 -> 1 and a new fire at
// (0,2,1)); every write is a fire state or air, and every new fire stands on the plank floor.
std::string fire() {
    RulesScene s(1, 14);
    s.runFluids = false;
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    s.fill(-2, 1, -2, 2, 1, 2, S("oak_planks"));
    s.set(0, 2, 0, s.physics->fireStateAt(0, 2, 0));
    return recordTicks(s, 300);
}

TEST(BlockRulesGolden, RedstoneClock) {
    const std::string a = redstoneClock();
    EXPECT_EQ(a, redstoneClock());
    // The hand-checked start of the list.
    EXPECT_EQ(a.substr(0, a.find("6 ")),
              "0 0 1 0 observer[facing=east,powered=false]\n"
              "2 1 1 0 observer[facing=west,powered=true]\n"
              "2 2 1 0 redstone_lamp[lit=true]\n"
              "4 0 1 0 observer[facing=east,powered=true]\n"
              "4 1 1 0 observer[facing=west,powered=false]\n");
    compareGolden("redstone_clock", a);
}

TEST(BlockRulesGolden, WaterSpill) {
    const std::string a = waterSpill();
    EXPECT_EQ(a, waterSpill());
    EXPECT_EQ(a.substr(0, a.find("10 ")),
              "0 0 2 0 water[level=0]\n"
              "5 1 2 0 water[level=1]\n"
              "5 -1 2 0 water[level=1]\n"
              "5 0 2 1 water[level=1]\n"
              "5 0 2 -1 water[level=1]\n");
    EXPECT_NE(a.find("\n15 2 1 0 water[level=8]\n"), std::string::npos);
    EXPECT_NE(a.find("\n20 3 1 0 water[level=1]\n20 2 1 1 water[level=1]\n20 2 1 -1 water[level=1]\n"), std::string::npos);
    compareGolden("water_spill", a);
}

TEST(BlockRulesGolden, TntChain) {
    const std::string a = tntChain();
    EXPECT_EQ(a, tntChain());
    EXPECT_EQ(a.substr(0, a.find('\n') + 1), "0 0 1 0 air\n");
    EXPECT_EQ(a.find('\n') + 1, a.find("80 "));  // nothing between the lighting and the first blast
    EXPECT_NE(a.find("80 3 1 0 air\n"), std::string::npos);
    compareGolden("tnt_chain", a);
}

TEST(BlockRulesGolden, Fire) {
    const std::string a = fire();
    EXPECT_EQ(a, fire());
    std::istringstream lines(a);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "0 0 2 0 fire[age=0,east=false,north=false,south=false,up=false,west=false]");
    std::getline(lines, line);
    EXPECT_GE(std::stoi(line), 30);
    do {
        EXPECT_TRUE(line.find(" fire[") != std::string::npos || line.ends_with(" air")) << line;
        if (line.find(" fire[") != std::string::npos) {
            // "<tick> <x> <y> <z> <state>": fire stays on the floor's top layer, y = 2 (an x or
            // z of 2 says nothing about the height).
            std::istringstream fields(line);
            int tick = 0, x = 0, y = 0, z = 0;
            ASSERT_TRUE(fields >> tick >> x >> y >> z) << line;
            EXPECT_EQ(y, 2) << line;
        }
    } while (std::getline(lines, line));
    compareGolden("fire", a);
}

}  // namespace
}  // namespace drovik::worldtest
