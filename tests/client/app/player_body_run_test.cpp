// The player's body through the real program: a flat world at noon, the camera scripted in the
// air looking along +z, F5 pressed twice (third person from the front): the middle of the
// capture is the body's face. The fallback skin's face and, with DROVIK_BODY_SKIN=4, the slim
// default skin's face are lit alike, so the two pixels stand in the ratio of the two skins'
// face texels; in first person the middle shows no body. A second run: the held sword, the bare
// arm and the test cape.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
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
    // F5 twice, the presses and the capture counted from the world's first drawn frame (a press
    // before the spawn area has loaded does nothing, and a loaded machine's loading outlasts any
    // time from the start): the view from the front.
    std::array<int, 3> fromTheFront(const std::string& name, const std::string& environment) {
        return middle(name, "--key 294@1 --key 294@2", 3.5, "DROVIK_SCRIPT_AFTER_READY=1 " + environment);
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

// The first-person hand and the test cape in one run, its script counted from the ready world:
// the demo's sword given into the selected slot, a screenshot (F2) with it in the hand, the
// second hotbar slot (empty) chosen and a screenshot of the bare arm, then F5 once and the
// capture from behind with DROVIK_TEST_CAPE's cape on the back. A screenshot is taken once its
// frame is drawn, after every event of that frame: each key has a frame of its own, 1.5 s apart
// (0.3 s apart, in a two-core run of the test command the slot key and F5 came in the frames of
// the screenshots before them), and a frame advances the game at most 0.25 s, of which the
// hand's lowering and raising take a few. Each picture is compared
// with the others on the demo textures' hues (python3 reads the PNGs), so the sky and the
// ground cannot pass for what is looked for.
TEST_F(PlayerBodyRun, TheHeldSwordTheBareArmAndTheTestCape) {
    using Rgb = std::array<double, 3>;
    const fs::path textures = root / "demo" / "assets" / "zuriredev" / "textures";
    const fs::path cape = textures / "entity" / "cape" / "demo.png";
    const fs::path out = root / "behind.png";
    const RunResult run = client("--game-dir " + quote(game.string()) +
                                     " --play Body --gamemode survival --cam 0.5,-55,0.5,0,0 --time 6000 --give iron_sword"
                                     " --key 291@2.5 --key 50@4 --key 291@5.5 --key 294@7 --capture " +
                                     quote(out.string()) + " --capture-after 9 --background",
                                 "DROVIK_SCRIPT_AFTER_READY=1 DROVIK_TEST_CAPE=" + quote(cape.string()));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<fs::path> shots;
    for (auto& entry : fs::directory_iterator(game / "screenshots")) shots.push_back(entry.path());
    std::sort(shots.begin(), shots.end());  // by time; a second shot of the same second ends in "_1"
    ASSERT_EQ(shots.size(), 2u) << run.output;

    auto rgbs = [&](const fs::path& file, const std::string& places) {
        std::vector<Rgb> seen;
        for (const std::string& p : pixelsAt(decode(file, places))) {
            const unsigned long v = std::stoul(p, nullptr, 16);
            seen.push_back({double(v >> 24), double((v >> 16) & 255), double((v >> 8) & 255)});
        }
        return seen;
    };
    // Pixels whose colour is one of `colours` up to a factor (shade and light).
    auto matching = [](const std::vector<Rgb>& seen, const std::vector<Rgb>& colours) {
        size_t n = 0;
        for (const Rgb& p : seen) {
            const double sp = p[0] + p[1] + p[2];
            for (const Rgb& c : colours) {
                const double sc = c[0] + c[1] + c[2];
                bool same = sp >= 30 && sc >= 30;
                for (size_t k = 0; k < 3 && same; ++k) same = std::abs(p[k] / sp - c[k] / sc) <= 0.03;
                if (same) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    };
    // The sword's picture in the hand (its body; the rim is the body halved), the skin's arm
    // (the wide fallback skin's body colour) and the cape's red and gold.
    const std::vector<Rgb> sword = rgbs(textures / "item" / "iron_sword_in_hand.png", "8,8");
    const std::vector<Rgb> arm = rgbs(textures / "entity" / "player" / "wide" / "steve.png", "44,24");
    const std::vector<Rgb> red = rgbs(cape, "2,5 5,5");
    ASSERT_EQ(sword.size() + arm.size() + red.size(), 4u);

    // The lower right above the hotbar, where the first-person hand is, and the column below the
    // middle, where the back is from behind.
    std::string lowerRight, back;
    for (int y = 290; y <= 430; y += 14)
        for (int x = 560; x <= 840; x += 20) lowerRight += " " + std::to_string(x) + "," + std::to_string(y);
    for (int y = 262; y <= 330; y += 6)
        for (int x : {417, 427, 437}) back += " " + std::to_string(x) + "," + std::to_string(y);
    const std::vector<Rgb> held = rgbs(shots[0], lowerRight), bare = rgbs(shots[1], lowerRight);
    const std::vector<Rgb> firstBack = rgbs(shots[1], back), behind = rgbs(out, back);
    ASSERT_FALSE(held.empty());
    const size_t swordHeld = matching(held, sword), swordBare = matching(bare, sword);
    const size_t armHeld = matching(held, arm), armBare = matching(bare, arm);
    // (Of the 165 places the sword covers some 120, the arm some 100; the cape 23 of 39.)
    EXPECT_GE(swordHeld, 40u) << "the sword in the hand";
    EXPECT_GT(swordHeld, swordBare + 30);
    EXPECT_GE(armBare, 40u) << "the bare arm";
    EXPECT_GT(armBare, armHeld + 30) << "an item is drawn instead of the arm";
    EXPECT_GE(matching(behind, red), 12u) << "the cape on the back";
    EXPECT_EQ(matching(firstBack, red), 0u) << "in first person no cape";
}

}  // namespace
}  // namespace drovik
