// The command runner on a real session over the kit's command tree: dispatch, the inline
// commands, help, block predicates, selectors, positions, the state commands and gamerule, and
// the road of a chat line with its parse errors and the /execute subset. The session's language
// is a test table whose texts show the key and its arguments ("commands.seed.success(%s)").
#include <gtest/gtest.h>

#include "client/app/core/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/data/block_tags.h"
#include "client/inventory/inventory_menu.h"
#include "client/net/text_component.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "client/session/command_runner.h"
#include "client/session/commands/command_suggestions.h"
#include "client/world/block_physics.h"
#include "tests/client/session/command_test_support.h"
#include "tests/client/session/session_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using sessiontest::LogCapture;
using sessiontest::SessionTest;

using commandtest::fb;
using commandtest::kRed;
using commandtest::Lines;

// Runs command lines through a session and compares the chat lines that come back with the session
// fields the commands should have changed. Most checks take the whole road, where the command tree
// parses the line and the runner then acts on it; others hand words and options straight to the
// runner, to reach checks that the tree would stop first. The tests share one session, one chat
// buffer and one runner set-up per test, so a test that swaps the language, the command tree or
// the tag tables has to mind what still runs after it. Expected texts are built from language keys
// and arguments, so a failure shows which message was chosen.
class CommandRunnerTest : public commandtest::CommandTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A start with fractions and a negative z tells flooring from truncation: -3.4 lies in
        // block -4, while truncating would give -3.
        startCommands(false, 10.7, 70.2, -3.4);
    }
};

TEST_F(CommandRunnerTest, DispatchAndTheInlineCommands) {
    GameSession& s = *session;
    // An alias redirected to experience runs experience.
    EXPECT_EQ(one("xp add @s 3 levels"), fb("commands.experience.add.levels.success.single", {"3", "Kim"}));
    // The feedback text alone could be right by chance, so the level is checked as well: the alias
    // must have changed the session.
    EXPECT_EQ(s.xpLevel, 3);
    // A command the tree knows and the runner does not.
    EXPECT_EQ(one("bossbar list"), "\xC2\xA7" "cDrovik cannot run /bossbar yet: it needs something Drovik does not have");

    // Thunder and rain share the one raining flag and the same line, and the duration after rain
    // does not change the answer.
    EXPECT_EQ(one("weather thunder"), "It is raining.");
    EXPECT_TRUE(s.raining);
    EXPECT_EQ(one("weather rain 100"), "It is raining.");
    EXPECT_EQ(one("weather clear"), "The weather is clear.");
    EXPECT_FALSE(s.raining);
    // The query form (the kit's tree makes every weather word a literal; the runner also answers
    // the bare command).
    EXPECT_EQ(direct("weather", {"weather"}), Lines{"The weather is clear."});
    s.raining = true;
    EXPECT_EQ(direct("weather", {"weather"}), Lines{"The weather is rain."});
    // A word that is no known weather falls through to the query: it answers with the current
    // state and leaves raining as it was.
    EXPECT_EQ(direct("weather", {"weather", "snow"}), Lines{"The weather is rain."});
    EXPECT_TRUE(s.raining);

    s.levelInfo.seed = -5;
    // The literals are split after \xA7 because a hex escape takes in as many hex digits as
    // follow; an "a" or "c" written directly behind it would become part of the escape.
    EXPECT_EQ(one("seed"), fb("commands.seed.success", {"[\xC2\xA7" "a-5\xC2\xA7" "r]"}));
    EXPECT_EQ(one("list"), fb("commands.list.players", {"1", "8", "Kim"}));

    // The mode is remembered first, because defaultgamemode must answer with success and still
    // leave the current player's mode alone.
    const int mode = s.gameMode();
    EXPECT_EQ(one("defaultgamemode creative"), fb("commands.defaultgamemode.success", {fb("gameMode.creative")}));
    EXPECT_EQ(s.gameMode(), mode);
    EXPECT_EQ(one("save-all"), fb("commands.save.success"));
}

TEST_F(CommandRunnerTest, FeedbackOfAPatternRepeatingAnArgumentStopsWhereChatTextsDo) {
    // A pack's feedback text that names its argument 2,000 times, given a 2,000-byte argument: 4 MB.
    const auto assets = kit::freshFolder("command-repeating-language");
    std::string pattern;
    for (int k = 0; k < 2000; ++k) pattern += "%1$s";
    kit::writeTextFile(assets / "zuriredev/lang/en_us.json", "{\"commands.seed.success\": \"" + pattern + "\"}");
    const ResourceManager resources(assets, ResourceSourceList{});
    const Language repeating(resources, "en_us");
    // The services only point at the language, and this one is a local, so the pointer is put back
    // right after the call and before anything else can use it.
    services.language = &repeating;
    const std::string text = runner("seed").feedback("commands.seed.success", {std::string(2000, 's')});
    services.language = &language;
    // The result must stop at exactly the chat text limit and hold nothing but the argument's
    // letter, so no part of the pattern and no cut mark may end up in it.
    EXPECT_EQ(text.size(), net::kTextMaxBytes);
    EXPECT_EQ(text.find_first_not_of('s'), std::string::npos);
}

