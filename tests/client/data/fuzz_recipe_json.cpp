// One recipe file: the bytes are parsed as JSON (without exceptions) and built over the built-in
// items and a few tags, then a few grids are matched against whatever was made.
#include <nlohmann/json.hpp>

#include "client/data/recipe_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    static const std::shared_ptr<ItemRegistry> items = makeBuiltInItemRegistry(nullptr);
    static const ItemTags tags = [] {
        ItemTags t;
        t.put("planks", {9});
        t.put("logs", {10});
        t.put("everything", [] {
            std::vector<uint16_t> all;
            for (uint16_t i = 0; i < 31; ++i) all.push_back(i);
            return all;
        }());
        return t;
    }();
    const nlohmann::json value = nlohmann::json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) return 0;
    RecipeManager m;
    m.tags = tags;
    IngredientPool pool;
    const RecipeBuilder builder{&m, *items, &pool};
    builder.add("fuzz", value);
    if (m.shaped.size() + m.shapeless.size() + m.transmute.size() + m.cooking.size() > 1) __builtin_trap();
    for (const auto& r : m.shaped)
        if (r.width < 1 || r.width > 3 || r.height < 1 || r.height > 3 ||
            r.cells.size() != static_cast<size_t>(r.width * r.height))
            __builtin_trap();
    std::vector<ItemStack> grid(9);
    for (uint16_t k = 0; k < 9; ++k) {
        grid[k] = ItemStack(static_cast<uint16_t>(9 + k % 3), 1);
        (void)m.craft(CraftingInput::fromGrid(3, 3, grid));
        (void)m.findCookingRecipe(CookingRecipeType::Smelting, grid[k]);
    }
    // What was built survives the cache.
    const RecipeCacheKey key{1, 2, 3, 4, static_cast<uint32_t>(items->items.size()), true};
    const std::vector<uint8_t> bytes = RecipeManager::cacheBytes(key, m);
    RecipeManager back;
    if (!bytes.empty() && !RecipeManager::readCacheBytes(bytes.data(), bytes.size(), key, back)) __builtin_trap();
    return 0;
}
