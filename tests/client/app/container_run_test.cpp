// The container screens through the real program over a flat world, read back from captures with
// the independent PNG reader (window pixels at GUI scale 2): the inventory screen opened with its
// key, closed with Escape and opened again, a stack clicked from the hotbar into the inventory;
// a chest and a furnace opened with a right press on the block in view; the creative screen on
// its building-blocks tab, and its search tab filtered by typed text with an item put into the
// hotbar row.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/app/client_run.h"
#include "tools/demo/demo_containers.h"

namespace drovik {
namespace {

using namespace runtest;

// The script's clock starts when the world is first drawn (DROVIK_SCRIPT_AFTER_READY); its steps lie
// far apart, since a frame of the sanitized program over a container screen can take a good part
// of a second.
constexpr double kReady = 1.0;
constexpr double kStep = 1.25;

std::string at(double seconds) { return "@" + std::to_string(seconds); }

// A window pixel (x, y) of a GUI pixel at scale 2, one into the square it covers.
std::string place(int guiX, int guiY) { return " " + std::to_string(guiX * 2 + 1) + "," + std::to_string(guiY * 2 + 1); }
std::string windowPoint(double guiX, double guiY) {
    return std::to_string(int(guiX * 2)) + "," + std::to_string(int(guiY * 2));
}

std::string rgbaOf(const std::array<uint8_t, 4>& c) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", c[0], c[1], c[2], c[3]);
    return text;
}

bool dark(const std::string& rgba, int limit) {
    const unsigned long v = std::stoul(rgba, nullptr, 16);
    return int(v >> 24) < limit && int((v >> 16) & 255) < limit && int((v >> 8) & 255) < limit;
}

class ContainerRun : public ClientRun {
protected:
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeGame("renderDistance:2\nvignette:false\nguiScale:2\nlodsEnabled:false\n");
        makeFlatWorld("Box");
    }
    RunResult play(const fs::path& out, const std::string& mode, const std::string& input, double captureAt) {
        fs::remove_all(root / "logs");  // the run's log alone, kept under its start's time at the end
        return client("--game-dir " + quote(game.string()) + " --play Box --gamemode " + mode + " " + input +
                          " --capture " + quote(out.string()) + " --capture-after " + std::to_string(captureAt) +
                          " --background",
                      "DROVIK_LOG_LEVEL=debug DROVIK_SCRIPT_AFTER_READY=1");
    }
    // A left click (press and release) at a GUI point.
    static std::string click(double guiX, double guiY, double seconds) {
        return " --press " + windowPoint(guiX, guiY) + ",0" + at(seconds) + " --release " + windowPoint(guiX, guiY) +
               ",0" + at(seconds + kStep / 2);
    }
    // The "screen: ..." lines of the last run's log, in order.
    std::vector<std::string> screenLines() {
        std::vector<std::string> lines;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(root / "logs", error)) {
            if (entry.path().extension() != ".log") continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (const size_t p = line.find("[ui] screen: "); p != std::string::npos) lines.push_back(line.substr(p + 13));
        }
        return lines;
    }
    std::vector<std::string> pixels(const fs::path& file, const std::string& places) { return pixelsAt(decode(file, places)); }
};

const std::string kPanel = rgbaOf(demo::kPanelColour);
const std::string kSlot = rgbaOf(demo::kSlotColour);

TEST_F(ContainerRun, TheInventoryKeyEscapeAndAStackMoved) {
    // The panel at (125, 37); the hotbar's first slot at (133, 179), the inventory's first at (133, 121).
    const fs::path out = root / "inventory.png";
    const double t = kReady;
    const double s = kStep;
    const std::string input = "--give stone:5 --key 69" + at(t) + " --key 256" + at(t + s) + " --key 69" + at(t + 2 * s) +
                              click(141, 187, t + 3 * s) + click(141, 129, t + 4 * s) + " --move 700,40" + at(t + 5 * s);
    RunResult run = play(out, "survival", input, t + 6 * s);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(screenLines(), (std::vector<std::string>{"drovik::InventoryScreen (2 open)", "drovik::InGameScreen (1 open)",
                                                       "drovik::InventoryScreen (2 open)"}))
        << run.output;
    // The panel, the emptied hotbar slot, the stone in the inventory slot, the count in white,
    // the world dimmed around.
    const std::vector<std::string> seen =
        pixels(out, place(225, 112) + place(141, 187) + place(141, 129) + place(135, 181) + place(5, 5));
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], kPanel);
    EXPECT_EQ(seen[1], kSlot) << "the hotbar slot is empty";
    EXPECT_NE(seen[2], kSlot) << "the stone is in the inventory slot";
    EXPECT_NE(seen[2], kPanel);
    EXPECT_EQ(seen[3], kSlot);
    EXPECT_TRUE(dark(seen[4], 100)) << seen[4];
    std::string count;
    for (int y = 130; y < 138; ++y)
        for (int x = 142; x < 150; ++x) count += place(x, y);
    EXPECT_GT(countOf(pixels(out, count), "ffffffff"), 3u) << "the count 5 in white";
}

