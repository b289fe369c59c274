// The "lod" program on Mesa through the renderer: a flat grass top's pixel against Python's
// texel x tint x light-map texel with the horizon fog, no background along the seams of tiles
// 2,000 blocks away, the hole under the loaded chunks (walls and land cut away, water dark) and
// its rim, where far terrain reaches under the chunks' edge; the renderer's meshes against
// buildTileMesh's drawn whole, the same picture in fewer triangles, on hills and lakes and on
// every surface kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include <cstring>
#include <numbers>
#include <optional>

#include "client/render/gl/gl_resources.h"
#include "client/render/gl/matrices.h"
#include "client/render/world/camera_view.h"
#include "tests/client/render/floor_draw.h"
#include "tests/client/render/lod/lod_quad_pixels.h"
#include "tests/client/render/lod/lod_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

constexpr int kSize = 64;
constexpr std::array<uint8_t, 4> kClear{255, 0, 255, 255};
const std::array<uint8_t, 4> kLight{230, 210, 190, 255};
const std::array<float, 3> kFog{0.3f, 0.5f, 0.7f};

class LodProgram : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        models = lodtest::flatModels();
        // The light map: every texel dark but (15, 0), sky light 15 and block light 0.
        Image map = kit::solidImage(16, 16, {10, 20, 30, 255});
        std::copy(kLight.begin(), kLight.end(), map.pixels.begin() + 15 * 4);
        lightMap = Texture(map, false);
    }
    void TearDown() override {
        renderer.reset();
        lightMap = Texture();
        models.reset();
        GlTest::TearDown();
    }
    LodRenderer& make(std::function<int(int, int)> height, LodOptions options) {
        // Nothing of the biomes asked for is recorded: no test here reads the rows.
        auto terrain = std::make_shared<lodtest::FixedTerrain>(std::move(height), nullptr, false);
        return make(lodtest::surfaceOver(std::move(terrain)), options);
    }
    LodRenderer& make(std::shared_ptr<const worldgen::LodSurface> surface, LodOptions options) {
        pool = std::make_unique<PriorityPool>(2);
        renderer = std::make_unique<LodRenderer>(std::move(surface), *pool, *models);
        renderer->jobSink = jobs.sink();
        renderer->clock = [] { return int64_t(0); };
        renderer->configure(options);
        return *renderer;
    }
    // Updates until every tile the camera wants is built and uploaded.
    void settle(const Camera& c, int viewDistance) {
        for (int i = 0; i < 6; ++i) {
            renderer->update(c.x, c.z, viewDistance, 1e6);
            if (jobs.jobs.empty() && renderer->inFlight() == 0) break;
            jobs.runAll();
        }
        ASSERT_EQ(renderer->inFlight(), 0);
    }
    // A camera's place and direction.
    struct Pose {
        double x, y, z;
        float yaw, pitch;
    };
    // Each pose drawn at view distance 4 by the renderer that prepare(i) makes for pose i, once its
    // tiles are settled; the pictures, and the triangles drawn added to `triangles`.
    std::vector<std::vector<uint8_t>> drawPoses(const std::vector<Pose>& poses,
                                                const std::function<LodRenderer&(size_t)>& prepare, int64_t& triangles) {
        std::vector<std::vector<uint8_t>> out;
        for (size_t i = 0; i < poses.size(); ++i) {
            LodRenderer& r = prepare(i);
            Camera c;
            c.x = poses[i].x, c.y = poses[i].y, c.z = poses[i].z;
            c.yaw = poses[i].yaw, c.pitch = poses[i].pitch;
            settle(c, 4);
            out.push_back(draw(c, 4, 4, -1));
            triangles += r.stats().triangles;
        }
        return out;
    }
    std::vector<uint8_t> draw(const Camera& c, int viewDistance, int fogStartChunks, int holeRadius2) {
        glViewport(0, 0, kSize, kSize);
        glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        models->uploadTextures();
        renderer->update(c.x, c.z, viewDistance, 1e6);  // a frame of its own: tiles are listed once a frame
        const int chunkX = int(std::floor(c.x)) >> 4, chunkZ = int(std::floor(c.z)) >> 4;
        renderer->render(cameraView(c), c.fov, 1.0f, c.x, c.y, c.z, viewDistance, kFog, {1e9f, 2e9f}, lightMap.id(),
                         fogStartChunks, chunkX, chunkZ, holeRadius2);
        return gltest::readPixels(0, 0, kSize, kSize);
    }
    static std::array<uint8_t, 4> at(const std::vector<uint8_t>& px, int x, int y) {
        const size_t i = (size_t(y) * kSize + size_t(x)) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }

    std::unique_ptr<BlockModels> models;
    Texture lightMap;
    std::unique_ptr<PriorityPool> pool;
    std::unique_ptr<LodRenderer> renderer;
    lodtest::JobRecorder jobs;
};

