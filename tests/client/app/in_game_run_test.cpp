// The screens over a played world through the real program, in one scripted run of a flat world
// with commands at noon (GUI scale 2; the script's times count from the world's first drawn
// frame), its stages written out by the screenshot key: the chat opened by T with "hello" typed and the cursor blinking, the line sent and shown
// in the HUD chat, the command key's "/" with "gi" completing to "give", F3 held with three F4
// presses showing the switcher on adventure and its release changing the game mode, Escape's
// pause menu, the statistics (general and items) and the advancements (before and after a drag)
// opened from it, and its return to the title. A second run goes from the pause menu to the options
// menu and back, then to the world options and their game rules, and back to the game with
// Escape. A third dies from a fall and shows the death screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include "tests/client/app/client_run.h"
#include "tests/client/app/demo_reading.h"

namespace drovik {
namespace {

using namespace runtest;

constexpr int kScale = 2;

// Every `step`-th GUI pixel of a rectangle (x0..x1, y0..y1, ends excluded) of a capture at scale
// 2, read by one run of the PNG reader: row by row, one "rrggbbaa" each.
struct GuiPixels {
    int x0 = 0, y0 = 0, step = 1, columns = 0, rows = 0;
    std::vector<std::string> pixels;
    const std::string& at(int x, int y) const { return pixels[size_t((y - y0) / step * columns + (x - x0) / step)]; }
    size_t count(const std::string& rgba) const { return countOf(pixels, rgba); }
};

class InGameRun : public ClientRun {
protected:
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeGame("renderDistance:2\nvignette:false\nguiScale:2\nlodsEnabled:false\n");
        makeFlatWorld("Play");
    }
    // A run of the flat world in survival at noon whose script and capture time count from the
    // world's first drawn frame.
    RunResult play(const std::string& arguments, const fs::path& capture, double after) {
        return client("--game-dir " + quote(game.string()) + " --play Play --gamemode survival --time 6000 " + arguments +
                          " --capture " + quote(capture.string()) + " --capture-after " + std::to_string(after),
                      "DROVIK_SCRIPT_AFTER_READY=1");
    }
    // Rectangles of one capture (x0, y0, x1, y1 and the step), read by one run of the PNG reader.
    std::vector<GuiPixels> read(const fs::path& shot, const std::vector<std::array<int, 5>>& rects) {
        std::vector<GuiPixels> out;
        std::string points;
        for (const auto& [x0, y0, x1, y1, step] : rects) {
            out.push_back({x0, y0, step, (x1 - x0 + step - 1) / step, (y1 - y0 + step - 1) / step, {}});
            for (int y = y0; y < y1; y += step)
                for (int x = x0; x < x1; x += step)
                    points += " " + std::to_string(x * kScale) + "," + std::to_string(y * kScale);
        }
        const std::vector<std::string> pixels = pixelsAt(decode(shot, points));
        size_t at = 0;
        for (GuiPixels& p : out) {
            const size_t n = size_t(p.columns * p.rows);
            for (size_t i = 0; i < n; ++i) p.pixels.push_back(at + i < pixels.size() ? pixels[at + i] : std::string());
            at += n;
        }
        EXPECT_EQ(at, pixels.size()) << shot;
        return out;
    }
    GuiPixels read(const fs::path& shot, int x0, int y0, int x1, int y1, int step = 1) {
        return read(shot, {{x0, y0, x1, y1, step}})[0];
    }
    // The screenshots in the order the run saved them (its "Saved screenshot as" lines).
    std::vector<fs::path> shots(const std::string& output) {
        std::vector<fs::path> files;
        const std::string marker = "Saved screenshot as ";
        for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
            const size_t end = output.find('\n', at);
            files.push_back(game / "screenshots" / output.substr(at + marker.size(), end - at - marker.size()));
        }
        return files;
    }
};

