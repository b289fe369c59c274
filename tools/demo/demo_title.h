#pragma once
// The demo asset tree's title-screen pictures, drawn here: the logo and the edition badge (each
// inside the region the title screen shows of it), the three icons of the title's small buttons,
// the panorama's shading overlay, the now-playing toast's frame and the 8 frames of its music
// notes.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// The sprite names drawn ("friends/friends", "icon/language", ...), in a stable order.
std::vector<std::string> demoTitleSpriteNames();

// (path below the assets folder, file bytes): "zuriredev/textures/gui/title/zuriredev.png"
// (256 x 64, drawn inside its top 256 x 44), ".../edition.png" (128 x 16, inside its top
// 128 x 14), ".../background/panorama_overlay.png" (16 x 128) and each sprite's PNG with its
// ".png.mcmeta".
std::vector<std::pair<std::string, std::string>> demoTitleFiles();

}  // namespace drovik::demo
