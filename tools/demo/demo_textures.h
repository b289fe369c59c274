#pragma once
// The demo asset tree's block textures, drawn here: a 16 x 16 picture for every texture the demo
// block models name, the still and flowing water and lava as animated strips with their
// ".png.mcmeta" files, and the grass and foliage colour maps.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, file bytes) pairs, in a stable order.
std::vector<std::pair<std::string, std::string>> demoTextureFiles();

}  // namespace drovik::demo