TEST_F(CommandRunnerTest, SaveAllSavesFirstAndTellsAFailure) {
    GameSession& s = *session;
    s.readyOnce = true;
    s.levelInfo.hasClientData = true;
    {
        // A capture of its own in a block of its own, so that the count covers the lines of this
        // one save.
        LogCapture log;
        EXPECT_EQ(run("save-all"), Lines{fb("commands.save.success")});
        EXPECT_EQ(log.starting("saved the world: ").size(), 1u);
    }
    // A directory where the save's temporary file goes makes the write fail.
    std::filesystem::path blocker = s.saveFile;
    // += appends to the file name itself, where /= would have made a child path. The folder
    // created next has a child, since a non-empty directory cannot be removed by a plain remove or
    // replaced by a file.
    blocker += ".tmp";
    std::filesystem::create_directories(blocker / "in the way");
    {
        LogCapture log;
        EXPECT_EQ(run("save-all flush"), Lines{kRed + "Drovik could not save the world"});
        EXPECT_EQ(log.starting("could not save the world: ").size(), 1u);
    }
    // With the blocker gone the same command succeeds again, so a failed save leaves nothing
    // behind that stops the next one.
    std::filesystem::remove_all(blocker);
    EXPECT_EQ(run("save-all"), Lines{fb("commands.save.success")});
}

TEST_F(CommandRunnerTest, Help) {
    GameSession& s = *session;
    const CommandTree& tree = *s.commandTree;
    // Every top-level command when the world allows commands, only the open ones otherwise.
    Lines all, open;
    // The expected lines are built with the same usage function, in the order of the tree's
    // children. Its last argument says whether restricted children may show, so it has to be false
    // for the open list: an open command can still have a restricted child.
    for (const CommandNode& child : tree.root.children) {
        all.push_back(commandUsageLine(tree.root, child, true));
        if (!child.restricted) open.push_back(commandUsageLine(tree.root, child, false));
    }
    EXPECT_EQ(run("help"), all);
    s.levelInfo.allowCommands = false;
    EXPECT_EQ(run("help"), open);
    // A restricted command gets the same failure line as a command that does not exist, so help
    // does not tell the two apart.
    EXPECT_EQ(run("help give"), Lines{kRed + fb("commands.help.failed")});
    EXPECT_EQ(run("help list"), Lines{"/list"});  // its restricted child is hidden
    s.levelInfo.allowCommands = true;
    // The child's line comes first and the command's own usage line last; there the single
    // optional child stands in brackets.
    EXPECT_EQ(run("help list"), (Lines{"/list uuids", "/list [uuids]"}));
    // The namespace prefix is dropped before the lookup, and the answer shows the plain name.
    EXPECT_EQ(run("help zuriredev:give"), (Lines{"/give <targets> ...", "/give <targets> <item> [<count>]"}));
    EXPECT_EQ(run("help nothing"), Lines{kRed + fb("commands.help.failed")});
    // An alias lists its target's children and ends with its own usage line.
    const Lines tp = run("help tp");
    // An ASSERT, because the lines below index up to 3 and would read past the end of a shorter
    // answer.
    ASSERT_EQ(tp.size(), 4u);
    EXPECT_EQ(tp[0], "/tp <destination>");
    EXPECT_EQ(tp[2], "/tp <targets> ...");
    EXPECT_EQ(tp[3], "/tp -> teleport");
}

TEST_F(CommandRunnerTest, BlockPredicates) {
    // The test writes into the data folder: the session again, over a fixture of its own.
    fixtureOptions.writable = true;
    startCommands(false, 10.7, 70.2, -3.4);
    // Looked up after the restart above, since the reference and the state ids taken from it must
    // belong to the session the runner will use.
    const BlockRegistry& blocks = *session->blockRegistry;
    const uint32_t stone = *blocks.defaultState("stone");
    const uint32_t log = *blocks.defaultState("oak_log");
    const uint32_t logY = blocks.withProperty(log, "axis", "y");
    const uint32_t logX = blocks.withProperty(log, "axis", "x");
    // If both axes gave one state id, the property cases below would prove nothing.
    ASSERT_NE(logX, logY);
    const uint32_t air = *blocks.defaultState("air");
    // An empty predicate matches even air, while an empty tag name matches nothing. Property lists
    // are read leniently: a missing "]" or a word without "=" is passed over. Spaces are not
    // trimmed, though, so "axis = y" fails on the very state that "axis=y" matches.
    struct Case {
        const char* predicate;
        uint32_t state;
        bool matches;
    } cases[] = {
        {"", air, true},           {"stone", stone, true},
        {"stone[]", stone, true},  {"zuriredev:stone", stone, true},
        {"stone", log, false},     {"oak_log[axis=y]", logY, true},
        {"oak_log[axis=y]", logX, false}, {"zuriredev:oak_log[axis=y]", logY, true},
        {"oak_log[axis=y", logY, true},   {"oak_log[axis=y,nonsense]", logY, true},
        {"oak_log[axis = y]", logY, false}, {"stone[", stone, true},
        {"#logs", logX, true},     {"#zuriredev:logs", logY, true},
        {"#logs", stone, false},   {"#mineable/pickaxe", stone, true},
        {"#no_such_tag", stone, false}, {"#../../x", log, false},
        {"#", air, false},
    };
    // A tag file outside the tags folder that would name the log: never read.
    kit::writeTextFile(fixture.root / "data" / "zuriredev" / "x.json", R"({"values":["zuriredev:oak_log"]})");
    const CommandRunner r = runner();
    for (const Case& c : cases) EXPECT_EQ(r.blockMatches(c.state, c.predicate), c.matches) << c.predicate;
    // Without block tag tables no tag matches; the rest is unchanged.
    session->blockTags.reset();
    // The runner was made before the tables were dropped and still notices it, so it looks the
    // tags up in the session at each match and keeps no copy of them.
    EXPECT_FALSE(r.blockMatches(log, "#logs"));
    EXPECT_TRUE(r.blockMatches(log, "oak_log"));
    EXPECT_TRUE(r.blockMatches(air, ""));
}

