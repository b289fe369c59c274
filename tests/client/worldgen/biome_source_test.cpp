// Biome sources: the zoom (against python's integers and hashlib), the parameter file lookup, the
// four factories and their failures, the end's island rule, multi-noise sampling over the kit's
// list with a climate of gradients worked out by hand, and the per-thread workspaces.
#include "client/worldgen/biome_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/worldgen/digest.h"
#include "tests/client/worldgen/climate_fixtures.h"
#include "tests/client/worldgen/oracle.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_biomes.h"
#include "tests/kit/kit_worldgen.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

using fixtures::constant;
using fixtures::Gradient;
using fixtures::GradientClimateRouter;

// The kit's data folder, written once per process.
const kit::WorldgenKitSummary& kitData() {
    // A function-local static runs its initializer on the first call, so the folder is made fresh
    // and filled once and the tests then share it. A test that changed a file in here would change
    // what later tests read.
    static const kit::WorldgenKitSummary summary = kit::writeWorldgenFolder(kit::freshFolder("biome-source-kit"));
    return summary;
}

// The lambda uses EXPECT_TRUE because ASSERT_TRUE can only return void. After a failed load the
// registry is therefore null and stays null for the process, and kitId would then dereference it.
std::shared_ptr<const BiomeRegistry> kitRegistry() {
    static const std::shared_ptr<const BiomeRegistry> registry = [] {
        std::string error;
        auto r = loadBiomes(kitData().worldgenFolder / "biome", error);
        EXPECT_TRUE(r) << error;
        return r;
    }();
    return registry;
}

uint16_t kitId(const char* name) { return kitRegistry()->idOf(name); }

// The source keeps the raw router pointer, so the router has to outlive the source; the tests
// declare it first for that reason. A failed load is reported here but still returns null, so a
// caller that goes on to use the source should assert on it.
std::unique_ptr<BiomeSource> kitOverworld(const GradientClimateRouter* router, int64_t seed = 42) {
    std::string error;
    auto source = BiomeSource::multiNoise(kitData().biomeParameterFile, kitRegistry(), router, seed, error);
    EXPECT_TRUE(source) << error;
    return source;
}

// ---- the zoom ----

