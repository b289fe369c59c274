/*
 * Turns parsed recipe objects into typed recipes and appends them to the manager's lists. The type
 * text selects one builder method, which reads its ingredients and result through shared helpers
 * and appends only as its last step, so a recipe that fails any check is dropped whole and without
 * a message. Ingredients may name tags, so the manager's tags have to be filled before recipes are
 * added. When a pool is set, it shares ingredient lists and remembers resolved tags between
 * recipes.
 */
#include "client/data/recipe_builder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/data/item_registry.h"

namespace drovik {

using json = nlohmann::json;

namespace {

// Arrays inside ingredient arrays are flattened down to this depth; deeper nesting makes the
// ingredient unusable.
constexpr int kMaxIngredientDepth = 8;
// A crafting grid is at most 3 x 3: a larger pattern could never match.
constexpr size_t kMaxPatternSide = 3;

// The pointer leads into the object itself and is valid only while that object lives unchanged.
const json* member(const json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A JSON integer that fits 32 bits.
std::optional<int32_t> int32Of(const json& value) {
    // Unsigned values are tested first because the library counts them as integers too:
    // 18446744073709551615 read as a signed 64-bit number would be -1 and pass the range check.
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    // Fractional number types end here, even with a whole value: 2.0 is not accepted as 2.
    return std::nullopt;
}

// A member read as a 32-bit integer: `fallback` when absent, nothing when of another kind.
std::optional<int32_t> intMember(const json& object, const char* name, int32_t fallback) {
    const json* value = member(object, name);
    if (!value) return fallback;
    return int32Of(*value);
}

// A text member; empty when absent or of another kind.
std::string textMember(const json& object, const char* name) {
    const json* value = member(object, name);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

// Gathers the ids of a name, a tag or nested arrays of both. Unknown items and values of other
// kinds add nothing, so a list with one known and one unknown name is still usable; false means
// that no id was left or the nesting was too deep.
bool RecipeBuilder::ingredient(const json& value, Ingredient& out) const {
    // A lone tag name is resolved once per load.
    const bool loneTag = value.is_string() && !value.get_ref<const std::string&>().empty() &&
                         value.get_ref<const std::string&>().front() == '#';
    if (loneTag && pool) {
        const std::string& name = value.get_ref<const std::string&>();
        if (auto it = pool->tagIngredients.find(name); it != pool->tagIngredients.end()) {
            out = it->second;
            // Empty results are remembered as well, so a tag without items is also resolved only
            // once.
            return !out.empty();
        }
    }

    std::vector<uint16_t> ids;
    // Walks the value without recursion: a stack of (array, next index) pairs, bounded in depth.
    struct Frame {
        const json* array;
        size_t next;
    };
    std::vector<Frame> stack;
    bool usable = true;
    auto take = [&](const json& v) {
        if (v.is_string()) {
            const std::string& name = v.get_ref<const std::string&>();
            if (!name.empty() && name.front() == '#') {
                const std::vector<uint16_t>& tagIds = manager->tags.items(name);
                ids.insert(ids.end(), tagIds.begin(), tagIds.end());
            } else if (auto id = items.findItem(name)) {
                ids.push_back(*id);
            }
        } else if (v.is_array()) {
            // The stack size is the number of arrays currently open. Eight nested arrays are
            // accepted; opening a ninth makes the whole ingredient unusable.
            if (stack.size() >= kMaxIngredientDepth) {
                usable = false;
                return;
            }
            stack.push_back({&v, 0});
        }
    };
    take(value);
    while (usable && !stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.array->size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the call, because pushing a nested array may reallocate the
        // stack and leave `top` dangling. Nothing may use `top` after this line.
        take((*top.array)[top.next++]);
    }
    if (!usable) ids.clear();

    // Sorting and removing duplicates gives the same list for the same set of items, however the
    // recipe spelled it, so the pool can share it.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out = pool ? pool->intern(std::move(ids)) : Ingredient(std::move(ids));
    // The key is the name as written, "#" included, which is also what the lookup at the top uses.
    if (loneTag && pool) pool->tagIngredients.emplace(value.get_ref<const std::string&>(), out);
    return !out.empty();
}

bool RecipeBuilder::result(const json& value, ItemStack& out) const {
    if (!value.is_object()) return false;
    const json* id = member(value, "id");
    if (!id || !id->is_string()) return false;
    const auto item = items.findItem(id->get_ref<const std::string&>());
    if (!item) return false;
    // A missing count means 1, while a count that is present but not a 32-bit integer refuses the
    // result.
    const auto count = intMember(value, "count", 1);
    if (!count) return false;
    out = ItemStack(*item, *count);
    return true;
}

void RecipeBuilder::shaped(const std::string& id, const json& recipe) const {
    const json* pattern = member(recipe, "pattern");
    const json* key = member(recipe, "key");
    if (!pattern || !pattern->is_array() || !key || !key->is_object()) return;
    if (pattern->empty() || pattern->size() > kMaxPatternSide) return;
    size_t width = 0;
    for (const json& row : *pattern) {
        if (!row.is_string()) return;
        // The longest row sets the width; shorter rows end up with empty cells on their right.
        width = std::max(width, row.get_ref<const std::string&>().size());
    }
    // Wider than a grid, or no column at all: the recipe could never match.
    if (width == 0 || width > kMaxPatternSide) return;

    // One slot for each byte value. The casts to unsigned char keep bytes above 127 from becoming
    // negative indexes.
    std::array<Ingredient, 256> byChar;
    std::array<bool, 256> defined{};
    for (const auto& [name, value] : key->items()) {
        // The size is in bytes, so a key character outside ASCII, which takes several bytes in
        // UTF-8, drops the recipe.
        if (name.size() != 1) return;
        const auto c = static_cast<unsigned char>(name[0]);
        // Each key entry has to be usable, even one that the pattern does not mention.
        if (!ingredient(value, byChar[c])) return;
        defined[c] = true;
    }

    ShapedRecipe r;
    r.id = id;
    r.group = textMember(recipe, "group");
    r.width = static_cast<int32_t>(width);
    r.height = static_cast<int32_t>(pattern->size());
    // Cells lie row by row and start out empty. The rows "##" and "#" give width 2 and height 2:
    // cells 0, 1 and 2 are filled and cell 3 stays empty.
    r.cells.resize(width * pattern->size());
    for (size_t row = 0; row < pattern->size(); ++row) {
        const std::string& text = (*pattern)[row].get_ref<const std::string&>();
        for (size_t col = 0; col < text.size(); ++col) {
            const auto c = static_cast<unsigned char>(text[col]);
            // A space is always an empty cell and is not counted, even if the key defines one.
            if (c == ' ') continue;
            if (!defined[c]) return;
            r.cells[row * width + col] = byChar[c];
            ++r.ingredientCount;
        }
    }
    // Each cell is compared with its mirror in the same row: in a row of three, column 0 with
    // column 2. The inner break leaves one row, and the outer condition then ends the search.
    r.symmetric = true;
    for (int32_t row = 0; row < r.height && r.symmetric; ++row)
        for (int32_t col = 0; col < r.width; ++col)
            if (!(r.cells[row * r.width + col] == r.cells[row * r.width + (r.width - 1 - col)])) {
                r.symmetric = false;
                break;
            }
    const json* res = member(recipe, "result");
    if (!res || !result(*res, r.result)) return;
    manager->shaped.push_back(std::move(r));
}

void RecipeBuilder::shapeless(const std::string& id, const json& recipe) const {
    const json* list = member(recipe, "ingredients");
    if (!list || !list->is_array()) return;
    // 1 to 9 ingredients; counted before any is read.
    if (list->empty() || list->size() > 9) return;
    ShapelessRecipe r;
    r.id = id;
    r.group = textMember(recipe, "group");
    // An ingredient listed twice stays as two entries, so the list keeps the number of items the
    // recipe asks for.
    for (const json& value : *list) {
        Ingredient ing;
        if (!ingredient(value, ing)) return;
        r.ingredients.push_back(std::move(ing));
    }
    const json* res = member(recipe, "result");
    if (!res || !result(*res, r.result)) return;
    manager->shapeless.push_back(std::move(r));
}

void RecipeBuilder::transmute(const std::string& id, const json& recipe) const {
    const json* input = member(recipe, "input");
    const json* material = member(recipe, "material");
    const json* res = member(recipe, "result");
    TransmuteRecipe r;
    r.id = id;
    ItemStack stack;
    if (!input || !ingredient(*input, r.input)) return;
    if (!material || !ingredient(*material, r.material)) return;
    if (!res || !result(*res, stack)) return;
    // Only the item is kept; the count in the result still has to be readable, but its value is
    // not used.
    r.resultItem = stack.id;
    manager->transmute.push_back(std::move(r));
}

void RecipeBuilder::cooking(const std::string& id, CookingRecipeType type, const json& recipe) const {
    const json* input = member(recipe, "ingredient");
    const json* res = member(recipe, "result");
    CookingRecipe r;
    r.id = id;
    r.type = type;
    if (!input || !ingredient(*input, r.ingredient)) return;
    if (!res || !result(*res, r.result)) return;
    // A missing time becomes 200; one of the wrong kind or outside 32 bits drops the recipe.
    const auto time = intMember(recipe, "cookingtime", 200);
    if (!time) return;
    r.cookingTime = *time;
    // Without this member the recipe keeps its default experience, but a value that is not a
    // number drops it.
    if (const json* xp = member(recipe, "experience")) {
        if (!xp->is_number()) return;
        // Kept inside the float range: a larger double does not convert.
        const double v = std::clamp(xp->get<double>(), -double(std::numeric_limits<float>::max()),
                                    double(std::numeric_limits<float>::max()));
        r.experience = static_cast<float>(v);
    }
    manager->cooking.push_back(std::move(r));
}

void RecipeBuilder::add(const std::string& id, const json& recipe) const {
    if (!recipe.is_object()) return;
    const std::string typeText = textMember(recipe, "type");
    // A view into typeText, which therefore has to stay alive through the comparisons. The prefix
    // is optional: "zuriredev:smelting" and "smelting" choose the same branch, and an unlisted
    // type adds nothing.
    const std::string_view type = stripZuriredevPrefix(std::string_view(typeText));
    if (type == "crafting_shaped") {
        shaped(id, recipe);
    } else if (type == "crafting_shapeless") {
        shapeless(id, recipe);
    } else if (type == "crafting_transmute") {
        transmute(id, recipe);
    } else if (type == "smelting") {
        cooking(id, CookingRecipeType::Smelting, recipe);
    } else if (type == "blasting") {
        cooking(id, CookingRecipeType::Blasting, recipe);
    } else if (type == "smoking") {
        cooking(id, CookingRecipeType::Smoking, recipe);
    }
}

}  // namespace drovik
