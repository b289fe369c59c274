// The HUD through the real program: a survival world with "--vitals" shows the hotbar and its
// selection, those hearts, food, experience and level at the places python3's layout model
// gives, in the demo sprites' colours; DROVIK_TEST_TAB shows the test list's three columns; the
// debug key adds the overlay's rows in its grey bands over the sky; a held loading shows the
// chunk map, title and bar.
#include <gtest/gtest.h>

#include <cmath>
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
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // No clouds: the captures look up at the sky, which drifting clouds would change between
        // two runs' captures.
        makeGame("renderDistance:2\nvignette:false\nguiScale:2\nlodsEnabled:false\nrenderClouds:0\n");
        makeFlatWorld("Hud");
    }
    // A capture looking straight up at the noon sky.
    RunResult play(const fs::path& out, const std::string& extra, const std::string& environment = "",
                   const std::string& after = "0.5") {
        return client("--game-dir " + quote(game.string()) + " --play Hud --gamemode survival --cam 0.5,100,0.5,0,-90" +
                          " --time 6000 " + extra + " --capture " + quote(out.string()) + " --capture-after " + after +
                          " --background",
                      environment);
    }
};

TEST_F(HudRun, TheVitalsShowWherePythonPutsThemAndTheTestListHasThreeColumns) {
    const fs::path out = root / "hud.png";
    RunResult run = play(out, "--vitals 7,13,5,0.5");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const RunResult model =
        runCommand("echo 854 480 2 7 13 5 0.5 | python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/app/hud_pixels.py"));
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
    ASSERT_EQ(places.size(), 40u) << model.output;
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

// The debug key pressed and released at 1 s (while the world may still load, or once it is
// drawn), the capture after it: the overlay's first band, 0x90505050, blended over the sky that
// the same view shows without it, and its light grey text beside.
TEST_F(HudRun, TheDebugKeyAddsTheOverlaysRows) {
    const fs::path plain = root / "plain.png", debug = root / "debug.png";
    RunResult run = play(plain, "");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = play(debug, "--key 292@1", "", "2");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // GUI (1, 5): inside the first left band, left of its text.
    const std::vector<std::string> sky = pixelsAt(decode(plain, " 3,11"));
    const std::vector<std::string> band = pixelsAt(decode(debug, " 3,11"));
    ASSERT_EQ(sky.size(), 1u);
    ASSERT_EQ(band.size(), 1u);
    const std::array<int, 3> base = rgbOf(sky[0]);
    const double a = 0x90 / 255.0;
    auto blend = [&](int c) { return int(std::lround(0x50 * a + c * (1 - a))); };
    EXPECT_TRUE(near(rgbOf(band[0]), blend(base[0]), blend(base[1]), blend(base[2]), 3)) << sky[0] << " -> " << band[0];
    // The first left line's text in 0xE0E0E0 within its eight GUI rows.
    std::string rows;
    for (int y = 2; y < 10; ++y) rows += rowPoints(2, 120, y, 2);
    int text = 0;
    for (const std::string& rgba : pixelsAt(decode(debug, rows))) text += near(rgbOf(rgba), 0xE0, 0xE0, 0xE0, 3);
    EXPECT_GT(text, 20);
    // Without the key, nothing of it.
    int plainText = 0;
    for (const std::string& rgba : pixelsAt(decode(plain, rows))) plainText += near(rgbOf(rgba), 0xE0, 0xE0, 0xE0, 3);
    EXPECT_EQ(plainText, 0);
}

// A loading held for a minute and captured while it lasts: the 35 x 35 chunk map round the
// player's chunk (loaded in the middle, never requested at the corners, every square in one of
// the five states' colours), the bar's black trough over the menu background and the white title
// 61 GUI pixels above the middle.
TEST_F(HudRun, AHeldLoadingShowsTheChunkMapAndBar) {
    const fs::path out = root / "loading.png";
    RunResult run = client("--game-dir " + quote(game.string()) + " --play Hud --hold-loading 60 --capture-loading " +
                           "--capture " + quote(out.string()) + " --capture-after 3 --background");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("spawn area loaded"), std::string::npos) << "captured while loading";
    const int cx = 427 / 2, cy = 240 / 2;
    auto pixel = [](int gx, int gy) { return std::to_string(2 * gx + 1) + "," + std::to_string(2 * gy + 1); };
    const std::array<std::array<int, 3>, 5> states = {
        {{0, 0, 0}, {0x54, 0x54, 0x54}, {0x21, 0xC6, 0}, {0xFF, 0xE0, 0xA0}, {0xFF, 0xFF, 0xFF}}};
    auto stateOf = [&](const std::string& rgba) {
        for (size_t k = 0; k < states.size(); ++k)
            if (near(rgbOf(rgba), states[k][0], states[k][1], states[k][2], 2)) return int(k);
        return -1;
    };
    // The map's middle row, one point per square.
    std::string row;
    for (int i = 0; i < 35; ++i) row += " " + pixel(cx - 35 + 2 * i, cy + 1);
    const std::vector<std::string> squares = pixelsAt(decode(out, row));
    ASSERT_EQ(squares.size(), 35u);
    for (size_t i = 0; i < squares.size(); ++i) EXPECT_GE(stateOf(squares[i]), 0) << i << ": " << squares[i];
    EXPECT_GE(stateOf(squares[17]), 2) << "the player's chunk is loaded: " << squares[17];
    EXPECT_EQ(stateOf(squares[0]), 0);
    EXPECT_EQ(stateOf(squares[34]), 0);
    // The bar: green or still black at its left, black at its right end unless a quick machine
    // has filled it, and the menu background (neither) beyond it.
    const std::vector<std::string> bar =
        pixelsAt(decode(out, " " + pixel(cx + 99, cy - 48) + " " + pixel(cx - 100, cy - 48) + " " + pixel(cx + 110, cy - 48)));
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_TRUE(near(rgbOf(bar[0]), 0, 0, 0, 2) || near(rgbOf(bar[0]), 0, 0xFF, 0, 2)) << bar[0];
    if (near(rgbOf(bar[0]), 0, 0xFF, 0, 2)) EXPECT_TRUE(near(rgbOf(bar[1]), 0, 0xFF, 0, 2)) << bar[1];
    EXPECT_TRUE(near(rgbOf(bar[1]), 0, 0xFF, 0, 2) || near(rgbOf(bar[1]), 0, 0, 0, 2)) << bar[1];
    EXPECT_FALSE(near(rgbOf(bar[2]), 0, 0, 0, 8)) << bar[2];
    // The title's glyphs: white pixels in its eight GUI rows, none just above them.
    std::string titleRows, above;
    for (int x = cx - 60; x < cx + 60; ++x) {
        for (int y = cy - 61; y < cy - 53; ++y) titleRows += " " + pixel(x, y);
        above += " " + pixel(x, cy - 63);
    }
    int white = 0;
    for (const std::string& rgba : pixelsAt(decode(out, titleRows))) white += near(rgbOf(rgba), 0xFF, 0xFF, 0xFF, 2);
    EXPECT_GT(white, 40);
    int whiteAbove = 0;
    for (const std::string& rgba : pixelsAt(decode(out, above))) whiteAbove += near(rgbOf(rgba), 0xFF, 0xFF, 0xFF, 2);
    EXPECT_EQ(whiteAbove, 0);
}

}  // namespace
}  // namespace drovik
