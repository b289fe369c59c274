// Figures and items in the played world through the real program: DROVIK_TEST_MOBS puts a pig,
// an item frame holding a diamond and a 2 x 1 painting in a row before a scripted camera; the
// capture shows each where python3's perspective puts it, in its texture's colours (python3 reads
// the demo's PNGs). A pig written into the world's save stands before the camera of the next run
// in its skin's colours.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"
#include "tests/client/app/client_run.h"

namespace drovik {
namespace {

using namespace runtest;

using FigureRgb = std::array<double, 3>;

FigureRgb figureRgb(const std::string& rgba) {
    const unsigned long v = std::stoul(rgba, nullptr, 16);
    return {double(v >> 24), double((v >> 16) & 255), double((v >> 8) & 255)};
}
// The same colour up to a factor (shade and light): the channels' shares agree.
bool sameFigureHue(const FigureRgb& a, const FigureRgb& b, double tolerance) {
    const double sa = a[0] + a[1] + a[2], sb = b[0] + b[1] + b[2];
    if (sa < 30 || sb < 30) return false;
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[size_t(c)] / sa - b[size_t(c)] / sb) > tolerance) return false;
    return true;
}

class FiguresRun : public ClientRun {
protected:
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeGame("renderDistance:2\nvignette:false\nguiScale:2\nlodsEnabled:false\nchunkSectionFadeInTime:0\nfov:70\n"
                 "bobView:false\n");
        makeFlatWorld("Figures");
    }
    // The feet at (0.5, -55, 0.5) (or `camera`), looking along +z and 20 degrees down, at noon.
    fs::path play(const std::string& name, const std::string& extra, const std::string& environment,
                  const std::string& camera = "0.5,-55,0.5,0,20") {
        const fs::path out = root / (name + ".png");
        const RunResult run = client("--game-dir " + quote(game.string()) +
                                         " --play Figures --gamemode survival --cam " + camera + " --time 6000 " + extra +
                                         " --capture " + quote(out.string()) + " --capture-after 1.5 --background",
                                     environment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return out;
    }
    std::vector<FigureRgb> pixels(const fs::path& file, const std::string& places) {
        std::vector<FigureRgb> out;
        for (const std::string& p : pixelsAt(decode(file, places))) out.push_back(figureRgb(p));
        return out;
    }
    // One texel of a demo texture.
    FigureRgb texel(const std::string& path, const std::string& place) {
        const std::vector<FigureRgb> p = pixels(root / "demo" / "assets" / "zuriredev" / "textures" / path, place);
        if (p.size() != 1) ADD_FAILURE() << "no texel " << place << " of " << path;
        return p.empty() ? FigureRgb{0, 0, 0} : p[0];
    }
    size_t matching(const std::vector<FigureRgb>& seen, const std::vector<FigureRgb>& colours) {
        size_t n = 0;
        for (const FigureRgb& p : seen)
            for (const FigureRgb& c : colours)
                if (sameFigureHue(p, c, 0.03)) {
                    ++n;
                    break;
                }
        return n;
    }
};

