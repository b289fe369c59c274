// Generator creation: world presets, the settings checks and their messages, spawn targets, and
// the profile report's line.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/app/core/log.h"
#include "client/world/level_info.h"
#include "client/worldgen/climate_parameters.h"
#include "client/worldgen/generator.h"
#include "tests/client/worldgen/generator_fixtures.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

using generator_test::demoDataFolder;
using generator_test::demoRegistry;
namespace fs = std::filesystem;

// A noise settings file of the kit (by default its amplified router) with `head` put before its
// members.
std::string settingsWith(const std::string& head, const std::string& kitFile = "amplified") {
    // Kit paths are relative to the worldgen folder. `substr(1)` drops the kit text's opening
    // brace, so `head` must be whole members ending in a comma: `"noise": {...},` gives `{"noise":
    // {...},` and then the kit's own members. Nothing is taken out, so a member that the kit also
    // has stands twice, with the one from `head` first.
    for (const auto& [path, text] : kit::worldgenKitFiles())
        if (path == "noise_settings/" + kitFile + ".json") return "{" + head + text.substr(1);
    // An unknown kit file name gives an empty text, which the callers write out as it is.
    return {};
}

// Writes the settings file into the demo data folder that the whole test program shares, then
// builds a generator from it with seed 5. The file stays there for later tests, so `name` must not
// be that of a kit file or of another test's settings. Using a name again replaces the file.
std::unique_ptr<OverworldGenerator> createWith(const std::string& name, const std::string& head, std::string& error) {
    kit::writeTextFile(demoDataFolder() / "data/zuriredev/worldgen/noise_settings" / (name + ".json"),
                       settingsWith(head));
    // Only the noise settings name differs from the defaults, so a failure comes from `head` and
    // not from the biome source.
    GeneratorSettings settings;
    settings.noiseSettings = "zuriredev:" + name;
    return generator_test::makeGenerator(settings, 5, error);
}

// `generator` is pasted in as raw JSON, so a case can also pass something that is no object.
// `name` goes without its namespace, while the loader is asked for `zuriredev:` plus that name.
void writePreset(const fs::path& dataFolder, const std::string& name, const std::string& generator) {
    kit::writeTextFile(dataFolder / "data/zuriredev/worldgen/world_preset" / (name + ".json"),
                       R"({"dimensions": {"zuriredev:overworld": {"generator": )" + generator + "}}}\n");
}

TEST(WorldPreset, ReadsTheOverworldGeneratorOrSaysWhyNot) {
    const fs::path folder = kit::freshFolder("world_preset");
    // `message` is compared only for a refused preset, and the two biome fields only for an
    // accepted one. An accepted multi_noise or fixed source without a preset name keeps
    // `zuriredev:overworld` as its `biomeSource`; a fixed one fills `singleBiome` besides.
    struct Case {
        const char* generator;
        bool ok;
        const char* message;
        const char* biomeSource;
        const char* singleBiome;
    } cases[] = {
        {R"({"type": "zuriredev:flat", "settings": "a"})", false, "world preset overworld is not a noise generator", "", ""},
        {R"({"type": "zuriredev:noise"})", false, "world preset overworld generator has no settings", "", ""},
        {R"({"type": "zuriredev:noise", "settings": "s", "biome_source": {"type": "zuriredev:checkerboard"}})", false,
         "unsupported biome source in world preset", "", ""},
        {R"({"type": "zuriredev:noise", "settings": "s"})", false, "unsupported biome source in world preset", "", ""},
        {R"({"type": "zuriredev:noise", "settings": "s", "biome_source": {"type": "zuriredev:fixed"}})", false,
         "fixed biome source without biome", "", ""},
        {R"({"type": "zuriredev:noise", "settings": "s", "biome_source": {"type": "zuriredev:multi_noise"}})", true, "",
         "zuriredev:overworld", ""},
        {R"({"type": "zuriredev:noise", "settings": "s", "biome_source": {"type": "zuriredev:multi_noise", "preset": "p"}})",
         true, "", "p", ""},
        {R"({"type": "zuriredev:noise", "settings": "s", "biome_source": {"type": "zuriredev:fixed", "biome": "zuriredev:plains"}})",
         true, "", "zuriredev:overworld", "zuriredev:plains"},
        {R"("not an object")", false, "world preset has no overworld generator", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generator);
        // Each case overwrites the same case.json, so the loader must read the file anew at every
        // call.
        writePreset(folder, "case", c.generator);
        // Fresh settings for each case, so that a value left by the case before cannot satisfy the
        // checks.
        GeneratorSettings settings;
        std::string error;
        ASSERT_EQ(loadWorldPreset(folder, "zuriredev:case", settings, error), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, c.message);
            continue;
        }
        EXPECT_EQ(settings.noiseSettings, "s");
        EXPECT_EQ(settings.biomeSource, c.biomeSource);
        EXPECT_EQ(settings.singleBiome, c.singleBiome);
    }
    // Another namespace is the whole file name, colon included.
    GeneratorSettings settings;
    std::string error;
    // The `zuriredev:` prefix is cut off to find case.json, but `other:case` is looked up as
    // other:case.json. That file was not written, so the load fails and the error must name it.
    EXPECT_FALSE(loadWorldPreset(folder, "other:case", settings, error));
    EXPECT_NE(error.find("other:case.json"), std::string::npos) << error;
}

