// Loading the recipes: from the cache when it matches, else from the recipe files in the order of
// their sorted names, and the threads that publish the result (joined at shutdown or exit).
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <mutex>
#include <thread>

#include "client/app/core/log.h"
#include "client/data/data_cache.h"
#include "client/data/item_registry.h"
#include "client/data/json_file.h"
#include "client/data/recipe_builder.h"
#include "client/data/recipes.h"

namespace drovik {

namespace fs = std::filesystem;

fs::path recipeFolder(const fs::path& dataFolder) { return dataFolder / "data" / "zuriredev" / "recipe"; }

std::shared_ptr<RecipeManager> RecipeManager::loadFromGameData(const fs::path& dataFolder, const fs::path& cacheFolder,
                                                               const ItemRegistry& items, std::string& error) {
    const RecipeCacheKey key = cacheKey(dataFolder, items);
    const fs::path cacheFile = cacheFolder / "recipes.cache";
    if (key.valid) {
        auto cached = std::make_shared<RecipeManager>();
        if (readCache(cacheFile, key, *cached)) return cached;
    }

    auto manager = std::make_shared<RecipeManager>();
    std::string tagError;  // a data folder without item tags still has recipes
    manager->tags = ItemTags::load(dataFolder, items, tagError);

    const fs::path folder = recipeFolder(dataFolder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "no recipes in " + datacache::pathText(folder);
        return nullptr;
    }
    // The folder's own ".json" files (exact case), in name order: that order is the recipes'
    // priority.
    std::vector<fs::path> files;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (!it->is_regular_file(statusError) || statusError) continue;
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    IngredientPool pool;
    const RecipeBuilder builder{manager.get(), items, &pool};
    for (const fs::path& file : files) {
        const std::optional<nlohmann::json> recipe = readJsonFile(file);
        if (!recipe) continue;
        builder.add(file.stem().string(), *recipe);
    }
    if (manager->shaped.empty() && manager->shapeless.empty() && manager->transmute.empty()) {
        error = "no crafting recipe could be read from " + datacache::pathText(folder);
        return nullptr;
    }
    if (key.valid) writeCache(cacheFile, key, *manager);
    return manager;
}

namespace {

// The recipe-loading threads not yet joined. Never destroyed; a process that ends without
// joinRecipeLoading (a test program, a run cut short) joins them at exit.
struct RecipeLoaders {
    std::mutex mutex;
    std::vector<std::thread> threads;
};
RecipeLoaders& recipeLoaders() {
    static RecipeLoaders* holder = new RecipeLoaders;
    return *holder;
}

}  // namespace

void startRecipeLoading(fs::path dataFolder, fs::path cacheFolder, std::shared_ptr<const ItemRegistry> items) {
    if (!items) {
        log::logMessage("recipes: %s\n", "no item registry to read them against");
        return;
    }
    // It touches only its own manager, its share of the registry, the log and the published
    // slot, none of which is ever destroyed; the holder keeps it for joinRecipeLoading.
    std::thread loader([dataFolder = std::move(dataFolder), cacheFolder = std::move(cacheFolder), items = std::move(items)] {
        std::string error;
        std::shared_ptr<RecipeManager> manager = RecipeManager::loadFromGameData(dataFolder, cacheFolder, *items, error);
        if (manager)
            setRecipeManager(std::move(manager));
        else
            log::logMessage("recipes: %s\n", error.c_str());
    });
    RecipeLoaders& holder = recipeLoaders();
    // Registered once, after the log and the published slot exist (neither is ever destroyed):
    // exit() runs it before the static objects made before it are destroyed.
    static const bool joinedAtExit = std::atexit([] { joinRecipeLoading(); }) == 0;
    (void)joinedAtExit;
    std::lock_guard<std::mutex> lock(holder.mutex);
    holder.threads.push_back(std::move(loader));
}

void joinRecipeLoading() {
    RecipeLoaders& holder = recipeLoaders();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(holder.mutex);
        threads.swap(holder.threads);
    }
    for (std::thread& t : threads) {
        // A loader that itself ends the process cannot wait for itself.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

size_t recipeLoadingThreads() {
    RecipeLoaders& holder = recipeLoaders();
    std::lock_guard<std::mutex> lock(holder.mutex);
    return holder.threads.size();
}

}  // namespace drovik
