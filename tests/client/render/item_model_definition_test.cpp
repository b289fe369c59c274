// Item model definitions: the flattening of each node type for a display context, the tints,
// and the definition cache of the item icons (keys, failures stored, stable references).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/render/item_icons.h"
#include "client/render/item_model_definition.h"
#include "tests/client/render/item_test_support.h"

namespace drovik {
namespace {

// Feeds small JSON texts to the definition parser and compares the flat model list that comes
// back, then drives the icon cache built on that parser. The parser tests mostly pass a null
// provider, so their results depend on the text and the display context alone; the grass tint test
// passes a real one because it needs colour maps. The cache tests write their files into a pack
// first, take the model lock, and then tell a stored result from a fresh one by comparing
// addresses and counting file reads.
struct FlattenCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and use only
    // ASCII letters, digits and underscores.
    const char* name;
    const char* json;     // the file
    const char* context;
    std::vector<std::string> models;  // the entries' model names, in order
    // Set when some node gave no model. It does not mean that the list has no entries: a composite
    // of an empty node and model m gives {"m"} with this flag true.
    bool empty;
    // Set when there is no model node to walk at all: unparsable text, a root that is not an
    // object, or no "model" member. An unusable node under "model" sets empty instead, so the two
    // flags separate a bad file from a bad node.
    bool missing;
};

// Wraps inner from the inside out, one condition per level, and puts the result under "model".
// Only on_false is written, since that is the branch the flattening follows. The inner node sits
// below the conditions, so nested(12, model) is thirteen nodes deep.
std::string nested(int levels, const std::string& inner) {
    std::string node = inner;
    for (int i = 0; i < levels; ++i) node = R"({"type":"condition","property":"using_item","on_false":)" + node + "}";
    return R"({"model":)" + node + "}";
}

class Flatten : public ::testing::TestWithParam<FlattenCase> {};

// Runs once per table row. Comparing the whole vector checks the number and the order of the
// models as well as their names.
TEST_P(Flatten, GivesTheEntriesAndFlags) {
    const FlattenCase& c = GetParam();
    const ItemModelList list = itemModelDefinitionFromText(c.json, nullptr, c.context);
    std::vector<std::string> models;
    for (const ItemModelDef& e : list.entries) models.push_back(e.model);
    EXPECT_EQ(models, c.models);
    EXPECT_EQ(list.empty, c.empty);
    EXPECT_EQ(list.missing, c.missing);
}

// Covers both forms of "when", a single string and an array. The 3 in the array is not a string
// and must be passed over without losing the match on "gui". The default namespace is written on
// some names and left off others, and the expected results are without it: the fallback comes back
// as item/other.
constexpr const char* kDisplaySelect = R"({"model":{"type":"zuriredev:select","property":"zuriredev:display_context",
  "cases":[{"when":"fixed","model":{"type":"model","model":"item/fixed"}},
           {"when":["zuriredev:gui",3,"ground"],"model":{"type":"model","model":"item/gui"}}],
  "fallback":{"type":"model","model":"zuriredev:item/other"}}})";

