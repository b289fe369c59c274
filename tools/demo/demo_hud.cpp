/*
 * Draws the demo tree's HUD pictures in code and returns them as pairs of path and bytes, without
 * writing to disk itself. One table gives each sprite's name, size and colour; the name list, the
 * colour lookup and the file list all read it, so a new entry shows up in all three. demoHudFiles
 * sends the entries through framed, save the crosshair, which has a drawing of its own, and then
 * adds the fire, the portal, the scope and the skins.
 */
#include "tools/demo/demo_hud.h"

#include <cmath>
#include <functional>

#include "tools/demo/demo_canvas.h"

namespace drovik::demo {

// The header's extern declaration, included above, gives this const array external linkage.
// demoHudFiles indexes it mod 9, so it has to keep nine entries.
const std::array<const char*, 9> kDefaultSkinNames = {"alex", "ari", "efe", "kai", "makena",
                                                      "noor", "steve", "sunny", "zuri"};

namespace {

struct HudSprite {
    const char* name;
    int width, height;
    Rgba colour;  // the centre pixel's; a darker frame of one pixel round it
};

// Each sprite a colour of its own (no two alike), in the icons' usual hues.
const std::vector<HudSprite>& hudSprites() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::vector<HudSprite> sprites = {
        {"hud/crosshair", 15, 15, {230, 230, 230, 255}},
        {"hud/hotbar", 182, 22, {90, 90, 96, 255}},
        {"hud/hotbar_selection", 24, 23, {250, 250, 240, 255}},
        {"hud/hotbar_offhand_left", 29, 24, {100, 96, 90, 255}},
        {"hud/armor_full", 9, 9, {200, 204, 212, 255}},
        {"hud/armor_half", 9, 9, {150, 154, 162, 255}},
        {"hud/armor_empty", 9, 9, {40, 42, 48, 255}},
        {"hud/heart/container", 9, 9, {30, 20, 20, 255}},
        {"hud/heart/container_blinking", 9, 9, {240, 240, 250, 255}},
        {"hud/heart/container_hardcore", 9, 9, {50, 30, 30, 255}},
        {"hud/heart/container_hardcore_blinking", 9, 9, {235, 225, 250, 255}},
        {"hud/heart/full", 9, 9, {220, 20, 30, 255}},
        {"hud/heart/half", 9, 9, {180, 40, 50, 255}},
        {"hud/heart/full_blinking", 9, 9, {250, 120, 130, 255}},
        {"hud/heart/half_blinking", 9, 9, {240, 150, 160, 255}},
        {"hud/heart/hardcore_full", 9, 9, {200, 0, 80, 255}},
        {"hud/heart/hardcore_half", 9, 9, {160, 10, 90, 255}},
        {"hud/heart/hardcore_full_blinking", 9, 9, {250, 100, 170, 255}},
        {"hud/heart/hardcore_half_blinking", 9, 9, {230, 130, 180, 255}},
        {"hud/food_empty", 9, 9, {50, 36, 20, 255}},
        {"hud/food_full", 9, 9, {200, 130, 50, 255}},
        {"hud/food_half", 9, 9, {160, 100, 40, 255}},
        {"hud/air", 9, 9, {60, 140, 240, 255}},
        {"hud/air_bursting", 9, 9, {160, 200, 250, 255}},
        {"hud/experience_bar_background", 182, 5, {20, 40, 20, 255}},
        {"hud/experience_bar_progress", 182, 5, {120, 240, 40, 255}},
        {"boss_bar/pink_background", 182, 5, {70, 20, 60, 255}},
        {"boss_bar/pink_progress", 182, 5, {240, 80, 200, 255}},
        {"icon/ping_1", 10, 8, {200, 30, 30, 255}},
        {"icon/ping_2", 10, 8, {220, 120, 30, 255}},
        {"icon/ping_3", 10, 8, {220, 200, 30, 255}},
        {"icon/ping_4", 10, 8, {140, 220, 30, 255}},
        {"icon/ping_5", 10, 8, {30, 220, 60, 255}},
        {"icon/ping_unknown", 10, 8, {120, 120, 120, 255}},
    };
    return sprites;
}

// A thin cross with a gap of five pixels round its clear centre.
std::string crosshair(const HudSprite& s) {
    Canvas c(15, 15);
    // The arms cover 0 to 4 and 10 to 14 on the middle row and column, 7, which leaves 5 to 9
    // unpainted. The size is fixed at 15 here, so the table's entry has to stay 15 x 15 too.
    c.rect(0, 7, 5, 1, s.colour);
    c.rect(10, 7, 5, 1, s.colour);
    c.rect(7, 0, 1, 5, s.colour);
    c.rect(7, 10, 1, 5, s.colour);
    return c.png();
}

std::string framed(const HudSprite& s) {
    Canvas c(s.width, s.height);
    Rgba frame = s.colour;
    // Halves red, green and blue and leaves alpha alone: {220, 20, 30, 255} gives the frame {110,
    // 10, 15, 255}.
    for (size_t i = 0; i < 3; ++i) frame[i] = uint8_t(frame[i] / 2);
    c.rect(0, 0, s.width, s.height, frame);
    // A side of two pixels or less is all frame, as the inner rectangle would have no area.
    if (s.width > 2 && s.height > 2) c.rect(1, 1, s.width - 2, s.height - 2, s.colour);
    return c.png();
}

// Two 16 x 16 frames stacked: orange, then red, each with a yellow core.
std::string fire() {
    Canvas c(16, 32);
    c.rect(0, 0, 16, 16, {240, 130, 20, 200});
    c.rect(0, 16, 16, 16, {220, 40, 20, 200});
    c.rect(5, 6, 6, 8, {250, 220, 60, 220});
    c.rect(5, 22, 6, 8, {250, 220, 60, 220});
    return c.png();
}

std::string portal() {
    Canvas c(16, 16);
    c.rect(0, 0, 16, 16, {110, 30, 190, 190});
    return c.png();
}

// Black with a clear disc of radius 30 in the middle.
std::string scope() {
    Canvas c(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Measures from the pixel's middle to the picture's centre at (32, 32); 900 is the
            // radius squared. On row 32, x = 2 gives 870.25 + 0.25 and is clear, x = 1 gives
            // 930.25 + 0.25 and is black.
            const double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
            c.set(x, y, dx * dx + dy * dy < 900 ? Rgba{0, 0, 0, 0} : Rgba{0, 0, 0, 255});
        }
    return c.png();
}

// A 64 x 64 skin: the face (8, 8, 8 x 8) in a colour of the skin's own, the hat (40, 8) a
// half-transparent band over its top half, the rest a dull body colour.
std::string skin(int index) {
    Canvas c(64, 64);
    c.rect(0, 0, 64, 64, {60, 60, 80, 255});
    // With the 18 indices used here the channels reach at most 239, 165 and 111, so none wraps;
    // red would pass 255 from index 20 on.
    const Rgba face{uint8_t(120 + index * 7), uint8_t(80 + index * 5), uint8_t(60 + index * 3), 255};
    c.rect(8, 8, 8, 8, face);
    c.rect(40, 8, 8, 8, {0, 0, 0, 0});
    c.rect(40, 8, 8, 3, {30, 30, 30, 255});
    return c.png();
}

}  // namespace

