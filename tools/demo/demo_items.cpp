/*
 * Builds the item part of the demo tree: for each item name of the test kit except air, a
 * definition and, where the case needs them, models and pictures. demoItemFiles walks the names
 * and tries the cases in order: chest and shield, then items drawn from a block through
 * blockItemOf, then items with a picture of their own. Files gathers the output in the order of
 * the calls and puts the common prefix before each path. The pictures are drawn from fixed numbers
 * or from a hash of the name, so they do not change from run to run.
 */
#include "tools/demo/demo_items.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/kit/kit.h"
#include "tools/demo/demo_canvas.h"

namespace drovik::demo {

namespace {

using ojson = nlohmann::ordered_json;
constexpr uint16_t kLiquidFlag = 0x0004, kModelFlag = 0x0020;

struct Files {
    std::vector<std::pair<std::string, std::string>> list;
    void json(const std::string& path, const ojson& value) { list.emplace_back("zuriredev/" + path, value.dump(2) + "\n"); }
    void png(const std::string& path, const Image& image) { list.emplace_back("zuriredev/" + path, kit::pngBytes(image)); }
    void definition(const std::string& item, const ojson& node) { json("items/" + item + ".json", {{"model", node}}); }
    // The layers become layer0, layer1 and so on, in the order given. The null default for display
    // leaves that key out of the file altogether, rather than writing it as null.
    void generated(const std::string& model, const std::vector<std::string>& layers, const ojson& display = nullptr) {
        ojson textures = ojson::object();
        for (size_t i = 0; i < layers.size(); ++i) textures["layer" + std::to_string(i)] = layers[i];
        ojson file = {{"parent", "builtin/generated"}, {"textures", textures}};
        if (!display.is_null()) file["display"] = display;
        json("models/" + model + ".json", file);
    }
};

// Null tints leave the key out, so a caller can pass on an unset value as it is.
ojson modelNode(const std::string& model, ojson tints = nullptr) {
    ojson node = {{"type", "zuriredev:model"}, {"model", "zuriredev:" + model}};
    if (!tints.is_null()) node["tints"] = std::move(tints);
    return node;
}

// 32-bit FNV-1a, relying on unsigned wrap-around. Unlike std::hash it gives the same value with
// any standard library, which keeps an item's colours fixed; unsigned char keeps bytes above 127
// from being sign-extended.
uint32_t nameHash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

// A 16 x 16 item picture: a diamond of the item's own colour with a darker rim and a light spot.
Image itemPicture(const std::string& name) {
    const uint32_t h = nameHash(name);
    // Each channel falls in 60 to 239, so it fits a byte, and the halved rim below falls in 30 to
    // 119.
    const Rgba body{uint8_t(60 + h % 180), uint8_t(60 + (h >> 8) % 180), uint8_t(60 + (h >> 16) % 180), 255};
    const Rgba rim{uint8_t(body[0] / 2), uint8_t(body[1] / 2), uint8_t(body[2] / 2), 255};
    Canvas c(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Doubling the coordinates puts the centre at 7.5 without fractions. d is a sum of two
            // odd numbers and so is even: on row 7, x = 2 gives 12 and is body, x = 1 gives 14 and
            // is rim, x = 0 gives 16 and stays unpainted.
            const int d = std::abs(2 * x - 15) + std::abs(2 * y - 15);
            if (d <= 12) c.set(x, y, body);
            else if (d <= 15) c.set(x, y, rim);
        }
    c.rect(5, 5, 2, 2, {250, 250, 240, 255});
    return c.image;
}

// Animated: a vertical strip of four frames, each a rod of another brightness.
Image rodStrip() {
    Canvas c(16, 64);
    // In each frame i = 2 to 13 steps a 2 x 2 dot up the diagonal from row 13 to row 2, so the rod
    // covers rows 2 to 14 and does not touch the next frame.
    for (int f = 0; f < 4; ++f)
        for (int i = 2; i < 14; ++i) c.rect(i, 15 - i + 16 * f, 2, 2, {uint8_t(200 + 15 * f), uint8_t(140 + 10 * f), 40, 255});
    return c.image;
}

// The bucket, and the lava drawn over it by the composite.
Image bucketPicture() {
    Canvas c(16, 16);
    c.rect(3, 4, 10, 10, {150, 150, 155, 255});
    c.rect(4, 5, 8, 8, {110, 110, 118, 255});
    c.rect(2, 3, 12, 1, {190, 190, 195, 255});
    return c.image;
}

Image lavaOverlay() {
    Canvas c(16, 16);
    // Covers the top three rows of the bucket's inner square, which starts at (4, 5) and is 8 wide
    // in bucketPicture; the two have to move together.
    c.rect(4, 5, 8, 3, {230, 110, 20, 255});
    return c.image;
}

// Grey cloth for the dye tint: the dyed colour shows through it.
Image tunicPicture() {
    Canvas c(16, 16);
    c.rect(3, 2, 10, 12, {220, 220, 220, 255});
    c.rect(1, 2, 2, 6, {200, 200, 200, 255});
    c.rect(13, 2, 2, 6, {200, 200, 200, 255});
    c.rect(6, 2, 4, 2, {0, 0, 0, 0});
    return c.image;
}

Image chestTexture(Rgba wood, Rgba band) {
    Canvas c(64, 64);
    c.rect(0, 0, 64, 64, wood);
    for (int y = 0; y < 64; y += 6) c.rect(0, y, 64, 1, band);
    c.rect(0, 14, 64, 3, {60, 60, 66, 255});
    return c.image;
}

Image shieldTexture() {
    Canvas c(64, 64);
    c.rect(1, 1, 12, 22, {160, 160, 168, 255});
    c.rect(2, 2, 10, 20, {143, 106, 61, 255});
    c.rect(6, 2, 2, 20, {120, 88, 50, 255});
    return c.image;
}

// Where a block item's picture comes from: its block's model, or a generated model over the
// block's cross texture (plants), or its own item picture.
struct BlockItem {
    std::string model;        // block model, empty when generated
    std::string crossTexture;  // a plant's texture
    bool grass = false, foliage = false;
};

// Gives the first block with this item that has the model bit set and the liquid bit clear;
// nullopt sends the item on to the pictures drawn here.
std::optional<BlockItem> blockItemOf(const std::string& item, const std::vector<kit::KitBlock>& blocks) {
    for (const kit::KitBlock& b : blocks) {
        if (b.item != item || !(b.flags & kModelFlag) || (b.flags & kLiquidFlag) || b.name == "redstone_wire") continue;
        BlockItem out;
        const bool half = std::any_of(b.properties.begin(), b.properties.end(), [](const auto& p) { return p.name == "half"; });
        for (const char* tinted : {"short_grass", "tall_grass", "fern", "large_fern", "sugar_cane"})
            if (b.name == tinted) out.grass = true;
        if (b.shape == "empty" || b.shape == "crop") {
            // A plant with a half property shows its upper half: tall_grass with that property and
            // the shape "empty" gives block/tall_grass_top. Crops keep the plain name even with
            // the property.
            out.crossTexture = "block/" + b.name + (half && b.shape == "empty" ? "_top" : "");
        } else {
            out.model = "block/" + b.name;
            out.grass = b.name == "grass_block";
            out.foliage = b.name.ends_with("_leaves");
        }
        return out;
    }
    return std::nullopt;
}

}  // namespace

kit::KitModelPart demoChestModel() {
    kit::KitModelPart root;
    root.name = "root";
    root.children.push_back(kit::kitBox("bottom", {1, 0, 1}, {14, 10, 14}, 0, 19, 64, 64));
    // The lid and the lock are both children of the root, so turning the lid part does not turn
    // the lock with it.
    root.children.push_back(kit::kitBox("lid", {1, 0, 0}, {14, 5, 14}, 0, 0, 64, 64, kit::kitPivot(0, 9, 1)));
    root.children.push_back(kit::kitBox("lock", {7, -1, 15}, {2, 4, 1}, 0, 0, 64, 64, kit::kitPivot(0, 8, 0)));
    return root;
}

std::vector<std::pair<std::string, std::string>> demoItemFiles() {
    Files files;
    const std::vector<kit::KitBlock> blocks = kit::kitBlocks({});
    for (const std::string& item : kit::kitItemNames()) {
        if (item == "air") continue;
        // Tested before blockItemOf, so the chest becomes a special whatever its block's shape and
        // flags say.
        if (item == "chest") {
            files.json("models/item/chest.json", {{"parent", "builtin/entity"}, {"textures", {{"particle", "block/oak_planks"}}}});
            files.definition(item, {{"type", "special"}, {"base", "item/chest"}, {"model", {{"type", "zuriredev:chest"}}}});
            continue;
        }
        if (item == "shield") {
            files.json("models/item/shield.json", {{"parent", "builtin/entity"}});
            files.definition(item, {{"type", "special"}, {"base", "item/shield"}, {"model", {{"type", "shield"}}}});
            continue;
        }
        if (const std::optional<BlockItem> block = blockItemOf(item, blocks)) {
            ojson tints = nullptr;
            // ojson::array is spelled out because nlohmann may read braces round a single value as
            // that value itself, and tints has to be a list. blockItemOf does not set grass and
            // foliage together, so the next line never replaces this one.
            if (block->grass) tints = ojson::array({{{"type", "grass"}, {"temperature", 0.5}, {"downfall", 1.0}}});
            if (block->foliage) tints = ojson::array({{{"type", "foliage"}}});
            if (!block->model.empty()) {
                files.definition(item, modelNode(block->model, tints));
            } else {
                files.generated("item/" + item, {block->crossTexture});
                files.definition(item, modelNode("item/" + item, tints));
            }
            continue;
        }
        const std::string texture = "item/" + item;
        if (item == "leather_chestplate") {
            files.png("textures/" + texture + ".png", tunicPicture());
            files.generated(texture, {texture});
            files.definition(item, modelNode(texture, ojson::array({{{"type", "dye"}, {"default", -6265536}}})));
        } else if (item == "iron_sword") {
            files.png("textures/" + texture + ".png", itemPicture(item));
            files.png("textures/item/iron_sword_in_hand.png", itemPicture("iron_sword_in_hand"));
            files.generated(texture, {texture});
            // The tool in the hand: a first-person pose only (the other hands copy it or go
            // without).
            files.generated("item/iron_sword_in_hand", {"item/iron_sword_in_hand"},
                            {{"firstperson_righthand",
                              {{"rotation", {0, 0, 10}}, {"translation", {0, 2, 0}}, {"scale", {0.85, 0.85, 0.85}}}}});
            // The gui, ground and fixed contexts get the flat picture; every other context falls
            // through to the model for the hand.
            files.definition(item, {{"type", "select"},
                                    {"property", "display_context"},
                                    {"cases", ojson::array({{{"when", ojson::array({"gui", "ground", "fixed"})},
                                                             {"model", modelNode(texture)}}})},
                                    {"fallback", modelNode("item/iron_sword_in_hand")}});
        } else if (item == "lava_bucket" || item == "bucket") {
            if (item == "bucket") {
                files.png("textures/item/bucket.png", bucketPicture());
                files.generated("item/bucket", {"item/bucket"});
                files.definition(item, modelNode("item/bucket"));
            } else {
                files.png("textures/item/lava_bucket_overlay.png", lavaOverlay());
                files.generated("item/lava_bucket_overlay", {"item/lava_bucket_overlay"});
                // Lists the lava after the bucket it lies over. The model item/bucket is written
                // by the branch above, so the kit's names have to hold bucket as well.
                files.definition(item, {{"type", "composite"},
                                        {"models", ojson::array({modelNode("item/bucket"), modelNode("item/lava_bucket_overlay")})}});
            }
        } else if (item == "stick") {
            // An item that lies larger on the ground.
            files.png("textures/" + texture + ".png", itemPicture(item));
            files.generated(texture, {texture}, {{"ground", {{"translation", {0, 2, 0}}, {"scale", {0.5, 0.5, 0.5}}}}});
            files.definition(item, modelNode(texture));
        } else {
            files.png("textures/" + texture + ".png", item == "blaze_rod" ? rodStrip() : itemPicture(item));
            files.generated(texture, {texture});
            files.definition(item, modelNode(texture));
        }
    }
    // Items the kit's registry does not hold, drawn by name: a trapped chest and a banner.
    files.definition("trapped_chest", {{"type", "special"},
                                       {"base", "item/chest"},
                                       {"model", {{"type", "chest"}, {"texture", "trapped"}}}});
    files.json("models/item/banner.json", {{"parent", "builtin/entity"}});
    files.definition("red_banner", {{"type", "special"}, {"base", "item/banner"}, {"model", {{"type", "banner"}, {"color", "red"}}}});
    files.png("textures/entity/chest/normal.png", chestTexture({150, 105, 50, 255}, {120, 82, 38, 255}));
    files.png("textures/entity/chest/trapped.png", chestTexture({150, 90, 50, 255}, {170, 40, 30, 255}));
    files.png("textures/entity/shield/shield_base_nopattern.png", shieldTexture());
    // A returned member is not moved by itself, so without std::move the whole list, with all its
    // file bytes, would be copied.
    return std::move(files.list);
}

}  // namespace drovik::demo
