#pragma once
// The command tests' session: the test language whose every text shows its key and arguments
// ("commands.seed.success(%s)" reads "commands.seed.success([-5])"), the player Kim, and helpers
// that run a chat line or a runner and return the chat lines it added.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "client/session/command_runner.h"
#include "tests/client/session/session_harness.h"
#include "tests/kit/kit.h"

namespace drovik::commandtest {

inline const std::string kRed = "\xC2\xA7" "c";

// Every key the commands translate, with the number of its arguments.
inline const std::pair<const char*, int> kKeys[] = {
    {"command.unknown.command", 0},
    {"command.unknown.argument", 0},
    {"command.context.here", 0},
    {"argument.entity.notfound.player", 0},
    {"gameMode.survival", 0},
    {"gameMode.creative", 0},
    {"gameMode.adventure", 0},
    {"gameMode.spectator", 0},
    {"options.difficulty.peaceful", 0},
    {"options.difficulty.easy", 0},
    {"options.difficulty.normal", 0},
    {"options.difficulty.hard", 0},
    {"commands.defaultgamemode.success", 1},
    {"commands.seed.success", 1},
    {"commands.list.players", 3},
    {"commands.save.success", 0},
    {"commands.help.failed", 0},
    {"commands.difficulty.success", 1},
    {"commands.difficulty.query", 1},
    {"commands.experience.query.levels", 2},
    {"commands.experience.query.points", 2},
    {"commands.experience.set.points.invalid", 0},
    {"commands.experience.set.levels.success.single", 2},
    {"commands.experience.set.points.success.single", 2},
    {"commands.experience.add.levels.success.single", 2},
    {"commands.experience.add.points.success.single", 2},
    {"commands.time.set", 1},
    {"commands.time.query", 1},
    {"commands.time.query.gametime", 1},
    {"commands.time.query.timeline", 2},
    {"commands.time.query.timeline.repetitions", 2},
    {"commands.time.pause", 1},
    {"commands.time.pause.already_paused", 1},
    {"commands.time.pause.already_running", 1},
    {"commands.time.resume", 1},
    {"commands.time.rate", 2},
    {"commands.time.rate.already_same", 2},
    {"commands.time.no_time_marker_found", 2},
    {"commands.gamemode.success.self", 1},
    {"commands.gamerule.query", 2},
    {"commands.gamerule.set", 2},
    // The commands on the world and the player.
    {"argument.pos.outofworld", 0},
    {"argument.pos.unloaded", 0},
    {"argument.entity.notfound.entity", 0},
    {"commands.setblock.failed", 0},
    {"commands.setblock.success", 3},
    {"commands.fill.toobig", 2},
    {"commands.fill.success", 1},
    {"commands.fill.failed", 0},
    {"commands.give.failed.toomanyitems", 2},
    {"commands.give.success.single", 3},
    {"commands.clear.failed.single", 1},
    {"commands.clear.test.single", 2},
    {"commands.clear.success.single", 2},
    {"commands.item.target.no_such_slot", 1},
    {"commands.item.entity.set.success.single", 2},
    {"commands.kill.success.single", 1},
    {"commands.kill.success.multiple", 1},
    {"commands.summon.success", 1},
    {"commands.summon.invalidPosition", 0},
    {"entity.zuriredev.item", 0},
    {"entity.zuriredev.tnt", 0},
    {"entity.zuriredev.falling_block", 0},
    {"entity.zuriredev.zombie", 0},
    {"entity.zuriredev.player", 0},
    {"commands.teleport.invalidPosition", 0},
    {"commands.teleport.success.location.single", 4},
    {"commands.setworldspawn.success", 4},
    {"commands.spawnpoint.success.single", 6},
    {"chat.type.announcement", 2},
    {"chat.type.emote", 2},
    {"commands.message.display.outgoing", 2},
    {"commands.message.display.incoming", 2},
};

// The test table's text of a key with its arguments: "key(a,b)".
inline std::string fb(const std::string& key, const std::vector<std::string>& args = {}) {
    std::string text = key + "(";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + args[i];
    return text + ")";
}

using Lines = std::vector<std::string>;

class CommandTest : public sessiontest::SessionTest {
protected:
    // The session (`play`: loaded around the spawn) with the test language, the player Kim at
    // (x, y, z) and commands allowed.
    void startCommands(bool play, double x, double y, double z) {
        const auto assets = kit::freshFolder("command-language");
        std::string json = "{";
        for (const auto& [key, count] : kKeys) {
            std::string text = std::string(key) + "(";
            for (int i = 0; i < count; ++i) text += i ? ",%s" : "%s";
            json += std::string(json.size() > 1 ? "," : "") + "\"" + key + "\":\"" + text + ")\"";
        }
        kit::writeTextFile(assets / "zuriredev/lang/en_us.json", json + "}");
        ResourceManager resources(assets, ResourceSourceList{});
        language = Language(resources, "en_us");
        services.language = &language;
        services.playerName = "Kim";
        GameSession& s = play ? playFlat() : startFlat();
        s.levelInfo.allowCommands = true;
        s.player.setPos(x, y, z);
        ASSERT_TRUE(s.commandTree) << "the kit's commands.json did not load";
    }

    // The chat lines one typed line adds.
    std::vector<std::string> say(const std::string& line) {
        chat.clear();
        session->sendChatLine(line);
        return chat;
    }
    std::vector<std::string> run(const std::string& command) { return say("/" + command); }
    // The one line a command answers with.
    std::string one(const std::string& command) {
        const std::vector<std::string> lines = run(command);
        EXPECT_EQ(lines.size(), 1u) << command;
        return lines.empty() ? std::string() : lines.back();
    }
    // A runner of the named command with no words or options (a test fills them in).
    CommandRunner runner(const std::string& name = "test") { return CommandRunner(*session, name); }
    // The lines a runner of `name` with these words and options answers.
    Lines direct(const std::string& name, std::vector<std::string> words,
                 std::vector<std::pair<std::string, std::string>> options = {}) {
        CommandRunner r = runner(name);
        r.words = std::move(words);
        r.options = std::move(options);
        chat.clear();
        r.execute();
        return chat;
    }

    Language language;
};

}  // namespace drovik::commandtest
