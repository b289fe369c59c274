/*
 * Turns a JSON list of tabs, or a small hard-coded set, into a CreativeTabs table and answers
 * lookups on it by linear scan. loadFromGameData passes each tab object through readTab, whose
 * member helpers replace missing or mistyped values with defaults, then makes a second pass that
 * copies display variants from the search tab to the others. create works on a copy, so a loaded
 * table can be combined again with another set of mod entries. find, search and tabsContaining
 * return pointers into the table, so a caller must keep the table alive while it uses them.
 */
#include "client/inventory/creative_tabs.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/data/item_registry.h"
#include "client/data/json_file.h"

namespace drovik {

namespace {

using Json = nlohmann::json;

// search() and searchVariant() look their tab up by this id and not by its type, so a table
// without the id answers both with nothing.
constexpr std::string_view kSearchTabId = "zuriredev:search";

// A member of the expected type, else nothing: a value of another type takes the default.
const Json* member(const Json& object, const char* key, Json::value_t type) {
    const auto it = object.find(key);
    if (it == object.end()) return nullptr;
    // number_float stands for every kind of number here, because the parser stores 6 as an integer
    // and 6.0 as a float and both must pass. Other types have to match exactly.
    if (type == Json::value_t::number_float ? !it->is_number() : it->type() != type) return nullptr;
    return &*it;
}

std::string stringMember(const Json& object, const char* key, std::string fallback = {}) {
    const Json* v = member(object, key, Json::value_t::string);
    return v ? v->get<std::string>() : std::move(fallback);
}

bool boolMember(const Json& object, const char* key, bool fallback) {
    const Json* v = member(object, key, Json::value_t::boolean);
    return v ? v->get<bool>() : fallback;
}

// Pins a number to the int32 range instead of letting it wrap: 3000000000 gives 2147483647. A
// fraction is cut towards zero, so 6.9 gives 6, and a missing or non-numeric member gives 0.
int32_t intMember(const Json& object, const char* key) {
    const Json* v = member(object, key, Json::value_t::number_float);
    if (!v) return 0;
    if (v->is_number_integer()) {
        // Unsigned values are capped at INT64_MAX before the cast; a larger one would turn
        // negative and then be clamped to the wrong end of the range.
        const int64_t n = v->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX))
                                                  : v->get<int64_t>();
        return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    }
    const double d = v->get<double>();
    // NaN is the one value unequal to itself. std::clamp would let it through, and converting it
    // to an integer is undefined.
    if (!(d == d)) return 0;
    return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

// The match is exact and case-sensitive, so a word such as "hotbar" makes a category tab, as does
// an unknown one.
uint8_t typeCode(const std::string& word) {
    if (word == "HOTBAR") return CreativeTab::Hotbar;
    if (word == "SEARCH") return CreativeTab::Search;
    if (word == "INVENTORY") return CreativeTab::Inventory;
    return CreativeTab::Category;
}

// Element i of an array member, when the member is an array that long and the element an array.
const Json* parallelArray(const Json& tab, const char* key, size_t i) {
    const Json* list = member(tab, key, Json::value_t::array);
    if (!list || list->size() <= i || !(*list)[i].is_array()) return nullptr;
    return &(*list)[i];
}

CreativeTab readTab(const Json& object, const ItemRegistry& items) {
    CreativeTab tab;
    tab.id = stringMember(object, "id");
    tab.type = typeCode(stringMember(object, "type", "CATEGORY"));
    // A missing or non-string row counts as "TOP"; any other string puts the tab in the bottom
    // row.
    tab.top = stringMember(object, "row", "TOP") == "TOP";
    tab.column = intMember(object, "column");
    tab.title = stringMember(object, "title");
    tab.translationKey = creativeTabTranslationKey(tab.id);
    tab.visible = boolMember(object, "visible", true);
    tab.permissionsOnly = boolMember(object, "permissions_only", false);
    if (auto icon = itemStackFromJson(stringMember(object, "icon"), items)) tab.icon = std::move(*icon);
    const Json* list = member(object, "items", Json::value_t::array);
    if (!list) return tab;
    for (size_t i = 0; i < list->size(); ++i) {
        // i stays the index in the JSON array even when an entry is skipped, because "lines" and
        // "tags" are matched to "items" by position. Using entries.size() instead would shift the
        // texts of later items after the first skipped one.
        const Json& text = (*list)[i];
        if (!text.is_string()) continue;
        auto stack = itemStackFromJson(text.get<std::string>(), items);
        if (!stack) continue;
        CreativeTabEntry entry;
        entry.stack = std::move(*stack);
        if (tab.type == CreativeTab::Search) {
            if (const Json* lines = parallelArray(object, "lines", i)) {
                bool first = true;
                for (const Json& line : *lines) {
                    if (!line.is_string()) continue;
                    const std::string& written = line.get_ref<const std::string&>();
                    // The newline keeps a search word from matching across the end of one line and
                    // the start of the next.
                    entry.searchText += toLower(written);
                    entry.searchText += '\n';
                    // The first string line, in its original case, becomes the variant text of a
                    // stack with components. The other tabs later take it from here through
                    // searchVariant.
                    if (first && !entry.stack.components.empty()) entry.stack.variant = written;
                    first = false;
                }
            }
            entry.searchText += "zuriredev:" + items.get(entry.stack.id).name;
            if (const Json* tags = parallelArray(object, "tags", i))
                for (const Json& tag : *tags)
                    if (tag.is_string()) entry.tags.push_back(tag.get<std::string>());
        }
        tab.entries.push_back(std::move(entry));
    }
    return tab;
}

// An unregistered name falls back to item id 0 with count 1, so the built-in tabs keep their
// number of entries whatever the registry holds.
ItemStack stackOf(const ItemRegistry& items, std::string_view name) { return ItemStack(items.findItem(name).value_or(0), 1); }

}  // namespace