TEST(WorldPreset, FlatLayoutFolderIsTheWorldgenFolder) {
    const fs::path folder = kit::freshFolder("world_preset_flat");
    kit::WorldgenKitOptions options;
    options.layout = kit::WorldgenKitOptions::Layout::Flat;
    // The kit tree is written here in its flat layout, and the loader gets the same folder
    // argument as for the nested one: it has to find the preset in either.
    kit::writeWorldgenFolder(folder, options);
    GeneratorSettings settings;
    std::string error;
    ASSERT_TRUE(loadWorldPreset(folder, "zuriredev:amplified", settings, error)) << error;
    EXPECT_EQ(settings.noiseSettings, "zuriredev:amplified");
}

// One LevelInfo is changed step by step, so each check depends on the values set before it. Type 0
// gives no generator, type 1 the normal preset and type 2 the amplified one.
TEST(MakeOverworld, WorldTypesChooseThePresetOrNone) {
    LevelInfo info;
    info.seed = 3;
    info.worldType = 0;
    EXPECT_EQ(makeOverworld(demoDataFolder(), demoRegistry(), info), nullptr);
    info.worldType = 1;
    // With the type already at 1, the null result can only come from `remote`: such a world gets
    // no local generator even though its preset exists.
    info.remote = true;
    EXPECT_EQ(makeOverworld(demoDataFolder(), demoRegistry(), info), nullptr);
    info.remote = false;
    auto normal = makeOverworld(demoDataFolder(), demoRegistry(), info);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->settings.noiseSettings, "zuriredev:overworld");
    // The hook is what carves the caves. makeOverworld has to attach it, as the generator works
    // without one too.
    EXPECT_TRUE(static_cast<bool>(normal->columnHook));
    info.worldType = 2;
    auto amplified = makeOverworld(demoDataFolder(), demoRegistry(), info);
    ASSERT_NE(amplified, nullptr);
    EXPECT_EQ(amplified->settings.noiseSettings, "zuriredev:amplified");
    // A world without its preset file gets none.
    const fs::path empty = kit::freshFolder("make_overworld_empty");
    // `info` still holds type 2 and is not remote, so the null result is down to the empty folder.
    EXPECT_EQ(makeOverworld(empty, demoRegistry(), info), nullptr);
}

