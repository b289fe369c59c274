// The chunk pipeline: sections, the three height maps, workspaces, surface height and the spawn
// search, on the demo data of the three dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "client/worldgen/generator.h"
#include "tests/client/worldgen/generator_fixtures.h"
#include "tests/kit/kit.h"

namespace drovik::worldgen {
namespace {

using generator_test::demoRegistry;
using generator_test::makeGenerator;

// The three generators are built together on the first call and then shared by the tests of this
// process, which saves building them again. Index 0 uses the default settings, 1 the nether and 2
// the end; the index is not range-checked. Initialisation of a local static is thread-safe.
const OverworldGenerator& dimension(int which) {
    static const auto make = [](const GeneratorSettings& settings) {
        std::string error;
        auto g = makeGenerator(settings, 1, error);
        // A fatal gtest assertion needs a function returning void, so a failed build is reported
        // by throwing. The static array then stays uninitialised and the next call tries again.
        if (!g) throw std::runtime_error(error);
        return std::shared_ptr<OverworldGenerator>(g.release());
    };
    static const std::shared_ptr<OverworldGenerator> generators[3] = {make({}), make(netherSettings()),
                                                                      make(endSettings())};
    return *generators[which];
}

// The name must be a state the demo registry knows, as the parse result is dereferenced straight
// away.
Block state(const char* name) { return *demoRegistry().parseState(name); }

// Every section is empty, the shared uniform section of its one state, or packed, as its blocks say.
void expectSectionForms(const Chunk& chunk, int minY, int height) {
    for (int i = 0; i < kSectionsPerChunk; ++i) {
        const int bottom = kWorldMinY + 16 * i;
        const SectionPtr& s = chunk.sections[static_cast<size_t>(i)];
        // A section that reaches outside the dimension's height range must be null. For minY 0 and
        // height 128 these are sections 0 to 3, below y 0, and those from 12 on, since section 12
        // starts at -64 + 192 = 128.
        if (bottom < minY || bottom + 15 >= minY + height) {
            EXPECT_EQ(s, nullptr) << "section " << i;
            continue;
        }
        std::set<Block> states;
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) states.insert(chunk.getBlock(x, bottom + y, z));
        if (states.size() == 1 && *states.begin() == 0) EXPECT_EQ(s, nullptr) << i;
        // This compares pointers, not contents: all sections filled with one state must be the
        // same shared object. State 0 is air and is stored as a null section instead.
        if (states.size() == 1 && *states.begin() != 0) EXPECT_EQ(s, uniformSection(*states.begin())) << i;
        if (states.size() > 1) EXPECT_EQ(s->mode != SectionData::Single, true) << i;
    }
}

TEST(GeneratorChunk, ThreeDimensionsHaveTheirShapes) {
    const Block stone = state("zuriredev:stone"), bedrock = state("zuriredev:bedrock");
    const Block netherrack = state("zuriredev:netherrack"), lava = state("zuriredev:lava");
    const Block endStone = state("zuriredev:end_stone");
    {
        const auto& g = dimension(0);
        auto chunk = g.generateChunk(0, 0, nullptr);
        EXPECT_EQ(chunk->getBlock(3, -64, 3), bedrock);
        EXPECT_EQ(chunk->getBlock(3, 319, 3), 0);
        std::map<Block, int> counts;
        // One column is enough here: 384 blocks, of which more than 50 must be stone.
        for (int y = -64; y < 320; ++y) counts[chunk->getBlock(5, y, 9)]++;
        EXPECT_GT(counts[stone], 50);
        expectSectionForms(*chunk, -64, 384);
    }
    {
        const auto& g = dimension(1);
        auto chunk = g.generateChunk(2, -3, nullptr);
        expectSectionForms(*chunk, 0, 128);  // y -64..-1 and 128 up are empty
        EXPECT_EQ(chunk->sections[0], nullptr);
        EXPECT_EQ(chunk->sections[3], nullptr);
        EXPECT_EQ(chunk->sections[12], nullptr);
        std::map<Block, int> counts;
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                EXPECT_EQ(chunk->getBlock(x, 0, z), bedrock);
                EXPECT_EQ(chunk->getBlock(x, 127, z), bedrock);
                for (int y = 0; y < 128; ++y) counts[chunk->getBlock(x, y, z)]++;
                // Lava may stand only at y 0 to 31, so a fluid level set too high in this
                // dimension fails here.
                for (int y = 32; y < 128; ++y) EXPECT_NE(chunk->getBlock(x, y, z), lava);
            }
        EXPECT_GT(counts[netherrack], 1000);
        EXPECT_GT(counts[0] + counts[lava], 1000);  // caverns, flooded below y 32
    }
    {
        const auto& g = dimension(2);
        auto chunk = g.generateChunk(0, 0, nullptr);
        expectSectionForms(*chunk, 0, 128);
        std::map<Block, int> counts;
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x)
                for (int y = 0; y < 128; ++y) counts[chunk->getBlock(x, y, z)]++;
        // The size has to be tested before the lookup below, because operator[] inserts a missing
        // key and would change the count.
        EXPECT_EQ(counts.size(), 2u);
        EXPECT_GT(counts[endStone], 0);
    }
}

