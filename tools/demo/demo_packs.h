#pragma once
// The demo asset tree's pack list pictures, drawn here: the transfer arrows over a pack's icon
// (select, unselect, move up, move down, each also highlighted; 32 x 32) and the icon of a pack
// without one.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, file bytes): the "transferable_list/" sprites with their
// ".png.mcmeta" and "zuriredev/textures/misc/unknown_pack.png".
std::vector<std::pair<std::string, std::string>> demoPackFiles();

}  // namespace drovik::demo