TEST(MakeOverworld, FailuresAreLoggedAndFlatWorldsAreNot) {
    // Reads the newest log line, or an empty text when the log has none, so that a check fails
    // with a message instead of reading past the end.
    auto lastLine = [] {
        const auto lines = log::recentLines(1);
        return lines.empty() ? std::string() : lines.back();
    };
    const fs::path folder = kit::freshFolder("make_overworld_logs");
    LevelInfo info;
    info.worldType = 0;
    // The marker shows silence: if makeOverworld logs nothing for a flat world, the marker is
    // still the newest line afterwards.
    log::logMessage("marker line\n");
    EXPECT_EQ(makeOverworld(folder, demoRegistry(), info), nullptr);
    EXPECT_NE(lastLine().find("marker line"), std::string::npos) << lastLine();

    info.worldType = 1;
    EXPECT_EQ(makeOverworld(folder, demoRegistry(), info), nullptr);
    // The message is checked in two pieces because the path between them changes with the fresh
    // folder.
    EXPECT_NE(lastLine().find("world preset zuriredev:normal unreadable (cannot open "), std::string::npos) << lastLine();
    EXPECT_NE(lastLine().find("): using the simple terrain"), std::string::npos) << lastLine();

    // Now the preset can be read, so the failure moves one step on, to the settings file it names.
    // The log line must tell the two stages apart.
    writePreset(folder, "normal",
                R"({"type": "zuriredev:noise", "settings": "zuriredev:missing", "biome_source": {"type": "zuriredev:multi_noise"}})");
    EXPECT_EQ(makeOverworld(folder, demoRegistry(), info), nullptr);
    EXPECT_NE(lastLine().find("the world generator could not start (cannot open "), std::string::npos) << lastLine();
    EXPECT_NE(lastLine().find("missing.json): using the simple terrain"), std::string::npos) << lastLine();
}

// A preset's settings name that leads out of the world-generation folder is refused before any
// file is read: the file it names never reaches the log.
TEST(MakeOverworld, ASettingsNameLeadingOutsideTheFolderReadsNothing) {
    const fs::path folder = kit::freshFolder("make_overworld_outside");
    kit::writeWorldgenFolder(folder);
    // The bait files lie where the names below would lead. From
    // data/zuriredev/worldgen/noise_settings, three steps up reach data, so `../../../x` would be
    // data/x.json, and four steps up reach x.json in the folder itself. Their text is not JSON, so
    // a parser's message quoting it would give the read away.
    kit::writeTextFile(folder / "data/x.json", "private-words-of-another-file {");
    kit::writeTextFile(folder / "x.json", "private-words-of-another-file {");
    LevelInfo info;
    info.worldType = 1;
    // `/etc/x` covers an absolute name: joining an absolute path to a folder with std::filesystem
    // drops the folder.
    for (const char* name : {"../../../x", "zuriredev:../../../x", "/etc/x", "../../../../x"}) {
        SCOPED_TRACE(name);
        writePreset(folder, "normal",
                    std::string(R"({"type": "zuriredev:noise", "settings": ")") + name +
                        R"(", "biome_source": {"type": "zuriredev:multi_noise"}})");
        EXPECT_EQ(makeOverworld(folder, demoRegistry(), info), nullptr);
        const auto lines = log::recentLines(1);
        ASSERT_FALSE(lines.empty());
        // The refusal quotes the name just as the preset wrote it, namespace included.
        EXPECT_NE(lines.back().find("the world generator could not start (noise settings '" + std::string(name) +
                                    "': the name leads outside the noise_settings folder)"),
                  std::string::npos)
            << lines.back();
        EXPECT_EQ(lines.back().find("private-words"), std::string::npos) << lines.back();
    }
}

