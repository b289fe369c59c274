/*
 * Checks two stages of end spikes: deriving a layout of ten from a world seed, and writing a
 * layout into the blocks of a chunk. Layouts are flattened to one line of text, then compared with
 * a literal for seed 0 and with a Java oracle for other seeds. Most placement tests swap the
 * derived layout for a single spike at a known centre, so the expected block follows from the
 * squared distance d² to that centre and from y. Each test builds its own registry, states and
 * chunk, so nothing carries over between them.
 */
#include "client/worldgen/end_spikes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/client/worldgen/decoration_fixtures.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

using decoration_test::namedRegistry;
using decoration_test::setBlock;
using decoration_test::stateOf;

// Spikes are written in array order as x,z,radius,height,caged, so a right set in the wrong order
// still fails. The text must match the oracle's output exactly: single spaces between spikes, none
// at the end, and caged as 1 or 0.
std::string describe(const EndSpikes& spikes) {
    std::ostringstream out;
    for (size_t j = 0; j < spikes.size(); ++j) {
        const EndSpike& s = spikes[j];
        if (j) out << ' ';
        out << s.x << ',' << s.z << ',' << s.radius << ',' << s.height << ',' << (s.caged ? 1 : 0);
    }
    return out.str();
}

TEST(EndSpikes, SeedZeroLayout) {
    EndSpikes spikes;
    endSpikes(spikes, 0);
    // Indices 0, 6, 5, 4, 9, 2, 8, 3, 1, 7 give radius n / 3 + 2 and height 76 + 3n.
    EXPECT_EQ(describe(spikes),
              "42,0,2,76,0 33,24,4,94,0 12,39,3,91,0 -13,39,3,88,0 -34,24,5,103,0 "
              "-42,-1,2,82,1 -34,-25,4,100,0 -13,-40,3,85,0 12,-40,2,79,1 33,-25,4,97,0");
    // With n = 9 the height is 76 + 27 = 103, found at position 4. The heights differ for every n,
    // so there is one tallest spike. The two caged ones are n = 2 and n = 1, with heights 82 and
    // 79.
    int tallest = 0, caged = 0;
    for (int j = 0; j < 10; ++j) {
        if (spikes[j].height > spikes[tallest].height) tallest = j;
        caged += spikes[j].caged;
    }
    EXPECT_EQ(tallest, 4);
    EXPECT_EQ(caged, 2);
}

TEST(EndSpikes, MatchesSplittableRandomAndJavaTrigonometry) {
    // 0xe4d5f0a1 has bit 31 set but is positive as an int64_t, so narrowing it to a signed 32-bit
    // value would change the seed.
    const std::vector<int64_t> seeds = {0, 1, -1, 42, 0xe4d5f0a1, INT64_MIN, INT64_MAX, 8675309, -123456789012345};
    std::vector<std::string> arguments = {"spikes"};
    for (int64_t s : seeds) arguments.push_back(std::to_string(s));
    // The macro declares expected, which should hold one line per seed in the format of describe.
    DROVIK_JAVA_CLASS_ORACLE(expected, "DecorationOracle", arguments);
    ASSERT_EQ(expected.size(), seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i) {
        EndSpikes spikes;
        endSpikes(spikes, seeds[i]);
        EXPECT_EQ(describe(spikes), expected[i]) << "seed " << seeds[i];
    }
}

// Members are initialised in declaration order, so registry must stay first: states and endStone
// look their blocks up in it.
struct SpikeWorld {
    std::shared_ptr<BlockRegistry> registry = namedRegistry({"obsidian", "bedrock", "fire", "iron_bars", "end_stone"});
    EndSpikeStates states{stateOf(*registry, "obsidian"), stateOf(*registry, "bedrock"), stateOf(*registry, "fire"),
                          stateOf(*registry, "iron_bars")};
    Block endStone = stateOf(*registry, "end_stone");
};

// One spike in the middle of chunk (0, 0): centre (8, 8).
EndSpikes single(int radius, int height, bool caged) {
    EndSpikes spikes;
    // Every slot is filled, since the whole array is handed to placement; at 100000 the other nine
    // cannot reach the chunks used here.
    for (auto& s : spikes) s = {100000, 100000, 2, 80, false};  // far away
    spikes[0] = {8, 8, radius, height, caged};
    return spikes;
}

TEST(EndSpikes, ChunkOutsideEverySpikeBoxIsUntouched) {
    SpikeWorld w;
    EndSpikes spikes;
    endSpikes(spikes, 0);
    // Spike 0 (42, 0) radius 2: its box reaches x 37 ... 47, so chunk 2 (x 32 ... 47) is touched
    // and chunk 3 (x 48 ...) is not.
    EXPECT_TRUE(endSpikesTouch(spikes, 2, 0));
    // Chunk (10, 10) starts at block 160 on both axes, far beyond the largest coordinate in the
    // seed 0 layout, 42.
    EXPECT_FALSE(endSpikesTouch(spikes, 3, 0));
    EXPECT_FALSE(endSpikesTouch(spikes, 10, 10));
    Chunk chunk;
    setBlock(chunk, 3, 60, 3, w.endStone);
    // The copies keep the old section pointers for comparison, so a section that was created or
    // replaced by the call shows up as a different address.
    const auto before = chunk.sections;
    placeEndSpikes(chunk, 10, 10, spikes, w.states);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(chunk.sections[i].get(), before[i].get()) << i;
}

