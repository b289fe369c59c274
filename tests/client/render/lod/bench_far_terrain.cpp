// Figures for far terrain on the kit's world generation: tile selection per detail and LOD
// distance, the mesh builder on flat, hilly and water tiles, tiles built per second on eight
// workers, and frames of a flying camera at render distance 12 and LOD distance 256: the tiles
// drawn whole, by their facing groups alone, with the horizon that leaves out what nearer ground
// hides (with its walk's cost, and in the first view the quads giving a pixel it keeps and what a
// horizon that knew the picture would draw), and with the horizon walked as before its rows and
// second looks (LodHorizon::fine false); these select tiles by the distance rule alone, and one more
// flight flies as the renderer draws (the horizon and the selection's screen rule). Before them,
// the screen rule's curve on the first view: triangles against pixels apart from the distance
// rule's picture, at several bounds. `--settled`: only the first view of each mesh; `--selection
// [bounds]`: only the curve; `--draws [frames]`: only the frames' triangles drawn again as the
// floor, over the frame's ranges and with the "lod" program's values handed on; `--program
// [frames]`: only the "lod" program as it was (seven slots) against now (three), with pictures.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "client/app/core/task_pool.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/matrices.h"
#include "client/render/lod/lod_renderer.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"
#include "tests/client/render/blocks/model_test_support.h"
#include "tests/client/render/floor_draw.h"
#include "tests/client/render/lod/lod_program_seven_slots.h"
#include "tests/client/render/lod/lod_quad_pixels.h"
#include "tests/client/render/lod/lod_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"
#include "tests/kit/kit_worldgen.h"

#include <GLFW/glfw3.h>

using namespace drovik;

