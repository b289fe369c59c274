// Recipe files as the builder reads them: one table of small JSON snippets, each with what it must
// make (or that it is dropped).
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "client/data/recipe_builder.h"
#include "tests/client/data/recipe_test_support.h"

namespace drovik {
namespace {

using json = nlohmann::json;
using recipetest::item;
using recipetest::kitItems;

// Feeds small recipe texts through RecipeBuilder and looks at what lands in a fresh RecipeManager.
// The helpers assemble JSON text, build() parses it and adds it under the id "r", and the returned
// Built holds the manager for the checks. In the table test a dropped recipe shows as a total of 0
// over the four recipe lists, and an accepted one as a total of 1. The later tests add to managers
// of their own to see when equal ingredient lists share storage, and try Ingredient as a plain
// value.
struct Built {
    RecipeManager manager;
    size_t total() const {
        return manager.shaped.size() + manager.shapeless.size() + manager.transmute.size() + manager.cooking.size();
    }
};

// The tags are copied in before add() runs, because "#" ingredients are looked up in the manager's
// own tags. The parse is told not to throw, so a typo in a snippet gives a discarded value and
// fails the expectation with its text, rather than passing for a dropped recipe.
Built build(const std::string& text, IngredientPool* pool = nullptr) {
    Built b;
    b.manager.tags = kitItems().tags;
    const json value = json::parse(text, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << text;
    RecipeBuilder{&b.manager, *kitItems().registry, pool}.add("r", value);
    return b;
}

// Turns item names into the form Ingredient::ids() returns, which is ascending numeric order.
// Repeats are not removed here while Ingredient does remove them, so a name given twice would make
// the comparison fail.
std::vector<uint16_t> ids(std::initializer_list<const char*> names) {
    std::vector<uint16_t> v;
    for (const char* n : names) v.push_back(item(n));
    std::sort(v.begin(), v.end());
    return v;
}

// Wraps JSON text in arrays: nested(2, "5") gives [[5]], and a depth of 0 returns the text
// unchanged.
std::string nested(int depth, const std::string& inner) {
    std::string s = inner;
    for (int i = 0; i < depth; ++i) s = "[" + s + "]";
    return s;
}

// The tail shared by the shaped snippets, without outer braces. It defines the letter A alone, so
// a pattern with a B has no entry for it, and it gives no count, which leaves the result at the
// default of 1.
const char* const kKeyA = R"("key": {"A": "zuriredev:stick"}, "result": {"id": "zuriredev:diamond"})";

// The pattern is pasted in as raw JSON, not as a list of strings, so that cases can also pass an
// empty array or a row that is a number.
std::string shapedWith(const std::string& pattern) {
    return R"({"type": "crafting_shaped", "pattern": )" + pattern + ", " + kKeyA + "}";
}

// The comma goes before each entry but the first, so n = 2 gives two entries with one comma
// between them and n = 0 gives a valid empty array.
std::string shapelessOf(int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + "\"zuriredev:stick\"";
    return R"({"type": "zuriredev:crafting_shapeless", "ingredients": [)" + list +
           R"(], "result": {"id": "zuriredev:diamond"}})";
}

// The extra text is pasted straight after the result object, so it has to be empty or start with
// its own comma, as in , "experience": 2. Without it the recipe names neither a time nor an
// experience, which is how the defaults are reached.
std::string cookingOf(const char* type, const std::string& extra) {
    return std::string(R"({"type": ")") + type +
           R"(", "ingredient": "zuriredev:iron_ore", "result": {"id": "zuriredev:iron_ingot"})" + extra + "}";
}

// One row of the table. The name is shown with a failure, and the check runs after the total is
// known to be 1, so it can go straight to the list it expects the recipe in.
struct Case {
    const char* name;
    std::string json;
    std::function<void(const RecipeManager&)> check;  // null: the recipe is dropped
};

TEST(RecipeJson, Snippets) {
    const std::vector<Case> cases = {
        {"blank first cell, two rows", shapedWith(R"([" A", "AA"])"),
         [](const RecipeManager& m) {
             // Cells are stored row by row, blanks included: " A" over "AA" gives four cells, of
             // which cells[0] is the blank and three count as ingredients. Mirrored left to right
             // the first row would read "A ", so the recipe is not symmetric.
             const ShapedRecipe& r = m.shaped.at(0);
             EXPECT_EQ(r.width, 2);
             EXPECT_EQ(r.height, 2);
             EXPECT_EQ(r.ingredientCount, 3);
             EXPECT_FALSE(r.symmetric);
             EXPECT_TRUE(r.cells[0].empty());
             EXPECT_EQ(r.cells[1].ids(), ids({"stick"}));
             EXPECT_EQ(r.id, "r");
             EXPECT_EQ(r.result.id, item("diamond"));
             EXPECT_EQ(r.result.count, 1);
         }},
        {"symmetric rows", shapedWith(R"(["A A", "AAA"])"),
         [](const RecipeManager& m) {
             // Symmetry means that rows read the same from both sides. "A A" and "AAA" both do,
             // and the inner blank is left out of the count: 2 + 3 = 5.
             EXPECT_TRUE(m.shaped.at(0).symmetric);
             EXPECT_EQ(m.shaped.at(0).ingredientCount, 5);
         }},
        {"short row filled with blanks", shapedWith(R"(["A", "AA"])"),
         [](const RecipeManager& m) {
             const ShapedRecipe& r = m.shaped.at(0);
             // The width is that of the longest row. "A" is filled on the right to "A ", so the
             // blank is cells[1], and the filled row no longer equals its mirror image.
             EXPECT_EQ(r.width, 2);
             EXPECT_TRUE(r.cells[1].empty());
             EXPECT_FALSE(r.symmetric);
         }},
        {"blank edges kept", shapedWith(R"(["   ", " A "])"),
         [](const RecipeManager& m) {
             // Blank rows and columns are not trimmed. The single A keeps its place in a 3 x 2
             // pattern, and as it stands in the middle column the mirrored pattern is the same.
             EXPECT_EQ(m.shaped.at(0).width, 3);
             EXPECT_EQ(m.shaped.at(0).height, 2);
             EXPECT_EQ(m.shaped.at(0).ingredientCount, 1);
             EXPECT_TRUE(m.shaped.at(0).symmetric);
         }},
        {"two-character key unused",
         R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "zuriredev:stick", "AB": "zuriredev:coal"},
             "result": {"id": "zuriredev:diamond"}})",
         nullptr},
        {"empty key name", R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "zuriredev:stick", "": "zuriredev:coal"},
             "result": {"id": "zuriredev:diamond"}})",
         nullptr},
        {"unusable key unused", R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "zuriredev:stick", "B": "zuriredev:nothing"},
             "result": {"id": "zuriredev:diamond"}})",
         nullptr},
        {"character missing from the key", shapedWith(R"(["AB"])"), nullptr},
        {"pattern four wide", shapedWith(R"(["AAAA"])"), nullptr},
        {"pattern four high", shapedWith(R"(["A", "A", "A", "A"])"), nullptr},
        {"empty pattern", shapedWith("[]"), nullptr},
        {"pattern of empty rows", shapedWith(R"(["", ""])"), nullptr},
        {"pattern row not a string", shapedWith(R"(["A", 5])"), nullptr},
        {"key not an object", R"({"type": "crafting_shaped", "pattern": ["A"], "key": ["A"], "result": {"id": "zuriredev:diamond"}})",
         nullptr},
        {"result as a string", R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "zuriredev:stick"}, "result": "zuriredev:diamond"})",
         nullptr},
        {"result item unknown", R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "zuriredev:stick"}, "result": {"id": "nothing"}})",
         nullptr},
        {"count zero and group", R"({"type": "crafting_shaped", "group": "g", "pattern": ["A"], "key": {"A": "stick"},
             "result": {"id": "diamond", "count": 0, "components": {"x": 1}}})",
         [](const RecipeManager& m) {
             // The count is taken as written, neither raised to 1 nor a reason to drop the recipe;
             // the next case shows the same for -3. Components in the result do not drop it
             // either, but they leave the stack's component text empty.
             EXPECT_EQ(m.shaped.at(0).result.count, 0);
             EXPECT_EQ(m.shaped.at(0).result.components, "");
             EXPECT_EQ(m.shaped.at(0).group, "g");
         }},
        {"negative count", R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond", "count": -3}})",
         [](const RecipeManager& m) { EXPECT_EQ(m.shaped.at(0).result.count, -3); }},
        // Members of another kind: a group that is no text is left empty; a count, cooking time or
        // experience that is no number of its kind drops the recipe; a type that is no text is no type.
        {"group a number", R"({"type": "crafting_shaped", "group": 7, "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond"}})",
         [](const RecipeManager& m) { EXPECT_EQ(m.shaped.at(0).group, ""); }},
        {"count a text", R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond", "count": "2"}})",
         nullptr},
        {"count a fraction", R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond", "count": 2.5}})",
         nullptr},
        {"count past 32 bits", R"({"type": "crafting_shaped", "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond", "count": 4294967297}})",
         nullptr},
        {"type a number", R"({"type": 5, "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond"}})", nullptr},
        {"no type", R"({"pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond"}})", nullptr},
        {"type of another namespace", R"({"type": "mod:crafting_shaped", "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond"}})",
         nullptr},
        {"unknown type", R"({"type": "zuriredev:smithing_transform", "base": "stick", "result": {"id": "diamond"}})", nullptr},
        {"prefix twice", R"({"type": "zuriredev:zuriredev:crafting_shaped", "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond"}})",
         nullptr},

        // Ingredients.
        {"one known, one unknown", R"({"type": "crafting_shapeless", "ingredients": [["zuriredev:stick", "zuriredev:nothing"]],
             "result": {"id": "diamond"}})",
         [](const RecipeManager& m) { EXPECT_EQ(m.shapeless.at(0).ingredients.at(0).ids(), ids({"stick"})); }},
        {"only unknown names", R"({"type": "crafting_shapeless", "ingredients": [["zuriredev:nothing", "#zuriredev:no_tag"]],
             "result": {"id": "diamond"}})",
         nullptr},
        {"a tag and one of its items", R"({"type": "crafting_shapeless", "ingredients": [["zuriredev:stick", "#zuriredev:wooden_things", "oak_log"]],
             "result": {"id": "diamond"}})",
         [](const RecipeManager& m) {
             // The tag already holds the stick and the log that the list also names. The result is
             // the union with each id once, so four ids are expected, not six.
             EXPECT_EQ(m.shapeless.at(0).ingredients.at(0).ids(), ids({"oak_planks", "oak_log", "stick", "crafting_table"}));
         }},
        {"numbers, objects and null add nothing", R"({"type": "crafting_shapeless", "ingredients": [[1, {"item": "stick"}, null, "coal"]],
             "result": {"id": "diamond"}})",
         [](const RecipeManager& m) { EXPECT_EQ(m.shapeless.at(0).ingredients.at(0).ids(), ids({"coal"})); }},
        {"nesting eight deep", R"({"type": "crafting_shapeless", "ingredients": [)" + nested(7, "\"stick\"") +
                                   R"(], "result": {"id": "diamond"}})",
         [](const RecipeManager& m) { EXPECT_EQ(m.shapeless.at(0).ingredients.at(0).ids(), ids({"stick"})); }},
        {"nesting nine deep", R"({"type": "crafting_shapeless", "ingredients": [)" + nested(9, "\"stick\"") +
                                  R"(], "result": {"id": "diamond"}})",
         nullptr},
        {"shapeless of 9", shapelessOf(9), [](const RecipeManager& m) { EXPECT_EQ(m.shapeless.at(0).ingredients.size(), 9u); }},
        {"shapeless of 10", shapelessOf(10), nullptr},
        {"shapeless of 0", shapelessOf(0), nullptr},
        {"shapeless ingredient unusable", R"({"type": "crafting_shapeless", "ingredients": ["stick", "nothing"], "result": {"id": "diamond"}})",
         nullptr},

        // Transmute and cooking.
        {"transmute count 4", R"({"type": "crafting_transmute", "input": "iron_helmet", "material": ["iron_ingot"],
             "result": {"id": "zuriredev:iron_chestplate", "count": 4}})",
         [](const RecipeManager& m) {
             // A transmute recipe keeps its result as a bare item id, not as a stack. The count of
             // 4 in the snippet therefore has no field to be checked in, and it does not drop the
             // recipe.
             EXPECT_EQ(m.transmute.at(0).resultItem, item("iron_chestplate"));
             EXPECT_EQ(m.transmute.at(0).input.ids(), ids({"iron_helmet"}));
             EXPECT_EQ(m.transmute.at(0).material.ids(), ids({"iron_ingot"}));
         }},
        {"transmute without material", R"({"type": "crafting_transmute", "input": "iron_helmet", "result": {"id": "iron_chestplate"}})",
         nullptr},
        {"smelting defaults", cookingOf("smelting", ""),
         [](const RecipeManager& m) {
             const CookingRecipe& r = m.cooking.at(0);
             EXPECT_EQ(r.type, CookingRecipeType::Smelting);
             // With no "cookingtime" in the text the time is 200. The blasting and smoking cases
             // expect the same number, so the default does not depend on the type.
             EXPECT_EQ(r.cookingTime, 200);
             EXPECT_EQ(r.experience, 0.0f);
             EXPECT_EQ(r.result.id, item("iron_ingot"));
         }},
        {"blasting defaults", cookingOf("zuriredev:blasting", ""),
         [](const RecipeManager& m) {
             EXPECT_EQ(m.cooking.at(0).type, CookingRecipeType::Blasting);
             EXPECT_EQ(m.cooking.at(0).cookingTime, 200);
         }},
        {"smoking defaults", cookingOf("smoking", ""),
         [](const RecipeManager& m) {
             EXPECT_EQ(m.cooking.at(0).type, CookingRecipeType::Smoking);
             EXPECT_EQ(m.cooking.at(0).cookingTime, 200);
         }},
        {"cooking time and experience", cookingOf("smelting", R"(, "cookingtime": 100, "experience": 0.7)"),
         [](const RecipeManager& m) {
             EXPECT_EQ(m.cooking.at(0).cookingTime, 100);
             // 0.7 has no exact binary form, so this compares within a few units in the last
             // place. The neighbouring values 0 and 2 are exact and can use plain equality.
             EXPECT_FLOAT_EQ(m.cooking.at(0).experience, 0.7f);
         }},
        {"whole experience", cookingOf("smelting", R"(, "experience": 2)"),
         [](const RecipeManager& m) { EXPECT_EQ(m.cooking.at(0).experience, 2.0f); }},
        {"huge experience", cookingOf("smelting", R"(, "experience": 1e300)"),
         [](const RecipeManager& m) { EXPECT_EQ(m.cooking.at(0).experience, std::numeric_limits<float>::max()); }},
        {"cooking time a text", cookingOf("smelting", R"(, "cookingtime": "fast")"), nullptr},
        {"experience a text", cookingOf("smelting", R"(, "experience": "lots")"), nullptr},
        {"cooking without ingredient", R"({"type": "smelting", "result": {"id": "iron_ingot"}})", nullptr},
        {"not an object", R"(["crafting_shaped"])", nullptr},
    };
    for (const Case& c : cases) {
        // The trace adds the case name to failures raised inside the check function too, where the
        // name is not otherwise at hand.
        SCOPED_TRACE(c.name);
        const Built b = build(c.json);
        // A row given nullptr holds an empty std::function, which tests as false. Calling it would
        // throw, so the dropped cases must leave the loop body here.
        if (!c.check) {
            EXPECT_EQ(b.total(), 0u);
            continue;
        }
        // The checks index the first recipe, so one must exist before they run. This assertion
        // ends the whole test on failure, leaving later rows untried. A recipe that landed in the
        // wrong list still passes here, but at(0) in the check then throws and fails the test.
        ASSERT_EQ(b.total(), 1u);
        c.check(b.manager);
    }
}

