#pragma once
// The recipe-loading threads: started when a session's items are loaded, joined by the client at
// shutdown. Kept apart from recipes.h so that the client's start-up file needs nothing else.
#include <cstddef>
#include <filesystem>
#include <memory>

namespace drovik {

class ItemRegistry;

// Starts a recipe-loading thread: it loads the recipes and publishes them with
// setRecipeManager, or logs "recipes: " and the reason. It keeps its own share of the registry.
// Nothing waits for it; the thread belongs to a process-wide holder that joinRecipeLoading
// empties, and that a process ending without it joins at exit.
void startRecipeLoading(std::filesystem::path dataFolder, std::filesystem::path cacheFolder,
                        std::shared_ptr<const ItemRegistry> items);
// Waits for every recipe-loading thread started so far (the client calls it at shutdown, after
// its main loop, so that no load is still reading or publishing while the process ends).
void joinRecipeLoading();
// The recipe-loading threads started so far and not yet joined.
size_t recipeLoadingThreads();

}  // namespace drovik
