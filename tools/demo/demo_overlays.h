#pragma once
// The demo tree's pictures of the world's overlays and weather: the cloud layer, the rain
// streaks and the ten stages of the cracks on a block being broken, all our own drawings.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, PNG bytes): "zuriredev/textures/environment/clouds.png" (256 x
// 256, white cloud cells on clear sky), ".../environment/rain.png" (64 x 8: eight streaks side by
// side, each running along x) and "zuriredev/textures/block/destroy_stage_0.png" .. "_9.png"
// (16 x 16, dark cracks that spread from the middle, clear elsewhere).
std::vector<std::pair<std::string, std::string>> demoOverlayFiles();

}  // namespace drovik::demo