TEST(EndSpikes, BodyTopAndFire) {
    SpikeWorld w;
    // The points below are chosen so that a cage makes no difference to them, and both variants
    // must give the same blocks.
    for (bool caged : {false, true}) {
        Chunk chunk;
        setBlock(chunk, 8, 40, 8, w.endStone);
        placeEndSpikes(chunk, 0, 0, single(3, 90, caged), w.states);
        SCOPED_TRACE(caged);
        // The body replaces what is there, from y 0 up to the top layer; d² = r² + 1 is still body.
        EXPECT_EQ(chunk.getBlock(8, 40, 8), w.states.obsidian);
        EXPECT_EQ(chunk.getBlock(8, 0, 8), w.states.obsidian);
        EXPECT_EQ(chunk.getBlock(11, 89, 9), w.states.obsidian);   // d² = 10
        EXPECT_EQ(chunk.getBlock(11, 89, 10), Block(0));  // d² = 13: outside the body, below any cage
        EXPECT_EQ(chunk.getBlock(8, 90, 8), w.states.bedrock);
        EXPECT_EQ(chunk.getBlock(9, 90, 8), w.states.obsidian);
        // Fire stands only on the bedrock at the centre, one layer above the top; the neighbouring
        // column stays empty at that height.
        EXPECT_EQ(chunk.getBlock(8, 91, 8), w.states.fire);
        EXPECT_EQ(chunk.getBlock(9, 91, 8), Block(0));
        EXPECT_EQ(chunk.getBlock(8, -1, 8), Block(0));  // below y 0 nothing is built
    }
}

// For r = 2 the body covers d² up to 5 and the cage d² up to 16. Columns with d² of 10, 13 or 16
// are bars from h to h + 3, while those with 8 or 9 have bars only in the roof at h + 3.
TEST(EndSpikes, CageRingAndRoof) {
    SpikeWorld w;
    const int r = 2, h = 100;
    Chunk chunk;
    placeEndSpikes(chunk, 0, 0, single(r, h, true), w.states);
    // Offsets up to 5 go one column past the cage's reach of r + 2 = 4, and y goes two layers
    // above the roof, so blocks placed too far out or too high are caught. Local coordinates run
    // from 3 to 13, inside the chunk.
    for (int dx = -5; dx <= 5; ++dx) {
        for (int dz = -5; dz <= 5; ++dz) {
            const int d2 = dx * dx + dz * dz;
            for (int y = h; y <= h + 5; ++y) {
                Block want = 0;
                if (d2 <= r * r + 1) {
                    if (y == h) want = d2 == 0 ? w.states.bedrock : w.states.obsidian;
                    else if (y == h + 1 && d2 == 0) want = w.states.fire;
                    else if (y == h + 3) want = w.states.ironBars;
                } else if (y <= h + 3 && d2 <= (r + 2) * (r + 2)) {
                    want = d2 > (r + 1) * (r + 1) || y == h + 3 ? w.states.ironBars : Block(0);
                }
                EXPECT_EQ(chunk.getBlock(8 + dx, y, 8 + dz), want) << dx << " " << y << " " << dz;
            }
        }
    }
    // Spot checks of the rule: the ring at height and height + 3, the roof over d² = 9, nothing above.
    EXPECT_EQ(chunk.getBlock(12, h, 8), w.states.ironBars);      // d² = 16
    EXPECT_EQ(chunk.getBlock(11, h + 1, 8), Block(0));           // d² = 9, under the roof
    EXPECT_EQ(chunk.getBlock(11, h + 3, 8), w.states.ironBars);  // d² = 9, roof
    EXPECT_EQ(chunk.getBlock(8, h + 4, 8), Block(0));
    EXPECT_EQ(chunk.getBlock(13, h + 3, 8), Block(0));           // d² = 25 > 16
}

TEST(EndSpikes, UnknownStatesWriteNothingAndSpikesCrossChunks) {
    SpikeWorld w;
    // Default states name no blocks. The spike does cross this chunk, so the end stone at y 50 and
    // the gap at y 20 would both change if its body were written.
    EndSpikeStates none;
    Chunk chunk;
    setBlock(chunk, 8, 50, 8, w.endStone);
    placeEndSpikes(chunk, 0, 0, single(3, 90, true), none);
    EXPECT_EQ(chunk.getBlock(8, 50, 8), w.endStone);
    EXPECT_EQ(chunk.getBlock(8, 20, 8), Block(0));
    // A spike centred at x 1 reaches into the chunk to its west: columns X = -3 and -4 (d² 16, 25).
    EndSpikes spikes = single(3, 90, false);
    spikes[0].x = 1;
    Chunk west;
    // Chunk -1 spans X = -16 to -1, so local x is X + 16. Local 15 is X = -1, with d² = 4 from the
    // centre at X = 1, so its top layer is obsidian and not the centre's bedrock.
    placeEndSpikes(west, -1, 0, spikes, w.states);
    EXPECT_EQ(west.getBlock(13, 60, 8), Block(0));            // X = -3, d² = 16 > 10
    EXPECT_EQ(west.getBlock(14, 60, 8), w.states.obsidian);  // X = -2, d² = 9
    EXPECT_EQ(west.getBlock(15, 90, 8), w.states.obsidian);
}

}  // namespace
}  // namespace drovik::worldgen
