// A local world played end to end by the release client: made for the run, walked and jumped in
// by scripted keys, saved at the end (forced, since a capture run saves nothing), then opened
// again without keys. The save files are read by an NBT reader of its own (Python's gzip).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/app/client_run.h"

namespace drovik {
namespace {

using namespace runtest;

struct PixelRgb {
    int r = 0, g = 0, b = 0;
};

class ReleaseWorld {
public:
    fs::path root, bin, game;

    RunResult run(const std::string& arguments) { return runCommand(command(arguments)); }
    // The shell command of a run, for a test that reads the output as it comes.
    std::string command(const std::string& arguments, const std::string& environment = "") const {
        return "cd " + quote(root.string()) + " && env LIBGL_ALWAYS_SOFTWARE=1 DROVIK_SAVE=1 APPDATA=" +
               quote((root / "roaming").string()) + " LOCALAPPDATA=" + quote((root / "local").string()) +
               " DROVIK_LOG_DIR=" + quote((root / "logs").string()) + " " + environment + " " +
               quote((bin / "Drovik").string()) + " --assets " + quote((root / "demo" / "assets").string()) +
               " --game-dir " + quote(game.string()) + " " + arguments;
    }
    // A new home with the demo assets and a game folder of render distance 4, without far terrain
    // (no run here looks at it; building it beside the loading costs a run's processor time).
    void make(const std::string& name) {
        root = fs::temp_directory_path() / ("drovik-release-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        game = root / "w3";
        fs::create_directories(game);
        std::ofstream(game / "drovik_options.txt") << "renderDistance:4\nlodsEnabled:false\n";
        ASSERT_NO_FATAL_FAILURE(copyDemoTree(root / "demo"));
    }

    // A value of the world's main save file as the independent reader prints it (JSON).
    std::string saved(const std::string& path) {
        RunResult r = runCommand("python3 " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/session/save_reader.py") +
                                 " " + quote((game / "saves" / "Walk" / "drovik_save.dat").string()) + " " + quote(path));
        std::string line = r.output;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }

    // The log of the last run: the newest file of the log folder (a finished run's log is
    // archived under its start time).
    std::string latestLog() {
        fs::path newest;
        for (const auto& entry : fs::directory_iterator(root / "logs"))
            if (entry.path().extension() == ".log" && (newest.empty() || entry.path().filename() > newest.filename()))
                newest = entry.path();
        std::ifstream in(newest);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Seconds of the day of the log line holding `text`; -1 without it.
double stampOf(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    const size_t start = log.rfind('\n', at);
    const std::string line = log.substr(start == std::string::npos ? 0 : start + 1, at - start);
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"((\d\d):(\d\d):(\d\d)\.(\d+))"))) return -1;
    return std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stoi(m[3]) + std::stod("0." + m[4].str());
}

// The game ticks that frames too slow for the cap dropped, by the log's lines stamped from `from`
// to `to` seconds of the day.
double droppedTicks(const std::string& log, double from, double to) {
    static const std::regex drop(R"(ran \d+ of its \d+ ticks, dropping (\d+)$)");
    double dropped = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, drop)) continue;
        const double at = stampOf(line, "ran ");
        if (at >= from && at <= to) dropped += std::stod(m[1]);
    }
    return dropped;
}

std::vector<PixelRgb> pixelList(const std::string& line) {
    std::vector<PixelRgb> out;
    for (const std::string& rgba : pixelsAt(line)) {
        const unsigned long v = std::stoul(rgba, nullptr, 16);
        out.push_back({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255)});
    }
    return out;
}