TEST_F(CommandRunnerTest, Selectors) {
    const CommandRunner r = runner();
    // The chat is cleared on each call, so the checks after it see the lines of that one selector.
    auto targets = [&](const std::string& text) {
        chat.clear();
        return r.targetsPlayer(text, true);
    };
    // Names are compared without regard to case, but a trailing space counts as part of the name
    // and makes the next one fail.
    EXPECT_TRUE(targets("kIM"));
    EXPECT_FALSE(targets("kIM "));
    EXPECT_EQ(chat, Lines{kRed + fb("argument.entity.notfound.player")});
    // The player stands at distance 0 from itself, which "..3" and "0" both admit. An unknown
    // letter, a bare "@" and an unclosed "[" still find the player.
    for (const char* text : {"@s", "@a", "@p", "@r", "@e", "@n", "@x", "@", "@e[", "@s[distance=..3]", "@s[type=player]",
                             "@s[type=zuriredev:player]", "@e[type=!zombie]", "@a[limit=1,distance=0]"})
        EXPECT_TRUE(targets(text)) << text;
    // Distance 0 lies below "1.." and outside the 4.5 to 5.5 that "5" admits. A selector that
    // parses but fits nobody gives the same line as an unknown name.
    for (const char* text : {"@s[distance=1..]", "@e[type=!player]", "@e[type=zombie]", "@s[distance=5]"}) {
        EXPECT_FALSE(targets(text)) << text;
        EXPECT_EQ(chat, Lines{kRed + fb("argument.entity.notfound.player")}) << text;
    }
    // Unknown options, a missing value, and which one wins.
    for (const char* option : {"sort", "tag", "name", "scores"}) {
        EXPECT_FALSE(targets(std::string("@e[") + option + "=x]"));
        EXPECT_EQ(chat, Lines{kRed + "Drovik does not know the selector option '" + option + "' yet"});
    }
    // The limit without a value stands first, yet the unknown option is the one reported.
    EXPECT_FALSE(targets("@e[limit,tag=a]"));
    EXPECT_EQ(chat, Lines{kRed + "Drovik does not know the selector option 'tag' yet"});
    EXPECT_FALSE(targets("@e[ limit ]"));
    EXPECT_EQ(chat, Lines{kRed + "Expected value for option 'limit'"});
    // Trimming works on a whole option at its outer ends, not around "=", so the key here is
    // "distance " with its space and is no known option.
    EXPECT_FALSE(targets("@e[distance = 3]"));
    EXPECT_EQ(chat, Lines{kRed + "Drovik does not know the selector option 'distance ' yet"});

    // The parsed form.
    EntitySelector s = CommandRunner::parseSelector("@e[type=a,nbt={x:1,y:[2,3]},type=b, limit=4 ,,]");
    EXPECT_EQ(s.kind, 'e');
    // Commas inside braces or brackets do not split, which keeps the nbt value whole. A repeated
    // key takes the later value, so type is "b"; " limit=4 " loses its outer spaces, and the empty
    // parts of ",," vanish.
    EXPECT_EQ(s.options, (std::map<std::string, std::string>{{"limit", "4"}, {"nbt", "{x:1,y:[2,3]}"}, {"type", "b"}}));
    // The parser is static and has no chat to write to, so it falls back instead of reporting: a
    // bare "@" reads as "s", and an unclosed list has no options. A text without "@" is kept whole
    // as a name, and a missing value is left in the error field for the caller.
    EXPECT_EQ(CommandRunner::parseSelector("@").kind, 's');
    EXPECT_TRUE(CommandRunner::parseSelector("@e[").options.empty());
    EXPECT_EQ(CommandRunner::parseSelector("Kim ").name, "Kim ");
    EXPECT_EQ(CommandRunner::parseSelector("@e[x]").error, "Expected value for option 'x'");

    // Distance: a value admits [v - 0.5, v + 0.5); ranges are inclusive. (Whole coordinates keep
    // the distances exact.)
    const double px = 10, py = 70, pz = -3;
    session->player.setPos(px, py, pz);
    struct Case {
        const char* distance;
        double d;
        bool admitted;
    } cases[] = {{"5", 4.5, true},   {"5", 5.4999, true}, {"5", 5.5, false},  {"5", 4.4999, false},
                 {"2..", 2, true},   {"2..", 1.999, false}, {"..2", 2, true},  {"..2", 2.001, false},
                 {"1..3", 1, true},  {"1..3", 3, true},   {"1..3", 3.01, false}, {"..", 100, true}};
    for (const Case& c : cases) {
        EntitySelector selector;
        selector.options["distance"] = c.distance;
        // The offset goes along x alone, so the distance is d itself: at 5.5 the upper bound of
        // "5" is already outside, while 4.5 is still in. The selector is filled by hand to keep
        // the parser out of this check.
        EXPECT_EQ(r.matchesDistance(selector, px + c.d, py, pz), c.admitted) << c.distance << " at " << c.d;
    }
}

