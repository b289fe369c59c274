#pragma once
// Turns one parsed recipe file into one record of a RecipeManager. A recipe that cannot be built
// is dropped without a word; nothing here throws.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "client/data/recipes.h"

namespace drovik {

struct RecipeBuilder {
    RecipeManager* manager;
    const ItemRegistry& items;
    // Where equal ingredient lists are shared; null builds every list on its own.
    IngredientPool* pool = nullptr;

    // Items and "#" tags, arrays of them flattened (to a bounded depth); true when at least one
    // item was found.
    bool ingredient(const nlohmann::json& value, Ingredient& out) const;
    // An object whose "id" names a registered item, "count" an integer (1 when absent).
    bool result(const nlohmann::json& value, ItemStack& out) const;

    void shaped(const std::string& id, const nlohmann::json& recipe) const;
    void shapeless(const std::string& id, const nlohmann::json& recipe) const;
    void transmute(const std::string& id, const nlohmann::json& recipe) const;
    void cooking(const std::string& id, CookingRecipeType type, const nlohmann::json& recipe) const;

    // Reads the object's "type" (one "zuriredev:" dropped) and calls the builder of that type;
    // other types and values that are no object are passed over.
    void add(const std::string& id, const nlohmann::json& recipe) const;
};

}  // namespace drovik
