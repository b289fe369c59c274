// What a crafting grid makes and what a furnace cooks, over the kit's recipes and small managers
// of the test's own; the shapeless matching against a brute-force assignment.
#include <gtest/gtest.h>

#include <random>

#include "tests/client/data/recipe_test_support.h"

namespace drovik {
namespace {

using recipetest::grid2;
using recipetest::grid3;
using recipetest::item;

// Checks recipe matching at three levels: how a grid is trimmed to its filled rectangle, what the
// kit's recipes make of whole grids, and how small hand-built managers choose between recipes that
// compete. The kit manager is loaded once and shared read-only, so its tests may run in any order.
// Most grids are given as item names row by row, with an empty name for an empty cell, and go
// through CraftingInput before any matching. The shapeless matcher is also compared with a second,
// slower algorithm over seeded random grids.
const RecipeManager& kitRecipes() {
    // The initialiser runs on the first call only. If it throws, the static stays uninitialised
    // and the next call tries the load again, so each test that needs the kit reports the loader's
    // error instead of using a null manager.
    static const std::shared_ptr<RecipeManager> m = [] {
        std::string error;
        auto loaded = RecipeManager::loadFromGameData(recipetest::kitItems().data, kit::freshFolder("crafting-cache"),
                                                      *recipetest::kitItems().registry, error);
        if (!loaded) throw std::runtime_error(error);
        return loaded;
    }();
    return *m;
}

// The item a grid makes, or "" for none.
std::string made(const CraftingInput& input) {
    // Name and count are joined into one string so that a single comparison checks both: four
    // torches read as "torch x4". The empty string stands for no match, which lets the table of
    // cases expect failures in the same way.
    const auto out = kitRecipes().craft(input);
    if (!out) return "";
    return recipetest::kitItems().registry->get(out->id).name + " x" + std::to_string(out->count);
}

TEST(CraftingInput, OccupiedRectangle) {
    EXPECT_EQ(grid3({"", "", "", "", "", "", "", "", ""}).occupied, 0);
    // These stacks keep their ids and lose only their count. A stack of zero must count as an
    // empty cell, or leftovers of used-up stacks would widen the rectangle.
    std::vector<ItemStack> zero = recipetest::stacks({"stick", "", "", "coal"});
    for (ItemStack& s : zero) s.count = 0;
    const CraftingInput none = CraftingInput::fromGrid(2, 2, zero);
    EXPECT_EQ(none.occupied, 0);
    EXPECT_TRUE(none.items.empty());
    // A zero or negative side gives an empty input even though a stick is supplied, so the sides
    // have to be checked before they are used to index the stacks.
    EXPECT_EQ(CraftingInput::fromGrid(0, 3, recipetest::stacks({"stick"})).occupied, 0);
    EXPECT_EQ(CraftingInput::fromGrid(3, -1, recipetest::stacks({"stick"})).occupied, 0);

    // The stick is at row 1, column 1, and the coal at row 2, columns 1 and 2. The rectangle
    // therefore starts at left 1, top 1 and is 2 x 2, and its items are stick, empty, coal, coal.
    // The hole inside is kept as a cell, so items has four entries while occupied is 3.
    const CraftingInput in = grid3({"", "", "", "", "stick", "", "", "coal", "coal"});
    EXPECT_EQ(in.width, 2);
    EXPECT_EQ(in.height, 2);
    EXPECT_EQ(in.left, 1);
    EXPECT_EQ(in.top, 1);
    EXPECT_EQ(in.occupied, 3);
    ASSERT_EQ(in.items.size(), 4u);
    EXPECT_EQ(in.items[0].id, item("stick"));
    EXPECT_TRUE(in.items[1].isEmpty());
    EXPECT_EQ(in.items[3].id, item("coal"));

    // A grid vector shorter than the grid: the missing cells are empty.
    const CraftingInput shortGrid = CraftingInput::fromGrid(3, 3, recipetest::stacks({"stick", "", "", "", "coal"}));
    EXPECT_EQ(shortGrid.occupied, 2);
    EXPECT_EQ(shortGrid.width, 2);
    EXPECT_EQ(shortGrid.height, 2);
}

TEST(Crafting, KitGrids) {
    struct Case {
        const char* what;
        CraftingInput input;
        const char* expected;
    };
    // The rows come in near pairs, where one change decides the match. Coal in the last cell
    // stretches the table's rectangle from 2 x 2 to 3 x 3, and coal in the top right stretches it
    // to 3 x 2, so neither fits the 2 x 2 pattern. Flint and steel matches when mirrored left to
    // right but not when turned upside down.
    const std::vector<Case> cases = {
        {"empty", grid3({"", "", "", "", "", "", "", "", ""}), ""},
        {"table top left", grid3({"oak_planks", "oak_planks", "", "oak_planks", "oak_planks", "", "", "", ""}), "crafting_table x1"},
        {"table top right", grid3({"", "oak_planks", "oak_planks", "", "oak_planks", "oak_planks", "", "", ""}), "crafting_table x1"},
        {"table bottom left", grid3({"", "", "", "oak_planks", "oak_planks", "", "oak_planks", "oak_planks", ""}), "crafting_table x1"},
        {"table bottom right", grid3({"", "", "", "", "oak_planks", "oak_planks", "", "oak_planks", "oak_planks"}), "crafting_table x1"},
        {"table in the 2 x 2 grid", grid2({"oak_planks", "oak_planks", "oak_planks", "oak_planks"}), "crafting_table x1"},
        {"table with an extra item", grid3({"oak_planks", "oak_planks", "", "oak_planks", "oak_planks", "", "", "", "coal"}), ""},
        {"table with the extra inside", grid3({"oak_planks", "oak_planks", "coal", "oak_planks", "oak_planks", "", "", "", ""}), ""},
        {"chest", grid3({"oak_planks", "oak_planks", "oak_planks", "oak_planks", "", "oak_planks", "oak_planks", "oak_planks", "oak_planks"}),
         "chest x1"},
        {"chest full", grid3({"oak_planks", "oak_planks", "oak_planks", "oak_planks", "oak_planks", "oak_planks", "oak_planks",
                              "oak_planks", "oak_planks"}),
         ""},
        {"torch", grid3({"", "coal", "", "", "stick", "", "", "", ""}), "torch x4"},
        {"torch upside down", grid3({"", "stick", "", "", "coal", "", "", "", ""}), ""},
        {"flint and steel", grid2({"iron_ingot", "", "", "coal"}), "flint_and_steel x1"},
        {"flint and steel mirrored", grid2({"", "iron_ingot", "coal", ""}), "flint_and_steel x1"},
        {"flint and steel upside down", grid2({"", "coal", "iron_ingot", ""}), ""},
        {"pickaxe", grid3({"oak_planks", "oak_planks", "oak_planks", "", "stick", "", "", "stick", ""}), "wooden_pickaxe x1"},
        {"bucket", grid3({"", "", "", "iron_ingot", "", "iron_ingot", "", "iron_ingot", ""}), "bucket x1"},
        {"planks from a log (shapeless)", grid3({"", "", "", "", "", "", "", "", "oak_log"}), "oak_planks x4"},
        {"golden apple any order", grid3({"gold_nugget", "", "", "", "apple", "", "", "", "gold_nugget"}), "golden_apple x1"},
        {"golden apple missing one", grid3({"gold_nugget", "", "", "", "apple", "", "", "", ""}), ""},
        {"transmute", grid3({"iron_ingot", "", "", "", "", "", "", "", "iron_helmet"}), "iron_chestplate x1"},
        {"transmute with a third", grid3({"iron_ingot", "coal", "", "", "", "", "", "", "iron_helmet"}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.input), c.expected) << c.what;
}

TEST(Crafting, TransmuteCarriesNameAndComponents) {
    // The helmet comes before the ingot here, while the kit grid above has them the other way
    // round, so the input to be transmuted is found by its item and not by its position.
    std::vector<ItemStack> grid = recipetest::stacks({"", "iron_helmet", "", "", "", "", "iron_ingot", "", ""});
    grid[1].customName = "Old hat";
    grid[1].components = "{\"zuriredev:damage\":3}";
    grid[1].variant = "shown";
    grid[1].damage = 7;
    // The ingot gets a name of its own to show which stack the result copies from: name and
    // components come from the helmet, while its damage and variant are dropped.
    grid[6].customName = "not this";
    const auto out = kitRecipes().craft(CraftingInput::fromGrid(3, 3, grid));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->id, item("iron_chestplate"));
    EXPECT_EQ(out->count, 1);
    EXPECT_EQ(out->damage, 0);
    EXPECT_EQ(out->customName, "Old hat");
    EXPECT_EQ(out->components, "{\"zuriredev:damage\":3}");
    EXPECT_EQ(out->variant, "");
}

// Builds a shaped recipe by hand, filling in the derived fields a matcher may rely on. An empty
// name becomes a default Ingredient and is left out of ingredientCount. The recipe is symmetric
// only if each cell equals its mirror cell in the same row: stick, coal is not, while stick,
// empty, stick is.
ShapedRecipe shapedOf(int width, int height, const std::vector<const char*>& cells, const char* result) {
    ShapedRecipe r;
    r.id = result;
    r.width = width;
    r.height = height;
    for (const char* c : cells) {
        r.cells.push_back(*c ? Ingredient({item(c)}) : Ingredient());
        r.ingredientCount += *c ? 1 : 0;
    }
    r.symmetric = true;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            r.symmetric = r.symmetric && r.cells[row * width + col] == r.cells[row * width + width - 1 - col];
    r.result = ItemStack(item(result), 1);
    return r;
}

TEST(Crafting, OrderOfKindsAndOfRecipes) {
    // The shapeless recipe is added first and both shaped recipes take the same two items, so the
    // results can only come from the matching order: shaped before shapeless, and among shaped
    // ones the first in the list.
    RecipeManager m;
    ShapelessRecipe loose;
    loose.ingredients = {Ingredient({item("stick")}), Ingredient({item("coal")})};
    loose.result = ItemStack(item("apple"), 1);
    m.shapeless.push_back(loose);
    m.shaped.push_back(shapedOf(2, 1, {"stick", "coal"}, "diamond"));
    m.shaped.push_back(shapedOf(2, 1, {"stick", "coal"}, "bread"));
    EXPECT_EQ(m.craft(grid2({"stick", "coal", "", ""}))->id, item("diamond"));
    // Mirrored the shaped pair still matches before the shapeless recipe.
    EXPECT_EQ(m.craft(grid2({"coal", "stick", "", ""}))->id, item("diamond"));
    // One row apart: only the shapeless recipe fits.
    EXPECT_EQ(m.craft(grid2({"stick", "", "", "coal"}))->id, item("apple"));

    // A pattern whose upside-down form is its mirror image matches upside down too.
    RecipeManager diag;
    // Sticks on one diagonal are not symmetric, so the mirrored form is a separate one: empty,
    // stick, stick, empty. That is also what turning the pattern upside down gives.
    diag.shaped.push_back(shapedOf(2, 2, {"stick", "", "", "stick"}, "diamond"));
    EXPECT_TRUE(diag.craft(grid2({"stick", "", "", "stick"})));
    EXPECT_TRUE(diag.craft(grid2({"", "stick", "stick", ""})));
    // A blank edge can never match: the input is trimmed, the pattern is not.
    RecipeManager edge;
    // The lone stick is trimmed to a 1 x 1 input, while the pattern keeps its declared width of 2,
    // so the sizes never agree.
    edge.shaped.push_back(shapedOf(2, 1, {"stick", ""}, "diamond"));
    EXPECT_FALSE(edge.craft(grid2({"stick", "", "", ""})));
}

TEST(Crafting, ShapelessAssignment) {
    ShapelessRecipe r;
    // The two ingredients overlap on purpose. For stick then coal, a matcher that gives the stick
    // to the first ingredient must move it to the second when the coal arrives, since only the
    // first accepts coal. Two coals fail because both need that same ingredient.
    r.ingredients = {Ingredient({item("stick"), item("coal")}), Ingredient({item("stick")})};
    auto fits = [&](const char* a, const char* b) { return r.matches(grid2({a, "", "", b})); };
    EXPECT_TRUE(fits("coal", "stick"));
    EXPECT_TRUE(fits("stick", "coal"));
    EXPECT_TRUE(fits("stick", "stick"));
    EXPECT_FALSE(fits("coal", "coal"));
    EXPECT_FALSE(r.matches(grid3({"stick", "coal", "stick", "", "", "", "", "", ""})));
    EXPECT_FALSE(r.matches(grid2({"stick", "", "", ""})));
}

TEST(Crafting, CookingLookup) {
    const RecipeManager& m = kitRecipes();
    // The stack size does not matter as long as it is above zero: three ores find the recipe just
    // as one does. The type is part of the lookup, so the same ore gives 200 for smelting and 100
    // for blasting.
    const CookingRecipe* smelt = m.findCookingRecipe(CookingRecipeType::Smelting, ItemStack(item("iron_ore"), 3));
    ASSERT_TRUE(smelt);
    EXPECT_EQ(smelt->id, "iron_ingot_from_smelting_iron_ore");
    EXPECT_EQ(smelt->cookingTime, 200);
    const CookingRecipe* blast = m.findCookingRecipe(CookingRecipeType::Blasting, ItemStack(item("iron_ore"), 1));
    ASSERT_TRUE(blast);
    EXPECT_EQ(blast->cookingTime, 100);
    EXPECT_EQ(m.findCookingRecipe(CookingRecipeType::Smelting, ItemStack(item("iron_ore"), 0)), nullptr);
    EXPECT_EQ(m.findCookingRecipe(CookingRecipeType::Smelting, ItemStack()), nullptr);
    // Only a smoker cooks the porkchop; only a furnace the cobblestone.
    EXPECT_EQ(m.findCookingRecipe(CookingRecipeType::Smelting, ItemStack(item("porkchop"), 1)), nullptr);
    EXPECT_NE(m.findCookingRecipe(CookingRecipeType::Smoking, ItemStack(item("porkchop"), 1)), nullptr);
    EXPECT_EQ(m.findCookingRecipe(CookingRecipeType::Blasting, ItemStack(item("cobblestone"), 1)), nullptr);
    EXPECT_EQ(m.findCookingRecipe(CookingRecipeType::Smelting, ItemStack(item("cobblestone"), 1))->result.id, item("stone"));
}

// Whether every stack can take a distinct ingredient, by dynamic programming over subsets of the
// ingredients (a different method from the matcher's augmenting paths).
bool assignable(const std::vector<std::vector<uint16_t>>& ingredients, const std::vector<uint16_t>& stacks) {
    const size_t n = ingredients.size();
    // One flag for each subset of ingredients, with bit i set when ingredient i is taken. With at
    // most nine ingredients in the caller this is 512 flags.
    std::vector<char> reachable(size_t{1} << n, 0);
    reachable[0] = 1;
    for (size_t s = 0; s < stacks.size(); ++s) {
        // Each stack builds a fresh set from the previous one, so it adds exactly one bit and
        // cannot take two ingredients. With lists {1, 2} and {1} and stacks 1, 2, the first stack
        // reaches 01 and 10; the second can only extend 10, giving 11.
        std::vector<char> next(reachable.size(), 0);
        for (size_t used = 0; used < reachable.size(); ++used) {
            if (!reachable[used]) continue;
            for (size_t i = 0; i < n; ++i)
                if (!(used >> i & 1) &&
                    std::find(ingredients[i].begin(), ingredients[i].end(), stacks[s]) != ingredients[i].end())
                    next[used | size_t{1} << i] = 1;
        }
        reachable.swap(next);
    }
    // If some stack found no free ingredient, the set became empty and stayed so. Spare
    // ingredients are not noticed here, so the caller compares the counts itself.
    for (char r : reachable)
        if (r) return true;
    return false;
}

TEST(Crafting, ShapelessAgreesWithBruteForce) {
    // A fixed seed makes a reported trial number repeatable, as the standard fixes the output of
    // mt19937.
    std::mt19937 random(20261215);
    int matched = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t n = 1 + random() % 9;
        std::vector<std::vector<uint16_t>> lists(n);
        ShapelessRecipe r;
        for (auto& list : lists) {
            for (uint16_t id = 1; id <= 5; ++id)
                if (random() % 3 == 0) list.push_back(id);
            // An ingredient that accepts nothing could never be matched, so an empty list gets one
            // random id.
            if (list.empty()) list.push_back(static_cast<uint16_t>(1 + random() % 5));
            r.ingredients.emplace_back(list);
        }
        // Mostly as many stacks as ingredients, sometimes one more or fewer; scattered over a 3 x 3 grid.
        size_t count = n;
        // The grid has nine cells, so nine ingredients cannot get a tenth stack. The next step may
        // undo this one: 4 becomes 5 and then 4 again.
        if (random() % 5 == 0) count = std::min<size_t>(9, n + 1);
        if (random() % 5 == 0 && count > 1) --count;
        std::vector<ItemStack> grid(9);
        std::vector<size_t> cells{0, 1, 2, 3, 4, 5, 6, 7, 8};
        // Shuffles by swapping each place with itself or a later one, so the first count entries
        // are distinct cells and no stack overwrites another.
        for (size_t i = 0; i < 9; ++i) std::swap(cells[i], cells[i + random() % (9 - i)]);
        std::vector<uint16_t> stacks;
        for (size_t k = 0; k < count; ++k) grid[cells[k]] = ItemStack(static_cast<uint16_t>(1 + random() % 5), 1);
        for (const ItemStack& s : grid)
            if (!s.isEmpty()) stacks.push_back(s.id);  // row by row, as the matcher sees them
        const bool expected = stacks.size() == n && assignable(lists, stacks);
        EXPECT_EQ(r.matches(CraftingInput::fromGrid(3, 3, grid)), expected) << "trial " << trial;
        matched += expected;
    }
    EXPECT_GT(matched, 100);  // both answers were exercised
}

TEST(Crafting, InconsistentInputMakesNothing) {
    CraftingInput bad = grid2({"oak_planks", "oak_planks", "oak_planks", "oak_planks"});
    // Three items remain while width, height and occupied still describe four, so a matcher that
    // trusted the sizes would read past the end.
    bad.items.pop_back();
    EXPECT_FALSE(kitRecipes().craft(bad));
    bad = grid2({"oak_planks", "oak_planks", "oak_planks", "oak_planks"});
    // Here the items are right and the count is not: twelve occupied cells cannot fit in a 2 x 2
    // input.
    bad.occupied = 12;
    EXPECT_FALSE(kitRecipes().craft(bad));
}

}  // namespace
}  // namespace drovik
