// The creative tabs: loading the kit's creative-inventory.json and broken files, the search, the
// variants of stacks with components, the mods' entries, membership and the built-in tabs.
#include "client/inventory/creative_tabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/data/recipe_test_support.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using recipetest::item;

// The tables are loaded against this registry and namesOf turns ids back into names through it, so
// both directions use the same numbering.
const ItemRegistry& items() { return *recipetest::kitItems().registry; }

// Checks with EXPECT because a gtest ASSERT returns without a value and so cannot stand in a
// function that returns one. A failed load therefore comes back as null, and a test has to assert
// the pointer before using it.
std::shared_ptr<const CreativeTabs> kitTabs() {
    std::string error;
    auto tabs = CreativeTabs::loadFromGameData(recipetest::kitItems().data, items(), error);
    EXPECT_TRUE(tabs) << error;
    return tabs;
}

// A data folder holding only the given creative-inventory.json (none for nullptr).
std::filesystem::path folderWith(const char* name, const char* text) {
    const auto folder = kit::freshFolder(name);
    if (text) kit::writeTextFile(folder / "creative-inventory.json", text);
    return folder;
}

// Keeps the order of the entries, so a comparison with the result also checks the order. A stack
// with components gets a "+", which tells the two apples of the kit apart: "apple+" is the one
// with components, "apple" the plain one.
std::vector<std::string> namesOf(const std::vector<const CreativeTabEntry*>& entries) {
    std::vector<std::string> out;
    for (const CreativeTabEntry* e : entries) out.push_back(items().get(e->stack.id).name + (e->stack.components.empty() ? "" : "+"));
    return out;
}

TEST(CreativeTabs, LoadingErrors) {
    struct Case {
        const char* name;
        const char* text;
        std::string error;
    };
    // Made before the table of cases because the path of this folder is part of the first expected
    // message.
    const auto missing = folderWith("creative-missing", nullptr);
    for (const Case& c : std::vector<Case>{
             {"creative-missing", nullptr, "creative-inventory.json is not in " + missing.string()},
             {"creative-not-json", "{\"tabs\": [", "creative-inventory.json is not readable"},
             {"creative-array", "[1, 2]", "creative-inventory.json is not readable"},
             {"creative-no-tabs", "{\"tab\": []}", "creative-inventory.json is not readable"},
             {"creative-tabs-object", "{\"tabs\": {}}", "creative-inventory.json is not readable"},
             {"creative-empty", "{\"tabs\": []}", "creative-inventory.json lists no tabs"},
             {"creative-only-junk", "{\"tabs\": [5, \"x\", null]}", "creative-inventory.json lists no tabs"},
         }) {
        SCOPED_TRACE(c.name);
        std::string error;
        // A null text reuses the folder made above, so the path in the message matches; the other
        // cases each write their file into a folder named after the case.
        EXPECT_FALSE(CreativeTabs::loadFromGameData(c.text ? folderWith(c.name, c.text) : missing, items(), error));
        // The whole message is compared, so changing its wording in the loader means changing it
        // here. A list holding only non-objects gives the same "lists no tabs" message as an empty
        // one, while an object in place of the list counts as not readable.
        EXPECT_EQ(error, c.error);
    }
    // Members of the wrong type take their defaults; a tab that is no object is passed over.
    std::string error;
    const auto tabs = CreativeTabs::loadFromGameData(
        folderWith("creative-wrong-types",
                   R"({"tabs": [7, {"id": 5, "title": 12, "type": ["SEARCH"], "row": false, "column": "3",
                        "icon": {}, "visible": "no", "items": [4, "{\"id\":\"stick\"}", null]},
                       {"id": "zuriredev:combat", "type": "search", "column": 2.9, "lines": 3, "tags": "x",
                        "items": "stick"}]})"),
        items(), error);
    ASSERT_TRUE(tabs) << error;
    // The list has three elements, but the number 7 yields no tab, so the two objects end up at
    // indexes 0 and 1.
    ASSERT_EQ(tabs->tabs.size(), 2u);
    const CreativeTab& first = tabs->tabs[0];
    EXPECT_EQ(first.id, "");
    EXPECT_EQ(first.title, "");
    // The type is a list holding the right word, not the word itself, so the default category
    // stands. In the same way the row false leaves the tab on top, and the column "3", being a
    // string, gives 0 and not 3.
    EXPECT_EQ(first.type, CreativeTab::Category);
    EXPECT_TRUE(first.top);
    EXPECT_EQ(first.column, 0);
    EXPECT_TRUE(first.icon.isEmpty());
    EXPECT_TRUE(first.visible);
    // An item is a string that itself holds the JSON of a stack. Of the three elements 4, the
    // stick's string and null, only the middle one makes an entry.
    ASSERT_EQ(first.entries.size(), 1u);
    EXPECT_EQ(first.entries[0].stack.id, item("stick"));
    const CreativeTab& second = tabs->tabs[1];
    EXPECT_EQ(second.type, CreativeTab::Category) << "the lower-case word is no search tab";
    // A fractional column is cut, not rounded: 2.9 gives 2.
    EXPECT_EQ(second.column, 2);
    // The translation key follows from the tab's id, so it is there although this tab gives no
    // title.
    EXPECT_EQ(second.translationKey, "itemGroup.combat");
    // A plain string where the list of items belongs gives no entries, and the wrongly typed lines
    // and tags beside it do not stop the tab from loading.
    EXPECT_TRUE(second.entries.empty());
}