// The rows pin the choice made when live item state is unknown. A select on another property takes
// its fallback, or else its first case; a display_context select with no match does the same, so a
// "head" case can answer for gui. A range takes its fallback, or else the lowest usable threshold,
// the earlier entry winning a tie: 0.5, 0.25, 0.25 gives "first". In
// range_huge_threshold_never_chosen, 1e300 is passed over and -1 has no model, which leaves 7. A
// value of the wrong type drops its own node, while its siblings in a composite stay.
INSTANTIATE_TEST_SUITE_P(
    Nodes, Flatten,
    ::testing::Values(
        FlattenCase{"select_gui", kDisplaySelect, "gui", {"item/gui"}, false, false},
        FlattenCase{"select_head_falls_back", kDisplaySelect, "head", {"item/other"}, false, false},
        FlattenCase{"select_fixed", kDisplaySelect, "fixed", {"item/fixed"}, false, false},
        FlattenCase{"select_other_property_fallback",
                    R"({"model":{"type":"select","property":"main_hand","cases":[{"when":"gui","model":{"type":"model","model":"a"}}],
                        "fallback":{"type":"model","model":"b"}}})",
                    "gui", {"b"}, false, false},
        FlattenCase{"select_other_property_first_case",
                    R"({"model":{"type":"select","property":"main_hand","cases":[{"when":"left","model":{"type":"model","model":"a"}},
                        {"when":"right","model":{"type":"model","model":"b"}}]}})",
                    "gui", {"a"}, false, false},
        FlattenCase{"select_without_match_or_fallback",
                    R"({"model":{"type":"select","property":"display_context","cases":[{"when":"head","model":{"type":"model","model":"a"}}]}})",
                    "gui", {"a"}, false, false},
        FlattenCase{"condition_takes_on_false",
                    R"({"model":{"type":"condition","property":"using_item","on_true":{"type":"model","model":"t"},
                        "on_false":{"type":"model","model":"f"}}})",
                    "gui", {"f"}, false, false},
        FlattenCase{"condition_without_on_false",
                    R"({"model":{"type":"condition","property":"using_item","on_true":{"type":"model","model":"t"}}})", "gui",
                    {}, true, false},
        FlattenCase{"range_lowest_threshold_first_of_equal",
                    R"({"model":{"type":"range_dispatch","property":"count","entries":[
                        {"threshold":0.5,"model":{"type":"model","model":"half"}},
                        {"threshold":0.25,"model":{"type":"model","model":"first"}},
                        {"threshold":0.25,"model":{"type":"model","model":"second"}}]}})",
                    "gui", {"first"}, false, false},
        FlattenCase{"range_fallback_first",
                    R"({"model":{"type":"range_dispatch","entries":[{"threshold":0,"model":{"type":"model","model":"e"}}],
                        "fallback":{"type":"model","model":"fb"}}})",
                    "gui", {"fb"}, false, false},
        FlattenCase{"range_huge_threshold_never_chosen",
                    R"({"model":{"type":"range_dispatch","entries":[{"threshold":1e300,"model":{"type":"model","model":"huge"}},
                        {"threshold":7,"model":{"type":"model","model":"seven"}},{"threshold":-1}]}})",
                    "gui", {"seven"}, false, false},
        FlattenCase{"range_only_huge",
                    R"({"model":{"type":"range_dispatch","entries":[{"threshold":1e300,"model":{"type":"model","model":"huge"}}]}})",
                    "gui", {}, true, false},
        FlattenCase{"composite_of_empty_and_model",
                    R"({"model":{"type":"composite","models":[{"type":"empty"},{"type":"model","model":"m"}]}})", "gui",
                    {"m"}, true, false},
        FlattenCase{"composite_in_order",
                    R"({"model":{"type":"composite","models":[{"type":"model","model":"a"},7,{"type":"model","model":"b"}]}})",
                    "gui", {"a", "b"}, false, false},
        FlattenCase{"special_base",
                    R"({"model":{"type":"special","base":"zuriredev:item/chest","model":{"type":"chest"}}})", "gui",
                    {"item/chest"}, false, false},
        FlattenCase{"prefix_alone_is_empty", R"({"model":{"type":"model","model":"zuriredev:"}})", "gui", {}, true, false},
        FlattenCase{"type_prefix_alone", R"({"model":{"type":"zuriredev:","model":"m"}})", "gui", {}, true, false},
        FlattenCase{"other_namespace_type", R"({"model":{"type":"mod:model","model":"m"}})", "gui", {}, true, false},
        FlattenCase{"unknown_type", R"({"model":{"type":"bundle/selected_item"}})", "gui", {}, true, false},
        FlattenCase{"comments", "// a definition\n{\"model\": /* the node */ {\"type\":\"model\",\"model\":\"c\"}}", "gui",
                    {"c"}, false, false},
        FlattenCase{"no_model_member", R"({"hand_animation_on_swap":false})", "gui", {}, false, true},
        FlattenCase{"root_not_object", R"([1,2])", "gui", {}, false, true},
        FlattenCase{"not_json", R"({"model":)", "gui", {}, false, true},
        FlattenCase{"model_of_wrong_type_skips_node", R"({"model":{"type":"model","model":5}})", "gui", {}, true, false},
        FlattenCase{"tint_of_wrong_type_skips_node",
                    R"({"model":{"type":"composite","models":[{"type":"model","model":"a","tints":[7]},{"type":"model","model":"b"}]}})",
                    "gui", {"b"}, false, false},
        FlattenCase{"threshold_of_wrong_type_skips_node",
                    R"({"model":{"type":"range_dispatch","entries":[{"threshold":"x","model":{"type":"model","model":"a"}}]}})",
                    "gui", {}, true, false}),
    [](const ::testing::TestParamInfo<FlattenCase>& info) { return std::string(info.param.name); });

