// The held and dropped items' cost: the mesh build of a generated item for 16, 64 and 256 pixel
// pictures (a checkerboard, the most sides a picture gives, capped at the draw limit) with the
// texture array at 256 pixels a layer, and CPU time and vertex bytes uploaded per frame for 200
// dropped stacks of 64 (5 copies each) of a 16-pixel item and for one first-person item, through
// the world renderer's model meshes on Mesa: instanced (the draws of a mesh together, without the
// copies out of view and the quads turned away, a batch of copies one draw of one range of its
// mesh) from the joined sides, beside, in the same run, the same quads each once in the buffer
// (before: a draw per run of facing groups side by side), every face of the copies in view
// handed to the driver (what the culling of facing groups saves), the same draws from a side a pixel (before any join, and what the join of one colour gave the
// pictures whose side pixels all differ), from the joined quads each showing one texel (the join
// of one colour, for the one-colour gem), the meshes one draw each (without instanced draws) and
// each draw uploading a lit copy of the mesh (drawModelQuads), the way without meshes kept in GPU
// memory. Four pictures: the gem of one colour, a mosaic whose every pixel has its own colour
// (the worst case of the join of one colour), a blade cut from it (a diagonal band, whose
// staircase edges put most sides in planes of their own) and a checkerboard (no two sides touch
// along a line); for each picture its floor: the quads the instanced draws hand the driver drawn
// once a frame by the cheapest program and state (floor_draw.h), frames of the two by turns, the
// ratio to it and the hand renderer's own share; with the machine's load.
//
//   bench_item_meshes        (needs a display: Xvfb and Mesa's llvmpipe)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/entity/item_entities.h"
#include "client/render/blocks/block_models.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/fallback_terrain.h"
#include "client/render/world/model_mesh.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/floor_draw.h"
#include "tests/client/render/item_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit_textures.h"

namespace {

using namespace drovik;

Image checkerboard(int n) {
    Image image = kit::solidImage(n, n, {0, 0, 0, 0});
    for (int y = 0; y < n; ++y)
        for (int x = y & 1; x < n; x += 2) image.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4 + 3] = 255;
    return image;
}

// The ways the bench draws the same stacks.
enum class Way { Joined, Rectangles, OnceOver, EveryFace, SideAPixel, TexelAQuad, OneEach, Copies, NoDraw };