TEST(RecipeJson, PrefixedAndPlainTypesReadAlike) {
    for (const char* type : {"crafting_shaped", "zuriredev:crafting_shaped"}) {
        const Built b = build(std::string(R"({"type": ")") + type + R"(", "pattern": ["A"], "key": {"A": "stick"}, "result": {"id": "diamond"}})");
        EXPECT_EQ(b.manager.shaped.size(), 1u) << type;
    }
}

// The same set of ids is written in four ways: as a tag, as a one-name list, as a tag beside its
// own item, and with and without the prefix. They can share storage because sharing goes by the
// resolved ids, not by the text. This relies on the kit's planks tag resolving to oak_planks
// alone.
TEST(RecipeJson, ThePoolSharesEqualLists) {
    RecipeManager m;
    m.tags = kitItems().tags;
    IngredientPool pool;
    // The builder is given the addresses of the manager and the pool, so both are declared before
    // it and outlive it. One builder adds both recipes, which lets the shapeless one find lists
    // pooled for the shaped one.
    const RecipeBuilder builder{&m, *kitItems().registry, &pool};
    for (const char* text : {R"({"type": "crafting_shaped", "pattern": ["AB"], "key": {"A": "#planks", "B": ["oak_planks"]},
                                 "result": {"id": "diamond"}})",
                             R"({"type": "crafting_shapeless", "ingredients": ["#planks", ["#zuriredev:planks", "oak_planks"]],
                                 "result": {"id": "diamond"}})"})
        builder.add("r", json::parse(text));
    // These sizes are asserted, not just expected, because the lines below index without a bounds
    // check.
    ASSERT_EQ(m.shaped.size(), 1u);
    ASSERT_EQ(m.shapeless.size(), 1u);
    const Ingredient& first = m.shaped[0].cells[0];
    EXPECT_TRUE(first.sharesStorage(m.shaped[0].cells[1]));
    EXPECT_TRUE(first.sharesStorage(m.shapeless[0].ingredients[0]));
    EXPECT_TRUE(first.sharesStorage(m.shapeless[0].ingredients[1]));

    // Without a pool equal lists are still equal, each with its own storage.
    RecipeManager alone;
    alone.tags = kitItems().tags;
    RecipeBuilder{&alone, *kitItems().registry}.add(
        "r", json::parse(R"({"type": "crafting_shaped", "pattern": ["AB"], "key": {"A": "#planks", "B": ["oak_planks"]},
                             "result": {"id": "diamond"}})"));
    EXPECT_EQ(alone.shaped.at(0).cells[0], alone.shaped[0].cells[1]);
    EXPECT_FALSE(alone.shaped[0].cells[0].sharesStorage(alone.shaped[0].cells[1]));
}

TEST(RecipeJson, IngredientValues) {
    // Construction sorts the ids and drops repeats, so {5, 3, 5, 1} is held as {1, 3, 5}. Equality
    // and the pool's sharing can then ignore the order in which a recipe named its items.
    const Ingredient a({5, 3, 5, 1});
    EXPECT_EQ(a.ids(), (std::vector<uint16_t>{1, 3, 5}));
    EXPECT_TRUE(a.test(3));
    EXPECT_FALSE(a.test(4));
    Ingredient b = a;
    EXPECT_TRUE(b.sharesStorage(a));
    // The assignment gives b another list instead of writing into the storage it shares with a.
    // Changing shared storage in place would alter other recipes that use the same list.
    b = Ingredient({2});
    EXPECT_EQ(a.ids(), (std::vector<uint16_t>{1, 3, 5}));  // a copy assigned anew leaves the original
    EXPECT_FALSE(a == b);
    // An ingredient built from an empty list equals a default one, and neither matches an item,
    // not even id 0. A blank pattern cell is such an empty ingredient.
    EXPECT_TRUE(Ingredient() == Ingredient(std::vector<uint16_t>{}));
    EXPECT_FALSE(Ingredient().test(0));
}

}  // namespace
}  // namespace drovik
