#pragma once
// The demo asset tree's server list pictures, drawn here: the row's status sprites (the five
// pinging frames, the five signal bars, unreachable and incompatible, 10 x 8), its 32 x 32
// overlays (join, move up and down, each also highlighted), the unknown server's icon, and the
// English texts of the server screens.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, file bytes): the sprites with their ".png.mcmeta" and
// "zuriredev/textures/misc/unknown_server.png".
std::vector<std::pair<std::string, std::string>> demoServerFiles();

// (key, English text) for the server list, server editing, direct join, the multiplayer
// warning and the disconnection screen.
const std::vector<std::pair<std::string, std::string>>& demoServerTexts();

}  // namespace drovik::demo