TEST_F(CommandRunnerTest, Positions) {
    session->player.setPos(10.7, 70.2, -3.4);
    const CommandRunner r = runner();
    // With block false, a whole number without a point is centred on x and z but not on y: "3 64
    // -7" gives 3.5, 64, -6.5, while "3.0" stays 3. With block true the result is floored, so -0.5
    // becomes -1. A block offset is not added to the exact position: 10.7 + 0.5 = 11.2 would floor
    // to 11, but "~0.5" must give 10.
    struct Case {
        const char* text;
        bool block;
        std::optional<std::array<double, 3>> point;
    } cases[] = {
        {"3 64 -7", false, {{3.5, 64, -6.5}}},
        {"3.0 64 -7.0", false, {{3, 64, -7}}},
        {"3.9 64 -0.5", true, {{3, 64, -1}}},
        {"~ ~ ~", true, {{10, 70, -4}}},
        {"~ ~ ~", false, {{10.7, 70.2, -3.4}}},
        {"~0.5 ~ ~", true, {{10, 70, -4}}},
        {"~0.5 ~ ~", false, {{11.2, 70.2, -3.4}}},
        {"~ ~-1 ~", true, {{10, 69, -4}}},
        {"1 2", true, std::nullopt},
        {"1  2 3", true, std::nullopt},
        {"1 2 3 ", true, std::nullopt},
        {"", false, std::nullopt},
        {"1 2 3 4", false, std::nullopt},
    };
    for (const Case& c : cases) {
        chat.clear();
        const CommandPosition p = r.parsePosition(c.text, c.block);
        // Malformed text, such as two numbers, a double space or a trailing space, is refused
        // through ok alone; the wording of the error is left to the caller.
        EXPECT_TRUE(chat.empty()) << c.text;
        // An ASSERT, because past it a true ok has to mean that the case has a point; otherwise
        // the reads of c.point below would be undefined.
        ASSERT_EQ(p.ok, c.point.has_value()) << c.text;
        if (!p.ok) continue;
        EXPECT_NEAR(p.x, (*c.point)[0], 1e-9) << c.text;
        EXPECT_NEAR(p.y, (*c.point)[1], 1e-9) << c.text;
        EXPECT_NEAR(p.z, (*c.point)[2], 1e-9) << c.text;
    }
    chat.clear();
    // Local coordinates are the exception: the parser itself writes a line for them, since they
    // are valid syntax that the runner cannot handle.
    EXPECT_FALSE(r.parsePosition("~ ^1 ^", false).ok);
    EXPECT_EQ(chat, Lines{kRed + "Drovik does not know local coordinates (^) yet"});
}

TEST(ExperienceCurve, PointsAndLevels) {
    // Level 0 needs 7 points, and half of that, 3.5, is cut down to 3.
    EXPECT_EQ(experiencePoints(0, 0.5f), 3);
    EXPECT_EQ(experiencePoints(15, 0), 315);
    EXPECT_EQ(experiencePoints(30, 0), 1395);
    // The closed forms agree with the sums of the needs.
    int64_t total = 0;
    // The total is compared before the level's own need is added, because experienceTotal(level)
    // covers just the levels below it. Running to 199 takes the check across levels 15 and 30.
    for (int32_t level = 0; level < 200; ++level) {
        EXPECT_EQ(experienceTotal(level), total) << level;
        total += experienceNeeded(level);
    }
    // 255 points: the levels below 13 take 247, which leaves 8 of the 33 that level 13 needs. 315
    // and 1395 land exactly on a level, so the progress is 0 there and not a full bar of the level
    // before. Negative points count as none.
    struct Case {
        int64_t points;
        int32_t level;
        float progress;
    } cases[] = {{315, 15, 0}, {255, 13, 8.0f / 33}, {6, 0, 6.0f / 7}, {0, 0, 0}, {-5, 0, 0}, {1395, 30, 0}};
    for (const Case& c : cases) {
        const auto [level, progress] = experienceFromPoints(c.points);
        EXPECT_EQ(level, c.level) << c.points;
        EXPECT_EQ(progress, c.progress) << c.points;
    }
    // Huge levels saturate instead of overflowing.
    EXPECT_EQ(experienceTotal(INT32_MAX), INT64_MAX);
    // The sum for such a level does not fit the result type; a wrapped value could come out
    // negative, which this rules out.
    EXPECT_GT(experiencePoints(INT32_MAX, 0.5f), 0);
    EXPECT_EQ(experienceFromPoints(INT64_MAX).first, INT32_MAX);
}