namespace {

using Clock = std::chrono::steady_clock;
// The steady clock never steps back, so a span is never negative. The result is in fractional
// milliseconds of wall time; the CPU figures come from floortest::threadCpuMs instead and count
// the calling thread alone.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Updates from the first view until every tile it wants is built and uploaded (at most three
// minutes); the seconds it took.
double settleFirstView(LodRenderer& r) {
    // Reaching the three-minute limit is not reported as a failure: the caller gets about 180 back
    // and goes on with whatever tiles are there, so a settle time near 180 in the output means the
    // figures after it come from an unfinished view.
    const auto settling = Clock::now();
    for (bool settled = false; !settled && msSince(settling) < 180000.0;) {
        // The camera stands at x 0, z 100, and the last argument is a budget of 100 ms where the
        // flights give 0.75, so uploads hardly hold the settling back. inFlight is asked after the
        // update, since the update is what requests the view's tiles: asked before it, a fresh
        // renderer could look settled with nothing built.
        r.update(0, 100, 12, 100.0);
        settled = r.inFlight() == 0;
        if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return msSince(settling) / 1000.0;
}

// Makes a tile's samples by asking `cell` for every position from -1 to 33 on both axes: the
// mesh's 32 cells with one row before and two after them, so neighbours across the tile's edge
// exist. The order is rows of z with x running fastest, so cell (x, z) lies at (z + 1) * 35 + x +
// 1; cell (0, 0) is sample 36.
worldgen::LodTile grid(std::function<worldgen::LodSample(int, int)> cell) {
    worldgen::LodTile t;
    t.side = 35;
    for (int r = 0; r < 35; ++r)
        for (int k = 0; k < 35; ++k) t.samples.push_back(cell(k - 1, r - 1));
    return t;
}

// Times the mesh builder alone on three made-up tiles. It needs neither the generator nor a GL
// context, which is why main can call it before either exists.
void meshFigures() {
    LodMaterials m{};
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint16_t(i + 1);
    // Ground without trees or water: top and ground are the same height, and the fields not set
    // here keep their defaults. The hilly and water cases start from it and change only what they
    // need.
    auto land = [](int h) {
        worldgen::LodSample s;
        s.top = s.ground = int16_t(h);
        s.colour = {120, 190, 80};
        return s;
    };
    struct Case {
        const char* name;
        worldgen::LodTile tile;
    };
    Case cases[] = {
        {"flat", grid([&](int, int) { return land(70); })},
        {"hilly", grid([&](int x, int z) {
             // The two waves sum to between -32 and 32, so heights stay within 48 to 112 and fit
             // int16_t easily. The cast drops the fraction towards zero: at (0, 0) the sum is 14
             // and the ground stands at 94.
             worldgen::LodSample s = land(80 + int(18 * std::sin(x * 0.45) + 14 * std::cos(z * 0.37)));
             // A tree stands where the sum divides by 11, which is one cell in every eleven along
             // a row since 7 and 11 share no factor. It raises the top alone: at (0, 0) the ground
             // stays 94 and the top becomes 99. The border's negative coordinates work too, as a
             // remainder of zero has no sign.
             if ((x * 7 + z * 3) % 11 == 0) s.treeKind = 1, s.treeHeight = 5, s.top = int16_t(s.top + 5);
             return s;
         })},
        {"water", grid([&](int, int) {
             worldgen::LodSample s = land(40);
             s.water = 1, s.kind = 7, s.colour = {40, 80, 200};
             return s;
         })},
    };
    for (Case& c : cases) {
        // The time is the mean of 2000 builds, turned from milliseconds to microseconds: 100 ms
        // for all of them is 50 us each. Every run meshes the same tile, so the quad count kept
        // from the last run, a quarter of its vertices, holds for all of them.
        const int runs = 2000;
        size_t quads = 0;
        const auto t = Clock::now();
        for (int i = 0; i < runs; ++i) quads = buildTileMesh(c.tile, 16, m).vertices.size() / 4;
        std::printf("buildTileMesh, %s tile: %.1f us, %zu quads\n", c.name, msSince(t) * 1000.0 / runs, quads);
    }
}

// Times choosing tiles without building or drawing any, so it needs no GL context. The widest
// case, 8192 chunks, is a radius of 131072 blocks, and it is the one the goal of under 1 ms
// printed at the end speaks of.
void selectionFigures() {
    for (int detail = 0; detail <= 2; ++detail)
        for (int radius : {128, 1024, 8192}) {
            const LodDetail d = lodDetail(detail);
            const int levels = lodLevels(d, radius);
            std::vector<LodCandidate> list;
            const int runs = 200;
            const auto t = Clock::now();
            // The camera moves one block east each run, so the mean covers 200 slightly different
            // positions instead of one lucky alignment with the tile grid. The list is cleared and
            // reused, and the count printed is that of the last position.
            for (int i = 0; i < runs; ++i) {
                list.clear();
                selectLodTiles(1000.5 + i, -730.25, 12 * 16, radius * 16.0, d, levels, list);
                // Sorting by distance is timed together with the selection, so the figure covers
                // an ordered list. A stable sort keeps tiles at equal distance in the order in
                // which they were selected.
                std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
            }
            std::printf("selection, detail %d, LOD distance %d: %.3f ms, %zu candidates\n", detail, radius, msSince(t) / runs,
                        list.size());
        }
}

// Which quads give a pixel of the bench's 960 x 540 view.
std::vector<bool> quadsGivingAPixel(const std::vector<std::array<float, 3>>& positions, const std::array<float, 16>& viewProj) {
    // The size given here must stay that of the viewport and the GL context, or the quads would be
    // tested on a pixel grid other than the one drawn. The answer has one entry per quad, in the
    // order of `positions`, which callers rely on to match it with drawnQuads.
    return lodtest::quadsGivingAPixel(positions, viewProj.data(), 960, 540);
}

size_t quadsWithAPixel(const std::vector<std::array<float, 3>>& positions, const std::array<float, 16>& viewProj) {
    const std::vector<bool> seen = quadsGivingAPixel(positions, viewProj);
    return size_t(std::count(seen.begin(), seen.end(), true));
}

// The settled first view (camera at (0, 120, 100), 960 x 540, 70 degrees, render distance 12,
// LOD distance 256) and three more directions from there, drawn by a renderer of the selection's
// screen rule at each bound (0: the distance rule alone), with a light map so that the pixels show
// the terrain's colours: the first view's triangles as a share of its tiles drawn whole by the
// distance rule alone, and the pixels more than 3 of 255 apart from the distance rule's pictures
// (the curve of triangles against pixels apart), cleared to magenta and to the fog's colour; and
// the first view's triangles by cell width (tops, walls, walls on the tiles' edges).
void selectionFigures(const std::shared_ptr<const worldgen::OverworldGenerator>& generator,
                      const std::vector<worldgen::LodTrees>& trees, PriorityPool& pool, BlockModels& models,
                      const std::vector<double>& bounds, double cameraY) {
    // The light map is dark except for one texel: offset 15 * 4 is the sixteenth texel of the
    // first row, at four bytes each. Its three colour channels differ, so light taken from it
    // tints the pictures instead of only scaling them.
    Image map = kit::solidImage(16, 16, {10, 20, 30, 255});
    const std::array<uint8_t, 4> light{230, 210, 190, 255};
    std::copy(light.begin(), light.end(), map.pixels.begin() + 15 * 4);
    Texture lightMap(map, false);
    const float yaws[] = {0.3f, 1.9f, 3.5f, 5.1f};
    // What one renderer setting gave. Both lists of pictures hold one RGBA image per direction in
    // the order of `yaws`, so the same index in two Pictures is the same view and they can be
    // compared byte by byte.
    struct Picture {
        int tiles = 0;
        double triangles = 0, allTriangles = 0, settleSeconds = 0, farTriangles = 0;
        std::vector<std::vector<uint8_t>> pixels, overSky;  // cleared to magenta, and to the fog's colour
        std::map<int, std::array<size_t, 3>> census;        // the first view's quads by cell: tops, walls, edge walls
    };
    // Builds a fresh renderer for one setting, lets it settle and draws every direction over both
    // backgrounds. Nothing carries over from the setting before but the shared pool, generator and
    // models, so `settleSeconds` includes building each tile anew. `bound` 0 switches the screen
    // rule off; `whole` asks for meshes without facing groups.
    auto picture = [&](double bound, bool whole) {
        LodRenderer r(generator, trees, pool, models);
        r.ungroupedMeshes = whole;
        r.cellPixels = bound;
        r.configure({true, 256, 1});
        // Tells the renderer the field of view in degrees, the picture's height and the camera's
        // height before anything is rendered. The screen rule needs these to choose tiles, so they
        // must come before settling, or the tiles settled on could be other than the ones the
        // pictures need.
        r.viewFrom(70, 540, cameraY);
        glViewport(0, 0, 960, 540);
        Picture out;
        out.settleSeconds = settleFirstView(r);
        models.uploadTextures();
        for (const float yaw : yaws)
            for (int sky = 0; sky < 2; ++sky) {
                // Magenta is far from any ground colour, so a pixel where one picture shows ground
                // and the other shows none counts as apart at full strength. The second colour is
                // the fog colour handed to render below; keep the two the same, or the second
                // figure no longer speaks of a sky that blends with the fog.
                if (sky == 0) glClearColor(1, 0, 1, 1);
                else glClearColor(0.6f, 0.7f, 0.9f, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                r.update(0, 100, 12, 100.0);
                r.render(Matrix4f::rotationY(yaw), 70, 960.0f / 540.0f, 0, cameraY, 100, 12, {0.6f, 0.7f, 0.9f}, {1e9f, 2e9f},
                         lightMap.id(), -1, 0, 100 >> 4, 144);
                (sky == 0 ? out.pixels : out.overSky).push_back(gltest::readPixels(0, 0, 960, 540));
                // The second background draws the same view again, so its triangles are left out;
                // counting them would double `allTriangles`, which is meant to sum four views.
                if (sky == 1) continue;
                out.allTriangles += double(r.stats().triangles);
                // An exact comparison of floats is fine here, since `yaw` is a copy of an element
                // of the same array. Only the first direction fills the tile count, the triangles
                // and the census.
                if (yaw != yaws[0]) continue;
                out.triangles = double(r.stats().triangles), out.tiles = r.stats().tilesDrawn;
                for (const LodDraw& d : r.lastDraws()) {
                    // Four vertices make a quad and a quad counts as two triangles: a draw of 4000
                    // vertices adds 2000. The cell width is that of the whole draw, so each draw
                    // falls on one side of the 16-block limit.
                    if (d.cell >= 16) out.farTriangles += double(d.vertexCount / 4 * 2);
                    // The vertices are read back from the GL buffer, so the census counts what was
                    // really drawn and not what the builder meant to draw. The draw gives its
                    // range in vertices and the read wants bytes, hence the two products.
                    const std::vector<uint8_t> bytes = gltest::readBuffer(r.pages()[size_t(d.page)].buffer,
                                                                          size_t(d.firstVertex) * sizeof(LodVertex),
                                                                          size_t(d.vertexCount) * sizeof(LodVertex));
                    std::array<size_t, 3>& counts = out.census[int(d.cell)];
                    // The step is a whole quad, so only its first corner is read. That is enough:
                    // the four corners share the face, and those of a wall share the coordinate of
                    // the plane it lies in.
                    for (size_t i = 0; i + sizeof(LodVertex) <= bytes.size(); i += 4 * sizeof(LodVertex)) {
                        LodVertex v;
                        // Copying the bytes out avoids treating a byte array as vertices in place,
                        // which C++'s aliasing rules do not allow.
                        std::memcpy(&v, bytes.data() + i, sizeof v);
                        // The low three bits hold the face: 0 is a top, 1 and 2 are walls in a
                        // plane of constant z, and from 3 on walls in a plane of constant x. A
                        // plane at 0 or 32 is the tile's own edge. A quad of face 4 at x 32
                        // therefore counts as a wall and as an edge wall; the third count is part
                        // of the second.
                        const int face = v.bits & 7, plane = face >= 3 ? v.x : v.z;
                        ++counts[face == 0 ? 0 : 1];
                        counts[2] += face != 0 && (plane == 0 || plane == 32);
                    }
                }
            }
        return out;
    };
    // Two references with different uses: `whole` gives the triangles every share "of the old" is
    // taken from, and `distance` gives the pictures every bound is compared with. Both select by
    // the distance rule, so they differ in the meshes alone.
    const Picture whole = picture(0, true), distance = picture(0, false);
    std::printf("the selection's screen rule (960 x 540, 70 degrees, camera %.0f above sea level; the first view, then 4 "
                "views from there): the first view's tiles drawn whole by the distance rule alone %d tiles, %.0f triangles; "
                "the renderer's %d tiles, %.0f triangles (%.3f of the old; %.0f in tiles of 16-block cells or more), 4 "
                "views %.0f triangles; built in %.1f s\n",
                cameraY - kLodGroundLevel, whole.tiles, whole.triangles, distance.tiles, distance.triangles, distance.triangles / std::max(whole.triangles, 1.0),
                distance.farTriangles, distance.allTriangles, distance.settleSeconds);
    // The census holds quads, so each count is doubled into triangles. The third number of a cell
    // is already within the second and must not be added to the total.
    auto census = [](const Picture& p) {
        std::printf("    the first view's triangles by cell (tops / walls / of them on tile edges):");
        for (const auto& [cell, c] : p.census) std::printf(" %d: %zu / %zu / %zu;", cell, 2 * c[0], 2 * c[1], 2 * c[2]);
        std::printf("\n");
    };
    census(distance);
    std::printf("    the first view's tiles of cells under 16 blocks alone: %.0f triangles, %.3f of the old (what no coarser far "
                "ground can go under)\n",
                distance.triangles - distance.farTriangles, (distance.triangles - distance.farTriangles) / std::max(whole.triangles, 1.0));
    // Each bound costs a full settling and eight drawings, so a long list of bounds takes
    // correspondingly long.
    for (const double bound : bounds) {
        const Picture p = picture(bound, false);
        // `apart`, `changed`, `apartOverSky` and `pixels` run over all four views, that is 4 * 960
        // * 540 = 2,073,600 pixels, while `worst` is the count of a single view. They are
        // therefore divided by different totals when printed.
        size_t apart = 0, changed = 0, apartOverSky = 0, worst = 0, pixels = 0;
        std::vector<size_t> byView;
        for (size_t v = 0; v < p.pixels.size(); ++v) {
            size_t here = 0;
            for (size_t i = 0; i + 4 <= p.pixels[v].size(); i += 4) {
                // A pixel's difference is that of its worst colour channel; alpha is left out.
                // Against (100, 100, 100), a pixel of (103, 100, 99) differs by 3 and counts as
                // changed but not as apart; at 104 it would count as both.
                int most = 0, sky = 0;
                for (size_t k = 0; k < 3; ++k) {
                    most = std::max(most, std::abs(int(p.pixels[v][i + k]) - int(distance.pixels[v][i + k])));
                    sky = std::max(sky, std::abs(int(p.overSky[v][i + k]) - int(distance.overSky[v][i + k])));
                }
                // The goal of 0.005 over all four views is 10,368 pixels apart. As it is a mean,
                // one bad direction could hide in it, which is why the worst view and the list by
                // view are printed beside it.
                here += most > 3, changed += most > 0, apartOverSky += sky > 3, ++pixels;
            }
            apart += here, worst = std::max(worst, here);
            byView.push_back(here);
        }
        std::printf("  cells of at most %.2f pixels: the first view %d tiles, %.0f triangles, %.3f of the old (%.3f of the "
                    "distance rule's; %.0f in tiles of 16-block cells or more), 4 views %.3f of the distance rule's; pixels "
                    "more than 3 apart %zu of %zu (%.4f; the worst view %.4f; goal at most 0.005), changed at all %zu; over a "
                    "sky of the fog's colour %zu apart (%.4f); built in %.1f s\n",
                    bound, p.tiles, p.triangles, p.triangles / std::max(whole.triangles, 1.0),
                    p.triangles / std::max(distance.triangles, 1.0), p.farTriangles,
                    p.allTriangles / std::max(distance.allTriangles, 1.0), apart, pixels, double(apart) / double(pixels),
                    double(worst) / (960.0 * 540.0), changed, apartOverSky, double(apartOverSky) / double(pixels), p.settleSeconds);
        std::printf("    pixels more than 3 apart by view:");
        for (const size_t n : byView) std::printf(" %.4f", double(n) / (960.0 * 540.0));
        std::printf("\n");
        census(p);
    }
}

// The flights' renderer at 960 x 540 with its first view settled, the view turned 0.3 to the
// side, the floor's drawer, glFinish and the view's projection for the floor's programs.
struct FlightBench {
    FlightBench(const std::shared_ptr<const worldgen::OverworldGenerator>& generator, worldgen::ChunkPopulator& populator,
                PriorityPool& pool, BlockModels& models)
        : r(generator, populator.lodTrees(), pool, models) {
        // The screen rule is left at its default bound here: cellPixels is not touched and the
        // picture is given before settling, so the first view settles on the tiles that rule wants
        // from a camera at height 120.
        r.viewFrom(70, 540, 120);
        r.configure({true, 256, 1});
        glViewport(0, 0, 960, 540);
        settle = settleFirstView(r);
        // For render distance 12 and LOD distance 256 the near plane is 12 * 16 * 0.4 = 76.8
        // blocks, above the lower limit of 2, and the far plane is 6144 + 4096 = 10240 blocks.
        const float nearPlane = std::max(2.0f, 12 * 16.0f * 0.4f), farPlane = 256 * 16.0f * 1.5f + 4096.0f;
        // There is no translation in this matrix: it turns and projects only. The positions given
        // to the floor must therefore be relative to the camera, which is why each draw's offset
        // is added to them.
        const Matrix4f viewProj =
            Matrix4f::perspective(70 * float(std::numbers::pi / 180.0), 960.0f / 540.0f, nearPlane, farPlane) * view;
        std::copy(viewProj.m.begin(), viewProj.m.end(), m.begin());
    }

    LodRenderer r;
    double settle = 0;
    const Matrix4f view = Matrix4f::rotationY(0.3f);
    floortest::FloorDraw floor;
    void (*finish)() = reinterpret_cast<void (*)()>(glfwGetProcAddress("glFinish"));
    std::array<float, 16> m{};
};

// Where far terrain's render CPU goes beyond its floor, flying as the renderer draws (the walk
// started early right before render, the screen rule). Every 20th frame after the first second,
// the frame's triangles are drawn again by turns (the turns' order turned each time): the floor
// (one draw, the cheapest program), the same program over the frame's ranges with one
// multi-draw a tile and a uniform set before each (what the renderer's draw list costs the
// driver), a program that hands on what the "lod" program's vertex stage hands on (eight values
// interpolated, five flat) in one draw and over the ranges, and the same values packed into two
// vec4 interpolated and a vec4 and a float flat. On llvmpipe the vertices and the set-up of each
// triangle's values run on the calling thread.
void drawFigures(const std::shared_ptr<const worldgen::OverworldGenerator>& generator, worldgen::ChunkPopulator& populator,
                 PriorityPool& pool, BlockModels& models, int frames) {
    // getloadavg gives the number of values it filled in, or -1; the print shows -1.0 when there
    // is none. The load is printed at both ends because other work on the machine shifts every
    // time between them.
    double load[3] = {0, 0, 0};
    std::printf("draw costs: load at the start %.1f\n", getloadavg(load, 3) > 0 ? load[0] : -1.0);
    FlightBench bench(generator, populator, pool, models);
    LodRenderer& r = bench.r;
    const double settle = bench.settle;
    const Matrix4f& view = bench.view;
    floortest::FloorDraw& floor = bench.floor;
    auto finish = bench.finish;
    const std::array<float, 16>& m = bench.m;
    ShaderProgram plain("floor-ranges", floortest::kPositionVertexShader,
                        "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
    // The vertex stage works each value out from the position alone, so the floor's buffer serves
    // unchanged. The fragment stage adds all of them into the colour: a linker may drop an output
    // that nothing reads, and then the cost of handing it on would vanish from the measurement.
    ShaderProgram handOn("floor-with-values",
                         "#version 330 core\n"
                         "layout(location = 0) in vec3 aPos;\n"
                         "uniform mat4 uViewProj;\n"
                         "out vec3 vColor; out vec2 vUv; out float vDist; out vec2 vXz;\n"
                         "flat out float vLayer; flat out float vFlat; flat out vec3 vGround;\n"
                         "void main() { gl_Position = uViewProj * vec4(aPos, 1.0); vColor = fract(aPos * 0.01); vUv = aPos.xz;\n"
                         "  vDist = length(aPos); vXz = aPos.xz * 0.5; vLayer = aPos.y; vFlat = aPos.x; vGround = aPos.zyx; }\n",
                         "#version 330 core\n"
                         "in vec3 vColor; in vec2 vUv; in float vDist; in vec2 vXz;\n"
                         "flat in float vLayer; flat in float vFlat; flat in vec3 vGround;\n"
                         "out vec4 colour;\n"
                         "void main() { colour = vec4(vColor + vec3(fract(vUv.x + vXz.y + vDist + vLayer + vFlat + vGround.x + "
                         "vGround.y + vGround.z)), 1.0); }\n");
    // Carries the same thirteen numbers as the program above in four outputs instead of seven, so
    // a difference between the two comes from how the values are packed and not from how many
    // there are.
    ShaderProgram packed("floor-with-packed-values",
                         "#version 330 core\n"
                         "layout(location = 0) in vec3 aPos;\n"
                         "uniform mat4 uViewProj;\n"
                         "out vec4 vColorDist; out vec4 vUvXz; flat out vec4 vGroundLayer; flat out float vFlat;\n"
                         "void main() { gl_Position = uViewProj * vec4(aPos, 1.0); vColorDist = vec4(fract(aPos * 0.01), length(aPos));\n"
                         "  vUvXz = vec4(aPos.xz, aPos.xz * 0.5); vGroundLayer = vec4(aPos.zyx, aPos.y); vFlat = aPos.x; }\n",
                         "#version 330 core\n"
                         "in vec4 vColorDist; in vec4 vUvXz; flat in vec4 vGroundLayer; flat in float vFlat;\n"
                         "out vec4 colour;\n"
                         "void main() { colour = vec4(vColorDist.rgb + vec3(fract(vUvXz.x + vUvXz.w + vColorDist.w + vGroundLayer.w + "
                         "vFlat + vGroundLayer.x + vGroundLayer.y + vGroundLayer.z)), 1.0); }\n");
    // One way of drawing the same triangles. `cpu` and `ratio` gain one entry per sampled frame,
    // the ratio being to the floor's time in that same frame.
    struct Way {
        const char* name;
        ShaderProgram* program;  // null: the floor itself
        bool ranges;
        std::vector<double> cpu, ratio;
    };
    // The floor must stay first: the ratios below divide by times[0], both for these ways and for
    // the renderer's own CPU time.
    std::vector<Way> ways = {{"the floor: one draw, the cheapest program", nullptr, false, {}, {}},
                             {"the floor's program over the frame's ranges, a multi-draw a tile", &plain, true, {}, {}},
                             {"handing on the \"lod\" program's values, one draw", &handOn, false, {}, {}},
                             {"handing on those values over the frame's ranges", &handOn, true, {}, {}},
                             {"those values packed into 2 + 2 slots, one draw", &packed, false, {}, {}}};
    std::vector<double> renderCpu, renderRatio, ranges, multiDraws, triangles;
    // These describe the frame's draws as element ranges of the floor's buffer, in the form
    // glMultiDrawElementsBaseVertex takes: the offsets are byte positions in the bound element
    // buffer dressed up as pointers. They are emptied at each sample and keep their storage.
    std::vector<GLsizei> counts;
    std::vector<const void*> offsets;
    std::vector<GLint> bases;
    std::vector<std::array<size_t, 2>> tiles;  // of each tile's multi-draw: its first range, its ranges
    for (int f = 0; f < frames; ++f) {
        // 40 blocks a second at 60 frames a second is two thirds of a block a frame, so frame 60
        // stands at x 40. The camera moves by frame number and not by the clock, so each run flies
        // the same path however slow the machine is.
        const double x = f * 40.0 / 60.0, z = 100;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        r.update(x, z, 12, 0.75);
        // Starting the walk and rendering are measured as one, but only on this thread: the CPU
        // time of the worker that walks the horizon is not in the figure, while what this thread
        // spends on handing it over and collecting it is.
        const double c0 = floortest::threadCpuMs();
        // The view, position and chunk given here are repeated in the render call below; keep the
        // two lists the same, since the walk is made ahead for that very picture. The shift turns
        // blocks into chunks: x 40 is chunk 2. As x never goes below zero, the cast before it
        // rounds down.
        r.startHorizon(view, 70, 960.0f / 540.0f, x, 120, z, 12, int(x) >> 4, int(z) >> 4, 144);
        r.render(view, 70, 960.0f / 540.0f, x, 120, z, 12, {0.6f, 0.7f, 0.9f}, {1e9f, 2e9f}, 0, -1, int(x) >> 4, int(z) >> 4, 144);
        const double cpu = floortest::threadCpuMs() - c0;
        // Comes after the CPU time is read, so waiting for the picture is not charged to render,
        // and before the samples below, so that this frame's leftover work does not slow them.
        finish();
        // With 600 frames the samples are frames 60, 80 and so on to 580, 27 in all. A frame that
        // drew nothing is passed over, as it would have no triangles to draw as a floor.
        if (f >= 60 && f % 20 == 0 && !r.lastDraws().empty()) {
            // The frame's quads camera-relative, each draw's element range in the floor's buffer
            // (a quad whose last two corners are one point is one triangle there), and the draws
            // of each tile.
            std::vector<std::array<float, 3>> positions;
            counts.clear(), offsets.clear(), bases.clear(), tiles.clear();
            size_t element = 0;
            const std::vector<LodDraw>& draws = r.lastDraws();
            for (size_t k = 0; k < draws.size(); ++k) {
                const LodDraw& d = draws[k];
                // A tile's draws are known by having the same offset and cell as the draw before,
                // so they must lie next to each other in the list. Draws of tiles A, A, B give {0,
                // 2} and {2, 1}: first range and number of ranges.
                if (k == 0 || d.offset != draws[k - 1].offset || d.cell != draws[k - 1].cell) tiles.push_back({k, 0});
                ++tiles.back()[1];
                const std::vector<uint8_t> bytes = gltest::readBuffer(r.pages()[size_t(d.page)].buffer, size_t(d.firstVertex) * sizeof(LodVertex),
                                                                      size_t(d.vertexCount) * sizeof(LodVertex));
                const size_t first = positions.size();
                for (size_t i = 0; i + sizeof(LodVertex) <= bytes.size(); i += sizeof(LodVertex)) {
                    LodVertex v;
                    std::memcpy(&v, bytes.data() + i, sizeof v);
                    // Only x and z are in cells and grow with the cell width; y is in blocks
                    // already. A vertex at x 32 in cells of 4 blocks, in a tile whose offset is
                    // -100, lies 28 blocks east of the camera.
                    positions.push_back({float(v.x) * d.cell + d.offset[0], float(v.y) + d.offset[1], float(v.z) * d.cell + d.offset[2]});
                }
                size_t n = 0;
                // This count has to follow the rule by which the floor builds its elements, 3 for
                // a quad whose last two corners coincide and 6 for the rest. Should the floor's
                // loading change, every range after the first such quad would start at the wrong
                // element.
                for (size_t q = first; q + 3 < positions.size(); q += 4) n += positions[q + 2] == positions[q + 3] ? 3 : 6;
                // An element is a 4-byte index, hence the product. The base vertex is 0 throughout
                // because the floor's indices already count from the start of its own buffer and
                // not from each range.
                counts.push_back(GLsizei(n)), offsets.push_back(reinterpret_cast<const void*>(element * 4)), bases.push_back(0);
                element += n;
            }
            // Replaces the floor's triangles with this frame's. The ways below all draw from this
            // one buffer, so they differ in program and calls but not in geometry.
            floor.load(positions);
            std::vector<double> times(ways.size());
            for (size_t turn = 0; turn < ways.size(); ++turn) {
                // Moves the starting way on by one at each sample, so none always runs first or
                // always follows the same other way. At frame 60 the order is 3, 4, 0, 1, 2 and at
                // frame 80 it starts with 4. Times are stored by way, so the order does not reach
                // the results.
                const size_t w = (turn + size_t(f / 20)) % ways.size();
                Way& way = ways[w];
                std::vector<double> reps;
                for (int rep = 0; rep < 3; ++rep) {
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                    if (way.program == nullptr) {
                        reps.push_back(floor.draw(m, false, finish).cpuMs);
                        continue;
                    }
                    // Sets the GL state outright instead of trusting what the renderer or the way
                    // before left. It is done before the clock starts, as are the wait for pending
                    // work and the uniform's lookup, so the time holds only the calls that draw.
                    glEnable(GL_DEPTH_TEST);
                    glDepthFunc(GL_LEQUAL);
                    glDepthMask(GL_TRUE);
                    glDisable(GL_CULL_FACE);
                    glDisable(GL_BLEND);
                    finish();
                    const GLint at = way.program->uniformLocation("uViewProj");
                    const double t0 = floortest::threadCpuMs();
                    way.program->use();
                    floor.bindForDraw();
                    if (way.ranges) {
                        for (const auto& [first, n] : tiles) {
                            // The matrix is the same each time; setting it again changes nothing
                            // in the picture. It is there for its cost, standing in for the
                            // uniform a renderer has to set between two tiles.
                            glUniformMatrix4fv(at, 1, GL_FALSE, m.data());
                            glMultiDrawElementsBaseVertex(GL_TRIANGLES, counts.data() + first, GL_UNSIGNED_INT, offsets.data() + first,
                                                          GLsizei(n), bases.data() + first);
                        }
                    } else {
                        glUniformMatrix4fv(at, 1, GL_FALSE, m.data());
                        // All triangles in one call, from the start of the element buffer. Three
                        // elements a triangle gives the same total as the ranges' counts together.
                        glDrawElements(GL_TRIANGLES, GLsizei(floor.triangles() * 3), GL_UNSIGNED_INT, nullptr);
                    }
                    // Read before the wait, so this is the time the calling thread spent in the
                    // calls. The wait then empties the queue for the next repetition.
                    reps.push_back(floortest::threadCpuMs() - t0);
                    finish();
                    // Unbinding the vertex array keeps later buffer bindings from changing it, as
                    // an element buffer binding is part of whichever vertex array is bound.
                    glBindVertexArray(0);
                    glDisable(GL_DEPTH_TEST);
                }
                times[w] = floortest::median(reps);
            }
            // Runs only after all ways are timed, because with the turning order the floor's time
            // may be the last to arrive. The lower limit of a microsecond keeps the division
            // finite should the CPU clock read no time at all.
            for (size_t w = 0; w < ways.size(); ++w) ways[w].cpu.push_back(times[w]), ways[w].ratio.push_back(times[w] / std::max(times[0], 1e-3));
            renderCpu.push_back(cpu), renderRatio.push_back(cpu / std::max(times[0], 1e-3));
            ranges.push_back(double(draws.size())), multiDraws.push_back(double(tiles.size())), triangles.push_back(double(floor.triangles()));
        }
        // Sleeps a full 1/60 s on top of the frame's own work, which gives the pool's workers time
        // to build tiles between frames as they would have in play. Without it the camera would
        // outrun the builders and the frames would show other tiles.
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    using floortest::median;
    std::printf("draw costs flying (%zu sampled frames, the settled view built in %.0f s): %.0f triangles, %.0f ranges in %.0f "
                "multi-draws a frame (medians); render CPU %.3f ms, %.2fx its floor\n",
                renderCpu.size(), settle, median(triangles), median(ranges), median(multiDraws), median(renderCpu), median(renderRatio));
    for (const Way& w : ways) std::printf("  %-66s CPU %.3f ms, %.2fx the floor\n", w.name, median(w.cpu), median(w.ratio));
    std::printf("draw costs: load at the end %.1f\n", getloadavg(load, 3) > 0 ? load[0] : -1.0);
}

// Old program against new on one renderer, flying: each frame drawn with both (by turns which
// first), render CPU and wall (to the finished picture) of each, and every 20th frame after the
// first second the frame's triangles as the floor and both pictures read back and compared.
void programFigures(const std::shared_ptr<const worldgen::OverworldGenerator>& generator, worldgen::ChunkPopulator& populator,
                    PriorityPool& pool, BlockModels& models, int frames) {
    double load[3] = {0, 0, 0};
    std::printf("programs: load at the start %.1f\n", getloadavg(load, 3) > 0 ? load[0] : -1.0);
    FlightBench bench(generator, populator, pool, models);
    LodRenderer& r = bench.r;
    const double settle = bench.settle;
    const Matrix4f& view = bench.view;
    floortest::FloorDraw& floor = bench.floor;
    auto finish = bench.finish;
    const std::array<float, 16>& m = bench.m;
    // programs[0] the seven slots (before), programs[1] the renderer's own; the renderer holds
    // one of them at a time.
    ShaderProgram other("lod-seven-slots", lodbench::kSevenSlotVertexShader, lodbench::kSevenSlotFragmentShader);
    // The materials' pictures and a lightmap of full light: without them every fragment would be
    // black under its fog, and the pictures could differ only where the fog does.
    models.uploadTextures();
    GLuint lightmap = 0;
    glGenTextures(1, &lightmap);
    glBindTexture(GL_TEXTURE_2D, lightmap);
    const std::vector<uint8_t> light(size_t(16) * 16 * 4, 255);
    // One level of fully white texels, so no spot is darker for where in the map it reads its
    // light.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, light.data());
    // Needed for more than looks: a texture's default minifying filter uses mipmaps, and with a
    // single level uploaded that leaves it incomplete, so that sampling it gives black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Says which program the renderer holds now, 1 being its own, with which it starts. `other`
    // holds the one it does not. Both must change together, or the times would be booked to the
    // wrong program.
    int held = 1;
    std::vector<double> cpu[2], wall[2], cpuRatio[2], wallRatio[2], floorCpu, floorWall;
    size_t pictures = 0, pixelsApart = 0, picturesApart = 0;
    std::vector<uint8_t> picture[2];
    std::vector<double> colourCounts;  // of each sampled picture
    for (int f = 0; f < frames; ++f) {
        const double x = f * 40.0 / 60.0, z = 100;
        // Once per frame and outside both turns, so the two programs draw the same tiles from the
        // same camera and their pictures can be compared pixel by pixel.
        r.update(x, z, 12, 0.75);
        const bool sample = f >= 60 && f % 20 == 0;
        double frameCpu[2] = {0, 0}, frameWall[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            // Even frames draw the old program first and odd frames the new, so neither always
            // gets the warm caches of a second drawing. It also saves exchanges: a frame starts
            // with the program the last one ended on, so after the first frame there is one swap a
            // frame.
            const int p = (turn + f) % 2;
            // swapProgram takes the new program by move and gives back the one it replaces, which
            // lands in `other` again, so no program is lost or built twice. The swap and the clear
            // are done and waited for before either clock starts.
            if (p != held) other = r.swapProgram(std::move(other)), held = p;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            finish();
            const auto w0 = Clock::now();
            const double c0 = floortest::threadCpuMs();
            r.startHorizon(view, 70, 960.0f / 540.0f, x, 120, z, 12, int(x) >> 4, int(z) >> 4, 144);
            r.render(view, 70, 960.0f / 540.0f, x, 120, z, 12, {0.6f, 0.7f, 0.9f}, {1e9f, 2e9f}, lightmap, -1, int(x) >> 4, int(z) >> 4, 144);
            // The CPU time stops before the wait and the wall time after it: the first is what
            // render costs this thread, the second runs until the picture is finished.
            frameCpu[p] = floortest::threadCpuMs() - c0;
            finish();
            frameWall[p] = msSince(w0);
            // The picture is read only after both times are taken, since reading pixels back is
            // slow and would swamp them.
            if (sample) {
                picture[p].resize(size_t(960) * 540 * 4);
                glReadPixels(0, 0, 960, 540, GL_RGBA, GL_UNSIGNED_BYTE, picture[p].data());
            }
        }
        if (f >= 60)
            for (int p = 0; p < 2; ++p) cpu[p].push_back(frameCpu[p]), wall[p].push_back(frameWall[p]);
        if (sample && !r.lastDraws().empty()) {
            size_t apart = 0;
            std::set<uint32_t> colours;
            for (size_t i = 0; i < picture[0].size(); i += 4) {
                // Compares red, green and blue for exact equality and leaves alpha out. Unlike the
                // selection's curve there is no tolerance here: the same triangles under two
                // programs are compared, so one step in one channel counts.
                apart += std::memcmp(&picture[0][i], &picture[1][i], 3) != 0;
                // Packs a pixel into 24 bits so that the set counts the different colours of the
                // new program's picture. The count guards the comparison itself: two blank
                // pictures would agree on every pixel, but they would show a single colour.
                colours.insert(uint32_t(picture[1][i]) | uint32_t(picture[1][i + 1]) << 8 | uint32_t(picture[1][i + 2]) << 16);
            }
            ++pictures, pixelsApart += apart, picturesApart += apart != 0, colourCounts.push_back(double(colours.size()));
            // These are the positions as placed, without the growth that seals cracks. The last
            // picture drawn this frame gives them, and it does not matter which program drew it,
            // as both draw the same ranges.
            floor.load(lodtest::drawnPositions(r, false));
            std::vector<double> c, w;
            for (int rep = 0; rep < 3; ++rep) {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                const auto t = floor.draw(m, false, finish);
                c.push_back(t.cpuMs), w.push_back(t.finishedMs);
            }
            floorCpu.push_back(floortest::median(c)), floorWall.push_back(floortest::median(w));
            // Both programs are set against the floor of this very frame, so a frame with many
            // triangles weighs no more in the median than one with few.
            for (int p = 0; p < 2; ++p) {
                cpuRatio[p].push_back(frameCpu[p] / std::max(floorCpu.back(), 1e-3));
                wallRatio[p].push_back(frameWall[p] / std::max(floorWall.back(), 1e-3));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    // Deleted while the context is still current, as nothing owns this bare texture name and no
    // destructor would free it.
    glDeleteTextures(1, &lightmap);
    using floortest::median;
    std::vector<double> newOverOldCpu, newOverOldWall;
    // The ratio is taken frame by frame before the median. Both times of a frame were measured
    // moments apart, so slow changes in the machine's load mostly cancel, which they would not in
    // a ratio of two separate medians.
    for (size_t i = 0; i < cpu[0].size(); ++i)
        newOverOldCpu.push_back(cpu[1][i] / std::max(cpu[0][i], 1e-3)), newOverOldWall.push_back(wall[1][i] / std::max(wall[0][i], 1e-3));
    std::printf("programs flying (%zu frames after the first second, %zu sampled, the settled view built in %.0f s); floor CPU %.3f ms, "
                "wall %.3f ms\n",
                cpu[0].size(), pictures, settle, median(floorCpu), median(floorWall));
    const char* names[2] = {"seven slots (before)", "three slots (now)"};
    for (int p = 0; p < 2; ++p)
        std::printf("  %-22s render CPU %.3f ms (%.2fx the floor), wall %.3f ms (%.2fx the floor)\n", names[p], median(cpu[p]),
                    median(cpuRatio[p]), median(wall[p]), median(wallRatio[p]));
    std::printf("  now against before, frame by frame: CPU %.3fx, wall %.3fx\n", median(newOverOldCpu), median(newOverOldWall));
    std::printf("  pictures: %zu of %zu apart, %zu pixels apart in all (%.0f colours a picture)\n", picturesApart, pictures, pixelsApart,
                median(colourCounts));
    std::printf("programs: load at the end %.1f\n", getloadavg(load, 3) > 0 ? load[0] : -1.0);
}

}  // namespace

int main(int argc, char** argv) {
    // --settled: only the first view of each mesh (no flights, no other figures). --selection
    // [bounds...]: only the screen rule's curve on the first view (triangles against pixels apart);
    // --selection-at Y [bounds...]: the same from a camera at height Y instead of 120.
    // --draws [frames]: only where the render CPU goes beyond the floor, flying (drawFigures).
    // --program [frames]: only the far-terrain program before its values were packed against now.
    const bool settledOnly = argc > 1 && std::strcmp(argv[1], "--settled") == 0;
    // Asks for more than two arguments because the height is one of them. With the height missing
    // neither this nor `selectionOnly` is set, and the full run follows.
    const bool selectionAt = argc > 2 && std::strcmp(argv[1], "--selection-at") == 0;
    const bool selectionOnly = (argc > 1 && std::strcmp(argv[1], "--selection") == 0) || selectionAt;
    const double selectionY = selectionAt ? std::atof(argv[2]) : 120.0;
    std::vector<double> bounds;
    // The bounds start after the height if one was given and right after the option otherwise.
    // Text that is not a number becomes 0, which is the distance rule alone.
    for (int i = selectionAt ? 3 : 2; selectionOnly && i < argc; ++i) bounds.push_back(std::atof(argv[i]));
    if (bounds.empty()) bounds = {0.5, 1, 1.5, 2, 4};
    // With 0 frames the flights below still build, settle and measure their first view, and only
    // the loop over frames is skipped. That is how --settled gets its figures from the same code.
    const int flightFrames = settledOnly ? 0 : 600;
    if (!settledOnly && !selectionOnly) {
        selectionFigures();
        meshFigures();
    }
    {
        double load[3] = {0, 0, 0};
        std::printf("load at the start: %.1f\n", getloadavg(load, 3) > 0 ? load[0] : -1.0);
    }

    // Must come before everything that makes GL objects: the models' textures, the renderers and
    // the floor. As the first of these locals it is also destroyed last, so the context outlives
    // them all.
    gltest::GlContext context(960, 540);
    const auto data = kit::freshFolder("bench_far_terrain") / "data";
    kit::writeWorldgenFolder(data);
    std::string error;
    // Gives null when the written folder cannot be used, with the reason in `error`. Every figure
    // from here on needs the generator, so the run ends with 1.
    std::shared_ptr<const worldgen::OverworldGenerator> generator =
        worldgen::OverworldGenerator::create(data, modeltest::kitRegistry(), 12345, error, {});
    if (!generator) {
        std::fprintf(stderr, "no generator: %s\n", error.c_str());
        return 1;
    }
    auto models = lodtest::flatModels();
    worldgen::ChunkPopulator populator(generator, 0);
    PriorityPool pool(8);
    if (argc > 1 && std::strcmp(argv[1], "--program") == 0) {
        programFigures(generator, populator, pool, *models, argc > 2 ? std::atoi(argv[2]) : 600);
        // The figures' own renderer is gone by now, but tasks it queued may still be running.
        // Waiting for them before the models are released makes sure no worker is busy while
        // things are taken down. Each way out of main from here on does the same in the same
        // order.
        pool.waitIdle();
        models.reset();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--draws") == 0) {
        drawFigures(generator, populator, pool, *models, argc > 2 ? std::atoi(argv[2]) : 600);
        pool.waitIdle();
        models.reset();
        return 0;
    }
    // Runs for --settled and for a full run as well as for --selection, then with the default
    // bounds unless some were given. Only --selection and --selection-at end after it.
    selectionFigures(generator, populator.lodTrees(), pool, *models, bounds, selectionY);
    if (selectionOnly) {
        double load[3] = {0, 0, 0};
        std::printf("load at the end: %.1f\n", getloadavg(load, 3) > 0 ? load[0] : -1.0);
        pool.waitIdle();
        models.reset();
        return 0;
    }

    // Tiles built per second: a ring of Medium tiles at levels 2..4, all requested at once.
    if (!settledOnly) {
        LodRenderer r(generator, populator.lodTrees(), pool, *models);
        r.configure({true, 256, 1});
        int requested = 0;
        // Three levels of 6 by 6 tiles around the origin make 108 requests. They bypass the
        // selection: request is called directly, so the figure is that of the builders and not of
        // what some view would want.
        for (int level = 2; level <= 4; ++level)
            for (int z = -3; z < 3; ++z)
                for (int x = -3; x < 3; ++x, ++requested) r.request({level, x, z}, 1.0);
        const auto t = Clock::now();
        while (r.inFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds = msSince(t) / 1000.0;
        // The two figures measure different things. Tiles a second is wall time with the workers
        // in parallel; milliseconds a part is the time summed over all workers divided by the
        // parts, so eight busy workers gather about eight seconds of it in one second. The lower
        // limit of 1 covers a count of no parts.
        std::printf("tiles built on 8 workers: %.1f tiles/s (%d tiles in %.2f s, %.2f ms per sampling part)\n",
                    requested / seconds, requested, seconds, r.shared()->buildMs.load() / std::max(1, r.shared()->buildParts.load()));
    }

    // Frames: render distance 12, LOD distance 256, flying east at 40 blocks a second for 600
    // frames of 1/60 s; update gets half of the 1.5 ms upload budget. Once with the tiles'
    // meshes as buildTileMesh makes them, drawn whole (as before the facing groups), once as the
    // renderer builds them; every 20th frame after the first second, the frame's floor (its
    // triangles drawn once by the cheapest program, floor_draw.h) right after it.
    {
        const Matrix4f view = Matrix4f::rotationY(0.3f);
        floortest::FloorDraw floor;
        auto finish = reinterpret_cast<void (*)()>(glfwGetProcAddress("glFinish"));
        // What one flight measured. The plain numbers are mostly sums while the flight runs, and
        // `fly` divides those of the frames by their count before it returns; the vectors keep one
        // value per frame so that a median can be taken, which a few slow frames do not move.
        struct Flight {
            double triangles = 0, drawn = 0, draws = 0, built = 0, applied = 0, updateMs = 0, maxUpdate = 0;
            std::vector<double> renderCpu, renderWall, renderFinished;
            std::vector<double> floorCpu, floorWall, floorFinished, cpuRatio, wallRatio, finishedRatio;
            double sampledTriangles = 0;
            // These four are not averaged by `fly`; the printing divides the quads by the number
            // of sampled frames. The finest cell starts far above any real width so that the first
            // draw's width replaces it.
            double tops = 0, walls = 0, edgeWalls = 0, finestCell = 1e9;  // quads, summed over the sampled frames
            double settleSeconds = 0, settledTriangles = 0;
            int settledTiles = 0;
            size_t settledQuadsWithAPixel = 0;
            // With the horizon: the horizon walk's time and blocks per frame, and in the settled
            // view the quads that give a pixel drawn without it that it leaves out.
            double horizonMs = 0, maxHorizonMs = 0, blocksTested = 0, blocksHidden = 0;
            std::vector<double> horizonShare;  // of the render CPU
            double settledWithoutHorizon = 0, settledHorizonMs = 0;
            size_t settledPixelQuadsLeftOut = 0, settledPixelQuadsWithout = 0;
            size_t settledUnsealedLeftOut = 0, settledUnsealedWithout = 0;  // the quads as placed, not grown
            // The triangles of the blocks (each group's range of a block) that hold a quad giving
            // a pixel: what a horizon that knew the picture would draw at this block size.
            double settledBlocksWithAPixel = 0, settledWholeBlocksWithAPixel = 0;
            double settledFineBlocks = 0, settledFineWholeBlocks = 0;
            size_t settledFineQuads = 0;
            double unseenTops = 0, unseenWalls = 0;
            // One slot per tile level, 0 to 7, counted in triangles. Coarser levels than 7 all go
            // into the last slot.
            std::array<double, 8> unseenByLevel{}, keptByLevel{}, allByLevel{};
            // The plain walk against the renderer's on the same tiles: CPU ms per walk (each
            // frame's median), frames and tiles compared, tiles whose shown masks differ.
            std::vector<double> plainWalkMs, fastWalkMs, walkRatio;
            std::vector<double> settledPlainWalkMs, settledFastWalkMs;
            size_t walkFrames = 0, walkTiles = 0, walkDiffering = 0;
            // The walk as before (LodHorizon::fine false) on the same tiles: its CPU ms (each
            // frame's median) and the triangles of the walked tiles' layouts it and the renderer's
            // walk leave to draw, summed over the frames compared.
            std::vector<double> coarseWalkMs, settledCoarseWalkMs;
            double coarseTriangles = 0, fineTriangles = 0;
            double settledCoarse = 0, settledCoarseMs = 0, settledGroupBoxes = 0, settledGroupBoxesMs = 0;
            // The walk started early on the renderer's worker: the render thread's wait for it
            // each frame, the frames that used it; on the settled view, render CPU and wall with
            // it and with the walk within render, by turns.
            std::vector<double> horizonWait;
            int earlyUsed = 0;
            std::vector<double> settledEarlyCpu, settledEarlyWall, settledWithinCpu, settledWithinWall;
        };
        // One walker and one list of tiles for each way of walking, shared by all flights. Keeping
        // them apart matters, as each walk writes its masks into the tiles it is given.
        LodHorizon plainWalk, fastWalk, coarseWalk;
        coarseWalk.fine = false;
        std::vector<LodHorizonTile> plainTiles, fastTiles, coarseTiles;
        // The triangles of some walked tiles' groups the camera sees and blocks their masks keep.
        auto maskedTriangles = [](const std::vector<LodHorizonTile>& tiles) {
            double n = 0;
            for (const LodHorizonTile& t : tiles) {
                // A tile without a layout has no ranges by group and block, so nothing could be
                // left out of it and it is not counted. The sums are therefore those of the
                // grouped tiles alone.
                if (t.layout == nullptr) continue;
                // The tile's corner is relative to the camera and its side is 32 cells, so a tile
                // of 8-block cells is 256 blocks wide. Bit g of the answer says whether facing
                // group g can be seen from here.
                const uint8_t seen = lodGroupsShown(t.x0, t.z0, 32.0 * t.cell);
                // A range counts only if its group faces the camera and its block's bit is still
                // set in that group's mask. The layout stores the vertex counts group after group
                // with a group's blocks together, hence the index; 12 vertices are three quads, so
                // half the count is the 6 triangles.
                for (size_t g = 0; g < kLodFacingGroups; ++g)
                    if (seen >> g & 1u)
                        for (size_t b = 0; b < size_t(kLodBlocks); ++b)
                            if (t.groups[g] >> b & 1u) n += t.layout->vertices[g * size_t(kLodBlocks) + b] / 2.0;
            }
            return n;
        };
        // Both walks `reps` times over the tiles the renderer walked last, timed; their masks
        // against each other and against the renderer's.
        auto compareWalks = [&](const LodRenderer& r, Flight& out, int reps, std::vector<double>& plainMs,
                                std::vector<double>& fastMs, std::vector<double>& coarseMs) {
            // Needs a frame the renderer has just drawn with its horizon, as it takes that frame's
            // tiles and nearest distance from it. Nothing is rendered here, so the renderer's last
            // draws and statistics stay as they were.
            const std::vector<LodHorizonTile>& walked = r.lastHorizonTiles();
            std::vector<double> p, q, o;
            for (int rep = 0; rep < reps; ++rep) {
                // Every repetition starts from a fresh copy, because a walk changes the masks in
                // its tiles and a second walk over the same ones would start from the first one's
                // result. The copying lies between the clock readings and is not timed.
                plainTiles = walked;
                const double t0 = floortest::threadCpuMs();
                plainWalk.cullPlain(plainTiles, r.lastHorizonNearest());
                const double t1 = floortest::threadCpuMs();
                fastTiles = walked;
                const double t2 = floortest::threadCpuMs();
                fastWalk.cull(fastTiles, r.lastHorizonNearest());
                const double t3 = floortest::threadCpuMs();
                coarseTiles = walked;
                const double t4 = floortest::threadCpuMs();
                coarseWalk.cull(coarseTiles, r.lastHorizonNearest());
                const double t5 = floortest::threadCpuMs();
                p.push_back(t1 - t0), q.push_back(t3 - t2), o.push_back(t5 - t4);
            }
            // The address tells the two callers apart: only the flight's frames hand in
            // coarseWalkMs, the settled view hands in its own vector. Without this test the
            // settled view's triangles would be added to the sum over flown frames.
            if (&coarseMs == &out.coarseWalkMs) out.coarseTriangles += maskedTriangles(coarseTiles), out.fineTriangles += maskedTriangles(fastTiles);
            coarseMs.push_back(floortest::median(o));
            plainMs.push_back(floortest::median(p)), fastMs.push_back(floortest::median(q));
            // The ratio, like the frame and tile counts after it, takes in the call for the
            // settled view as well as those for the flown frames.
            out.walkRatio.push_back(plainMs.back() / std::max(fastMs.back(), 1e-6));
            ++out.walkFrames;
            for (size_t i = 0; i < walked.size(); ++i) {
                ++out.walkTiles;
                // Three results have to agree for each tile: the plain walk's, the fast walk's
                // made here, and the one the renderer drew with. The tile counts once as differing
                // if its mask of blocks or that of any group differs anywhere, so a zero in the
                // output covers both masks.
                out.walkDiffering += plainTiles[i].shown != fastTiles[i].shown || fastTiles[i].shown != walked[i].shown ||
                                         plainTiles[i].groups != fastTiles[i].groups || fastTiles[i].groups != walked[i].groups;
            }
        };
        // `screenRule`: the selection as the renderer makes it (its screen rule at its default
        // bound, the first view's picture known before its tiles settle); the other flights
        // select by the distance rule alone, as before the rule.
        auto fly = [&](bool grouped, bool unshadedTops, bool horizon, int frames, bool coarse = false, bool exactTops = false,
                       bool screenRule = false, bool early = false) {
            // Every flight gets a renderer of its own, so no tile or mesh built under one set of
            // switches can reach another flight. The price is that each builds its first view
            // anew.
            LodRenderer r(generator, populator.lodTrees(), pool, *models);
            if (screenRule) r.viewFrom(70, 540, 120);
            else r.cellPixels = 0;
            // All switches are set before configure and before the first update. Several of them
            // decide how meshes are built and not only how they are drawn, so a change after
            // settling would leave the tiles made the other way in place.
            r.fineHorizon = !coarse;
            r.exactTops = exactTops;
            r.ungroupedMeshes = !grouped;
            r.unshadedTops = unshadedTops;
            r.noHorizon = !horizon;
            r.configure({true, 256, 1});
            Flight out;
            // The renderer's counts of parts and tiles run on from its start, so the frames need
            // the previous values to get their own share.
            int lastParts = 0, lastLoaded = 0;
            glViewport(0, 0, 960, 540);
            // Every tile the first view wants built and uploaded first, so that both flights start
            // from the same tiles; that view's triangles are the same view drawn both ways.
            out.settleSeconds = settleFirstView(r);
            // Worked out for the same render distance and LOD distance as the renderer is given,
            // which makes 76.8 and 10240 blocks. The pixel counts below use this matrix with
            // camera-relative positions.
            const float settledNear = std::max(2.0f, 12 * 16.0f * 0.4f), settledFar = 256 * 16.0f * 1.5f + 4096.0f;
            const Matrix4f settledViewProj =
                Matrix4f::perspective(70 * float(std::numbers::pi / 180.0), 960.0f / 540.0f, settledNear, settledFar) * view;
            std::array<float, 16> settledM{};
            std::copy(settledViewProj.m.begin(), settledViewProj.m.end(), settledM.begin());
            // Draws the settled view without starting the walk early, so any horizon walk happens
            // within render. No update comes before it, so repeated calls draw the same tiles.
            auto settledRender = [&] {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                r.render(view, 70, 960.0f / 540.0f, 0, 120, 100, 12, {0.6f, 0.7f, 0.9f}, {1e9f, 2e9f}, 0, -1, 0, 100 >> 4, 144);
            };
            if (early) {
                // The settled view by turns with the walk started early on the worker right
                // before render (nothing else to do meanwhile here) and walked within render.
                for (int rep = 0; rep < 42; ++rep) {
                    const bool now = rep % 2 == 0;
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                    const auto start = Clock::now();
                    const double cpu = floortest::threadCpuMs();
                    if (now) r.startHorizon(view, 70, 960.0f / 540.0f, 0, 120, 100, 12, 0, 100 >> 4, 144);
                    r.render(view, 70, 960.0f / 540.0f, 0, 120, 100, 12, {0.6f, 0.7f, 0.9f}, {1e9f, 2e9f}, 0, -1, 0, 100 >> 4, 144);
                    const double c = floortest::threadCpuMs() - cpu, w = msSince(start);
                    // Waits outside both times, so that one turn's drawing is not still running
                    // when the next turn's clock starts.
                    finish();
                    (now ? out.settledEarlyCpu : out.settledWithinCpu).push_back(c);
                    (now ? out.settledEarlyWall : out.settledWithinWall).push_back(w);
                }
                // Leaves a plain picture of the settled view as the last one drawn, since the tile
                // and triangle counts after this branch are read from the renderer's last frame.
                settledRender();
            } else if (horizon && !coarse && !screenRule) {
                // The same view without the horizon: its quads that give a pixel, each looked
                // for among the quads drawn with it.
                r.noHorizon = true;
                settledRender();
                out.settledWithoutHorizon = double(r.stats().triangles);
                // Taken at once, as these lists describe the last picture drawn and the next
                // render replaces them. Entry q of `quads`, `seen` and `seenUnsealed` is the same
                // quad, so none of the three may be sorted or filtered on its own.
                const std::vector<uint64_t> quads = lodtest::drawnQuads(r);
                const std::vector<bool> seen = quadsGivingAPixel(lodtest::drawnPositions(r, true), settledM);
                const std::vector<bool> seenUnsealed = quadsGivingAPixel(lodtest::drawnPositions(r, false), settledM);
                r.noHorizon = false;
                std::vector<double> walks;
                // The walk as before, then as the renderer walks it, each 9 times.
                r.fineHorizon = false;
                // The nine pictures are the same and only the walk's time varies, so the triangles
                // are read once from the last and the times go through a median.
                for (int rep = 0; rep < 9; ++rep) {
                    settledRender();
                    walks.push_back(r.stats().horizonMs);
                }
                out.settledCoarse = double(r.stats().triangles), out.settledCoarseMs = floortest::median(walks);
                r.fineHorizon = true;
                walks.clear();
                // Tries the extra test on each group's own box and is switched off again below.
                // The renderer's normal walk must be the last of the three measured, because the
                // comparison of walks, the list of kept quads and the settled triangle count all
                // read the last picture.
                r.groupBoxes = true;
                for (int rep = 0; rep < 9; ++rep) {
                    settledRender();
                    walks.push_back(r.stats().horizonMs);
                }
                out.settledGroupBoxes = double(r.stats().triangles), out.settledGroupBoxesMs = floortest::median(walks);
                r.groupBoxes = false;
                walks.clear();
                for (int rep = 0; rep < 9; ++rep) {
                    settledRender();
                    walks.push_back(r.stats().horizonMs);
                }
                out.settledHorizonMs = floortest::median(walks);
                // With no flights to follow there is time for 300 repetitions; in a full run 21
                // do.
                compareWalks(r, out, settledOnly ? 300 : 21, out.settledPlainWalkMs, out.settledFastWalkMs, out.settledCoarseWalkMs);
                std::vector<uint64_t> kept = lodtest::drawnQuads(r);
                // Sorted only so that each lookup is a binary search. It can be, since it stands
                // alone, whereas the order of `quads` ties it to the pixel tests.
                std::sort(kept.begin(), kept.end());
                for (size_t q = 0; q < quads.size() && q < seenUnsealed.size(); ++q)
                    if (seenUnsealed[q]) {
                        ++out.settledUnsealedWithout;
                        out.settledUnsealedLeftOut += !std::binary_search(kept.begin(), kept.end(), quads[q]);
                    }
                // Each drawn quad's tile range and (group, block) range: the triangles of the
                // (group, block) ranges holding a quad that `seen` marks, and of the whole blocks.
                std::map<std::pair<int, uint32_t>, const LodTile*> byStart;
                // Maps each finished tile by page and first vertex, so that a vertex can be led
                // back to its tile. Unfinished tiles are left out. The map holds pointers into the
                // renderer's tiles, so no update may run while it is in use.
                for (const auto& [key, tile] : r.tiles())
                    if (tile.ready) byStart[{tile.page, tile.offset}] = &tile;
                // The tile and (group, block) range of a drawn quad (no tile when it has no layout).
                auto rangeOf = [&](uint64_t quad) -> std::pair<const LodTile*, size_t> {
                    // A drawn quad is one number: the page in the high 32 bits and its first
                    // vertex in the low 32.
                    const int page = int(quad >> 32);
                    const uint32_t vertex = uint32_t(quad);
                    // upper_bound finds the first tile that starts after the vertex, so the one
                    // before it is the tile that may hold it. With tiles starting at 0 and 400,
                    // vertices 400 and 404 both lead to the second. If nothing starts at or before
                    // the vertex, there is no tile.
                    auto it = byStart.upper_bound({page, vertex});
                    if (it == byStart.begin()) return {nullptr, 0};
                    --it;
                    const LodTile* tile = it->second;
                    // Stepping back can cross into the page before, whose last tile has nothing to
                    // do with this vertex; comparing the pages catches that. A tile drawn whole
                    // has no layout and so no range to name.
                    if (!tile->layout || it->first.first != page) return {nullptr, 0};
                    uint32_t at = tile->offset;
                    // Walks the ranges in the order they lie in the buffer. For a tile at 400 with
                    // ranges of 8, 0 and 12 vertices, vertex 412 is past 408, passes the empty
                    // range and falls into the third, which ends at 420. The position is group *
                    // kLodBlocks + block.
                    for (size_t i = 0; i < tile->layout->vertices.size(); ++i) {
                        if (vertex < at + tile->layout->vertices[i]) return {tile, i};
                        at += tile->layout->vertices[i];
                    }
                    return {nullptr, 0};
                };
                std::set<std::pair<const LodTile*, size_t>> ranges;
                auto blocksWithAPixel = [&](const std::vector<bool>& seen, double& rangeTriangles, double& blockTriangles) {
                    // A set, so a range counts once however many of its quads give a pixel.
                    // `ranges` lies outside this lambda and is emptied here, so it keeps the
                    // result of the latest call.
                    ranges.clear();
                    for (size_t q = 0; q < quads.size() && q < seen.size(); ++q)
                        if (seen[q])
                            if (const auto range = rangeOf(quads[q]); range.first != nullptr) ranges.insert(range);
                    for (const auto& [tile, i] : ranges) rangeTriangles += tile->layout->vertices[i] / 2.0;
                    // Whole blocks: every group the tile shows of a block with such a quad.
                    std::set<std::pair<const LodTile*, size_t>> blocks;
                    // The remainder drops the group and leaves the block, so several ranges of one
                    // block become one entry.
                    for (const auto& [tile, i] : ranges) blocks.insert({tile, i % size_t(kLodBlocks)});
                    for (const auto& [tile, b] : blocks) {
                        // A tile is 32 cells wide and its cell is 2 to the power of its level in
                        // blocks: level 3 gives cells of 8 and a side of 256. The key counts tiles
                        // of that size, so the product is the corner in the world, and taking away
                        // the camera's x 0 and z 100 makes it relative.
                        const double S = 32.0 * double(1 << tile->key.level);
                        const uint8_t shown = lodGroupsShown(double(tile->key.x) * S - 0, double(tile->key.z) * S - 100, S);
                        for (size_t g = 0; g < kLodFacingGroups; ++g)
                            if (shown >> g & 1u) blockTriangles += tile->layout->vertices[g * size_t(kLodBlocks) + b] / 2.0;
                    }
                };
                blocksWithAPixel(seen, out.settledBlocksWithAPixel, out.settledWholeBlocksWithAPixel);
                {
                    // The same for the quads giving a pixel of any of 16 views shifted by quarter
                    // pixels: what no sampling of the picture leaves out, nearer what ground
                    // really hides of the view than one sample a pixel.
                    std::vector<bool> fine(seen.size(), false);
                    const std::vector<std::array<float, 3>> positions = lodtest::drawnPositions(r, true);
                    for (int sy = 0; sy < 4; ++sy)
                        for (int sx = 0; sx < 4; ++sx) {
                            std::array<float, 16> shifted = settledM;
                            // The four steps lie at -0.375, -0.125, 0.125 and 0.375 of a pixel.
                            // Clip space runs from -1 to 1 across the picture, so one pixel is 2 /
                            // 960 of it sideways and 2 / 540 upwards.
                            const float dx = (float(sx) - 1.5f) / 4.0f * 2.0f / 960.0f, dy = (float(sy) - 1.5f) / 4.0f * 2.0f / 540.0f;
                            // Adds a multiple of the matrix's w row to its x and y rows. The later
                            // division by w turns that into the same shift on screen for every
                            // point, near or far; adding to the translation alone would move near
                            // ground more than far ground.
                            for (int k = 0; k < 4; ++k) shifted[size_t(4 * k)] += dx * settledM[size_t(4 * k + 3)], shifted[size_t(4 * k + 1)] += dy * settledM[size_t(4 * k + 3)];
                            const std::vector<bool> at = quadsGivingAPixel(positions, shifted);
                            for (size_t q = 0; q < fine.size() && q < at.size(); ++q) fine[q] = fine[q] || at[q];
                        }
                    out.settledFineQuads = size_t(std::count(fine.begin(), fine.end(), true));
                    blocksWithAPixel(fine, out.settledFineBlocks, out.settledFineWholeBlocks);
                    // What the horizon draws of ranges no such sample sees: tops and walls, by
                    // the tile's cell width.
                    for (const uint64_t q : kept)
                        if (const auto range = rangeOf(q); range.first != nullptr) out.keptByLevel[size_t(std::min(range.first->key.level, 7))] += 2;
                    for (const uint64_t q : quads)
                        if (const auto range = rangeOf(q); range.first != nullptr) out.allByLevel[size_t(std::min(range.first->key.level, 7))] += 2;
                    for (const uint64_t q : kept)
                        if (const auto range = rangeOf(q); range.first != nullptr && !ranges.count(range)) {
                            // The group's number in the layout is the index divided by the blocks.
                            // Tops are group 2 there, although the face number stored in a top's
                            // vertices is 0; the two numberings must not be mixed.
                            const bool top = range.second / size_t(kLodBlocks) == 2;
                            (top ? out.unseenTops : out.unseenWalls) += 2;
                            out.unseenByLevel[size_t(std::min(range.first->key.level, 7))] += 2;
                        }
                }
                // Looks for each quad that gave a pixel without the horizon among those still
                // drawn with it. One that is missing is ground the horizon took out although it
                // could be seen.
                for (size_t q = 0; q < quads.size() && q < seen.size(); ++q) {
                    if (!seen[q]) continue;
                    ++out.settledPixelQuadsWithout;
                    const bool lost = !std::binary_search(kept.begin(), kept.end(), quads[q]);
                    out.settledPixelQuadsLeftOut += lost;
                }
            } else {
                settledRender();
            }
            // Read from the last picture the branch above drew: with the renderer's normal walk if
            // the flight has a horizon, or with the walk as before if `coarse` is set.
            out.settledTriangles = double(r.stats().triangles), out.settledTiles = r.stats().tilesDrawn;
            out.settledQuadsWithAPixel = quadsWithAPixel(lodtest::drawnPositions(r, false), settledM);
            for (int f = 0; f < frames; ++f) {
                const double x = f * 40.0 / 60.0, z = 100;
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                r.update(x, z, 12, 0.75);
                const auto start = Clock::now();
                const double cpu = floortest::threadCpuMs();
                if (early) r.startHorizon(view, 70, 960.0f / 540.0f, x, 120, z, 12, int(x) >> 4, int(z) >> 4, 144);
                r.render(view, 70, 960.0f / 540.0f, x, 120, z, 12, {0.6f, 0.7f, 0.9f}, {1e9f, 2e9f}, 0, -1, int(x) >> 4,
                         int(z) >> 4, 144);
                // Both are read before the wait: the CPU time of this thread and the wall time in
                // which render returned. The wall time after the wait, taken next, adds the time
                // until the picture is finished.
                const double renderCpu = floortest::threadCpuMs() - cpu, renderWall = msSince(start);
                finish();
                const double renderFinished = msSince(start);
                const LodStats& s = r.stats();
                if (f >= 60) {  // after the first second
                    out.updateMs += s.updateMs, out.maxUpdate = std::max(out.maxUpdate, s.updateMs);
                    out.renderCpu.push_back(renderCpu), out.renderWall.push_back(renderWall);
                    out.renderFinished.push_back(renderFinished);
                    out.triangles += double(s.triangles), out.drawn += s.tilesDrawn, out.draws += double(r.lastDraws().size());
                    // The counts of the renderer run on, so the frame's share is the difference.
                    // Tiles dropped can make the loaded count fall, so a frame may add a negative
                    // number and the average is a net one.
                    out.built += s.buildParts - lastParts, out.applied += s.tilesLoaded - lastLoaded;
                    out.horizonMs += s.horizonMs, out.maxHorizonMs = std::max(out.maxHorizonMs, s.horizonMs);
                    out.blocksTested += s.blocksTested, out.blocksHidden += s.blocksHidden;
                    if (renderCpu > 0) out.horizonShare.push_back(s.horizonMs / renderCpu);
                    // A negative wait marks a frame that did not use a walk started early; it is
                    // kept out of the median and of the count of frames used.
                    if (s.horizonWaitMs >= 0) out.horizonWait.push_back(s.horizonWaitMs), ++out.earlyUsed;
                }
                // Kept up to date in the first second too, although nothing is booked then.
                // Otherwise the first booked frame would be charged with all that was built before
                // it.
                lastParts = s.buildParts, lastLoaded = s.tilesLoaded;
                // Done after the frame's times are taken, so these extra walks do not count as
                // render time. They do lengthen the flight, and that gives the workers more time
                // between frames than a flight without them has.
                if (horizon && !coarse && !screenRule && f >= 60) compareWalks(r, out, 5, out.plainWalkMs, out.fastWalkMs, out.coarseWalkMs);
                if (f >= 60 && f % 20 == 0 && !r.lastDraws().empty()) {
                    // The frame's triangles, camera-relative, as the "lod" program places them
                    // (without the fraction of a block that seals cracks).
                    // Where the quads go: tops, walls, the walls on the tiles' edges (with their
                    // skirts), and the finest cell drawn.
                    std::vector<std::array<float, 3>> positions;
                    for (const LodDraw& d : r.lastDraws()) {
                        const std::vector<uint8_t> bytes = gltest::readBuffer(r.pages()[size_t(d.page)].buffer,
                                                                              size_t(d.firstVertex) * sizeof(LodVertex),
                                                                              size_t(d.vertexCount) * sizeof(LodVertex));
                        for (size_t i = 0; i + sizeof(LodVertex) <= bytes.size(); i += sizeof(LodVertex)) {
                            LodVertex v;
                            std::memcpy(&v, bytes.data() + i, sizeof v);
                            positions.push_back({float(v.x) * d.cell + d.offset[0], float(v.y) + d.offset[1],
                                                 float(v.z) * d.cell + d.offset[2]});
                            // Bits 3 and 4 number the corner within its quad. All four corners are
                            // needed as positions, but only the first is counted, so that each
                            // quad adds one.
                            if ((v.bits >> 3 & 3) != 0) continue;  // a quad's first corner
                            const int face = v.bits & 7, plane = face >= 3 ? v.x : v.z;
                            (face == 0 ? out.tops : out.walls) += 1;
                            out.edgeWalls += face != 0 && (plane == 0 || plane == 32);
                        }
                        out.finestCell = std::min(out.finestCell, double(d.cell));
                    }
                    // The floor is drawn right after the frame it belongs to, from that frame's
                    // triangles, so the ratio compares two measurements made under nearly the same
                    // load.
                    floor.load(positions);
                    const float nearPlane = std::max(2.0f, 12 * 16.0f * 0.4f), farPlane = 256 * 16.0f * 1.5f + 4096.0f;
                    const Matrix4f viewProj =
                        Matrix4f::perspective(70 * float(std::numbers::pi / 180.0), 960.0f / 540.0f, nearPlane, farPlane) * view;
                    std::array<float, 16> m{};
                    std::copy(viewProj.m.begin(), viewProj.m.end(), m.begin());
                    std::vector<double> cpuTimes, wallTimes, finishedTimes;
                    for (int rep = 0; rep < 3; ++rep) {
                        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                        const floortest::FloorDraw::Time t = floor.draw(m, false, finish);
                        cpuTimes.push_back(t.cpuMs), wallTimes.push_back(t.wallMs), finishedTimes.push_back(t.finishedMs);
                    }
                    const double fc = floortest::median(cpuTimes), fw = floortest::median(wallTimes),
                                 ff = floortest::median(finishedTimes);
                    out.floorCpu.push_back(fc), out.floorWall.push_back(fw), out.floorFinished.push_back(ff);
                    // Each of render's three times is divided by the floor's time of the same
                    // kind. Mixing them would be wrong: the time with the wait includes the
                    // rasterising, the other two stop when the calls return.
                    out.cpuRatio.push_back(renderCpu / std::max(fc, 1e-3));
                    out.wallRatio.push_back(renderWall / std::max(fw, 1e-3));
                    out.finishedRatio.push_back(renderFinished / std::max(ff, 1e-3));
                    out.sampledTriangles += double(floor.quads() * 2);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
            }
            // The first 60 frames are not booked, so a flight of 600 is divided by 540. With no
            // frames the sums are 0 and the divisor is 1, which leaves them at 0. The sampled
            // triangles are divided by the number of samples instead.
            const double n = std::max(frames - 60, 1);
            out.triangles /= n, out.drawn /= n, out.draws /= n, out.built /= n, out.applied /= n, out.updateMs /= n;
            out.horizonMs /= n, out.blocksTested /= n, out.blocksHidden /= n;
            out.sampledTriangles /= double(std::max<size_t>(out.floorCpu.size(), 1));
            return out;
        };
        // The flights run one after the other, each changing little against another one here:
        // `before` is the base for every share "of the old", `after` adds facing groups, `horizon`
        // the horizon, and the rest change one thing against those. `unshaded` flies no frames, as
        // only its settled view is used. The arguments go by position, so a new one belongs at the
        // end of the list.
        const Flight before = fly(false, false, false, flightFrames), after = fly(true, false, false, flightFrames),
                     horizon = fly(true, false, true, flightFrames), unshaded = fly(true, true, false, 0),
                     coarseHorizon = fly(true, false, true, flightFrames, true),
                     exact = fly(true, false, false, flightFrames, false, true),
                     exactHorizon = fly(true, false, true, flightFrames, false, true),
                     screened = fly(true, false, true, flightFrames, false, false, true),
                     earlyHorizon = fly(true, false, true, flightFrames, false, false, false, true);
        using floortest::median;
        // The pairs hold references and not copies. That saves copying the vectors, and the test
        // below depends on it: it recognises a flight by its address, which a copy would not
        // share.
        for (const auto& [name, f] : {std::pair<const char*, const Flight&>{"tiles as buildTileMesh makes them, drawn whole", before},
                                      std::pair<const char*, const Flight&>{"facing groups, tops merged across rows, no horizon", after},
                                      std::pair<const char*, const Flight&>{"facing groups and the horizon with its rows and second looks (fineHorizon)", horizon},
                                      std::pair<const char*, const Flight&>{"the horizon walked as before", coarseHorizon},
                                      std::pair<const char*, const Flight&>{"as the renderer draws them: the horizon and the selection's screen rule", screened},
                                      std::pair<const char*, const Flight&>{"the horizon with its rows and second looks walked on the renderer's worker (startHorizon right before render)", earlyHorizon}}) {
            std::printf("per frame (render distance 12, LOD distance 256, flying), %s: %.2f parts built, %.2f tiles "
                        "applied (net), %.0f tiles drawn in %.1f ranges (one multi-draw a tile), %.0f triangles, update %.3f ms (max %.3f)\n",
                        name, f.built, f.applied, f.drawn, f.draws, f.triangles, f.updateMs, f.maxUpdate);
            std::printf("  render CPU %.3f ms, wall %.3f ms, with glFinish %.3f ms (medians); the floor of the same "
                        "frames (%zu sampled, %.0f triangles): CPU %.3f ms, wall %.3f ms, with glFinish %.3f ms; ratios "
                        "(median of the frames) CPU %.2fx, wall %.2fx, with glFinish %.2fx\n",
                        median(f.renderCpu), median(f.renderWall), median(f.renderFinished), f.floorCpu.size(),
                        f.sampledTriangles, median(f.floorCpu), median(f.floorWall), median(f.floorFinished),
                        median(f.cpuRatio), median(f.wallRatio), median(f.finishedRatio));
            const double k = 1.0 / double(std::max<size_t>(f.floorCpu.size(), 1));
            std::printf("  quads of the sampled frames: %.0f tops, %.0f walls (%.0f on the tiles' edges); the finest cell "
                        "drawn %.0f blocks\n",
                        f.tops * k, f.walls * k, f.edgeWalls * k, f.finestCell);
            // Only flights that walk a horizon have these figures; for the other two they would
            // print as zeros.
            if (&f == &horizon || &f == &coarseHorizon || &f == &screened || &f == &earlyHorizon)
                std::printf("  the horizon walk: %.3f ms a frame (max %.3f; median %.3f of the render CPU), %.0f blocks "
                            "tested, %.0f hidden (%.3f)\n",
                            f.horizonMs, f.maxHorizonMs, median(f.horizonShare), f.blocksTested, f.blocksHidden,
                            f.blocksHidden / std::max(f.blocksTested, 1.0));
        }
        std::printf("the first view with every tile it wants (built in %.0f s and %.0f s): %d tiles, %.0f triangles as "
                    "buildTileMesh makes them, drawn whole; %d tiles, %.0f triangles as the renderer draws them: %.3f of "
                    "the old\n",
                    before.settleSeconds, after.settleSeconds, before.settledTiles, before.settledTriangles,
                    after.settledTiles, after.settledTriangles, after.settledTriangles / std::max(before.settledTriangles, 1.0));
        // Both flights here draw with the horizon and differ in the selection alone, so the ratios
        // show what the screen rule adds. The shares of the old, in contrast, are taken from the
        // flight of whole tiles and include the gains of the facing groups and the horizon.
        std::printf("the selection's screen rule (cells of at most %.2f pixels) against the distance rule alone, both with "
                    "the horizon, in this run: the settled view %d against %d tiles, %.0f against %.0f triangles (%.3f; %.3f "
                    "against %.3f of the old %.0f; goal 0.25); flying %.0f against %.0f triangles a frame (%.3f; %.3f against "
                    "%.3f of the old), %.1f against %.1f tiles drawn, %.2f against %.2f parts built a frame; render CPU %.3f "
                    "against %.3f ms, floor %.3f against %.3f ms: %.2fx against %.2fx its floor\n",
                    LodRenderer::kDefaultCellPixels, screened.settledTiles, horizon.settledTiles, screened.settledTriangles,
                    horizon.settledTriangles, screened.settledTriangles / std::max(horizon.settledTriangles, 1.0),
                    screened.settledTriangles / std::max(before.settledTriangles, 1.0),
                    horizon.settledTriangles / std::max(before.settledTriangles, 1.0), before.settledTriangles,
                    screened.triangles, horizon.triangles, screened.triangles / std::max(horizon.triangles, 1.0),
                    screened.triangles / std::max(before.triangles, 1.0), horizon.triangles / std::max(before.triangles, 1.0),
                    screened.drawn, horizon.drawn, screened.built, horizon.built, median(screened.renderCpu),
                    median(horizon.renderCpu), median(screened.floorCpu), median(horizon.floorCpu), median(screened.cpuRatio),
                    median(horizon.cpuRatio));
        // Two pairs of flights that differ only in `exactTops`: `after` against `exact` without
        // the horizon, and `horizon` against `exactHorizon` with it.
        std::printf("the tops joined within %d of 255 (what the renderer draws) against joined only where their colours "
                    "are the same (the mesh of before), in this run: the settled view %.0f against %.0f triangles "
                    "without the horizon (%.3f; %.3f against %.3f of the old), %.0f against %.0f with it (%.3f; %.3f "
                    "against %.3f of the old; goal 0.25); flying %.0f against %.0f triangles a frame without the horizon "
                    "(%.3f of the old against %.3f), %.0f against %.0f with it (%.3f against %.3f); render CPU to its "
                    "floor with the horizon %.2fx against %.2fx, without %.2fx against %.2fx\n",
                    kLodTopTolerance, after.settledTriangles, exact.settledTriangles,
                    after.settledTriangles / std::max(exact.settledTriangles, 1.0),
                    after.settledTriangles / std::max(before.settledTriangles, 1.0),
                    exact.settledTriangles / std::max(before.settledTriangles, 1.0), horizon.settledTriangles,
                    exactHorizon.settledTriangles, horizon.settledTriangles / std::max(exactHorizon.settledTriangles, 1.0),
                    horizon.settledTriangles / std::max(before.settledTriangles, 1.0),
                    exactHorizon.settledTriangles / std::max(before.settledTriangles, 1.0), after.triangles, exact.triangles,
                    after.triangles / std::max(before.triangles, 1.0), exact.triangles / std::max(before.triangles, 1.0),
                    horizon.triangles, exactHorizon.triangles, horizon.triangles / std::max(before.triangles, 1.0),
                    exactHorizon.triangles / std::max(before.triangles, 1.0), median(horizon.cpuRatio),
                    median(exactHorizon.cpuRatio), median(after.cpuRatio), median(exact.cpuRatio));
        std::printf("  quads of the sampled frames flying, joined against exact tops: %.0f against %.0f tops, %.0f against %.0f walls\n",
                    after.tops / double(std::max<size_t>(after.floorCpu.size(), 1)),
                    exact.tops / double(std::max<size_t>(exact.floorCpu.size(), 1)),
                    after.walls / double(std::max<size_t>(after.floorCpu.size(), 1)),
                    exact.walls / double(std::max<size_t>(exact.floorCpu.size(), 1)));
        std::printf("the same view with unshaded tops merged into rectangles (the tops a corner shade worked out per "
                    "fragment would leave): %d tiles, %.0f triangles, %.3f of the old\n",
                    unshaded.settledTiles, unshaded.settledTriangles,
                    unshaded.settledTriangles / std::max(before.settledTriangles, 1.0));
        // The share of the facing groups is taken from this flight's own drawing without the
        // horizon and not from `after`, so the same tiles of one renderer are compared and a
        // difference in how another one settled cannot slip in.
        std::printf("the same view with the horizon (nearer ground hides farther blocks): %d tiles, %.0f triangles, %.3f "
                    "of the old, %.3f of the facing groups alone (%.0f in this flight, the same tiles); its walk %.3f ms (median of 9 frames)\n",
                    horizon.settledTiles, horizon.settledTriangles,
                    horizon.settledTriangles / std::max(before.settledTriangles, 1.0),
                    horizon.settledTriangles / std::max(horizon.settledWithoutHorizon, 1.0), horizon.settledWithoutHorizon,
                    horizon.settledHorizonMs);
        std::printf("the horizon as before (each block under its lowest top, tested on its box alone) on the same view: %.0f "
                    "triangles, %.3f of the old, its walk %.3f ms (median of 9 frames); now %.3f of that, the walk %.2fx as long; "
                    "on the same tiles %.3f against %.3f ms (settled, median)\n",
                    horizon.settledCoarse, horizon.settledCoarse / std::max(before.settledTriangles, 1.0), horizon.settledCoarseMs,
                    horizon.settledTriangles / std::max(horizon.settledCoarse, 1.0), horizon.settledHorizonMs / std::max(horizon.settledCoarseMs, 1e-6),
                    median(horizon.settledFastWalkMs), median(horizon.settledCoarseWalkMs));
        std::printf("  with each group's quads of a block tested on their own box as well (LodHorizon::groupBoxes): %.0f "
                    "triangles, %.3f of the old, its walk %.3f ms (median of 9 frames)\n",
                    horizon.settledGroupBoxes, horizon.settledGroupBoxes / std::max(before.settledTriangles, 1.0), horizon.settledGroupBoxesMs);
        // The sums are divided by the number of flown frames compared, which is the length of
        // coarseWalkMs, and not by walkFrames, which also counts the settled view.
        std::printf("flying, the walk as before against as the renderer walks it on the same tiles of each frame (%zu frames): "
                    "%.0f against %.0f triangles a frame of the grouped tiles (%.3f), walk %.3f against %.3f ms a frame (median)\n",
                    horizon.coarseWalkMs.size(), horizon.coarseTriangles / std::max(double(horizon.coarseWalkMs.size()), 1.0),
                    horizon.fineTriangles / std::max(double(horizon.coarseWalkMs.size()), 1.0),
                    horizon.fineTriangles / std::max(horizon.coarseTriangles, 1.0), median(horizon.coarseWalkMs), median(horizon.fastWalkMs));
        std::printf("the horizon walk plainly against as the renderer walks it, on the same tiles (CPU, median): settled "
                    "view %.3f against %.3f ms (%.2fx); flying %.3f against %.3f ms a frame (%.2fx, median of the frames' "
                    "ratios; %zu frames); render CPU to its floor flying %.2fx with the walk as before, %.2fx as the renderer walks; "
                    "tiles whose left-out blocks differ: %zu of %zu (must be 0)\n",
                    median(horizon.settledPlainWalkMs), median(horizon.settledFastWalkMs),
                    median(horizon.settledPlainWalkMs) / std::max(median(horizon.settledFastWalkMs), 1e-6),
                    median(horizon.plainWalkMs), median(horizon.fastWalkMs), median(horizon.walkRatio), horizon.walkFrames,
                    median(coarseHorizon.cpuRatio), median(horizon.cpuRatio), horizon.walkDiffering, horizon.walkTiles);
        // Only the count of the grown quads has to be 0, for that is how the program draws them.
        // As placed, thin cracks stay open between the quads, and ground behind can show through
        // them that the sealed picture hides.
        std::printf("the quads of that view that give a pixel without the horizon, grown as the program seals cracks: %zu, "
                    "of which the horizon leaves out %zu (must be 0); as placed (not grown, light through the cracks): %zu, "
                    "%zu left out; with the horizon %zu quads give a pixel\n",
                    horizon.settledPixelQuadsWithout, horizon.settledPixelQuadsLeftOut, horizon.settledUnsealedWithout,
                    horizon.settledUnsealedLeftOut, horizon.settledQuadsWithAPixel);
        std::printf("the blocks' ranges that hold a quad giving a pixel: %.0f triangles, %.3f of the old (the least a "
                    "horizon over blocks of %d x %d cells could draw)\n",
                    horizon.settledBlocksWithAPixel, horizon.settledBlocksWithAPixel / std::max(before.settledTriangles, 1.0),
                    kLodBlockCells, kLodBlockCells);
        std::printf("  the same for whole blocks (all the groups shown of a block with such a quad): %.0f triangles, %.3f of the old\n",
                    horizon.settledWholeBlocksWithAPixel, horizon.settledWholeBlocksWithAPixel / std::max(before.settledTriangles, 1.0));
        std::printf("  with the quads giving a pixel of any of 16 views shifted by quarter pixels (%zu quads): %.0f triangles, %.3f "
                    "of the old; whole blocks %.0f, %.3f\n",
                    horizon.settledFineQuads, horizon.settledFineBlocks, horizon.settledFineBlocks / std::max(before.settledTriangles, 1.0),
                    horizon.settledFineWholeBlocks, horizon.settledFineWholeBlocks / std::max(before.settledTriangles, 1.0));
        std::printf("  drawn with the horizon in ranges no such sample sees: %.0f triangles of tops, %.0f of walls; by tile level",
                    horizon.unseenTops, horizon.unseenWalls);
        for (double n : horizon.unseenByLevel) std::printf(" %.0f", n);
        std::printf("; drawn by level");
        for (double n : horizon.keptByLevel) std::printf(" %.0f", n);
        std::printf("; without the horizon");
        for (double n : horizon.allByLevel) std::printf(" %.0f", n);
        std::printf("\n");
        // Each quad that gives a pixel has to be drawn, so two triangles for each is the least
        // this mesh could do with perfect hiding. The share of the old uses the whole tiles'
        // triangles as the divisor for all three.
        std::printf("quads of the first view that give at least one pixel (no mesh of them draws its picture with fewer): "
                    "%zu drawn whole (%.3f of the old triangles), %zu as the renderer draws them (%.3f), %zu with unshaded "
                    "tops (%.3f)\n",
                    before.settledQuadsWithAPixel, 2.0 * double(before.settledQuadsWithAPixel) / std::max(before.settledTriangles, 1.0),
                    after.settledQuadsWithAPixel, 2.0 * double(after.settledQuadsWithAPixel) / std::max(before.settledTriangles, 1.0),
                    unshaded.settledQuadsWithAPixel,
                    2.0 * double(unshaded.settledQuadsWithAPixel) / std::max(before.settledTriangles, 1.0));
        // These quads are sums over the sampled frames and not averages, and so are the ones
        // divided by it below; the flights sample the same frame numbers, so the shares come out
        // right. The lower limit covers a run without flights.
        const double oldQuads = std::max(before.tops + before.walls, 1.0);
        std::printf("flying, triangles drawn with the horizon, to old: %.3f, to the facing groups alone %.3f; render CPU "
                    "with the horizon to without %.2f\n",
                    horizon.triangles / std::max(before.triangles, 1.0), horizon.triangles / std::max(after.triangles, 1.0),
                    median(horizon.renderCpu) / std::max(median(after.renderCpu), 1e-3));
        std::printf("flying, triangles drawn, facing groups to old: %.3f (the tiles built on the way differ between the flights; goal at most 0.25; the new tops alone %.3f of the old quads, "
                    "its walls %.3f); render CPU new to old %.2f\n",
                    after.triangles / std::max(before.triangles, 1.0), after.tops / oldQuads, after.walls / oldQuads,
                    median(after.renderCpu) / std::max(median(before.renderCpu), 1e-3));
        // Here `earlyHorizon` is set against `horizon`, which walks within render and is otherwise
        // the same. The settled figures are firmer than the flown ones, since they come from one
        // renderer drawing the same tiles by turns.
        std::printf("the walk on the renderer's worker against within render (nothing else for the render thread to do "
                    "meanwhile here): flying, render CPU %.3f against %.3f ms (%.2fx), wall %.3f against %.3f ms (%.2fx), "
                    "to the floor CPU %.2fx against %.2fx, wall %.2fx against %.2fx; waited for it %.3f ms a frame (median), "
                    "used in %d of %zu frames; tiles whose left-out blocks differ from the plain walk's: %zu of %zu (must be 0); "
                    "the settled view by turns (%zu each): render CPU %.3f against %.3f ms (%.2fx), wall %.3f against %.3f ms\n",
                    median(earlyHorizon.renderCpu), median(horizon.renderCpu),
                    median(earlyHorizon.renderCpu) / std::max(median(horizon.renderCpu), 1e-6), median(earlyHorizon.renderWall),
                    median(horizon.renderWall), median(earlyHorizon.renderWall) / std::max(median(horizon.renderWall), 1e-6),
                    median(earlyHorizon.cpuRatio), median(horizon.cpuRatio), median(earlyHorizon.wallRatio),
                    median(horizon.wallRatio), median(earlyHorizon.horizonWait), earlyHorizon.earlyUsed,
                    earlyHorizon.renderCpu.size(), earlyHorizon.walkDiffering, earlyHorizon.walkTiles,
                    earlyHorizon.settledEarlyCpu.size(), median(earlyHorizon.settledEarlyCpu),
                    median(earlyHorizon.settledWithinCpu),
                    median(earlyHorizon.settledEarlyCpu) / std::max(median(earlyHorizon.settledWithinCpu), 1e-6),
                    median(earlyHorizon.settledEarlyWall), median(earlyHorizon.settledWithinWall));
        // Taken once more at the end, beside the goals, so that a missed goal can be read together
        // with how busy the machine was.
        double load[3] = {0, 0, 0};
        const int loads = getloadavg(load, 3);
        std::printf("goals: selection under 1 ms at 8,192 chunks, update within 0.75 ms, render CPU at most 1.3x its "
                    "floor (load %.1f)\n",
                    loads > 0 ? load[0] : -1.0);
    }
    pool.waitIdle();
    models.reset();
    return 0;
}
