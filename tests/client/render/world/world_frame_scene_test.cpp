// A hand-built scene drawn by WorldRenderer::render: a stone floor, a pool of water above it
// (translucent, blended) and a glass pane whose clear texels the cut-out layer drops; the same image from the multi-draw path and from one draw per run.
#include <gtest/gtest.h>

#include "client/app/core/image.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/draw_path_trial.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/world_frame_scenes.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scoped_env.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace drovik {
namespace {

class WorldFrameScene : public gltest::GlTest {};

// The pool scene's 64 x 64 picture; empty when that draw path is not available.
std::vector<uint8_t> drawPool(bool multiDraw, bool midnight = false) {
    if (!frametest::drawPoolScene(multiDraw, midnight)) return {};
    return gltest::readPixels(0, 0, 64, 64);
}

using frametest::pythonWorld;

TEST_F(WorldFrameScene, BothDrawPathsGiveTheSameImage) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", "1");  // the light formula per pixel, as the oracle has it
    const std::vector<uint8_t> perRun = drawPool(false);
    ASSERT_EQ(perRun.size(), size_t(64 * 64 * 4));
    // The centre shows stone under water: neither the clear colour nor plain stone.
    const uint8_t* centre = &perRun[size_t((32 * 64 + 32) * 4)];
    EXPECT_NE(centre[2], centre[0]) << "the water's blue is missing";
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 0);
    // Stone 9 blocks below the eye under water 7 blocks below it, full sky light, brightness 0.5,
    // within the render-distance fog's start; the water blended over the stone at its alpha.
    const auto stone = pythonWorld("128 128 128 255 255 255 255 255 0 0.5 9 38.4 64 1e9 2e9 0.5 0.7 1");
    const auto water = pythonWorld("40 60 200 255 255 255 255 255 0 0.5 7 38.4 64 1e9 2e9 0.5 0.7 1");
    const double alpha = 128.0 / 255.0;
    for (int c = 0; c < 3; ++c) {
        const double expected = water[size_t(c)] * alpha + stone[size_t(c)] * (1 - alpha);
        EXPECT_NEAR(double(centre[c]), expected, 2.0) << "channel " << c;
    }
    // One draw per section with the corner as a uniform before each draw (a context without
    // base instances): the same picture.
    ASSERT_TRUE(frametest::drawPoolScene(false, false, 1, [](WorldRenderer& r) { r.baseInstance = false; }));
    EXPECT_EQ(gltest::readPixels(0, 0, 64, 64), perRun);
    const std::vector<uint8_t> multi = drawPool(true);
    if (multi.empty()) GTEST_SKIP() << "no multi-draw on this context";
    EXPECT_EQ(multi, perRun);
}

using frametest::StripsFrame;

// The strips scene's 64 x 64 picture; empty when that draw path is not available.
std::vector<uint8_t> drawStrips(const StripsFrame& f) {
    if (!frametest::drawStripsScene(f)) return {};
    return gltest::readPixels(0, 0, 64, 64);
}

// Looking up from under three strips at height 6 against the sky: stone (opaque), water
// (translucent, the sky behind it) and, nearer at height 4, a glass pane whose clear texels are
// cut away; the rest of the view is sky. The sky must show through the clear glass and under the
// water exactly as where nothing covers it: drawn first, before the sections (`skyFirst`), and
// drawn under them, the same picture; so with the clouds on with a clear cloud picture (they add
// nothing). Both draw paths; with `fading` the section fades in at half opacity.
std::vector<uint8_t> drawStripsUnderSky(bool multiDraw, bool clearClouds, bool fading) {
    StripsFrame f;
    f.multiDraw = multiDraw;
    f.fading = fading;
    if (clearClouds) f.clouds = StripsFrame::kClear;
    return drawStrips(f);
}

