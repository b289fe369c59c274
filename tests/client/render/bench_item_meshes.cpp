// The held and dropped items' cost: the mesh build of a generated item for 16, 64 and 256 pixel
// layers (a checkerboard, the most sides a layer gives, capped at the draw limit), and CPU time
// and vertex bytes copied per frame for 200 dropped stacks of 64 (5 copies each) and for one
// first-person item, through the world renderer's model-quad draw on Mesa.
//
//   bench_item_meshes        (needs a display: Xvfb and Mesa's llvmpipe)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client/entity/item_entities.h"
#include "client/render/blocks/block_models.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/fallback_terrain.h"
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

// Counts the vertices handed to the draw, then draws them.
struct CountingTarget final : ItemWorldTarget {
    explicit CountingTarget(WorldRenderer& w) : world(w) {}
    bool hasChunk(int, int) const override { return true; }
    void lightAt(int, int, int, int& sky, int& block) const override { sky = 15, block = 0; }
    void drawModelQuads(const Matrix4f& m, const std::vector<SectionVertex>& v) override {
        bytes += v.size() * sizeof(SectionVertex);
        world.drawModelQuads(m, v);
    }
    WorldRenderer& world;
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

    std::printf("mesh build (best of 5):");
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
    double best = 1e300, firstPerson = 1e300;
    size_t bytes = 0, firstBytes = 0;
    FirstPersonView view;
    view.width = view.height = 256;
    hand.shownStack = items.stack("gem");
    for (int f = 0; f < frames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        target.bytes = 0;
        double t0 = kit::threadCpuMs();
        hand.drawItemEntities(target, projView, camera, dropped, 0.5);
        best = std::min(best, kit::threadCpuMs() - t0);
        bytes = target.bytes;
        gltest::finishGpu();
        t0 = kit::threadCpuMs();
        hand.drawFirstPerson(world, view);
        firstPerson = std::min(firstPerson, kit::threadCpuMs() - t0);
        firstBytes = hand.mesh(hand.shownStack).vertices.size() * sizeof(SectionVertex);
        gltest::finishGpu();
    }
    std::printf("200 dropped stacks of 64 (5 copies each): %.0f us CPU a frame (best of %d; goal under 3000), "
                "%zu vertex bytes copied\n",
                best * 1e3, frames, bytes);
    std::printf("first-person item: %.0f us CPU a frame, %zu vertex bytes copied\n", firstPerson * 1e3, firstBytes);
    return 0;
}