std::array<int, 3> pythonTop(const std::string& line) {
    const std::string command = std::string("echo '") + line + "' | python3 '" + DROVIK_SOURCE_DIR +
                                "/tests/client/render/lod/lod_program_oracle.py'";
    std::array<int, 3> px{-1, -1, -1};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%d %d %d", &px[0], &px[1], &px[2]) != 3) px = {-1, -1, -1};
        pclose(pipe);
    }
    return px;
}

TEST_F(LodProgram, AFlatGrassTopIsTexelTimesTintTimesTheLightMapsSkyTexelFogged) {
    LodRenderer& r = make([](int, int) { return 70; }, {true, 64, 1});
    Camera c;
    c.x = 16.5, c.y = 370, c.z = 16.5;
    c.pitch = 90;
    settle(c, 0);
    const std::vector<uint8_t> px = draw(c, 0, 0, -1);
    EXPECT_GT(r.stats().tilesDrawn, 0);
    // The pixel under the camera lies on the diagonal of tile (0, 0, 0)'s one top, a rectangle of
    // one colour from (0, 0) to (32, 32); its distance is interpolated along the diagonal between
    // the distances of the corners (0, 0) and (32, 32).
    const double H = 300, d0 = std::sqrt(2 * 16.5 * 16.5 + H * H), d1 = std::sqrt(2 * 15.5 * 15.5 + H * H);
    const double dist = d0 + (d1 - d0) * 16.5 / 32.0;
    const auto texel = lodtest::materialColour(kLodGrassTop);
    std::ostringstream in;
    in.precision(10);
    in << int(texel[0]) << ' ' << int(texel[1]) << ' ' << int(texel[2]) << ' ' << int(texel[3]) << " 120 200 80 "
       << int(kLight[0]) << ' ' << int(kLight[1]) << ' ' << int(kLight[2]) << ' ' << dist << " 0 1024 1e9 2e9 " << kFog[0]
       << ' ' << kFog[1] << ' ' << kFog[2];
    const std::array<int, 3> want = pythonTop(in.str());
    ASSERT_NE(want[0], -1) << "no answer from Python";
    const auto got = at(px, 32, 32);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(int(got[size_t(i)]), want[size_t(i)], 1) << i;
    // Fogged for real: the unfogged colour is well apart.
    EXPECT_GT(std::abs(int(got[0]) - int(std::lround(texel[0] * 120.0 / 255 * kLight[0] / 255))), 10);
}

TEST_F(LodProgram, NeighbouringTopsShowNoBackgroundAlongTheirSeams2000BlocksAway) {
    LodRenderer& r = make([](int, int) { return 70; }, {true, 256, 1});
    // Looking east along the seam z = 0 of two rows of tiles, down at the ground 2,000 blocks away
    // through a narrow view; the tile seam x = 2048 crosses the picture too.
    Camera c;
    c.x = 0, c.y = 75, c.z = 0;
    c.yaw = -90;
    c.pitch = float(std::atan(5.0 / 2000.0) * 180.0 / 3.14159265358979);
    c.fov = 2;
    settle(c, 8);
    const std::vector<uint8_t> px = draw(c, 8, 8, -1);
    EXPECT_GT(r.stats().tilesDrawn, 1);
    int terrain = 0;
    for (int y = 0; y < kSize / 2; ++y)
        for (int x = 0; x < kSize; ++x) {
            const auto p = at(px, x, y);
            EXPECT_NE(p, kClear) << "background at " << x << ", " << y;
            terrain += p != kClear;
        }
    EXPECT_EQ(terrain, kSize * kSize / 2);
}

