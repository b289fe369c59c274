// The HUD through the real program: a survival world with "--vitals" shows those hearts, food,
// experience and level at the places python3's layout model gives, in the demo sprites' colours;
// DROVIK_TEST_TAB shows the test list's three columns.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/world/new_world.h"
#include "tests/client/app/client_run.h"
#include "tools/demo/demo_hud.h"

namespace drovik {
namespace {

using namespace runtest;

std::array<int, 3> rgbOf(const std::string& rgba) {
    const unsigned long v = std::stoul(rgba, nullptr, 16);
    return {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255)};
}

bool near(const std::array<int, 3>& p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

class HudRun : public ClientRun {
protected:
    fs::path game;

    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        game = root / "game";
        fs::create_directories(game);
        std::ofstream(game / "drovik_options.txt") << "renderDistance:2\nvignette:false\nguiScale:2\nlodsEnabled:false\n";
        std::string error;
        NewWorldSettings settings;
        settings.name = "Hud";
        settings.worldPreset = 1;  // flat
        ASSERT_TRUE(createWorld(savesFolderFor(game), "Hud", settings, 7, 0, error)) << error;
    }
    // A capture looking straight up at the noon sky.
    RunResult play(const fs::path& out, const std::string& extra, const std::string& environment = "") {
        return client("--game-dir " + quote(game.string()) + " --play Hud --gamemode survival --cam 0.5,100,0.5,0,-90" +
                          " --time 6000 " + extra + " --capture " + quote(out.string()) + " --capture-after 0.5 --background",
                      environment);
    }
};

TEST_F(HudRun, TheVitalsShowWherePythonPutsThemAndTheTestListHasThreeColumns) {
    const fs::path out = root / "hud.png";
    RunResult run = play(out, "--vitals 7,13,5,0.5");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const RunResult model =
        runCommand("echo 854 480 2 7 13 5 0.5 | python3 " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/app/hud_pixels.py"));
    ASSERT_EQ(model.exitCode, 0) << model.output;
    std::istringstream lines(model.output);
    std::vector<std::array<int, 2>> places;
    std::vector<std::string> sprites;
    std::array<int, 4> box{};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "box") {
            in >> box[0] >> box[1] >> box[2] >> box[3];
            continue;
        }
        int y = 0;
        std::string sprite;
        in >> y >> sprite;
        places.push_back({std::stoi(first), y});
        sprites.push_back(sprite);
    }
    ASSERT_EQ(places.size(), 32u) << model.output;
    std::string list;
    for (const auto& p : places) list += " " + std::to_string(p[0]) + "," + std::to_string(p[1]);
    const std::vector<std::string> seen = pixelsAt(decode(out, list));
    ASSERT_EQ(seen.size(), places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const std::array<uint8_t, 4> want = demo::hudSpriteColour(sprites[i]);
        const std::array<int, 3> got = rgbOf(seen[i]);
        EXPECT_TRUE(near(got, want[0], want[1], want[2], 2))
            << sprites[i] << " at " << places[i][0] << "," << places[i][1] << ": " << seen[i];
    }
    // The level "5" in 0xFF80FF20 inside its box, over its black outline.
    std::string boxPlaces;
    for (int y = box[1] - 2; y < box[3] + 2; ++y)
        for (int x = box[0] - 2; x < box[2] + 2; ++x) boxPlaces += " " + std::to_string(x) + "," + std::to_string(y);
    int green = 0, black = 0;
    for (const std::string& rgba : pixelsAt(decode(out, boxPlaces))) {
        green += near(rgbOf(rgba), 0x80, 0xFF, 0x20, 3);
        black += near(rgbOf(rgba), 0, 0, 0, 3);
    }
    EXPECT_GT(green, 8);
    EXPECT_GT(black, 8);

    // The test list: 45 players in three columns of 15; the first row's ping icons are entries 0,
    // 15 and 30 (latencies 0, 795 and 390: five, two and three bars), left to right.
    const fs::path listed = root / "list.png";
    run = play(listed, "", "DROVIK_TEST_TAB=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Two header lines (the title, then the address after the line feed): the first row at GUI
    // y 29, its icon's middle at 33.
    const std::vector<std::string> row = pixelsAt(decode(listed, rowPoints(0, 427, 33, 2)));
    ASSERT_EQ(row.size(), 427u);
    std::vector<std::string> order;
    for (const std::string& rgba : row)
        for (const char* name : {"icon/ping_5", "icon/ping_2", "icon/ping_3"}) {
            const auto c = demo::hudSpriteColour(name);
            if (near(rgbOf(rgba), c[0], c[1], c[2], 2) && (order.empty() || order.back() != name)) order.push_back(name);
        }
    EXPECT_EQ(order, (std::vector<std::string>{"icon/ping_5", "icon/ping_2", "icon/ping_3"}));
}

}  // namespace
}  // namespace drovik
