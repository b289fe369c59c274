#include "tools/demo/demo_packs.h"

#include "tools/demo/demo_canvas.h"

namespace drovik::demo {

namespace {

// A triangle in the 32 x 32 square: pointing right over the whole icon (select), left in the
// left half (unselect), up in the top-right quarter, down in the bottom-right quarter; white, or
// yellow when highlighted.
std::string transferArrow(int kind, bool highlighted) {
    Canvas c(32, 32);
    const Rgba colour = highlighted ? Rgba{255, 230, 90, 255} : Rgba{235, 235, 235, 255};
    for (int i = 0; i < 8; ++i) {
        if (kind == 0) c.rect(12 + i, 8 + i, 1, 16 - 2 * i, colour);
        else if (kind == 1) c.rect(12 - i, 8 + i, 1, 16 - 2 * i, colour);
        else if (kind == 2) c.rect(24 - i, 4 + i, 2 * i + 1, 1, colour);
        else c.rect(24 - i, 27 - i, 2 * i + 1, 1, colour);
    }
    return c.png();
}

// A dark square with a light frame and a question mark: the pack list's and the mods screen's
// icon for an entry without one.
std::string unknownPack() {
    Canvas c(64, 64);
    c.rect(0, 0, 64, 64, {110, 100, 90, 255});
    c.rect(2, 2, 60, 60, {60, 55, 50, 255});
    const Rgba mark{230, 220, 200, 255};
    c.rect(22, 14, 20, 6, mark);
    c.rect(36, 14, 6, 18, mark);
    c.rect(28, 28, 14, 6, mark);
    c.rect(28, 28, 6, 12, mark);
    c.rect(28, 44, 6, 6, mark);
    return c.png();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> demoPackFiles() {
    std::vector<DemoSprite> sprites;
    const char* const names[] = {"select", "unselect", "move_up", "move_down"};
    for (int kind = 0; kind < 4; ++kind)
        for (bool lit : {false, true})
            sprites.push_back({std::string("transferable_list/") + names[kind] + (lit ? "_highlighted" : ""),
                               [kind, lit] { return transferArrow(kind, lit); }, kStretchScaling});
    std::vector<std::pair<std::string, std::string>> files;
    addSpriteFiles(files, sprites);
    files.emplace_back("zuriredev/textures/misc/unknown_pack.png", unknownPack());
    return files;
}

}  // namespace drovik::demo
