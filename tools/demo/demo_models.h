#pragma once
// The demo asset tree's block models: a small model chain (block/cube, block/cube_all,
// block/cube_column, block/cross, block/tinted_cross, block/leaves) and a blockstate file with its
// block models for every block of the test data kit that is drawn with a block model.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, file text) pairs, in a stable order.
std::vector<std::pair<std::string, std::string>> demoModelFiles();

// Every texture name those models use, with the still and flowing water and lava, sorted.
std::vector<std::string> demoTextureNames();

}  // namespace drovik::demo
