/*
 * Adds the mob item names to a shared list, skipping those already in seen, so an item that an
 * earlier group brought keeps its first place.
 */
#include "tests/kit/kit_mobs.h"

namespace drovik::kit {

void appendMobItems(std::vector<std::string>& items, std::set<std::string>& seen) {
    for (const char* name : {"porkchop", "beef", "leather", "mutton", "white_wool", "chicken", "feather", "rotten_flesh",
                             "iron_ingot", "arrow", "bone", "gunpowder", "string", "spider_eye", "ender_pearl",
                             "gold_nugget", "blaze_rod", "dragon_egg", "ghast_tear", "egg"})
        if (seen.insert(name).second) items.push_back(name);
}

}  // namespace drovik::kit