TEST_F(CommandRunnerTest, ExperienceDifficultyAndGameMode) {
    GameSession& s = *session;
    s.xpLevel = 0;
    s.xpProgress = 0.5f;
    EXPECT_EQ(one("experience query @s points"), fb("commands.experience.query.points", {"Kim", "3"}));
    // Setting points replaces the whole total, so both the level and the progress are worked out
    // anew from 255.
    EXPECT_EQ(one("experience set @s 255 points"), fb("commands.experience.set.points.success.single", {"255", "Kim"}));
    EXPECT_EQ(s.xpLevel, 13);
    EXPECT_EQ(s.xpProgress, 8.0f / 33);
    EXPECT_EQ(one("experience query Kim levels"), fb("commands.experience.query.levels", {"Kim", "13"}));
    s.xpLevel = 5;
    s.xpProgress = 0.25f;
    // The level stops at 0 instead of going to -15, and the progress is untouched. The line still
    // names the amount asked for, not the 5 levels really taken.
    EXPECT_EQ(one("experience add @s -20 levels"), fb("commands.experience.add.levels.success.single", {"-20", "Kim"}));
    EXPECT_EQ(s.xpLevel, 0);
    EXPECT_EQ(s.xpProgress, 0.25f);
    s.xpLevel = 5;
    s.xpProgress = 0;
    // Unlike the levels form, points rewrite the progress too; a total below zero ends at level 0
    // with an empty bar.
    EXPECT_EQ(one("experience add @s -1000 points"), fb("commands.experience.add.points.success.single", {"-1000", "Kim"}));
    EXPECT_EQ(s.xpLevel, 0);
    EXPECT_EQ(s.xpProgress, 0);
    // Of the 10 points, 7 finish level 0 and the other 3 go towards the 9 that level 1 needs.
    EXPECT_EQ(one("experience add @s 10 points"), fb("commands.experience.add.points.success.single", {"10", "Kim"}));
    EXPECT_EQ(s.xpLevel, 1);
    EXPECT_EQ(s.xpProgress, 3.0f / 9);
    // The tree's bound refuses a negative amount before the runner does.
    EXPECT_EQ(run("experience set @s -1 levels").front(), kRed + "Integer must not be less than 0, found -1");
    // Handing the words over directly skips the tree's bound and reaches the runner's own check.
    // Levels and points share one message key, the points one.
    EXPECT_EQ(direct("experience", {"experience", "set", "levels"}, {{"targets", "@s"}, {"amount", "-1"}}),
              Lines{kRed + fb("commands.experience.set.points.invalid")});
    EXPECT_EQ(direct("experience", {"experience", "set", "points"}, {{"targets", "@s"}, {"amount", "-1"}}),
              Lines{kRed + fb("commands.experience.set.points.invalid")});
    // Neither refused amount may have touched the level.
    EXPECT_EQ(s.xpLevel, 1);
    EXPECT_EQ(one("experience set Alex 3 levels"), kRed + fb("argument.entity.notfound.player"));
    EXPECT_EQ(one("experience set @s 30 levels"), fb("commands.experience.set.levels.success.single", {"30", "Kim"}));
    EXPECT_EQ(s.xpLevel, 30);
    // An amount past the 32-bit range saturates, and the sum is clamped.
    EXPECT_EQ(one("experience add @s 99999999999 levels"),
              fb("commands.experience.add.levels.success.single", {"2147483647", "Kim"}));
    EXPECT_EQ(s.xpLevel, INT32_MAX);
    run("experience add @s 99999999999 points");
    EXPECT_EQ(s.xpLevel, INT32_MAX);

    EXPECT_EQ(one("difficulty hard"), fb("commands.difficulty.success", {fb("options.difficulty.hard")}));
    // Repeated on purpose: setting the difficulty that already holds is a success again, not an
    // error.
    EXPECT_EQ(one("difficulty hard"), fb("commands.difficulty.success", {fb("options.difficulty.hard")}));
    EXPECT_EQ(s.difficulty, 3);
    EXPECT_EQ(one("difficulty"), fb("commands.difficulty.query", {fb("options.difficulty.hard")}));

    EXPECT_EQ(one("gamemode spectator"), fb("commands.gamemode.success.self", {fb("gameMode.spectator")}));
    EXPECT_EQ(s.gameMode(), 3);
    // The mode change has to carry over to the player's movement flags as well; the mode number
    // alone would not let a spectator pass through blocks.
    EXPECT_TRUE(s.player.noClip && s.player.flying && s.player.mayFly);
    EXPECT_EQ(one("gamemode creative @s"), fb("commands.gamemode.success.self", {fb("gameMode.creative")}));
    EXPECT_EQ(s.gameMode(), 1);
    // The creative flag exists twice, in the session's inventory and in the menu's player side.
    // Both must change together, here and on the way back to survival.
    EXPECT_TRUE(s.inventory.creative);
    EXPECT_TRUE(s.inventoryMenu->player().creative);
    // The mode just left is remembered, here spectator, which is 3.
    EXPECT_EQ(s.previousGameMode, 3);
    EXPECT_FALSE(s.player.noClip);
    EXPECT_EQ(one("gamemode survival Alex"), kRed + fb("argument.entity.notfound.player"));
    EXPECT_EQ(s.gameMode(), 1);
    EXPECT_EQ(one("gamemode survival"), fb("commands.gamemode.success.self", {fb("gameMode.survival")}));
    // Both flying flags must be cleared on return to survival, or the player would stay in the
    // air.
    EXPECT_FALSE(s.player.flying || s.player.mayFly);
    EXPECT_FALSE(s.inventory.creative || s.inventoryMenu->player().creative);
    // Any other text is spectator, and the line names it as typed.
    EXPECT_EQ(direct("gamemode", {"gamemode"}, {{"gamemode", "hardcore"}}),
              Lines{fb("commands.gamemode.success.self", {"gameMode.hardcore"})});
    EXPECT_EQ(s.gameMode(), 3);
}

