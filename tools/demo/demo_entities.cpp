/*
 * Paints the entity skins, builds the models and writes the item frame's JSON in memory; nothing
 * here touches the disk. demoEntityFiles pairs asset paths with finished file bytes, and
 * demoEntityModels turns the KitModelPart trees into one JSON text. Skins and models are tied only
 * by numbers: a box takes its colours from the u, v offset given to kitBox, so an area moved in a
 * skin function has to move in the model too. The standing models share one space in which y grows
 * downwards and the feet rest at y = 24.
 */
#include "tools/demo/demo_entities.h"
#include "tools/demo/demo_items.h"

#include <array>
#include <numbers>

#include "tests/kit/kit_entity_models.h"
#include "tools/demo/demo_canvas.h"

namespace drovik::demo {

namespace {

using kit::KitModelPart;
using kit::kitBox;
using kit::kitPivot;

// The six faces of a box's skin area (top, bottom, east, north, west, south) in six colours.
void paintBox(Canvas& c, int u, int v, int w, int h, int d, const std::array<Rgba, 6>& colours) {
    // The area is 2 * (w + d) wide and d + h high: top and bottom lie in the first d rows, the
    // four sides in a strip below. The zombie's body (8 x 12 x 4 at 16, 16) thus covers columns 16
    // to 39 and rows 16 to 31, with its north face starting at (20, 20). Callers have to keep
    // neighbouring areas clear of this whole rectangle.
    c.rect(u + d, v, w, d, colours[0]);
    c.rect(u + d + w, v, w, d, colours[1]);
    c.rect(u, v + d, d, h, colours[2]);
    c.rect(u + d, v + d, w, h, colours[3]);
    c.rect(u + d + w, v + d, d, h, colours[4]);
    c.rect(u + 2 * d + w, v + d, w, h, colours[5]);
}

// Shades of one colour for the six faces, so each face of a box can be told apart.
std::array<Rgba, 6> faces(int r, int g, int b) {
    // Scales by eighths in whole numbers, rounding down: 90 at f = 7 gives 630 / 8 = 78. With f at
    // most 8 and inputs up to 255 the result still fits a byte.
    auto k = [&](int f) { return Rgba{uint8_t(r * f / 8), uint8_t(g * f / 8), uint8_t(b * f / 8), 255}; };
    // The order has to follow paintBox's indices: top, bottom, east, north, west, south.
    return {k(8), k(5), k(6), k(7), k(6), k(4)};
}

// Packs four box areas edge to edge: the head fills rows 0 to 15, and legs, body and arms start at
// columns 0, 16 and 40 of row 16. The arms share one area and so do the legs, as in biped().
std::string zombieSkin() {
    Canvas c(64, 64);
    paintBox(c, 0, 0, 8, 8, 8, faces(90, 170, 110));    // head
    // The head's north face starts at (8, 8), so both eyes fall inside it. They come after
    // paintBox, which would otherwise paint over them.
    c.rect(9, 11, 2, 2, {20, 20, 30, 255});              // the eyes on the face
    c.rect(13, 11, 2, 2, {20, 20, 30, 255});
    paintBox(c, 16, 16, 8, 12, 4, faces(40, 160, 170));  // body
    paintBox(c, 40, 16, 4, 12, 4, faces(80, 160, 100));  // arms
    paintBox(c, 0, 16, 4, 12, 4, faces(60, 60, 160));    // legs
    return c.png();
}

// Boxes are given relative to their pivots, so that a limb turns about its shoulder or hip. The
// right arm spans -3 to 1 around x = -5, that is -8 to -4, and meets the body's side at -4. The
// leg pivots at y = 12 plus 12 of length put the feet at 24.
KitModelPart biped() {
    KitModelPart root;
    root.children = {
        kitBox("head", {-4, -8, -4}, {8, 8, 8}, 0, 0, 64, 64, kitPivot(0, 0, 0)),
        kitBox("body", {-4, 0, -2}, {8, 12, 4}, 16, 16, 64, 64),
        kitBox("right_arm", {-3, -2, -2}, {4, 12, 4}, 40, 16, 64, 64, kitPivot(-5, 2, 0)),
        kitBox("left_arm", {-1, -2, -2}, {4, 12, 4}, 40, 16, 64, 64, kitPivot(5, 2, 0)),
        kitBox("right_leg", {-2, 0, -2}, {4, 12, 4}, 0, 16, 64, 64, kitPivot(-1.9f, 12, 0)),
        kitBox("left_leg", {-2, 0, -2}, {4, 12, 4}, 0, 16, 64, 64, kitPivot(1.9f, 12, 0)),
    };
    return root;
}

// The layout matches quadruped(): head at (0, 0), legs at (0, 16), body at (0, 32). The snout lies
// on the head's north face, which covers columns and rows 8 to 15.
std::string pigSkin() {
    Canvas c(64, 64);
    paintBox(c, 0, 0, 8, 8, 8, faces(240, 160, 170));     // head
    c.rect(10, 12, 4, 3, {200, 110, 120, 255});             // the snout
    paintBox(c, 0, 32, 10, 8, 16, faces(230, 150, 160));  // body
    paintBox(c, 0, 16, 4, 6, 4, faces(200, 130, 140));    // legs
    return c.png();
}

// A four-legged body: the head in front (-z), four legs; `wide` grows every box for the wool.
KitModelPart quadruped(float grow) {
    KitModelPart root;
    // Moving a corner out by g and adding 2 * g to the size keeps a box centred while it grows on
    // both sides. With grow = 1 the head becomes 10 x 10 x 10 and the body 12 x 10 x 18, the sizes
    // woolSkin paints. The legs do not use grow and end at 18 + 6 = 24 either way.
    const float g = grow, g2 = 2 * grow;
    root.children = {
        kitBox("head", {-4 - g, -4 - g, -8 - g}, {8 + g2, 8 + g2, 8 + g2}, 0, 0, 64, 64, kitPivot(0, 12, -6)),
        kitBox("body", {-5 - g, -4 - g, -8 - g}, {10 + g2, 8 + g2, 16 + g2}, 0, 32, 64, 64, kitPivot(0, 14, 0)),
        kitBox("right_hind_leg", {-2, 0, -2}, {4, 6, 4}, 0, 16, 64, 64, kitPivot(-3, 18, 7)),
        kitBox("left_hind_leg", {-2, 0, -2}, {4, 6, 4}, 0, 16, 64, 64, kitPivot(3, 18, 7)),
        kitBox("right_front_leg", {-2, 0, -2}, {4, 6, 4}, 0, 16, 64, 64, kitPivot(-3, 18, -5)),
        kitBox("left_front_leg", {-2, 0, -2}, {4, 6, 4}, 0, 16, 64, 64, kitPivot(3, 18, -5)),
    };
    return root;
}

// Keeps the pig's areas and box sizes, because both animals use quadruped(0).
std::string sheepSkin() {
    Canvas c(64, 64);
    paintBox(c, 0, 0, 8, 8, 8, faces(200, 180, 160));
    paintBox(c, 0, 32, 10, 8, 16, faces(190, 170, 150));
    paintBox(c, 0, 16, 4, 6, 4, faces(120, 100, 90));
    return c.png();
}

std::string woolSkin() {
    Canvas c(64, 64);
    // The wool boxes are one pixel larger on every side than the body's.
    paintBox(c, 0, 0, 10, 10, 10, faces(250, 250, 250));
    // At 12 x 10 x 18 the area is 60 wide and 28 high, so from row 32 it ends at row 59 and still
    // fits the 64 x 64 sheet.
    paintBox(c, 0, 32, 12, 10, 18, faces(240, 240, 240));
    return c.png();
}

std::string slimeSkin() {
    Canvas c(32, 32);
    paintBox(c, 0, 0, 8, 8, 8, faces(110, 200, 90));
    c.rect(9, 10, 2, 2, {30, 70, 30, 255});
    c.rect(13, 10, 2, 2, {30, 70, 30, 255});
    return c.png();
}

// One box from y = 16 to 24, so it rests on the ground without a pivot. Its sheet is 32 x 32, and
// the size passed to kitBox has to say so.
KitModelPart slime() {
    KitModelPart root;
    root.children = {kitBox("head", {-4, 16, -4}, {8, 8, 8}, 0, 0, 32, 32)};
    return root;
}

// The four stick areas stand side by side in the top rows, 8 columns each; the shoulders fill rows
// 26 to 31, directly above the base plate's area at row 32.
std::string standSkin() {
    Canvas c(64, 64);
    paintBox(c, 0, 0, 2, 7, 2, faces(180, 140, 90));     // head stick
    paintBox(c, 0, 26, 12, 3, 3, faces(170, 130, 80));   // shoulders
    paintBox(c, 24, 0, 2, 12, 2, faces(180, 140, 90));   // arms
    paintBox(c, 8, 0, 2, 11, 2, faces(160, 120, 80));    // legs
    paintBox(c, 16, 0, 2, 7, 2, faces(150, 110, 70));    // the body sticks
    paintBox(c, 0, 32, 12, 1, 12, faces(140, 140, 150));  // base plate
    return c.png();
}

KitModelPart armorStand(float s) {
    // The small stand is the full one at half size, pivots included.
    auto box = [s](const char* name, std::array<float, 3> from, std::array<float, 3> size, int u, int v,
                   std::array<float, 3> pivot) {
        for (float& f : from) f *= s;
        for (float& f : size) f *= s;
        // Scaling alone would lift the small stand off the ground, so the pivot also moves down by
        // 24 * (1 - s). At s = 0.5 the base plate's pivot becomes 6 + 12 = 18 and its box reaches
        // 5.5 + 0.5 further, ending at 24 again. At s = 1 the term is zero.
        return kitBox(name, from, size, u, v, 64, 64, kitPivot(pivot[0] * s, pivot[1] * s + 24 * (1 - s), pivot[2] * s));
    };
    KitModelPart root;
    root.children = {
        box("head", {-1, -7, -1}, {2, 7, 2}, 0, 0, {0, 1, 0}),
        box("body", {-6, 0, -1.5f}, {12, 3, 3}, 0, 26, {0, 0, 0}),
        box("right_arm", {-2, -2, -1}, {2, 12, 2}, 24, 0, {-5, 2, 0}),
        box("left_arm", {0, -2, -1}, {2, 12, 2}, 24, 0, {5, 2, 0}),
        box("right_leg", {-1, 0, -1}, {2, 11, 2}, 8, 0, {-1.9f, 12, 0}),
        box("left_leg", {-1, 0, -1}, {2, 11, 2}, 8, 0, {1.9f, 12, 0}),
        box("right_body_stick", {-3, 3, -1}, {2, 7, 2}, 16, 0, {0, 0, 0}),
        box("left_body_stick", {1, 3, -1}, {2, 7, 2}, 16, 0, {0, 0, 0}),
        box("shoulder_stick", {-4, 10, -1}, {8, 2, 2}, 0, 26, {0, 0, 0}),
        box("base_plate", {-6, 11, -6}, {12, 1, 12}, 0, 32, {0, 12, 0}),
    };
    return root;
}

std::string boatSkin() {
    Canvas c(128, 64);
    paintBox(c, 0, 0, 28, 16, 3, faces(160, 120, 70));   // bottom board
    paintBox(c, 0, 19, 18, 6, 2, faces(150, 110, 60));   // the long sides
    paintBox(c, 0, 27, 16, 6, 2, faces(140, 100, 55));   // the short sides
    return c.png();
}

// The boards are modelled upright and then turned, with angles in radians. The bottom's 28 x 16
// face is laid flat by a quarter turn about x; the back, front and right boards turn about y, and
// the left one needs no turn.
KitModelPart boat() {
    KitModelPart root;
    root.children = {
        kitBox("bottom", {-14, -8, 1}, {28, 16, 3}, 0, 0, 128, 64, std::array<float, 9>{0, 3, 1, float(std::numbers::pi / 2), 0, 0, 1, 1, 1}),
        kitBox("back", {-13, -7, -1}, {18, 6, 2}, 0, 19, 128, 64, std::array<float, 9>{-15, 4, 4, 0, float(std::numbers::pi * 1.5), 0, 1, 1, 1}),
        kitBox("front", {-8, -7, -1}, {16, 6, 2}, 0, 27, 128, 64, std::array<float, 9>{15, 4, 0, 0, float(std::numbers::pi / 2), 0, 1, 1, 1}),
        kitBox("right", {-14, -7, -1}, {28, 6, 2}, 0, 19, 128, 64, std::array<float, 9>{0, 4, -9, 0, float(std::numbers::pi), 0, 1, 1, 1}),
        kitBox("left", {-14, -7, -1}, {28, 6, 2}, 0, 19, 128, 64, kitPivot(0, 4, 9)),
    };
    return root;
}

std::string arrowSkin() {
    Canvas c(32, 32);
    // The shaft and the fletching on a clear ground; a faint row (alpha 13, about 0.05) that the
    // entity shader drops.
    c.rect(0, 0, 16, 5, {0, 0, 0, 0});
    // The shaft runs the full 16 pixels first; the two end pieces then cover it, leaving it bare
    // in columns 4 to 11.
    c.rect(0, 2, 16, 1, {200, 200, 200, 255});
    c.rect(0, 1, 4, 3, {230, 230, 230, 255});
    c.rect(12, 1, 4, 3, {120, 120, 120, 255});
    c.rect(4, 0, 8, 1, {255, 0, 0, 13});
    return c.png();
}

KitModelPart arrow() {
    KitModelPart root;
    KitModelPart shaft;
    shaft.name = "shaft";
    // Texture coordinates are fractions of the 32 x 32 sheet: 16 / 32 = 0.5 across and 5 / 32
    // down, exactly the part arrowSkin draws.
    const float v0 = 0.0f, v1 = 5.0f / 32.0f, u1 = 0.5f;
    // Two crossed boards along x, 16 pixels long and 5 wide.
    shaft.quads.push_back({{{-8, -2.5f, 0, 0, v0}, {8, -2.5f, 0, u1, v0}, {8, 2.5f, 0, u1, v1}, {-8, 2.5f, 0, 0, v1}}});
    shaft.quads.push_back({{{-8, 0, -2.5f, 0, v0}, {8, 0, -2.5f, u1, v0}, {8, 0, 2.5f, u1, v1}, {-8, 0, 2.5f, 0, v1}}});
    // One normal per quad, in the order the quads were added: the board in the z = 0 plane, then
    // the one in the y = 0 plane.
    shaft.normals = {{0, 0, 1}, {0, 1, 0}};
    root.children = {shaft};
    return root;
}

// The ground takes h - h / 2 rows, so an odd height leaves no gap. The yellow square sits a
// quarter in from the top left, at (8, 4) for the 32 x 16 picture, within the sky's 8 rows.
std::string paintingPicture(int w, int h, Rgba sky, Rgba ground) {
    Canvas c(w, h);
    c.rect(0, 0, w, h / 2, sky);
    c.rect(0, h / 2, w, h - h / 2, ground);
    c.rect(w / 4, h / 4, 3, 3, {250, 220, 60, 255});
    return c.png();
}

std::string solid(int w, int h, Rgba colour) {
    Canvas c(w, h);
    c.rect(0, 0, w, h, colour);
    return c.png();
}

// Holds textures only; the shape comes from the parent that frameTemplate writes, whose #wood and
// #back are filled in here. The name goes into the JSON unescaped, so it must not contain quotes
// or backslashes.
std::string frameModel(const char* back) {
    return std::string("{\"parent\": \"block/template_item_frame\", \"textures\": {\"particle\": \"block/birch_planks\", "
                       "\"wood\": \"block/birch_planks\", \"back\": \"") +
           back + "\"}}\n";
}

// The frame: a back board and four bars around it, against the north side of its block.
std::string frameTemplate() {
    std::string elements;
    auto element = [&](const char* from, const char* to, bool back) {
        // The comma goes before every element but the first, since JSON allows none after the
        // last.
        if (!elements.empty()) elements += ",\n";
        elements += std::string("    {\"from\": [") + from + "], \"to\": [" + to + "], \"faces\": {" +
                    "\"down\": {\"uv\": [2, 0, 14, 1]}, \"up\": {\"uv\": [2, 15, 14, 16]}, " +
                    "\"north\": {\"uv\": [2, 2, 14, 14], \"texture\": \"" + (back ? "#back" : "#wood") + "\"}, " +
                    "\"south\": {\"uv\": [2, 2, 14, 14], \"texture\": \"" + (back ? "#back" : "#wood") + "\"}, " +
                    "\"west\": {\"uv\": [0, 2, 1, 14]}, \"east\": {\"uv\": [15, 2, 16, 14]}}}";
    };
    element("3, 3, 15.5", "13, 13, 16", true);
    // The bars are 1 deep against the board's 0.5, so they stand out in front of it. The first two
    // run the full width from 2 to 14 and the other two fit between them, from 3 to 13, so no
    // corners overlap.
    element("2, 2, 15", "14, 3, 16", false);
    element("2, 13, 15", "14, 14, 16", false);
    element("2, 3, 15", "3, 13, 16", false);
    element("13, 3, 15", "14, 13, 16", false);
    return "{\"textures\": {\"particle\": \"#wood\"},\n  \"elements\": [\n" + elements + "\n  ]\n}\n";
}

}  // namespace

// An armour texture (64 x 32): the material's colour with a darker rim along every box's first
// row of texels.
std::string armourTexture(Rgba colour) {
    Canvas c(64, 32);
    c.rect(0, 0, 64, 32, colour);
    // Box areas start at rows 0 and 16 of this sheet, hence the step of 16.
    for (int y = 0; y < 32; y += 16) c.rect(0, y, 64, 1, {uint8_t(colour[0] / 2), uint8_t(colour[1] / 2), uint8_t(colour[2] / 2), 255});
    return c.png();
}

// The leather overlay: clear but for a few buckles (one across the chestplate's front).
std::string leatherOverlay() {
    Canvas c(64, 32);
    // In paintBox's layout a chest box at (16, 16) with depth 4 has its front at (20, 20), 8 wide,
    // so this covers the front's top two rows.
    c.rect(20, 20, 8, 2, {200, 180, 60, 255});
    c.rect(24, 28, 8, 2, {200, 180, 60, 255});
    c.rect(8, 8, 8, 1, {200, 180, 60, 255});
    return c.png();
}

// A cape for DROVIK_TEST_CAPE (64 x 32): both broad sides a deep red with a gold stripe down
// the middle, the edges dark.
std::string demoCape() {
    Canvas c(64, 32);
    c.rect(0, 0, 64, 32, {40, 20, 30, 255});
    // For a box 10 x 16 x 1 the broad faces start at column d = 1 and at 2 * d + w = 12. The
    // stripe's offset of 4 leaves 4 red columns on either side of its 2.
    for (int u : {1, 12}) {
        c.rect(u, 1, 10, 16, {170, 30, 40, 255});
        c.rect(u + 4, 1, 2, 16, {220, 180, 60, 255});
    }
    return c.png();
}

// Paints everything anew on each call. The frame models refer to the birch and frame textures by
// name, so those paths have to change together with frameModel.
std::vector<std::pair<std::string, std::string>> demoEntityFiles() {
    const std::string e = "zuriredev/textures/entity/";
    return {
        {e + "zombie/zombie.png", zombieSkin()},
        {e + "pig/pig_temperate.png", pigSkin()},
        {e + "sheep/sheep.png", sheepSkin()},
        {e + "sheep/sheep_wool.png", woolSkin()},
        {e + "slime/slime.png", slimeSkin()},
        {e + "armorstand/armorstand.png", standSkin()},
        {e + "boat/oak.png", boatSkin()},
        {e + "projectiles/arrow.png", arrowSkin()},
        {e + "equipment/humanoid/iron.png", armourTexture({200, 200, 205, 255})},
        {e + "equipment/humanoid_leggings/iron.png", armourTexture({185, 185, 190, 255})},
        {e + "equipment/humanoid/leather.png", armourTexture({230, 230, 230, 255})},
        {e + "equipment/humanoid_leggings/leather.png", armourTexture({220, 220, 220, 255})},
        {e + "equipment/humanoid/leather_overlay.png", leatherOverlay()},
        {e + "equipment/humanoid_leggings/leather_overlay.png", leatherOverlay()},
        {e + "equipment/wings/elytra.png", armourTexture({120, 110, 160, 255})},
        {e + "cape/demo.png", demoCape()},
        {"zuriredev/textures/painting/sunrise.png", paintingPicture(16, 16, {250, 150, 90, 255}, {70, 110, 60, 255})},
        {"zuriredev/textures/painting/meadow.png", paintingPicture(32, 16, {120, 170, 240, 255}, {90, 170, 70, 255})},
        {"zuriredev/textures/painting/back.png", solid(16, 16, {150, 120, 90, 255})},
        {"zuriredev/textures/block/birch_planks.png", solid(16, 16, {215, 200, 140, 255})},
        {"zuriredev/textures/block/item_frame.png", solid(16, 16, {120, 80, 50, 255})},
        {"zuriredev/textures/block/glow_item_frame.png", solid(16, 16, {90, 200, 180, 255})},
        {"zuriredev/models/block/item_frame.json", frameModel("block/item_frame")},
        {"zuriredev/models/block/glow_item_frame.json", frameModel("block/glow_item_frame")},
        {"zuriredev/models/block/template_item_frame.json", frameTemplate()},
    };
}

// Keys have the form "entity#layer". The sheep appears twice, with its wool as the same body grown
// by 1, and armorStand serves both stands through its scale.
std::string demoEntityModels() {
    using kit::entityModelJson;
    std::vector<std::pair<std::string, std::string>> models = {
        {"zuriredev:zombie#main", entityModelJson(biped())},
        {"zuriredev:pig#main", entityModelJson(quadruped(0))},
        {"zuriredev:sheep#main", entityModelJson(quadruped(0))},
        {"zuriredev:sheep#wool", entityModelJson(quadruped(1))},
        {"zuriredev:slime#main", entityModelJson(slime())},
        {"zuriredev:armor_stand#main", entityModelJson(armorStand(1))},
        {"zuriredev:armor_stand_small#main", entityModelJson(armorStand(0.5f))},
        {"zuriredev:boat/oak#main", entityModelJson(boat())},
        {"zuriredev:arrow#main", entityModelJson(arrow())},
        {"zuriredev:chest#main", entityModelJson(demoChestModel())},
    };
    // The player's bodies, armour layers, cape and wings.
    for (auto& entry : kit::kitPlayerModels()) models.push_back(std::move(entry));
    return kit::entityModelsFile(models) + "\n";
}

}  // namespace drovik::demo