// Draws through the world renderer's model meshes, counting the vertex bytes uploaded (a mesh's
// first draw); or uploads a lit copy of the mesh for every draw; or draws GPU copies of other
// vertex lists of the meshes the same way.
struct CountingTarget final : ItemWorldTarget {
    explicit CountingTarget(WorldRenderer& w) : world(w), meshes(w) {}
    bool hasChunk(int, int) const override { return true; }
    void lightAt(int, int, int, int& sky, int& block) const override { sky = 15, block = 0; }
    // The joined sides as the rectangles they stand for (before: a joined side was its rectangle,
    // two triangles): a side drawn as one triangle (its last two corners one vertex) whose legs
    // are twice the rectangle's edges from its first corner, the part beyond them left out by
    // the model program, back to its rectangle.
    static std::vector<SectionVertex> rectangles(const std::vector<SectionVertex>& joined) {
        std::vector<SectionVertex> out = joined;
        for (size_t q = 0; q + 4 <= out.size(); q += 4) {
            SectionVertex* v = &out[q];
            if (v[0].layer < int16_t(kModelLevelZero) || !(v[2] == v[3])) continue;
            auto half = [](int16_t a, int16_t b) { return int16_t((int(a) + int(b)) / 2); };
            const SectionVertex a = v[0], b = v[1], c = v[2];
            v[1].x = half(a.x, b.x), v[1].y = half(a.y, b.y), v[1].z = half(a.z, b.z), v[1].u = half(a.u, b.u), v[1].v = half(a.v, b.v);
            v[3].x = half(a.x, c.x), v[3].y = half(a.y, c.y), v[3].z = half(a.z, c.z), v[3].u = half(a.u, c.u), v[3].v = half(a.v, c.v);
            v[2].x = int16_t(v[1].x + v[3].x - a.x), v[2].y = int16_t(v[1].y + v[3].y - a.y), v[2].z = int16_t(v[1].z + v[3].z - a.z);
            v[2].u = int16_t(v[1].u + v[3].u - a.u), v[2].v = int16_t(v[1].v + v[3].v - a.v);
        }
        return out;
    }
    // The joined quads with one texel each and the layer read as other quads are: what the join
    // of one colour made of a one-colour picture.
    static std::vector<SectionVertex> texelAQuad(const std::vector<SectionVertex>& joined) {
        std::vector<SectionVertex> out = rectangles(joined);
        for (size_t q = 0; q + 4 <= out.size(); q += 4) {
            if (out[q].layer < int16_t(kModelLevelZero)) continue;
            const int u = (out[q].u + out[q + 2].u) / 2, v = (out[q].v + out[q + 2].v) / 2;
            for (size_t k = q; k < q + 4; ++k) {
                out[k].layer = int16_t(out[k].layer - int16_t(kModelLevelZero));
                out[k].u = int16_t(u), out[k].v = int16_t(v);
            }
        }
        return out;
    }
    void drawMeshes(const std::vector<ItemDraw>& draws) override {
        if (way == Way::NoDraw) return;  // the hand renderer's own work alone
        if (way == Way::SideAPixel || way == Way::TexelAQuad || way == Way::OnceOver || way == Way::EveryFace ||
            way == Way::Rectangles) {
            std::vector<ModelMeshDraw> list;
            for (const ItemDraw& d : draws) {
                std::unique_ptr<ModelMesh>& gpu = otherMeshes[d.mesh];
                if (!gpu) {
                    const std::vector<SectionVertex> v = way == Way::SideAPixel ? d.mesh->vertices
                                                         : way == Way::OnceOver || way == Way::EveryFace ? d.mesh->drawnVertices()
                                                         : way == Way::Rectangles                         ? rectangles(d.mesh->drawnVertices())
                                                                                                          : texelAQuad(d.mesh->drawnVertices());
                    // The ways before: each quad once in the buffer; every face drawn from the joined
                    // sides laid out as now, the state's culling left to drop the faces turned away;
                    // the joined sides as rectangles, laid out as now.
                    gpu = world.makeModelMesh(v, way == Way::EveryFace || way == Way::Rectangles);
                    bytes += v.size() * sizeof(SectionVertex);
                }
                list.push_back({d.matrix, gpu.get(), uint8_t(d.sky), uint8_t(d.block)});
            }
            world.drawModelMeshes(list, way != Way::EveryFace);
            return;
        }
        if (way != Way::Copies) {
            // A mesh without its GPU copy is uploaded once, however many draws share it (the
            // joined quads with instanced draws, the sides a pixel without).
            std::vector<const ItemMesh*> fresh;
            for (const ItemDraw& d : draws)
                if (!d.mesh->gpu && std::find(fresh.begin(), fresh.end(), d.mesh) == fresh.end()) {
                    fresh.push_back(d.mesh);
                    bytes += (world.drawsModelInstances() ? d.mesh->drawnVertices() : d.mesh->vertices).size() * sizeof(SectionVertex);
                }
            meshes.drawMeshes(draws);
            if (floorQuads) recordHanded(draws);
            return;
        }
        for (const ItemDraw& d : draws) {
            lit = d.mesh->vertices;
            for (SectionVertex& v : lit) v.sky = uint8_t(d.sky * 17), v.block = uint8_t(d.block * 17);
            bytes += lit.size() * sizeof(SectionVertex);
            world.drawModelQuads(d.matrix, lit);
        }
    }
    // The quads the instanced draws just handed the driver, each copy's quads moved by its matrix
    // into the frame's space (`inverseProjView` undoing the view and projection the matrices
    // carry), appended to floorQuads: the facing groups drawMeshes drew of each copy, each
    // group's quads in their order in the joined sides (a slot holds its group's quads in order).
    void recordHanded(const std::vector<ItemDraw>& draws) {
        std::array<ModelQuadRange, ModelMesh::kMaxSlots> ranges{};
        for (const ItemDraw& d : draws) {
            const ModelMesh* gpu = d.mesh ? d.mesh->gpu.get() : nullptr;
            if (!gpu || gpu->quads() == 0) continue;
            floorDraws.push_back({d.matrix, gpu});
            const std::vector<SectionVertex> v = d.mesh->drawnVertices();
            std::array<std::vector<size_t>, ModelMesh::kFacingGroups + 1> group;
            for (size_t q = 0; q + 4 <= v.size(); q += 4) group[size_t(modelQuadFacing(&v[q]))].push_back(q);
            const int n = modelMeshRanges(*gpu, modelMeshGroupsDrawn(*gpu, d.matrix, true), ranges);
            for (int k = 0; k < n; ++k)
                for (uint32_t i = ranges[size_t(k)].first; i < ranges[size_t(k)].first + ranges[size_t(k)].count; ++i) {
                    int s = 0;
                    while (s + 1 < gpu->slots && gpu->slotStart[size_t(s) + 1] <= i) ++s;
                    const size_t q = group[gpu->slotGroup[size_t(s)]][i - gpu->slotStart[size_t(s)]];
                    for (size_t c = q; c < q + 4; ++c) {
                        const double p[4] = {v[c].x / 1024.0, v[c].y / 1024.0, v[c].z / 1024.0, 1.0};
                        double clip[4], out[4];
                        for (int r = 0; r < 4; ++r) {
                            clip[r] = 0;
                            for (int j = 0; j < 4; ++j) clip[r] += double(d.matrix.m[size_t(j * 4 + r)]) * p[j];
                        }
                        for (int r = 0; r < 4; ++r) {
                            out[r] = 0;
                            for (int j = 0; j < 4; ++j) out[r] += inverseProjView[size_t(j * 4 + r)] * clip[j];
                        }
                        floorQuads->push_back({float(out[0] / out[3]), float(out[1] / out[3]), float(out[2] / out[3])});
                    }
                }
        }
    }
    WorldRenderer& world;
    WorldItemTarget meshes;
    std::vector<std::array<float, 3>>* floorQuads = nullptr;
    std::vector<std::pair<Matrix4f, const ModelMesh*>> floorDraws;  // the recorded frame's draws
    std::array<double, 16> inverseProjView{};
    Way way = Way::Joined;
    std::map<const ItemMesh*, std::unique_ptr<ModelMesh>> otherMeshes;
    std::vector<SectionVertex> lit;
    size_t bytes = 0;
};