TEST(BiomeZoom, KnownCells) {
    struct Case {
        int64_t zoomSeed;
        int32_t x, y, z;
        QuartPos cell;
    };
    // Each coordinate is shifted by -2 and floor-divided by 4, and the chosen corner adds 0 or 1.
    // For block (100, 64, -100) that gives 98 >> 2 = 24, 62 >> 2 = 15 and -102 >> 2 = -26; the
    // expected cell (25, 16, -26) is thus the corner raised in x and y but not in z. In the last
    // case the base is (25499, 43, 0), and corner 2 raises y alone.
    const Case cases[] = {
        {1, 0, 0, 0, {0, 0, -1}},
        {1, 100, 64, -100, {25, 16, -26}},
        {1, -1, -64, -1, {-1, -17, -1}},
        {0, 0, 0, 0, {-1, -1, -1}},
        // Corners 2 and 6 lie at exactly the same distance here (python confirms it below): the
        // lower corner number wins.
        {0, 102000, 176, 2, {25499, 44, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoomBiomeCell(c.zoomSeed, c.x, c.y, c.z), c.cell) << c.zoomSeed << " " << c.x << " " << c.y << " " << c.z;

    std::string why;
    const auto distances = oracle::python("zoom.py", {"distances", "0", "102000", "176", "2"}, why);
    ASSERT_EQ(distances.size(), 1u) << why;
    std::istringstream in(distances[0]);
    // The distances are compared as text, just as python printed them. If the line held too few
    // values the missing strings would stay empty, and one of the checks below would fail instead
    // of passing on two empty strings.
    std::vector<std::string> d(8);
    for (auto& v : d) in >> v;
    EXPECT_EQ(d[2], d[6]);
    // The other six must differ from the tied value. With the known cell above being corner 2,
    // this makes it a tie of exactly two corners, so the case really tests the order in which
    // corners are preferred.
    for (int i = 0; i < 8; ++i) {
        if (i == 2 || i == 6) continue;
        EXPECT_NE(d[i], d[2]);
    }
}

// Random blocks (and the int32 ends) for several zoom seeds, each derived from a world seed,
// against python: hashlib for the seed, 2^64-masked integers for the LCG, IEEE doubles for the
// distances.
TEST(BiomeZoom, AgreesWithPython) {
    const int64_t worldSeeds[] = {0, 1, -1, 42, std::numeric_limits<int64_t>::min(), 8765432109876543210};
    std::vector<std::string> seedArgs = {"seed"};
    for (int64_t s : worldSeeds) seedArgs.push_back(std::to_string(s));
    std::string why;
    const auto zoomSeeds = oracle::python("zoom.py", seedArgs, why);
    ASSERT_EQ(zoomSeeds.size(), std::size(worldSeeds)) << why;
    // The generator has a fixed seed and its raw output is used with %, since the standard fixes
    // the output of mt19937 but not that of the distributions. A failing block therefore comes up
    // again on the next run.
    std::mt19937 random(9);
    struct Query {
        int64_t zoomSeed;
        int32_t x, y, z;
    };
    std::vector<Query> queries;
    for (size_t k = 0; k < std::size(worldSeeds); ++k) {
        const int64_t zoomSeed = sha256Seed(worldSeeds[k]);
        // The seed is checked before any cell, so a mismatch further down points at the zoom and
        // not at the hashing.
        ASSERT_EQ(std::to_string(zoomSeed), zoomSeeds[k]);
        // The smallest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int.
        // At that end the shift by -2 leaves the int32 range, which is why the ends are asked
        // explicitly and not left to chance.
        std::vector<std::array<int32_t, 3>> blocks = {
            {0, 0, 0}, {-1, -1, -1}, {1, 2, 3}, {-2, -3, -4}, {2147483647, 2147483647, 2147483647},
            {-2147483647 - 1, -2147483647 - 1, -2147483647 - 1}, {2147483647, -64, -2147483647 - 1}};
        for (int i = 0; i < 300; ++i) {
            // The first 150 blocks lie in -64..63 around the origin, where signs change, and the
            // other 150 in -30000000..29999999. y runs from -64 to 335. The braces evaluate left
            // to right, so the three draws go to x, y and z in that order.
            const int32_t span = i < 150 ? 64 : 30000000;
            blocks.push_back({static_cast<int32_t>(random() % (2 * span)) - span,
                              static_cast<int32_t>(random() % 400) - 64, static_cast<int32_t>(random() % (2 * span)) - span});
        }
        for (const auto& b : blocks) queries.push_back({zoomSeed, b[0], b[1], b[2]});
    }
    // The queries go through one file so that python starts once for the lot: 6 seeds with 7 fixed
    // and 300 random blocks each make 1842 lines. The answers come back in the same order, one
    // line per query, and the size check guards the indexing below.
    const fs::path file = kit::freshFolder("zoom-oracle") / "blocks.txt";
    std::string text;
    for (const Query& q : queries) {
        text += std::to_string(q.zoomSeed);
        for (int32_t v : {q.x, q.y, q.z}) {
            text += ' ';
            text += std::to_string(v);
        }
        text += '\n';
    }
    kit::writeTextFile(file, text);
    const auto cells = oracle::python("zoom.py", {"cells", file.string()}, why);
    ASSERT_EQ(cells.size(), queries.size()) << why;
    for (size_t i = 0; i < queries.size(); ++i) {
        const Query& q = queries[i];
        const QuartPos c = zoomBiomeCell(q.zoomSeed, q.x, q.y, q.z);
        EXPECT_EQ(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z), cells[i])
            << "zoom seed " << q.zoomSeed << " block " << q.x << " " << q.y << " " << q.z;
    }
}

TEST(BiomeZoom, PicksOneOfTheEightCellsAroundTheShiftedBlock) {
    // Floor semantics: block 0 shifts to -2, cell -1 with fraction 0.5, so the answer is -1 or 0.
    std::mt19937 random(3);
    for (int i = 0; i < 2000; ++i) {
        const int64_t seed = static_cast<int64_t>((uint64_t{random()} << 32) | random());
        const int32_t x = static_cast<int32_t>(random() % 2001) - 1000, y = static_cast<int32_t>(random() % 2001) - 1000;
        const QuartPos q = zoomBiomeCell(seed, x, y, 0);
        // The right shift of a negative number rounds down, which a division by 4 would not do.
        // For x = -3, (-3 - 2) >> 2 is -2, so the cell may be -2 or -1; -5 / 4 would give -1 and
        // wrongly allow 0.
        EXPECT_TRUE(q.x == ((x - 2) >> 2) || q.x == ((x - 2) >> 2) + 1);
        EXPECT_TRUE(q.y == ((y - 2) >> 2) || q.y == ((y - 2) >> 2) + 1);
        EXPECT_TRUE(q.z == -1 || q.z == 0);
    }
}

// One memo moved from window to window (and seed to seed) answers every block as the zoom does:
// the blocks of the window's chunk and a margin beyond it (cells outside the window), at heights
// inside the kept levels, at their ends and beyond them.
TEST(BiomeZoom, TheCellMemoAnswersAsTheZoomInEveryWindow) {
    struct Window {
        int64_t zoomSeed;
        int32_t cx, cz;
    };
    // The order matters, since one memo passes through all of these. The fourth window has the
    // position of the first but another seed, and the last returns to the fourth after three
    // others, so cells kept from an earlier window or seed would show up as wrong answers.
    const Window windows[] = {
        {sha256Seed(0), 0, 0},         {sha256Seed(0), -1, 0},        {sha256Seed(0), 0, -1},
        {sha256Seed(7), 0, 0},  // the same window under another seed
        {sha256Seed(7), 1875000, -1875000}, {sha256Seed(7), -1875001, 1874999},
        {-1, 134217727, -134217728},  // the chunks at the block range's ends
        {sha256Seed(7), 0, 0},
    };
    // These lie closely around the heights where the lower cell changes near the ends of the
    // world. At the top, 317 shifts to 315 and cell 78, 318 to cell 79 and 322 to cell 80. At the
    // bottom, -71 gives cell -19 and -70 gives -18. The far values, with the int32 ends, lie well
    // outside.
    const int32_t heights[] = {-200, -71, -70, -69, -68, -67, -64, -63, -1, 0, 1, 62, 63, 64, 317, 318, 319,
                               320, 321, 322, 323, 324, 325, 400, 2147483647, -2147483647 - 1};
    ZoomCellMemo memo;
    // Before any window every cell is worked out.
    EXPECT_EQ(memo.cell(5, 64, 5), zoomBiomeCell(0, 5, 64, 5));
    int64_t checked = 0;
    for (const Window& w : windows) {
        // The arithmetic is done in uint32_t, where it wraps, because signed overflow is
        // undefined. Chunk -1 becomes 0xFFFFFFF0, which is block -16 again after the cast.
        const int32_t x0 = static_cast<int32_t>(static_cast<uint32_t>(w.cx) << 4);
        const int32_t z0 = static_cast<int32_t>(static_cast<uint32_t>(w.cz) << 4);
        // The window starts one cell below the chunk's first quart because of the shift by -2:
        // block 0 of chunk 0 falls in cell -1. Block 15 shifts to 13, cell 3, and may be raised to
        // 4, so the blocks of the chunk need cells -1 to 4 on each horizontal axis.
        memo.reset(w.zoomSeed, static_cast<int32_t>(static_cast<uint32_t>(w.cx) * 4u - 1u),
                   static_cast<int32_t>(static_cast<uint32_t>(w.cz) * 4u - 1u));
        for (int32_t dz = -8; dz < 24; ++dz)
            for (int32_t dx = -8; dx < 24; ++dx) {
                // At the range's ends the margin wraps round. Chunk 134217727 starts at block
                // 2147483632, so dx = 16 yields -2147483648, and the memo has to answer there as
                // the zoom does.
                const auto x = static_cast<int32_t>(static_cast<uint32_t>(x0) + static_cast<uint32_t>(dx));
                const auto z = static_cast<int32_t>(static_cast<uint32_t>(z0) + static_cast<uint32_t>(dz));
                for (const int32_t y : heights) {
                    ASSERT_EQ(memo.cell(x, y, z), zoomBiomeCell(w.zoomSeed, x, y, z))
                        << "seed " << w.zoomSeed << " block " << x << " " << y << " " << z;
                    ++checked;
                }
            }
    }
    // Guards against loops that silently do nothing: 8 windows of 32 x 32 columns at 26 heights
    // make 212992 comparisons.
    EXPECT_EQ(checked, int64_t{8} * 32 * 32 * static_cast<int64_t>(std::size(heights)));
}

// ---- the parameter file ----

TEST(BiomeParameterFile, CandidatesInOrder) {
    // The candidates are created from the weakest to the strongest, so each step shows that a
    // newly added file takes over from the one found before. Creating them the other way round
    // would prove nothing about the order.
    const fs::path data = kit::freshFolder("parameter-candidates");
    const fs::path worldgen = data / "data" / "zuriredev" / "worldgen";
    fs::create_directories(worldgen);
    const fs::path first = data / "biome-parameters" / "overworld.json";
    const fs::path second = data / "worldgen" / "biome_parameters" / "overworld.json";
    const fs::path third = worldgen / "biome_parameters" / "overworld.json";

    EXPECT_EQ(biomeParameterFile(worldgen, "zuriredev:overworld"), first);  // none: the first, to be named
    kit::writeTextFile(third, "{}");
    EXPECT_EQ(biomeParameterFile(worldgen, "zuriredev:overworld"), third);
    kit::writeTextFile(second, "{}");
    EXPECT_EQ(biomeParameterFile(worldgen, "overworld"), second);
    fs::create_directories(first);  // a folder of that name is no file
    EXPECT_EQ(biomeParameterFile(worldgen, "overworld"), second);
    // The folder is empty, so fs::remove deletes it; a file could not be written under that name
    // while it stood.
    fs::remove(first);
    kit::writeTextFile(first, "{}");
    EXPECT_EQ(biomeParameterFile(worldgen, "zuriredev:overworld"), first);
    // The data folder lies three levels above worldgen. A trailing slash or a final dot adds an
    // empty or dot component to the path, and counting parents without allowing for it would end
    // one level too low and miss the first candidate.
    EXPECT_EQ(biomeParameterFile(worldgen.string() + "/", "zuriredev:overworld"), first);
    EXPECT_EQ(biomeParameterFile(worldgen / ".", "zuriredev:overworld"), first);

    // A slash in the id names a subfolder. This file exists in the third place alone, so the
    // search has to pass over the first two.
    kit::writeTextFile(worldgen / "biome_parameters" / "caves" / "deep.json", "{}");
    EXPECT_EQ(biomeParameterFile(worldgen, "zuriredev:caves/deep"), worldgen / "biome_parameters" / "caves" / "deep.json");
}

TEST(BiomeParameterFile, NamesThatLeaveTheDataFolderGiveNoPath) {
    const fs::path data = kit::freshFolder("parameter-unsafe");
    const fs::path worldgen = data / "data" / "zuriredev" / "worldgen";
    // This file exists exactly where "../secret" leads from the first candidate's folder,
    // data/biome-parameters. An empty result for that id therefore comes from the id and not from
    // a missing file; a well-formed id without any file still gives a path, as the previous test
    // shows.
    kit::writeTextFile(data / "secret.json", "{\"biomes\": []}");
    for (const char* id : {"zuriredev:../secret", "../../../secret", "other:overworld", "/etc/passwd", "Overworld",
                           "zuriredev:", "", "a//b", "zuriredev:./overworld", "a\\b"}) {
        EXPECT_TRUE(biomeParameterFile(worldgen, id).empty()) << id;
    }
    std::string error;
    // The empty path is passed straight on, as a caller would do, and multiNoise answers it with a
    // message of its own instead of trying to open it.
    EXPECT_FALSE(BiomeSource::multiNoise(biomeParameterFile(worldgen, "zuriredev:../../../secret"), kitRegistry(),
                                         nullptr, 0, error));
    EXPECT_EQ(error, "biome parameter list: the preset names no file inside the data folder");
}

TEST(BiomeParameterFile, FindsTheKitListInBothLayouts) {
    EXPECT_EQ(biomeParameterFile(kitData().worldgenFolder, "zuriredev:overworld"), kitData().biomeParameterFile);
    kit::WorldgenKitOptions flat;
    flat.layout = kit::WorldgenKitOptions::Layout::Flat;
    const auto summary = kit::writeWorldgenFolder(kit::freshFolder("parameter-flat"), flat);
    EXPECT_EQ(biomeParameterFile(summary.worldgenFolder, "zuriredev:overworld"), summary.biomeParameterFile);
}

// ---- factories ----

TEST(BiomeSourceFactories, TheNetherListHoldsItsFiveBiomes) {
    std::string error;
    // This is a copy of the shared pointer, so moving it away leaves the one held by kitRegistry()
    // intact and kitId still works below. A moved-from shared_ptr is null, which is what the check
    // after the call relies on.
    auto registry = kitRegistry();
    auto source = BiomeSource::nether(std::move(registry), nullptr, 7, error);
    ASSERT_TRUE(source) << error;
    EXPECT_FALSE(registry);  // taken over
    const std::vector<uint16_t> ids = {kitId("nether_wastes"), kitId("soul_sand_valley"), kitId("crimson_forest"),
                                       kitId("warped_forest"), kitId("basalt_deltas")};
    EXPECT_EQ(source->list.biomes, ids);
    ASSERT_EQ(source->list.points.size(), 5u);
    // Climate values are held as integers, 10000 to the unit: humidity -0.5 is stored as -5000 and
    // the offset 0.375 as 3750. A value that is not a span has equal ends.
    EXPECT_EQ(source->list.points[1].humidity, (ParameterRange{-5000, -5000}));
    EXPECT_EQ(source->list.points[2].temperature, (ParameterRange{4000, 4000}));
    EXPECT_EQ(source->list.points[3].offset, (ParameterRange{3750, 3750}));
    EXPECT_EQ(source->list.points[4].temperature, (ParameterRange{-5000, -5000}));
    EXPECT_EQ(source->list.points[4].offset, (ParameterRange{1750, 1750}));
    EXPECT_EQ(source->tree.leafCount, 5);
    // The fields that belong to the other kinds of source stay unset: no fixed biome, no island
    // rule and no end biomes.
    EXPECT_EQ(source->fixedBiome, kNoBiome);
    EXPECT_FALSE(source->endIslands);
    EXPECT_EQ(source->endBiomes[0], kNoBiome);
    EXPECT_EQ(source->seed, 7);
    EXPECT_EQ(source->zoomSeed, sha256Seed(7));
}

TEST(BiomeSourceFactories, FailuresNameWhatIsMissing) {
    std::string error;
    EXPECT_FALSE(BiomeSource::nether(nullptr, nullptr, 0, error));
    EXPECT_EQ(error, "biome source: no biome registry");
    // Cleared because the next call must produce the same text; without this, a factory that
    // failed without setting the error would pass on the message left by the previous one.
    error.clear();
    EXPECT_FALSE(BiomeSource::multiNoise(kitData().biomeParameterFile, nullptr, nullptr, 0, error));
    EXPECT_EQ(error, "biome source: no biome registry");
    error.clear();
    EXPECT_FALSE(BiomeSource::end(nullptr, nullptr, 0, error));
    EXPECT_EQ(error, "biome source: no biome registry");

    // A registry without one nether biome, and one without one end biome.
    const auto noDeltas = fixtures::registryOf(
        {"nether_wastes", "soul_sand_valley", "crimson_forest", "warped_forest", "the_end", "end_highlands",
         "end_midlands", "small_end_islands"});
    EXPECT_FALSE(BiomeSource::nether(noDeltas, nullptr, 0, error));
    EXPECT_EQ(error, "biome parameter list: unknown biome zuriredev:basalt_deltas");
    // The same registry serves both factories, since it lacks end_barrens as well as
    // basalt_deltas. Each factory names the one it misses.
    EXPECT_FALSE(BiomeSource::end(noDeltas, nullptr, 0, error));
    EXPECT_EQ(error, "the biome zuriredev:end_barrens is missing");
    const auto noCentre = fixtures::registryOf({"end_highlands", "end_midlands", "small_end_islands", "end_barrens"});
    EXPECT_FALSE(BiomeSource::end(noCentre, nullptr, 0, error));
    EXPECT_EQ(error, "the biome zuriredev:the_end is missing");

    const fs::path folder = kit::freshFolder("source-files");
    EXPECT_FALSE(BiomeSource::multiNoise(folder / "none.json", kitRegistry(), nullptr, 0, error));
    EXPECT_EQ(error, "cannot open " + (folder / "none.json").string());
    // The parameters are empty too, yet the expected message names the biome, so a list with an
    // unknown biome is reported by that name.
    kit::writeTextFile(folder / "bad.json", "{\"biomes\": [{\"biome\": \"zuriredev:swamp\", \"parameters\": {}}]}");
    EXPECT_FALSE(BiomeSource::multiNoise(folder / "bad.json", kitRegistry(), nullptr, 0, error));
    EXPECT_EQ(error, "biome parameter list: unknown biome zuriredev:swamp");
    kit::writeTextFile(folder / "broken.json", "{\"biomes\": [}");
    EXPECT_FALSE(BiomeSource::multiNoise(folder / "broken.json", kitRegistry(), nullptr, 0, error));
    // rfind with position 0 can match at the very start alone, so this tests for a prefix. The
    // words after the file name are left open and may change without breaking the test.
    EXPECT_EQ(error.rfind((folder / "broken.json").string() + ": ", 0), 0u) << error;
}

TEST(BiomeSourceFactories, EverySourceGetsANewId) {
    std::string error;
    auto a = BiomeSource::fixed(kitRegistry(), 1, 0);
    auto b = BiomeSource::end(kitRegistry(), nullptr, 0, error);
    ASSERT_TRUE(b) << error;
    // The id is copied because b is destroyed before c is made. The new source may well land at
    // the same address, so a per-thread workspace that was looked up by address could be taken for
    // the wrong source; ids that keep growing rule that out.
    const uint64_t bId = b->id;
    b.reset();
    auto c = BiomeSource::nether(kitRegistry(), nullptr, 0, error);
    ASSERT_TRUE(c) << error;
    EXPECT_GE(a->id, 1u);
    EXPECT_GT(bId, a->id);
    EXPECT_GT(c->id, bId);  // never the id of a destroyed source
}

// ---- fixed ----

TEST(FixedBiomeSource, AnswersItsBiomeEverywhere) {
    const uint16_t plains = kitId("plains");
    auto source = BiomeSource::fixed(kitRegistry(), plains, 5);
    EXPECT_EQ(source->router, nullptr);
    EXPECT_EQ(source->tree.root, -1);
    for (const auto& b : {std::array<int32_t, 3>{0, 0, 0}, {-1000000, 319, 77}, {2147483647, -2147483647 - 1, 5}})
        EXPECT_EQ(source->biomeAt(b[0], b[1], b[2]), plains);
    auto& ws = source->workspace();
    // Without a router there is nothing to sample, so the workspace has no sampler and the climate
    // reads as an all-zero point. The biome does not depend on either.
    EXPECT_EQ(ws.sampler, nullptr);
    EXPECT_EQ(source->biomeAtQuart(ws, 3, 900, -4), plains);
    EXPECT_EQ(source->climateAt(ws, 1, 2, 3), ClimatePoint{});
    std::array<uint8_t, kChunkQuartBiomes> bytes{};
    source->fillChunkBiomes(ws, -3, 9, bytes);
    for (uint8_t b : bytes) ASSERT_EQ(b, plains);
}

// ---- end ----

TEST(EndBiomeSource, TheCentreReachesChunk64AndTheRestFollowsErosion) {
    GradientClimateRouter router;
    // The router's functions stand in the order of the climate values, and index 3 is erosion. 0.3
    // lies above the 0.25 threshold, so outside the centre the answer is end_highlands.
    router.functions[3] = constant(0.3f);
    std::string error;
    auto source = BiomeSource::end(kitRegistry(), &router, 11, error);
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(source->endIslands);
    EXPECT_EQ(source->tree.root, -1);
    const std::array<uint16_t, 5> ids = {kitId("the_end"), kitId("end_highlands"), kitId("end_midlands"),
                                         kitId("small_end_islands"), kitId("end_barrens")};
    EXPECT_EQ(source->endBiomes, ids);
    auto& ws = source->workspace();

    EXPECT_EQ(source->biomeAtQuart(ws, 256, 0, 0), ids[0]);  // chunk 64: 64^2 = 4096 is still the centre
    EXPECT_EQ(source->biomeAtQuart(ws, 0, 0, 259), ids[0]);
    // Chunks -45 and -45 give 2025 + 2025 = 4050, within 4096. The centre is thus a disc measured
    // in chunks and not a square, and the last check of this test, with 2116 + 2116 = 4232, lies
    // just outside it.
    EXPECT_EQ(source->biomeAtQuart(ws, -180, 0, -180), ids[0]);  // chunk (-45, -45): 4050
    // The centre is decided by distance alone, before erosion is sampled.
    EXPECT_EQ(router.erosionReads(), 0);

    // Quart 260 is chunk 65, whose centre is block 65 * 16 + 8 = 1048; z is 8 for chunk 0. Every
    // quart of a chunk column thus reads the same x and z, while y is the quart's own, times 4.
    EXPECT_EQ(source->biomeAtQuart(ws, 260, 0, 0), ids[1]);  // chunk 65 reads erosion at its centre
    EXPECT_EQ(router.lastErosionBlock(), (std::array<int32_t, 3>{1048, 0, 8}));
    // -257 >> 2 is -65, and -65 * 16 + 8 = -1032. Rounding towards zero would give chunk -64,
    // which belongs to the centre and would not read erosion. Quart y 5 becomes block 20.
    EXPECT_EQ(source->biomeAtQuart(ws, -257, 5, 3), ids[1]);  // floor: chunk (-65, 0)
    EXPECT_EQ(router.lastErosionBlock(), (std::array<int32_t, 3>{-1032, 20, 8}));
    EXPECT_EQ(source->biomeAtQuart(ws, 263, 200, -184), ids[1]);  // y is not clamped
    EXPECT_EQ(router.lastErosionBlock(), (std::array<int32_t, 3>{1048, 800, -728}));
    EXPECT_EQ(source->biomeAtQuart(ws, -183, 0, -183), ids[1]);  // chunk (-46, -46): 4232
}

TEST(EndBiomeSource, ErosionThresholds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The thresholds are exact floats, and nextafter gives the nearest neighbour on the other
    // side, so each case shows which side owns the boundary: 0.25 itself is midlands, -0.0625
    // still midlands and -0.21875 still barrens. NaN fails every ordered comparison and has to end
    // as end_barrens; turning a comparison round into its negation could change that answer
    // without touching any other case.
    const std::pair<float, const char*> cases[] = {
        {1.0f, "end_highlands"},         {std::nextafter(0.25f, 1.0f), "end_highlands"},
        {0.25f, "end_midlands"},         {0.0f, "end_midlands"},
        {-0.0625f, "end_midlands"},      {std::nextafter(-0.0625f, -1.0f), "end_barrens"},
        {-0.2f, "end_barrens"},          {-0.21875f, "end_barrens"},
        {std::nextafter(-0.21875f, -1.0f), "small_end_islands"},
        {-1.0f, "small_end_islands"},    {nan, "end_barrens"},
        {std::numeric_limits<float>::infinity(), "end_highlands"},
        {-std::numeric_limits<float>::infinity(), "small_end_islands"},
    };
    for (const auto& [erosion, biome] : cases) {
        GradientClimateRouter router;
        router.functions[3] = constant(erosion);
        std::string error;
        auto source = BiomeSource::end(kitRegistry(), &router, 0, error);
        ASSERT_TRUE(source) << error;
        // Quart 400 is chunk 100, and 100 squared is 10000, well outside the centre, so the
        // erosion decides.
        EXPECT_EQ(source->biomeAtQuart(source->workspace(), 400, 10, 0), kitId(biome)) << erosion;
    }
    // Without a router erosion reads as 0.
    std::string error;
    auto bare = BiomeSource::end(kitRegistry(), nullptr, 0, error);
    ASSERT_TRUE(bare) << error;
    EXPECT_EQ(bare->biomeAtQuart(bare->workspace(), 400, 10, 0), kitId("end_midlands"));
}

// Filling a chunk and asking for one block differ on purpose here. The fill reads erosion at y 0
// for all levels, while a block lookup uses the height of its cell: block y 64 shifts to 62 and
// cell 15 or 16, that is y 60 or 64, where erosion is about -0.60 or -0.64 and either way below
// -0.21875.
TEST(EndBiomeSource, ChunkColumnsAreReadAtBlockY0) {
    // Erosion falls with y: at y 0 it is midlands, anywhere else it would not be.
    GradientClimateRouter router;
    router.functions[3] = Gradient{0, -0.01f, 0, 0};
    std::string error;
    auto source = BiomeSource::end(kitRegistry(), &router, 0, error);
    ASSERT_TRUE(source) << error;
    auto& ws = source->workspace();
    std::array<uint8_t, kChunkQuartBiomes> bytes{};
    // Chunk (70, -3) has 4900 + 9 = 4909, outside the centre, whereas chunk (2, -3) further down
    // has 13 and never gets to the erosion.
    source->fillChunkBiomes(ws, 70, -3, bytes);
    EXPECT_EQ(router.lastErosionBlock()[1], 0);
    for (uint8_t b : bytes) ASSERT_EQ(b, kitId("end_midlands"));
    source->fillChunkBiomes(ws, 2, -3, bytes);
    for (uint8_t b : bytes) ASSERT_EQ(b, kitId("the_end"));
    // Through the zoom: the block's cell decides, at its own height.
    EXPECT_EQ(source->biomeAt(70 * 16 + 8, 64, 8), kitId("small_end_islands"));  // erosion -0.64 or so
}

// ---- multi-noise ----

// The kit list under the kit climate, by hand (see kit_biomes.h). At quart (qx, qy, qz):
// temperature qx / 256, continentalness qz / 256, weirdness qy / 64 (qy clamped), erosion 0.1.
// At exact boundaries the lower depth-first ordinal wins: the tree orders the six points by
// midpoint magnitude as frozen_ocean, deep_frozen_ocean, plains, badlands, eroded_badlands,
// windswept_hills.
const char* expectedKitBiome(int32_t qx, int32_t qy, int32_t qz) {
    // The clamp comes first, as in the source, because the weirdness is taken from the clamped
    // level. The oceans are tested before temperature, so they win at any qx.
    qy = std::clamp(qy, -16, 79);
    if (qz <= -129) return "deep_frozen_ocean";
    // -52 / 256 is -0.203125, stored as -2031 and past the boundary at -2000; -51 gives -1992 and
    // is land. The same numbers with the sign turned make qx 52 the first hot column in the next
    // line.
    if (qz <= -52) return "frozen_ocean";  // -128 (continentalness -0.5) ties: frozen_ocean is leaf 0
    if (qx >= 52) return "eroded_badlands";
    return qy <= 32 ? "plains" : "windswept_hills";  // 32 (weirdness 0.5) ties: plains is leaf 2
}

TEST(MultiNoiseBiomeSource, KitListUnderAGradientClimate) {
    GradientClimateRouter router;
    fixtures::makeKitOverworldClimate(router);
    auto source = kitOverworld(&router);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->router, &router);
    auto& ws = source->workspace();
    ASSERT_NE(ws.sampler, nullptr);

    // Values are cut towards zero when they become integers. -300 / 256 is -1.171875, and times
    // 10000 that is -11718.75, which is stored as -11718 and not -11719. Likewise 79 / 64 =
    // 1.234375 becomes 12343.
    const struct {
        int32_t qx, qy, qz;
        ClimatePoint climate;
    } climates[] = {
        {51, 32, -52, {1992, 0, -2031, 1000, 0, 5000}},
        {-300, -16, 10, {-11718, 0, 390, 1000, 0, -2500}},
        {0, 79, 0, {0, 0, 0, 1000, 0, 12343}},
    };
    for (const auto& c : climates) EXPECT_EQ(source->climateAt(ws, c.qx, c.qy, c.qz), c.climate);

    // Chunks across every boundary: continentalness -0.5 and -0.2, temperature 0.2, and the
    // weirdness 0.5 level in y.
    for (int32_t cz : {-36, -33, -32, -31, -14, -13, -12, 0, 7}) {
        // Chunk -33 ends with quart -129 and chunk -32 begins with -128, the tie, so that boundary
        // falls between two chunks. Chunk -13 covers -52 to -49 and has the -0.2 boundary inside
        // it. For temperature, chunk 12 ends at quart 51 and chunk 13 starts at 52.
        for (int32_t cx : {-40, -1, 12, 13, 20}) {
            std::array<uint8_t, kChunkQuartBiomes> bytes{};
            source->fillChunkBiomes(ws, cx, cz, bytes);
            for (int z = 0; z < 4; ++z)
                for (int x = 0; x < 4; ++x)
                    for (int level = 0; level < kQuartLevels; ++level) {
                        const int32_t qx = 4 * cx + x, qy = level - 16, qz = 4 * cz + z;
                        const uint16_t expected = kitId(expectedKitBiome(qx, qy, qz));
                        ASSERT_EQ(bytes[chunkQuartIndex(z, x, level)], expected)
                            << "quart " << qx << " " << qy << " " << qz;
                        // The single lookup must agree with the bulk fill. It is asked at every
                        // nineteenth level, which spreads the checks over the height at a small
                        // part of the cost.
                        if (level % 19 == 0) {
                            ASSERT_EQ(source->biomeAtQuart(ws, qx, qy, qz), expected);
                        }
                    }
        }
    }
    // Outside the world's height the quart level is clamped.
    EXPECT_EQ(source->biomeAtQuart(ws, 0, 200, 0), kitId("windswept_hills"));
    EXPECT_EQ(source->biomeAtQuart(ws, 0, -40, 0), kitId("plains"));
}

