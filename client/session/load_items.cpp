#include "client/session/load_items.h"

#include <stdexcept>
#include <string>

#include "client/app/core/log.h"
#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/data/recipes.h"
#include "client/inventory/creative_tabs.h"
#include "client/resources/resource_manager.h"
#include "client/ui/screen_services.h"

namespace drovik {

std::shared_ptr<const ItemRegistry> loadItems(const ScreenServices& services, const ResourceManager& resources,
                                              const BlockRegistry& blocks, const std::vector<ModItemDef>& modItems,
                                              const std::vector<ModCreativeTabEntry>& modTabEntries) {
    // 1. Loaded once per process.
    if (std::shared_ptr<const ItemRegistry> published = sharedItemRegistry(); published && published->fromGameData)
        return published;
    // 2, 3.
    const std::filesystem::path dataFolder = resources.dataRoot();
    const std::filesystem::path cacheFolder = services.gameDir / "drovik_cache";
    std::string error;
    std::shared_ptr<ItemRegistry> registry = ItemRegistry::loadFromGameData(dataFolder, cacheFolder, &blocks, error);
    if (!registry) throw std::runtime_error(error);
    // 4. The mods' items (the mod host hands them over once it runs).
    if (!modItems.empty()) {
        registry = ItemRegistry::withModItems(*registry, modItems, &blocks);
        log::logMessage("mods: %zu item(s) added\n", modItems.size());
    }
    // 5. Published.
    std::shared_ptr<const ItemRegistry> items = registry;
    setItemRegistry(items);
    // 6. The creative tabs over it, with the mods' entries; none published when they do not load.
    if (std::shared_ptr<const CreativeTabs> tabs = CreativeTabs::loadFromGameData(dataFolder, *items, error); !tabs) {
        log::logMessage("creative tabs: %s\n", error.c_str());
    } else {
        if (!modTabEntries.empty()) tabs = CreativeTabs::create(*tabs, *items, modTabEntries);
        setCreativeTabs(std::move(tabs));
    }
    // 7. The recipes on their own thread.
    startRecipeLoading(dataFolder, cacheFolder, items);
    return items;
}

}  // namespace drovik
