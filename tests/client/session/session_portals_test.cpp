// Nether portals on kit scenes of a flat overworld: frames that light and frames that do not, the
// spreading removal, the time in a portal before travelling, the arrival search and the portal
// built where nothing is found, and positions no block can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/world/block_physics.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int kY = -50;  // the open air above the flat world's ground

class Portals : public SessionTest {
protected:
    std::string nameAt(int x, int y, int z) const { return session->blockRegistry->blockOf(at(x, y, z)).name; }
    std::string axisAt(int x, int y, int z) const {
        return std::string(session->blockRegistry->propertyValue(at(x, y, z), "axis"));
    }
    // An obsidian frame around an interior of w x h air blocks from (x0, y0, z0) along x (or z).
    void frame(int x0, int y0, int z0, int w, int h, bool axisZ, bool corners = true) {
        for (int i = -1; i <= w; ++i)
            for (int k = -1; k <= h; ++k) {
                const bool side = i == -1 || i == w, end = k == -1 || k == h;
                const int x = x0 + (axisZ ? 0 : i), z = z0 + (axisZ ? i : 0);
                place(x, y0 + k, z, (side || end) && (corners || !(side && end)) ? "obsidian" : "air");
            }
    }
    int portalBlocks(int x0, int y0, int z0, int w, int h, bool axisZ) const {
        int n = 0;
        for (int i = 0; i < w; ++i)
            for (int k = 0; k < h; ++k)
                n += nameAt(x0 + (axisZ ? 0 : i), y0 + k, z0 + (axisZ ? i : 0)) == "nether_portal";
        return n;
    }
    // A lit 2 x 3 portal along x at (x0, kY, z0), the player standing in its bottom row.
    void standInPortal(int x0, int z0) {
        frame(x0, kY, z0, 2, 3, false);
        ASSERT_TRUE(session->setBlock(x0, kY, z0, state("fire")));
        ASSERT_EQ(portalBlocks(x0, kY, z0, 2, 3, false), 6);
        stand(x0 + 1.0, kY, z0 + 0.5);
    }
};

TEST_F(Portals, FramesLightByTheirSize) {
    GameSession& s = playFlat();
    struct Case {
        const char* what;
        int width, height;
        bool axisZ, corners, lights;
    } cases[] = {
        {"4 x 5 along x", 2, 3, false, true, true},    {"4 x 5 without corners", 2, 3, false, false, true},
        {"4 x 5 along z", 2, 3, true, true, true},     {"21 x 21 inside", 21, 21, false, false, true},
        {"22 wide inside", 22, 3, false, true, false}, {"22 high inside", 2, 22, true, true, false},
        {"1 wide inside", 1, 3, false, true, false},   {"2 high inside", 2, 2, true, true, false},
    };
    int lit = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Along x in rows of z, along z in columns of x, apart from each other.
        const int x0 = c.axisZ ? -30 + 4 * int(i) : -12, z0 = c.axisZ ? -12 : -30 + 4 * int(i);
        frame(x0, kY, z0, c.width, c.height, c.axisZ, c.corners);
        stand(x0 + 0.5, kY, z0 + 0.5);  // near enough to hear it
        // The fire in the middle of the interior's bottom row.
        const int fx = x0 + (c.axisZ ? 0 : c.width / 2), fz = z0 + (c.axisZ ? c.width / 2 : 0);
        ASSERT_TRUE(s.setBlock(fx, kY, fz, state("fire"))) << c.what;
        const int expected = c.lights ? c.width * c.height : 0;
        EXPECT_EQ(portalBlocks(x0, kY, z0, c.width, c.height, c.axisZ), expected) << c.what;
        if (c.lights) {
            ++lit;
            EXPECT_EQ(axisAt(x0, kY, z0), c.axisZ ? "z" : "x") << c.what;
        } else {
            EXPECT_EQ(nameAt(fx, kY, fz), "fire") << c.what;  // the fire stays
        }
    }
    EXPECT_EQ(soundsNamed("block.portal.ambient"), size_t(lit));

    // Never in the End, nor without the rule.
    for (const bool inTheEnd : {true, false}) {
        const int z0 = inTheEnd ? 10 : 14;
        frame(0, kY, z0, 2, 3, false);
        s.dimension = inTheEnd ? 2 : 0;
        if (!inTheEnd) s.setGameRule("allow_entering_nether_using_portals", "false");
        s.setBlock(0, kY, z0, state("fire"));
        EXPECT_EQ(portalBlocks(0, kY, z0, 2, 3, false), 0) << inTheEnd;
        s.dimension = 0;
    }
}

