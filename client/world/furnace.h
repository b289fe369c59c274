#pragma once
// Furnaces, blast furnaces and smokers of a local world: one cooking step a game tick over the
// block's storage (0 input, 1 fuel, 2 output; burn and cooking progress; the recipes made), and
// the experience handed out when the player takes the output. Main thread only, inside the game
// tick; nothing here fails for odd saved values.
#include <cstdint>
#include <map>
#include <string>

#include "client/app/core/storage_kind.h"
#include "client/data/recipes.h"
#include "client/world/block_storages.h"

namespace drovik {

class Container;

// The cooking type a storage kind asks the recipes for: blasting for a blast furnace, smoking for
// a smoker, smelting for anything else.
CookingRecipeType cookingRecipeType(StorageKind kind);

// Whether the recipe's result can go into the furnace's output (position 2) now: false without a
// recipe, with an empty input (position 0) or an empty result; true for an empty output; else the
// same item (id, damage, name, components) with room for the whole result within the item's
// maximum.
bool furnaceOutputAccepts(const CookingRecipe* recipe, Container& furnace);

struct FurnaceTickResult {
    bool litChanged = false;  // `lit` above 0 before the tick and after it differ
    bool litNow = false;
};

// One game tick of a furnace-like storage. `recipes` is null while the recipes are still
// loading: nothing lights then, and a lit storage burns down without cooking.
FurnaceTickResult tickFurnace(BlockStorage& storage, const RecipeManager* recipes);

// The experience of the results counted in `used` (emptied): per recipe its count times the
// recipe's experience, the whole points plus one more when the fraction is above `u` (one random
// float in [0, 1) for every entry); 0 for a recipe that no longer exists or without recipes.
// Every entry's points and the total stay within 0 .. INT32_MAX.
int32_t takeSmeltingExperience(std::map<std::string, int32_t>& used, const RecipeManager* recipes, float u);

}  // namespace drovik
