/*
 * Brings the shared block registry, collision shapes and block outlines into place for a session
 * and returns the registry. The registry comes first because the other two are built from it, and
 * mod blocks come last because they extend all three. Only a registry failure throws; the other
 * two log a message and the session goes on.
 */
#include "client/data/block_data.h"

#include <stdexcept>

#include "client/app/core/log.h"
#include "client/data/block_outlines.h"
#include "client/data/collision_shapes.h"

namespace drovik {

std::shared_ptr<BlockRegistry> prepareBlockData(const std::filesystem::path& dataFolder,
                                                const std::filesystem::path& gameFolder,
                                                const std::vector<ModBlockDef>& modBlocks) {
    const std::filesystem::path cacheFolder = gameFolder / "drovik_cache";
    std::shared_ptr<BlockRegistry> registry = sharedBlockRegistry();
    bool loadedNow = false;
    // A registry that did not come from the game's data files is replaced, not kept.
    if (!registry || !registry->fromGameData) {
        std::string error;
        registry = BlockRegistry::loadFromGameData(dataFolder, cacheFolder, error);
        if (!registry) throw std::runtime_error(error);
        setBlockRegistry(registry);
        loadedNow = true;
    }
    if (!collisionShapesLoaded()) {
        std::string error;
        auto shapes = CollisionShapes::loadFromGameData(dataFolder, cacheFolder, *registry, error);
        if (shapes) setCollisionShapes(std::move(shapes));
        else log::logMessage("collision shapes: %s (only full blocks will collide)\n", error.c_str());
    }
    if (!blockOutlinesLoaded()) {
        std::string error;
        auto outlines = BlockOutlines::loadFromGameData(dataFolder, cacheFolder, *registry, error);
        if (outlines) setBlockOutlines(std::move(outlines));
        else log::logMessage("block outlines: %s (every block will be aimed at as a full cube)\n", error.c_str());
    }
    // Tying this to the load keeps a repeated call from adding the same blocks twice.
    if (loadedNow && !modBlocks.empty()) {
        registry = BlockRegistry::withModBlocks(*registry, modBlocks);
        setBlockRegistry(registry);
        // Shapes and outlines are kept per state, not per block, so both are extended to the new
        // state count.
        const size_t n = registry->states.size();
        setCollisionShapes(CollisionShapes::extendedCopy(*sharedCollisionShapes(), n));
        setBlockOutlines(BlockOutlines::extendedCopy(*sharedBlockOutlines(), n));
        log::logMessage("mods: %zu block(s) added\n", modBlocks.size());
    }
    return registry;
}

}  // namespace drovik
