// A session built over the fixture: optional data left out, the spawn point, the breaking
// textures, the game mode's abilities, the starting values, failures and the threads it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/generator.h"
#include "client/render/sky/day_cycle.h"
#include "client/session/session_rules.h"
#include "client/world/save_file.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

// Starts sessions over written fixtures and checks the state they begin with. Each case writes or
// reuses a fixture, makes a world in it, starts the session and then compares its log lines and
// members with what the fixture and world settings call for. Log capture has to begin before the
// start, since the lines of interest are written during construction. Tests that start several
// sessions stop each one before the next.
class SessionConstruction : public SessionTest {};

// The lines of optional data that could not be read, out of everything logged.
std::vector<std::string> optionalDataLines(const LogCapture& log) {
    // Lines are grouped by the order of the prefixes, not by when they were logged, so a case
    // expecting several must list them in this order. A new kind of message needs its prefix here,
    // or the test will not see it.
    std::vector<std::string> out;
    for (const char* prefix : {"block behaviours: ", "plant rules: ", "day cycle: ", "commands: ", "player model: ",
                               "mobs: ", "world preset ", "the world generator could not start"})
        for (const std::string& line : log.starting(prefix)) out.push_back(line);
    return out;
}

TEST_F(SessionConstruction, EachOptionalFileLeftOutLogsItsLine) {
    struct Case {
        const char* what;
        FixtureOptions options;
        // Only the beginnings of the expected lines, since the rest may hold a path or an error
        // text that varies.
        std::vector<std::string> lines;
    };
    // Each of these turns off a single option, so a difference from the complete fixture has one
    // cause.
    FixtureOptions noBehaviours, noTimeline, noWorldgen, noFog, noPlayerModels, noFallbackSkin;
    noBehaviours.behaviours = false;
    noPlayerModels.playerModels = false;
    noFallbackSkin.fallbackSkin = false;
    noFog.biomeFog = false;
    noTimeline.dayTimeline = false;
    noWorldgen.worldgen = false;
    // Missing player data gives two lines because the inventory's figure and the drawn body each
    // report it. Missing fog gives none, so only the biome check below notices it.
    const Case cases[] = {
        {"everything there", FixtureOptions{}, {}},
        {"no block-behaviours.json: behaviours and plant rules",
         noBehaviours,
         {"block behaviours: block-behaviours.json is missing (sand will not fall, fire and TNT will not work)",
          "plant rules: block-behaviours.json is not in "}},
        {"no day timeline", noTimeline, {"day cycle: missing "}},
        {"no world generation", noWorldgen, {"world preset zuriredev:normal unreadable ("}},
        {"no biome fog: the default record, silently", noFog, {}},
        {"no entity models: neither the inventory's figure nor the bodies",
         noPlayerModels,
         {"player model: entity-models.json is not in ", "player model: entity-models.json is not in "}},
        {"no fallback skin",
         noFallbackSkin,
         {"player model: the default skin (entity/player/wide/steve.png) is not readable (the inventory will not "
          "show the player)",
          "player model: the default skin (entity/player/wide/steve.png) is not readable (F5 will not show the "
          "player)"}},
    };
    for (const Case& c : cases) {
        const SessionFixture fixture = writeSessionFixture("optional", c.options);
        const LevelInfo level = makeWorld(fixture, "W", normalWorld());
        LogCapture log;
        GameSession& s = start(fixture, level);
        const std::vector<std::string> lines = optionalDataLines(log);
        // Stops here on a mismatch, because the next line indexes both lists with the same
        // counter.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what << ": " << ::testing::PrintToString(lines);
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << c.what << ": " << lines[i];
        // Both sides are booleans: the pointer must be null exactly when the option is off. The
        // one behaviours file feeds the behaviours and the support rules alike, so they come and
        // go together.
        EXPECT_EQ(s.blockBehaviours == nullptr, !c.options.behaviours) << c.what;
        EXPECT_EQ(s.blockSupport == nullptr, !c.options.behaviours) << c.what;
        EXPECT_EQ(s.dayTimeline == nullptr, !c.options.dayTimeline) << c.what;
        EXPECT_EQ(s.overworldGenerator == nullptr, !c.options.worldgen) << c.what;
        // This one biome stands for the fog data: with the file its entry is there, without it the
        // record has none.
        EXPECT_EQ(s.biomeVisuals.entries.count("warm_ocean"), c.options.biomeFog ? 1u : 0u) << c.what;
        // The block rules exist exactly with the behaviours; the mobs always.
        EXPECT_EQ(s.blockPhysics != nullptr, c.options.behaviours) << c.what;
        EXPECT_EQ(s.redstone != nullptr, c.options.behaviours) << c.what;
        EXPECT_TRUE(s.mobs) << c.what;
        // The model and the skin are both needed; lacking either one leaves out the figure and the
        // body.
        EXPECT_EQ(s.playerModel != nullptr, c.options.playerModels && c.options.fallbackSkin) << c.what;
        EXPECT_EQ(s.playerBodyRenderer != nullptr, c.options.playerModels && c.options.fallbackSkin) << c.what;
        stop();
    }
}