TEST(CreativeTabs, KitTable) {
    const auto tabs = kitTabs();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->tabs.size(), 5u);
    const CreativeTab* building = tabs->find("zuriredev:building_blocks");
    ASSERT_TRUE(building);
    EXPECT_EQ(building->translationKey, "itemGroup.buildingBlocks");
    EXPECT_EQ(building->icon.id, item("stone"));
    EXPECT_EQ(building->entries.size(), 4u) << "the unknown item is left out";
    const CreativeTab* hotbar = tabs->find("zuriredev:hotbar");
    ASSERT_TRUE(hotbar);
    EXPECT_EQ(hotbar->type, CreativeTab::Hotbar);
    const CreativeTab* inventory = tabs->find("zuriredev:inventory");
    ASSERT_TRUE(inventory);
    EXPECT_FALSE(inventory->top);
    EXPECT_EQ(inventory->type, CreativeTab::Inventory);
    // An unknown id gives null, which is why the lookups in this test are asserted before they are
    // used.
    EXPECT_EQ(tabs->find("zuriredev:nothing"), nullptr);
    EXPECT_EQ(creativeTabTranslationKey("zuriredev:unknown"), "");
    // The key cannot be had by camel-casing the id: "drinks" turns into "Drink". An id without a
    // known key gives an empty string, as the line before shows.
    EXPECT_EQ(creativeTabTranslationKey("zuriredev:food_and_drinks"), "itemGroup.foodAndDrink");

    // Lines and tags stay with their items by position, past the unknown item.
    const CreativeTab* search = tabs->find("zuriredev:search");
    ASSERT_TRUE(search);
    ASSERT_EQ(search->entries.size(), 6u);
    const CreativeTabEntry& log = search->entries[1];
    EXPECT_EQ(log.stack.id, item("oak_log"));
    // The search text is made of the entry's lines in lower case, joined by newlines, with the
    // item's id as the last line.
    EXPECT_EQ(log.searchText, "oak log\nzuriredev:oak_log");
    // Tags keep the case they were written in, unlike the search text. Ignoring case is left to
    // the search itself, where "#burn" still finds Logs_That_Burn.
    EXPECT_EQ(log.tags, (std::vector<std::string>{"zuriredev:logs", "zuriredev:Logs_That_Burn"}));
    EXPECT_EQ(search->entries[4].searchText, "iron sword\ncombat\nzuriredev:iron_sword") << "non-strings skipped";

    // Variants: the first line as written for a stack with components, copied to other tabs.
    const CreativeTabEntry& lucky = search->entries[2];
    // The variant and the search text start from the same line, but the variant keeps its capitals
    // because only the search text is lowered.
    EXPECT_EQ(lucky.stack.variant, "Lucky Apple");
    EXPECT_EQ(lucky.searchText, "lucky apple\nfood\nzuriredev:apple");
    EXPECT_EQ(search->entries[3].stack.variant, "") << "no components, no variant";
    EXPECT_EQ(building->entries[3].stack.variant, "Lucky Apple");
    EXPECT_EQ(hotbar->entries[0].stack.variant, "Lucky Apple");
    // A variant is looked up by item id and components together. The same apple with no
    // components, or with "{}", is a different key and gets an empty string.
    EXPECT_EQ(tabs->searchVariant(item("apple"), lucky.stack.components), "Lucky Apple");
    EXPECT_EQ(tabs->searchVariant(item("apple"), ""), "");
    EXPECT_EQ(tabs->searchVariant(item("apple"), "{}"), "");
}