// Generators of another legal extent carve their chunks: the overworld of a preset whose noise
// settings span y 0 to 256 (its hook from makeOverworld), and a nether 256 blocks high (its hook
// from makeDimension).
TEST(MakeOverworld, AnotherExtentGetsCavesOfItsOwnHeight) {
    const fs::path folder = kit::freshFolder("make_overworld_extent");
    kit::writeWorldgenFolder(folder);
    const fs::path worldgen = folder / "data/zuriredev/worldgen";
    kit::writeTextFile(worldgen / "noise_settings/low.json", settingsWith(R"("noise": {"min_y": 0, "height": 256},)"));
    // The nether's settings are replaced under their own file name, since netherSettings() is used
    // unchanged further down.
    const std::string tall = settingsWith(R"("noise": {"min_y": 0, "height": 256},)", "nether");
    kit::writeTextFile(worldgen / "noise_settings/nether.json", tall);
    writePreset(folder, "normal",
                R"({"type": "zuriredev:noise", "settings": "zuriredev:low", "biome_source": {"type": "zuriredev:multi_noise"}})");
    LevelInfo info;
    info.seed = 9;
    info.worldType = 1;
    std::shared_ptr<OverworldGenerator> overworld = makeOverworld(folder, demoRegistry(), info);
    ASSERT_NE(overworld, nullptr);
    EXPECT_EQ(overworld->minY(), 0);
    EXPECT_EQ(overworld->height(), 256);

    std::string error;
    std::shared_ptr<OverworldGenerator> nether = makeDimension(folder, demoRegistry(), 9, netherSettings(), error);
    ASSERT_NE(nether, nullptr) << error;
    ASSERT_TRUE(nether->columnHook);

    for (OverworldGenerator* g : {overworld.get(), nether.get()}) {
        // Counts the cells that are air (block 0) with the hook but not without it. A cell the
        // hook turns into water or lava does not count.
        size_t carvedAway = 0;
        // The chunks are (0, 1), (1, 0) and (2, -1). Only their sum has to be above zero, so a
        // chunk that no cave crosses does not fail the test.
        for (int c = 0; c < 3; ++c) {
            std::shared_ptr<Chunk> withCaves;
            ASSERT_NO_THROW(withCaves = g->generateChunk(c, 1 - c, nullptr));
            // The hook is taken out, the same chunk is generated bare, and the hook is put back
            // for the next round. With the generator otherwise unchanged, any difference between
            // the two chunks is the hook's work.
            ColumnHook hook = std::exchange(g->columnHook, nullptr);
            const std::shared_ptr<Chunk> without = g->generateChunk(c, 1 - c, nullptr);
            g->columnHook = std::move(hook);
            for (int y = 1; y < 256; ++y)
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x)
                        carvedAway += withCaves->getBlock(x, y, z) == 0 && without->getBlock(x, y, z) != 0;
        }
        EXPECT_GT(carvedAway, 0u) << g->settings.noiseSettings;
    }
}

TEST(GeneratorProfileReport, DestroyingPrintsNothingWhenProfilingIsOff) {
    // The flag is shared by the whole program. With profiling on the report would be due, so the
    // test stops here with a hint instead of failing on the output.
    ASSERT_FALSE(generatorProfile().enabled.load()) << "run without DROVIK_PROFILE_WORLDGEN";
    std::string error;
    auto g = generator_test::makeGenerator({}, 2, error);
    ASSERT_NE(g, nullptr) << error;
    // A chunk is made first so that the generator has done work it could report.
    g->generateChunk(0, 0, nullptr);
    // Capturing starts after the generation, so the check sees only what the destructor writes.
    testing::internal::CaptureStderr();
    g.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The range cases sit on the borders. -64 + 384 = 320 just fits; -80 + 384 = 304 breaks only the
// lower limit, and 0 + 336 = 336 only the upper. For fluids, stone is a known block that is
// refused as a fluid, while an unknown name fails earlier, at the registry.
TEST(GeneratorCreate, WorldRangeAndFluidChecks) {
    struct Case {
        const char* head;
        const char* message;  // empty: created
    } cases[] = {
        {R"("noise": {"min_y": -64, "height": 384},)", ""},
        {R"("noise": {"min_y": -80, "height": 384},)", "the noise settings reach outside the world (y -64 to 320)"},
        {R"("noise": {"min_y": 0, "height": 336},)", "the noise settings reach outside the world (y -64 to 320)"},
        {R"("default_fluid": "zuriredev:stone",)", "unsupported default fluid zuriredev:stone"},
        {R"("default_fluid": "zuriredev:no_such_fluid",)", "the block registry does not know zuriredev:no_such_fluid"},
        {R"("default_block": "zuriredev:no_such_block",)", "the block registry does not know zuriredev:no_such_block"},
    };
    // The counter gives each case a settings file of its own in the shared folder: range_0,
    // range_1 and so on.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        std::string error;
        auto g = createWith("range_" + std::to_string(n++), c.head, error);
        if (*c.message == 0) {
            EXPECT_NE(g, nullptr) << error;
        } else {
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(error, c.message);
        }
    }
    std::string error;
    auto lavaWorld = createWith("lava_fluid", R"("default_fluid": "zuriredev:lava",)", error);
    ASSERT_NE(lavaWorld, nullptr) << error;
    EXPECT_EQ(lavaWorld->defaultFluid, lavaWorld->lava);
    // Without this check the comparison above would also hold if both ids were left at 0, which is
    // air.
    EXPECT_NE(lavaWorld->lava, 0);
    EXPECT_EQ(lavaWorld->air, 0);

    GeneratorSettings single;
    single.singleBiome = "zuriredev:no_such_biome";
    EXPECT_EQ(generator_test::makeGenerator(single, 1, error), nullptr);
    EXPECT_EQ(error, "unknown single biome zuriredev:no_such_biome");
}