std::string creativeTabTranslationKey(std::string_view id) {
    static const std::pair<std::string_view, std::string_view> kKeys[] = {
        {"zuriredev:building_blocks", "itemGroup.buildingBlocks"},
        {"zuriredev:colored_blocks", "itemGroup.coloredBlocks"},
        {"zuriredev:natural_blocks", "itemGroup.natural"},
        {"zuriredev:functional_blocks", "itemGroup.functional"},
        {"zuriredev:redstone_blocks", "itemGroup.redstone"},
        {"zuriredev:hotbar", "itemGroup.hotbar"},
        {"zuriredev:search", "itemGroup.search"},
        {"zuriredev:tools_and_utilities", "itemGroup.tools"},
        {"zuriredev:combat", "itemGroup.combat"},
        {"zuriredev:food_and_drinks", "itemGroup.foodAndDrink"},
        {"zuriredev:ingredients", "itemGroup.ingredients"},
        {"zuriredev:spawn_eggs", "itemGroup.spawnEggs"},
        {"zuriredev:op_blocks", "itemGroup.op"},
        {"zuriredev:inventory", "itemGroup.inventory"},
    };
    for (const auto& [tab, key] : kKeys)
        if (tab == id) return std::string(key);
    return {};
}

// Count and variant are ignored: a stack of 64 matches an entry of 1 if id and components agree.
// The components are compared as text, so the same data written in another order does not match.
bool CreativeTab::contains(const ItemStack& stack) const {
    for (const CreativeTabEntry& e : entries)
        if (e.stack.id == stack.id && e.stack.components == stack.components) return true;
    return false;
}

std::shared_ptr<const CreativeTabs> CreativeTabs::loadFromGameData(const std::filesystem::path& dataFolder,
                                                                   const ItemRegistry& items, std::string& error) {
    const std::filesystem::path file = dataFolder / "creative-inventory.json";
    // Opening the file first lets a missing file report a different error from one that exists but
    // does not parse.
    if (!std::ifstream(file, std::ios::binary)) {
        error = "creative-inventory.json is not in " + dataFolder.string();
        return nullptr;
    }
    const std::optional<Json> root = readJsonFile(file);
    // A failed parse, a root that is not an object and a "tabs" member that is not an array all
    // leave list null and share one error.
    const Json* list = root && root->is_object() ? member(*root, "tabs", Json::value_t::array) : nullptr;
    if (!list) {
        error = "creative-inventory.json is not readable";
        return nullptr;
    }
    auto table = std::make_shared<CreativeTabs>();
    for (const Json& tab : *list)
        if (tab.is_object()) table->tabs.push_back(readTab(tab, items));
    if (table->tabs.empty()) {
        error = "creative-inventory.json lists no tabs";
        return nullptr;
    }
    // This needs a pass of its own, after all tabs are read, because the search tab may come later
    // in the file than the tabs that borrow its variants. Search tabs are skipped, having set
    // theirs in readTab. An entry the search tab lacks gets an empty variant.
    for (CreativeTab& tab : table->tabs) {
        if (tab.type == CreativeTab::Search) continue;
        for (CreativeTabEntry& e : tab.entries)
            if (!e.stack.components.empty()) e.stack.variant = table->searchVariant(e.stack.id, e.stack.components);
    }
    return table;
}

std::shared_ptr<const CreativeTabs> CreativeTabs::create(const CreativeTabs& loaded, const ItemRegistry& items,
                                                         const std::vector<ModCreativeTabEntry>& modEntries) {
    auto table = std::make_shared<CreativeTabs>(loaded);
    for (const ModCreativeTabEntry& mod : modEntries) {
        // A mod item whose name is not registered is left out of every tab, search included.
        const auto id = items.findItem(mod.itemName);
        if (!id) continue;
        // An item goes to the search tabs even when its tabId names no category tab. Nothing
        // checks for duplicates, so an item listed twice appears twice.
        for (CreativeTab& tab : table->tabs) {
            if (tab.type == CreativeTab::Category && tab.id == mod.tabId) {
                tab.entries.push_back(CreativeTabEntry{ItemStack(*id, 1), {}, {}});
            } else if (tab.type == CreativeTab::Search) {
                tab.entries.push_back(CreativeTabEntry{ItemStack(*id, 1), toLower(mod.displayText) + "\n" + mod.itemName, {}});
            }
        }
    }
    return table;
}

