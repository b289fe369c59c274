// The overlays and sprites on Mesa, each pixel against the Python blend model of
// overlay_oracle.py with the frame's own pixels under it: the outline darkens a stone face to 0.4,
// a crack picture doubles its product with the face (grey 128 leaves it within 1), a line behind a
// wall shows only when drawn through walls, a mob's shadow darkens the floor at its centre, a
// cloud overhead is its texel times the light map's full-sky texel at 0.85, a rain streak its
// texel and tint at 0.4.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/render/sky/day_cycle.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/overlay_support.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/kit/kit_textures.h"
#include "tests/kit/scenes/kit_scenes.h"

namespace drovik {
namespace {

constexpr int kOverlayView = 64;
constexpr std::array<int, 3> kTarget{8, 67, 12};  // a block of the wall, straight ahead

using Pixels = std::vector<uint8_t>;

class OverlayPixels : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meshtest::demoModels();  // publishes the kit registry before any chunk is made
        models = frametest::ownDemoModels();
        renderer = std::make_unique<WorldRenderer>(*models, 1, kFallbackFlat, 1);
        WorldRenderer& r = *renderer;
        r.setAmbientOcclusion(false);
        r.setSkyOptions(false, false, false, false);
        r.frameClock = [] { return 40.0; };
        const daycycle::SkyState noon = daycycle::approximateSky(6000);
        std::memcpy(r.skyState.data(), &noon, sizeof noon);
        // A stone floor (top at 65) and a wall at z = 12 in full sky light.
        std::vector<std::function<void()>> jobs;
        r.jobSink = [&jobs](float, std::function<void()> job) { jobs.push_back(std::move(job)); };
        kit::MeshScene scene;
        for (int cz = -1; cz <= 1; ++cz)
            for (int cx = -1; cx <= 1; ++cx) scene.loadChunk(cx, cz);
        const Block stone = kit::sceneState(models->registry(), "stone");
        scene.fill(0, 60, 0, 15, 64, 15, stone);
        scene.fill(0, 65, 12, 15, 72, 12, stone);
        World built = scene.build();
        for (auto& [pos, chunk] : built.chunks) r.installChunk(pos, chunk);
        for (int round = 0; round < 4 && !jobs.empty(); ++round) {
            std::vector<std::function<void()>> now = std::move(jobs);
            jobs.clear();
            for (auto& job : now) job();
        }
        r.remote = true;
        r.update(8, 8, 2, 1e9);
        r.jobSink = [](float, std::function<void()>) {};
        ASSERT_GT(r.meshes.size(), 0u);
        wall.x = kTarget[0] + 0.5, wall.y = kTarget[1] + 0.5, wall.z = 8.5;  // looking +z at the wall
    }
    void TearDown() override {
        renderer.reset();
        models.reset();
        GlTest::TearDown();
    }
    // The world drawn, then `overlay` (after render, before resetGlState); the pixels before and
    // after the overlay.
    std::pair<Pixels, Pixels> draw(const Camera& camera, const std::function<void()>& overlay) {
        glViewport(0, 0, kOverlayView, kOverlayView);
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer->render(camera, kOverlayView, kOverlayView, 4);
        Pixels before = gltest::readPixels(0, 0, kOverlayView, kOverlayView);
        overlay();
        renderer->resetGlState();
        return {std::move(before), gltest::readPixels(0, 0, kOverlayView, kOverlayView)};
    }
    // A frame drawn with and without `setUp` run before render (sprites are part of render).
    std::pair<Pixels, Pixels> frames(const Camera& camera, const std::function<void()>& setUp) {
        Pixels before = draw(camera, [] {}).second;
        setUp();
        Pixels after = draw(camera, [] {}).second;
        return {std::move(before), std::move(after)};
    }
    // The light map's texel of full sky light and no block light.
    std::array<int, 3> fullSkyTexel() const {
        const gltest::TexImage map = gltest::readTexImage(GL_TEXTURE_2D, renderer->pass->lightMap.textureId(), 0);
        const uint8_t* t = &map.pixels[size_t(15) * 4];
        return {t[0], t[1], t[2]};
    }

    std::unique_ptr<BlockModels> models;
    std::unique_ptr<WorldRenderer> renderer;
    Camera wall;
};

std::array<int, 3> at(const Pixels& p, int x, int y) {
    const uint8_t* q = &p[size_t((y * kOverlayView + x) * 4)];
    return {q[0], q[1], q[2]};
}

