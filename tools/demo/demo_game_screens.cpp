#include "tools/demo/demo_game_screens.h"

#include "tools/demo/demo_canvas.h"

namespace drovik::demo {

namespace {

// The switcher's panel: a dark grey 125 x 75 board with a lighter rim, in the top-left corner of
// a 128 x 128 picture.
std::string switcherPanel() {
    Canvas c(128, 128);
    c.rect(0, 0, 125, 75, {40, 40, 44, 230});
    c.rect(0, 0, 125, 1, {120, 120, 128, 255});
    c.rect(0, 74, 125, 1, {120, 120, 128, 255});
    c.rect(0, 0, 1, 75, {120, 120, 128, 255});
    c.rect(124, 0, 1, 75, {120, 120, 128, 255});
    return c.png();
}

// A slot: a mid-grey square with a dark inner well.
std::string switcherSlot() {
    Canvas c(26, 26);
    c.rect(0, 0, 26, 26, {139, 139, 139, 255});
    c.rect(2, 2, 22, 22, {55, 55, 55, 255});
    return c.png();
}

// The selection: a white frame two pixels wide round the slot, clear inside.
std::string switcherSelection() {
    Canvas c(26, 26);
    const Rgba white{255, 255, 255, 255};
    c.rect(0, 0, 26, 2, white);
    c.rect(0, 24, 26, 2, white);
    c.rect(0, 0, 2, 26, white);
    c.rect(24, 0, 2, 26, white);
    return c.png();
}

// The advancements window: a light grey frame 252 x 140 with a darker title strip and a clear
// hole over the tree area (9, 18)-(243, 131), in a 256 x 256 picture.
std::string advancementsWindow() {
    Canvas c(256, 256);
    c.rect(0, 0, 252, 140, {198, 198, 198, 255});
    c.rect(0, 0, 252, 1, {255, 255, 255, 255});
    c.rect(0, 139, 252, 1, {85, 85, 85, 255});
    c.rect(9, 18, 234, 113, {0, 0, 0, 0});
    return c.png();
}

// A 16 x 16 stone tile: grey with a darker speckle, so the tiling shows.
std::string stoneTile() {
    Canvas c(16, 16);
    c.rect(0, 0, 16, 16, {110, 110, 110, 255});
    for (int i = 0; i < 16; i += 4) c.rect(i, (i * 7) % 16, 2, 2, {80, 80, 80, 255});
    return c.png();
}

// A tab above the window: 28 x 32, light when selected.
std::string advancementTab(bool selected) {
    Canvas c(28, 32);
    c.rect(0, 0, 28, 32, selected ? Rgba{198, 198, 198, 255} : Rgba{150, 150, 150, 255});
    c.rect(0, 0, 28, 1, {255, 255, 255, 255});
    return c.png();
}

// A frame: a 26 x 26 square with a rim in the kind's colour, gold when obtained, grey when not.
std::string advancementFrame(int kind, bool obtained) {
    Canvas c(26, 26);
    const Rgba rim = kind == 0 ? Rgba{90, 90, 90, 255} : kind == 1 ? Rgba{60, 90, 160, 255} : Rgba{140, 60, 150, 255};
    c.rect(0, 0, 26, 26, rim);
    c.rect(2, 2, 22, 22, obtained ? Rgba{230, 190, 60, 255} : Rgba{180, 180, 180, 255});
    return c.png();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> demoGameScreenFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<DemoSprite> sprites = {{"gamemode_switcher/slot", switcherSlot, kStretchScaling},
                                       {"gamemode_switcher/selection", switcherSelection, kStretchScaling}};
    for (const char* place : {"left", "middle"})
        for (bool selected : {false, true})
            sprites.push_back({std::string("advancements/tab_above_") + place + (selected ? "_selected" : ""),
                               [selected] { return advancementTab(selected); }, kStretchScaling});
    const char* const kinds[] = {"task", "goal", "challenge"};
    for (int kind = 0; kind < 3; ++kind)
        for (bool obtained : {false, true})
            sprites.push_back({std::string("advancements/") + kinds[kind] + "_frame_" + (obtained ? "obtained" : "unobtained"),
                               [kind, obtained] { return advancementFrame(kind, obtained); }, kStretchScaling});
    addSpriteFiles(files, sprites);
    files.emplace_back("zuriredev/textures/gui/container/gamemode_switcher.png", switcherPanel());
    files.emplace_back("zuriredev/textures/gui/advancements/window.png", advancementsWindow());
    files.emplace_back("zuriredev/textures/gui/advancements/backgrounds/stone.png", stoneTile());
    return files;
}

}  // namespace drovik::demo
