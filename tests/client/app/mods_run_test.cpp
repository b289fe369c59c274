// The mod host through the real program over the kit's mods folder: the start-up's "mods:" lines
// (the Forge and optimisation jars not started, the looping start-up stopped by its budget), the
// loader-style mod's button on the title screen at its bounds, its press writing a file through
// Fs and opening the mod's panel (a mod screen that takes a key and closes on Escape); in a kit
// world the mods' item and block in the game's tables, the join and leave events, the looping
// tick never called a sixth time, the mod's panel opened over the world by its command typed in
// the chat and closed by Escape, and the HUD mod's fill, gradient rows, text, sprite, jar texture
// and item at their pixels.
// DROVIK_NO_MODS=1 shows none of it. A mod's index error is its own caught exception or its tick's
// one failure, and a loader-style HUD mod draws beside the mod API. The title's Mods button opens the mods screen: the jar's own
// icon, the fallback icon, the flagged mod's square and badge, and the selected mod run once for
// its details.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/client/app/client_run.h"

namespace drovik {
namespace {

using namespace runtest;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class ModsRun : public ClientRun {
protected:
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeGame("renderDistance:2\nvignette:false\nchunkSectionFadeInTime:0\nlodsEnabled:false\n");
    }
    std::string modsArguments() const {
        return "--game-dir " + quote(game.string()) + " --mods-dir " + quote(DROVIK_KIT_MODS) + " --background";
    }
    std::string fileText(const fs::path& file) const {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ModsRun, TheTitleScreenShowsTheLoaderModsButtonAndItsPressWritesAFile) {
    // The kit button's bounds are (4, 4, 60, 20) in GUI units, twice that in window pixels.
    const std::string points = "10,10 60,30 100,12 118,38 140,20 200,30";
    const fs::path withMods = root / "mods.png";
    // The button at 1.5 s opens the panel, A at 2.5 s goes to it, Escape at 3 s closes it.
    RunResult run = client(modsArguments() + " --click 64,28@1.5 --key 65@2.5 --key 256@3 --capture " +
                           quote(withMods.string()) + " --capture-after 4");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"mods: Kit Mod: ", "mods: Kit Share: ", "mods: Kit Button: ", "mods: Kit Files: ", "mods: Tick Loop: "})
        EXPECT_EQ(occurrences(run.output, line), 1u) << line << "\n" << run.output;
    EXPECT_NE(run.output.find("mods: Kit Mod: "), std::string::npos);
    EXPECT_NE(run.output.find(" ms, 3 item(s), 2 block(s), 3 key(s), 0 handler(s)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("mods: Start Loop: "), std::string::npos);
    EXPECT_NE(run.output.find(", stopped: the mod ran out of instructions in Loop.onInitializeClient"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Forge Kit Mod"), std::string::npos);
    EXPECT_EQ(run.output.find("mods: Sodium"), std::string::npos);
    EXPECT_EQ(run.output.find("optimiser: started"), std::string::npos);
    EXPECT_NE(run.output.find("kitmod: started, width of 'abc' "), std::string::npos) << run.output;
    EXPECT_EQ(fileText(game / "kitbutton.txt"), "pressed 1");
    EXPECT_NE(run.output.find("[mod_screen] init (width=427, height=240)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("kitbutton: panel took A"), std::string::npos);
    EXPECT_NE(run.output.find("[mod_screen] onClose"), std::string::npos);

    const fs::path without = root / "none.png";
    fs::remove(game / "kitbutton.txt");
    RunResult plain = client(modsArguments() + " --click 64,28@1.5 --capture " + quote(without.string()) + " --capture-after 4",
                             "DROVIK_NO_MODS=1");
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(plain.output.find("mods: "), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("kitmod:"), std::string::npos);
    EXPECT_FALSE(fs::exists(game / "kitbutton.txt"));

    // Inside the button's bounds the two captures differ (the button over the panorama); beyond
    // its right edge they agree.
    const std::vector<std::string> modded = pixelsAt(decode(withMods, points));
    const std::vector<std::string> bare = pixelsAt(decode(without, points));
    ASSERT_EQ(modded.size(), 6u);
    ASSERT_EQ(bare.size(), 6u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(modded[i], bare[i]) << "point " << i;
    // (The panorama turns with the clock: a channel may differ by one or two.)
    const auto near = [](const std::string& a, const std::string& b) {
        const unsigned long x = std::stoul(a, nullptr, 16), y = std::stoul(b, nullptr, 16);
        for (int shift = 8; shift < 32; shift += 8)
            if (std::abs(int((x >> shift) & 255) - int((y >> shift) & 255)) > 2) return false;
        return true;
    };
    for (size_t i = 4; i < 6; ++i) EXPECT_TRUE(near(modded[i], bare[i])) << "point " << i << ": " << modded[i] << " " << bare[i];

    // While the panel is open: its box (100, 60)-(300, 180) in the mod's colour over the menu
    // background, the title's buttons gone.
    const fs::path panel = root / "panel.png";
    run = client(modsArguments() + " --click 64,28@1.5 --capture " + quote(panel.string()) + " --capture-after 3");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> box = pixelsAt(decode(panel, "220,300 580,300 400,350 20,20"));
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box[0], "203040ff");
    EXPECT_EQ(box[1], "203040ff");
    EXPECT_EQ(box[2], "203040ff");
    EXPECT_NE(box[3], modded[0]);  // no Kit button over the panel's background
}

TEST_F(ModsRun, TheModsButtonListsEveryJar) {
    // At GUI scale 2 of 427 x 240: the Mods button at (113, 162), the list's rows from y = 50, 36
    // high (row icons at (4, row y + 2)), the selected mod's icon at (222, 48).
    const fs::path shot = root / "mods-screen.png";
    // Kit Button (the second row) clicked, then "u" typed in the search box keeps Kit Button, Kit
    // HUD and Sodium. The frame that selects a mod waits for its start-up's report, which a loaded
    // machine can stretch past a second: the capture leaves the typing three seconds.
    RunResult run = client(modsArguments() + " --click 426,344@1.5 --click 200,200@2.2 --click 200,60@2.6 --type u@3 --capture " +
                           quote(shot.string()) + " --capture-after 6");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Its start-up ran for the host and once more for the screen's details.
    EXPECT_EQ(occurrences(run.output, "kitbutton: initialised"), 2u) << run.output;
    const std::vector<std::string> icons = pixelsAt(decode(shot, "40,136 20,192 476,128 6,260"));
    ASSERT_EQ(icons.size(), 4u);
    EXPECT_EQ(icons[0], "ff8000ff");  // Kit Button's own icon in its row
    EXPECT_EQ(icons[1], "3c3732ff");  // Kit HUD's broken icon: the fallback (the unknown pack's inner fill)
    EXPECT_EQ(icons[2], "ff8000ff");  // the selected mod's icon in the header
    EXPECT_EQ(icons[3], "770000ff");  // the square behind the flagged Sodium's icon
    // The "Not compatible" badge on Sodium's row: its border's top line and its fill below it.
    const std::vector<std::string> border = pixelsAt(decode(shot, rowPoints(39, 200, 124, 2)));
    const std::vector<std::string> fill = pixelsAt(decode(shot, rowPoints(39, 200, 132, 2)));
    EXPECT_GT(countOf(border, "550e0eff"), 10u);
    EXPECT_GT(countOf(fill, "7c2b2bff"), 10u);
}

TEST_F(ModsRun, AKitWorldHoldsTheModsItemAndBlockAndStopsTheLoopingTick) {
    makeFlatWorld("kit");
    const fs::path capture = root / "world.png";
    // The script counts from the world's first frame. G at 2 s: the kit mod's ping key, its click
    // taken by the next tick. Then the chat: T, "/hello x" and Enter, the mod's command answering
    // in the HUD chat; the command key with "kitscreen" and Enter opening the mod's panel over the
    // world, A taken by it, Escape closing it. Each step is due 1.2 s after the last: a frame
    // delivers every due event, typed texts before keys, and the looping tick's frames are slow
    // under the sanitizers (0.6 s apart, the command key and its text came due in one frame).
    RunResult run = client(modsArguments() + " --play kit --give kitmod:ruby --edit 0,-60,0,kitmod:ruby_block --key 71@2" +
                               " --key 84@3.2 --type " + quote("/hello x@4.4") + " --key 257@5.6 --key 47@6.8 --type kitscreen@8" +
                               " --key 257@9.2 --key 65@10.4 --key 256@11.6 --capture " + quote(capture.string()) +
                               " --capture-after 12.8",
                           "DROVIK_SCRIPT_AFTER_READY=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("mods: 2 block(s) added"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("mods: 3 item(s) added"), std::string::npos);
    EXPECT_EQ(run.output.find("--give: no item called"), std::string::npos);
    EXPECT_NE(run.output.find("kitmod: joined kit in zuriredev:overworld"), std::string::npos);
    EXPECT_NE(run.output.find("kitmod: left, block below zuriredev:air"), std::string::npos);
    // How many ticks ran before the capture depends on the machine's load: the looping tick is
    // stopped by its budget at most five times, and a sixth call never comes.
    EXPECT_LE(occurrences(run.output, "[mod:tickloop] event 'tick' budget exceeded: "), 5u) << run.output;
    EXPECT_EQ(run.output.find("tickloop: call 6"), std::string::npos);
    EXPECT_EQ(occurrences(run.output, "[mod] key event: 'key.kitmod.ping' pressed=1"), 1u) << run.output;
    EXPECT_EQ(occurrences(run.output, "kitmod: ping taken"), 1u);
    // The panel opened once over the world by the command typed in the chat, took A, and Escape
    // closed it.
    EXPECT_EQ(occurrences(run.output, "[mod_screen] init ("), 1u) << run.output;
    EXPECT_EQ(occurrences(run.output, "kitmod: resize "), 1u);
    EXPECT_NE(run.output.find("[mod_screen] keyPressed: key=65"), std::string::npos);
    EXPECT_EQ(occurrences(run.output, "[mod_screen] onClose"), 1u);

    // The HUD mod, in window pixels (twice its GUI units): the red fill; the gradient's first row
    // blue and its row 10 of 20 half way to green; the yellow text; the food sprite's centre
    // texel; the kit mod's texture from its jar and its item's icon in magenta; the missing
    // texture drawn as nothing (no stand-in pattern).
    const std::string sprite = decode(root / "demo" / "assets" / "zuriredev" / "textures" / "gui" / "sprites" / "hud" /
                                          "food_full.png",
                                      "4,4");
    std::string textPoints;
    for (int y = 80; y < 96; y += 2)
        for (int x = 20; x < 56; x += 2) textPoints += " " + std::to_string(x) + "," + std::to_string(y);
    const std::vector<std::string> hud = pixelsAt(decode(capture, "40,30 100,21 100,41 178,38 236,36 316,36 276,36"));
    ASSERT_EQ(hud.size(), 7u);
    EXPECT_EQ(hud[0], "ff0000ff");
    EXPECT_EQ(hud[1], "0000ffff");
    EXPECT_EQ(hud[2], "007f7fff");
    ASSERT_EQ(pixelsAt(sprite).size(), 1u);
    EXPECT_EQ(hud[3], pixelsAt(sprite)[0]);
    EXPECT_EQ(hud[4], "ff00ffff");
    EXPECT_EQ(hud[5], "ff00ffff");
    EXPECT_NE(hud[6], "f800f8ff");
    EXPECT_NE(hud[6], "000000ff");
    EXPECT_GE(countOf(pixelsAt(decode(capture, textPoints)), "ffff00ff"), 5u);
    // The missing texture never reaches the texture manager (which would keep a stand-in for it).
    EXPECT_EQ(run.output.find("missing texture kithud:"), std::string::npos);
}

TEST_F(ModsRun, AModsIndexErrorIsItsOwnFailureAndALoaderHudDrawsBesideTheModApi) {
    // A folder of two mods: one whose tick reads past a builder's end each tick (caught) and on
    // its first tick deletes past it (uncaught), and a mod of the loader's HUD and tick interfaces
    // only, run by a client that has the mod API jar.
    makeFlatWorld("kit");
    const fs::path mods = root / "own-mods";
    fs::create_directories(mods);
    fs::copy_file(DROVIK_KIT_MOD_CRASH_JAR, mods / "crash.jar");
    fs::copy_file(DROVIK_KIT_MOD_LOADERHUD_JAR, mods / "loaderhud.jar");
    const fs::path capture = root / "loader-hud.png";
    RunResult run = client("--game-dir " + quote(game.string()) + " --mods-dir " + quote(mods.string()) +
                               " --background --play kit --capture " + quote(capture.string()) + " --capture-after 10",
                           "DROVIK_SCRIPT_AFTER_READY=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("fatal error"), std::string::npos) << run.output;
    EXPECT_EQ(occurrences(run.output, "[mod:kitcrash] event 'tick' threw: java.lang.StringIndexOutOfBoundsException: index 7, length 3 at "),
              1u)
        << run.output;
    EXPECT_EQ(occurrences(run.output, "[mod:kitcrash] event "), 1u) << run.output;
    EXPECT_NE(run.output.find("kitcrash: tick 1 caught index 100, length 3"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("kitcrash: tick 100 caught index 100, length 3"), std::string::npos) << run.output;
    EXPECT_EQ(occurrences(run.output, "kitloaderhud: first tick"), 1u) << run.output;
    // The loader HUD's cyan fill at GUI (300, 20)-(320, 30), twice that in window pixels.
    const std::vector<std::string> fill = pixelsAt(decode(capture, "610,50 630,58 660,70"));
    ASSERT_EQ(fill.size(), 3u);
    EXPECT_EQ(fill[0], "00ffffff");
    EXPECT_EQ(fill[1], "00ffffff");
    EXPECT_NE(fill[2], "00ffffff");
}

}  // namespace
}  // namespace drovik