// Fixes the depth limit from both sides. One condition too many gives an empty result with no
// entries, not a partial list, so a deeply nested file ends the walk in a defined way.
TEST(ItemModelDefinition, TwelveNestedConditionsAreReadAndThirteenAreNot) {
    const std::string model = R"({"type":"model","model":"deep"})";
    const ItemModelList twelve = itemModelDefinitionFromText(nested(12, model), nullptr, "gui");
    ASSERT_EQ(twelve.entries.size(), 1u);
    EXPECT_FALSE(twelve.empty);
    const ItemModelList thirteen = itemModelDefinitionFromText(nested(13, model), nullptr, "gui");
    EXPECT_TRUE(thirteen.entries.empty());
    EXPECT_TRUE(thirteen.empty);
}

// One tint object, the 24-bit RGB colour expected from it, and whether it must be flagged dynamic.
// In the table the flag is true for dye and potion, with or without a default, and false for the
// rest.
struct TintCase {
    const char* tint;
    int32_t colour;
    bool dynamic;
};

TEST(ItemModelDefinition, TintColoursAndDynamicFlags) {
    // Integer colours lose their top byte: 305419896 is 0x12345678 and gives 0x345678, and
    // -13083194 is 0xFF385DC6 and gives 0x385DC6. A constant that is a fraction or an array gives
    // white, and so does 1.0, which is not read as the integer 1. With no provider there is no
    // colour map, so grass and foliage give fixed colours.
    const TintCase cases[] = {
        {R"({"type":"constant","value":-1})", 0xFFFFFF, false},
        {R"({"type":"zuriredev:constant","value":16711680})", 0xFF0000, false},
        {R"({"type":"constant","value":1.5})", 0xFFFFFF, false},
        {R"({"type":"constant","value":1.0})", 0xFFFFFF, false},
        {R"({"type":"constant","value":[1,0,0]})", 0xFFFFFF, false},
        {R"({"type":"constant","value":4294967295})", 0xFFFFFF, false},
        {R"({"type":"constant","value":305419896})", 0x345678, false},
        {R"({"type":"dye","default":1193046})", 0x123456, true},
        {R"({"type":"dye"})", 0xFFFFFF, true},
        {R"({"type":"potion","default":-13083194})", 0x385DC6, true},
        {R"({"type":"grass","temperature":0.3,"downfall":0.2})", 0x91BD59, false},
        {R"({"type":"foliage"})", 0x77AB2F, false},
        {R"({"type":"zuriredev:map_color","default":255})", 0x0000FF, false},
        {R"({"type":"custom_model_data"})", 0xFFFFFF, false},
    };
    for (const TintCase& c : cases) {
        const std::string file = std::string(R"({"model":{"type":"model","model":"m","tints":[)") + c.tint + "]}}";
        const ItemModelList list = itemModelDefinitionFromText(file, nullptr, "gui");
        ASSERT_EQ(list.entries.size(), 1u) << c.tint;
        // The sizes are asserted before indexing, as an EXPECT would carry on into an out-of-range
        // read. tints and dynamicTints run in parallel, one element in each per tint.
        ASSERT_EQ(list.entries[0].tints.size(), 1u) << c.tint;
        EXPECT_EQ(list.entries[0].tints[0], c.colour) << c.tint;
        ASSERT_EQ(list.entries[0].dynamicTints.size(), 1u) << c.tint;
        EXPECT_EQ(list.entries[0].dynamicTints[0], c.dynamic) << c.tint;
    }
}