// Every pixel its own colour, all opaque.
Image mosaic(int n) {
    Image image = kit::solidImage(n, n, {0, 0, 0, 255});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &image.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4];
            p[0] = uint8_t(x * 16 + 8), p[1] = uint8_t(y * 16 + 8), p[2] = uint8_t((x * 7 + y * 13) & 255);
        }
    return image;
}

// A blade: the mosaic cut to a band three pixels wide from corner to corner, its edges a
// staircase as a sword's or a tool's are.
Image blade(int n) {
    Image image = mosaic(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (x + y < n - 2 || x + y > n) image.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4 + 3] = 0;
    return image;
}

// The inverse of a column-major 4 x 4 matrix (Gauss-Jordan with partial pivoting, in double).
std::array<double, 16> inverse(const Matrix4f& matrix) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = matrix.m[size_t(c * 4 + r)], a[r][c + 4] = r == c ? 1.0 : 0.0;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
            }
    }
    std::array<double, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[size_t(c * 4 + r)] = a[r][c + 4];
    return out;
}

}  // namespace

int main() {
    gltest::GlContext context(256, 256);
    itemtest::ItemPack pack;
    for (int n : {16, 64, 256}) {
        const std::string name = "board" + std::to_string(n);
        pack.textures.texture("item/" + name, checkerboard(n));
        pack.generatedModel(name, {"item/" + name});
        pack.definition(name, R"({"model":{"type":"model","model":"item/)" + name + R"("}})");
    }
    pack.textures.texture("block/stone", kit::solidImage(256, 256, {120, 120, 120, 255}));  // the layers' size
    pack.textures.texture("item/gem", kit::solidImage(16, 16, {40, 200, 220, 255}));
    pack.textures.texture("item/mosaic", mosaic(16));
    pack.textures.texture("item/blade", blade(16));
    for (const char* name : {"gem", "mosaic", "blade"}) {
        pack.generatedModel(name, {std::string("item/") + name});
        pack.definition(name, std::string(R"({"model":{"type":"model","model":"item/)") + name + R"("}})");
    }
    itemtest::ScopedItems items({{"board16", "", 0}, {"board64", "", 0}, {"board256", "", 0}, {"gem", "", 0}, {"mosaic", "", 0},
                                 {"blade", "", 0}});
    BlockModels& models = pack.provider();
    HandRenderer hand(pack.resources, &models, &pack.icons());

    std::printf("mesh build (best of 5, texture layers of %d pixels):", models.textureSize());
    for (int n : {16, 64, 256}) {
        const ItemStack stack = items.stack("board" + std::to_string(n));
        size_t quads = 0;
        const double ms = kit::best(5, [&] { quads = hand.buildMesh(stack).vertices.size() / 4; });
        std::printf(" %d px %.2f ms (%zu quads)%s", n, ms, quads, n == 256 ? "\n" : ",");
    }

    WorldRenderer world(models, 1, kFallbackFlat, 1);
    CountingTarget target(world);
    const Matrix4f projView = Matrix4f::perspective(1.2f, 1, 0.05f, 200);
    std::vector<ItemEntity> dropped(200);
    for (size_t i = 0; i < dropped.size(); ++i) {
        ItemEntity& e = dropped[i];
        e.position = e.previousPosition = {double(i % 20) - 10, -2, -4.0 - double(i / 20)};
        e.age = int32_t(i * 7);
        e.number = int32_t(i + 1);
        e.spin = float(i) * 0.3f;
    }
    auto stackOf = [&](const char* item) {
        for (ItemEntity& e : dropped) e.stack = items.stack(item, 64);
    };
    const std::array<double, 3> camera{0, 0, 0};
    const int frames = 50;
    // The best frame and its median, the bytes of the first frame and of the last.
    struct Figures {
        double best = 0, median = 0;
        size_t firstBytes = 0, lastBytes = 0;
    };
    auto measure = [&](Way way) {
        Figures out;
        target.way = way;
        target.otherMeshes.clear();
        hand.releaseMeshes();
        const PFNGLDRAWELEMENTSINSTANCEDPROC instanced = glDrawElementsInstanced;
        if (way == Way::OneEach) glDrawElementsInstanced = nullptr;  // the world renderer's way without them
        std::vector<double> times;
        for (int f = 0; f < frames; ++f) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            target.bytes = 0;
            const double t0 = kit::threadCpuMs();
            hand.drawItemEntities(target, projView, camera, dropped, 0.5);
            times.push_back(kit::threadCpuMs() - t0);
            (f == 0 ? out.firstBytes : out.lastBytes) = target.bytes;
            gltest::finishGpu();
        }
        glDrawElementsInstanced = instanced;
        hand.releaseMeshes();
        std::sort(times.begin(), times.end());
        out.best = times.front() * 1e3;
        out.median = times[times.size() / 2] * 1e3;
        return out;
    };
    // The triangles handed to the driver in one frame, and the draw calls.
    auto handed = [&](Way way, uint64_t& triangles, size_t& calls) {
        target.way = way;
        target.otherMeshes.clear();
        hand.releaseMeshes();
        gltest::GlSpy spy;
        spy.wrap<glDrawElementsInstanced>();
        spy.wrap<glDrawElements>();
        hand.drawItemEntities(target, projView, camera, dropped, 0.5);
        triangles = 0;
        for (const gltest::GlCall& call : spy.calls("glDrawElementsInstanced")) triangles += uint64_t(call.arg(1) / 3 * call.arg(4));
        calls = spy.count("glDrawElementsInstanced") + spy.count("glDrawElements");
        gltest::finishGpu();
    };
    struct Picture {
        const char* item;
        const char* what;
    };
    const Picture pictures[] = {{"gem", "the gem, one colour"},
                                {"mosaic", "a mosaic, every pixel its own colour (the worst case before)"},
                                {"blade", "a blade, a diagonal band of such pixels with staircase edges"},
                                {"board16", "a checkerboard, no two sides touching along a line"}};
    double load[3] = {0, 0, 0};
    int loads = getloadavg(load, 3);
    std::printf("200 dropped stacks of 64 (1,000 draws), CPU a frame over %d frames, each picture's ways in one run (load "
                "%.1f at the start):\n",
                frames, loads > 0 ? load[0] : -1.0);
    for (const Picture& picture : pictures) {
        stackOf(picture.item);
        const ItemStack stack = items.stack(picture.item);
        const size_t quads = hand.mesh(stack).vertices.size() / 4, joined = hand.mesh(stack).drawnVertices().size() / 4;
        const bool gem = std::string(picture.item) == "gem";
        // Two rounds, the ways taking turns, so that the load's drift reaches them alike.
        std::vector<Way> ways{Way::Joined, Way::Rectangles, Way::OnceOver, Way::EveryFace, Way::SideAPixel};
        if (gem) ways.push_back(Way::TexelAQuad);
        std::map<Way, Figures> got;
        for (int round = 0; round < 2; ++round)
            for (Way way : ways) {
                const Figures f = measure(way);
                Figures& g = got[way];
                g.best = round == 0 ? f.best : std::min(g.best, f.best);
                g.median = round == 0 ? f.median : (g.median + f.median) / 2;  // the mean of the rounds' medians
                g.firstBytes = round == 0 ? f.firstBytes : g.firstBytes;
                g.lastBytes = f.lastBytes;
            }
        const Figures now = got[Way::Joined], onceOver = got[Way::OnceOver], everyFace = got[Way::EveryFace],
                      perPixel = got[Way::SideAPixel], rectangle = got[Way::Rectangles];
        const Figures texel = gem ? got[Way::TexelAQuad] : Figures{};
        uint64_t handedJoined = 0, handedPerPixel = 0, handedOnce = 0, handedEvery = 0, handedRectangles = 0;
        size_t callsJoined = 0, callsPerPixel = 0, callsOnce = 0, callsEvery = 0, callsRectangles = 0;
        handed(Way::Rectangles, handedRectangles, callsRectangles);
        handed(Way::EveryFace, handedEvery, callsEvery);
        handed(Way::Joined, handedJoined, callsJoined);
        handed(Way::OnceOver, handedOnce, callsOnce);
        handed(Way::SideAPixel, handedPerPixel, callsPerPixel);
        // The floor of the frame: the quads the joined sides' instanced draws hand the driver (the
        // same copies, facing groups and quads, moved by each copy's matrix), drawn once a frame by
        // the cheapest program and state (floor_draw.h) in the same viewport with the depth test
        // and back faces culled, the frames of the two taking turns.
        std::vector<std::array<float, 3>> handedPositions;
        target.way = Way::Joined;
        hand.releaseMeshes();
        target.inverseProjView = inverse(projView);
        target.floorQuads = &handedPositions;
        target.floorDraws.clear();
        hand.drawItemEntities(target, projView, camera, dropped, 0.5);
        target.floorQuads = nullptr;
        gltest::finishGpu();
        floortest::FloorDraw floor;
        floor.load(handedPositions);
        std::vector<double> realCpu, floorCpu, ownCpu;
        for (int f = 0; f < 2 * frames; ++f) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            const double t0 = kit::threadCpuMs();
            hand.drawItemEntities(target, projView, camera, dropped, 0.5);
            realCpu.push_back((kit::threadCpuMs() - t0) * 1e3);
            gltest::finishGpu();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            floorCpu.push_back(floor.draw(projView.m, true, gltest::finishGpu).cpuMs * 1e3);
            target.way = Way::NoDraw;
            const double t1 = kit::threadCpuMs();
            hand.drawItemEntities(target, projView, camera, dropped, 0.5);
            ownCpu.push_back((kit::threadCpuMs() - t1) * 1e3);
            target.way = Way::Joined;
        }
        // The facing test of the frame's draws (drawModelMeshes once made it twice a draw).
        volatile uint32_t sink = 0;  // kept, so that the test is not left out
        const double facingMs = kit::best(20, [&] {
            for (const auto& [matrix, mesh] : target.floorDraws) sink = sink + modelMeshGroupsDrawn(*mesh, matrix, true);
        });
        hand.releaseMeshes();
        const double realBest = *std::min_element(realCpu.begin(), realCpu.end()),
                     floorBest = *std::min_element(floorCpu.begin(), floorCpu.end());
        const double realMedian = floortest::median(realCpu), floorMedian = floortest::median(floorCpu);
        loads = getloadavg(load, 3);
        std::printf("  %s: %zu quads a side a pixel, %zu joined (load %.1f)\n", picture.what, quads, joined,
                    loads > 0 ? load[0] : -1.0);
        std::printf("    joined sides: best %.0f us, median %.0f us (goal under 3000); %zu draw calls, %llu triangles handed to the "
                    "driver; %zu vertex bytes uploaded in the first frame, %zu in the last\n",
                    now.best, now.median, callsJoined, (unsigned long long)handedJoined, now.firstBytes, now.lastBytes);
        std::printf("    the floor (the %zu triangles handed, drawn once by the cheapest program; %d frames each, by turns): floor best "
                    "%.0f us, median %.0f us; joined sides best %.0f us, median %.0f us; ratio to the floor: best %.2f x, median "
                    "%.2f x\n",
                    floor.triangles(), 2 * frames, floorBest, floorMedian, realBest, realMedian, realBest / std::max(floorBest, 1e-3),
                    realMedian / std::max(floorMedian, 1e-3));
        std::printf("    of which the hand renderer's own work (the copies' matrices and light, the draw list; no GL): best %.0f us, "
                    "median %.0f us\n",
                    *std::min_element(ownCpu.begin(), ownCpu.end()), floortest::median(ownCpu));
        std::printf("    the facing test of the frame's %zu draws: %.0f us (once a draw; twice before, so %.0f us a frame saved)\n",
                    target.floorDraws.size(), facingMs * 1e3, facingMs * 1e3);
        std::printf("    the joined sides as rectangles, two triangles each (before: a side one triangle, the model program "
                    "leaving out what lies beyond its rectangle): best %.0f us (%.2f x the best above), median %.0f us (%.2f x); %zu "
                    "draw calls, %llu triangles handed\n",
                    rectangle.best, rectangle.best / std::max(now.best, 1e-3), rectangle.median,
                    rectangle.median / std::max(now.median, 1e-3), callsRectangles, (unsigned long long)handedRectangles);
        std::printf("    the same quads each once in the buffer (before: a draw per run of facing groups side by side): best %.0f us "
                    "(%.2f x the best above), median %.0f us (%.2f x); %zu draw calls, %llu triangles handed\n",
                    onceOver.best, onceOver.best / std::max(now.best, 1e-3), onceOver.median,
                    onceOver.median / std::max(now.median, 1e-3), callsOnce, (unsigned long long)handedOnce);
        std::printf("    every face of the copies in view handed (the culling left to the driver): best %.0f us (%.2f x), median %.0f us "
                    "(%.2f x); %zu draw calls, %llu triangles handed\n",
                    everyFace.best, everyFace.best / std::max(now.best, 1e-3), everyFace.median,
                    everyFace.median / std::max(now.median, 1e-3), callsEvery, (unsigned long long)handedEvery);
        std::printf("    a side a pixel%s: best %.0f us, median %.0f us (%.2f x the joined median), %llu triangles handed\n",
                    gem ? "" : " (before: the join of one colour joined nothing here)", perPixel.best, perPixel.median,
                    perPixel.median / std::max(now.median, 1e-3), (unsigned long long)handedPerPixel);
        if (gem)
            std::printf("    the joined quads a texel each (before: the join of one colour): best %.0f us, median %.0f us (%.2f x "
                        "the joined median)\n",
                        texel.best, texel.median, texel.median / std::max(now.median, 1e-3));
    }
    stackOf("gem");
    const Figures kept = measure(Way::Joined), oneEach = measure(Way::OneEach), uploaded = measure(Way::Copies);
    loads = getloadavg(load, 3);
    std::printf("  the gem again (load %.1f): joined sides instanced median %.0f us; the kept meshes one draw each (without "
                "instanced draws, a side a pixel): best %.0f us, median %.0f us (%.2f x); a lit copy uploaded per draw: best %.0f us, "
                "median %.0f us, %zu bytes a frame (%.1f x)\n",
                loads > 0 ? load[0] : -1.0, kept.median, oneEach.best, oneEach.median, oneEach.median / std::max(kept.median, 1e-3),
                uploaded.best, uploaded.median, uploaded.lastBytes, uploaded.median / std::max(kept.median, 1e-3));

    FirstPersonView view;
    view.width = view.height = 256;
    hand.shownStack = items.stack("gem");
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        const double t0 = kit::threadCpuMs();
        hand.drawFirstPerson(world, view);
        times.push_back(kit::threadCpuMs() - t0);
        gltest::finishGpu();
    }
    std::sort(times.begin(), times.end());
    std::printf("first-person item: best %.0f us, median %.0f us CPU a frame, no vertex bytes after its first draw\n",
                times.front() * 1e3, times[times.size() / 2] * 1e3);
    return 0;
}
