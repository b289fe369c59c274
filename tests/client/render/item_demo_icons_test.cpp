// The demo tree's item icons: every item of the kit has a definition and an icon; a generated
// item is its picture resampled and a block item's faces are its texels times their light, both
// as python3 computes them from the PNG files.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "client/render/blocks/block_models.h"
#include "client/render/item_icons.h"
#include "tests/client/render/blocks/model_test_support.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/client/render/item_test_support.h"
#include "tests/kit/kit.h"
#include "tools/demo/demo_entities.h"
#include "tools/demo/demo_items.h"
#include "tools/demo/demo_models.h"
#include "tools/demo/demo_textures.h"

namespace drovik {
namespace {

// Writes the demo asset tree to a fresh folder, loads it through ResourceManager and BlockModels,
// and renders item icons from it without the GL fixture. The tests compare those icons with the
// missing picture, with one another, or pixel by pixel with what a Python script works out from
// the same PNG files. ItemIcons is built on the models and those on the resources, so the
// resources are made first and released last.
struct DemoItems {
    DemoItems() : folder(kit::freshFolder("demo-items")) {
        for (auto* files : {&demo::demoModelFiles, &demo::demoTextureFiles, &demo::demoItemFiles, &demo::demoEntityFiles})
            for (const auto& [path, bytes] : (*files)()) kit::writeTextFile(folder / "assets" / path, bytes);
        kit::writeTextFile(folder / "entity-models.json", demo::demoEntityModels());
        resources = std::make_unique<ResourceManager>(folder / "assets", ResourceSourceList{});
        models = std::make_unique<BlockModels>(*resources, modeltest::kitRegistry());
        icons = std::make_unique<ItemIcons>(*models);
    }
    ~DemoItems() {
        // The icons and models are let go before the folder they were loaded from is removed; the
        // member destructors would run too late for that.
        icons.reset();
        models.reset();
        // With an error code, remove_all does not throw when a removal fails, which in a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Paths are quoted for the shell because the source or test folder may contain spaces.
    std::string oracle(const std::string& mode, const std::string& texture, int n) const {
        return testing::entityCommandOutput(std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/render/icon_demo_oracle.py' " +
                                            mode + " '" + (folder / "assets/zuriredev/textures" / (texture + ".png")).string() +
                                            "' " + std::to_string(n));
    }
    std::filesystem::path folder;
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<BlockModels> models;
    std::unique_ptr<ItemIcons> icons;
};

std::string hexOf(const Image& image, int x, int y) {
    const auto p = itemtest::pixel(image, x, y);
    // Eight hex digits and the terminator: opaque red gives ff0000ff.
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
    return text;
}

TEST(DemoItemIcons, EveryKitItemHasADefinitionAndAnIcon) {
    DemoItems demo;
    // Rendered at the same size as the icons below, since images of different sizes would differ
    // anyway.
    const Image missing = missingIcon(*demo.models, 16);
    std::vector<std::string> names = kit::kitItemNames();
    names.insert(names.end(), {"trapped_chest", "red_banner"});
    for (const std::string& item : names) {
        if (item == "air") continue;
        {
            // definition() takes the model lock, and the list it returns is held by reference, so
            // it is read inside this block; the lock is dropped before renderItem.
            auto held = demo.icons->lockModel();
            const ItemModelList& list = demo.icons->definition(held, item, "gui");
            EXPECT_FALSE(list.missing) << item;
            EXPECT_FALSE(list.empty) << item;
        }
        // A colour of -1 stands for no dye.
        const Image icon = demo.icons->renderItem(item, 16, -1);
        EXPECT_NE(icon, missing) << item;
        if (item != "structure_void") EXPECT_FALSE(itemtest::isBlank(icon)) << item;  // its picture is clear
    }
    // The dyed tunic takes a stack's colour; the chest's two textures differ.
    EXPECT_NE(demo.icons->renderItem("leather_chestplate", 16, -1), demo.icons->renderItem("leather_chestplate", 16, 0x3050F0));
    EXPECT_NE(demo.icons->renderItem("chest", 32, -1), demo.icons->renderItem("trapped_chest", 32, -1));
    // The sword's select shows the slot picture in a GUI and the other one in the hand.
    auto held = demo.icons->lockModel();
    EXPECT_EQ(demo.icons->definition(held, "iron_sword", "gui").entries.at(0).model, "item/iron_sword");
    EXPECT_EQ(demo.icons->definition(held, "iron_sword", "firstperson_righthand").entries.at(0).model,
              "item/iron_sword_in_hand");
    EXPECT_EQ(demo.icons->definition(held, "lava_bucket", "gui").entries.size(), 2u);
}

TEST(DemoItemIcons, GeneratedItemsAreTheirPicturesResampled) {
    DemoItems demo;
    for (const char* item : {"diamond", "blaze_rod"})
        for (int n : {16, 48}) {
            const Image icon = demo.icons->renderItem(item, n, -1);
            // The script prints one colour per pixel, row by row, in the order of the loops below.
            std::istringstream expected(demo.oracle("flat", std::string("item/") + item, n));
            std::string line;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    ASSERT_TRUE(expected >> line);
                    // ASSERT stops at the first wrong pixel; at size 48 there could otherwise be
                    // 2304 messages.
                    ASSERT_EQ(hexOf(icon, x, y), line) << item << " " << n << " at " << x << "," << y;
                }
        }
}

TEST(DemoItemIcons, BlockItemFacesAreTexelsTimesLight) {
    DemoItems demo;
    for (int n : {16, 48}) {
        const Image icon = demo.icons->renderItem("stone", n, -1);
        std::istringstream expected(demo.oracle("cube", "block/stone", n));
        int x, y, faces = 0;
        std::string colour;
        // Each line holds one sample point and the colour expected there, one line to a face.
        while (expected >> x >> y >> colour) {
            EXPECT_EQ(hexOf(icon, x, y), colour) << n << " at " << x << "," << y;
            ++faces;
        }
        // Without this count, a script that printed nothing would let the loop run zero times and
        // the test pass.
        EXPECT_EQ(faces, 3);
    }
}

}  // namespace
}  // namespace drovik