TEST_F(LodProgram, UnderTheChunksWallsAndLandAreCutAwayAndWaterIsDarkGrey) {
    // Land at 100 west of x 0, open water east of it: an east-facing wall from 100 down to 63.
    LodRenderer& r = make([](int x, int) { return x < 0 ? 100 : 40; }, {true, 64, 1});
    Camera c;
    c.x = 40, c.y = 150, c.z = 8;
    c.yaw = 90;  // towards -x
    c.pitch = 60;
    settle(c, 0);
    const std::vector<uint8_t> open = draw(c, 0, 1000, -1);
    const std::vector<uint8_t> hole = draw(c, 0, 1000, 400);  // 20 chunks: everything in view
    EXPECT_GT(r.stats().tilesDrawn, 0);
    int dark = 0, cut = 0, darkOpen = 0, clearOpen = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const auto p = at(hole, x, y), q = at(open, x, y);
            const bool grey = std::abs(p[0] - 17) <= 1 && p[0] == p[1] && p[1] == p[2];
            EXPECT_TRUE(grey || p == kClear) << x << ", " << y;
            dark += grey;
            cut += p == kClear;
            darkOpen += std::abs(q[0] - 17) <= 1 && q[0] == q[1] && q[1] == q[2];
            clearOpen += q == kClear;
        }
    EXPECT_GT(dark, 200);  // the water near the camera
    EXPECT_GT(cut, 200);   // the wall and the land beyond it
    EXPECT_EQ(darkOpen, 0);
    EXPECT_EQ(clearOpen, 0);
}

TEST_F(LodProgram, TheRimKeepsFarTerrainAtTheCirclesEdge) {
    // Low detail: tiles 256 blocks wide, so that no tile edge (with its skirt, which would show
    // through the cut-away tops) runs along the chunk's edges.
    LodRenderer& r = make([](int, int) { return 70; }, {true, 64, 0});
    // Straight down over the middle of chunk (2, 2), which alone is drawn as chunks: its edges
    // fall near columns 16 and 48 of the picture, half a block a pixel.
    Camera c;
    c.x = 40, c.z = 40;
    c.y = 70 + 16.0 / std::tan(35.0 * 3.14159265358979 / 180.0);
    c.pitch = 90;
    settle(c, 0);
    const std::vector<uint8_t> px = draw(c, 0, 1000, 0);
    EXPECT_GT(r.stats().tilesDrawn, 0);
    // Along the middle row and column the cut-away run is the chunk (32 pixels) less the rim on
    // either side, which keeps the far terrain (lit as everywhere else, not dark) under the
    // chunks' edge so that no gap opens between the two.
    for (bool alongX : {true, false}) {
        SCOPED_TRACE(alongX ? "row" : "column");
        auto pixel = [&](int i) { return alongX ? at(px, i, 32) : at(px, 32, i); };
        int first = -1, last = -1;
        for (int i = 0; i < kSize; ++i)
            if (pixel(i) == kClear) {
                if (first < 0) first = i;
                last = i;
            }
        ASSERT_GE(first, 0);
        for (int i = first; i <= last; ++i) EXPECT_EQ(pixel(i), kClear) << i;
        EXPECT_GE(first, 17);
        EXPECT_LE(last, 46);
        EXPECT_GE(last - first + 1, 24);
        for (int i : {first - 2, first - 1, last + 1, last + 2}) EXPECT_EQ(pixel(i), at(px, 2, 2)) << i;
    }
}

// The pixels of the renderer's meshes against those of buildTileMesh's drawn whole, views by
// views: how many of the pixels are more than 3 of 255 apart, and how many show terrain.
struct Comparison {
    size_t pixels = 0, apart = 0, terrain = 0;
};
Comparison compare(const std::vector<std::vector<uint8_t>>& old, const std::vector<std::vector<uint8_t>>& now) {
    Comparison c;
    for (size_t f = 0; f < old.size(); ++f)
        for (size_t i = 0; i + 4 <= old[f].size(); i += 4) {
            int most = 0;
            for (size_t k = 0; k < 3; ++k) most = std::max(most, std::abs(int(old[f][i + k]) - int(now[f][i + k])));
            ++c.pixels;
            c.apart += most > 3;
            c.terrain += !(old[f][i] == kClear[0] && old[f][i + 1] == kClear[1] && old[f][i + 2] == kClear[2]);
        }
    return c;
}