TEST_F(WorldFrameScene, TheSkyShowsUnderTheWaterAndThroughClearGlassAsWhereNothingCoversIt) {
    for (const bool fading : {false, true}) {
        for (const bool multiDraw : {false, true}) {
            SCOPED_TRACE(std::string(multiDraw ? "multi-draw" : "one draw per section") + (fading ? ", fading" : ""));
            const std::vector<uint8_t> skyFirst = drawStripsUnderSky(multiDraw, true, fading);
            if (skyFirst.empty()) continue;  // no multi-draw on this context
            ASSERT_EQ(skyFirst.size(), size_t(64 * 64 * 4));
            // Sky, stone, water over sky and the sky through the glass: at least three colours
            // and no pixel left at the clear colour.
            std::set<uint32_t> colours;
            for (size_t i = 0; i < skyFirst.size(); i += 4) {
                colours.insert(uint32_t(skyFirst[i]) << 16 | uint32_t(skyFirst[i + 1]) << 8 | skyFirst[i + 2]);
                ASSERT_FALSE(skyFirst[i] == 0 && skyFirst[i + 1] == 0 && skyFirst[i + 2] == 0) << "pixel " << i / 4;
            }
            EXPECT_GE(colours.size(), 3u);
            EXPECT_EQ(drawStripsUnderSky(multiDraw, false, fading), skyFirst);
            StripsFrame first;
            first.multiDraw = multiDraw, first.fading = fading, first.skyFirst = true;
            EXPECT_EQ(drawStrips(first), skyFirst);
        }
    }
}

// The clouds blend over the sky and under the sections whatever their distance: drawn after the
// sections' opaque and cut-out layers at the far plane they must give the picture of the sky and
// clouds drawn first, pixel for pixel: from far below, from between the two cloud layers (the
// lower one nearer than the strips) and from just above the upper layer, which crosses the near
// plane in front of the eye. Both draw paths, with and without a section fading in.
TEST_F(WorldFrameScene, TheCloudsShowAsWhenDrawnBeforeTheSections) {
    struct View {
        const char* name;
        int sectionY;
        double cameraY;
        float pitch;
    };
    const View views[] = {
        {"from far below", 4, 1, -90},
        {"between the cloud layers", 16, 190, -60},
        {"just above the upper layer", 16, 192.02, -10},
    };
    for (const View& v : views) {
        for (const bool fading : {false, true}) {
            for (const bool multiDraw : {false, true}) {
                SCOPED_TRACE(std::string(v.name) + (multiDraw ? ", multi-draw" : ", one draw per section") +
                             (fading ? ", fading" : ""));
                StripsFrame f;
                f.multiDraw = multiDraw, f.fading = fading, f.sectionY = v.sectionY, f.cameraY = v.cameraY, f.pitch = v.pitch;
                const std::vector<uint8_t> bare = drawStrips(f);
                if (bare.empty()) continue;  // no multi-draw on this context
                f.clouds = StripsFrame::kSeen;
                const std::vector<uint8_t> clouded = drawStrips(f);
                f.skyFirst = true;
                const std::vector<uint8_t> first = drawStrips(f);
                ASSERT_EQ(first.size(), size_t(64 * 64 * 4));
                // The clouds show, and so do the strips over them (a section fading in lets
                // the clouds through everywhere).
                size_t cloudPixels = 0;
                for (size_t i = 0; i < first.size(); i += 4)
                    if (std::memcmp(&first[i], &bare[i], 3) != 0) ++cloudPixels;
                EXPECT_GT(cloudPixels, 64u);
                if (!fading) EXPECT_LT(cloudPixels, size_t(64 * 64));
                EXPECT_EQ(clouded, first);
            }
        }
    }
}