TEST(MultiNoiseBiomeSource, BlocksGoThroughTheZoom) {
    GradientClimateRouter router;
    fixtures::makeKitOverworldClimate(router);
    auto source = kitOverworld(&router, -99);
    ASSERT_TRUE(source);
    auto& ws = source->workspace();
    std::mt19937 random(12);
    for (int i = 0; i < 500; ++i) {
        // The ranges reach all the regions of the list: z goes down to -600, past block -516 where
        // quart -129 begins, x goes up to 399, past quart 52, and y leaves the world at both ends.
        const int32_t x = static_cast<int32_t>(random() % 800) - 400, y = static_cast<int32_t>(random() % 500) - 100,
                      z = static_cast<int32_t>(random() % 800) - 600;
        // The zoom takes zoomSeed, the hash of the world seed; passing source->seed would choose
        // other cells.
        const QuartPos q = zoomBiomeCell(source->zoomSeed, x, y, z);
        ASSERT_EQ(source->biomeAt(x, y, z), kitId(expectedKitBiome(q.x, q.y, q.z))) << x << " " << y << " " << z;
        ASSERT_EQ(source->biomeAt(x, y, z), source->biomeAtQuart(ws, q.x, q.y, q.z));
    }
}

TEST(MultiNoiseBiomeSource, QuartYIsClampedToTheWorld) {
    // Depth falls with height: -y / 256. Clamped, quart y 200 and -40 read y 316 and -64, inside
    // the "world" biome's depth; unclamped they would read "above" (y 800) and "below" (y -160).
    const fs::path folder = kit::freshFolder("clamp-list");
    // The other five parameters are equal in all three entries, so depth alone decides between
    // them.
    const std::string rest = "\"temperature\": 0, \"humidity\": 0, \"continentalness\": 0, \"erosion\": 0, "
                             "\"weirdness\": 0, \"offset\": 0";
    kit::writeTextFile(folder / "list.json",
                       "{\"biomes\": [{\"biome\": \"plains\", \"parameters\": {\"depth\": [-1.5, 0.3], " + rest +
                           "}}, {\"biome\": \"windswept_hills\", \"parameters\": {\"depth\": [-4, -3], " + rest +
                           "}}, {\"biome\": \"badlands\", \"parameters\": {\"depth\": [0.5, 1], " + rest + "}}]}");
    GradientClimateRouter router;
    router.functions[4] = Gradient{0, -1.0f / 256, 0, 0};
    std::string error;
    auto source = BiomeSource::multiNoise(folder / "list.json", kitRegistry(), &router, 0, error);
    ASSERT_TRUE(source) << error;
    auto& ws = source->workspace();
    for (int32_t qy : {-40, -17, -16, 0, 79, 80, 200, 100000})
        EXPECT_EQ(source->biomeAtQuart(ws, 5, qy, -5), kitId("plains")) << qy;
    // The tree is searched directly to get past the clamp in biomeAtQuart. Unclamped, y 800 gives
    // depth -3.125, inside [-4, -3], and y -160 gives 0.625, inside [0.5, 1]. Without these two
    // checks the loop above could pass even if the clamp made no difference. The hint starts at
    // -1, as in a new workspace.
    int32_t hint = -1;
    EXPECT_EQ(source->tree.nodes[source->tree.search(source->climateAt(ws, 5, 200, -5), hint)].biome,
              kitId("windswept_hills"));
    EXPECT_EQ(source->tree.nodes[source->tree.search(source->climateAt(ws, 5, -40, -5), hint)].biome,
              kitId("badlands"));
}