// Hand-filled columns through buildChunk: the three maps and the uniform sections.
TEST(GeneratorChunk, HeightMapsFromHandFilledColumns) {
    const auto& g = dimension(0);
    // The workspace is a buffer that the thread reuses, so blocks from an earlier chunk may still
    // be in it; it is cleared before the columns are filled by hand.
    auto& ws = g.workspace();
    const Block stone = state("zuriredev:stone"), water = state("zuriredev:water[level=0]");
    const Block sand = state("zuriredev:sand"), grass = state("zuriredev:grass_block[snowy=false]");
    const Block poppy = state("zuriredev:poppy");
    std::fill(ws.blocks.begin(), ws.blocks.end(), Block(0));
    // Blocks lie column by column, each column running upwards from y -64. The block at (1, -48,
    // 1) is in column 17, so its index is 17 * 384 + 16 = 6544.
    auto at = [&](int x, int y, int z) -> Block& { return ws.blocks[static_cast<size_t>(z * 16 + x) * 384 + (y + 64)]; };
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
            for (int y = -64; y < -48; ++y) at(x, y, z) = stone;  // section 0 all stone
    for (int y = -48; y <= 40; ++y) at(1, y, 1) = sand;
    for (int y = 41; y <= 62; ++y) at(1, y, 1) = water;
    for (int y = -48; y <= 70; ++y) at(2, y, 2) = grass;
    at(2, 71, 2) = poppy;
    ChunkExtras extras;
    Chunk chunk;
    g.buildChunk(ws, chunk, &extras);
    EXPECT_EQ(chunk.sections[0], uniformSection(stone));
    // Section 23 covers y 304 to 319, above everything placed here, so it must be null.
    EXPECT_EQ(chunk.sections[23], nullptr);
    auto maps = [&](int x, int z) {
        const size_t m = static_cast<size_t>(z * 16 + x);
        return std::array<int, 3>{extras.surfaceHeight[m], extras.floorHeight[m], extras.blockingHeight[m]};
    };
    // Each map holds the y just above the highest block that counts. The water ends at y 62 and
    // the sand at y 40: the surface and blocking maps count water and give 63, while the floor map
    // skips it and gives 41.
    EXPECT_EQ(maps(1, 1), (std::array<int, 3>{63, 41, 63}));  // water over sand
    // The poppy at y 71 counts only for the surface map, giving 72. The other two pass through it
    // to the grass at y 70 and give 71.
    EXPECT_EQ(maps(2, 2), (std::array<int, 3>{72, 71, 71}));  // a flower on grass
    // An untouched column has only the stone that ends at y -49, so all three maps agree.
    EXPECT_EQ(maps(5, 5), (std::array<int, 3>{-48, -48, -48}));
    EXPECT_EQ(extras.biomes, ws.biomes);
}

