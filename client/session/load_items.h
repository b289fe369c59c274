#pragma once
// The items of a session: the item registry from the game's data tables with the mods' items,
// published once per process with the creative tabs, and the recipes loading on their own thread.
#include <memory>
#include <vector>

#include "client/data/item_registry.h"
#include "client/inventory/creative_tabs.h"

namespace drovik {

class ResourceManager;
struct BlockRegistry;
struct ScreenServices;

// The published registry when it was loaded from the game data already (nothing else happens
// then). Otherwise: loads it from the resources' data folder and "drovik_cache" of the game
// folder (throws std::runtime_error with the loader's sentence, publishing nothing), adds the
// mods' items ("mods: N item(s) added"), publishes it, publishes the creative tabs of the data
// folder with the mods' tab entries (a failure is logged as "creative tabs: ..." and publishes
// none) and starts the recipe-loading thread. Main thread.
std::shared_ptr<const ItemRegistry> loadItems(const ScreenServices& services, const ResourceManager& resources,
                                              const BlockRegistry& blocks, const std::vector<ModItemDef>& modItems = {},
                                              const std::vector<ModCreativeTabEntry>& modTabEntries = {});

}  // namespace drovik