// The Python model's answers, one "r g b" per request line.
std::vector<std::array<int, 3>> modelPixels(const std::string& requests) {
    std::istringstream out(overlaytest::overlayOracle(requests));
    std::vector<std::array<int, 3>> rows;
    std::array<int, 3> px{};
    while (out >> px[0] >> px[1] >> px[2]) rows.push_back(px);
    return rows;
}

std::string over(const std::array<int, 3>& dst, const std::array<double, 3>& src, double alpha) {
    std::ostringstream line;
    line.precision(9);
    line << "over " << dst[0] << ' ' << dst[1] << ' ' << dst[2] << ' ' << src[0] << ' ' << src[1] << ' ' << src[2] << ' '
         << alpha << '\n';
    return line.str();
}

// Every pixel that changed from `before` to `after`, with the model's value for it from `request`.
struct Changed {
    std::vector<std::array<int, 2>> where;
    std::vector<std::array<int, 3>> got, want;
};
Changed changedPixels(const Pixels& before, const Pixels& after,
                      const std::function<std::string(const std::array<int, 3>&)>& request) {
    Changed c;
    std::string requests;
    for (int y = 0; y < kOverlayView; ++y)
        for (int x = 0; x < kOverlayView; ++x) {
            if (at(before, x, y) == at(after, x, y)) continue;
            c.where.push_back({x, y});
            c.got.push_back(at(after, x, y));
            requests += request(at(before, x, y));
        }
    c.want = modelPixels(requests);
    return c;
}

TEST_F(OverlayPixels, TheOutlineDarkensTheStoneFaceAsTheBlendModelHasIt) {
    const auto [before, after] = draw(wall, [&] { renderer->drawBlockOutline(wall, kOverlayView, kOverlayView, kTarget[0], kTarget[1], kTarget[2]); });
    const Changed c = changedPixels(before, after, [](const auto& dst) { return over(dst, {0, 0, 0}, 0.6); });
    ASSERT_GE(c.where.size(), 40u) << "the outline's edges are on screen";
    ASSERT_EQ(c.want.size(), c.got.size());
    // Where two edges meet, a pixel is darkened by both.
    std::string twice;
    for (const auto& once : c.want) twice += over(once, {0, 0, 0}, 0.6);
    const auto want2 = modelPixels(twice);
    ASSERT_EQ(want2.size(), c.got.size());
    size_t single = 0;
    for (size_t i = 0; i < c.got.size(); ++i) {
        bool once = true, both = true;
        for (size_t k = 0; k < 3; ++k) {
            once &= std::abs(c.got[i][k] - c.want[i][k]) <= 1;
            both &= std::abs(c.got[i][k] - want2[i][k]) <= 1;
        }
        EXPECT_TRUE(once || both) << "pixel " << c.where[i][0] << "," << c.where[i][1] << " is " << c.got[i][0] << ", not "
                                  << c.want[i][0] << " or " << want2[i][0];
        single += once;
    }
    EXPECT_GE(single * 10, c.got.size() * 8) << single << " of " << c.got.size();
    // The middle of the face is not on an edge.
    EXPECT_EQ(at(before, kOverlayView / 2, kOverlayView / 2), at(after, kOverlayView / 2, kOverlayView / 2));
}

TEST_F(OverlayPixels, ACrackStageDoublesItsProductWithTheFaceAndGrey128LeavesItWithinOne) {
    renderer->setBreakingTextures({kit::solidImage(4, 4, {200, 100, 60, 255}), kit::solidImage(4, 4, {128, 128, 128, 255})});
    const auto [before, after] =
        draw(wall, [&] { renderer->drawBlockCracks(wall, kOverlayView, kOverlayView, kTarget[0], kTarget[1], kTarget[2], 0); });
    // The face of the target block: a block 3.5 away spans about 13 pixels around the middle.
    std::string requests;
    std::vector<std::array<int, 2>> probes;
    for (int y = kOverlayView / 2 - 5; y <= kOverlayView / 2 + 5; y += 2)
        for (int x = kOverlayView / 2 - 5; x <= kOverlayView / 2 + 5; x += 2) {
            probes.push_back({x, y});
            const auto d = at(before, x, y);
            requests += "cracks " + std::to_string(d[0]) + ' ' + std::to_string(d[1]) + ' ' + std::to_string(d[2]) + " 200 100 60\n";
        }
    const auto want = modelPixels(requests);
    ASSERT_EQ(want.size(), probes.size());
    for (size_t i = 0; i < probes.size(); ++i) {
        const auto got = at(after, probes[i][0], probes[i][1]);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[i][k], 1) << probes[i][0] << "," << probes[i][1];
    }
    EXPECT_NE(at(before, kOverlayView / 2, kOverlayView / 2), at(after, kOverlayView / 2, kOverlayView / 2));

    const auto [plain, grey] =
        draw(wall, [&] { renderer->drawBlockCracks(wall, kOverlayView, kOverlayView, kTarget[0], kTarget[1], kTarget[2], 1); });
    for (const auto& p : probes)
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(at(grey, p[0], p[1])[k], at(plain, p[0], p[1])[k], 1);
}