TEST(ReleaseClient, AWorldIsMadeWalkedInSavedAndOpenedAgain) {
    const char* releaseBin = std::getenv("DROVIK_RELEASE_BIN_DIR");
    if (!releaseBin || !*releaseBin) GTEST_SKIP() << "DROVIK_RELEASE_BIN_DIR (set by tools/test) names no release build";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (tools/test starts Xvfb)";
    ReleaseWorld w;
    w.bin = releaseBin;
    ASSERT_TRUE(fs::exists(w.bin / "Drovik")) << w.bin;
    w.make("world");
    if (HasFatalFailure()) return;

    // 1. A new world; forward and jump held from 6 s to 10 s after the world was first drawn (a
    // loaded machine's loading may outlast fixed times from the start); captured at 12 s, saved
    // at the end.
    const fs::path first = w.root / "w1.png", second = w.root / "w2.png";
    RunResult one = runCommand(w.command("--new-world --play Walk --key 87@6+ --key 32@6+ --key 87@10- --key 32@10- --capture " +
                                             quote(first.string()) + " --capture-after 12 --background",
                                         "DROVIK_SCRIPT_AFTER_READY=1 DROVIK_LOG_LEVEL=debug"));
    ASSERT_EQ(one.exitCode, 0) << one.output;
    EXPECT_NE(one.output.find("made the world 'Walk' for this run"), std::string::npos) << one.output;
    EXPECT_NE(one.output.find("spawn area loaded in "), std::string::npos) << one.output;
    EXPECT_NE(one.output.find("saved the world: "), std::string::npos) << one.output;
    std::smatch spawn;
    ASSERT_TRUE(std::regex_search(one.output, spawn,
                                  std::regex(R"(spawn found: (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) \(game generator\))")))
        << one.output;

    // 2. The player walked off the spawn; the play time grew at 20 ticks a second while playing.
    const double x = std::stod(w.saved("player.x")), y = std::stod(w.saved("player.y")), z = std::stod(w.saved("player.z"));
    const double dx = x - std::stod(spawn[1]), dy = y - std::stod(spawn[2]), dz = z - std::stod(spawn[3]);
    EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0) << x << " " << y << " " << z;
    const std::string log = w.latestLog();
    const double playing = stampOf(log, "spawn area loaded in "), captured = stampOf(log, " frame to ");
    ASSERT_GT(playing, 0) << log;
    ASSERT_GT(captured, playing) << log;
    const double ticks = std::stod(w.saved("stats.custom/play_time"));
    // A frame runs at most ten ticks and drops the rest, saying so in the log: the ticks run and
    // dropped (the debug log's lines) make up the time played, within 10 %, and at least the
    // frame in which the loading ended (its drop is logged before the stamp of "spawn area
    // loaded in" or after it).
    const double seconds = captured - playing;
    const double dropped = droppedTicks(log, playing, captured);
    EXPECT_NEAR(ticks + dropped, 20.0 * seconds, std::max(2.0 * seconds, 6.0))
        << ticks << " ticks run and " << dropped << " dropped in " << seconds << " s";

    // 3. Opened again without keys: the saved player as it was, bit for bit, and more play time.
    // (The save holds no motion: the walk of the run's world, seed 0, ends at rest on land.)
    std::vector<std::string> player;
    for (const char* key : {"player.x", "player.y", "player.z", "player.yaw", "player.pitch", "player.gameType",
                            "player.inventory", "player.selected"})
        player.push_back(w.saved(key));
    // Its capture, too, counts from the world's first frame: timed from the start, a loaded
    // machine's loading can use up the 12 s, and the run ends before it plays a tick.
    RunResult two = runCommand(w.command("--play Walk --capture " + quote(second.string()) + " --capture-after 12 --background",
                                         "DROVIK_SCRIPT_AFTER_READY=1"));
    ASSERT_EQ(two.exitCode, 0) << two.output;
    EXPECT_NE(two.output.find("loaded the save: "), std::string::npos) << two.output;
    EXPECT_EQ(two.output.find("made the world"), std::string::npos) << two.output;
    size_t i = 0;
    for (const char* key : {"player.x", "player.y", "player.z", "player.yaw", "player.pitch", "player.gameType",
                            "player.inventory", "player.selected"})
        EXPECT_EQ(w.saved(key), player[i++]) << key;
    EXPECT_GT(std::stod(w.saved("stats.custom/play_time")), ticks);

    // The lower half of the second capture is terrain: neither the sky's blues (the demo sky and
    // fog, #78A7FF and #C0D8FF, and the blend between them: all of full blue) nor the black of an
    // empty frame. The run's world has seed 0, but where the walk ends depends on the frames'
    // timing: it may end facing a hill that fills the whole picture, or the sea, whose blues are
    // darker than the sky's.
    std::string places;
    for (int py = 300; py < 480; py += 40)
        for (int px = 40; px < 854; px += 80) places += " " + std::to_string(px) + "," + std::to_string(py);
    const std::string decoded =
        runCommand("python3 " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py") + " " +
                   quote(second.string()) + places)
            .output;
    const std::vector<PixelRgb> pixels = pixelList(decoded);
    ASSERT_GT(pixels.size(), 10u) << decoded;
    int ground = 0;
    for (const PixelRgb& p : pixels) ground += !(p.b >= 245 && p.b > p.r + 50) && p.r + p.g + p.b > 30;
    EXPECT_GE(ground * 10, int(pixels.size()) * 8) << decoded;
    fs::remove_all(w.root);
}

