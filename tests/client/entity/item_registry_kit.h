#pragma once
// The kit's item registry, loaded once from the kit's data folder (maximum stacks: 64 for most
// items, 16 for buckets and honey bottles, 1 for tools and shulker boxes). Shared by the item
// tests and benchmarks.
#include <memory>
#include <stdexcept>
#include <string>

#include "client/data/item_registry.h"
#include "tests/client/world/world_kit.h"

namespace drovik::itemtest {

inline std::shared_ptr<const ItemRegistry> kitItemRegistry() {
    static const std::shared_ptr<const ItemRegistry> registry = [] {
        std::string error;
        const auto folder = worldtest::kitDataFolder();
        auto r = ItemRegistry::loadFromGameData(folder, folder.parent_path() / "cache", &worldtest::kitRegistry(), error);
        if (!r) throw std::runtime_error("The kit's item registry could not be loaded: " + error);
        return std::shared_ptr<const ItemRegistry>(r);
    }();
    return registry;
}

}  // namespace drovik::itemtest
