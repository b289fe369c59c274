/*
 * Answers what a crafting grid or a cooking slot yields. An ingredient is a sorted id list, so
 * membership is a binary search, and the pool gives equal lists one storage while recipes are
 * built. A grid is first cut down to the rectangle its stacks occupy, which lets a recipe match
 * wherever it was laid. craft compares that rectangle with the shaped recipes cell by cell, then
 * tries the shapeless and transmute recipes on the plain list of occupied ids. The lookups are
 * const and change nothing, while intern modifies its pool without a lock.
 */
#include "client/data/recipes.h"

#include <algorithm>
#include <array>

namespace drovik {

// ---- ingredients ----

Ingredient::Ingredient(std::vector<uint16_t> ids) {
    // Sorting comes first because std::unique drops only neighbouring repeats: {5, 3, 5} becomes
    // {3, 5, 5}, then {3, 5}. Both test and operator== depend on this form.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // An empty list keeps a null pointer and size 0, so begin() equals end() and test finds
    // nothing.
    if (ids.empty()) return;
    std::shared_ptr<uint16_t[]> list(new uint16_t[ids.size()]);
    std::copy(ids.begin(), ids.end(), list.get());
    ids_ = std::move(list);
    size_ = static_cast<uint32_t>(ids.size());
}

bool Ingredient::test(uint16_t item) const { return std::binary_search(begin(), end(), item); }

bool Ingredient::operator==(const Ingredient& other) const {
    // Equal sizes are checked first because std::equal takes no end for the other list.
    return size_ == other.size_ && (ids_ == other.ids_ || std::equal(begin(), end(), other.begin()));
}

size_t ingredientHash(const Ingredient& ingredient) {
    // FNV-1a over the ids.
    uint64_t h = 14695981039346656037ull;
    for (uint16_t id : ingredient) {
        h = (h ^ (id & 0xFF)) * 1099511628211ull;
        h = (h ^ (id >> 8)) * 1099511628211ull;
    }
    return static_cast<size_t>(h ^ ingredient.size());
}

// Different lists may share a hash, so every candidate is compared in full before it is handed
// out. Empty lists stay out of the pool, having no storage to share.
Ingredient IngredientPool::intern(std::vector<uint16_t> sortedIds) {
    Ingredient fresh(std::move(sortedIds));
    if (fresh.empty()) return fresh;
    const size_t hash = ingredientHash(fresh);
    auto [first, last] = byHash_.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (it->second == fresh) return it->second;
    byHash_.emplace(hash, fresh);
    return fresh;
}

// ---- the occupied rectangle of a grid ----

CraftingInput CraftingInput::fromGrid(int gridWidth, int gridHeight, const std::vector<ItemStack>& grid) {
    CraftingInput input;
    if (gridWidth <= 0 || gridHeight <= 0) return input;
    const size_t width = static_cast<size_t>(gridWidth);
    // A grid vector shorter than width x height is read only as far as it goes; surplus stacks are
    // ignored.
    const size_t cells = std::min(grid.size(), width * static_cast<size_t>(gridHeight));
    size_t firstRow = SIZE_MAX, lastRow = 0, firstCol = SIZE_MAX, lastCol = 0;
    int32_t occupied = 0;
    for (size_t i = 0; i < cells; ++i) {
        if (grid[i].isEmpty()) continue;
        const size_t row = i / width, col = i % width;
        ++occupied;
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
        firstCol = std::min(firstCol, col);
        lastCol = std::max(lastCol, col);
    }
    if (occupied == 0) return input;
    // In a 3x3 grid with stacks at 4 and 8, rows and columns 1 to 2 are occupied: width 2, height
    // 2, left 1, top 1, and the items are cells 4, 5, 7 and 8.
    input.width = static_cast<int32_t>(lastCol - firstCol + 1);
    input.height = static_cast<int32_t>(lastRow - firstRow + 1);
    input.left = static_cast<int32_t>(firstCol);
    input.top = static_cast<int32_t>(firstRow);
    input.occupied = occupied;
    input.items.reserve(static_cast<size_t>(input.width) * static_cast<size_t>(input.height));
    for (size_t row = firstRow; row <= lastRow; ++row)
        for (size_t col = firstCol; col <= lastCol; ++col) {
            const size_t i = row * width + col;
            // The rectangle can reach past a short grid vector. Padding keeps items at exactly
            // width x height, which craft insists on.
            input.items.push_back(i < cells ? grid[i] : ItemStack());
        }
    return input;
}

// ---- matching ----

namespace {

// Whether every cell of the recipe fits the input, read straight or mirrored left to right.
bool cellsFit(const ShapedRecipe& recipe, const CraftingInput& input, bool mirrored) {
    const int32_t w = recipe.width;
    for (int32_t row = 0; row < recipe.height; ++row)
        for (int32_t col = 0; col < w; ++col) {
            // Only the recipe is mirrored: at width 3, input column 0 is held against recipe
            // column 2. Nothing is bounds-checked here, so the caller must have matched both
            // sizes.
            const Ingredient& cell = recipe.cells[static_cast<size_t>(row * w + (mirrored ? w - 1 - col : col))];
            const ItemStack& stack = input.items[static_cast<size_t>(row * w + col)];
            if (cell.empty() ? !stack.isEmpty() : stack.isEmpty() || !cell.test(stack.id)) return false;
        }
    return true;
}

// The items of the occupied stacks, in order; false when there are more than N.
template <size_t N>
bool occupiedItems(const CraftingInput& input, std::array<uint16_t, N>& out, size_t& count) {
    count = 0;
    for (const ItemStack& stack : input.items) {
        if (stack.isEmpty()) continue;
        if (count == N) return false;
        out[count++] = stack.id;
    }
    return true;
}

// Augmenting paths over at most nine stacks and nine ingredients.
struct Assignment {
    const std::vector<Ingredient>& ingredients;
    const uint16_t* items;
    // The stack holding each ingredient, -1 while it is free.
    std::array<int, 9> owner;
    std::array<bool, 9> visited;