// The start-up trial of the draw paths: frames with enough sections take multi-draw and one draw
// per section by turns, the same picture each time; once both have their samples the cheaper
// path is kept, logged, and drawn from then on.
TEST_F(WorldFrameScene, TheStartUpTrialTakesBothPathsInTurnAndKeepsOne) {
    std::vector<bool> used;
    std::vector<std::vector<uint8_t>> pictures;
    bool kept = false, trialRunning = true;
    const int frames = 2 * DrawPathTrial::kSamplesEach + 2;
    ::testing::internal::CaptureStdout();
    const bool drawn = frametest::drawPoolScene(
        true, false, frames,
        [](WorldRenderer& r) {
            r.drawPathTrial.minSections = 1;  // the pool is one section
            r.drawPathTrial.start();
        },
        [&](WorldRenderer& r) {
            used.push_back(r.passStats.multiDrawUsed);
            pictures.push_back(gltest::readPixels(0, 0, 64, 64));
            kept = r.multiDraw;
            trialRunning = r.drawPathTrial.running();
            if (!trialRunning) EXPECT_EQ(kept, r.drawPathTrial.multiWon());
        });
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (!drawn) GTEST_SKIP() << "no multi-draw on this context";
    ASSERT_EQ(used.size(), size_t(frames));
    for (int i = 0; i < 2 * DrawPathTrial::kSamplesEach; ++i) EXPECT_EQ(used[size_t(i)], i % 2 == 0) << "frame " << i;
    EXPECT_FALSE(trialRunning);
    EXPECT_EQ(used[size_t(frames - 2)], kept);
    EXPECT_EQ(used[size_t(frames - 1)], kept);
    for (const auto& picture : pictures) EXPECT_EQ(picture, pictures[0]);
    const std::string line = std::string("world drawing: ") + (kept ? "multi-draw" : "one draw per section") + " kept (";
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

// The trial's rules: only a started trial with enough sections in view takes a frame, the paths
// alternate from multi-draw, the medians decide once each path has its samples, a tie keeps
// multi-draw.
TEST(DrawPathTrial, TakesPartRecordsAndDecides) {
    DrawPathTrial trial;
    EXPECT_FALSE(trial.takesPart(1000));  // never started
    EXPECT_FALSE(trial.record(true, 1.0));
    trial.start();
    EXPECT_FALSE(trial.takesPart(DrawPathTrial::kMinSections - 1));
    EXPECT_TRUE(trial.takesPart(DrawPathTrial::kMinSections));
    struct Case {
        const char* name;
        double multi[3], single[3];  // repeated over the samples
        bool multiWins;
    };
    const Case cases[] = {
        {"multi-draw cheaper", {1, 2, 9}, {3, 3, 3}, true},
        {"one draw per section cheaper", {4, 5, 6}, {1, 9, 2}, false},
        {"a tie keeps multi-draw", {2, 2, 2}, {2, 2, 2}, true},
        {"one slow frame does not decide", {2, 2, 50}, {3, 3, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trial.start();
        int decided = 0;
        for (int i = 0; i < 2 * DrawPathTrial::kSamplesEach; ++i) {
            ASSERT_TRUE(trial.running());
            const bool multi = trial.nextIsMulti();
            EXPECT_EQ(multi, i % 2 == 0);
            const int k = (i / 2) % 3;
            decided += trial.record(multi, multi ? c.multi[k] : c.single[k]);
        }
        EXPECT_EQ(decided, 1);
        EXPECT_FALSE(trial.running());
        EXPECT_FALSE(trial.takesPart(1000));
        EXPECT_EQ(trial.multiWon(), c.multiWins);
    }
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// At midnight through the light map (the default LIGHT_LUT): full sky light samples the map's
// (15, 0) texel, which the Python light formula gives for the same daylight and colours.
TEST_F(WorldFrameScene, MidnightThroughTheLightMap) {
    const std::vector<uint8_t> image = drawPool(false, true);
    ASSERT_EQ(image.size(), size_t(64 * 64 * 4));
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR +
                                "/tests/client/render/world/light_oracle.py' 0.2 0.6 0.6 0.8 0.05 0.05 0.05 0.5";
    FILE* pipe = popen(command.c_str(), "r");
    std::array<double, 3> light{-1, -1, -1};
    for (int line = 0; pipe && line <= 15; ++line)
        if (std::fscanf(pipe, "%lf %lf %lf", &light[0], &light[1], &light[2]) != 3) break;
    if (pipe) pclose(pipe);
    const uint8_t* centre = &image[size_t((32 * 64 + 32) * 4)];
    const double stone[3] = {128, 128, 128}, water[3] = {40, 60, 200};
    const double alpha = 128.0 / 255.0;
    for (int c = 0; c < 3; ++c) {
        const double lit = (water[c] * alpha + stone[c] * (1 - alpha)) * light[size_t(c)];
        EXPECT_NEAR(double(centre[c]), lit, 2.0) << "channel " << c;
    }
}

}  // namespace
}  // namespace drovik