TEST_F(OverlayPixels, ALineBehindTheWallShowsOnlyWhenDrawnThroughWalls) {
    WorldRenderer::DebugLine line;
    line.ax = 6, line.ay = wall.y, line.az = 14;  // behind the wall (z 12..13)
    line.bx = 11, line.by = wall.y, line.bz = 14;
    line.r = 1, line.g = 0, line.b = 0, line.a = 1;
    line.width = 6;
    for (bool throughWalls : {false, true}) {
        SCOPED_TRACE(throughWalls);
        line.throughWalls = throughWalls;
        const auto [before, after] = draw(wall, [&] { renderer->drawDebugLines(wall, kOverlayView, kOverlayView, {line}); });
        const auto centre = at(after, kOverlayView / 2, kOverlayView / 2);
        if (throughWalls) EXPECT_EQ(centre, (std::array<int, 3>{255, 0, 0}));
        else EXPECT_EQ(before, after) << "hidden by the wall";
    }
}

TEST_F(OverlayPixels, AShadowDarkensTheFloorAtItsCentre) {
    Camera down;
    down.x = 8.5, down.y = 70, down.z = 8.5;
    down.pitch = 90;
    const auto [before, after] = frames(down, [&] { renderer->shadows.push_back({8.5, 64, 8.5, 1.0}); });
    const auto model = modelPixels(over(at(before, kOverlayView / 2, kOverlayView / 2), {0, 0, 0}, 0.65));
    ASSERT_EQ(model.size(), 1u);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(at(after, kOverlayView / 2, kOverlayView / 2)[k], model[0][k], 2);
    // Its rim fades out: a corner of the view is untouched.
    EXPECT_EQ(at(before, 0, 0), at(after, 0, 0));
}

TEST_F(OverlayPixels, ACloudOverheadIsItsTexelUnderFullSkyLightAt085) {
    Camera up;
    up.x = 8.5, up.y = 70, up.z = 8.5;
    up.pitch = -90;
    renderer->cloudsTexture = Texture(kit::solidImage(4, 4, {240, 220, 200, 255}), false);
    renderer->cloudChunks = 8;
    const auto [sky, clouded] = frames(up, [&] { renderer->clouds = true; });
    const std::array<int, 3> lm = fullSkyTexel();
    ASSERT_GT(lm[0], 0);
    const std::array<double, 3> texel{240 * lm[0] / 255.0, 220 * lm[1] / 255.0, 200 * lm[2] / 255.0};
    const auto model = modelPixels(over(at(sky, kOverlayView / 2, kOverlayView / 2), texel, 0.85));
    ASSERT_EQ(model.size(), 1u);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(at(clouded, kOverlayView / 2, kOverlayView / 2)[k], model[0][k], 1);
}

TEST_F(OverlayPixels, ARainStreakIsItsTintedTexelAt04) {
    Camera ahead;
    ahead.x = 8.5, ahead.y = 70, ahead.z = 4.5;
    ahead.pitch = 10;
    renderer->rainTexture = Texture(kit::solidImage(8, 8, {200, 210, 250, 255}), false);
    renderer->rainRadius = 3;
    const auto [dry, wet] = frames(ahead, [&] { renderer->raining = true; });
    const std::array<int, 3> lm = fullSkyTexel();
    const std::array<double, 3> tint{0.75, 0.8, 0.95}, t{200, 210, 250};
    std::array<double, 3> src{};
    for (size_t k = 0; k < 3; ++k) src[k] = t[k] * tint[k] * lm[k] / 255.0;
    const Changed c = changedPixels(dry, wet, [&](const auto& dst) { return over(dst, src, 0.4); });
    ASSERT_GE(c.where.size(), 20u) << "streaks in view";
    ASSERT_EQ(c.want.size(), c.got.size());
    // Where two streaks cross the pixel has both; every other changed pixel has one.
    size_t single = 0;
    for (size_t i = 0; i < c.got.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < 3; ++k) match &= std::abs(c.got[i][k] - c.want[i][k]) <= 1;
        single += match;
    }
    EXPECT_GE(single * 10, c.got.size() * 8) << single << " of " << c.got.size();
}

}  // namespace
}  // namespace drovik
