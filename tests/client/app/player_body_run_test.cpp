// The player's body through the real program: a flat world at noon, the camera scripted in the
// air looking along +z, F5 pressed twice (third person from the front): the middle of the
// capture is the body's face. The fallback skin's face and, with DROVIK_BODY_SKIN=4, the slim
// default skin's face are lit alike, so the two pixels stand in the ratio of the two skins'
// face texels; in first person the middle shows no body.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/client/app/client_run.h"

namespace drovik {
namespace {

using namespace runtest;

class PlayerBodyRun : public ClientRun {
protected:
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeGame("renderDistance:2\nguiScale:2\nlodsEnabled:false\nchunkSectionFadeInTime:0\nfov:70\n");
        makeFlatWorld("Body");
    }
    // The middle pixel of a capture of the player standing in the air at (0.5, -55, 0.5) facing
    // +z, `seconds` after the start; `keys` are the presses of F5 (294).
    std::array<int, 3> middle(const std::string& name, const std::string& keys, double seconds,
                              const std::string& environment) {
        const fs::path out = root / (name + ".png");
        const RunResult run = client("--game-dir " + quote(game.string()) +
                                         " --play Body --gamemode survival --cam 0.5,-55,0.5,0,0 --time 6000 " + keys +
                                         " --capture " + quote(out.string()) + " --capture-after " +
                                         std::to_string(seconds) + " --background",
                                     environment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> pixels = pixelsAt(decode(out, "427,240"));
        EXPECT_EQ(pixels.size(), 1u) << name;
        if (pixels.size() != 1) return {0, 0, 0};
        const unsigned long v = std::stoul(pixels[0], nullptr, 16);
        return {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255)};
    }
    // F5 twice: the view from the front. A press before the spawn area has loaded does nothing,
    // so a run whose middle still shows the sky (its blue above its red) is tried again with
    // later presses.
    std::array<int, 3> fromTheFront(const std::string& name, const std::string& environment) {
        std::array<int, 3> pixel{};
        for (int at : {4, 12, 30}) {
            pixel = middle(name, "--key 294@" + std::to_string(at) + " --key 294@" + std::to_string(at) + ".5", at + 1.5,
                           environment);
            if (pixel[0] > pixel[2]) break;
        }
        return pixel;
    }
};

TEST_F(PlayerBodyRun, TheFaceInThirdPersonWithTheChosenSkin) {
    const std::array<int, 3> fallback = fromTheFront("fallback", "");
    const std::array<int, 3> slim = fromTheFront("slim", "DROVIK_BODY_SKIN=4");
    const std::array<int, 3> firstPerson = middle("first", "", 1, "DROVIK_BODY_SKIN=4");
    // The demo's faces: the fallback (wide "steve", index 15) and the slim index 4.
    const std::array<double, 3> steve{225, 155, 105}, makena{148, 100, 72};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        ASSERT_GT(fallback[c], 20) << "the face is lit";
        EXPECT_NEAR(double(slim[c]) / fallback[c], makena[size_t(c)] / steve[size_t(c)], 0.03)
            << "fallback " << fallback[c] << ", slim " << slim[c];
    }
    // A face's red is its strongest channel; the sky's blue is.
    EXPECT_GT(fallback[0], fallback[2]);
    EXPECT_GT(firstPerson[2], firstPerson[0]) << "first person: the sky";
}

}  // namespace
}  // namespace drovik