// An empty list is not an error: the factory succeeds with a tree that has no root, and every
// lookup has to cope with that.
TEST(MultiNoiseBiomeSource, AnEmptyListAnswersNoBiome) {
    const fs::path folder = kit::freshFolder("empty-list");
    kit::writeTextFile(folder / "list.json", "{\"biomes\": []}");
    GradientClimateRouter router;
    std::string error;
    auto source = BiomeSource::multiNoise(folder / "list.json", kitRegistry(), &router, 0, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->tree.root, -1);
    auto& ws = source->workspace();
    EXPECT_EQ(source->biomeAtQuart(ws, 1, 2, 3), kNoBiome);
    EXPECT_EQ(source->biomeAt(10, 20, 30), kNoBiome);
    std::array<uint8_t, kChunkQuartBiomes> bytes{};
    source->fillChunkBiomes(ws, 4, 4, bytes);
    // The buffer starts as zeros, so 255 shows that the fill wrote each byte and did not just
    // return early.
    for (uint8_t b : bytes) ASSERT_EQ(b, 255);
}

TEST(NetherBiomeSource, OffsetsArePenalties) {
    // Temperature and humidity are constants per case; the other four climate values are 0.
    const struct {
        // The score is the sum of the squared differences plus the squared offset, and the
        // smallest wins. warped_forest carries 0.375 squared = 0.140625 and basalt_deltas 0.175
        // squared = 0.030625 even where the climate matches them exactly.
        float temperature, humidity;
        const char* biome;
    } cases[] = {
        {0, 0, "nether_wastes"},
        {0.4f, 0, "crimson_forest"},
        {0.25f, 0, "crimson_forest"},   // 0.0225 against 0.0625
        {0, -0.5f, "soul_sand_valley"},
        {0, 0.5f, "warped_forest"},     // 0.140625 (its offset) against 0.25
        {0, 0.3f, "nether_wastes"},     // 0.09 against 0.04 + 0.140625
        {-0.5f, 0, "basalt_deltas"},    // 0.030625 against 0.25
        {-0.2f, 0, "nether_wastes"},    // 0.04 against 0.09 + 0.030625
        {0.2f, 0, "nether_wastes"},     // 0.04 against 0.04: nether_wastes comes first in the tree
    };
    for (const auto& c : cases) {
        GradientClimateRouter router;
        router.functions[0] = constant(c.temperature);
        router.functions[1] = constant(c.humidity);
        std::string error;
        auto source = BiomeSource::nether(kitRegistry(), &router, 3, error);
        ASSERT_TRUE(source) << error;
        // The climate is the same everywhere, so it does not matter which cell the zoom picks for
        // this block.
        EXPECT_EQ(source->biomeAt(17, 40, -3), kitId(c.biome)) << c.temperature << " " << c.humidity;
    }
}