TEST(GeneratorChunk, SameChunkOnTwoThreadsIsIdentical) {
    const auto& g = dimension(0);
    // Each thread writes its own element and both are joined before the comparison, so no lock is
    // needed. The generator itself is shared, which is what the test puts under load.
    uint64_t hashes[2];
    auto run = [&](int i) {
        ChunkExtras extras;
        auto chunk = g.generateChunk(-7, 12, &extras);
        generator_test::ChunkHasher hasher{demoRegistry()};
        hasher.add(*chunk, &extras);
        hashes[i] = hasher.h;
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(hashes[0], hashes[1]);
    // The quiet entry and the columns give the same blocks.
    auto quiet = g.generateChunkQuiet(-7, 12);
    ChunkExtras extras;
    auto counted = g.generateChunk(-7, 12, &extras);
    generator_test::ChunkHasher hq{demoRegistry()}, hc{demoRegistry()};
    // The extras are left out of both hashes because the quiet entry returns only a chunk.
    hq.add(*quiet, nullptr);
    hc.add(*counted, nullptr);
    EXPECT_EQ(hq.h, hc.h);
}

TEST(GeneratorChunk, FluidUpdatesOnlyWhenAsked) {
    std::string error;
    GeneratorSettings settings;
    settings.recordFluidUpdates = true;
    auto recording = makeGenerator(settings, 1, error);
    ASSERT_NE(recording, nullptr) << error;
    // The updates are summed over three chunks, so a single chunk without any does not fail the
    // test.
    size_t total = 0;
    for (int cx = 0; cx < 3; ++cx) {
        ChunkExtras extras;
        auto chunk = recording->generateChunk(cx, 0, &extras);
        total += extras.fluidUpdates.size();
        for (int32_t packed : extras.fluidUpdates) {
            // The low 8 bits hold the column as z * 16 + x and the rest the height above minY.
            // With minY -64, 25637 = 100 * 256 + 37 means x 5, z 2 and y 36.
            const int column = packed & 255, y = (packed >> 8) + recording->minY();
            EXPECT_NE(chunk->getBlock(column & 15, y, column >> 4), 0) << packed;  // no air is flagged
        }
        ChunkExtras plain;
        // The shared generator runs without the flag and must leave the list empty for the same
        // chunk positions.
        dimension(0).generateChunk(cx, 0, &plain);
        EXPECT_TRUE(plain.fluidUpdates.empty());
    }
    EXPECT_GT(total, 0u);
}

TEST(GeneratorChunk, AThreadKeepsTheThreeNewestWorkspaces) {
    std::vector<std::unique_ptr<OverworldGenerator>> gens;
    std::string error;
    for (int i = 0; i < 4; ++i) {
        gens.push_back(makeGenerator({}, i, error));
        ASSERT_NE(gens.back(), nullptr) << error;
    }
    // A new thread starts without workspaces, so those the main thread already holds for other
    // generators cannot disturb the count.
    std::thread([&] {
        // Each workspace is marked with its own number. Asking for the fourth one pushes out the
        // oldest, that of generator 0.
        for (int i = 0; i < 4; ++i) gens[static_cast<size_t>(i)]->workspace().topHeights[0] = static_cast<int16_t>(100 + i);
        // The three kept workspaces must be read first, since asking for generator 0 again makes a
        // new workspace and pushes out another.
        for (int i = 1; i < 4; ++i) EXPECT_EQ(gens[static_cast<size_t>(i)]->workspace().topHeights[0], 100 + i);
        EXPECT_EQ(gens[0]->workspace().topHeights[0], 0);  // made again
        // The new workspace must carry the id of the generator that asked for it, not that of a
        // former owner.
        EXPECT_EQ(gens[0]->workspace().generatorId, gens[0]->instanceId);
    }).join();
}

TEST(GeneratorChunk, SurfaceHeightMatchesTheTerrainFill) {
    const auto& g = dimension(0);
    ColumnRecord record;
    g.generateColumns(3, -2, false, record);
    // Every third column in each direction is sampled, at most 36 in all. Each checked column may
    // be off by one block, and nine in ten must match exactly.
    int checked = 0, agree = 0;
    for (int z = 0; z < 16; z += 3)
        for (int x = 0; x < 16; x += 3) {
            const int top = record.topHeights[static_cast<size_t>(z * 16 + x)];
            if (top <= 64) continue;  // under water the fill's top is the water's
            ++checked;
            // topHeights holds the y above the top block, while surfaceHeight gives the y of the
            // block itself, hence s + 1 in the comparisons. Chunk (3, -2) starts at x 48 and z
            // -32.
            const int s = g.surfaceHeight(48 + x, -32 + z);
            if (s + 1 == top) ++agree;
            EXPECT_LE(std::abs(s + 1 - top), 1) << x << " " << z;
        }
    // Batch and point evaluation may round a cell corner differently, rarely.
    EXPECT_GE(agree * 10, checked * 9);
}

TEST(GeneratorSpawn, StandsOnFullCollisionGroundNearTheCandidate) {
    for (int which : {0, 2}) {
        SCOPED_TRACE(which);
        const auto& g = dimension(which);
        const auto spawn = g.findSpawn();
        // floor is needed for negative positions: -0.5 lies in block -1, but a plain cast would
        // give 0.
        const int x = static_cast<int>(std::floor(spawn[0])), y = static_cast<int>(spawn[1]),
                  z = static_cast<int>(std::floor(spawn[2]));
        EXPECT_EQ(spawn[0] - x, 0.5);
        // The shift and the mask agree for negative positions too: x = -1 gives chunk -1 and local
        // x 15.
        auto chunk = g.generateChunkQuiet(x >> 4, z >> 4);
        const Block below = chunk->getBlock(x & 15, y - 1, z & 15);
        EXPECT_TRUE(demoRegistry().stateInfo(below).flags & BlockStateFlag::FullCollision)
            << spawn[0] << " " << spawn[1] << " " << spawn[2] << " " << demoRegistry().stateToString(below);
        // The player's feet are in the block at y, so no fluid may stand there or anywhere above
        // it in the column.
        for (int above = y; above < 320; ++above)
            EXPECT_FALSE(g.flagsOf(chunk->getBlock(x & 15, above, z & 15)) & kFlagFluid) << above;
        if (which == 2) {  // no spawn targets: the search starts at chunk (0, 0)
            EXPECT_LE(std::abs(x), 96);
            EXPECT_LE(std::abs(z), 96);
        }
    }
}


// Flat worlds from a one-line final density: spawn on land, water-topped columns skipped, and
// the fallback at the sea level.
TEST(GeneratorSpawn, FlatWorldsFromTheirDensity) {
    // A positive final density means solid ground. In spawn_land it falls from 1 at y 69 to -1 at
    // y 70, so y 69 is the top block and the player stands at 70. In spawn_drowned the ground ends
    // at y 39 under water up to y 62, so every column is skipped and the sea level 63 is the
    // answer. The min in spawn_east is positive only where both gradients are, from x 40 on and up
    // to y 69.
    struct Case {
        const char* name;
        const char* finalDensity;
        std::array<double, 3> spawn;
    } cases[] = {
        {"spawn_land", R"({"type": "gradient", "axis": "y", "from_coordinate": 69, "to_coordinate": 70, "from_value": 1, "to_value": -1})",
         {0.5, 70, 0.5}},
        {"spawn_drowned", R"({"type": "gradient", "axis": "y", "from_coordinate": 39, "to_coordinate": 40, "from_value": 1, "to_value": -1})",
         {0.5, 63, 0.5}},
        {"spawn_ocean", "-1", {0.5, 63, 0.5}},
        // Land only from x 40: the spiral leaves the drowned chunks and finds the first land column
        // of its tenth chunk, (2, -1), at local x 8 and z 0.
        {"spawn_east", R"({"type": "min",
           "left": {"type": "gradient", "axis": "x", "from_coordinate": 39, "to_coordinate": 40, "from_value": -1, "to_value": 1},
           "right": {"type": "gradient", "axis": "y", "from_coordinate": 69, "to_coordinate": 70, "from_value": 1, "to_value": -1}})",
         {40.5, 70, -15.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings file must be written before the generator is made, because the settings
        // name it by its id. Each case has a name of its own, so one case does not overwrite
        // another's file in the shared demo folder.
        kit::writeTextFile(generator_test::demoDataFolder() / "data/zuriredev/worldgen/noise_settings" / (std::string(c.name) + ".json"),
                           std::string(R"({"noise": {"min_y": -64, "height": 384}, "sea_level": 63,
  "default_block": "zuriredev:stone", "default_fluid": "zuriredev:water",
  "spawn_target": [{"continents": [1.5, 2]}],
  "noise_router": {"temperature": 0, "vegetation": 0, "continents": 0, "erosion": 0, "depth": 0, "ridges": 0,
    "chunk_surface_level": 0, "final_density": )") + c.finalDensity + "}}\n");
        GeneratorSettings settings;
        settings.noiseSettings = std::string("zuriredev:") + c.name;
        settings.singleBiome = "zuriredev:plains";  // a fixed biome: the search starts at chunk (0, 0)
        std::string error;
        auto g = makeGenerator(settings, 9, error);
        ASSERT_NE(g, nullptr) << error;
        ASSERT_EQ(g->spawnTargets.size(), 1u);
        // Exact comparison of doubles works here, since whole and half numbers of this size have
        // no rounding error.
        EXPECT_EQ(g->findSpawn(), c.spawn);
    }
}

}  // namespace
}  // namespace drovik::worldgen