// A chest and a furnace at (0, -60, 2) in view of the camera; a right press at the window's
// middle opens the block's panel.
TEST_F(ContainerRun, AChestAndAFurnaceOpenWithARightPress) {
    const double t = kReady;
    const std::string view = " --cam 0.5,-60,-0.5,0,20 ";
    const auto use = [](double seconds) {
        return " --press 427,240,1" + at(seconds) + " --release 427,240,1" + at(seconds + kStep / 2);
    };
    const fs::path chest = root / "chest.png";
    RunResult run = play(chest, "survival",
                         view + "--edit 0,-60,2,chest" + use(t) + " --key 256" + at(t + kStep) + use(t + 2 * kStep) +
                             " --move 10,10" + at(t + 3 * kStep),
                         t + 4 * kStep);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(screenLines(), (std::vector<std::string>{"drovik::RemoteContainerScreen (2 open)", "drovik::InGameScreen (1 open)",
                                                       "drovik::RemoteContainerScreen (2 open)"}))
        << run.output;
    // The chest's panel at (125, 36): a chest slot, an inventory slot, the panel, and the
    // title's dark letters at (133, 42).
    std::vector<std::string> seen = pixels(chest, place(135, 56) + place(133, 129) + place(290, 114));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], kSlot);
    EXPECT_EQ(seen[1], kSlot);
    EXPECT_EQ(seen[2], kPanel);
    std::string title;
    for (int y = 42; y < 50; ++y)
        for (int x = 133; x < 160; ++x) title += place(x, y);
    EXPECT_GT(countOf(pixels(chest, title), "404040ff"), 5u) << "the title";

    const fs::path furnace = root / "furnace.png";
    run = play(furnace, "survival", view + "--edit 0,-60,2,furnace" + use(t) + " --move 10,10" + at(t + kStep),
               t + 2 * kStep);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The panel at (125, 37): the input, fuel and output slots, the unlit flame and arrow places.
    seen = pixels(furnace, place(189, 62) + place(189, 98) + place(249, 80) + place(185, 79) + place(210, 78) +
                               place(141, 147));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], kSlot);
    EXPECT_EQ(seen[1], kSlot);
    EXPECT_EQ(seen[2], kSlot);
    EXPECT_EQ(seen[3], "96928aff") << "no fuel burns";
    EXPECT_EQ(seen[4], "96928aff") << "nothing cooks";
    EXPECT_EQ(seen[5], kSlot) << "the inventory's second row";
}

TEST_F(ContainerRun, TheCreativeScreenAndItsSearch) {
    // The panel at (116, 52); the palette's first slot at (125, 70); the search tab's hit box
    // over (285..311, 20..52); the picker's hotbar row at y 164.
    const double t = kReady;
    const fs::path tab = root / "creative.png";
    RunResult run = play(tab, "creative", "--key 69" + at(t) + " --move 10,10" + at(t + kStep), t + 2 * kStep);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(screenLines(), std::vector<std::string>{"drovik::CreativeScreen (2 open)"}) << run.output;
    // The building blocks' four items in the first row, the fifth slot empty; the selected
    // first tab over the panel's top edge.
    std::vector<std::string> seen = pixels(tab, place(133, 78) + place(187, 78) + place(205, 78) + place(118, 27));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[0], kSlot);
    EXPECT_NE(seen[1], kSlot) << "the fourth item";
    EXPECT_EQ(seen[2], kSlot) << "the fifth slot is empty";
    EXPECT_EQ(seen[3], rgbaOf(demo::containerSpriteColour("container/creative_inventory/tab_top_selected_1")));

    const fs::path search = root / "search.png";
    run = play(search, "creative",
               "--key 69" + at(t) + click(298, 36, t + kStep) + " --type oak" + at(t + 2 * kStep) +
                   click(133, 78, t + 3 * kStep) + click(187, 172, t + 4 * kStep) + " --move 10,10" + at(t + 5 * kStep),
               t + 6 * kStep);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The filtered palette holds the oak log alone; it is now in the hotbar row's fourth slot.
    seen = pixels(search, place(133, 78) + place(151, 78) + place(187, 172) + place(133, 172));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[0], kSlot) << "the oak log";
    EXPECT_EQ(seen[1], kSlot) << "nothing else matches";
    EXPECT_NE(seen[2], kSlot) << "the log in the hotbar";
    EXPECT_EQ(seen[3], kSlot);
}

}  // namespace
}  // namespace drovik
