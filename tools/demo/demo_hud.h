#pragma once
// The demo tree's HUD drawings, all our own: the crosshair, the hotbar and its frames, the
// armour, heart, food and air icons in every state, the experience bar, the boss bar, the six
// ping icons, the burning overlay's two stacked frames, the nether portal's picture, the
// spyglass scope and the 18 default skins. Every sprite has a colour of its own at its centre
// pixel (hudSpriteColour), so that a capture tells which one was drawn; the crosshair, a thin
// cross with a clear gap round its centre, has it on its arms.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// The HUD's GUI sprite names, in a stable order ("hud/crosshair", ..., "icon/ping_unknown").
std::vector<std::string> demoHudSpriteNames();
// The RGBA of a HUD sprite's centre pixel; {0, 0, 0, 0} for a name it does not draw.
std::array<uint8_t, 4> hudSpriteColour(const std::string& name);

// The default skins' names, by index mod 9: "alex", "ari", ..., "zuri".
extern const std::array<const char*, 9> kDefaultSkinNames;

// (path below the assets folder, bytes): each HUD sprite's
// "zuriredev/textures/gui/sprites/<name>.png" with its ".png.mcmeta";
// "zuriredev/textures/block/fire_1.png" (16 x 32: two frames, orange over red),
// ".../block/nether_portal.png" (16 x 16 violet), ".../misc/spyglass_scope.png" (64 x 64: a clear
// disc in black) and ".../entity/player/{slim,wide}/<name>.png" (64 x 64, the face at (8, 8)
// and the hat at (40, 8) in colours of their own).
std::vector<std::pair<std::string, std::string>> demoHudFiles();

}  // namespace drovik::demo