// A parameter list without entries reads well, but a world made from it would have no biome
// anywhere: world creation refuses it, as it does a list whose file is not JSON.
TEST(GeneratorCreate, ABiomeParameterListWithoutBiomesIsRefused) {
    const fs::path folder = kit::freshFolder("empty_biome_list");
    const kit::WorldgenKitSummary kitTree = kit::writeWorldgenFolder(folder);
    // The second case repeats the member: the first, empty list is the one that counts, so the
    // filled list after it does not help.
    const struct {
        const char* text;
        const char* message;  // the start of the error
    } cases[] = {
        {R"({"biomes": []})", "the biome parameter list names no biome"},
        {R"({"biomes": [], "biomes": [{"biome": "zuriredev:plains"}]})", "the biome parameter list names no biome"},
        {"not json", ""},  // the file's path and the parser's message
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kit::writeTextFile(kitTree.biomeParameterFile, c.text);
        std::string error;
        // Calls create directly because makeGenerator is tied to the shared demo folder, whose
        // biome list has to stay whole for the other tests.
        EXPECT_EQ(OverworldGenerator::create(folder, demoRegistry(), 3, error, {}), nullptr);
        if (*c.message) EXPECT_EQ(error, c.message);
        else EXPECT_EQ(error.rfind(kitTree.biomeParameterFile.string() + ": ", 0), 0u) << error;
    }
}

// A density function file of more JSON values than any world-generation file holds is refused at
// world creation, even where the compiler would pass over the member that holds them: its tree
// alone would take gigabytes from a file the reader still takes.
TEST(GeneratorCreate, AFileOfTooManyJsonValuesIsRefused) {
    const fs::path folder = kit::freshFolder("too_many_values");
    const fs::path worldgen = kit::writeWorldgenFolder(folder).worldgenFolder;
    std::string padding;
    // Each value but the first takes two characters, a comma and a zero, so this reserve holds the
    // whole list without growing.
    padding.reserve(2 * kMaxJsonValues);
    // The zeros alone reach the limit; the enclosing object and its other members take the file
    // past it.
    for (size_t i = 0; i < kMaxJsonValues; ++i) padding += i ? ",0" : "0";
    kit::writeTextFile(worldgen / "density_function/padded.json",
                       R"({"type": "constant", "argument": 0.5, "padding": [)" + padding + "]}");
    std::string settings;
    for (const auto& [path, text] : kit::worldgenKitFiles())
        if (path == "noise_settings/overworld.json") settings = text;
    // The router's final density is rewritten to add the padded function, because a density
    // function file is read only when something refers to it. The search text must match the kit
    // file to the space.
    const std::string from = R"("final_density": "overworld/final_density")";
    // Stops here if the kit's text has changed: `replace` at npos would throw out_of_range.
    ASSERT_NE(settings.find(from), std::string::npos);
    settings.replace(settings.find(from), from.size(),
                     R"("final_density": {"type": "add", "left": "overworld/final_density", "right": "padded"})");
    kit::writeTextFile(worldgen / "noise_settings/overworld.json", settings);
    std::string error;
    EXPECT_EQ(OverworldGenerator::create(folder, demoRegistry(), 3, error, {}), nullptr);
    // The error names first the router member that led to the file, then the file, then the
    // reason.
    EXPECT_EQ(error, "noise_router.final_density: " + (worldgen / "density_function/padded.json").string() +
                         ": the JSON text holds more than 2097152 values");
}

