#pragma once
// The game's crafting and cooking recipes: shaped, shapeless and transmute crafting recipes and
// the three kinds of cooking, read from data/zuriredev/recipe of the data folder (or from the
// binary cache "recipes.cache"), and the lookups the crafting grids and furnaces make. A manager
// is filled once on the recipe-loading thread and published read-only (recipeManager() in
// shared_tables.h); after that any thread may read it through its shared pointer.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/crafting_input.h"
#include "client/data/item_stack.h"
#include "client/data/item_tags.h"
#include "client/data/recipe_loading.h"

namespace drovik {

class ItemRegistry;

// A set of items: ids sorted ascending without repeats. The list is immutable and shared by every
// copy, so the cells of many recipes naming one large tag cost a pointer each.
class Ingredient {
public:
    Ingredient() = default;
    // Sorts the ids and removes repeats.
    explicit Ingredient(std::vector<uint16_t> ids);

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    const uint16_t* begin() const { return ids_.get(); }
    const uint16_t* end() const { return ids_.get() + size_; }
    uint16_t operator[](size_t i) const { return ids_[i]; }
    std::vector<uint16_t> ids() const { return {begin(), end()}; }
    // Whether the item is in the list (binary search).
    bool test(uint16_t item) const;
    // The same list storage (copies of one ingredient); equal lists need not share it.
    bool sharesStorage(const Ingredient& other) const { return ids_ == other.ids_; }

    bool operator==(const Ingredient& other) const;

private:
    std::shared_ptr<const uint16_t[]> ids_;
    uint32_t size_ = 0;
};

// Hash of an ingredient's ids (equal lists hash alike).
size_t ingredientHash(const Ingredient& ingredient);

// Hands out one shared Ingredient per distinct list while recipes are built, and remembers what
// each "#" tag resolved to.
class IngredientPool {
public:
    // The pooled ingredient equal to these sorted, repeat-free ids.
    Ingredient intern(std::vector<uint16_t> sortedIds);
    std::unordered_map<std::string, Ingredient> tagIngredients;

private:
    std::unordered_multimap<size_t, Ingredient> byHash_;
};

enum class CookingRecipeType : uint8_t { Smelting = 0, Blasting = 1, Smoking = 2 };

struct ShapedRecipe {
    std::string id;  // the file name without ".json"
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Ingredient> cells;  // width x height, row by row; blank cells empty
    bool symmetric = false;         // every row reads the same from right to left
    ItemStack result;
    std::string group;
    int32_t ingredientCount = 0;  // cells that are not blank
};

struct ShapelessRecipe {
    std::string id;
    std::vector<Ingredient> ingredients;  // 1 to 9, none empty
    ItemStack result;
    std::string group;

    bool matches(const CraftingInput& input) const;
};

// An item changed into another while it keeps its name and components.
struct TransmuteRecipe {
    std::string id;
    Ingredient input;
    Ingredient material;
    uint16_t resultItem = 0;

    bool matches(const CraftingInput& input) const;
};

struct CookingRecipe {
    std::string id;
    CookingRecipeType type = CookingRecipeType::Smelting;
    Ingredient ingredient;  // never empty
    ItemStack result;
    int32_t cookingTime = 200;  // game ticks per item
    float experience = 0.0f;    // per item
};

// What a recipes cache must have been written against.
struct RecipeCacheKey {
    uint64_t registriesSize = 0;
    int64_t registriesTime = 0;
    int64_t recipeFolderTime = 0;
    int64_t itemTagFolderTime = 0;
    uint32_t itemCount = 0;
    bool valid = false;  // false when registries.json cannot be measured
};

class RecipeManager {
public:
    // The item tags "#" ingredients were resolved against; empty for a manager from the cache.
    ItemTags tags;
    std::vector<ShapedRecipe> shaped;
    std::vector<ShapelessRecipe> shapeless;
    std::vector<TransmuteRecipe> transmute;
    std::vector<CookingRecipe> cooking;  // all three kinds, in load order

    // The result of the first matching crafting recipe: shaped ones first, then shapeless, then
    // transmute, each kind in load order. The shaped pass allocates nothing.
    std::optional<ItemStack> craft(const CraftingInput& input) const;
    // The first cooking recipe of the type for the stack's item; null for an empty stack. Valid
    // while the manager lives.
    const CookingRecipe* findCookingRecipe(CookingRecipeType type, const ItemStack& stack) const;

    // The recipes from cacheFolder / "recipes.cache" when that cache matches, else from the
    // recipe files of the data folder (the cache then written anew). Null with a sentence in
    // `error` when the recipe folder is missing or holds no usable crafting recipe.
    static std::shared_ptr<RecipeManager> loadFromGameData(const std::filesystem::path& dataFolder,
                                                           const std::filesystem::path& cacheFolder,
                                                           const ItemRegistry& items, std::string& error);
    static RecipeCacheKey cacheKey(const std::filesystem::path& dataFolder, const ItemRegistry& items);
    // Fills the empty manager; false when the cache is missing, stale or not sound (the manager's
    // contents are then to be thrown away).
    static bool readCache(const std::filesystem::path& cacheFile, const RecipeCacheKey& key, RecipeManager& manager);
    static bool readCacheBytes(const uint8_t* data, size_t size, const RecipeCacheKey& key, RecipeManager& manager);
    // Writes the cache through cacheFile + ".tmp" renamed over it; reports nothing.
    static void writeCache(const std::filesystem::path& cacheFile, const RecipeCacheKey& key,
                           const RecipeManager& manager);
    // The cache's bytes (what writeCache puts in the file); empty when a text does not fit.
    static std::vector<uint8_t> cacheBytes(const RecipeCacheKey& key, const RecipeManager& manager);
};

// The folder of the recipe files below a data folder.
std::filesystem::path recipeFolder(const std::filesystem::path& dataFolder);

// startRecipeLoading and joinRecipeLoading are in recipe_loading.h.

}  // namespace drovik
