// The title's splash and re-lettered badge, a resource reload asked for by "--packs", and a world
// opened at start-up drawn with the packs of the options, seen in captures of the real client read
// back by the independent PNG reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "tests/client/app/client_run.h"

using namespace drovik::runtest;

namespace {

// GUI points of a box, scaled to framebuffer pixels.
std::string boxPoints(int x0, int y0, int x1, int y1, int scale) {
    std::string points;
    for (int y = y0; y < y1; ++y) points += rowPoints(x0, x1, y, scale);
    return points;
}

size_t countLines(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void solidPng(const fs::path& path, int width, int height, uint32_t rgba) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) pixels[i + size_t(c)] = uint8_t(rgba >> (24 - 8 * c));
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(drovik::platform::writePngFile(path, width, height, pixels.data()));
}

}  // namespace

TEST_F(ClientRun, TheTitleShowsItsSplashAndTheReletteredBadge) {
    struct Case {
        std::string options;
        bool relettered;
    };
    for (const Case& c : {Case{"", true}, Case{"--java-edition ", false}}) {
        const fs::path out = root / (c.relettered ? "new.png" : "kept.png");
        RunResult run = client(c.options + "--seed 7 --capture " + quote(out.string()) + " --capture-after 2.3 --background");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(countLines(run.output, "title badge: DROVIK EDITION"), c.relettered ? 1u : 0u) << run.output;
        EXPECT_EQ(run.output.find("kept the original"), std::string::npos) << run.output;
        // The splash's yellow right of the logo (centred at GUI (336, 69), tilted).
        EXPECT_GT(countOf(pixelsAt(decode(out, boxPoints(300, 55, 372, 84, 2))), "ffff00ff"), 10u);
        // The new badge's first glyph (badge column 100, rows 8 to 39) in the face's gold, where the
        // original badge is clear.
        const size_t gold = countOf(pixelsAt(decode(out, boxPoints(172, 70, 178, 76, 2))), "ecc450ff");
        if (c.relettered) EXPECT_GT(gold, 10u);
        else EXPECT_EQ(gold, 0u);
    }
}

TEST_F(ClientRun, APackSelectedByTheScriptIsAppliedOnce) {
    makeGame("");
    const fs::path pack = game / "resourcepacks" / "Red";
    std::filesystem::create_directories(pack);
    std::ofstream(pack / "pack.mcmeta") << R"({"pack": {"pack_format": 97, "description": "red"}})";
    const fs::path files = pack / "assets/zuriredev";
    for (int n = 0; n < 6; ++n)
        solidPng(files / ("textures/gui/title/background/panorama_" + std::to_string(n) + ".png"), 16, 16, 0xE01010FF);
    solidPng(files / "textures/gui/sprites/widget/button.png", 200, 20, 0x20C040FF);
    std::ofstream(files / "texts/splashes.txt") << "Red!\n";
    const fs::path out = root / "red.png";
    RunResult run = client("--game-dir " + quote(game.string()) + " --packs file/Red@1 --capture " + quote(out.string()) +
                           " --capture-after 3 --background");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(countLines(run.output, "resource packs applied: "), 1u) << run.output;
    // The Singleplayer button's face in the pack's green; the sky in its red.
    EXPECT_EQ(pixelsAt(decode(out, rowPoints(120, 121, 93, 2))), std::vector<std::string>{"20c040ff"});
    const std::vector<std::string> sky = pixelsAt(decode(out, rowPoints(5, 6, 100, 2)));
    ASSERT_EQ(sky.size(), 1u);
    const unsigned long rgba = std::stoul(sky[0], nullptr, 16);
    const int red = int(rgba >> 24), green = int((rgba >> 16) & 255), blue = int((rgba >> 8) & 255);
    EXPECT_GT(red, 150) << sky[0];
    EXPECT_GT(red, blue + 60) << sky[0];
    EXPECT_GT(red, green + 60) << sky[0];
}

// The packs chosen in the options load at start-up in the background; a world asked for with
// "--play" opens once they are in force, so its blocks use the pack's textures. The pack's grass
// top is pure red: tinted by the biome's grass colour it stays red, where the demo tree's grey
// top turns green. Looking straight down on the flat world's grass at noon, its sections drawn
// without fading in (a fade advances at most 0.1 s a frame: in a two-core run of the test
// command the capture 1.5 s after the ready world still showed the grass half faded).
TEST_F(ClientRun, TheWorldOpenedAtStartUpUsesThePacksOfTheOptions) {
    for (const bool withPack : {true, false}) {
        makeGame(std::string(withPack ? "resourcePacks:file/Grass\n" : "") +
                 "renderDistance:2\nlodsEnabled:false\nvignette:false\nguiScale:2\nchunkSectionFadeInTime:0\n");
        makeFlatWorld("Lawn");
        const fs::path pack = game / "resourcepacks" / "Grass";
        fs::create_directories(pack);
        std::ofstream(pack / "pack.mcmeta") << R"({"pack": {"pack_format": 97, "description": "red grass"}})";
        solidPng(pack / "assets/zuriredev/textures/block/grass_block_top.png", 16, 16, 0xFF0000FF);
        const fs::path out = root / (withPack ? "pack.png" : "base.png");
        RunResult run = client("--game-dir " + quote(game.string()) +
                                   " --play Lawn --gamemode spectator --cam 0.5,-55,0.5,0,90 --time 6000 --capture " +
                                   quote(out.string()) + " --capture-after 1.5 --background",
                               "DROVIK_SCRIPT_AFTER_READY=1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const size_t applied = run.output.find("resource packs applied: ");
        const size_t playing = run.output.find("playing world 'Lawn'");
        ASSERT_NE(playing, std::string::npos) << run.output;
        if (withPack) {
            ASSERT_NE(applied, std::string::npos) << run.output;
            EXPECT_LT(applied, playing) << "the world opened before the packs were applied\n" << run.output;
        }
        // The ground away from the crosshair and the HUD: a few points of the upper left quarter.
        const std::vector<std::string> ground = pixelsAt(decode(out, " 100,100 200,120 300,90 150,200"));
        ASSERT_EQ(ground.size(), 4u) << out;
        for (const std::string& pixel : ground) {
            const unsigned long rgba = std::stoul(pixel, nullptr, 16);
            const int red = int(rgba >> 24), green = int((rgba >> 16) & 255), blue = int((rgba >> 8) & 255);
            if (withPack) {
                EXPECT_GT(red, green + 40) << pixel;
                EXPECT_GT(red, blue + 40) << pixel;
            } else {
                EXPECT_GT(green, red + 10) << pixel;
                EXPECT_GT(green, blue + 40) << pixel;
            }
        }
        fs::remove_all(game);
    }
}
