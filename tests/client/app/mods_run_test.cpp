// The mod host through the real program over the kit's mods folder: the start-up's "mods:" lines
// (the Forge and optimisation jars not started, the looping start-up stopped by its budget), the
// loader-style mod's button on the title screen at its bounds and its press writing a file
// through Fs; in a kit world the mods' item and block in the game's tables, the mod item given,
// the mod block set and read back by the mod, the join and leave events, and the looping tick
// switched off after five budget stops. DROVIK_NO_MODS=1 shows none of it.
#include <gtest/gtest.h>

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
        makeGame("renderDistance:2\nvignette:false\nchunkSectionFadeInTime:0\n");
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
    RunResult run = client(modsArguments() + " --click 64,28@1.5 --capture " + quote(withMods.string()) + " --capture-after 2.5");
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

    const fs::path without = root / "none.png";
    fs::remove(game / "kitbutton.txt");
    RunResult plain = client(modsArguments() + " --click 64,28@1.5 --capture " + quote(without.string()) + " --capture-after 2.5",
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
    for (size_t i = 4; i < 6; ++i) EXPECT_EQ(modded[i], bare[i]) << "point " << i;
}

TEST_F(ModsRun, AKitWorldHoldsTheModsItemAndBlockAndStopsTheLoopingTick) {
    makeFlatWorld("kit");
    const fs::path capture = root / "world.png";
    RunResult run = client(modsArguments() + " --play kit --give kitmod:ruby --edit 0,-60,0,kitmod:ruby_block --capture " +
                           quote(capture.string()) + " --capture-after 8");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("mods: 2 block(s) added"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("mods: 3 item(s) added"), std::string::npos);
    EXPECT_EQ(run.output.find("--give: no item called"), std::string::npos);
    EXPECT_NE(run.output.find("kitmod: joined kit in zuriredev:overworld"), std::string::npos);
    EXPECT_NE(run.output.find("kitmod: block at 0,-60,0 is kitmod:ruby_block"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("kitmod: left, block below zuriredev:air"), std::string::npos);
    // The looping tick: five calls, each stopped by the budget, then none.
    EXPECT_EQ(occurrences(run.output, "[mod:tickloop] event 'tick' budget exceeded: "), 5u) << run.output;
    EXPECT_NE(run.output.find("tickloop: call 5"), std::string::npos);
    EXPECT_EQ(run.output.find("tickloop: call 6"), std::string::npos);
}

}  // namespace
}  // namespace drovik