TEST(GeneratorCreate, SpawnTargets) {
    std::string error;
    // Values are stored times 10000: [0.1, 0.5] becomes 1000 to 5000, and the single number 0.25
    // becomes 2500 to 2500. A key counts by its last part, so `zuriredev:x/continents` is read as
    // continents. The other members of the first target set no limit, and the entry 7, though no
    // object, still makes a target.
    auto g = createWith("spawn_targets",
                        R"("spawn_target": [{"zuriredev:x/continents": [0.1, 0.5], "weirdness": 1, "depth": 0.25,
                           "erosion": [1, 2, 3], "humidity": "wet"}, 7, {"vegetation": -0.5}],)",
                        error);
    ASSERT_NE(g, nullptr) << error;
    ASSERT_EQ(g->spawnTargets.size(), 3u);
    const auto& first = g->spawnTargets[0].intervals;
    // The full range, -2.0 to 2.0 at the same scale, stands for a value the target does not limit.
    const std::array<int64_t, 2> wide = {-20000, 20000};
    EXPECT_EQ(first[2], (std::array<int64_t, 2>{1000, 5000}));
    EXPECT_EQ(first[4], (std::array<int64_t, 2>{2500, 2500}));
    for (size_t i : {0u, 1u, 3u, 5u, 6u}) EXPECT_EQ(first[i], wide) << i;
    for (const auto& interval : g->spawnTargets[1].intervals) EXPECT_EQ(interval, wide);
    EXPECT_EQ(g->spawnTargets[2].intervals[1], (std::array<int64_t, 2>{-5000, -5000}));

    // A spawn_target that is an object and not a list gives no targets, but the generator is still
    // created.
    auto none = createWith("no_spawn_targets", R"("spawn_target": {"temperature": 0},)", error);
    ASSERT_NE(none, nullptr) << error;
    EXPECT_TRUE(none->spawnTargets.empty());

    // The spawn search weighs each target at every place it tries: a list past 1,024 is refused.
    for (const size_t count : {kMaxSpawnTargets, kMaxSpawnTargets + 1, size_t{200000}}) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += i ? R"(, {"depth": 0.5})" : R"({"depth": 0.5})";
        auto many = createWith("many_spawn_targets", R"("spawn_target": [)" + list + "],", error);
        SCOPED_TRACE(count);
        // 1024 targets are still accepted and 1025 are refused; the list of 200000 must meet the
        // same refusal.
        if (count <= kMaxSpawnTargets) {
            ASSERT_NE(many, nullptr) << error;
            EXPECT_EQ(many->spawnTargets.size(), count);
        } else {
            EXPECT_EQ(many, nullptr);
            EXPECT_EQ(error, "noise settings: spawn_target lists more than 1024 targets");
        }
    }
}

TEST(GeneratorCreate, ClimateDistanceSumsSquaredGaps) {
    SpawnTarget target;
    // Point values that are not set below fall inside this range and add nothing to the sum.
    for (auto& interval : target.intervals) interval = {-10, 10};
    target.intervals[6] = {5, 8};  // the seventh value is always 0: 5 away
    ClimatePoint point;
    point.temperature = 13;  // 3 above
    point.humidity = -14;    // 4 below
    point.weirdness = 10;    // on the edge
    // 3, 4 and 5 squared give 50. The sum stays squared, with no root taken, and the value on the
    // edge adds 0.
    EXPECT_EQ(climateDistance(target, point), 9 + 16 + 25);
}

