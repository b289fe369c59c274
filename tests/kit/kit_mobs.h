#pragma once
// The kit's items for the mobs: everything the mob drop table names, and the chicken's egg,
// appended after the other items so that earlier ids stay as they are.
#include <set>
#include <string>
#include <vector>

namespace drovik::kit {

void appendMobItems(std::vector<std::string>& items, std::set<std::string>& seen);

}  // namespace drovik::kit