TEST_F(CommandRunnerTest, Time) {
    GameSession& s = *session;
    // A named time keeps the current day and replaces the time within it. 50000 belongs to the day
    // that starts at 48000, so night gives 48000 + 13000 = 61000, and wake_up_from_sleep gives
    // 48000, which is earlier than before: a marker can move time back. From a negative time the
    // count starts at day 0, so -30000 becomes 13000.
    struct Case {
        int64_t before;
        const char* command;
        std::string line;
        int64_t after;
    } cases[] = {
        {50000, "time set night", fb("commands.time.set", {"61000"}), 61000},
        {-30000, "time set night", fb("commands.time.set", {"13000"}), 13000},
        {50000, "time set zuriredev:noon", fb("commands.time.set", {"54000"}), 54000},
        {50000, "time set roll_village_siege", fb("commands.time.set", {"66000"}), 66000},
        {50000, "time set wake_up_from_sleep", fb("commands.time.set", {"48000"}), 48000},
        {5, "time set teatime", kRed + fb("commands.time.no_time_marker_found", {"teatime", "zuriredev:overworld"}), 5},
        {5, "time set 1.5d", fb("commands.time.set", {"36000"}), 36000},
        {5, "time set 0.5t", fb("commands.time.set", {"1"}), 1},
        {5, "time set 2s", fb("commands.time.set", {"40"}), 40},
        {5, "time add 10", fb("commands.time.set", {"15"}), 15},
        {-25000, "time query daytime", fb("commands.time.query", {"-1000"}), -25000},
        {50000, "time query day", fb("commands.time.query", {"2000"}), 50000},
        {50000, "time query timeline zuriredev:day", fb("commands.time.query.timeline", {"zuriredev:day", "2000"}), 50000},
        {50000, "time query timeline zuriredev:day repetition",
         fb("commands.time.query.timeline.repetitions", {"zuriredev:day", "2"}), 50000},
        // A huge add saturates instead of overflowing the day time.
        {INT64_MAX - 10, "time add 1000d", fb("commands.time.set", {std::to_string(INT64_MAX)}), INT64_MAX},
    };
    // Plain amounts are absolute for set and relative for add. A day is 24000 ticks, so 1.5d is
    // 36000; a second is 20, so 2s is 40; and 0.5t rounds up to 1. The daytime query takes the
    // remainder with its sign, so -25000 answers -1000. For 50000 the remainder is 2000 and the
    // repetition 2.
    for (const Case& c : cases) {
        s.dayTime = c.before;
        EXPECT_EQ(one(c.command), c.line) << c.command;
        // Checked for queries and refused names too, where the day time must be the same as
        // before.
        EXPECT_EQ(s.dayTime, c.after) << c.command;
    }
    // Times the tree's type refuses ("day" is a time of the runner, not of the argument type).
    EXPECT_EQ(run("time add 1x").front(), kRed + "Invalid time '1x'");
    s.dayTime = 100;
    // Here "day" counts as an amount of 1000 ticks, so 100 becomes 1100; the two refused texts
    // after it must leave that value alone.
    EXPECT_EQ(direct("time", {"time", "add"}, {{"time", "day"}}), Lines{fb("commands.time.set", {"1100"})});
    EXPECT_EQ(direct("time", {"time", "add"}, {{"time", "1dd"}}), Lines{kRed + "Invalid time '1dd'"});
    EXPECT_EQ(direct("time", {"time", "set"}, {{"time", "1x"}}), Lines{kRed + "Invalid time '1x'"});
    EXPECT_EQ(s.dayTime, 1100);
    // The game time is a counter apart from the day time, so its query must answer 777 and not
    // 1100.
    s.gameTime = 777;
    EXPECT_EQ(one("time query gametime"), fb("commands.time.query.gametime", {"777"}));

    const std::string clock = "zuriredev:overworld";
    EXPECT_EQ(one("time pause"), fb("commands.time.pause", {clock}));
    // Pausing twice, like resuming twice below, is an error that leaves the flag as it is.
    EXPECT_EQ(one("time pause"), kRed + fb("commands.time.pause.already_paused", {clock}));
    EXPECT_TRUE(s.timePaused);
    EXPECT_EQ(one("time resume"), fb("commands.time.resume", {clock}));
    EXPECT_EQ(one("time resume"), kRed + fb("commands.time.pause.already_running", {clock}));
    EXPECT_FALSE(s.timePaused);
    EXPECT_EQ(one("time rate 2.5"), fb("commands.time.rate", {clock, "2.5"}));
    EXPECT_EQ(s.timeRate, 2.5);
    // Rates are compared as numbers, so 2.50 equals the stored 2.5, but the message repeats the
    // text as typed.
    EXPECT_EQ(one("time rate 2.50"), kRed + fb("commands.time.rate.already_same", {clock, "2.50"}));
    // The parser refuses rates that are no finite number; the runner does too.
    EXPECT_EQ(run("time rate inf").front(), kRed + "Expected double");
    // 1e999 is too large for a double; like nan and -inf it gives no finite rate, and the stored
    // 2.5 has to survive all three.
    for (const char* rate : {"1e999", "nan", "-inf"})
        EXPECT_EQ(direct("time", {"time", "rate"}, {{"rate", rate}}),
                  Lines{kRed + "Drovik cannot use the time rate '" + rate + "'"});
    EXPECT_EQ(s.timeRate, 2.5);
}

