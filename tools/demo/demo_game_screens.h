#pragma once
// The demo asset tree's pictures of the screens over a game, drawn here: the game-mode
// switcher's panel and its slot and selection sprites; the advancements window, its tabs, the
// frames of the three kinds obtained and not, and the stone background.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, file bytes): "zuriredev/textures/gui/container/gamemode_switcher.png",
// "zuriredev/textures/gui/advancements/window.png" and ".../backgrounds/stone.png", and the
// "gamemode_switcher/" and "advancements/" sprites with their ".png.mcmeta".
std::vector<std::pair<std::string, std::string>> demoGameScreenFiles();

}  // namespace drovik::demo
