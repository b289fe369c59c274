// The world screens through the real program: from the title's Singleplayer button, an empty
// saves folder gives way to the creation screen, where a typed name, a seed typed on the World
// tab and Create make a generated world (its seed read back from level.dat by python3) and open
// it at once; a second run opens that world from the list by a click on its icon. Both captures
// show the world's terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/client/app/client_run.h"

namespace drovik {
namespace {

using namespace runtest;

class WorldScreensRun : public ClientRun {
protected:
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeGame("renderDistance:2\nvignette:false\nchunkSectionFadeInTime:0\nlodsEnabled:false\n");
    }

    // Window pixels of a GUI point: 854 x 480 has the GUI scale 2 (a GUI of 427 x 240).
    static std::string at(int guiX, int guiY, const char* seconds) {
        return std::to_string(guiX * 2) + "," + std::to_string(guiY * 2) + "@" + seconds;
    }

    // The capture's lower corners (beside the HUD) are the terrain at the spawn: the seed is
    // fixed, and its spawn looks over snow there (a random seed could put a valley or the sea
    // there, drawn in the sky's and the fog's blue). A world not drawn shows the sky's blue or
    // one flat colour: the points are none of them blue, and a texture's, not one colour.
    void expectTerrain(const fs::path& capture) {
        std::vector<std::string> ground = pixelsAt(decode(capture, "40,420 120,440 200,460 660,460 740,440 820,420"));
        ASSERT_EQ(ground.size(), 6u);
        const auto blue = [](const std::string& rgba) {
            const unsigned long v = std::stoul(rgba, nullptr, 16);
            const int r = int(v >> 24), g = int((v >> 16) & 255), b = int((v >> 8) & 255);
            return b > r + 30 && b > g;
        };
        std::string seen;
        for (const std::string& g : ground) {
            EXPECT_FALSE(blue(g)) << "ground " << g;
            seen += " " + g;
        }
        std::vector<std::string> distinct = ground;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_GE(distinct.size(), 3u) << "ground" << seen;
    }
};

// The menus' steps come once the client has settled after the one before (the times are the
// least waits); from the click that opens the world on, the script keeps its times.
constexpr const char* kBrisk = "DROVIK_SCRIPT_BRISK=1";

TEST_F(WorldScreensRun, CreateAWorldFromTheTitleThenOpenItFromTheList) {
    // The title's Singleplayer button at (113, 90, 200, 20); the creation screen's name box holds
    // "New World" (nine backspaces clear it), its World tab is at (152, 0, 124, 24), that tab's
    // seed box at (58, 76, 308, 20), and its Create button at (59, 214, 150, 20). The seed is
    // typed as a player would, so the captures do not depend on a random world.
    const std::string typedSeed = "12345";
    std::string keys;
    for (int i = 0; i < 9; ++i) keys += " --key 259@2";
    const fs::path first = root / "created.png";
    RunResult run = client("--game-dir " + quote(game.string()) + " --background --click " + at(213, 100, "0.5") + keys +
                           " --type Meadow@3 --click " + at(214, 12, "4") + " --click " + at(200, 86, "5.5") + " --type " +
                           typedSeed + "@6.5 --click " + at(134, 224, "8") + " --time 6000 --capture " +
                           quote(first.string()) + " --capture-after 9",
                           kBrisk);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string saves = (game / "saves").string();
    std::smatch created;
    ASSERT_TRUE(std::regex_search(run.output, created, std::regex("created world 'Meadow' in " + saves + " \\(seed (-?[0-9]+)\\)")))
        << run.output;
    const std::string seed = created[1];
    EXPECT_EQ(seed, typedSeed);
    EXPECT_NE(run.output.find("playing world 'Meadow' (hills, seed " + seed + ")"), std::string::npos) << run.output;
    RunResult read = runCommand("python3 -S -c " +
                                quote("import gzip,sys\n"
                                      "d = gzip.open(sys.argv[1]).read()\n"
                                      "i = d.index(b'\\x04\\x00\\x04seed')\n"
                                      "print(int.from_bytes(d[i + 7:i + 15], 'big', signed=True))") +
                                " " + quote((game / "saves" / "Meadow" / "level.dat").string()));
    ASSERT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(read.output, seed + "\n");
    expectTerrain(first);

    // The world list: its one row at (78, 51), the icon in its first 34 columns.
    const fs::path second = root / "opened.png";
    run = client("--game-dir " + quote(game.string()) + " --background --click " + at(213, 100, "0.5") + " --click " +
                 at(90, 60, "1.5") + " --time 6000 --capture " + quote(second.string()) + " --capture-after 2.5",
                 kBrisk);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("playing world 'Meadow' (hills, seed " + seed + ")"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("created world"), std::string::npos);
    expectTerrain(second);
}

}  // namespace
}  // namespace drovik