// Hills with flat plateaus at 78 and lakes below the sea, seen from 8 places and directions:
// the tiles as buildTileMesh makes them, drawn whole, against the renderer's own (tops merged
// across rows, the ground of a wall one quad, only the facing groups the camera can see): far
// fewer triangles, the same picture within 3 of 255 on 99.5 % of the pixels.
TEST_F(LodProgram, FacingGroupsAndMergedTopsDrawFewerTrianglesForTheSamePicture) {
    const auto height = [](int x, int z) {
        const int h = 66 + int(std::lround(16 * std::sin(x / 61.0) * std::cos(z / 47.0) + 5 * std::sin((x + 2 * z) / 23.0)));
        return std::min(h, 78);
    };
    std::vector<Pose> views;
    for (int i = 0; i < 8; ++i) views.push_back({300.0 * std::cos(i * 0.8), 110, 200.0 * std::sin(i * 1.3), i * 45.0f, i % 2 ? 4.0f : 25.0f});
    auto frames = [&](bool grouped, int64_t& triangles) {
        return drawPoses(views, [&](size_t) -> LodRenderer& {
            LodRenderer& r = make(height, {true, 64, 0});
            r.ungroupedMeshes = !grouped;
            return r;
        }, triangles);
    };
    int64_t before = 0, after = 0;
    const auto old = frames(false, before);
    const auto now = frames(true, after);
    const Comparison c = compare(old, now);
    std::printf("triangles %lld before, %lld after; %zu of %zu pixels more than 3 apart; %zu pixels of terrain\n",
                static_cast<long long>(before), static_cast<long long>(after), c.apart, c.pixels, c.terrain);
    EXPECT_GT(c.terrain, c.pixels / 3);
    EXPECT_LE(double(c.apart), 0.005 * double(c.pixels));
    EXPECT_LT(double(after), 0.75 * double(before));
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// Heights of steep hills; the biome by region of 48 columns, each of another surface kind.
std::shared_ptr<worldgen::LodTerrain> kindsTerrain() {
    return std::make_shared<lodtest::FixedTerrain>(
        [](int x, int z) {
            return 90 + int(std::lround(34 * std::sin(x / 37.0) * std::cos(z / 29.0) + 9 * std::sin((x - 3 * z) / 13.0)));
        },
        [](int x, int z) { return uint16_t(((x >> 3) + 3 * (z >> 3)) & 7); }, false);
}

// Every surface kind's walls (grass with trees, sand, badlands, snowy grass, stone, mushroom
// fields, gravel, snow all through) on steep hills, their ground one quad a wall whose stripes
// the program works out, seen from 8 places and directions: the same picture as the stripes of
// buildTileMesh drawn whole, within 3 of 255 on 99.5 % of the pixels.
TEST_F(LodProgram, TheGroundOfEveryKindIsOneQuadAWallWithTheSamePicture) {
    std::vector<worldgen::LodSurfaceEntry> entries(8);
    const uint8_t kinds[8] = {0, 1, 2, 0, 4, 5, 6, 1};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].kind = kinds[i];
        entries[i].temperature = i == 3 || i == 7 ? -1.0f : 0.8f;  // snowy grass, and snow all through
        entries[i].grass = {uint8_t(100 + 15 * i), 190, 80};
        entries[i].foliage = {60, 150, uint8_t(40 + 10 * i)};
    }
    std::vector<worldgen::LodTrees> trees(8);
    trees[0] = {6.0f, 1, 5};
    trees[5] = {4.0f, 3, 7};
    const auto surface = std::make_shared<const worldgen::LodSurface>(kindsTerrain(), entries, trees);
    std::vector<Pose> views;
    for (int i = 0; i < 8; ++i) views.push_back({260.0 * std::cos(i * 0.9), 140, 240.0 * std::sin(i * 1.1), i * 45.0f + 20.0f, i % 2 ? 6.0f : 20.0f});
    auto frames = [&](bool grouped, int64_t& triangles) {
        return drawPoses(views, [&](size_t) -> LodRenderer& {
            LodRenderer& r = make(surface, {true, 64, 0});
            r.ungroupedMeshes = !grouped;
            return r;
        }, triangles);
    };
    int64_t before = 0, after = 0;
    const auto old = frames(false, before);
    const auto now = frames(true, after);
    const Comparison c = compare(old, now);
    std::printf("triangles %lld before, %lld after; %zu of %zu pixels more than 3 apart; %zu pixels of terrain\n",
                static_cast<long long>(before), static_cast<long long>(after), c.apart, c.pixels, c.terrain);
    EXPECT_GT(c.terrain, c.pixels / 3);
    EXPECT_LE(double(c.apart), 0.005 * double(c.pixels));
    EXPECT_LT(double(after), 0.75 * double(before));
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// The quads of the renderer's last draws, camera-relative and grown as the program's vertex
// stage grows them against cracks, and each one's page << 32 | first vertex.
void drawnQuads(const LodRenderer& r, std::vector<std::array<float, 3>>& positions, std::vector<uint64_t>& keys) {
    positions = lodtest::drawnPositions(r, true);
    keys = lodtest::drawnQuads(r);
}

