#pragma once
// The demo asset tree's GUI sprites, drawn here: every widget state (buttons plain, highlighted,
// disabled and locked, the four check boxes, the slider and its handles, the four tabs, the text
// field, the scroller and its background) and the tooltip's background and frame, each with its
// ".png.mcmeta". Every state has a face colour of its own, the colour of its centre pixel.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// The sprite names drawn, in a stable order ("widget/button", ..., "tooltip/frame").
std::vector<std::string> demoSpriteNames();

// (path below the assets folder, file bytes): each sprite's
// "zuriredev/textures/gui/sprites/<name>.png" and its ".png.mcmeta".
std::vector<std::pair<std::string, std::string>> demoWidgetFiles();

}  // namespace drovik::demo