TEST_F(InGameRun, ChatCompletionsTheSwitcherThePauseMenuAndWhatItOpens) {
    const fs::path title = root / "title.png";
    // Each step waits 0.8 s for the one before it, so that a slow frame of a loaded machine
    // does not run two steps in one frame.
    double at = 0;
    std::string script = "--cheats";
    const auto step = [&](const std::string& event) { script += " " + event + "@" + std::to_string(at += 0.8); };
    const auto shot = [&] { step("--key 291"); };
    step("--key 84");
    step("--type hello");
    // Five shots 0.5 s apart, each in a frame of its own (a frame takes one shot, however many
    // presses of the key it finds due), over more than two 800-ms blinks at phases 0, 500, 200,
    // 700 and 400 ms of it, so that even frames a busy machine delays leave the cursor on in some
    // and off in others.
    shot();
    for (int i = 0; i < 4; ++i) script += " --key 291@" + std::to_string(at += 0.5);
    step("--key 257");
    step("--key 47");
    step("--type gi");
    shot();
    step("--key 257");
    script += " --key 292@" + std::to_string(at += 0.8) + "+";
    for (int i = 0; i < 3; ++i) step("--key 293");
    shot();
    script += " --key 292@" + std::to_string(at += 0.8) + "-";
    step("--key 256");
    shot();
    // The statistics, then two seconds of play and the statistics again, the items tab, Done; the
    // advancements' second tab before and after a drag of (20, 20); back to the pause menu and
    // from it to the title.
    step("--click 532,216");
    shot();
    step("--key 256");
    step("--key 256");
    at += 1.2;
    step("--key 256");
    step("--click 532,216");
    shot();
    step("--click 426,396");
    shot();
    step("--click 426,444");
    step("--click 320,216");
    step("--click 256,60");
    shot();
    step("--press 300,220,0");
    step("--move 320,240");
    step("--move 340,260");
    step("--release 340,260,0");
    shot();
    step("--key 256");
    step("--click 426,312");
    RunResult run = play(script, title, at + 2.5);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<fs::path> files = shots(run.output);
    ASSERT_EQ(files.size(), 13u) << run.output;

    // The chat line holds "hello" in its text colour from x 4 on; the cursor after it shows in
    // some of the five shots and not in others (it blinks every 400 ms).
    std::set<int> rights;
    for (size_t i = 0; i < 5; ++i) {
        const GuiPixels line = read(files[i], 0, 226, 100, 238);
        int right = -1;
        for (int y = 226; y < 238; ++y)
            for (int x = 0; x < 100; ++x)
                if (line.at(x, y) == "e0e0e0ff") right = std::max(right, x);
        rights.insert(right);
    }
    EXPECT_GT(*rights.begin(), 10) << "no typed text";
    EXPECT_GT(rights.size(), 1u) << "the cursor does not blink";

    // "/gi": the completion box above the input holds "give" in the selection's yellow.
    EXPECT_GT(read(files[5], 4, 212, 60, 225).count("ffff00ff"), 10u);

    // The switcher with the selection's white frame on the third slot (adventure) alone; in the
    // HUD chat below it the failed "/gi"'s red error and, above it, the white "<Player> hello".
    const int cx = 427 / 2, cy = 240 / 2;
    const std::vector<GuiPixels> switcher =
        read(files[6], {{cx - 59, cy - 31, cx + 31 * 3 - 59 + 26, cy - 30, 1}, {4, 240 - 58, 60, 240 - 50, 1},
                        {4, 240 - 67, 60, 240 - 59, 1}});
    for (int slot = 0; slot < 4; ++slot) {
        size_t white = 0;
        for (int x = cx + 31 * slot - 59; x < cx + 31 * slot - 59 + 26; ++x) white += switcher[0].at(x, cy - 31) == "ffffffff";
        EXPECT_EQ(white == 26, slot == 2) << slot;
    }
    EXPECT_GT(switcher[1].count("ff5555ff"), 10u);
    EXPECT_GT(switcher[2].count("ffffffff"), 10u);
    EXPECT_NE(run.output.find("game mode: survival -> adventure"), std::string::npos) << run.output;

    // The pause menu: its white title at y 40 over the dark fill.
    EXPECT_GT(read(files[7], 170, 40, 260, 48).count("ffffffff"), 10u);

    // The statistics' general rows (the panel 33..393): the play time's value went on between the
    // two visits, the jumps' "0" stayed; the items tab's header values and its one white row.
    const std::vector<GuiPixels> first = read(files[8], {{240, 35, 388, 43, 1}, {240, 77, 388, 85, 1}});
    const std::vector<GuiPixels> second = read(files[9], {{240, 35, 388, 43, 1}, {240, 77, 388, 85, 1}});
    EXPECT_GT(first[0].count("e0e0e0ff"), 5u);
    EXPECT_NE(first[0].pixels, second[0].pixels);
    EXPECT_EQ(first[1].pixels, second[1].pixels);
    const std::vector<GuiPixels> items = read(files[10], {{200, 35, 388, 43, 1}, {39, 49, 230, 57, 1}});
    EXPECT_GT(items[0].count("e0e0e0ff"), 10u);
    EXPECT_GT(items[1].count("ffffffff"), 20u);

    // The advancements' story tab: obtained frames in the demo's gold inside the tree area (96..330
    // by 68..181), moved by the drag's (20, 20).
    const auto goldCorner = [&](const fs::path& shot) {
        const GuiPixels area = read(shot, 96, 68, 330, 181, 2);
        int x0 = 1000, y0 = 1000;
        for (int y = 68; y < 181; y += 2)
            for (int x = 96; x < 330; x += 2)
                if (area.at(x, y) == "e6be3cff") {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                }
        return std::pair{x0, y0};
    };
    const auto [gx, gy] = goldCorner(files[11]);
    ASSERT_LT(gx, 1000) << "no obtained frame";
    EXPECT_EQ(goldCorner(files[12]), (std::pair{gx + 20, gy + 20}));

    // The return to the title: the title screen's first button label.
    EXPECT_GT(read(title, 113, 94, 313, 103).count("ffffffff"), 10u);
}