    // Finds the stack an ingredient, moving earlier stacks if needed. With ingredients {A, B} and
    // {A} and stacks A, B, the first stack takes ingredient 0; the second fits only there, so the
    // first is moved to ingredient 1.
    bool assign(int stack) {
        for (size_t i = 0; i < ingredients.size(); ++i) {
            if (visited[i] || !ingredients[i].test(items[stack])) continue;
            // Marked before the recursion, so one search tries no ingredient twice and must end.
            visited[i] = true;
            if (owner[i] == -1 || assign(owner[i])) {
                owner[i] = stack;
                return true;
            }
        }
        return false;
    }
};

// Whether every one of the `count` items takes a distinct ingredient of the recipe.
bool assignable(const ShapelessRecipe& recipe, const uint16_t* items, size_t count) {
    // With equal counts, placing every item also uses up every ingredient. Nine is the size of the
    // Assignment arrays.
    if (count != recipe.ingredients.size() || count > 9) return false;
    Assignment a{recipe.ingredients, items, {}, {}};
    a.owner.fill(-1);
    for (size_t s = 0; s < count; ++s) {
        a.visited.fill(false);
        if (!a.assign(static_cast<int>(s))) return false;
    }
    return true;
}

bool transmutes(const TransmuteRecipe& recipe, uint16_t a, uint16_t b) {
    return (recipe.input.test(a) && recipe.material.test(b)) || (recipe.input.test(b) && recipe.material.test(a));
}

}  // namespace

bool ShapelessRecipe::matches(const CraftingInput& input) const {
    if (input.occupied < 0 || static_cast<size_t>(input.occupied) != ingredients.size()) return false;
    std::array<uint16_t, 9> items{};
    size_t count = 0;
    return occupiedItems(input, items, count) && assignable(*this, items.data(), count);
}

bool TransmuteRecipe::matches(const CraftingInput& input) const {
    if (input.occupied != 2) return false;
    std::array<uint16_t, 2> items{};
    size_t count = 0;
    return occupiedItems(input, items, count) && count == 2 && transmutes(*this, items[0], items[1]);
}

std::optional<ItemStack> RecipeManager::craft(const CraftingInput& input) const {
    if (input.occupied <= 0 || input.width <= 0 || input.height <= 0) return std::nullopt;
    if (input.items.size() != static_cast<size_t>(input.width) * static_cast<size_t>(input.height))
        return std::nullopt;
    for (const ShapedRecipe& recipe : shaped) {
        if (recipe.ingredientCount != input.occupied || recipe.width != input.width || recipe.height != input.height)
            continue;
        // A symmetric recipe reads the same mirrored, so one pass is enough for it.
        if ((!recipe.symmetric && cellsFit(recipe, input, true)) || cellsFit(recipe, input, false))
            return recipe.result;
    }
    // The occupied items once for every shapeless and transmute recipe (none has more than nine).
    std::array<uint16_t, 9> items{};
    size_t count = 0;
    // More than nine stacks end the search here; only a shaped recipe could have matched them.
    if (!occupiedItems(input, items, count) || count != static_cast<size_t>(input.occupied)) return std::nullopt;
    for (const ShapelessRecipe& recipe : shapeless)
        if (assignable(recipe, items.data(), count)) return recipe.result;
    for (const TransmuteRecipe& recipe : transmute) {
        if (count != 2 || !transmutes(recipe, items[0], items[1])) continue;
        ItemStack result(recipe.resultItem, 1);
        for (const ItemStack& stack : input.items)
            if (!stack.isEmpty() && recipe.input.test(stack.id)) {
                // Name and components come from the first stack, in grid order, whose id is in the
                // input list.
                result.customName = stack.customName;
                result.components = stack.components;
                break;
            }
        return result;
    }
    return std::nullopt;
}

// The pointer leads into the cooking vector, so adding recipes afterwards could leave it dangling.
const CookingRecipe* RecipeManager::findCookingRecipe(CookingRecipeType type, const ItemStack& stack) const {
    if (stack.id == 0 || stack.count <= 0) return nullptr;
    for (const CookingRecipe& recipe : cooking)
        if (recipe.type == type && recipe.ingredient.test(stack.id)) return &recipe;
    return nullptr;
}

}  // namespace drovik