std::shared_ptr<const CreativeTabs> CreativeTabs::defaultTabs(const ItemRegistry& items) {
    auto table = std::make_shared<CreativeTabs>();
    static const char* const kBuilding[] = {"stone",  "dirt",   "cobblestone",  "oak_planks",
                                            "oak_log", "bricks", "stone_bricks", "sandstone"};
    CreativeTab building;
    building.id = "zuriredev:building_blocks";
    building.column = 0;
    building.title = "Building Blocks";
    building.translationKey = "itemGroup.buildingBlocks";
    building.icon = stackOf(items, "bricks");
    for (const char* name : kBuilding) building.entries.push_back({stackOf(items, name), {}, {}});

    CreativeTab search;
    search.id = std::string(kSearchTabId);
    search.type = CreativeTab::Search;
    search.column = 6;
    search.title = "Search Items";
    search.translationKey = "itemGroup.search";
    search.icon = stackOf(items, "stone");
    // The search tab covers the whole building list plus three items that no other built-in tab
    // shows.
    std::vector<std::string_view> searchItems(std::begin(kBuilding), std::end(kBuilding));
    for (const char* extra : {"stick", "apple", "diamond_pickaxe"}) searchItems.push_back(extra);
    for (std::string_view name : searchItems) {
        const ItemStack stack = stackOf(items, name);
        // The name is read back from the registry, so the text agrees with the id actually stored.
        // It has the same layout as in readTab: a name line, then the prefixed name.
        const std::string& registryName = items.get(stack.id).name;
        search.entries.push_back({stack, toLower(registryName) + "\nzuriredev:" + registryName, {}});
    }

    CreativeTab inventory;
    inventory.id = "zuriredev:inventory";
    inventory.type = CreativeTab::Inventory;
    // The inventory tab shares column 6 with the search tab, so the row is what tells their places
    // apart.
    inventory.top = false;
    inventory.column = 6;
    inventory.title = "Survival Inventory";
    inventory.translationKey = "itemGroup.inventory";
    inventory.icon = stackOf(items, "crafting_table");

    table->tabs = {std::move(building), std::move(search), std::move(inventory)};
    return table;
}

const CreativeTab* CreativeTabs::find(std::string_view id) const {
    for (const CreativeTab& tab : tabs)
        if (tab.id == id) return &tab;
    return nullptr;
}

// Every word of the query has to occur as a substring, in any order and regardless of the query's
// case. A leading '#' searches the tags instead of the text, and there each word may be found in a
// different tag. An empty query or a lone '#' has no words, so every entry matches.
std::vector<const CreativeTabEntry*> CreativeTabs::search(std::string_view query) const {
    std::vector<const CreativeTabEntry*> found;
    const CreativeTab* tab = find(kSearchTabId);
    if (!tab) return found;
    std::string text = toLower(std::string(query));
    const bool byTag = !text.empty() && text[0] == '#';
    if (byTag) text.erase(0, 1);
    std::vector<std::string_view> words;
    const std::string_view all(text);
    // Splits at spaces and drops empty pieces: "oak  log" gives "oak" at 0-3, nothing at 4, then
    // "log" at 5-8. std::min turns npos into the text's end, which also ends the loop. The words
    // are views into text, so text must not change from here on.
    for (size_t at = 0; at < all.size();) {
        const size_t end = std::min(all.find(' ', at), all.size());
        if (end > at) words.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> lowerTags;
    for (const CreativeTabEntry& e : tab->entries) {
        bool matches = true;
        if (byTag && !words.empty()) {
            // Tags are stored as written, so they are lower-cased once per entry, before the word
            // loop, and the vector is reused between entries.
            lowerTags.clear();
            for (const std::string& t : e.tags) lowerTags.push_back(toLower(t));
        }
        for (std::string_view word : words) {
            bool has = false;
            if (byTag) {
                for (const std::string& t : lowerTags)
                    if (t.find(word) != std::string::npos) {
                        has = true;
                        break;
                    }
            } else {
                has = e.searchText.find(word) != std::string::npos;
            }
            if (!has) {
                matches = false;
                break;
            }
        }
        if (matches) found.push_back(&e);
    }
    return found;
}

// Search tabs are left out since they would repeat items from the other tabs, and the inventory
// tab is never reported.
std::vector<const CreativeTab*> CreativeTabs::tabsContaining(const ItemStack& stack) const {
    std::vector<const CreativeTab*> found;
    for (const CreativeTab& tab : tabs)
        if ((tab.type == CreativeTab::Category || tab.type == CreativeTab::Hotbar) && tab.contains(stack))
            found.push_back(&tab);
    return found;
}

// Returns the first match. Components are tested up front because readTab sets a variant only on
// stacks that have them.
std::string CreativeTabs::searchVariant(uint16_t id, std::string_view components) const {
    if (components.empty()) return {};
    const CreativeTab* tab = find(kSearchTabId);
    if (!tab) return {};
    for (const CreativeTabEntry& e : tab->entries)
        if (e.stack.id == id && e.stack.components == components) return e.stack.variant;
    return {};
}

}  // namespace drovik
