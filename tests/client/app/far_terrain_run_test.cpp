// Far terrain through the real program: a generated world played at render distance 2 with far
// terrain out to 64 chunks shows land in the band between the loaded chunks and the horizon;
// with far terrain off that band is sky.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "client/render/sky/day_cycle.h"
#include "client/world/new_world.h"
#include "tests/client/app/client_run.h"

namespace drovik {
namespace {

using namespace runtest;

class FarTerrainRun : public ClientRun {};

std::array<int, 3> terrainRgbOf(const std::string& rgba) {
    const unsigned long v = std::stoul(rgba, nullptr, 16);
    return {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255)};
}

TEST_F(FarTerrainRun, TheBandBeyondTheLoadedChunksIsLandWithFarTerrainAndSkyWithout) {
    const fs::path game = root / "game";
    fs::create_directories(game);
    std::string error;
    NewWorldSettings settings;
    settings.name = "Far";
    ASSERT_TRUE(createWorld(savesFolderFor(game), "Far", settings, 20261216, 0, error)) << error;
    const std::shared_ptr<daycycle::Timeline> timeline = daycycle::loadTimeline(root / "demo", error);
    ASSERT_TRUE(timeline) << error;
    const daycycle::SkyState sky = timeline->evaluate(6000.0);

    // The capture with far terrain waits until every tile it draws is built (a loaded machine
    // takes longer, not a different picture). From 180 blocks up, looking level: rows 300..470 of
    // 480 see the ground from about 150 to 600 blocks away, beyond the 32 blocks of loaded chunks
    // (the rows look past them at any render distance up to 8: the fewest chunks are generated)
    // and within the 1,024 of far terrain.
    std::string places;
    // The HUD's hotbar and bars cover the bottom middle (x 236..619 from row 370): those rows are
    // sampled twice as densely beside it, so that the near ground keeps its share of the places.
    // The first-person arm reaches into the lower right (from x 540): no places there.
    for (int y = 300; y <= 470; y += 17) {
        const bool hudRow = y >= 370;
        for (int x = 40; x < 540; x += hudRow ? 30 : 60)
            if (!(hudRow && x >= 236 && x < 620)) places += " " + std::to_string(x) + "," + std::to_string(y);
    }
    // The low detail (cells of 8 blocks and more) is land all the same at a fraction of the
    // samples: the finer details kept every worker busy for the whole run.
    std::array<std::vector<std::array<int, 3>>, 2> seen;
    for (int lods = 0; lods < 2; ++lods) {
        SCOPED_TRACE(lods ? "far terrain on" : "far terrain off");
        std::ofstream(game / "drovik_options.txt")
            << "renderDistance:2\nvignette:false\nchunkSectionFadeInTime:0\nlodChunkRadius:64\nlodDetail:0\nlodsEnabled:"
            << (lods ? "true" : "false") << "\n";
        const fs::path out = root / ("far" + std::to_string(lods) + ".png");
        RunResult run = client("--game-dir " + quote(game.string()) + " --play Far --cam 0.5,180,0.5,0,0 --time 6000" +
                               " --capture " + quote(out.string()) + " --capture-after 1" +
                               (lods ? " --capture-far-terrain" : "") + " --background",
                               "DROVIK_SCRIPT_AFTER_READY=1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& rgba : pixelsAt(decode(out, places))) seen[size_t(lods)].push_back(terrainRgbOf(rgba));
        ASSERT_FALSE(seen[size_t(lods)].empty());
    }
    auto isSky = [&](const std::array<int, 3>& p) {
        for (int c = 0; c < 3; ++c) {
            const double a = sky.fogColor[c] * 255.0, b = sky.skyColor[c] * 255.0;
            if (p[size_t(c)] < std::min(a, b) - 3 || p[size_t(c)] > std::max(a, b) + 3) return false;
        }
        return true;
    };
    size_t skyOff = 0, landOn = 0;
    for (const auto& p : seen[0]) skyOff += isSky(p);
    for (const auto& p : seen[1]) landOn += !isSky(p);
    EXPECT_EQ(skyOff, seen[0].size());
    // Near the horizon the fog takes the land to the horizon's colour: most, not all, is land.
    EXPECT_GE(landOn * 4, seen[1].size() * 3) << landOn << " of " << seen[1].size();
}

}  // namespace
}  // namespace drovik