TEST(ItemModelDefinition, GrassTintReadsTheColourMap) {
    itemtest::ItemPack pack;
    // A 2 x 2 map: column (1 - t) * 1, row (1 - d * t) * 1 truncated.
    Image map;
    map.width = map.height = 2;
    // Four bytes per pixel, the fourth being alpha, which does not appear in the expected tints.
    // The first pixel is column 0, row 0 and the last is column 1, row 1. All four differ, so a
    // wrong column or row shows up as a wrong colour.
    map.pixels = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    pack.textures.colormap("grass", map);
    pack.textures.colormap("foliage", map);
    const ItemModelList list = itemModelDefinitionFromText(
        R"({"model":{"type":"model","model":"m","tints":[{"type":"grass"},{"type":"grass","temperature":0,"downfall":0},{"type":"foliage"}]}})",
        &pack.provider(), "gui");
    ASSERT_EQ(list.entries.size(), 1u);
    // t 0.5, d 1: column 0, row 0; t 0: column 1, row 1; foliage t 0.8 d 0.4: column 0, row 0.
    EXPECT_EQ(list.entries[0].tints, (std::vector<int32_t>{0x010203, 0x0A0B0C, 0x010203}));
}

// The nested model object supplies the special fields, with the default namespace removed from
// type, texture and colour. The banner's colour comes from "color" and the bed's from "kind", and
// both land in specialColor.
TEST(ItemModelDefinition, SpecialNodesCarryTheirModelObject) {
    const ItemModelList list = itemModelDefinitionFromText(
        R"({"model":{"type":"composite","models":[
            {"type":"special","base":"item/chest","model":{"type":"zuriredev:chest","texture":"zuriredev:trapped"}},
            {"type":"special","base":"item/banner","model":{"type":"banner","color":"red","kind":"ignored"}},
            {"type":"special","base":"item/bed","model":{"type":"bed","kind":"zuriredev:blue"}},
            {"type":"special","base":"item/shield","model":"not an object"},
            {"type":"special","model":{"type":"shield"}}]}})",
        nullptr, "gui");
    // Five nodes give four entries, because the last has no base and so no model to list. The
    // shield whose "model" is a string stays, with its base model and an empty specialType.
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].specialType, "chest");
    EXPECT_EQ(list.entries[0].specialTexture, "trapped");
    EXPECT_EQ(list.entries[1].specialColor, "red");
    EXPECT_EQ(list.entries[2].specialColor, "blue");
    EXPECT_EQ(list.entries[3].model, "item/shield");
    EXPECT_EQ(list.entries[3].specialType, "");
    for (const ItemModelDef& e : list.entries) EXPECT_TRUE(e.tints.empty());
}

// ---- the cache of the item icons ----

