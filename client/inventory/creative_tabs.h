#pragma once
// The creative inventory's tabs: read from the data table "creative-inventory.json", with the
// built-in tabs when none was published, the items mods register for a tab added, and the queries
// of the creative screen (a tab by id, the search, the tabs holding an item, the display text of
// an item with components). A table is immutable once made and shared read-only; the published one
// lives in shared_tables.h.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/data/item_registry.h"
#include "client/data/item_stack.h"

namespace drovik {

class ItemRegistry;

struct CreativeTabEntry {
    ItemStack stack;
    // Search tabs only: the lower-cased display lines, each followed by a newline, then
    // "zuriredev:" and the item's registry name.
    std::string searchText;
    // Search tabs only: the item's tags as written.
    std::vector<std::string> tags;
};

struct CreativeTab {
    enum Type : uint8_t { Category = 0, Hotbar = 1, Search = 2, Inventory = 3 };

    std::string id;  // such as "zuriredev:building_blocks"; may be empty
    uint8_t type = Category;
    bool top = true;  // the top row of tab buttons
    int32_t column = 0;
    std::string title;           // shown when there is no translation key
    std::string translationKey;  // from the id; empty for an id the game does not name
    ItemStack icon;
    bool visible = true;
    bool permissionsOnly = false;
    std::vector<CreativeTabEntry> entries;

    // An entry with the stack's item id and the same components text.
    bool contains(const ItemStack& stack) const;
};

class CreativeTabs {
public:
    std::vector<CreativeTab> tabs;  // in display order

    // The tabs of dataFolder / "creative-inventory.json"; null with the reason in `error` when the
    // file is missing, unreadable or lists no tab. Malformed tabs and members are passed over.
    static std::shared_ptr<const CreativeTabs> loadFromGameData(const std::filesystem::path& dataFolder,
                                                                const ItemRegistry& items, std::string& error);
    // A copy of the tabs with the mods' items added to their category tab and to every search tab.
    static std::shared_ptr<const CreativeTabs> create(const CreativeTabs& loaded, const ItemRegistry& items,
                                                      const std::vector<ModCreativeTabEntry>& modEntries);
    // The three built-in tabs: building blocks, search and the survival inventory.
    static std::shared_ptr<const CreativeTabs> defaultTabs(const ItemRegistry& items);

    // The first tab with the id; null when none.
    const CreativeTab* find(std::string_view id) const;
    // The entries of the search tab matching the query, in entry order.
    std::vector<const CreativeTabEntry*> search(std::string_view query) const;
    // The category and hotbar tabs holding the stack, in tab order.
    std::vector<const CreativeTab*> tabsContaining(const ItemStack& stack) const;
    // The variant text the search tab gives the item with these components; empty when none.
    std::string searchVariant(uint16_t id, std::string_view components) const;
};

// The translation key of a tab id; empty for an id not in the game's table.
std::string creativeTabTranslationKey(std::string_view id);

}  // namespace drovik
