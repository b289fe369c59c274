#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/world/chunk_light.h"
#include "tests/client/world/light_reference.h"
#include "tests/client/world/world_kit.h"

namespace drovik {
namespace {

using worldtest::kitRegistry;
using worldtest::kitState;
using worldtest::Neighbourhood;
using worldtest::neighbourhood;
using worldtest::randomWorld;

// Local centre coordinates from neighbourhood ones.
uint8_t skyAt(const ChunkLight& l, int X, int y, int Z) { return l.skyAt(X - 16, y, Z - 16); }
uint8_t blockAt(const ChunkLight& l, int X, int y, int Z) { return l.blockAt(X - 16, y, Z - 16); }

TEST(ChunkLight, EmptyNeighbourhoodIsUniform) {
    kitRegistry();
    LightInput in;
    auto lit = computeChunkLight(in);
    for (int s = 0; s < 24; ++s) {
        EXPECT_EQ(lit->sky[s], nullptr);
        EXPECT_EQ(lit->block[s], nullptr);
        EXPECT_EQ(lit->skyUniform[s], 15);
        EXPECT_EQ(lit->blockUniform[s], 0);
    }
    EXPECT_EQ(lit->memoryBytes(), 816u);
    in.hasSky = false;
    auto dark = computeChunkLight(in);
    for (int s = 0; s < 24; ++s) EXPECT_EQ(dark->skyUniform[s], 0);
}

TEST(ChunkLight, TorchFallsOffByTaxicabDistance) {
    auto n = neighbourhood();
    Block torch = kitState("torch");
    ASSERT_EQ(kitRegistry().stateInfo(torch).emission, 14);
    n->set(24, 100, 24, torch);
    auto lit = computeChunkLight(n->input(false));
    EXPECT_EQ(blockAt(*lit, 24, 100, 24), 14);
    for (int k = 1; k <= 16; ++k) {
        int expected = k <= 13 ? 14 - k : 0;
        if (24 + k < 32) {
            EXPECT_EQ(blockAt(*lit, 24 + k, 100, 24), expected) << k;
        }
        EXPECT_EQ(blockAt(*lit, 24, 100 - k, 24), expected) << k;
        EXPECT_EQ(blockAt(*lit, 24, 100 + k, 24), expected) << k;
    }
    EXPECT_EQ(blockAt(*lit, 20, 96, 28), 14 - 12);  // 4 + 4 + 4 away
    EXPECT_NE(lit->block[sectionIndexOf(100)], nullptr);
    EXPECT_EQ(lit->block[sectionIndexOf(0)], nullptr);
    EXPECT_EQ(lit->blockUniform[sectionIndexOf(0)], 0);
    EXPECT_EQ(lit->memoryBytes(), 816u + 2048u * 3);  // sections of y 80..127 hold light
}

TEST(ChunkLight, NeighbourSourcesReachOnlyAsFarAsTheirLight) {
    auto n = neighbourhood();
    Block torch = kitState("torch");
    n->set(12, 50, 24, torch);  // west neighbour, 4 blocks from the centre's edge
    n->set(47, 80, 24, torch);  // east neighbour's far side: 16 blocks from the centre's edge
    auto lit = computeChunkLight(n->input(false));
    EXPECT_EQ(blockAt(*lit, 16, 50, 24), 10);
    EXPECT_EQ(blockAt(*lit, 25, 50, 24), 1);
    EXPECT_EQ(blockAt(*lit, 26, 50, 24), 0);
    for (int X = 16; X < 32; ++X) EXPECT_EQ(blockAt(*lit, X, 80, 24), 0) << X;
}

TEST(ChunkLight, ShadeUnderAnOpaqueBlockGetsLightFromTheSide) {
    auto n = neighbourhood();
    n->set(24, 100, 24, kitState("stone"));
    auto lit = computeChunkLight(n->input(true));
    EXPECT_EQ(skyAt(*lit, 24, 100, 24), 0);
    EXPECT_EQ(skyAt(*lit, 24, 99, 24), 14);
    EXPECT_EQ(skyAt(*lit, 24, 101, 24), 15);
    EXPECT_EQ(skyAt(*lit, 25, 99, 24), 15);
}

TEST(ChunkLight, SkyLightFallsFreelyOnlyAtFullLevel) {
    auto n = neighbourhood();
    n->fillLayer(200, kitState("glass"));       // dampening 0: no effect
    n->fillLayer(150, kitState("oak_leaves"));  // dampening 1
    n->fillLayer(0, kitState("stone"));
    ASSERT_EQ(kitRegistry().stateInfo(kitState("oak_leaves")).dampening, 1);
    auto lit = computeChunkLight(n->input(true));
    EXPECT_EQ(skyAt(*lit, 20, 201, 20), 15);
    EXPECT_EQ(skyAt(*lit, 20, 200, 20), 15);
    EXPECT_EQ(skyAt(*lit, 20, 151, 20), 15);
    EXPECT_EQ(skyAt(*lit, 20, 150, 20), 14);  // the leaves take 1
    EXPECT_EQ(skyAt(*lit, 20, 149, 20), 13);  // below full level every step costs 1
    EXPECT_EQ(skyAt(*lit, 20, 137, 20), 1);
    EXPECT_EQ(skyAt(*lit, 20, 136, 20), 0);
    EXPECT_EQ(skyAt(*lit, 20, 0, 20), 0);
}

TEST(ChunkLight, ARoofOverTheTopSectionLetsLightInFromTheSidesOnly) {
    auto n = neighbourhood();
    Block stone = kitState("stone");
    for (int X = 16; X < 32; ++X)
        for (int Z = 16; Z < 32; ++Z)
            for (int y = 304; y <= 319; ++y) n->set(X, y, Z, stone);
    auto lit = computeChunkLight(n->input(true));
    EXPECT_EQ(lit->skyUniform[23], 0);
    EXPECT_EQ(lit->sky[23], nullptr);
    EXPECT_EQ(skyAt(*lit, 16, 303, 24), 14);
    EXPECT_EQ(skyAt(*lit, 17, 303, 24), 13);
    EXPECT_EQ(skyAt(*lit, 24, 303, 24), 7);  // 8 blocks from the east side
    EXPECT_EQ(skyAt(*lit, 24, 303, 20), 10);
    EXPECT_EQ(skyAt(*lit, 24, 0, 24), 7);  // the sides are open all the way down
}

TEST(ChunkLight, SourceInsideAnOpaqueBlockKeepsItsLevel) {
    auto n = neighbourhood();
    n->set(20, 10, 20, kitState("lava"));
    n->set(21, 10, 20, kitState("stone"));
    auto lit = computeChunkLight(n->input(false));
    EXPECT_EQ(blockAt(*lit, 20, 10, 20), 15);
    EXPECT_EQ(blockAt(*lit, 21, 10, 20), 0);
    EXPECT_EQ(blockAt(*lit, 22, 10, 20), 11);  // around the stone: 4 steps
}

// Cells of the centre where the light differs from the plain relaxation (the first few reported).
int mismatchesWithReference(const LightInput& in, const std::string& label,
                             const BlockRegistry& registry = kitRegistry()) {
    auto lit = computeChunkLight(in, registry);
    auto ref = worldtest::referenceLight(in, registry);
    int mismatches = 0;
    for (int X = 16; X < 32; ++X)
        for (int Z = 16; Z < 32; ++Z)
            for (int Y = 0; Y < 384; ++Y) {
                size_t i = worldtest::ReferenceLight::at(X, Y, Z);
                if (ref.sky[i] != skyAt(*lit, X, Y - 64, Z) || ref.block[i] != blockAt(*lit, X, Y - 64, Z)) {
                    if (++mismatches < 5)
                        ADD_FAILURE() << label << " sky " << in.hasSky << " at " << X << "," << Y - 64 << "," << Z
                                      << ": sky " << int(skyAt(*lit, X, Y - 64, Z)) << "/" << int(ref.sky[i])
                                      << " block " << int(blockAt(*lit, X, Y - 64, Z)) << "/" << int(ref.block[i]);
                }
            }
    return mismatches;
}

TEST(ChunkLight, MatchesAPlainRelaxationOnRandomWorlds) {
    for (uint64_t seed : {0x9E3779B97F4A7C15ull, 12345ull}) {
        auto n = randomWorld(seed);
        for (bool hasSky : {true, false})
            EXPECT_EQ(mismatchesWithReference(n->input(hasSky), "seed " + std::to_string(seed)), 0);
    }
}

// 4-bit sections are read through byte shuffles where the processor has them; the path every
// processor takes must give the same light.
TEST(ChunkLight, MatchesAPlainRelaxationWithoutByteShuffles) {
    struct Restore {
        ~Restore() { setLightByteShuffles(true); }
    } restore;
    setLightByteShuffles(false);
    auto n = randomWorld(0xC0FFEEull);
    for (bool hasSky : {true, false}) EXPECT_EQ(mismatchesWithReference(n->input(hasSky), "without shuffles"), 0);
}

// Blocks that dampen light by 2 to 14 take the flood's slow way, where it starts beside the open
// sky and where it spreads (the kit's blocks dampen 0, 1 or 15): with glass, leaves and water
// dampening that much the light must still come out as the relaxation gives it, through the
// vector paths and without them.
TEST(ChunkLight, MatchesAPlainRelaxationWhereBlocksDampenBetweenOneAndFifteen) {
    struct Restore {
        ~Restore() { setLightByteShuffles(true); }
    } restore;
    BlockRegistry registry = kitRegistry();
    registry.states[kitState("glass")].dampening = 2;
    registry.states[kitState("oak_leaves")].dampening = 7;
    registry.states[kitState("water")].dampening = 14;
    for (bool shuffles : {true, false}) {
        setLightByteShuffles(shuffles);
        auto n = randomWorld(shuffles ? 0xD1CEull : 0xFACEull);
        for (bool hasSky : {true, false})
            EXPECT_EQ(mismatchesWithReference(n->input(hasSky), shuffles ? "dampening 2 to 14" : "without shuffles",
                                              registry),
                      0);
    }
}

// The work volume ends a section above the highest one that emits or dampens: light that rises
// from the top of that section, content at the very bottom or top of the world, and a source
// with nothing that dampens must all come out as the relaxation gives them.
TEST(ChunkLight, MatchesAPlainRelaxationWhereTheContentEnds) {
    struct Case {
        const char* name;
        void (*build)(worldtest::Neighbourhood&);
    };
    const Case cases[] = {
        {"lava on top of a section, a roof beside it",
         [](worldtest::Neighbourhood& n) {
             n.set(24, 111, 24, kitState("lava"));
             for (int X = 16; X < 40; ++X)
                 for (int Z = 10; Z < 30; ++Z) n.set(X, 100, Z, kitState("stone"));
         }},
        {"only the lowest section, a torch at its top",
         [](worldtest::Neighbourhood& n) {
             n.fillLayer(-64, kitState("stone"));
             n.set(20, -49, 20, kitState("torch"));
             n.set(21, -50, 20, kitState("oak_leaves"));
         }},
        {"lava and leaves in the highest section",
         [](worldtest::Neighbourhood& n) {
             n.set(18, 319, 30, kitState("lava"));
             for (int X = 0; X < 48; X += 2) n.set(X, 318, 24, kitState("oak_leaves"));
             n.set(25, 310, 25, kitState("stone"));
         }},
        {"a torch and glass, nothing that dampens",
         [](worldtest::Neighbourhood& n) {
             n.set(40, 200, 20, kitState("torch"));
             n.set(20, 30, 20, kitState("glass"));
         }},
    };
    for (const Case& c : cases) {
        auto n = neighbourhood();
        c.build(*n);
        for (bool hasSky : {true, false}) EXPECT_EQ(mismatchesWithReference(n->input(hasSky), c.name), 0);
    }
}

// Sections no light can reach are left out of the work volume: those more than 14 cells below
// the lowest column top, unless a source lies in them or next to them. Light that ends exactly
// at that depth, and a source's light that crosses into the section below its own, must come
// out as the relaxation gives them, after a call that left other light in those sections.
TEST(ChunkLight, LightAtTheDepthWhereSectionsAreLeftOutMatchesAPlainRelaxation) {
    struct Case {
        const char* name;
        void (*build)(worldtest::Neighbourhood&);
        int X, y, Z, sky, block;  // a cell of the centre and its levels
    };
    const Case cases[] = {
        // Every column's top at y 108 (leaves over a shaft, stone elsewhere): the shaft's light
        // falls off to 1 at y 95, the top cell of a section 14 cells below the lowest top.
        {"a shaft under leaves",
         [](worldtest::Neighbourhood& n) {
             for (int y = 90; y <= 108; ++y) n.fillLayer(y, kitState("stone"));
             for (int y = 90; y < 108; ++y) n.set(24, y, 24, kitState("air"));
             n.set(24, 108, 24, kitState("oak_leaves"));
         },
         24, 95, 24, 1, 0},
        // Lava at the bottom of a section far below a closed roof: its light reaches 14 cells
        // down into the section below.
        {"lava under a roof",
         [](worldtest::Neighbourhood& n) {
             n.fillLayer(100, kitState("stone"));
             n.set(24, 0, 24, kitState("lava"));
         },
         24, -14, 24, 0, 1},
    };
    for (const Case& c : cases) {
        auto n = neighbourhood();
        c.build(*n);
        for (bool hasSky : {true, false}) {
            computeChunkLight(randomWorld(77)->input(true));  // leaves its light in the scratch
            auto lit = computeChunkLight(n->input(hasSky));
            EXPECT_EQ(skyAt(*lit, c.X, c.y, c.Z), hasSky ? c.sky : 0) << c.name;
            EXPECT_EQ(blockAt(*lit, c.X, c.y, c.Z), c.block) << c.name;
            computeChunkLight(randomWorld(78)->input(true));
            EXPECT_EQ(mismatchesWithReference(n->input(hasSky), c.name), 0);
        }
    }
}

// Light from the farthest cells that can still reach the centre: a source or an opening 14
// steps across x and z from it gives the centre's nearest cell level 1 (a cell 15 steps away
// gives nothing).
TEST(ChunkLight, LightFromFourteenStepsAwayReachesTheCentre) {
    struct Case {
        const char* name;
        int X, Z;             // the lava, or the one opening in the roof
        int centreX, centreZ; // the centre's nearest cell
        bool opening;
    };
    const Case cases[] = {
        {"lava west", 2, 24, 16, 24, false},     {"lava east", 45, 20, 31, 20, false},
        {"lava north-west", 9, 9, 16, 16, false}, {"lava south-east", 36, 40, 31, 31, false},
        {"lava north", 30, 2, 30, 16, false},    {"opening west", 2, 24, 16, 24, true},
        {"opening south-west", 9, 38, 16, 31, true},
    };
    for (const Case& c : cases) {
        auto n = neighbourhood();
        if (c.opening) {
            for (int X = 0; X < 48; ++X)
                for (int Z = 0; Z < 48; ++Z)
                    if (X != c.X || Z != c.Z) n->set(X, 100, Z, kitState("stone"));
        } else {
            n->set(c.X, 50, c.Z, kitState("lava"));
            n->fillLayer(200, kitState("stone"));
        }
        const bool hasSky = c.opening;
        auto lit = computeChunkLight(n->input(hasSky));
        const int y = c.opening ? 90 : 50;
        EXPECT_EQ(c.opening ? skyAt(*lit, c.centreX, y, c.centreZ) : blockAt(*lit, c.centreX, y, c.centreZ), 1) << c.name;
        EXPECT_EQ(mismatchesWithReference(n->input(hasSky), c.name), 0);
        EXPECT_EQ(mismatchesWithReference(n->input(!hasSky), c.name), 0);
    }
}

TEST(ChunkLight, MirroredWorldGivesMirroredLight) {
    // Mirroring x reverses the order of every seed and source; the levels must not care.
    auto n = randomWorld(777);
    auto m = neighbourhood();
    for (int c = 0; c < 9; ++c)
        for (int s = 0; s < 24; ++s)
            for (int i = 0; i < 4096; ++i) {
                int X = (c % 3) * 16 + (i & 15), Z = (c / 3) * 16 + ((i >> 4) & 15), y = s * 16 + (i >> 8) - 64;
                if (Block b = n->dense[c][s][i]) m->set(47 - X, y, Z, b);
            }
    auto a = computeChunkLight(n->input(true));
    auto b = computeChunkLight(m->input(true));
    int mismatches = 0;
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            for (int y = -64; y < 320; ++y)
                if (a->skyAt(x, y, z) != b->skyAt(15 - x, y, z) || a->blockAt(x, y, z) != b->blockAt(15 - x, y, z))
                    ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace drovik