TEST_F(SessionConstruction, SpawnFromTheGameGeneratorOrTheSimpleTerrain) {
    const SessionFixture fixture = writeSessionFixture("spawn");
    struct Case {
        const char* what;
        NewWorldSettings settings;
        const char* source;
    };
    // A flat world has no game generator, so its spawn comes from the simple terrain even though
    // the fixture's world generation data is present.
    const Case cases[] = {
        {"a normal world", normalWorld(), "(game generator)"},
        {"a flat world", flatWorld(), "(simple terrain)"},
    };
    for (const Case& c : cases) {
        const LevelInfo level = makeWorld(fixture, c.what, c.settings, 12345);
        LogCapture log;
        GameSession& s = start(fixture, level);
        const std::vector<std::string> found = log.starting("spawn found: ");
        ASSERT_EQ(found.size(), 1u) << c.what;
        char expected[160];
        // Rebuilds the line from the session's own numbers, rounded to one decimal, so the log
        // must agree with the spawn actually stored and name the right source.
        std::snprintf(expected, sizeof expected, "spawn found: %.1f %.1f %.1f %s", s.spawnX, s.spawnY, s.spawnZ, c.source);
        EXPECT_EQ(found[0], expected) << c.what;
        const std::array<double, 3> spawn = s.worldRenderer.spawnPoint();
        // Exact comparison of doubles is right here: the values should be handed on unchanged, not
        // computed again.
        EXPECT_EQ(s.spawnX, spawn[0]) << c.what;
        EXPECT_EQ(s.spawnY, spawn[1]) << c.what;
        EXPECT_EQ(s.spawnZ, spawn[2]) << c.what;
        EXPECT_EQ(s.player.position.x, s.spawnX) << c.what;
        EXPECT_EQ(s.player.position.y, s.spawnY) << c.what;
        EXPECT_EQ(s.player.position.z, s.spawnZ) << c.what;
        // The previous position must match as well, or the first frames would blend the player in
        // from somewhere else.
        EXPECT_EQ(s.player.previousPosition.x, s.spawnX) << c.what;
        EXPECT_EQ(s.player.previousPosition.y, s.spawnY) << c.what;
        EXPECT_EQ(s.player.previousPosition.z, s.spawnZ) << c.what;
        stop();
    }
}

TEST_F(SessionConstruction, TheGeneratorsBiomesTintTheModels) {
    const SessionFixture fixture = writeSessionFixture("tints");
    GameSession& normal = start(fixture, makeWorld(fixture, "N", normalWorld()));
    // An assertion, because the next line reads through this pointer.
    ASSERT_TRUE(normal.overworldGenerator);
    // One tint per biome of the generator; a differing size would leave biomes without a tint or
    // tints without a biome.
    EXPECT_EQ(normal.blockModels.biomeTints().size(), normal.overworldGenerator->biomes->size());
    // The renderer and dimension 0 must hold the very same generator object, not an equal second
    // one.
    EXPECT_EQ(normal.worldRenderer.generator, normal.overworldGenerator);
    EXPECT_EQ(normal.dims[0].generator, normal.overworldGenerator);
    stop();
    GameSession& flat = start(fixture, makeWorld(fixture, "F", flatWorld()));
    EXPECT_FALSE(flat.overworldGenerator);
    // Without a generator there is no biome list to take tints from, so the table stays empty.
    EXPECT_TRUE(flat.blockModels.biomeTints().empty());
}

// Run by the build after linking this program (CMakeLists.txt): the folder every fixture of its
// test processes shares.
TEST(SessionFixtureFolder, WrittenForTheBuild) {
    // The variable names the target folder and also acts as the switch: an ordinary test run
    // leaves it unset and skips, writing nothing.
    const char* folder = std::getenv("DROVIK_WRITE_SESSION_FIXTURE");
    if (folder == nullptr) GTEST_SKIP() << "run by the build";
    writeBuildsFixture(folder);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(folder) / "registries.json"));
}

}  // namespace
}  // namespace drovik