TEST_F(Portals, ABrokenFrameClearsThePortal) {
    GameSession& s = playFlat();
    // One portal block of a lit 4 x 5 frame; one obsidian block of a 21 x 21 portal's frame.
    frame(0, kY, 3, 2, 3, false);
    s.setBlock(0, kY, 3, state("fire"));
    ASSERT_EQ(portalBlocks(0, kY, 3, 2, 3, false), 6);
    EXPECT_TRUE(s.setBlock(1, kY + 1, 3, 0));
    EXPECT_EQ(portalBlocks(0, kY, 3, 2, 3, false), 0);

    frame(-10, kY - 8, 8, 21, 21, true);
    s.setBlock(-10, kY - 8, 18, state("fire"));
    ASSERT_EQ(portalBlocks(-10, kY - 8, 8, 21, 21, true), 441);
    EXPECT_TRUE(s.setBlock(-10, kY + 2, 29, 0));  // the south side wall
    EXPECT_EQ(portalBlocks(-10, kY - 8, 8, 21, 21, true), 0);
    // The rest of the frame stays.
    EXPECT_EQ(nameAt(-10, kY - 9, 18), "obsidian");
}

TEST_F(Portals, TimeInAPortalBeforeTheTravel) {
    GameSession& s = playFlat();
    standInPortal(0, 4);
    LogCapture log;
    // Survival: 80 ticks, the first with the trigger sound.
    for (int tick = 1; tick < 80; ++tick) s.tickPortals();
    EXPECT_EQ(s.dimension, 0);
    EXPECT_EQ(s.portalTicks, 79);
    EXPECT_EQ(soundsNamed("block.portal.trigger"), 1u);
    EXPECT_FLOAT_EQ(s.portalEffect, 79.0f / 80.0f);
    s.tickPortals();
    EXPECT_EQ(s.dimension, 1);
    EXPECT_EQ(soundsNamed("block.portal.travel"), 1u);
    EXPECT_EQ(log.starting("travelling to the Nether at ").size(), 1u);
    // The target: x and z / 8, y raised to 33.
    EXPECT_EQ(s.pendingTravelX, 1.0 / 8);
    EXPECT_EQ(s.pendingTravelY, 33);
    EXPECT_EQ(s.pendingTravelZ, 4.5 / 8);
    EXPECT_TRUE(s.pendingTravelHasTarget);
    EXPECT_FALSE(s.ready);
    EXPECT_EQ(s.portalEffect, 0);
}

TEST_F(Portals, ACreativePlayerTravelsAtOnceButNotRightAfterAnArrival) {
    GameSession& s = playFlat(1);
    standInPortal(0, 4);
    // As an arrival leaves it: standing in a portal counts nothing until the player stepped out.
    s.portalCooldown = true;
    for (int tick = 0; tick < 5; ++tick) s.tickPortals();
    EXPECT_EQ(s.dimension, 0);
    EXPECT_EQ(s.portalTicks, 0);
    EXPECT_TRUE(s.portalCooldown);
    // Out: the cooldown goes and the count falls by 4 a tick; the overlay by 0.05.
    stand(5.5, kY, 0.5);
    s.portalTicks = 10;
    s.portalEffect = 0.5f;
    s.tickPortals();
    EXPECT_FALSE(s.portalCooldown);
    EXPECT_EQ(s.portalTicks, 6);
    EXPECT_FLOAT_EQ(s.previousPortalEffect, 0.5f);
    EXPECT_FLOAT_EQ(s.portalEffect, 0.45f);
    // In again: a delay of 0 counts as 1, so the first tick travels.
    s.portalTicks = 0;
    stand(1.0, kY, 4.5);
    s.tickPortals();
    EXPECT_EQ(s.dimension, 1);
}

TEST_F(Portals, TheNearestPortalAndTheArrivalInIt) {
    GameSession& s = playFlat();
    // Two columns of portal blocks at the same distance from (0.5, 0.5): the lower one wins; a
    // farther one loses.
    frame(3, kY, 0, 2, 3, true);
    frame(-3, kY - 5, 0, 2, 3, true);
    s.setBlock(3, kY, 0, state("fire"));
    s.setBlock(-3, kY - 5, 0, state("fire"));
    frame(20, kY, 20, 2, 3, false);
    s.setBlock(20, kY, 20, state("fire"));
    PortalFrame f;
    ASSERT_TRUE(s.findNearestPortal(0.5, 1.0, 16, f));
    EXPECT_EQ(f.x, -3);
    EXPECT_EQ(f.y, kY - 5);
    EXPECT_EQ(f.z, 0);
    EXPECT_EQ(f.axis, 1);
    EXPECT_EQ(f.width, 2);
    EXPECT_EQ(f.height, 3);
    // Out of the radius.
    EXPECT_FALSE(s.findNearestPortal(60.5, 60.5, 16, f));
    // The arrival: in the middle of the bottom row, looking along the frame, cooled down.
    s.player.yaw = 33;
    s.arriveThroughPortal(0.5, kY, 1.0);
    EXPECT_EQ(s.player.position, (Vec3d{-2.5, double(kY - 5), 1.0}));
    EXPECT_EQ(s.player.yaw, 90.0f);
    EXPECT_TRUE(s.portalCooldown);
}

