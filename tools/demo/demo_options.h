#pragma once
// The English texts of the options menu and the plain option lists (font, skin, chat, online),
// with the format texts of their captions.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

const std::vector<std::pair<std::string, std::string>>& demoOptionTexts();

}  // namespace drovik::demo
