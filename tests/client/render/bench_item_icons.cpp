// The item icons' cost: icons baked per second on one thread for a cube, a 200-quad model and a
// two-layer generated item at 16, 48 and 64 pixels; the bake worker's rate; and the longest
// main-thread frame while a 1000-item grid scrolls into view for the first time, with and without
// prefetching the rows ahead (the creative inventory's pattern).
//
//   bench_item_icons        (needs a display: Xvfb and Mesa's llvmpipe)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client/render/item_drawing.h"
#include "client/render/item_icons.h"
#include "tests/client/render/item_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit_textures.h"

#include <GLFW/glfw3.h>

namespace drovik {
namespace {

std::string box(int x0, int y0, int z0, int x1, int y1, int z1) {
    std::string faces;
    for (const char* f : {"down", "up", "north", "south", "west", "east"})
        faces += std::string(faces.empty() ? "" : ",") + "\"" + f + "\":{\"texture\":\"#all\"}";
    char text[160];
    std::snprintf(text, sizeof text, R"({"from":[%d,%d,%d],"to":[%d,%d,%d],"faces":{)", x0, y0, z0, x1, y1, z1);
    return text + faces + "}}";
}

void writeFixture(itemtest::ItemPack& pack) {
    Image noisy = kit::solidImage(16, 16, {0, 0, 0, 255});
    for (size_t i = 0; i < noisy.pixels.size(); i += 4)
        noisy.pixels[i] = uint8_t(i * 37), noisy.pixels[i + 1] = uint8_t(i * 11), noisy.pixels[i + 2] = uint8_t(i * 5);
    pack.textures.texture("block/noisy", noisy);
    pack.textures.texture("item/low", noisy);
    pack.textures.texture("item/high", kit::solidImage(16, 16, {255, 255, 255, 128}));
    const std::string display = R"("display":{"gui":{"rotation":[30,225,0],"scale":[0.625,0.625,0.625]}})";
    pack.models.model("block/cube", R"({"textures":{"all":"block/noisy"},"elements":[)" + box(0, 0, 0, 16, 16, 16) + "]," + display + "}");
    // 34 small boxes of six faces: 204 quads.
    std::string boxes;
    for (int i = 0; i < 34; ++i) {
        const int x = (i % 6) * 2 + 1, y = (i / 6) * 2 + 2, z = (i * 5) % 12 + 1;
        boxes += (i ? "," : "") + box(x, y, z, x + 3, y + 3, z + 3);
    }
    pack.models.model("block/many", R"({"textures":{"all":"block/noisy"},"elements":[)" + boxes + "]," + display + "}");
    pack.generatedModel("layers", {"item/low", "item/high"});
    pack.definition("cube", R"({"model":{"type":"model","model":"block/cube"}})");
    pack.definition("many", R"({"model":{"type":"model","model":"block/many"}})");
    pack.definition("layers", R"({"model":{"type":"model","model":"item/layers","tints":[{"type":"dye","default":16711680}]}})");
}

double iconsPerSecond(ItemIcons& icons, const std::string& id, int n) {
    icons.renderItem(id, n, -1);  // definition, bake and textures cached
    int count = 0;
    const double ms = kit::millis([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < end) {
            icons.renderItem(id, n, count & 0xFFFF);
            ++count;
        }
    });
    return count * 1000.0 / ms;
}

struct Frames {
    double longest = 0, median = 0;
};

// 112 rows of 9 stacks (1008 items, each its own key); five rows show, scrolled one row a frame
// at a 60 Hz pace. With prefetch, rows from two above to ten below the first shown row are asked
// for each frame before drawing.
Frames scrollGrid(itemtest::ItemPack& pack, const itemtest::ScopedItems& items, bool prefetch) {
    uitest::GuiHarness h(320, 240, 3);
    ItemIcons icons(pack.provider());
    auto stackAt = [&](int index) {
        ItemStack s = items.stack(index % 3 == 0 ? "cube" : index % 3 == 1 ? "many" : "layers");
        s.dyeColor = index;
        return s;
    };
    std::vector<double> times;
    for (int row = 0; row + 5 <= 112; ++row) {
        const auto start = std::chrono::steady_clock::now();
        h.beginFrame(320, 240);
        if (prefetch)
            for (int r = std::max(0, row - 2); r < std::min(112, row + 11); ++r)
                for (int c = 0; c < 9; ++c) icons.prefetch(stackAt(r * 9 + c));
        for (int r = row; r < row + 5; ++r)
            for (int c = 0; c < 9; ++c) drawItemStack(h.g(), icons, stackAt(r * 9 + c), c * 18, (r - row) * 18);
        h.renderer().endFrame();
        // glFinish is not in the GL layer's table: the context gives it.
        static void (*const finish)() = reinterpret_cast<void (*)()>(glfwGetProcAddress("glFinish"));
        if (finish) finish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
    Frames f;
    f.longest = *std::max_element(times.begin(), times.end());
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    return f;
}

}  // namespace
}  // namespace drovik

int main() {
    using namespace drovik;
    itemtest::ScopedItems items({{"cube", "", 0}, {"many", "", 0}, {"layers", "", 0}});
    itemtest::ItemPack pack;
    writeFixture(pack);
    ItemIcons& icons = pack.icons();
    std::printf("icons baked per second on one thread:\n%-28s %10s %10s %10s\n", "", "N = 16", "N = 48", "N = 64");
    for (const auto& [id, label] : {std::pair{"cube", "cube (6 quads)"}, std::pair{"many", "model of 204 quads"},
                                    std::pair{"layers", "generated, two layers"}}) {
        std::printf("%-28s", label);
        for (int n : {16, 48, 64}) std::printf(" %10.0f", iconsPerSecond(icons, id, n));
        std::printf("\n");
    }

    gltest::GlContext context(320 * 3, 240 * 3);
    {
        // The worker alone: 600 cube keys at 48 pixels.
        ItemIcons worker(pack.provider());
        const double ms = kit::millis([&] {
            for (int i = 0; i < 600; ++i) {
                ItemStack s = items.stack("cube");
                s.dyeColor = i;
                worker.prefetch(s);
            }
            while (worker.finishedIcons() < 600) std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        std::printf("the worker: %.0f cube icons a second at N = 48\n", 600 * 1000.0 / ms);
    }
    for (bool prefetch : {false, true}) {
        const Frames f = scrollGrid(pack, items, prefetch);
        std::printf("a 1008-item grid scrolled into view at GUI scale 3 (N = 48), %s prefetch: longest frame %.1f ms, median %.2f ms\n",
                    prefetch ? "with" : "without", f.longest, f.median);
    }
    return 0;
}
