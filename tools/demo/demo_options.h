#pragma once
// The English texts of the options menu and its sub-screens, with the format texts of their
// captions, and the built-in high contrast pack.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

const std::vector<std::pair<std::string, std::string>>& demoOptionTexts();
// The built-in "high_contrast" pack archive (a pack.mcmeta and a high-contrast button), so the
// accessibility screen's toggle can be used.
std::vector<std::pair<std::string, std::string>> demoOptionFiles();

}  // namespace drovik::demo