// Both generators have the same settings and seed and live at the same time, so the id must tell
// instances apart, not their contents.
TEST(GeneratorCreate, InstanceIdsAreUnique) {
    std::string error;
    auto a = generator_test::makeGenerator({}, 1, error);
    auto b = generator_test::makeGenerator({}, 1, error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_NE(a->instanceId, b->instanceId);
    EXPECT_NE(a->instanceId, 0u);
}

TEST(GeneratorProfileReport, LineFormat) {
    // Stage totals in nanoseconds, which the report divides by the chunk count. They add up to
    // 20500000, so two chunks take 10.25 ms each; biomes, with 2000000, come to 1.00 ms.
    std::array<uint64_t, kStageCount> ns = {2000000, 4000000, 0, 1000000, 3000000, 10000000, 500000};
    EXPECT_EQ(profileReport(ns, 2),
              "[worldgen profile] 2 chunks, 10.25 ms each: biomes 1.00 density 2.00 fill (aquifer) 0.00 "
              "surface level 0.50 surface rules 1.50 caves+ores 5.00 chunk build 0.25\n");
    // No chunks gives an empty text, so there is no division by zero.
    EXPECT_EQ(profileReport(ns, 0), "");
}

TEST(GeneratorProfileReport, OnlyGenerateChunkIsCountedAndTimed) {
    std::string error;
    auto g = generator_test::makeGenerator({}, 4, error);
    ASSERT_NE(g, nullptr) << error;
    GeneratorProfile& profile = generatorProfile();
    // Switched on only after the assertion above, so that a failed creation cannot leave profiling
    // on for later tests. The old value is kept to be put back.
    const bool was = profile.enabled.exchange(true);
    auto totals = [&] {
        uint64_t ns = 0;
        for (const auto& stage : profile.nanoseconds) ns += stage.load();
        return std::pair<uint64_t, uint32_t>{ns, profile.chunks.load()};
    };
    // The counters belong to the whole program and may already hold other tests' work, so only
    // differences are compared.
    const auto before = totals();
    // Neither generateChunkQuiet nor generateColumns may move the chunk count or any stage time,
    // even with profiling on.
    g->generateChunkQuiet(1, 1);
    ColumnRecord record;
    g->generateColumns(1, 1, true, record);
    const auto quiet = totals();
    g->generateChunk(1, 1, nullptr);
    const auto counted = totals();
    // Restored before the checks and before the generator is destroyed, because the destructor
    // looks at this flag to decide on its line.
    profile.enabled.store(was);
    EXPECT_EQ(quiet, before);
    EXPECT_EQ(counted.second, before.second + 1);
    EXPECT_GT(counted.first, before.first);
    g->columnHook = nullptr;
    testing::internal::CaptureStderr();
    g.reset();  // profiling is off again: no line
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SpawnSpiral, StartsAsTheSquareSpiralAndStaysWithinFive) {
    const auto spiral = OverworldGenerator::spawnSpiral();
    const std::array<std::array<int32_t, 2>, 10> start = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}}};
    // The first nine places are the centre and the ring around it; the tenth, (2, -1), steps out
    // into the second ring.
    for (size_t i = 0; i < start.size(); ++i) EXPECT_EQ(spiral[i], start[i]) << i;
    std::set<std::pair<int, int>> seen;
    for (const auto& [x, z] : spiral) {
        EXPECT_LE(std::abs(x), 5);
        EXPECT_LE(std::abs(z), 5);
        seen.insert({x, z});
    }
    // From -5 to 5 there are 11 values each way, and 11 * 11 = 121. With the limits checked above,
    // 121 different places mean that the whole square is covered.
    EXPECT_EQ(seen.size(), 121u);
}

}  // namespace
}  // namespace drovik::worldgen