// ---- workspaces ----

TEST(BiomeSourceWorkspaces, AThreadKeepsFourAndDropsTheOldest) {
    GradientClimateRouter router;
    fixtures::makeKitOverworldClimate(router);
    std::vector<std::unique_ptr<BiomeSource>> sources;
    for (int i = 0; i < 5; ++i) sources.push_back(kitOverworld(&router, i));
    // Making a source takes no workspace; its first lookup does. That is why the counts below do
    // not include this one until biomeAt is called on it.
    auto fixed = BiomeSource::fixed(kitRegistry(), 0, 0);

    auto& first = sources[0]->workspace();
    EXPECT_EQ(first.sourceId, sources[0]->id);
    EXPECT_EQ(first.hint, -1);
    // The hint serves as a mark: a workspace that was kept still holds 3, while a newly made one
    // starts at -1.
    first.hint = 3;  // a leaf of the kit tree, as a mark
    for (int i = 1; i < 4; ++i) sources[i]->workspace();
    EXPECT_EQ(router.samplersMade.load(), 4);
    EXPECT_EQ(sources[0]->workspace().hint, 3);  // found again, not made again
    EXPECT_EQ(router.samplersMade.load(), 4);

    // The first source was asked for again just before this and is dropped all the same, so the
    // oldest is the one made first and not the one used longest ago. The reference first must not
    // be used from here on.
    sources[4]->workspace();  // the fifth drops the first
    EXPECT_EQ(router.samplersMade.load(), 5);
    auto& again = sources[0]->workspace();
    EXPECT_EQ(again.hint, -1);
    EXPECT_EQ(router.samplersMade.load(), 6);

    // Held now: the third, fourth, fifth and first. A fixed source's lookup takes a slot too and
    // drops the third, which is then made again.
    EXPECT_EQ(fixed->biomeAt(0, 0, 0), 0);
    sources[0]->workspace();
    // The count stays at 6 although the fixed source took a slot, because a source without a
    // router makes no sampler.
    EXPECT_EQ(router.samplersMade.load(), 6);
    sources[2]->workspace().hint = 4;
    EXPECT_EQ(router.samplersMade.load(), 7);
    EXPECT_EQ(sources[2]->workspace().hint, 4);

    // Another thread has workspaces of its own.
    int32_t otherHint = 99;
    // The join comes before otherHint is read, so the two threads do not race on it. The new
    // thread finds no workspace and makes one, which raises the count to 8 and leaves the mark of
    // 4 in this thread's workspace untouched.
    std::thread([&] { otherHint = sources[2]->workspace().hint; }).join();
    EXPECT_EQ(otherHint, -1);
    EXPECT_EQ(router.samplersMade.load(), 8);
    EXPECT_EQ(sources[2]->workspace().hint, 4);
}

}  // namespace
}  // namespace drovik::worldgen