TEST(CreativeTabs, Search) {
    const auto tabs = kitTabs();
    ASSERT_TRUE(tabs);
    struct Case {
        const char* query;
        std::vector<std::string> found;
    };
    // The whole search tab in its own order. Queries that hold nothing to look for, such as blanks
    // or a lone "#", are expected to give exactly this list.
    const std::vector<std::string> all{"stone", "oak_log", "apple+", "apple", "iron_sword", "diamond_pickaxe"};
    // Words may come in any order but must all match the same entry: "food lucky" finds the apple
    // whose text has "lucky apple" and "food" on separate lines, while "lucky stone" finds nothing
    // because no single entry has both. A leading "#" looks at the tags instead of the lines, so
    // "#food" finds nothing although "food" is one of that apple's lines. Parts of words are
    // enough, and case is ignored either way.
    for (const Case& c : std::vector<Case>{
             {"OAK", {"oak_log"}},
             {"apple", {"apple+", "apple"}},
             {"food lucky", {"apple+"}},
             {"lucky food", {"apple+"}},
             {"lucky stone", {}},
             {"zuriredev:iron", {"iron_sword"}},
             {"#LOGS", {"oak_log"}},
             {"#burn", {"oak_log"}},
             {"#pick  #", {}},
             {"#ickaxe", {"diamond_pickaxe"}},
             {"#food", {}},
             {"", all},
             {"   ", all},
             {"#", all},
             {"# ", all},
             {"a\tb", {}},
         }) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(namesOf(tabs->search(c.query)), c.found);
    }
    // No search tab: nothing is found, no variant given.
    std::string error;
    // This tab has the type SEARCH and holds an item, but its id is zuriredev:x. The type alone
    // does not make it the tab that search and searchVariant read.
    const auto noSearch = CreativeTabs::loadFromGameData(
        folderWith("creative-no-search", R"({"tabs": [{"id": "zuriredev:x", "type": "SEARCH", "items": ["{\"id\":\"stick\"}"]}]})"),
        items(), error);
    ASSERT_TRUE(noSearch) << error;
    // The empty query is the strongest check here, since with the kit's table it lists the whole
    // search tab.
    EXPECT_TRUE(noSearch->search("").empty());
    EXPECT_EQ(noSearch->searchVariant(item("stick"), "{a:1}"), "");
}