// With DROVIK_MOB_LOG the client prints the player's line every 20 game ticks, and it runs 20
// game ticks a second: one line per second of play between the end of loading and the capture
// (by the log's stamps), less the ticks that frames too slow for the cap dropped (the debug
// log's lines), every mob line at a multiple of 20 ticks. The capture waits 15 s from the
// world's first frame: timed from the start, a loaded machine's loading leaves a second or two
// of play to count.
TEST(ReleaseClient, TheMobLogCountsTwentyTicksASecond) {
    const char* releaseBin = std::getenv("DROVIK_RELEASE_BIN_DIR");
    if (!releaseBin || !*releaseBin) GTEST_SKIP() << "DROVIK_RELEASE_BIN_DIR (set by tools/test) names no release build";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (tools/test starts Xvfb)";
    ReleaseWorld w;
    w.bin = releaseBin;
    ASSERT_TRUE(fs::exists(w.bin / "Drovik")) << w.bin;
    w.make("mob-log");
    if (HasFatalFailure()) return;
    const RunResult run = runCommand(w.command("--new-world --play Tick --capture " + quote((w.root / "t.png").string()) +
                                                   " --capture-after 15 --background",
                                               "DROVIK_MOB_LOG=1 DROVIK_LOG_LEVEL=debug DROVIK_SCRIPT_AFTER_READY=1"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int players = 0, mobs = 0;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[mob] player ", 0) == 0) {
            ++players;
            EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[mob\] player -?\d+\.\d -?\d+\.\d -?\d+\.\d health \d+\.\d)")))
                << line;
        } else if (line.rfind("[mob] ", 0) == 0) {
            ++mobs;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(^\[mob\] t=(\d+) \S+ #\d+ at )"))) << line;
            EXPECT_EQ(std::stoll(m[1]) % 20, 0) << line;
        }
    }
    const std::string log = w.latestLog();
    const double playing = stampOf(log, "spawn area loaded in "), captured = stampOf(log, " frame to ");
    ASSERT_GT(playing, 0) << log;
    ASSERT_GT(captured, playing) << log;
    // Never more than one line a second (give or take the one of the frame that ended the
    // loading). A busy machine's slow frames lose the ticks beyond the cap of ten a frame, and
    // the client logs how many: the ticks of the lines (20 each, give or take a line at either
    // end) and those dropped make up the time played at 20 a second, within 10 %. The machine's
    // speed sets how many lines come, not the client's tick rate.
    const double seconds = captured - playing;
    const double dropped = droppedTicks(log, playing, captured);
    const std::string counted = std::to_string(players) + " lines in " + std::to_string(seconds) + " s, " +
                                std::to_string(dropped) + " ticks dropped, " + std::to_string(mobs) + " mob lines\n" +
                                run.output;
    EXPECT_LE(players, seconds + 1.0) << counted;
    EXPECT_NEAR(20.0 * players + dropped, 20.0 * seconds, std::max(2.0 * seconds, 6.0) + 20.0) << counted;
    fs::remove_all(w.root);
}

}  // namespace
}  // namespace drovik
