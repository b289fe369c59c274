#pragma once
// What the recipe tests share: the kit's item registry and tags, read once per process, and
// helpers that make stacks and grids by item name.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/data/item_registry.h"
#include "client/data/item_tags.h"
#include "client/data/recipes.h"
#include "tests/kit/kit.h"

namespace drovik::recipetest {

// A kit data folder (the small recipe set) and its item registry, made on first use.
struct KitItems {
    std::filesystem::path data;
    std::shared_ptr<ItemRegistry> registry;
    ItemTags tags;
};
inline const KitItems& kitItems() {
    static const KitItems items = [] {
        KitItems k;
        k.data = kit::freshFolder("recipes-items");
        kit::writeDataFolder(k.data);
        std::string error;
        k.registry = ItemRegistry::loadFromGameData(k.data, kit::freshFolder("recipes-items-cache"), nullptr, error);
        if (!k.registry) throw std::runtime_error("kit items: " + error);
        k.tags = ItemTags::load(k.data, *k.registry, error);
        return k;
    }();
    return items;
}

inline uint16_t item(const char* name) {
    auto id = kitItems().registry->findItem(name);
    if (!id) throw std::runtime_error(std::string("no kit item ") + name);
    return *id;
}

// One stack of one item per name; "" is an empty cell.
inline std::vector<ItemStack> stacks(std::initializer_list<const char*> names) {
    std::vector<ItemStack> out;
    for (const char* n : names) out.push_back(*n ? ItemStack(item(n), 1) : ItemStack());
    return out;
}

inline CraftingInput grid3(std::initializer_list<const char*> names) { return CraftingInput::fromGrid(3, 3, stacks(names)); }
inline CraftingInput grid2(std::initializer_list<const char*> names) { return CraftingInput::fromGrid(2, 2, stacks(names)); }

}  // namespace drovik::recipetest
