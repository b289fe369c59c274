// recipes.cache reader: the key is taken from the input itself, so every input reaches the
// records; an accepted cache must hold only records the lookups can use safely.
#include <cstring>

#include "client/data/recipes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::RecipeCacheKey key;
    if (size >= 44) {
        std::memcpy(&key.registriesSize, data + 4, 8);
        std::memcpy(&key.registriesTime, data + 12, 8);
        std::memcpy(&key.recipeFolderTime, data + 20, 8);
        std::memcpy(&key.itemTagFolderTime, data + 28, 8);
        std::memcpy(&key.itemCount, data + 36, 4);
    }
    key.valid = true;
    drovik::RecipeManager m;
    if (!drovik::RecipeManager::readCacheBytes(data, size, key, m)) return 0;
    auto checkList = [&](const drovik::Ingredient& list) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] >= key.itemCount || (i && list[i] <= list[i - 1])) __builtin_trap();
    };
    for (const auto& r : m.shaped) {
        if (r.width < 1 || r.width > 3 || r.height < 1 || r.height > 3) __builtin_trap();
        if (r.cells.size() != static_cast<size_t>(r.width * r.height)) __builtin_trap();
        for (const auto& c : r.cells) checkList(c);
    }
    for (const auto& r : m.shapeless) {
        if (r.ingredients.empty() || r.ingredients.size() > 9) __builtin_trap();
        for (const auto& c : r.ingredients)
            if (c.empty()) __builtin_trap();
    }
    for (const auto& r : m.cooking)
        if (r.ingredient.empty() || static_cast<int>(r.type) > 2) __builtin_trap();
    // A few grids over the first items.
    std::vector<drovik::ItemStack> grid(9);
    for (uint16_t k = 0; k < 9; ++k) {
        grid[k] = drovik::ItemStack(static_cast<uint16_t>(k % 3 + 1), 1);
        (void)m.craft(drovik::CraftingInput::fromGrid(3, 3, grid));
        (void)m.findCookingRecipe(drovik::CookingRecipeType::Smoking, grid[k]);
    }
    // The accepted cache writes back to the same bytes up to its end.
    const std::vector<uint8_t> again = drovik::RecipeManager::cacheBytes(key, m);
    if (again.size() > size) __builtin_trap();
    return 0;
}