TEST_F(CommandRunnerTest, GameRules) {
    GameSession& s = *session;
    EXPECT_EQ(one("gamerule keep_inventory"), fb("commands.gamerule.query", {"keep_inventory", "false"}));
    EXPECT_EQ(one("gamerule keep_inventory true"), fb("commands.gamerule.set", {"keep_inventory", "true"}));
    EXPECT_EQ(s.gameRules.at("keep_inventory"), "true");
    EXPECT_EQ(one("gamerule keep_inventory"), fb("commands.gamerule.query", {"keep_inventory", "true"}));
    EXPECT_EQ(one("gamerule doDaylightCycle false"), kRed + "Unknown game rule 'doDaylightCycle'");
    // A refused name must not slip into the map, where a later lookup would find it as if it were
    // a rule.
    EXPECT_EQ(s.gameRules.count("doDaylightCycle"), 0u);
    ASSERT_TRUE(s.blockBehaviours);
    // Some rules are also passed on to the running block physics, so the test sets one up to see
    // that random_tick_speed and tnt_explodes arrive there as well as in the map.
    s.blockPhysics = std::make_unique<BlockPhysics>(s.worldRenderer.world, s.blockBehaviours, s.itemEntities,
                                                    ItemIds{}, BlockPhysics::Hooks{}, 1u);
    EXPECT_EQ(one("gamerule random_tick_speed 0"), fb("commands.gamerule.set", {"random_tick_speed", "0"}));
    EXPECT_EQ(s.gameRules.at("random_tick_speed"), "0");
    EXPECT_EQ(s.blockPhysics->randomTickSpeed, 0);
    EXPECT_EQ(one("gamerule tnt_explodes false"), fb("commands.gamerule.set", {"tnt_explodes", "false"}));
    EXPECT_FALSE(s.blockPhysics->tntExplodes);

    // A rule word with the prefix acts on the rule without it.
    CommandRunner r = runner();
    // The runner is filled by hand with the words and options a parse would have left, and
    // gamerule is then called directly; the chat is cleared first because it still holds the lines
    // from above.
    r.words = {"gamerule", "zuriredev:pvp"};
    r.options = {{"value", "false"}};
    chat.clear();
    r.gamerule();
    EXPECT_EQ(chat, Lines{fb("commands.gamerule.set", {"pvp", "false"})});
    EXPECT_EQ(s.gameRules.at("pvp"), "false");
}

// The sent history takes every line but empty ones and repeats; a server gets plain lines and
// commands (without "/") and shows nothing itself.
TEST_F(CommandRunnerTest, TheSentHistoryAndTheServersRoad) {
    GameSession& s = *session;
    // A repeat is dropped only when it directly follows the same line: the second "hello" goes,
    // but the last one stays because a command came between.
    for (const char* line : {"", "hello", "hello", "/time set day", "hello"}) s.sendChatLine(line);
    EXPECT_EQ(s.chatLog.sentHistory, (std::vector<std::string>{"hello", "/time set day", "hello"}));
    playOnServer();
    EXPECT_TRUE(say("hi there").empty());
    EXPECT_TRUE(say("/time set day").empty());
    EXPECT_TRUE(say("/").empty());
    // The slash is taken off before sending, so a lone "/" goes out as a command with empty text.
    EXPECT_EQ(server.requests, (std::vector<std::string>{"chat hi there", "command time set day", "command "}));
    EXPECT_EQ(s.chatLog.sentHistory.back(), "/");
}

// A parse error after Cyrillic and CJK text: the context line's cut moves to the next
// character boundary, so the chat gets well-formed UTF-8 (at most ten bytes before the error).
TEST_F(CommandRunnerTest, TheContextLineNeverSplitsACharacter) {
    const std::string grey = "\xC2\xA7" "7", underlined = "\xC2\xA7" "c\xC2\xA7" "n",
                      here = "\xC2\xA7" "c\xC2\xA7" "o" + fb("command.context.here");
    // Counting back from the "x": the space is 1 byte, the two CJK characters 3 each and the
    // nearer Cyrillic letter 2, which makes 9. A tenth byte would be the second half of the other
    // letter, so the cut moves forward and 9 bytes are shown.
    const Lines lines = run("gamemode creative \u0436\u0436\u65e5\u672c x");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], grey + "...\u0436\u65e5\u672c " + underlined + "x" + here);
    for (const char* line : {"teleport \u65e5\u65e5\u65e5\u65e5 1 x", "teleport \u0436\u0436\u65e5\u672c 1 x",
                             "give \u0436\u0436\u65e5\u672c \u65e5 x", "gamemode creative a\u0436\u0436\u0436\u0436 x"}) {
        const Lines out = run(line);
        ASSERT_EQ(out.size(), 2u) << line;
        // The text must come through the UTF-8 repair unchanged, which means there was no broken
        // sequence to replace. The "..." below shows that the line really was cut.
        EXPECT_EQ(lossyUtf8(out[1]), out[1]) << line;
        EXPECT_NE(out[1].find("..."), std::string::npos) << line;
    }
}