TEST(CreativeTabs, ModEntriesAndMembership) {
    const auto tabs = kitTabs();
    ASSERT_TRUE(tabs);
    // The four entries take different paths: a category tab that exists, a tab the kit does not
    // have, a hotbar tab, and an item the registry does not know. The third field of an entry
    // becomes its line in the search text.
    const std::vector<ModCreativeTabEntry> mods{{"zuriredev:combat", "zuriredev:bucket", "Big BUCKET"},
                                                {"zuriredev:redstone_blocks", "coal", "Dark Coal"},
                                                {"zuriredev:hotbar", "stick", "Stick"},
                                                {"zuriredev:combat", "no_such_item", "Nothing"}};
    const auto withMods = CreativeTabs::create(*tabs, items(), mods);
    const CreativeTab* combat = withMods->find("zuriredev:combat");
    ASSERT_TRUE(combat);
    // A mod's entry goes behind the entries the tab already has, so the kit's order is kept.
    EXPECT_EQ(combat->entries.back().stack.id, item("bucket"));
    EXPECT_EQ(withMods->find("zuriredev:hotbar")->entries.size(), 1u) << "a hotbar tab gets nothing";
    const CreativeTab* search = withMods->find("zuriredev:search");
    // The six entries of the kit plus bucket, coal and stick. Coal and stick are searchable
    // although neither was added to the tab it asked for; the unknown item is left out here too.
    ASSERT_EQ(search->entries.size(), 9u);
    EXPECT_EQ(search->entries[6].searchText, "big bucket\nzuriredev:bucket");
    // The last line is the item's id as the mod wrote it. This mod wrote "coal" without a
    // namespace, so none is added, while the bucket above keeps its "zuriredev:".
    EXPECT_EQ(search->entries[7].searchText, "dark coal\ncoal");
    EXPECT_EQ(namesOf(withMods->search("dark")), std::vector<std::string>{"coal"});
    // create works on a copy, so the table passed in can go on being shared with other holders.
    EXPECT_EQ(tabs->find("zuriredev:search")->entries.size(), 6u) << "the loaded table is unchanged";

    // tabsContaining: category and hotbar tabs only, by id and components.
    const ItemStack stone(item("stone"), 5);
    const auto holding = withMods->tabsContaining(stone);
    ASSERT_EQ(holding.size(), 1u);
    EXPECT_EQ(holding[0]->id, "zuriredev:building_blocks");
    // A copy, so changing its components below does not touch the entry in the table. As it stands
    // it is found in both the building tab and the hotbar tab.
    ItemStack lucky = withMods->find("zuriredev:hotbar")->entries[0].stack;
    EXPECT_EQ(withMods->tabsContaining(lucky).size(), 2u);
    lucky.components = "{}";
    // With the components "{}" the id still matches, but the entries carry other components, so
    // neither tab holds this stack.
    EXPECT_TRUE(withMods->tabsContaining(lucky).empty());
    EXPECT_TRUE(withMods->tabsContaining(ItemStack(item("diamond_pickaxe"), 1)).empty()) << "only in the search tab";
}

TEST(CreativeTabs, DefaultTabs) {
    const auto tabs = CreativeTabs::defaultTabs(items());
    ASSERT_EQ(tabs->tabs.size(), 3u);
    const CreativeTab& building = tabs->tabs[0];
    EXPECT_EQ(building.id, "zuriredev:building_blocks");
    EXPECT_EQ(building.type, CreativeTab::Category);
    EXPECT_TRUE(building.top);
    EXPECT_EQ(building.column, 0);
    EXPECT_EQ(building.title, "Building Blocks");
    EXPECT_EQ(building.translationKey, "itemGroup.buildingBlocks");
    EXPECT_EQ(building.entries.size(), 8u);
    EXPECT_EQ(building.entries[0].stack.id, item("stone"));
    EXPECT_EQ(building.entries[0].stack.count, 1);
    // Entries of a category tab carry no search text here; only the search tab's entries are
    // searched.
    EXPECT_TRUE(building.entries[0].searchText.empty());
    const CreativeTab& search = tabs->tabs[1];
    EXPECT_EQ(search.id, "zuriredev:search");
    EXPECT_EQ(search.type, CreativeTab::Search);
    EXPECT_EQ(search.column, 6);
    EXPECT_EQ(search.title, "Search Items");
    EXPECT_EQ(search.icon.id, item("stone"));
    ASSERT_EQ(search.entries.size(), 11u);
    EXPECT_EQ(search.entries[10].stack.id, item("diamond_pickaxe"));
    // Built like the text of a loaded entry: the item's name in lower case, a newline, then its
    // id.
    EXPECT_EQ(search.entries[8].searchText, "stick\nzuriredev:stick");
    const CreativeTab& inventory = tabs->tabs[2];
    EXPECT_EQ(inventory.id, "zuriredev:inventory");
    EXPECT_EQ(inventory.type, CreativeTab::Inventory);
    EXPECT_FALSE(inventory.top);
    EXPECT_EQ(inventory.column, 6);
    EXPECT_EQ(inventory.title, "Survival Inventory");
    EXPECT_EQ(inventory.translationKey, "itemGroup.inventory");
    EXPECT_TRUE(inventory.entries.empty());
    // Visibility and the permission flag are checked for all three tabs, including the search and
    // inventory tabs.
    for (const CreativeTab& t : tabs->tabs) {
        EXPECT_TRUE(t.visible);
        EXPECT_FALSE(t.permissionsOnly);
    }
}

}  // namespace
}  // namespace drovik