TEST(ItemDefinitionCache, PrefixedAndBareIdsReadOneFileUnderTwoKeys) {
    itemtest::ItemPack pack;
    pack.definition("apple", R"({"model":{"type":"model","model":"item/apple"}})");
    pack.definition("mod:thing", R"({"model":{"type":"model","model":"mod:item/thing"}})");
    ItemIcons& icons = pack.icons();
    // Declared after pack, so it is released before the pack destroys the icons. The same lock
    // serves every lookup in the test.
    auto held = icons.lockModel();
    const ItemModelList& bare = icons.definition(held, "apple", "gui");
    const ItemModelList& prefixed = icons.definition(held, "zuriredev:apple", "gui");
    // Different addresses with equal contents: the id is used as a key just as it was passed, so
    // each spelling parses the file for itself, hence two reads.
    EXPECT_NE(&bare, &prefixed);
    EXPECT_EQ(bare, prefixed);
    EXPECT_EQ(pack.reads("zuriredev:items/apple.json"), 2);
    // The same address and an unchanged read count together show that this answer came from the
    // cache.
    EXPECT_EQ(&icons.definition(held, "apple", "gui"), &bare);
    EXPECT_EQ(pack.reads("zuriredev:items/apple.json"), 2);
    // Another context is another key; another namespace reads its own folder.
    const ItemModelList& hand = icons.definition(held, "apple", "firstperson_righthand");
    EXPECT_NE(&hand, &bare);
    EXPECT_EQ(pack.reads("zuriredev:items/apple.json"), 3);
    ASSERT_EQ(icons.definition(held, "mod:thing", "gui").entries.size(), 1u);
    EXPECT_EQ(icons.definition(held, "mod:thing", "gui").entries[0].model, "mod:item/thing");
}

TEST(ItemDefinitionCache, FailuresAreStoredAndNotReadAgain) {
    itemtest::ItemPack pack;
    pack.definition("broken", R"({"model":{"type":"model","model":)");
    // Valid JSON whose tint is a string, not an object. The node is dropped, so the stored result
    // is empty and not missing.
    pack.definition("odd", R"({"model":{"type":"model","model":"m","tints":["white"]}})");
    ItemIcons& icons = pack.icons();
    auto held = icons.lockModel();
    // The first pass fills the cache and the second must be answered from it, which leaves one
    // read per file, even for "nothing", which was never written.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(icons.definition(held, "nothing", "gui").missing);
        EXPECT_TRUE(icons.definition(held, "broken", "gui").missing);
        EXPECT_TRUE(icons.definition(held, "odd", "gui").empty);
    }
    EXPECT_EQ(pack.reads("zuriredev:items/nothing.json"), 1);
    EXPECT_EQ(pack.reads("zuriredev:items/broken.json"), 1);
    EXPECT_EQ(pack.reads("zuriredev:items/odd.json"), 1);
}

// Callers keep the returned reference while other items are looked up, so the cache must not move
// stored lists as it grows. A container that relocates its elements would leave first dangling.
TEST(ItemDefinitionCache, ReferencesStayValidOverManyInsertions) {
    itemtest::ItemPack pack;
    pack.definition("first", R"({"model":{"type":"model","model":"item/first"}})");
    ItemIcons& icons = pack.icons();
    auto held = icons.lockModel();
    const ItemModelList& first = icons.definition(held, "first", "gui");
    // A copy by value, taken before the insertions, so that the later comparison notices changed
    // contents as well as a changed address.
    const ItemModelList copy = first;
    // These ids have no files, but failures are stored too, so each call adds another key.
    for (int i = 0; i < 10000; ++i) icons.definition(held, "item_" + std::to_string(i), "gui");
    EXPECT_EQ(&icons.definition(held, "first", "gui"), &first);
    EXPECT_EQ(first, copy);
    EXPECT_EQ(first.entries.at(0).model, "item/first");
}

TEST(ItemDefinitionCache, DefinitionNeedsTheModelMutexHeld) {
    itemtest::ItemPack pack;
    ItemIcons& icons = pack.icons();
    std::mutex other;
    // A lock on an unrelated mutex. Checking only that the lock is held would accept it;
    // definition must also check which mutex it belongs to.
    ItemIcons::ModelLock foreign(other);
    EXPECT_THROW(icons.definition(foreign, "apple", "gui"), std::logic_error);
    ItemIcons::ModelLock released = icons.lockModel();
    // The opposite case: the right mutex, but no longer held.
    released.unlock();
    EXPECT_THROW(icons.definition(released, "apple", "gui"), std::logic_error);
}

}  // namespace
}  // namespace drovik