TEST_F(CommandRunnerTest, ChatLinesAndParseErrors) {
    GameSession& s = *session;
    EXPECT_EQ(say("hello there"), Lines{"<Kim> hello there"});
    EXPECT_TRUE(say("").empty());
    const std::string grey = "\xC2\xA7" "7", underlined = "\xC2\xA7" "c\xC2\xA7" "n", here = "\xC2\xA7" "c\xC2\xA7" "o" + fb("command.context.here");
    // The error lies at the end of the input, so there is nothing to underline and the marker
    // follows the slash at once.
    EXPECT_EQ(say("/"), (Lines{kRed + fb("command.unknown.command"), grey + "/" + here}));
    EXPECT_EQ(run("foo bar"), (Lines{kRed + fb("command.unknown.command"), grey + "/" + underlined + "foo bar" + here}));
    // An argument error: its plain message, and the ten bytes before it after "...".
    EXPECT_EQ(run("gamemode creative @pz"),
              (Lines{kRed + "Expected whitespace to end one argument, but found trailing data",
                     grey + "... creative " + underlined + "@pz" + here}));
    // Exactly ten bytes before the error: no "..."; eleven: the first is cut.
    EXPECT_EQ(run("gamerule x"), (Lines{kRed + fb("command.unknown.argument"), grey + "/gamerule " + underlined + "x" + here}));
    // The space before the error is one of the ten bytes, which leaves room for nine letters of
    // the name.
    EXPECT_EQ(run("difficulty x"),
              (Lines{kRed + fb("command.unknown.argument"), grey + "...ifficulty " + underlined + "x" + here}));
    // A command that stops too early is reported as unknown, with the error at its end and so
    // without an underlined part.
    EXPECT_EQ(run("gamemode"), (Lines{kRed + fb("command.unknown.command"), grey + "/gamemode" + here}));
    EXPECT_EQ(run("experience add @s 1 lvls"),
              (Lines{kRed + fb("command.unknown.argument"), grey + "... add @s 1 " + underlined + "lvls" + here}));

    // The /execute subset.
    s.dayTime = 0;
    EXPECT_EQ(run("execute as @s at @s run time set noon"), Lines{fb("commands.time.set", {"6000"})});
    EXPECT_EQ(s.dayTime, 6000);
    // A selector that finds nobody ends the chain with its error, and the command behind run is
    // not carried out; the day time below proves it for this line and the next.
    EXPECT_EQ(run("execute as @e[type=zombie] run time set day"), Lines{kRed + fb("argument.entity.notfound.player")});
    EXPECT_EQ(run("execute positioned 1 2 3 run time set day"), Lines{kRed + "Drovik cannot run /execute positioned yet"});
    EXPECT_EQ(s.dayTime, 6000);
    // The command after run may be another execute; the nested chain still gives a single line.
    EXPECT_EQ(run("execute as @s run execute at @s run seed").size(), 1u);
    // A chain without "run" does not parse in the kit's tree; in a tree where it ends, it gets
    // its own line.
    EXPECT_EQ(run("execute as @s").front(), kRed + fb("command.unknown.command"));
    const std::shared_ptr<CommandTree> kitTree = s.commandTree;
    // The change is made on a copy, with the first tree held in kitTree and put back below, so
    // later checks parse with the unchanged one. The const_cast is allowed because the copy itself
    // was not created const.
    auto tree = std::make_shared<CommandTree>(*kitTree);
    const_cast<CommandNode*>(tree->findPath({"execute", "as", "targets"}))->executable = true;
    s.commandTree = tree;
    EXPECT_EQ(run("execute as @s"), Lines{kRed + "Drovik can only run /execute as, at and run"});
    // The target is resolved before the chain is found to lack a run, so the missing player is
    // what gets reported.
    EXPECT_EQ(run("execute as Alex"), Lines{kRed + fb("argument.entity.notfound.player")});
    s.commandTree = kitTree;

    // A world that does not allow commands does not see the restricted ones.
    s.levelInfo.allowCommands = false;
    EXPECT_EQ(run("time set day").front(), kRed + fb("command.unknown.command"));
    // This command is not restricted, so it still runs in the same world.
    EXPECT_EQ(run("me waves"), Lines{fb("chat.type.emote", {"Kim", "waves"})});

    // Without a command tree.
    s.commandTree.reset();
    // Last in the test, because without a tree no other command line could be parsed.
    EXPECT_EQ(run("seed"), Lines{kRed + "The game's command list is missing, so Drovik cannot run commands"});
}

TEST_F(CommandRunnerTest, CommandContextIds) {
    GameSession& s = *session;
    const CommandContext context = s.commandContext();
    EXPECT_EQ(context.playerName, "Kim");
    EXPECT_TRUE(context.allowRestricted);
    // Kept as references, not copies, so that the address can be compared further down, after
    // other registries have been asked for in between.
    const std::vector<std::string>& items = context.registryIds("zuriredev:item");
    const std::vector<std::string>& blocks = context.registryIds("zuriredev:block");
    // The binary searches below give reliable answers only on sorted lists, so the order is
    // checked first.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
    // Air is a block but not an item, so it has to be missing here and present in the block list.
    EXPECT_FALSE(std::binary_search(items.begin(), items.end(), "zuriredev:air"));
    EXPECT_TRUE(std::binary_search(items.begin(), items.end(), "zuriredev:stone"));
    EXPECT_TRUE(std::binary_search(blocks.begin(), blocks.end(), "zuriredev:air"));
    EXPECT_EQ(context.registryIds("zuriredev:entity_type"),
              (std::vector<std::string>{"zuriredev:falling_block", "zuriredev:item", "zuriredev:tnt"}));
    // A registry the session has no ids for gives an empty list rather than an error.
    EXPECT_TRUE(context.registryIds("zuriredev:biome").empty());
    EXPECT_EQ(&context.registryIds("zuriredev:item"), &items);  // built once
    // The session's context parses item arguments.
    EXPECT_EQ(run("give @s zuriredev:air").front(), kRed + "Unknown item 'zuriredev:air'");
}

}  // namespace
}  // namespace drovik