// Which quads give at least one pixel of a kSize x kSize view.
std::vector<bool> quadsGivingAPixel(const std::vector<std::array<float, 3>>& positions, const Matrix4f& viewProj) {
    return lodtest::quadsGivingAPixel(positions, viewProj.m.data(), kSize, kSize);
}

// Ridged hills, valleys and lakes at Low and Medium detail, from cameras down in a valley, at
// hill height and over the hills, with the hole under the loaded chunks as the game passes it:
// each view drawn with the facing groups alone and with the horizon. The horizon leaves out a
// good share of the triangles; the pictures are the same within 3 of 255 on 99.5 % of the
// pixels, and every quad that gives a pixel without the horizon (each drawn in a colour of its
// own) is drawn with it.
TEST_F(LodProgram, TheHorizonLeavesOutOnlyWhatNearerGroundHidesForTheSamePicture) {
    const auto height = [](int x, int z) {
        const double ridge = 1 - std::abs(std::sin(x / 97.0 + 0.6 * std::cos(z / 131.0)));
        return int(std::lround(58 + 55 * ridge * ridge + 7 * std::sin((x - 2 * z) / 41.0)));
    };
    struct View {
        double x, y, z;
        float yaw, pitch;
        int detail, radius;
        const char* name;
    };
    const View views[] = {
        {40, 75, 30, 30, 2, 0, 64, "in a valley, Low"},    {-60, 75, 10, 200, 0, 1, 48, "in a valley, Medium"},
        {150, 112, -90, 120, 4, 0, 64, "at hill height"},   {-30, 112, 140, 290, 6, 1, 48, "at hill height, Medium"},
        {20, 170, -20, 60, 12, 0, 64, "over the hills"},    {90, 230, 60, 250, 18, 0, 96, "high over the hills"},
    };
    constexpr int kViewDistance = 4;
    int64_t without = 0, with = 0, withCoarse = 0;
    size_t pixelQuads = 0, leftOut = 0;
    std::vector<std::vector<uint8_t>> old, now, nowCoarse;
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        LodRenderer& r = make(height, {true, v.radius, v.detail});
        Camera c;
        c.x = v.x, c.y = v.y, c.z = v.z;
        c.yaw = v.yaw, c.pitch = v.pitch;
        settle(c, kViewDistance);
        r.noHorizon = true;
        old.push_back(draw(c, kViewDistance, kViewDistance, kViewDistance * kViewDistance));
        without += r.stats().triangles;
        std::vector<std::array<float, 3>> positions;
        std::vector<uint64_t> keys;
        drawnQuads(r, positions, keys);
        r.noHorizon = false;
        const float near = std::max(2.0f, kViewDistance * 16.0f * 0.4f), far = float(r.lodRadius()) * 16.0f * 1.5f + 4096.0f;
        const Matrix4f viewProj = Matrix4f::perspective(c.fov * float(std::numbers::pi / 180.0), 1.0f, near, far) * cameraView(c);
        const std::vector<bool> seen = quadsGivingAPixel(positions, viewProj);
        // The horizon as the renderer walks it, then with its rows and second looks.
        for (const bool fine : {false, true}) {
            SCOPED_TRACE(fine ? "rows and second looks" : "as the renderer walks it");
            r.fineHorizon = fine;
            std::vector<uint8_t> picture = draw(c, kViewDistance, kViewDistance, kViewDistance * kViewDistance);
            (fine ? with : withCoarse) += r.stats().triangles;
            std::vector<std::array<float, 3>> keptPositions;
            std::vector<uint64_t> kept;
            drawnQuads(r, keptPositions, kept);
            std::sort(kept.begin(), kept.end());
            size_t viewLeftOut = 0;
            for (size_t q = 0; q < seen.size() && q < keys.size(); ++q) {
                if (!seen[q]) continue;
                pixelQuads += fine;
                viewLeftOut += !std::binary_search(kept.begin(), kept.end(), keys[q]);
            }
            EXPECT_EQ(viewLeftOut, 0u) << "quads that give a pixel left out";
            leftOut += viewLeftOut;
            (fine ? now : nowCoarse).push_back(std::move(picture));
        }
        r.fineHorizon = false;
    }
    const Comparison cmp = compare(old, now), coarse = compare(old, nowCoarse);
    std::printf("triangles %lld with the facing groups alone, %lld with the horizon (%.3f), %lld with its rows and second looks "
                "(%.3f); %zu and %zu of %zu pixels more than 3 apart; %zu pixels of terrain; %zu quads give a pixel, %zu of them "
                "left out\n",
                static_cast<long long>(without), static_cast<long long>(withCoarse),
                double(withCoarse) / double(std::max<int64_t>(without, 1)), static_cast<long long>(with),
                double(with) / double(std::max<int64_t>(without, 1)), coarse.apart, cmp.apart, cmp.pixels, cmp.terrain, pixelQuads,
                leftOut);
    EXPECT_GT(cmp.terrain, cmp.pixels / 3);
    EXPECT_LE(double(cmp.apart), 0.005 * double(cmp.pixels));
    EXPECT_LE(double(coarse.apart), 0.005 * double(coarse.pixels));
    EXPECT_LT(double(withCoarse), 0.9 * double(without));
    EXPECT_LE(with, withCoarse);
}

