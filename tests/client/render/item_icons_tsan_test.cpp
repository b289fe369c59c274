// The item icons under ThreadSanitizer: the main thread prefetches, places icons and changes the
// GUI scale while the worker renders and another thread renders and reads definitions under the
// model mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/render/item_icons.h"
#include "tests/client/render/item_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

// Makes several threads use one ItemIcons at the same time, so that a data race surfaces in the
// sanitizer. Timing decides which icon is ready when, so the checks are loose: a width, position
// bounds, a found definition and a nonzero count. The items are registered before the pack exists,
// and the extra thread is joined before either is destroyed.
class ItemIconsThreads : public gltest::GlTest {};

TEST_F(ItemIconsThreads, PrefetchWorkerPlacementAndAnotherRenderer) {
    std::vector<itemtest::ScopedItems::Item> list;
    for (int i = 0; i < 24; ++i) list.push_back({"i" + std::to_string(i), "", 0});
    itemtest::ScopedItems items(list);  // outlives the icons and their worker
    itemtest::ItemPack pack;
    pack.textures.texture("item/grey", kit::solidImage(16, 16, {200, 200, 200, 255}));
    pack.textures.texture("block/grey", kit::solidImage(16, 16, {90, 90, 90, 255}));
    pack.generatedModel("grey", {"item/grey"});
    pack.models.model("block/box", R"({"textures":{"all":"block/grey"},"elements":[{"from":[0,0,0],"to":[16,16,16],
        "faces":{"up":{"texture":"#all"},"north":{"texture":"#all"},"east":{"texture":"#all"}}}]})");
    // Odd items are flat layers and even ones boxes, so both kinds of model are drawn.
    for (int i = 0; i < 24; ++i)
        pack.definition("i" + std::to_string(i), std::string(R"({"model":{"type":"model","model":")") +
                                                      (i % 2 ? "item/grey" : "block/box") +
                                                      R"(","tints":[{"type":"dye","default":)" + std::to_string(i * 1000) + "}]}}");
    ItemIcons& icons = pack.icons();

    std::atomic<bool> done{false};
    std::thread other([&] {
        int round = 0;
        while (!done) {
            const std::string id = "i" + std::to_string(round % 24);
            const Image image = icons.renderItem(id, 16, round);
            EXPECT_EQ(image.width, 16);
            // Held to the end of the round and released before the next renderItem.
            auto held = icons.lockModel();
            EXPECT_FALSE(icons.definition(held, id, "firstperson_righthand").missing);
            ++round;
        }
    });
    for (int frame = 0; frame < 60; ++frame) {
        // Scale 1 up to frame 19, 2 up to frame 39, then 1 again.
        icons.setGuiScale(1 + (frame / 20) % 2);
        for (int i = 0; i < 24; ++i) {
            ItemStack stack = items.stack("i" + std::to_string(i));
            // Every third frame uses the definition's default dye, so each item is requested with
            // two colour values.
            stack.dyeColor = frame % 3 == 0 ? -1 : i;
            icons.prefetch(stack);
            if ((i + frame) % 4 == 0) {
                const auto [u, v] = icons.iconPosition(stack);
                EXPECT_LT(u, 2048.0f);
                EXPECT_LT(v, 1024.0f);
            }
        }
    }
    // Must come before the join, as the other thread loops until it sees the flag.
    done = true;
    other.join();
    EXPECT_GT(icons.renderedIcons(), 0u);
}

}  // namespace
}  // namespace drovik