TEST_F(InGameRun, ThePauseMenuOpensTheOptionsAndTheWorldOptions) {
    double at = 0;
    std::string script = "--cheats";
    const auto step = [&](const std::string& event) { script += " " + event + "@" + std::to_string(at += 0.8); };
    const auto shot = [&] { step("--key 291"); };
    // Escape's pause menu, its options (shot), Escape back to the pause menu (shot), the world
    // options (shot), their game rules link (shot), then Escape three times back to the game.
    step("--key 256");
    step("--click 320,264");
    shot();
    step("--key 256");
    shot();
    step("--click 532,264");
    shot();
    step("--click 532,174");
    shot();
    for (int i = 0; i < 3; ++i) step("--key 256");
    const fs::path back = root / "back.png";
    RunResult run = play(script, back, at + 1.5);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<fs::path> files = shots(run.output);
    ASSERT_EQ(files.size(), 4u) << run.output;
    const auto isFace = [](const std::string& rgba, const std::string& sprite) {
        const uint32_t c = uint32_t(std::stoul(rgba.empty() ? "0" : rgba, nullptr, 16) >> 8), face = demoSpriteFace(sprite);
        for (int shift : {16, 8, 0})
            if (std::abs(int((c >> shift) & 255) - int((face >> shift) & 255)) > 6) return false;
        return true;
    };
    // A button's face at a few GUI points left of its centred label.
    const auto faceAt = [&](const fs::path& shot, int x, int y, const std::string& sprite) {
        const GuiPixels p = read(shot, x + 3, y + 4, x + 9, y + 7, 2);
        size_t n = 0;
        for (const std::string& rgba : p.pixels) n += isFace(rgba, sprite);
        return n;
    };
    // The white title of a list screen in its row at y 12.
    const auto titleWhite = [&](const fs::path& shot) { return read(shot, 150, 12, 277, 21).count("ffffffff"); };

    // The options menu over the world: its title and the language button active.
    EXPECT_GT(titleWhite(files[0]), 10u);
    EXPECT_GE(faceAt(files[0], 59, 135, "widget/button"), 4u) << "the language button";
    // Escape goes back to the pause menu with its title at y 40.
    EXPECT_GT(read(files[1], 170, 40, 260, 48).count("ffffffff"), 10u);
    // The world options: difficulty, and with commands allowed the game mode and the game rules
    // link active.
    EXPECT_GT(titleWhite(files[2]), 10u);
    for (auto [x, y, what] : {std::tuple{58, 55, "difficulty"}, std::tuple{58, 80, "game mode"}, std::tuple{218, 80, "game rules"}})
        EXPECT_GE(faceAt(files[2], x, y, "widget/button"), 4u) << what;
    // The game rules: their first row of toggles.
    EXPECT_GT(titleWhite(files[3]), 10u);
    EXPECT_GE(faceAt(files[3], 58, 36, "widget/button"), 4u) << "the first rule";
    // Three Escapes: back through the world options and the pause menu to the game.
    EXPECT_EQ(read(back, 150, 12, 277, 21).count("ffffffff"), 0u);
    EXPECT_EQ(read(back, 170, 40, 260, 48).count("ffffffff"), 0u);
}

TEST_F(InGameRun, AFatalFallShowsTheDeathScreen) {
    const fs::path out = root / "death.png";
    RunResult run = play("--drop-from 60", out, 8);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The doubled white title at y 60 and the score's yellow "0" at y 85.
    EXPECT_GT(read(out, 150, 60, 280, 76).count("ffffffff"), 20u);
    EXPECT_GT(read(out, 150, 85, 280, 93).count("ffff55ff"), 3u);
}

}  // namespace
}  // namespace drovik