TEST_F(FiguresRun, TheTestFiguresWherePythonPutsThem) {
    const fs::path bare = play("figures", "", "DROVIK_TEST_MOBS=pig,,frame:diamond,painting:meadow:2:1");
    // python3's perspective (the eyes 1.62 above the feet, yaw 0, pitch 20, 854 x 480, fov 70):
    // three commas put the slots at -2.4, -0.8 and 0.8 (the empty entry takes none): the pig's
    // middle, the frame's picture, the painting's upper and lower quarters; +x is to the left
    // when looking along +z.
    const RunResult model = runCommand(
        "python3 -S -c " + quote("import math\n"
                              "w, h, f = 854, 480, 1 / math.tan(math.radians(35))\n"
                              "p = math.radians(20)\n"
                              "e = (0.5, -55 + 1.62, 0.5)\n"
                              "d = (0, -math.sin(p), math.cos(p)); u = (0, math.cos(p), math.sin(p)); r = (-1, 0, 0)\n"
                              "dot = lambda a, b: sum(x * y for x, y in zip(a, b))\n"
                              "for q in ((-1.9, -55 + 0.62, 5.0), (-0.3, -55 + 1, 4.98), (1.3, -55 + 1.25, 4.97),"
                              " (1.3, -55 + 0.75, 4.97)):\n"
                              "  v = [a - b for a, b in zip(q, e)]\n"
                              "  z = dot(v, d)\n"
                              "  print(int((1 + dot(v, r) / z * f / (w / h)) / 2 * w), int((1 - dot(v, u) / z * f) / 2 * h))\n"));
    ASSERT_EQ(model.exitCode, 0) << model.output;
    std::istringstream places(model.output);
    std::string points;
    for (int i = 0; i < 4; ++i) {
        int x = 0, y = 0;
        ASSERT_TRUE(places >> x >> y) << model.output;
        points += " " + std::to_string(x) + "," + std::to_string(y);
    }
    const std::vector<FigureRgb> seen = pixels(bare, points);
    ASSERT_EQ(seen.size(), 4u);
    // The demo's textures: the pig's skin, the diamond's picture, the meadow's sky and ground.
    std::vector<FigureRgb> pig;
    for (const char* t : {"9,9", "12,13", "20,52", "6,22"}) pig.push_back(texel("entity/pig/pig_temperate.png", t));
    const FigureRgb diamond = texel("item/diamond.png", "8,8");
    const std::vector<FigureRgb> meadow{texel("painting/meadow.png", "16,2"), texel("painting/meadow.png", "16,13")};
    EXPECT_EQ(matching({seen[0]}, pig), 1u) << "the pig at" << points;
    EXPECT_TRUE(sameFigureHue(seen[1], diamond, 0.04)) << "the frame's diamond at" << points;
    EXPECT_TRUE(sameFigureHue(seen[2], meadow[0], 0.04)) << "the painting's sky at" << points;
    EXPECT_TRUE(sameFigureHue(seen[3], meadow[1], 0.04)) << "the painting's ground at" << points;
}

TEST_F(FiguresRun, ASavedMobStandsBeforeTheCamera) {
    // The world's save holds one pig on the ground (its top at y -61), four blocks ahead.
    Mobs mobs(MobHooks{}, 1);
    Mob* pig = mobs.spawn("pig", 0.5, -60, 4.5, true);
    ASSERT_NE(pig, nullptr);
    pig->yaw = pig->prevYaw = 180;
    SaveData data;
    data.mobs = mobs.save();
    WorldEdits edits;
    const BlockRegistry none;
    ASSERT_EQ(writeSave(mainSaveFile(savesFolderFor(game) / "Figures"), data, edits, none), "");

    // The eyes 1.62 above (0.5, -59, 0.5) looking 30 degrees down: the pig's middle, 0.6 above
    // its feet, lies 3.2 degrees above the middle of the view (python3's perspective). A few
    // pixels round it, as the pig may have taken a step.
    const fs::path out = play("saved", "", "", "0.5,-59,0.5,0,30");
    const RunResult model = runCommand(
        "python3 -S -c " + quote("import math\n"
                              "h, f, p = 480, 1 / math.tan(math.radians(35)), math.radians(30)\n"
                              "v = (0, -59.4 - (-59 + 1.62), 4.0)\n"
                              "z = v[2] * math.cos(p) - v[1] * math.sin(p)\n"
                              "y = v[1] * math.cos(p) + v[2] * math.sin(p)\n"
                              "print(int((1 - y / z * f) / 2 * h))\n"));
    ASSERT_EQ(model.exitCode, 0) << model.output;
    const int row = std::stoi(model.output);
    std::string places;
    for (int dy : {-6, 0, 6})
        for (int dx : {-6, 0, 6}) places += " " + std::to_string(427 + dx) + "," + std::to_string(row + dy);
    std::vector<FigureRgb> skin;
    for (const char* t : {"9,9", "12,13", "20,52", "6,22"}) skin.push_back(texel("entity/pig/pig_temperate.png", t));
    EXPECT_GE(matching(pixels(out, places), skin), 3u) << "the pig round row " << row;
}

}  // namespace
}  // namespace drovik