// A horizon walk started early on the renderer's worker: the render with the same inputs uses
// it, any other render (another camera, the switches changed, the tiles changed since, a second
// render of the frame) walks its own; each draws the same blocks and picture as a render that
// walked its horizon itself.
TEST_F(LodProgram, AWalkStartedEarlyServesOnlyItsOwnRenderAndLeavesOutTheSameBlocks) {
    const auto height = [](int x, int z) {
        const double ridge = 1 - std::abs(std::sin(x / 97.0 + 0.6 * std::cos(z / 131.0)));
        return int(std::lround(58 + 55 * ridge * ridge + 7 * std::sin((x - 2 * z) / 41.0)));
    };
    constexpr int kViewDistance = 4, kHole = kViewDistance * kViewDistance;
    LodRenderer& r = make(height, {true, 64, 0});
    Camera c;
    c.x = 150, c.y = 112, c.z = -90, c.yaw = 120, c.pitch = 4;
    settle(c, kViewDistance);
    const int chunkX = int(std::floor(c.x)) >> 4, chunkZ = int(std::floor(c.z)) >> 4;
    auto start = [&](const Camera& at) {
        r.startHorizon(cameraView(at), at.fov, 1.0f, at.x, at.y, at.z, kViewDistance, chunkX, chunkZ, kHole);
    };
    auto render = [&] {
        glViewport(0, 0, kSize, kSize);
        glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        r.render(cameraView(c), c.fov, 1.0f, c.x, c.y, c.z, kViewDistance, kFog, {1e9f, 2e9f}, lightMap.id(), kViewDistance,
                 chunkX, chunkZ, kHole);
        return gltest::readPixels(0, 0, kSize, kSize);
    };
    struct Drawn {
        std::vector<uint64_t> masks;
        std::vector<std::array<uint32_t, 3>> draws;
        std::vector<uint8_t> picture;
        int hidden = 0;
    };
    auto drawn = [&](std::vector<uint8_t> picture) {
        Drawn d;
        for (const LodHorizonTile& t : r.lastHorizonTiles()) {
            d.masks.push_back(t.shown);
            d.masks.insert(d.masks.end(), t.groups.begin(), t.groups.end());
        }
        for (const LodDraw& draw : r.lastDraws()) d.draws.push_back({uint32_t(draw.page), draw.firstVertex, draw.vertexCount});
        d.picture = std::move(picture);
        d.hidden = r.stats().blocksHidden;
        return d;
    };
    models->uploadTextures();
    r.update(c.x, c.z, kViewDistance, 1e6);
    const Drawn own = drawn(render());
    ASSERT_EQ(r.stats().horizonWaitMs, -1.0);
    ASSERT_GT(own.hidden, 0) << "the view must hide some blocks";

    Camera moved = c, turned = c;
    moved.x += 1;
    turned.yaw += 10;
    struct Case {
        const char* name;
        std::function<void()> before;  // after update, before render
        bool used;
    };
    const Case cases[] = {
        {"the same inputs", [&] { start(c); }, true},
        {"the camera a block away", [&] { start(moved); }, false},
        {"the camera turned", [&] { start(turned); }, false},
        {"the rows and second looks switched on after", [&] { r.fineHorizon = false; start(c); r.fineHorizon = true; }, false},
        {"an update after", [&] { start(c); r.update(c.x, c.z, kViewDistance, 1e6); }, false},
        {"the draw list made again after", [&] { start(c); r.buildDrawList(); }, false},
        {"started twice", [&] { start(moved); start(c); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        r.update(c.x, c.z, kViewDistance, 1e6);
        k.before();
        const Drawn d = drawn(render());
        EXPECT_EQ(r.stats().horizonWaitMs >= 0, k.used);
        EXPECT_EQ(d.masks, own.masks);
        EXPECT_EQ(d.draws, own.draws);
        EXPECT_EQ(d.hidden, own.hidden);
        EXPECT_TRUE(d.picture == own.picture);
        // The frame drawn again walks its own horizon.
        const Drawn again = drawn(render());
        EXPECT_EQ(r.stats().horizonWaitMs, -1.0);
        EXPECT_EQ(again.masks, own.masks);
    }
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// Gentle hills with plateaus whose grass tint wanders by a step or two from biome to biome (a
// biome every 4 columns): tops of one height whose colours differ by less than the picture shows.
std::shared_ptr<worldgen::LodTerrain> tintedHills() {
    return std::make_shared<lodtest::FixedTerrain>(
        [](int x, int z) {
            return std::min(74, 68 + int(std::lround(7 * std::sin(x / 53.0) * std::cos(z / 41.0) + 2 * std::sin((x + z) / 17.0))));
        },
        [](int x, int z) { return uint16_t(((x >> 2) + 3 * (z >> 2)) & 3); }, false);
}

// The tops joined within the tolerance against tops joined only where their colours are the
// same, on tinted gentle hills from 6 places and directions: the same picture within 3 of 255 on
// 99.5 % of the pixels, in fewer triangles.
TEST_F(LodProgram, TopsJoinedWithinTheToleranceDrawTheSamePictureAsExactTops) {
    std::vector<worldgen::LodSurfaceEntry> entries(4);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].kind = 0;
        entries[i].temperature = 0.8f;
        entries[i].grass = {uint8_t(118 + i), uint8_t(200 - (i & 1)), uint8_t(80 + i / 2)};
        entries[i].water = {40, 80, 200};
    }
    const auto surface =
        std::make_shared<const worldgen::LodSurface>(tintedHills(), entries, std::vector<worldgen::LodTrees>{});
    const std::vector<Pose> views = {{40, 90, 30, 30, 10}, {-60, 82, 10, 200, 4}, {150, 120, -90, 120, 25},
                                     {-30, 100, 140, 290, 15}, {20, 160, -20, 60, 35}, {90, 76, 60, 250, 2}};
    const int details[] = {1, 1, 0, 1, 0, 1};
    auto frames = [&](bool exact, int64_t& triangles) {
        return drawPoses(views, [&](size_t i) -> LodRenderer& {
            LodRenderer& r = make(surface, {true, 64, details[i]});
            r.exactTops = exact;
            return r;
        }, triangles);
    };
    int64_t before = 0, after = 0;
    const auto old = frames(true, before);
    const auto now = frames(false, after);
    const Comparison c = compare(old, now);
    std::printf("triangles %lld with exact tops, %lld joined (%.3f); %zu of %zu pixels more than 3 apart; %zu pixels of terrain\n",
                static_cast<long long>(before), static_cast<long long>(after), double(after) / double(std::max<int64_t>(before, 1)),
                c.apart, c.pixels, c.terrain);
    EXPECT_GT(c.terrain, c.pixels / 3);
    EXPECT_LE(double(c.apart), 0.005 * double(c.pixels));
    EXPECT_LT(double(after), 0.9 * double(before));
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// Rolling hills with ridges of several sizes and lakes under the sea, seen at the client's window
// size (854 x 480, 70 degrees) toward the horizon from just over the ground (where the far ground
// is ridges behind ridges) up to hill height, out to 256 chunks: the selection's screen rule at
// its default bound (tiles drawn with coarser cells where each cell comes out under about a pixel)
// against the distance rule alone, the same picture within 3 of 255 on 99.5 % of the pixels in
// fewer tiles and triangles. The renderer of the rule is given the picture as the world renderer
// gives it (viewFrom), the other is not: by the distance rule alone.
TEST_F(LodProgram, TheScreenRuleDrawsCoarserFarGroundForTheSamePictureAtTheWindowsSize) {
    constexpr int kWidth = 854, kHeight = 480;
    const auto height = [](int x, int z) {
        return 64 + int(std::lround(18 * std::sin(x / 173.0) * std::cos(z / 131.0) + 7 * std::sin((x + 2 * z) / 41.0) +
                                    3 * std::cos((3 * x - z) / 13.0)));
    };
    std::optional<gltest::OffscreenTarget> target(std::in_place, kWidth, kHeight);
    ASSERT_TRUE(target->complete());
    const std::vector<Pose> views = {{0, 72, 0, 30, 1}, {400, 96, -300, 160, 4}, {-250, 130, 200, 250, 2}, {120, 80, 500, 320, 3}};
    constexpr int kViewDistance = 4;
    const float aspect = float(kWidth) / float(kHeight);
    auto picture = [&](LodRenderer& r, const Camera& c) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        models->uploadTextures();
        r.update(c.x, c.z, kViewDistance, 1e6);
        const int chunkX = int(std::floor(c.x)) >> 4, chunkZ = int(std::floor(c.z)) >> 4;
        r.render(cameraView(c), c.fov, aspect, c.x, c.y, c.z, kViewDistance, kFog, {1e9f, 2e9f}, lightMap.id(), kViewDistance,
                 chunkX, chunkZ, kViewDistance * kViewDistance);
        return gltest::readPixels(0, 0, kWidth, kHeight);
    };
    std::vector<std::vector<uint8_t>> old, now;
    int64_t before = 0, after = 0;
    size_t tilesBefore = 0, tilesAfter = 0;
    const double pixelsPerRadian = kHeight / 2.0 / std::tan(35.0 * std::numbers::pi / 180.0);
    for (const Pose& v : views)
        for (const bool rule : {false, true}) {
            SCOPED_TRACE(rule ? "the screen rule" : "the distance rule alone");
            LodRenderer& r = make(height, {true, 256, 1});
            Camera c;
            c.x = v.x, c.y = v.y, c.z = v.z, c.yaw = v.yaw, c.pitch = v.pitch;
            if (rule) r.viewFrom(c.fov, kHeight, c.y);
            EXPECT_NEAR(r.screenRule().pixelsPerRadian, rule ? pixelsPerRadian : 0.0, 1e-6);
            settle(c, kViewDistance);
            (rule ? now : old).push_back(picture(r, c));
            (rule ? after : before) += r.stats().triangles;
            (rule ? tilesAfter : tilesBefore) += size_t(r.stats().tilesDrawn);
            EXPECT_TRUE(r.selectionBuilt());
        }
    target.reset();
    const Comparison c = compare(old, now);
    std::printf("triangles %lld by the distance rule alone in %zu tiles, %lld with the screen rule in %zu (%.3f); %zu of %zu "
                "pixels more than 3 apart; %zu pixels of terrain\n",
                static_cast<long long>(before), tilesBefore, static_cast<long long>(after), tilesAfter,
                double(after) / double(std::max<int64_t>(before, 1)), c.apart, c.pixels, c.terrain);
    EXPECT_GT(c.terrain, c.pixels / 3);
    EXPECT_LE(double(c.apart), 0.005 * double(c.pixels));
    EXPECT_LT(after, before);
    EXPECT_LT(tilesAfter, tilesBefore);
}

}  // namespace
}  // namespace drovik
