#pragma once
// The block data of a game session: the block registry, collision shapes and block outlines
// loaded from the game's data files (each once per process), and the blocks of mods added once.
#include <filesystem>
#include <memory>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

// dataFolder: where the game's data files lie; gameFolder: the caches go to its "drovik_cache".
// modBlocks: the blocks the loaded mods registered (empty without mods). Throws
// std::runtime_error with the loader's sentence when the block registry cannot be loaded.
std::shared_ptr<BlockRegistry> prepareBlockData(const std::filesystem::path& dataFolder,
                                                const std::filesystem::path& gameFolder,
                                                const std::vector<ModBlockDef>& modBlocks);

}  // namespace drovik
