// The held and dropped items' cost: the mesh build of a generated item for 16, 64 and 256 pixel
// pictures (a checkerboard, the most sides a picture gives, capped at the draw limit) with the
// texture array at 256 pixels a layer, and CPU time and vertex bytes uploaded per frame for 200
// dropped stacks of 64 (5 copies each) of a 16-pixel item and for one first-person item, through
// the world renderer's model meshes on Mesa: instanced (the draws of a mesh together, without the
// copies out of view and the quads turned away), beside the kept meshes drawn one draw each (as
// before instanced draws, and without them) and the same draws each uploading a lit copy of the
// mesh (drawModelQuads), the way without meshes kept in GPU memory; with the machine's load.
//
//   bench_item_meshes        (needs a display: Xvfb and Mesa's llvmpipe)
#include <algorithm>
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

// Draws through the world renderer's model meshes, counting the vertex bytes uploaded (a mesh's
// first draw); or, `copies` set, uploads a lit copy of the mesh for every draw.
struct CountingTarget final : ItemWorldTarget {
    explicit CountingTarget(WorldRenderer& w) : world(w), meshes(w) {}
    bool hasChunk(int, int) const override { return true; }
    void lightAt(int, int, int, int& sky, int& block) const override { sky = 15, block = 0; }
    void drawMeshes(const std::vector<ItemDraw>& draws) override {
        if (perPixel) {
            // GPU copies of the meshes' own quads, a side face a pixel (as before the joined
            // sides), drawn the same way.
            std::vector<ModelMeshDraw> list;
            for (const ItemDraw& d : draws) {
                std::unique_ptr<ModelMesh>& gpu = perPixelMeshes[d.mesh];
                if (!gpu) {
                    gpu = world.makeModelMesh(d.mesh->vertices);
                    bytes += d.mesh->vertices.size() * sizeof(SectionVertex);
                }
                list.push_back({d.matrix, gpu.get(), uint8_t(d.sky), uint8_t(d.block)});
            }
            world.drawModelMeshes(list, true);
            return;
        }
        if (!copies) {
            // A mesh without its GPU copy is uploaded once, however many draws share it.
            std::vector<const ItemMesh*> fresh;
            for (const ItemDraw& d : draws)
                if (!d.mesh->gpu && std::find(fresh.begin(), fresh.end(), d.mesh) == fresh.end()) {
                    fresh.push_back(d.mesh);
                    bytes += d.mesh->drawnVertices().size() * sizeof(SectionVertex);
                }
            meshes.drawMeshes(draws);
            return;
        }
        for (const ItemDraw& d : draws) {
            lit = d.mesh->vertices;
            for (SectionVertex& v : lit) v.sky = uint8_t(d.sky * 17), v.block = uint8_t(d.block * 17);
            bytes += lit.size() * sizeof(SectionVertex);
            world.drawModelQuads(d.matrix, lit);
        }
    }
    WorldRenderer& world;
    WorldItemTarget meshes;
    bool copies = false, perPixel = false;
    std::map<const ItemMesh*, std::unique_ptr<ModelMesh>> perPixelMeshes;
    std::vector<SectionVertex> lit;
    size_t bytes = 0;
};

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
    pack.generatedModel("gem", {"item/gem"});
    pack.definition("gem", R"({"model":{"type":"model","model":"item/gem"}})");
    itemtest::ScopedItems items({{"board16", "", 0}, {"board64", "", 0}, {"board256", "", 0}, {"gem", "", 0}});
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
        e.stack = items.stack("gem", 64);
        e.position = e.previousPosition = {double(i % 20) - 10, -2, -4.0 - double(i / 20)};
        e.age = int32_t(i * 7);
        e.number = int32_t(i + 1);
        e.spin = float(i) * 0.3f;
    }
    const std::array<double, 3> camera{0, 0, 0};
    const int frames = 50;
    // The best frame and its median, the bytes of the first frame and of the last.
    struct Figures {
        double best = 0, median = 0;
        size_t firstBytes = 0, lastBytes = 0;
    };
    auto measure = [&](bool copies, bool perPixel = false) {
        Figures out;
        target.copies = copies;
        target.perPixel = perPixel;
        target.perPixelMeshes.clear();
        hand.releaseMeshes();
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
        std::sort(times.begin(), times.end());
        out.best = times.front() * 1e3;
        out.median = times[times.size() / 2] * 1e3;
        return out;
    };
    const Figures kept = measure(false), perPixel = measure(false, true), uploaded = measure(true);
    // The quads handed to the driver in one frame, and the draw calls.
    uint64_t drawnQuads = 0;
    size_t drawCalls = 0;
    {
        gltest::GlSpy spy;
        spy.wrap<glDrawElementsInstanced>();
        spy.wrap<glDrawElements>();
        target.copies = false;
        hand.drawItemEntities(target, projView, camera, dropped, 0.5);
        for (const gltest::GlCall& call : spy.calls("glDrawElementsInstanced")) drawnQuads += uint64_t(call.arg(1) / 6 * call.arg(4));
        drawCalls = spy.count("glDrawElementsInstanced") + spy.count("glDrawElements");
        gltest::finishGpu();
    }
    // The kept meshes one draw each: the world renderer's way without instanced draws.
    const PFNGLDRAWELEMENTSINSTANCEDPROC instanced = glDrawElementsInstanced;
    glDrawElementsInstanced = nullptr;
    const Figures oneEach = measure(false);
    glDrawElementsInstanced = instanced;
    double load[3] = {0, 0, 0};
    const int loads = getloadavg(load, 3);
    const size_t quads = hand.mesh(items.stack("gem")).vertices.size() / 4,
                 joined = hand.mesh(items.stack("gem")).drawnVertices().size() / 4;
    std::printf("200 dropped stacks of 64 (1,000 draws of %zu quads, drawn as %zu with the sides of one colour joined), CPU a "
                "frame over %d frames (load %.1f):\n",
                quads, joined, frames, loads > 0 ? load[0] : -1.0);
    std::printf("  instanced: best %.0f us, median %.0f us (goal under 3000); %zu draw calls, %llu of %zu quads handed to the "
                "driver (the rest out of view or turned away); %zu vertex bytes uploaded in the first frame, %zu in the last\n",
                kept.best, kept.median, drawCalls, (unsigned long long)drawnQuads, joined * 1000, kept.firstBytes, kept.lastBytes);
    std::printf("  instanced, a side face a pixel (before the joined sides): best %.0f us, median %.0f us (%.2f x the "
                "instanced median)\n",
                perPixel.best, perPixel.median, perPixel.median / std::max(kept.median, 1e-3));
    std::printf("  the kept meshes one draw each (before): best %.0f us, median %.0f us (%.2f x the instanced median)\n",
                oneEach.best, oneEach.median, oneEach.median / std::max(kept.median, 1e-3));
    std::printf("  a lit copy uploaded per draw: best %.0f us, median %.0f us, %zu bytes a frame (%.1f x the instanced "
                "median)\n",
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