TEST_F(Portals, TheArrivalPortalIsBuiltOnTheBestSpotOrAtTheTarget) {
    GameSession& s = playFlat();
    // No ground within the Nether's rows 33..118 of the flat world: at the target, its bottom row
    // raised to 34.
    PortalFrame f;
    ASSERT_TRUE(s.buildArrivalPortal(0.5, 33, 0.5, 1, f));
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 34);
    EXPECT_EQ(f.z, 0);
    EXPECT_EQ(nameAt(-1, 33, 0), "obsidian");
    EXPECT_EQ(nameAt(0, 34, 0), "nether_portal");
    EXPECT_EQ(axisAt(1, 36, 0), "x");
    EXPECT_EQ(nameAt(2, 37, 0), "obsidian");
    // Its floor and air on both sides.
    EXPECT_EQ(nameAt(0, 33, -1), "obsidian");
    EXPECT_EQ(nameAt(2, 33, 1), "obsidian");
    EXPECT_EQ(at(0, 35, 1), 0);

    // Two stone platforms of four blocks, as near as each other: the first of the search (lower
    // z, then lower x) is taken, its top as the bottom row.
    for (int x = 5; x <= 8; ++x) place(x, kY, -4, "stone");
    for (int x = 5; x <= 8; ++x) place(x, kY, 4, "stone");
    ASSERT_TRUE(s.buildArrivalPortal(6.5, kY + 1, 0.5, 0, f));
    EXPECT_EQ(f.x, 6);
    EXPECT_EQ(f.y, kY + 1);
    EXPECT_EQ(f.z, -4);
    EXPECT_EQ(nameAt(6, kY + 1, -4), "nether_portal");
    // And the player goes into the portal found next time.
    s.arriveThroughPortal(6.5, kY + 1, 0.5);
    EXPECT_EQ(s.player.position.z, -3.5);
    EXPECT_EQ(s.player.position.x, 7.0);
}

TEST_F(Portals, WithoutObsidianTheArrivalStaysAtTheTargetOutOfTheBlocks) {
    GameSession& s = playFlat();
    const HiddenBlock hidden(*s.blockRegistry, "obsidian");
    // Stone where the target is (the travel put the player there): the player goes up until the
    // box is free, no portal is built.
    for (int y = kY; y <= kY + 2; ++y) place(2, y, 2, "stone");
    stand(2.5, kY, 2.5);
    s.player.yaw = 33;
    s.arriveThroughPortal(2.5, kY, 2.5);
    EXPECT_EQ(s.player.position, (Vec3d{2.5, double(kY + 3), 2.5}));
    EXPECT_EQ(s.player.yaw, 33.0f);
    EXPECT_TRUE(s.portalCooldown);
    for (int x = -14; x <= 18; ++x)
        for (int y = kY - 1; y <= kY + 4; ++y) EXPECT_NE(nameAt(x, y, 2), "nether_portal") << x << " " << y;
}

TEST_F(Portals, PositionsNoBlockCanHoldAndTargetsThatAreNoPlace) {
    GameSession& s = playFlat();
    LogCapture log;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double v : {nan, 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
        s.player.setPos(v, kY, 0.5);
        EXPECT_FALSE(s.playerInBlock("stone")) << v;
        s.tickPortals();
        EXPECT_EQ(s.dimension, 0) << v;
    }
    stand(0.5, kY, 0.5);
    place(0, kY + 1, 0, "stone");
    EXPECT_TRUE(s.playerInBlock("stone"));
    for (const double v : {nan, std::numeric_limits<double>::infinity()}) {
        s.travelTo(1, 0.5, v, 0.5, true);
        EXPECT_EQ(s.dimension, 0);
        EXPECT_TRUE(s.ready);
    }
    EXPECT_EQ(log.starting("cannot travel to the Nether: the target is not a finite position").size(), 2u);
    // The arrival search far out and with a target beyond every chunk.
    PortalFrame f;
    EXPECT_FALSE(s.findNearestPortal(1e300, -1e300, 128, f));
    EXPECT_FALSE(s.findNearestPortal(nan, 0, 128, f));
}

}  // namespace
}  // namespace drovik