std::vector<std::string> demoHudSpriteNames() {
    std::vector<std::string> names;
    for (const HudSprite& s : hudSprites()) names.emplace_back(s.name);
    return names;
}

std::array<uint8_t, 4> hudSpriteColour(const std::string& name) {
    for (const HudSprite& s : hudSprites())
        if (name == s.name) return s.colour;
    // Alpha 0 marks an unknown name, as every colour in the table has alpha 255.
    return {0, 0, 0, 0};
}

std::vector<std::pair<std::string, std::string>> demoHudFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const HudSprite& s : hudSprites()) {
        const std::string path = std::string("zuriredev/textures/gui/sprites/") + s.name + ".png";
        files.emplace_back(path, std::string(s.name) == "hud/crosshair" ? crosshair(s) : framed(s));
        files.emplace_back(path + ".mcmeta", kStretchScaling);
    }
    files.emplace_back("zuriredev/textures/block/fire_1.png", fire());
    files.emplace_back("zuriredev/textures/block/nether_portal.png", portal());
    files.emplace_back("zuriredev/textures/misc/spyglass_scope.png", scope());
    // The first nine are slim, the next nine wide, in the same name order: i = 12 gives
    // wide/kai.png. skin gets i itself and not i mod 9, so the two builds of one name differ in
    // face colour.
    for (int i = 0; i < 18; ++i)
        files.emplace_back(std::string("zuriredev/textures/entity/player/") + (i < 9 ? "slim/" : "wide/") +
                               kDefaultSkinNames[size_t(i % 9)] + ".png",
                           skin(i));
    return files;
}

}  // namespace drovik::demo
