#include "client/session/load_items.h"

#include <stdexcept>
#include <string>

#include "client/app/core/log.h"
#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/data/recipes.h"
#include "client/resources/resource_manager.h"
#include "client/ui/screen_services.h"

namespace drovik {

std::shared_ptr<const ItemRegistry> loadItems(const ScreenServices& services, const ResourceManager& resources,
                                              const BlockRegistry& blocks, const std::vector<ModItemDef>& modItems) {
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
    // 5. Published; the creative tabs are loaded over it with the creative inventory.
    std::shared_ptr<const ItemRegistry> items = registry;
    setItemRegistry(items);
    // 7. The recipes on their own thread.
    startRecipeLoading(dataFolder, cacheFolder, items);
    return items;
}

}  // namespace drovik
